// duetto_call_peer: one side of the two-process call test. It logs in to the
// IM server double as a client core does (ChannelHost) and registers the call
// endpoint factory for "IPVOICE". The caller makes its channel and window and
// places the call in the quality mode that DUETTO_QUALITY names (0 when
// unset); the callee's window is made by the endpoint's incoming-window hook
// and answers code 1 with Accept. On code 5 each window sets the device
// manager's video size 2 and registers its endpoint (peer, 9, 1, 1), then
// counts the decoded 320 × 240 pattern pictures and audio levels.
//
//   duetto_call_peer SERVERPORT UIN PASSWORD PEER caller|callee CONTROLPORT FOLDER
//
// Control frames as the other media-link peers: to the test 'R', 'C' code,
// 'F' (20 pictures and an audio level), 'S' summary; from the test 'X' (the
// caller hangs up) and 'Q' (end). It ends by itself after two minutes.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/ui/Wnd.h"
#include "plugins/call/AVIOCustom.h"
#include "plugins/call/AVIOCustomFactory.h"
#include "testing/imchannelhost/ChannelHost.h"
#include "testing/imchannelhost/PeerMediaPeer.h"

namespace {

// The call window: keeps its endpoint and deletes it when the call ends.
class CallWnd : public peermedia::MediaWindow {
 public:
  explicit CallWnd(peermedia::Reporter& reporter) : MediaWindow(reporter, 320, 240) {
    OnMessage(WM_AVIO_CHANNELEVENT, [this](WPARAM code, LPARAM from) -> LRESULT {
      auto* endpoint = dynamic_cast<CAVIOCustom*>(reinterpret_cast<IAVIOCustomBase*>(from));
      NoteCode(code);
      if (!endpoint || endpoint != m_endpoint) return 0;
      if (code == CALL_EVENT_CALL) {
        DWORD seq = 0;
        endpoint->Accept(seq);
      } else if (code == CALL_EVENT_ESTABLISHED) {
        CAVIODevManager& devices = CAVIODevManager::getInstance();
        devices.SetVideoSize(2);
        endpoint->SetRemoteVideoRcvWnd(GetSafeHwnd());
        endpoint->SetRemoteAudioRcvWnd(GetSafeHwnd());
        devices.RegisterAVIOCustom(endpoint->GetDestUin(), endpoint, 9, 1, 1);
      } else if (code == CALL_EVENT_DISCONNECT) {
        // Deleted once the report is over: it may come from a channel thread
        // that the deletion would wait for.
        PostMessage(kEndCall, 0, 0);
      }
      return 0;
    });
    OnMessage(kEndCall, [this](WPARAM, LPARAM) -> LRESULT {
      End(false);
      return 0;
    });
  }
  static constexpr UINT kEndCall = 0x8001;
  void Own(CAVIOCustom* endpoint) {
    m_endpoint = endpoint;
    endpoint->SetOwnerWindow(GetSafeHwnd());
  }
  // Hangs up (when asked) and deletes the endpoint.
  void End(bool hangUp) {
    CAVIOCustom* endpoint = m_endpoint;
    if (!endpoint) return;
    m_endpoint = nullptr;
    DWORD seq = 0;
    if (hangUp) endpoint->Disconnect(seq);
    CAVIODevManager::getInstance().unRegisterAVIOCustom(endpoint->GetDestUin());
    delete endpoint;
  }

 private:
  CAVIOCustom* m_endpoint = nullptr;
};

// The host finds the call window for the peer once it exists.
class Host : public ChannelHost {
 public:
  using ChannelHost::ChannelHost;
  HWND FindPluginWindow(std::string className, DWORD id) override {
    if (className != CAVIOCustom::kServiceName || !window || id != peer) return nullptr;
    return window->GetSafeHwnd();
  }
  CallWnd* window = nullptr;
  DWORD peer = 0;
};

}  // namespace

int main(int argc, char** argv) {
  peermedia::PeerArgs args;
  if (!args.Parse(argc, argv)) {
    std::fprintf(stderr, "usage: duetto_call_peer SERVERPORT UIN PASSWORD PEER caller|callee CONTROLPORT FOLDER\n");
    return 2;
  }
  const char* quality = std::getenv("DUETTO_QUALITY");
  const int mode = quality ? std::atoi(quality) : 0;
  peermedia::Reporter reporter(args.uin, args.controlPort);

  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (!peermedia::SetUpMedia(args.folder, 2)) return 3;

  int code = 1;
  {
    CallWnd window(reporter);
    if (!window.CreateEx(0, nullptr, "call", WS_POPUP, CRect(0, 0, 320, 240), nullptr, 0)) return 4;
    Host host(args.folder + "/", nullptr);
    host.peer = args.peer;
    CUDPChannelManager& manager = CUDPChannelManager::getInstance();
    manager.SetMyUin(args.uin);
    manager.SetInterIP(0x7F000001);  // both clients on this machine
    manager.RegisterCustomFactory(CAVIOCustomFactory::factoryName, new CAVIOCustomFactory);
    CAVIOCustom::SetIncomingWindowHook([&](CAVIOCustom* endpoint, const IMContact&) -> HWND {
      window.Own(endpoint);
      host.window = &window;
      return window.GetSafeHwnd();
    });

    host.LogIn(args.serverPort, args.uin, args.password, [&](int result) {
      if (result != 0) {
        std::fprintf(stderr, "duetto_call_peer %u: log-in failed (%d)\n", args.uin, result);
        QCoreApplication::exit(1);
        return;
      }
      reporter.Report('R');
      if (!args.caller) return;
      CUDPChannel* channel = manager.creatUDPChannel(CAVIOCustom::kServiceName, args.peer, 9);
      auto* endpoint = channel ? dynamic_cast<CAVIOCustom*>(channel->getChannelCustom()) : nullptr;
      if (endpoint == nullptr) {
        QCoreApplication::exit(5);
        return;
      }
      window.Own(endpoint);
      host.window = &window;
      endpoint->SetQualityMode(mode);
      DWORD seq = 0;
      endpoint->StartCall(seq);
    });

    code = peermedia::RunPeerLoop(reporter, [&](char word) {
      if (word == 'X') window.End(true);
    });

    window.End(true);
    CAVIOCustom::SetIncomingWindowHook(nullptr);
    reporter.Report('S', window.Summary());
    CUDPChannelManager::Release();
  }
  peermedia::TearDownMedia();
  return code;
}
