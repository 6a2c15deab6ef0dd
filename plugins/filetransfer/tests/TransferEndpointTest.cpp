// The transfer endpoint: the CALL and ACCEPT documents between two channel
// managers' endpoints through a host that carries them, offers that nobody
// may own, and one endpoint's events, data and progress toward its window.
#include "plugins/filetransfer/UDPSendFileProxy.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/udpchannel/tests/ChannelTestSupport.h"
#include "platform/ui/Wnd.h"
#include "platform/xml/Markup.h"
#include "plugins/filetransfer/FTPPacket.h"
#include "plugins/filetransfer/FTPReceiver.h"
#include "plugins/filetransfer/FileName.h"
#include "plugins/filetransfer/UDPSendFileCustomFactory.h"
#include "testing/common/WaitFor.h"

namespace {

using chantest::kUinA;
using chantest::kUinB;
using testing_support::WaitFor;
using Bytes = std::vector<unsigned char>;

// The message an endpoint sends its window: wParam holds a TRANSFER_EVENT code and lParam the
// endpoint's address.
constexpr UINT WM_AVIO_CHANNELEVENT = 1424;

// A transfer window: keeps the codes, the offered names and the progress it
// is sent.
class TransferWnd : public CWnd {
 public:
  // The handlers are set before the window is created. They and the getters share one lock, and
  // the getters return copies, so a test can poll while messages still arrive.
  TransferWnd() {
    OnMessage(WM_AVIO_CHANNELEVENT, [this](WPARAM code, LPARAM endpoint) -> LRESULT {
      std::lock_guard<std::mutex> hold(lock);
      codes.push_back(static_cast<int>(code));
      // The name is read inside the handler because the endpoint may not outlast the message: an
      // offer passed to a window that is already open leaves no channel behind.
      if (code == TRANSFER_EVENT_CALL) names.push_back(reinterpret_cast<CUDPSendFileProxy*>(endpoint)->GetFileName());
      return 0;
    });
    OnMessage(WM_TRANSFER_PROGRESS, [this](WPARAM percent, LPARAM bytes) -> LRESULT {
      std::lock_guard<std::mutex> hold(lock);
      // The text puts bytes before percent, the reverse of the message parameters: wParam 100 with
      // lParam 10 becomes "10 100".
      progress.push_back(std::to_string(bytes) + " " + std::to_string(percent));
      return 0;
    });
    CreateEx(0, nullptr, "transfer", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
  }
  std::vector<int> Codes() {
    std::lock_guard<std::mutex> hold(lock);
    return codes;
  }
  std::vector<std::string> Names() {
    std::lock_guard<std::mutex> hold(lock);
    return names;
  }
  std::vector<std::string> Progress() {
    std::lock_guard<std::mutex> hold(lock);
    return progress;
  }
  std::mutex lock;
  std::vector<int> codes;
  std::vector<std::string> names;
  std::vector<std::string> progress;
};

// The host of both clients: the transfer window of each peer, by the peer's uin.
class Host : public chantest::TestHost {
 public:
  using TestHost::TestHost;
  // Finds a window by the peer's uin. Null means no window is open for that peer, which is when an
  // offer leads to the incoming-window hook. One map serves both ends of a test, since the
  // sender's window is filed under kUinB and the receiver's under kUinA.
  HWND FindPluginWindow(std::string className, DWORD id) override {
    std::lock_guard<std::mutex> hold(m_windowLock);
    if (className != "UDPSendFile") return nullptr;
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second;
  }
  // Keeps the handle only and replaces an earlier one for the same peer. The caller owns the
  // window and must register another before a destroyed one could be looked up again.
  void Register(DWORD peer, TransferWnd* window) {
    std::lock_guard<std::mutex> hold(m_windowLock);
    m_windows[peer] = window->GetSafeHwnd();
  }
  // Hands a text to the manager as if `from` had sent it to `to`. The queue is dropped first, so
  // that the unaltered message a test started from does not arrive as well.
  void DeliverText(const std::string& text, unsigned int from, unsigned int to) {
    DropQueued();
    CMarkup xml;
    ASSERT_TRUE(xml.SetDoc(text)) << text;
    CUDPChannelManager& manager = CUDPChannelManager::getInstance();
    const unsigned int own = manager.GetMyUin();
    // One manager plays both clients, so it takes the addressee's uin while it handles the message
    // and gets its own back afterwards. The document is checked before the switch, so a failed
    // parse leaves the uin alone.
    manager.SetMyUin(to);
    manager.HandleXMLMessage(from, xml);
    manager.SetMyUin(own);
  }

 private:
  std::mutex m_windowLock;
  std::map<DWORD, HWND> m_windows;
};

// Cuts the first such element, tags included: for VERSION with the value 3 that is 9 + 1 + 10 = 20
// characters. A text without the opening or the closing tag comes back unchanged.
std::string Without(std::string text, const std::string& element) {
  const size_t start = text.find("<" + element + ">");
  const std::string close = "</" + element + ">";
  const size_t end = text.find(close);
  if (start == std::string::npos || end == std::string::npos) return text;
  return text.erase(start, end + close.size() - start);
}

// Both ends of a transfer live in this one process and share one manager. Channels are keyed by
// the peer, so the sender's channel is found under kUinB and the receiver's under kUinA.
// MakeSender builds the calling end, StartCall queues its document in the host, and Deliver
// carries it across, which creates the receiving end.
class TransferSignalling : public chantest::ChannelFixture {
 protected:
  void SetUp() override {
    chantest::ChannelFixture::SetUp();
    // The base's host is destroyed before the new one is built, so the two never exist together.
    host.reset();
    host = std::make_unique<Host>(kUinA, kUinB);
    host->loginWord = chantest::BoundPort(natHelp);
    // 127.0.0.1. A non-zero address makes the peer count as a contact; with 0 its offer is refused
    // as NOTFRIEND.
    host->contactAddress = 0x7F000001;
    Manager().RegisterCustomFactory("UDPSendFile", new CUDPSendFileCustomFactory);
    // Stands in for the client opening a window on an offer. The window is registered under the
    // caller's uin and made the endpoint's owner, and `incoming` keeps it alive until TearDown.
    // `made` tells a test whether the hook ran at all.
    CUDPSendFileProxy::SetIncomingWindowHook([this](CUDPSendFileProxy* endpoint, const IMContact& contact) -> HWND {
      ++made;
      auto window = std::make_unique<TransferWnd>();
      own()->Register(contact.number, window.get());
      const HWND handle = window->GetSafeHwnd();
      endpoint->SetOwnerWindow(handle);
      incoming.push_back(std::move(window));
      return handle;
    });
    // mkdtemp writes the unique name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/ferrovo_sig_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The hook captures this fixture and is held statically, so it must be cleared before the
    // fixture goes. The endpoints follow, and the windows whose handles they hold are destroyed
    // only after them.
    CUDPSendFileProxy::SetIncomingWindowHook(nullptr);
    // Both channels are looked up when the list is built, before the first delete.
    for (CUDPChannel* c : {Find(kUinA), Find(kUinB)})
      if (c) delete c->getChannelCustom();
    chantest::ChannelFixture::TearDown();
    incoming.clear();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Holds only because SetUp has put a Host in place of the base's host.
  Host* own() { return static_cast<Host*>(host.get()); }
  static CUDPChannel* Find(unsigned int peer) {
    return UDPChannelTestPeer::Find(CUDPChannelManager::MakeKey("UDPSendFile", peer));
  }
  // Gives null for no channel and for a channel whose custom part is of another kind, so callers
  // test a single result.
  static CUDPSendFileProxy* EndpointOf(CUDPChannel* c) {
    return c ? dynamic_cast<CUDPSendFileProxy*>(c->getChannelCustom()) : nullptr;
  }
  // kUinA's endpoint for a transfer to kUinB of a file of 1234 bytes, its
  // window registered.
  CUDPSendFileProxy* MakeSender(const std::string& note = "for you") {
    CUDPSendFileProxy* sender = EndpointOf(Manager().creatUDPChannel("UDPSendFile", kUinB, 9));
    if (!sender) return nullptr;
    own()->Register(kUinB, &senderWindow);
    sender->SetOwnerWindow(senderWindow.GetSafeHwnd());
    const std::string path = dir + "/report.txt";
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    // Its length must match the size given to SetSendFile.
    std::ofstream(path) << std::string(1234, 'r');
    sender->SetSendFile(path, 1234, note);
    return sender;
  }

  TransferWnd senderWindow;
  std::vector<std::unique_ptr<TransferWnd>> incoming;
  int made = 0;
  std::string dir;
};

TEST_F(TransferSignalling, CallAndAcceptCarryTheirChildrenInOrder) {
  CUDPSendFileProxy* sender = MakeSender();
  ASSERT_NE(sender, nullptr);
  EXPECT_EQ(sender->GetFileName(), "report.txt");
  DWORD seq = 0;
  sender->StartCall(seq);
  EXPECT_TRUE(sender->IsSender());
  // StartCall reports the sequence number of the message it sent through its argument, which the
  // test compares with what the host recorded.
  const chantest::SentMessage call = host->Last();
  EXPECT_EQ(seq, call.seq);
  EXPECT_EQ(call.to, kUinB);
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n";
  EXPECT_EQ(call.text.substr(0, declaration.size()), declaration);
  const std::string children =
      "<FILENAME>report.txt</FILENAME><SIZE>1234</SIZE><MIME>the MIME</MIME><COMMENT>for you</COMMENT>"
      "<VERSION>3</VERSION><TYPE>CALL</TYPE>";
  EXPECT_NE(call.text.find(children), std::string::npos) << call.text;

  ASSERT_GE(host->Deliver(), 1);
  // Delivery created this endpoint. Its name, size, note and version have come out of the
  // document, not from the sender object in the same process.
  CUDPSendFileProxy* receiver = EndpointOf(Find(kUinA));
  ASSERT_NE(receiver, nullptr);
  ASSERT_EQ(made, 1);
  EXPECT_EQ(incoming[0]->Codes(), std::vector<int>{TRANSFER_EVENT_CALL});
  EXPECT_EQ(receiver->GetOwnerWindow(), incoming[0]->GetSafeHwnd());
  EXPECT_EQ(receiver->GetFileName(), "report.txt");
  EXPECT_EQ(receiver->GetFileSize(), 1234u);
  EXPECT_EQ(receiver->GetNote(), "for you");
  EXPECT_EQ(receiver->GetPeerVersion(), 3);
  EXPECT_FALSE(receiver->IsSender());

  receiver->Accept(seq);
  const chantest::SentMessage accept = host->Last();
  EXPECT_EQ(seq, accept.seq);
  EXPECT_EQ(accept.text.substr(0, declaration.size()), declaration);
  // The match begins at the end of the enclosing tag, so VERSION must be the first child and TYPE
  // must follow it directly.
  EXPECT_NE(accept.text.find("\"><VERSION>3</VERSION><TYPE>ACCEPT</TYPE>"), std::string::npos) << accept.text;
  EXPECT_EQ(accept.text.find("FILENAME"), std::string::npos);

  ASSERT_GE(host->Deliver(), 1);
  EXPECT_EQ(senderWindow.Codes(), std::vector<int>{TRANSFER_EVENT_ACCEPT});
  EXPECT_EQ(sender->GetPeerVersion(), 3);
  EXPECT_EQ(sender->GetFromUin(), kUinB);
}

TEST_F(TransferSignalling, AnOfferFromANonContactIsAnsweredNotFriendAndLeavesNothing) {
  // This overrides the contact address from SetUp before the call is made.
  host->contactAddress = 0;
  CUDPSendFileProxy* sender = MakeSender();
  ASSERT_NE(sender, nullptr);
  DWORD seq = 0;
  sender->StartCall(seq);
  // Taken after the CALL went out, so sent[before] is the first message sent in reply. The same
  // Deliver also carries that reply back, which is why the sender's window already has its code
  // below.
  const size_t before = host->SentCount();
  host->Deliver();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(Find(kUinA), nullptr);
  ASSERT_GT(host->SentCount(), before);
  const std::string answer = host->sent[before].text;
  EXPECT_NE(answer.find("<TYPE>FATALSTATUS</TYPE>"), std::string::npos) << answer;
  EXPECT_NE(answer.find("NOTFRIEND"), std::string::npos) << answer;
  EXPECT_EQ(senderWindow.Codes(), std::vector<int>{TRANSFER_EVENT_FATALSTATUS});
}

TEST_F(TransferSignalling, AnOfferWhileTheContactsWindowIsOpenGoesToItAndLeavesNoSecondChannel) {
  TransferWnd open;
  // Registered under the caller's uin before the offer arrives, so the lookup finds this window
  // and the hook is not needed.
  own()->Register(kUinA, &open);
  CUDPSendFileProxy* sender = MakeSender();
  ASSERT_NE(sender, nullptr);
  DWORD seq = 0;
  sender->StartCall(seq);
  host->Deliver();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(open.Codes(), std::vector<int>{TRANSFER_EVENT_CALL});
  EXPECT_EQ(open.Names(), std::vector<std::string>{"report.txt"});
  EXPECT_EQ(Find(kUinA), nullptr);
}

TEST_F(TransferSignalling, ACallWithoutVersionIsOfferedAsFromAnOlderPeer) {
  CUDPSendFileProxy* sender = MakeSender();
  ASSERT_NE(sender, nullptr);
  DWORD seq = 0;
  sender->StartCall(seq);
  // A peer that states no version counts as version 1. It is still offered to the person and can
  // still be accepted; the version matters once the data path is up.
  own()->DeliverText(Without(host->Last().text, "VERSION"), kUinA, kUinB);
  CUDPSendFileProxy* receiver = EndpointOf(Find(kUinA));
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(receiver->GetPeerVersion(), 1);
  EXPECT_EQ(receiver->GetFileName(), "report.txt");
  ASSERT_EQ(made, 1);
  EXPECT_EQ(incoming[0]->Codes(), std::vector<int>{TRANSFER_EVENT_CALL});
  receiver->Accept(seq);
  EXPECT_NE(host->Last().text.find("<TYPE>ACCEPT</TYPE>"), std::string::npos);
}

// ---- One endpoint toward its window ------------------------------------------------

// Records the datagrams it would send on its channel.
class RecordingProxy : public CUDPSendFileProxy {
 public:
  using CUDPSendFileProxy::CUDPSendFileProxy;
  // Overrides the way down to the channel without calling the base, so nothing leaves the endpoint
  // and no channel is needed. The bytes are copied, and the lock lets a test read them while an
  // engine is sending.
  void Receive(const char* data, unsigned length) override {
    std::lock_guard<std::mutex> g(m_sentLock);
    m_sent.emplace_back(reinterpret_cast<const unsigned char*>(data),
                        reinterpret_cast<const unsigned char*>(data) + length);
  }
  std::vector<Bytes> Sent() {
    std::lock_guard<std::mutex> g(m_sentLock);
    return m_sent;
  }

 private:
  std::mutex m_sentLock;
  std::vector<Bytes> m_sent;
};

// Plays the channel's part by calling the endpoint directly. A receiving transfer goes OnCall,
// SetSaveFile, OnEstablished and then Feed; packets fed before OnEstablished are not taken.
class Endpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    own.contactAddress = 0x7F000001;
    // Registration is enough for events to arrive: some tests never set an owner window, and
    // theirs reach this one through the host's lookup for 77.
    own.Register(77, &window);
    char pattern[] = "/tmp/ferrovo_ep_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The endpoint works on a copy, so the packet stays as it was built.
  static void Feed(CUDPSendFileProxy& e, const FTPPacket& p) {
    std::vector<char> copy(p.Bytes(), p.Bytes() + p.Length());
    e.OnReceiverData(77, copy.data(), p.Length());
  }
  static Bytes ToBytes(const FTPPacket& p) {
    return Bytes(reinterpret_cast<const unsigned char*>(p.Bytes()),
                 reinterpret_cast<const unsigned char*>(p.Bytes()) + p.Length());
  }
  Host own{1, 2};
  TransferWnd window;
  std::string dir;
};

TEST_F(Endpoint, EachChannelEventReachesTheWindowWithItsCode) {
  RecordingProxy endpoint(77);
  endpoint.SetOwnerWindow(window.GetSafeHwnd());
  CMarkup doc("<CMDID><VERSION>2</VERSION></CMDID>");
  endpoint.OnCancelCall(77);
  endpoint.OnRefuse(77);
  endpoint.OnAccept(77, doc);
  endpoint.OnStatus(77, doc);
  endpoint.OnFatalStatus(77, "no way");
  // The disconnect has to come last, because a channel that has ended passes nothing more on.
  endpoint.OnDisconnect(77);
  EXPECT_EQ(window.Codes(), std::vector<int>({TRANSFER_EVENT_CANCELCALL, TRANSFER_EVENT_REFUSE,
                                              TRANSFER_EVENT_ACCEPT, TRANSFER_EVENT_STATUS,
                                              TRANSFER_EVENT_FATALSTATUS, TRANSFER_EVENT_DISCONNECT}));
  EXPECT_EQ(endpoint.GetPeerVersion(), 2);
}

// An older peer: the window hears of the data path, and not one transfer
// packet goes or is taken.
TEST_F(Endpoint, APeerWithoutVersionGetsNoTransferPacket) {
  // No version and version 2 are treated alike: transfer packets need version 3.
  for (const char* call : {"<CMDID><FILENAME>a.txt</FILENAME><SIZE>10</SIZE></CMDID>",
                           "<CMDID><FILENAME>a.txt</FILENAME><SIZE>10</SIZE><VERSION>2</VERSION></CMDID>"}) {
    RecordingProxy endpoint(77);
    endpoint.SetOwnerWindow(window.GetSafeHwnd());
    CMarkup xml(call);
    endpoint.OnCall(77, xml);
    // With a save path set, the absent file below shows that the packet was not taken, not that
    // there was nowhere to write.
    endpoint.SetSaveFile(dir + "/a.txt", 0);
    endpoint.OnEstablished(77);
    Feed(endpoint, *FTPPacket::FileInfo("a.txt", 10));
    // Gives an engine started by mistake time to send or to create the file.
    testing_support::PumpFor(150);
    EXPECT_TRUE(endpoint.Sent().empty()) << call;
    EXPECT_FALSE(std::filesystem::exists(dir + "/a.txt")) << call;
  }
  // The window is shared by both rounds, so the codes of both add up here.
  EXPECT_EQ(window.Codes(), std::vector<int>({TRANSFER_EVENT_CALL, TRANSFER_EVENT_ESTABLISHED, TRANSFER_EVENT_CALL,
                                              TRANSFER_EVENT_ESTABLISHED}));
}

TEST_F(Endpoint, APeerOfVersionThreeIsAnsweredOnceEstablished) {
  RecordingProxy endpoint(77);
  endpoint.SetOwnerWindow(window.GetSafeHwnd());
  CMarkup xml("<CMDID><FILENAME>a.txt</FILENAME><SIZE>10</SIZE><VERSION>3</VERSION></CMDID>");
  endpoint.OnCall(77, xml);
  endpoint.SetSaveFile(dir + "/a.txt", 0);
  Feed(endpoint, *FTPPacket::FileInfo("a.txt", 10));
  EXPECT_TRUE(endpoint.Sent().empty());  // nothing runs before the data path
  endpoint.OnEstablished(77);
  // The file info must be fed again, since the first one came too early and was not kept.
  Feed(endpoint, *FTPPacket::FileInfo("a.txt", 10));
  auto block = FTPPacket::DataBlock(1);
  std::memcpy(block->DataArea(), "0123456789", 10);
  // AddData counts the bytes already put in the data area. Ten is under a full block of 1024, so
  // this block also ends the file.
  block->AddData(10);
  Feed(endpoint, *block);
  ASSERT_TRUE(WaitFor([&] {
    for (int c : window.Codes())
      if (c == TRANSFER_EVENT_COMPLETE) return true;
    return false;
  }));
  EXPECT_EQ(endpoint.Sent(), (std::vector<Bytes>{ToBytes(*FTPPacket::Ack0(0)), ToBytes(*FTPPacket::Ack(1))}));
  std::ifstream in(dir + "/a.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "0123456789");
  // Progress comes as a message of its own, so it is waited for and not assumed to be there once
  // the file is complete.
  ASSERT_TRUE(WaitFor([&] { return window.Progress() == std::vector<std::string>{"10 100"}; }));
}

// The name comes from the peer, so folders in it must not steer where a file is saved. Both
// slashes separate, and what leaves no usable name (nothing, "." or "..") becomes "file". In the
// last case the first backslash separates, while the 0x5C after 0x95 belongs to a character, so
// two bytes remain.
TEST_F(Endpoint, TheOfferedNameIsOnlyTheLastPartOfThePeersText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"..\\a/b.txt", "b.txt"}, {"/etc/passwd", "passwd"}, {"c:\\x\\", "file"}, {"", "file"},
      {".", "file"},            {"..", "file"},            {"a/..", "file"},    {"plain.doc", "plain.doc"},
      // 0x95 0x5C is one character: its second byte is no separator.
      {"\x95\x5C.txt", "\x95\x5C.txt"}, {"d\\\x95\x5C", "\x95\x5C"}};
  for (const auto& [text, name] : cases) EXPECT_EQ(ferrovo::OfferedFileName(text), name) << text;

  RecordingProxy endpoint(77);
  endpoint.SetOwnerWindow(window.GetSafeHwnd());
  CMarkup xml("<CMDID><FILENAME>..\\a/b.txt</FILENAME></CMDID>");
  // OnCall applies the same rule, so the window sees the shortened name from its first event on.
  endpoint.OnCall(77, xml);
  EXPECT_EQ(endpoint.GetFileName(), "b.txt");
  EXPECT_EQ(window.Names(), std::vector<std::string>{"b.txt"});
}

TEST_F(Endpoint, NothingIsPassedOnAfterTheChannelEnded) {
  RecordingProxy endpoint(77);
  endpoint.OnProgress(100, 10);
  // The first report must have arrived before the channel ends, or the test could not tell it from
  // one held back.
  ASSERT_TRUE(WaitFor([&] { return window.Progress().size() == 1; }));
  endpoint.OnDisconnect(77);
  endpoint.OnProgress(200, 20);
  endpoint.OnComplete();
  endpoint.OnAbort(2);
  testing_support::PumpFor(50);
  EXPECT_EQ(window.Progress(), std::vector<std::string>{"100 10"});
  EXPECT_EQ(window.Codes(), std::vector<int>{TRANSFER_EVENT_DISCONNECT});
  // The count still moves to 200 after the end; it is only the message to the window that is
  // withheld.
  EXPECT_EQ(endpoint.GetProgressBytes(), 200u);
  EXPECT_FALSE(endpoint.IsLive());
}

TEST_F(Endpoint, AnAbortIsKeptAndReported) {
  RecordingProxy endpoint(77);
  endpoint.OnAbort(2);
  // The window's message carries the code and the endpoint but no reason, so the reason has to be
  // readable from the endpoint afterwards.
  EXPECT_EQ(endpoint.GetAbortReason(), 2);
  EXPECT_EQ(window.Codes(), std::vector<int>{TRANSFER_EVENT_ABORT});
}

// A receiving layer whose engine waits inside its progress reports until
// the gate opens, as an engine still writing when the channel ends.
class GatedLayer : public FTPReceiver {
 public:
  using FTPReceiver::FTPReceiver;
  // Blocks the engine's thread in its first report, after that block is written. The base is not
  // called, so the window gets no progress. The count rises before the wait and never falls:
  // Waiting() == 1 means the engine is held at block 1.
  void OnProgress(unsigned, unsigned) override {
    std::unique_lock<std::mutex> g(m_gateLock);
    ++m_waiting;
    m_gate.wait(g, [this] { return m_open; });
  }
  int Waiting() {
    std::lock_guard<std::mutex> g(m_gateLock);
    return m_waiting;
  }
  // The flag is set under the lock, so a thread about to wait cannot miss it. Once open, the gate
  // stays open, and opening it twice does no harm.
  void Open() {
    {
      std::lock_guard<std::mutex> g(m_gateLock);
      m_open = true;
    }
    m_gate.notify_all();
  }

 private:
  std::mutex m_gateLock;
  std::condition_variable m_gate;
  bool m_open = false;
  int m_waiting = 0;
};

class GatedProxy : public RecordingProxy {
 public:
  using RecordingProxy::RecordingProxy;
  // The engine must not wait at the gate while the endpoint stops it.
  ~GatedProxy() override {
    // This runs before the base destructor, while the layer still exists. Without it, stopping the
    // engine would wait for a thread that is itself waiting at the gate. There is no layer if the
    // channel was never established.
    if (layer) layer->Open();
  }
  // Borrowed from the endpoint, which owns the layer. Tests use it after OnDisconnect and Cancel,
  // so the endpoint must keep the layer through both.
  GatedLayer* layer = nullptr;

 protected:
  // Lets the endpoint run a gated layer in place of its usual one, and notes its address before
  // ownership passes to the endpoint.
  std::unique_ptr<FTPReceiver> MakeLayer(int role, DWORD resumeOffset) override {
    auto made = std::make_unique<GatedLayer>(role, this, resumeOffset);
    layer = made.get();
    return made;
  }
};

// The sender ends the channel as soon as this side holds every block; the
// engine is still writing. The window hears of the finished file, not of a
// broken connection. Held short of the last block, the end of the channel
// stops the transfer as before.
TEST_F(Endpoint, AnEndOfTheChannelOnceEveryBlockIsHeldLeavesTheFileToComplete) {
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "every block held" : "the last block missing");
    // Each round has its own window, so its codes start empty. The endpoint is declared later and
    // is therefore destroyed first.
    TransferWnd shown;
    own.Register(77, &shown);
    GatedProxy endpoint(77);
    endpoint.SetOwnerWindow(shown.GetSafeHwnd());
    // 1034 is one full block of 1024 and a last one of 10.
    CMarkup xml("<CMDID><FILENAME>a.bin</FILENAME><SIZE>1034</SIZE><VERSION>3</VERSION></CMDID>");
    endpoint.OnCall(77, xml);
    const std::string path = dir + (whole ? "/whole.bin" : "/part.bin");
    endpoint.SetSaveFile(path, 0);
    endpoint.OnEstablished(77);
    ASSERT_NE(endpoint.layer, nullptr);
    Feed(endpoint, *FTPPacket::FileInfo("a.bin", 1034));
    auto first = FTPPacket::DataBlock(1);
    std::memset(first->DataArea(), 'x', 1024);
    first->AddData(1024);
    Feed(endpoint, *first);
    if (whole) {
      auto last = FTPPacket::DataBlock(2);
      std::memcpy(last->DataArea(), "0123456789", 10);
      last->AddData(10);
      Feed(endpoint, *last);
    }
    // The engine has written block 1 and waits in its report.
    ASSERT_TRUE(WaitFor([&] { return endpoint.layer->Waiting() == 1; }));
    // The channel ends while the engine is held at the gate. With both blocks in the layer this
    // must not be reported as a broken connection; with one of them it must.
    endpoint.OnDisconnect(77);
    endpoint.layer->Open();
    const int expected = whole ? TRANSFER_EVENT_COMPLETE : TRANSFER_EVENT_DISCONNECT;
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<int> codes = shown.Codes();
      return !codes.empty() && codes.back() == expected;
    }));
    // Leaves time for a second closing event to show up, as exactly one is allowed.
    testing_support::PumpFor(100);
    EXPECT_EQ(shown.Codes(), (std::vector<int>{TRANSFER_EVENT_CALL, TRANSFER_EVENT_ESTABLISHED, expected}));
    if (whole) {
      std::ifstream in(path, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                std::string(1024, 'x') + "0123456789");
    }
    EXPECT_EQ(endpoint.IsLive(), whole);
  }
  // The round's window is gone, so its handle must not stay registered for 77.
  own.Register(77, &window);
}

// The transfer stops while the engine is still behind: it has written block
// 1 and waits, a backlog of blocks is queued to it, more are kept in the
// layer in order, and a few behind a gap. Whatever stops it (the channel
// cut, the window's cancel, the window closed), the file then holds every
// block acknowledged in order and nothing after, so the resume that follows
// starts exactly after them; a block that comes after the stop is neither
// taken nor acknowledged.
TEST_F(Endpoint, AStoppedTransferKeepsEveryBlockAcknowledgedInOrder) {
  constexpr DWORD kInOrder = 600;
  // Blocks 601 to 649 are never fed. Blocks 650 to 659 are acknowledged all the same, but must not
  // reach the file, or a resume by file length would leave a hole.
  constexpr DWORD kAfterGap = 650;
  // The letter changes from block to block and repeats after 26: block 1 is all 'b', block 26 all
  // 'a'. A block lost, repeated or out of place shows in the comparison at the end.
  auto block = [](DWORD s) {
    auto b = FTPPacket::DataBlock(s);
    std::memset(b->DataArea(), 'a' + static_cast<int>(s % 26), 1024);
    b->AddData(1024);
    return b;
  };
  enum Stop { kCut, kCancel, kClosed };
  for (const Stop stop : {kCut, kCancel, kClosed}) {
    SCOPED_TRACE(stop == kCut ? "the channel cut" : stop == kCancel ? "the window's cancel" : "the window closed");
    auto endpoint = std::make_unique<GatedProxy>(77);
    endpoint->SetOwnerWindow(window.GetSafeHwnd());
    // 1024010 bytes are 1000 full blocks and 10 bytes, so 600 blocks can never complete the file.
    CMarkup xml("<CMDID><FILENAME>a.bin</FILENAME><SIZE>1024010</SIZE><VERSION>3</VERSION></CMDID>");
    endpoint->OnCall(77, xml);
    // Each way of stopping writes to a file of its own, so a round cannot pass on what an earlier
    // one left.
    const std::string path = dir + "/stopped" + std::to_string(stop) + ".bin";
    endpoint->SetSaveFile(path, 0);
    endpoint->OnEstablished(77);
    ASSERT_NE(endpoint->layer, nullptr);
    Feed(*endpoint, *FTPPacket::FileInfo("a.bin", 1024010));
    for (DWORD s = 1; s <= kInOrder; ++s) Feed(*endpoint, *block(s));
    for (DWORD s = kAfterGap; s < kAfterGap + 10; ++s) Feed(*endpoint, *block(s));
    ASSERT_TRUE(WaitFor([&] { return endpoint->layer->Waiting() == 1; }));
    // Every block was acknowledged to the peer, in order up to kInOrder.
    std::vector<Bytes> acks;
    acks.push_back(ToBytes(*FTPPacket::Ack0(0)));
    for (DWORD s = 1; s <= kInOrder; ++s) acks.push_back(ToBytes(*FTPPacket::Ack(s)));
    for (DWORD s = kAfterGap; s < kAfterGap + 10; ++s) acks.push_back(ToBytes(*FTPPacket::Ack(s)));
    // All these acknowledgements went out while the engine had written just block 1. The peer will
    // not send those blocks again, so the stop must still get the backlog into the file.
    ASSERT_EQ(endpoint->Sent(), acks);

    if (stop == kCut) {
      endpoint->OnDisconnect(77);
    } else if (stop == kCancel) {
      endpoint->Cancel();
    }
    // A closed window opens no gate here: the endpoint's destructor does, and must bring the
    // backlog to disk by itself.
    if (stop != kClosed) {
      // Block 601 is the very next in order, so only the stop can be the reason it is not
      // acknowledged.
      Feed(*endpoint, *block(kInOrder + 1));
      EXPECT_EQ(endpoint->Sent(), acks);
      endpoint->layer->Open();
    }
    // The window goes, and the endpoint with it: that waits for the engine.
    endpoint.reset();

    std::ifstream in(path, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 600 * 1024 = 614400 bytes, which is also the offset a resume would start from.
    ASSERT_EQ(got.size(), kInOrder * 1024u);
    for (DWORD s = 1; s <= kInOrder; ++s)
      ASSERT_EQ(got.substr((s - 1) * 1024, 1024), std::string(1024, 'a' + static_cast<int>(s % 26))) << s;
  }
}

}  // namespace
