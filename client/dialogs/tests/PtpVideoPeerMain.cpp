// talvo_ptpvideo_peer: one client of the two-process test of the peer-to-peer
// video service "SALLIVO". It logs in to the IM server double as a client
// core does (ChannelHost), takes its contact list, registers the client's
// "SALLIVO" factory and a window of its own as the plug-in window "SALLIVO".
// The caller creates a channel to its peer and calls with AUTOLINK 1; the
// callee's endpoint answers by itself. On code 5 the window registers the
// endpoint with the device manager (synthetic camera, its folder's in.wav as
// microphone) and counts the decoded pictures and audio levels it is sent; on
// code 6 it unregisters and deletes the endpoint.
//
//   talvo_ptpvideo_peer SERVERPORT UIN PASSWORD PEER caller|callee CONTROLPORT FOLDER
//
// Control frames, each 'K' uin [text]: to the test 'R' (logged in with its
// contacts), 'C' code (a channel event), 'F' (20 pictures and an audio level
// seen), 'S' summary (at the end); from the test 'X' (the caller ends the
// channel) and 'Q' (end). It ends by itself after two minutes.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/dialogs/IMPTPChatCustom.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOInterface.h"
#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/Wnd.h"
#include "platform/xml/Markup.h"
#include "testing/imchannelhost/ChannelHost.h"
#include "testing/imchannelhost/PeerMediaPeer.h"

namespace {

peermedia::Reporter* g_reporter = nullptr;

void Report(char kind, const std::string& text = std::string()) {
  if (g_reporter) g_reporter->Report(kind, text);
}

// The plug-in window "SALLIVO": takes the endpoint at code 5 and ends it at
// code 6; remote pictures and audio levels come to it too.
class SallivoWnd : public peermedia::MediaWindow {
 public:
  explicit SallivoWnd(peermedia::Reporter& reporter) : MediaWindow(reporter, 176, 144) {
    OnMessage(WM_AVIO_CHANNELEVENT, [this](WPARAM code, LPARAM from) -> LRESULT {
      auto* endpoint = reinterpret_cast<IAVIOCustomBase*>(from);
      NoteCode(code);
      if (code == PTP_EVENT_ESTABLISHED) {
        m_endpoint = endpoint;
        endpoint->SetRemoteVideoRcvWnd(GetSafeHwnd());
        endpoint->SetRemoteAudioRcvWnd(GetSafeHwnd());
        CAVIODevManager::getInstance().RegisterAVIOCustom(endpoint->GetID(), endpoint, 9, 1, 1);
      } else if (code == PTP_EVENT_DISCONNECTED) {
        End(endpoint);
      }
      return 0;
    });
  }
  // The window took the endpoint: it unregisters and deletes it.
  void End(IAVIOCustomBase* endpoint) {
    if (!endpoint || endpoint != m_endpoint) return;
    CAVIODevManager::getInstance().unRegisterAVIOCustom(endpoint->GetID());
    m_endpoint = nullptr;
    delete endpoint;
  }
  IAVIOCustomBase* Endpoint() const { return m_endpoint; }

 private:
  IAVIOCustomBase* m_endpoint = nullptr;
};

// The client core as host, with the plug-in window registered as "SALLIVO".
class Host : public ChannelHost {
 public:
  using ChannelHost::ChannelHost;
  HWND FindPluginWindow(std::string className, DWORD) override {
    return className == "SALLIVO" && window ? window->GetSafeHwnd() : nullptr;
  }
  SallivoWnd* window = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  peermedia::PeerArgs args;
  if (!args.Parse(argc, argv)) {
    std::fprintf(stderr, "usage: talvo_ptpvideo_peer SERVERPORT UIN PASSWORD PEER caller|callee CONTROLPORT FOLDER\n");
    return 2;
  }
  peermedia::Reporter reporter(args.uin, args.controlPort);
  g_reporter = &reporter;

  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (!peermedia::SetUpMedia(args.folder, 1)) return 3;

  int code = 1;
  {
    SallivoWnd window(reporter);
    if (!window.CreateEx(0, nullptr, "SALLIVO", WS_POPUP, CRect(0, 0, 176, 144), nullptr, 0)) return 4;
    Host host(args.folder + "/", nullptr);
    host.window = &window;
    CUDPChannelManager& manager = CUDPChannelManager::getInstance();
    manager.SetMyUin(args.uin);
    manager.SetInterIP(0x7F000001);  // both clients on this machine
    manager.RegisterCustomFactory(CIMPTPChatCustomFactory::kServiceName, new CIMPTPChatCustomFactory);

    // The contact list makes the peer a contact; then the caller calls.
    host.afterContactList = [&](const std::vector<DWORD>& uins) {
      for (DWORD uin : uins) {
        auto* contact = new NuqContact;
        contact->uin = uin;
        host.contacts.push_back(contact);
      }
      Report('R');
      if (!args.caller) return;
      CUDPChannel* channel = manager.creatUDPChannel(CIMPTPChatCustomFactory::kServiceName, args.peer, 9);
      if (channel == nullptr) {
        QCoreApplication::exit(5);
        return;
      }
      CMarkup xml("<CMDID><VIDEOSIZE>1</VIDEOSIZE><AUTOLINK>1</AUTOLINK></CMDID>");
      unsigned long seq = 0;
      channel->Call(xml, seq);
    };
    host.LogIn(args.serverPort, args.uin, args.password, [&](int result) {
      if (result != 0) {
        std::fprintf(stderr, "talvo_ptpvideo_peer %u: log-in failed (%d)\n", args.uin, result);
        QCoreApplication::exit(1);
        return;
      }
      host.session->getContactList();
    });

    code = peermedia::RunPeerLoop(reporter, [&](char word) {
      if (word != 'X') return;
      // The caller ends the link as a window does: the channel's
      // DISCONNECT, then the endpoint goes.
      if (auto* endpoint = dynamic_cast<CIMPTPChatCustom*>(window.Endpoint())) {
        if (CUDPChannel* channel = endpoint->GetChannel()) {
          unsigned long seq = 0;
          channel->Disconnect(seq);
        }
        window.End(endpoint);
      }
    });

    window.End(window.Endpoint());
    CIMPTPChatCustomFactory::DeleteEndpoints();
    Report('S', window.Summary());
    CUDPChannelManager::Release();
  }
  peermedia::TearDownMedia();
  return code;
}
