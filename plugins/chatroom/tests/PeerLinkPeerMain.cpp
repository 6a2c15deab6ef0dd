// sallivo_peerlink_peer: one member of the two-process test of the room's
// peer-to-peer link "IMPTPCHAT". It logs in to the IM server double as a client
// core does (ChannelHost), registers the plug-in's link factory and a room
// window of its own as ("IMPTPCHAT", 12) that lists the peer as a member whose
// flag bit 2 is set. The caller places the link with CallPeer(12); the callee's
// link answers by itself. On code 5 the window registers the link with the
// device manager (synthetic camera, its folder's in.wav as microphone) and
// counts the decoded pictures and audio levels; the callee also queues ten
// room audio packets of its own making on the link, which its worker plays.
//
//   sallivo_peerlink_peer SERVERPORT UIN PASSWORD PEER caller|callee CONTROLPORT FOLDER
//
// Control frames as the peer-to-peer video test's peers: to the test 'R',
// 'C' code, 'F' (20 pictures, an audio level and, on the callee, the room
// audio played), 'S' summary; from the test 'X' (the caller stops the link)
// and 'Q' (end). It ends by itself after two minutes.
#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOInterface.h"
#include "libs/avdevices/CodecMgr.h"
#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/Wnd.h"
#include "plugins/chatroom/IMPTPChatCustom.h"
#include "testing/imchannelhost/ChannelHost.h"
#include "testing/imchannelhost/PeerMediaPeer.h"

namespace {

constexpr unsigned kRoom = 12;
peermedia::Reporter* g_reporter = nullptr;

void Report(char kind, const std::string& text = std::string()) {
  if (g_reporter) g_reporter->Report(kind, text);
}

// The room audio this member queues: ten Speex packets of a low hum, kept to
// be told apart from what the peer sends.
std::mutex g_roomAudioLock;
std::vector<std::vector<char>> g_roomAudio;
std::atomic<int> g_roomAudioPlayed{0};

std::vector<std::vector<unsigned char>> MakeRoomAudio() {
  CCodecMgr codec;
  codec.SetAudioCodec("SPEEXSTEREO", nullptr);
  std::vector<std::vector<unsigned char>> packets;
  if (codec.InitCodecA(9) != 1) return packets;
  std::vector<char> pcm(static_cast<size_t>(codec.GetAudioFrameBytes()));
  std::vector<char> out(4096);
  int sample = 0;
  for (int n = 0; n < 10; ++n) {
    for (size_t i = 0; i + 3 < pcm.size(); i += 4, ++sample) {
      const auto v = static_cast<int16_t>(6000 * std::sin(2 * 3.14159265 * 200 * sample / 16000.0));
      std::memcpy(&pcm[i], &v, 2);
      std::memcpy(&pcm[i + 2], &v, 2);
    }
    int len = 0;
    if (codec.EncodeAudioData(pcm.data(), static_cast<int>(pcm.size()), out.data(), &len) != 1 || len != 88) break;
    std::vector<unsigned char> packet = {0x31, 0x31, 0, static_cast<unsigned char>(n), 88, 0};
    packet.insert(packet.end(), out.begin(), out.begin() + len);
    packets.push_back(packet);
    std::lock_guard<std::mutex> hold(g_roomAudioLock);
    g_roomAudio.emplace_back(out.begin(), out.begin() + len);
  }
  codec.DestroyCodecA();
  return packets;
}

// The plug-in's link, counting the room audio of this member's own making
// that its worker plays.
class CountingLink : public IMPTPChat::CIMPTPChatCustom {
 public:
  using CIMPTPChatCustom::CIMPTPChatCustom;
  ~CountingLink() override { EndLink(); }
  int OnReceiverAudioData(unsigned long from, unsigned bytes, unsigned char seq, char* data, unsigned len,
                          int play) override {
    {
      std::lock_guard<std::mutex> hold(g_roomAudioLock);
      for (const auto& p : g_roomAudio)
        if (p.size() == len && std::memcmp(p.data(), data, len) == 0) ++g_roomAudioPlayed;
    }
    return CIMPTPChatCustom::OnReceiverAudioData(from, bytes, seq, data, len, play);
  }
};

class Factory : public IMPTPChat::CIMPTPChatCustomFactory {
 public:
  CChannelCustom* CreateCustom(unsigned int peerUin) override { return new CountingLink(peerUin, 9); }
};

// The room window of room 12: its member answers and the link it keeps.
class RoomWnd : public peermedia::MediaWindow, public IMPTPChat::IRoomLinkWindow {
 public:
  RoomWnd(peermedia::Reporter& reporter, uint32_t member, bool queuesRoomAudio)
      : MediaWindow(reporter, 160, 120), m_member(member), m_queuesRoomAudio(queuesRoomAudio) {
    OnMessage(WM_AVIO_CHANNELEVENT, [this](WPARAM code, LPARAM from) -> LRESULT {
      auto* link = dynamic_cast<IMPTPChat::CIMPTPChatCustom*>(reinterpret_cast<IAVIOCustomBase*>(from));
      NoteCode(code);
      if (code == PTP_EVENT_ANSWERED) {
        m_link = link;
      } else if (code == PTP_EVENT_ESTABLISHED && link) {
        m_link = link;
        link->SetRemoteVideoRcvWnd(GetSafeHwnd());
        link->SetRemoteAudioRcvWnd(GetSafeHwnd());
        CAVIODevManager::getInstance().RegisterAVIOCustom(link->GetID(), link, 9, 1, 1);
        link->SetRegistered(true);
        if (m_queuesRoomAudio)
          for (const auto& p : MakeRoomAudio()) link->QueueAudioPacket(p.data(), static_cast<unsigned>(p.size()));
      } else if (code == PTP_EVENT_DISCONNECTED && link == m_link) {
        End();
      }
      return 0;
    });
  }
  bool IsRoomMember(DWORD uin) override { return uin == m_member; }
  bool GetMemberFlagBit2(DWORD uin) override { return uin == m_member; }

  // Stops (when asked) and deletes the link the window keeps.
  void End(bool stop = false) {
    IMPTPChat::CIMPTPChatCustom* link = m_link;
    if (!link) return;
    m_link = nullptr;
    unsigned long seq = 0;
    if (stop) link->StopLink(seq);
    CAVIODevManager::getInstance().unRegisterAVIOCustom(link->GetID());
    delete link;
  }

 protected:
  bool Ready() override { return !m_queuesRoomAudio || g_roomAudioPlayed >= 10; }

 private:
  uint32_t m_member;
  bool m_queuesRoomAudio;
  IMPTPChat::CIMPTPChatCustom* m_link = nullptr;
};

class Host : public ChannelHost {
 public:
  using ChannelHost::ChannelHost;
  HWND FindPluginWindow(std::string className, DWORD id) override {
    if (className != "IMPTPCHAT" || !window || (id != kRoom && id != 0)) return nullptr;
    return window->GetSafeHwnd();
  }
  RoomWnd* window = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  peermedia::PeerArgs args;
  if (!args.Parse(argc, argv)) {
    std::fprintf(stderr, "usage: sallivo_peerlink_peer SERVERPORT UIN PASSWORD PEER caller|callee CONTROLPORT FOLDER\n");
    return 2;
  }
  peermedia::Reporter reporter(args.uin, args.controlPort);
  g_reporter = &reporter;

  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (!peermedia::SetUpMedia(args.folder, 0)) return 3;  // the room's links carry 160 x 120

  int code = 1;
  {
    RoomWnd window(reporter, args.peer, !args.caller);
    if (!window.CreateEx(0, nullptr, "room 12", WS_POPUP, CRect(0, 0, 160, 120), nullptr, 0)) return 4;
    Host host(args.folder + "/", nullptr);
    host.window = &window;
    CUDPChannelManager& manager = CUDPChannelManager::getInstance();
    manager.SetMyUin(args.uin);
    manager.SetInterIP(0x7F000001);  // both clients on this machine
    manager.RegisterCustomFactory(IMPTPChat::CIMPTPChatCustomFactory::factoryName, new Factory);

    host.LogIn(args.serverPort, args.uin, args.password, [&](int result) {
      if (result != 0) {
        std::fprintf(stderr, "sallivo_peerlink_peer %u: log-in failed (%d)\n", args.uin, result);
        QCoreApplication::exit(1);
        return;
      }
      Report('R');
      if (!args.caller) return;
      CUDPChannel* channel =
          manager.creatUDPChannel(IMPTPChat::CIMPTPChatCustomFactory::factoryName, args.peer, 9);
      auto* link = channel ? dynamic_cast<IMPTPChat::CIMPTPChatCustom*>(channel->getChannelCustom()) : nullptr;
      if (link == nullptr) {
        QCoreApplication::exit(5);
        return;
      }
      unsigned long seq = 0;
      link->CallPeer(kRoom, seq);
    });

    code = peermedia::RunPeerLoop(reporter, [&](char word) {
      if (word == 'X') window.End(true);
    });

    window.End(true);
    Report('S', window.Summary() + " roomAudio=" + std::to_string(g_roomAudioPlayed.load()));
    CUDPChannelManager::Release();
  }
  peermedia::TearDownMedia();
  return code;
}
