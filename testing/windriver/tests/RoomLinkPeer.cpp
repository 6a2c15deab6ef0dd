// roomlinkpeer: the other member of a ten-person room, on the IM side only.
// It logs in to the IM server as a client core does (ChannelHost), registers
// the chat-room plug-in's link factory and a room window of its own for ROOM
// that takes PEER as a member, and so answers PEER's call for the room's
// peer-to-peer link by itself. It never calls: the room server side of the
// member is a roomclient, whose arrival makes PEER call.
//
//   roomlinkpeer ADDRESS PORT UIN PASSWORD PEER ROOM FOLDER
//
// What arrives over the link is written into FOLDER: the newest picture as
// video-PEER.bmp (replaced whole, so a reader never sees half a file), and
// the sound, played through the device library, into the WAV files of its
// sound backend (out-N.wav). Lines on standard output: "logged in",
// "linked" once the link is up, "decoded video userId=PEER WxH" per picture.
// It ends when its standard input closes or after five minutes.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOInterface.h"
#include "libs/avdevices/BmpSnapshot.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/Wnd.h"
#include "plugins/chatroom/IMPTPChatCustom.h"
#include "testing/imchannelhost/ChannelHost.h"

namespace {

void Say(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

class RoomWnd : public CWnd, public IMPTPChat::IRoomLinkWindow {
 public:
  RoomWnd(DWORD member, std::string folder) : m_member(member), m_folder(std::move(folder)) {
    OnMessage(WM_AVIO_CHANNELEVENT, [this](WPARAM code, LPARAM from) -> LRESULT {
      auto* link = dynamic_cast<IMPTPChat::CIMPTPChatCustom*>(reinterpret_cast<IAVIOCustomBase*>(from));
      if (code == PTP_EVENT_ANSWERED) {
        m_link = link;
      } else if (code == PTP_EVENT_ESTABLISHED && link != nullptr) {
        m_link = link;
        link->SetRemoteVideoRcvWnd(GetSafeHwnd());
        link->SetRemoteAudioRcvWnd(GetSafeHwnd());
        // As the room window registers a link: no capture of its own.
        CAVIODevManager::getInstance().RegisterAVIOCustom(link->GetID(), link, 9, 0, 1);
        link->SetRegistered(true);
        Say("linked");
      }
      return 0;
    });
    OnMessage(WM_AVIO_VIDEO, [this](WPARAM, LPARAM from) -> LRESULT {
      auto* endpoint = reinterpret_cast<IAVIOCustomBase*>(from);
      unsigned len = 0;
      const char* pixels = endpoint->GetRemoteVideo(len);
      if (pixels == nullptr || len == 0) return 1;
      const BITMAPINFOHEADER& h = endpoint->GetBitampInfo()->bmiHeader;
      const std::string name = m_folder + "/video-" + std::to_string(m_member) + ".bmp";
      const std::string part = name + ".part";
      if (!WriteBmpSnapshot(part.c_str(), h, pixels, len)) return 1;
      std::error_code ec;
      std::filesystem::rename(part, name, ec);
      if (!ec)
        Say("decoded video userId=" + std::to_string(m_member) + " " + std::to_string(h.biWidth) + "x" +
            std::to_string(h.biHeight));
      return 1;
    });
  }
  bool IsRoomMember(DWORD uin) override { return uin == m_member; }
  bool GetMemberFlagBit2(DWORD uin) override { return uin == m_member; }

  void End() {
    IMPTPChat::CIMPTPChatCustom* link = m_link;
    if (link == nullptr) return;
    m_link = nullptr;
    unsigned long seq = 0;
    link->StopLink(seq);
    CAVIODevManager::getInstance().unRegisterAVIOCustom(link->GetID());
    delete link;
  }

 private:
  DWORD m_member;
  std::string m_folder;
  IMPTPChat::CIMPTPChatCustom* m_link = nullptr;
};

class Host : public ChannelHost {
 public:
  using ChannelHost::ChannelHost;
  HWND FindPluginWindow(std::string className, DWORD id) override {
    if (className != "IMPTPCHAT" || window == nullptr || (id != room && id != 0)) return nullptr;
    return window->GetSafeHwnd();
  }
  RoomWnd* window = nullptr;
  DWORD room = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: roomlinkpeer ADDRESS PORT UIN PASSWORD PEER ROOM FOLDER\n");
    return 2;
  }
  const std::string address = argv[1];
  const auto port = static_cast<WORD>(std::atoi(argv[2]));
  const auto uin = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
  const std::string password = argv[4];
  const auto peer = static_cast<DWORD>(std::strtoul(argv[5], nullptr, 10));
  const auto room = static_cast<DWORD>(std::strtoul(argv[6], nullptr, 10));
  const std::string folder = argv[7];

  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  plat::SetRegistryRoot(folder + "/reg");
  if (!plat::media::SetSoundBackend("wav:" + folder)) return 3;
  plat::media::SetCameraTable({});
  CAVIODevManager& devices = CAVIODevManager::getInstance();
  devices.SetAudioCodec("SPEEXSTEREO", nullptr);
  devices.SetVideoSize(0);  // the room's links carry 160 x 120

  int code = 0;
  {
    RoomWnd window(peer, folder);
    if (!window.CreateEx(0, nullptr, "room", WS_POPUP, CRect(0, 0, 160, 120), nullptr, 0)) return 4;
    Host host(folder + "/", nullptr);
    host.window = &window;
    host.room = room;
    CUDPChannelManager& manager = CUDPChannelManager::getInstance();
    manager.SetMyUin(uin);
    manager.SetInterIP(0x7F000001);  // both members on this machine
    manager.RegisterCustomFactory(IMPTPChat::CIMPTPChatCustomFactory::factoryName,
                                  new IMPTPChat::CIMPTPChatCustomFactory);
    host.LogIn(
        port, uin, password,
        [&](int result) {
          if (result != 0) {
            std::fprintf(stderr, "roomlinkpeer %u: log-in failed (%d)\n", uin, result);
            QCoreApplication::exit(1);
            return;
          }
          Say("logged in");
        },
        address);

    // The test ends it by closing standard input.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
      char buffer[256];
      if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QCoreApplication::exit(0);
    });
    QTimer::singleShot(300000, [] { QCoreApplication::exit(0); });
    code = app.exec();
    window.End();
    CUDPChannelManager::Release();
  }
  CAVIODevManager::Release();
  plat::media::ForgetCameraTable();
  return code;
}
