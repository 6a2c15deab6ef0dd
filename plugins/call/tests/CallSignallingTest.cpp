// Call signalling between two channel managers' endpoints through a host that
// carries the documents: what CALL and ACCEPT hold, what is read from the
// peer's, the events the call windows get, and the endpoints that nobody
// owns going away with their channels.
#include "plugins/call/AVIOCustom.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/udpchannel/tests/ChannelTestSupport.h"
#include "platform/ui/Wnd.h"
#include "platform/xml/Markup.h"
#include "plugins/call/AVIOCustomFactory.h"
#include "testing/common/WaitFor.h"

namespace {

using chantest::kUinA;
using chantest::kUinB;
using testing_support::WaitFor;

// A call window: keeps the codes and endpoints it is sent.
class CallWnd : public CWnd {
 public:
  // The handler is set before CreateEx, so no event can reach the window unheard. Both vectors
  // grow under one lock, so entry i of codes and entry i of endpoints belong to the same event.
  CallWnd() {
    OnMessage(WM_AVIO_CHANNELEVENT, [this](WPARAM code, LPARAM endpoint) -> LRESULT {
      std::lock_guard<std::mutex> hold(lock);
      codes.push_back(static_cast<int>(code));
      endpoints.push_back(endpoint);
      return 0;
    });
    CreateEx(0, nullptr, "call", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
  }
  // Returns a copy made under the lock, so a test can walk it while further events are being
  // added.
  std::vector<int> Codes() {
    std::lock_guard<std::mutex> hold(lock);
    return codes;
  }
  std::vector<LPARAM> Endpoints() {
    std::lock_guard<std::mutex> hold(lock);
    return endpoints;
  }
  std::mutex lock;
  std::vector<int> codes;
  std::vector<LPARAM> endpoints;
};

// The host of both clients: the call window of each peer, by the peer's uin.
class Host : public chantest::TestHost {
 public:
  using TestHost::TestHost;
  // Null stands for "no call window open for this peer", which is also the answer for a plug-in
  // class other than IPVOICE.
  HWND FindPluginWindow(std::string className, DWORD id) override {
    std::lock_guard<std::mutex> hold(m_windowLock);
    if (className != "IPVOICE") return nullptr;
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second;
  }
  // Keeps only the handle, not the window. A second window for the same peer replaces the first,
  // and the entry stays until Unregister.
  void Register(DWORD peer, CallWnd* window) {
    std::lock_guard<std::mutex> hold(m_windowLock);
    m_windows[peer] = window->GetSafeHwnd();
  }
  void Unregister(DWORD peer) {
    std::lock_guard<std::mutex> hold(m_windowLock);
    m_windows.erase(peer);
  }
  // Hands `text` to the manager as a message from `from` to `to`.
  void DeliverText(const std::string& text, unsigned int from, unsigned int to) {
    DropQueued();
    CMarkup xml;
    // A failed parse leaves the function here, before the manager's own uin has been changed.
    ASSERT_TRUE(xml.SetDoc(text)) << text;
    CUDPChannelManager& manager = CUDPChannelManager::getInstance();
    // One manager serves both clients, so it takes on the receiver's uin while it handles the
    // message and gets its former uin back afterwards.
    const unsigned int own = manager.GetMyUin();
    manager.SetMyUin(to);
    manager.HandleXMLMessage(from, xml);
    manager.SetMyUin(own);
  }

 private:
  std::mutex m_windowLock;
  std::map<DWORD, HWND> m_windows;
};

// Cuts from the first opening tag through the first closing tag, and returns the text unchanged if
// either is missing. For "<A><B>1</B></A>" and "B", start is 3, end is 7 and the closing tag has 4
// characters, so 8 are erased and "<A></A>" remains.
std::string Without(std::string text, const std::string& element) {
  const size_t start = text.find("<" + element + ">");
  const std::string close = "</" + element + ">";
  const size_t end = text.find(close);
  if (start == std::string::npos || end == std::string::npos) return text;
  return text.erase(start, end + close.size() - start);
}

// Plays both ends of a call in one process. Channels are keyed by the peer's uin, so the caller's
// endpoint is found under kUinB and the callee's under kUinA.
class CallSignalling : public chantest::ChannelFixture {
 protected:
  void SetUp() override {
    chantest::ChannelFixture::SetUp();
    // Without this reset the new host would be built while the old one still exists, because an
    // assignment destroys the old object last.
    host.reset();
    host = std::make_unique<Host>(kUinA, kUinB);
    host->loginWord = chantest::BoundPort(natHelp);
    Manager().RegisterCustomFactory("IPVOICE", new CAVIOCustomFactory);
    // Stands in for the code that opens a window on an incoming call: it registers the window
    // under the peer, makes it the endpoint's owner and keeps it alive in incoming. It captures
    // the fixture, so TearDown has to remove it.
    CAVIOCustom::SetIncomingWindowHook([this](CAVIOCustom* endpoint, const IMContact& contact) -> HWND {
      ++made;
      auto window = std::make_unique<CallWnd>();
      own()->Register(contact.number, window.get());
      endpoint->SetOwnerWindow(window->GetSafeHwnd());
      // Read before the move below, which leaves window empty.
      const HWND handle = window->GetSafeHwnd();
      incoming.push_back(std::move(window));
      return handle;
    });
  }
  // The order matters: the hook goes first because it points into this fixture, then the
  // endpoints, and the incoming windows last because endpoints hold their handles. The device
  // status belongs to a singleton and would otherwise carry over into the next test.
  void TearDown() override {
    CAVIOCustom::SetIncomingWindowHook(nullptr);
    CAVIODevManager::getInstance().SetStatus(0);
    for (CUDPChannel* c : {Find(kUinA), Find(kUinB)})
      if (c) delete c->getChannelCustom();
    chantest::ChannelFixture::TearDown();
    incoming.clear();
  }
  Host* own() { return static_cast<Host*>(host.get()); }
  static CUDPChannel* Find(unsigned int peer) {
    return UDPChannelTestPeer::Find(CUDPChannelManager::MakeKey("IPVOICE", peer));
  }
  // Null both for a missing channel and for a channel whose custom object is of another type.
  static CAVIOCustom* EndpointOf(CUDPChannel* c) {
    return c ? dynamic_cast<CAVIOCustom*>(c->getChannelCustom()) : nullptr;
  }
  // kUinA's endpoint for a call to kUinB, its window registered.
  CAVIOCustom* MakeCaller() {
    CAVIOCustom* caller = EndpointOf(Manager().creatUDPChannel("IPVOICE", kUinB, 9));
    if (caller) {
      own()->Register(kUinB, &callerWindow);
      caller->SetOwnerWindow(callerWindow.GetSafeHwnd());
    }
    return caller;
  }

  CallWnd callerWindow;
  std::vector<std::unique_ptr<CallWnd>> incoming;
  // Counts the hook's runs. Clearing incoming does not reset it.
  int made = 0;
};

TEST_F(CallSignalling, CallAndAcceptCarryTheirChildrenAndTheCalleesWindowIsMade) {
  CAVIOCustom* caller = MakeCaller();
  ASSERT_NE(caller, nullptr);
  caller->SetComment("hello");
  caller->SetQualityMode(1);
  DWORD seq = 0;
  caller->StartCall(seq);
  EXPECT_EQ(caller->GetSender(), 1);
  const chantest::SentMessage call = host->Last();
  EXPECT_EQ(seq, call.seq);
  EXPECT_EQ(call.to, kUinB);
  const std::string callStart =
      "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n"
      "<CMDID VENDER=\"IPVOICE\"><NOTE>hello</NOTE><VIDEOSIZE>1</VIDEOSIZE><QUALITY>1</QUALITY>"
      "<VERSION>3</VERSION><AUDIOENCODE>SPEEXSTEREO</AUDIOENCODE><TYPE>CALL</TYPE>";
  // Compares only the beginning of the document; whatever follows TYPE is left open.
  EXPECT_EQ(call.text.substr(0, callStart.size()), callStart) << call.text;

  ASSERT_GE(host->Deliver(), 1);
  CAVIOCustom* callee = EndpointOf(Find(kUinA));
  ASSERT_NE(callee, nullptr);
  ASSERT_EQ(made, 1);
  ASSERT_FALSE(incoming[0]->Codes().empty());
  EXPECT_EQ(incoming[0]->Codes()[0], CALL_EVENT_CALL);
  // The event carries the interface pointer as an integer. The cast to IAVIOCustomBase has to come
  // first, since a base subobject may lie at another address than the whole object.
  EXPECT_EQ(incoming[0]->Endpoints()[0], reinterpret_cast<LPARAM>(static_cast<IAVIOCustomBase*>(callee)));
  EXPECT_EQ(callee->GetOwnerWindow(), incoming[0]->GetSafeHwnd());
  EXPECT_EQ(callee->GetComment(), "hello");
  EXPECT_EQ(callee->GetQualityMode(), 1);
  EXPECT_EQ(callee->GetDstVersion(), 3);
  EXPECT_EQ(callee->GetDstAudioEncode(), "SPEEXSTEREO");
  EXPECT_EQ(callee->GetDecoderSizeIndex(), 2);
  EXPECT_EQ(callee->GetFromUin(), kUinA);
  EXPECT_EQ(callee->GetSender(), 0);

  callee->Accept(seq);
  const chantest::SentMessage accept = host->Last();
  EXPECT_EQ(seq, accept.seq);
  const std::string acceptStart =
      "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n"
      "<CMDID VENDER=\"IPVOICE\"><VIDEOSIZE>1</VIDEOSIZE><VERSION>3</VERSION>"
      "<AUDIOENCODE>SPEEXSTEREO</AUDIOENCODE><TYPE>ACCEPT</TYPE>";
  EXPECT_EQ(accept.text.substr(0, acceptStart.size()), acceptStart) << accept.text;
  // The quality mode travels only from caller to callee, in the CALL.
  EXPECT_EQ(accept.text.find("QUALITY"), std::string::npos);

  ASSERT_GE(host->Deliver(), 1);
  ASSERT_FALSE(callerWindow.Codes().empty());
  EXPECT_EQ(callerWindow.Codes()[0], CALL_EVENT_ACCEPT);
  EXPECT_EQ(caller->GetDstVersion(), 3);
  EXPECT_EQ(caller->GetDecoderSizeIndex(), 2);
  EXPECT_EQ(caller->GetFromUin(), kUinB);
}

// A CALL without QUALITY leaves mode 0; VIDEOSIZE sets decoder index 2 by
// its presence alone, its absence leaves the index.
TEST_F(CallSignalling, TheCalleeReadsOnlyWhatTheCallHolds) {
  // A fresh endpoint supplies the default index. If that were already 2, the cases below could not
  // show whether VIDEOSIZE had set it.
  const int unchanged = CAVIOCustom(1).GetDecoderSizeIndex();
  ASSERT_NE(unchanged, 2);
  CAVIOCustom* caller = MakeCaller();
  ASSERT_NE(caller, nullptr);
  caller->SetQualityMode(1);
  DWORD seq = 0;
  caller->StartCall(seq);
  const std::string call = host->Last().text;

  struct Case {
    std::string text;
    int mode;
    int index;
  };
  // The second case replaces 24 characters: 11 for the opening tag, 1 for the digit and 12 for the
  // closing tag. The position is looked up in the full call but used on the text without QUALITY,
  // which works only because VIDEOSIZE stands before QUALITY.
  const std::vector<Case> cases = {
      {Without(Without(call, "QUALITY"), "VIDEOSIZE"), 0, unchanged},
      {Without(call, "QUALITY").replace(call.find("<VIDEOSIZE>1</VIDEOSIZE>"), 24, "<VIDEOSIZE/>"), 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    own()->DeliverText(c.text, kUinA, kUinB);
    CAVIOCustom* callee = EndpointOf(Find(kUinA));
    ASSERT_NE(callee, nullptr);
    EXPECT_EQ(callee->GetQualityMode(), c.mode);
    EXPECT_EQ(callee->GetDecoderSizeIndex(), c.index);
    // Each case needs a callee made anew, so the endpoint, the host's entry and the window all go,
    // in that order, before the next CALL.
    delete callee;
    own()->Unregister(kUinA);
    incoming.clear();
  }
}

TEST_F(CallSignalling, ACallWhileTheDevicesAreInUseIsAnsweredBusy) {
  CAVIOCustom* caller = MakeCaller();
  ASSERT_NE(caller, nullptr);
  CAVIODevManager::getInstance().SetStatus(1);
  DWORD seq = 0;
  caller->StartCall(seq);
  // The count before delivery is the index of the first message sent during it: with one message
  // sent so far, the answer is sent[1].
  const size_t before = host->SentCount();
  host->Deliver();
  // No window, no endpoint, no channel on the callee's side.
  EXPECT_EQ(made, 0);
  EXPECT_EQ(Find(kUinA), nullptr);
  ASSERT_GT(host->SentCount(), before);
  const std::string busy = host->sent[before].text;
  EXPECT_NE(busy.find("<TYPE>FATALSTATUS</TYPE>"), std::string::npos) << busy;
  EXPECT_NE(busy.find("ONBUSYING"), std::string::npos) << busy;
  // The caller's window hears of it.
  ASSERT_FALSE(callerWindow.Codes().empty());
  EXPECT_EQ(callerWindow.Codes().back(), CALL_EVENT_FATALSTATUS);
  EXPECT_EQ(caller->GetFatalInfo(), "ONBUSYING");
}

TEST_F(CallSignalling, ACallFromAPeerWhoseWindowIsOpenLeavesNothingBehind) {
  CallWnd open;
  own()->Register(kUinA, &open);
  CAVIOCustom* caller = MakeCaller();
  ASSERT_NE(caller, nullptr);
  // The second round shows that the first left no state behind that would change how the next CALL
  // is treated.
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD seq = 0;
    caller->StartCall(seq);
    host->Deliver();
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(open.Codes().empty());
    EXPECT_EQ(Find(kUinA), nullptr);
  }
}

TEST_F(CallSignalling, WithoutAWindowHookAnIncomingCallLeavesNothingBehind) {
  // Undoes the hook that SetUp installed, so nobody can make a window for the call.
  CAVIOCustom::SetIncomingWindowHook(nullptr);
  CAVIOCustom* caller = MakeCaller();
  ASSERT_NE(caller, nullptr);
  DWORD seq = 0;
  caller->StartCall(seq);
  host->Deliver();
  EXPECT_EQ(Find(kUinA), nullptr);
}

// ---- Events of one endpoint ---------------------------------------------------

class Events : public ::testing::Test {
 protected:
  // The first two tests set no owner window, so this entry under 77 is the only link between their
  // endpoints and the window.
  void SetUp() override { own.Register(77, &window); }
  Host own{1, 2};
  CallWnd window;
};

TEST_F(Events, EachListenerEventReachesTheWindowWithItsCode) {
  CAVIOCustom endpoint(77);
  CMarkup status("<CMDID/>");
  endpoint.OnCancelCall(77);
  endpoint.OnRefuse(77);
  endpoint.OnStatus(77, status);
  endpoint.OnFatalStatus(77, "no way");
  endpoint.OnDisconnect(77);
  // Comparing the whole list checks the order too, and that no event was reported twice.
  EXPECT_EQ(window.Codes(), std::vector<int>({CALL_EVENT_CANCELCALL, CALL_EVENT_REFUSE, CALL_EVENT_STATUS,
                                              CALL_EVENT_FATALSTATUS, CALL_EVENT_DISCONNECT}));
  EXPECT_EQ(endpoint.GetFatalInfo(), "no way");
  EXPECT_EQ(endpoint.GetFromUin(), 77u);
  for (LPARAM l : window.Endpoints())
    EXPECT_EQ(l, reinterpret_cast<LPARAM>(static_cast<IAVIOCustomBase*>(&endpoint)));
}

TEST_F(Events, EstablishedTwiceIsReportedOnce) {
  CAVIOCustom endpoint(77);
  endpoint.OnEstablished(77);
  endpoint.OnEstablished(77);
  EXPECT_EQ(window.Codes(), std::vector<int>({CALL_EVENT_ESTABLISHED}));
  EXPECT_TRUE(endpoint.IsSetupComplete());
  EXPECT_TRUE(endpoint.WorkerRunning());
  DWORD seq = 0;
  endpoint.Disconnect(seq);
  // The worker may still be winding down when Disconnect returns, so its end is waited for rather
  // than checked at once.
  EXPECT_TRUE(WaitFor([&] { return !endpoint.WorkerRunning(); }));
  EXPECT_EQ(endpoint.GetStatus(), 0);
}

TEST_F(Events, AnEndpointItsWindowOwnsOutlivesACallOnItsChannel) {
  // The CALL comes on the channel of a call under way: busy, or its window
  // open. The window still owns the endpoint afterwards.
  auto endpoint = std::make_unique<CAVIOCustom>(77);
  // Had OnCall deleted the endpoint, the reads below would touch freed memory and the unique_ptr
  // would free it a second time.
  endpoint->SetOwnerWindow(window.GetSafeHwnd());
  CMarkup call("<CMDID><QUALITY>1</QUALITY></CMDID>");
  CAVIODevManager::getInstance().SetStatus(1);
  endpoint->OnCall(77, call);
  // Back to free for the second CALL, which then meets the open window instead of busy devices.
  // This fixture has no TearDown that would reset the shared status.
  CAVIODevManager::getInstance().SetStatus(0);
  endpoint->OnCall(77, call);
  EXPECT_EQ(endpoint->GetOwnerWindow(), window.GetSafeHwnd());
  EXPECT_EQ(endpoint->GetQualityMode(), 1);
  EXPECT_TRUE(window.Codes().empty());
}

}  // namespace
