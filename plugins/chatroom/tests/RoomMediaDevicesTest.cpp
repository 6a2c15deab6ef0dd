// The big room's media through the device library, as a room window wires
// it: the sending member's endpoint (slot 2, media index 1) is registered with
// the device manager, which captures a WAV file as its microphone and the
// synthetic camera, encodes both and hands them over; the room relays them to
// the other member, whose connection has its own packet window (as a second
// room window would) and hands them to its receiver 2. The receiver's sound
// goes to the device manager's playback, which writes it to a WAV file, and
// its pictures to its remote video window.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOInterface.h"
#include "libs/avdevices/tests/ScratchRegistry.h"
#include "libs/chatroom/ChatConnection100.h"
#include "libs/chatroom/ChatMediaChannel.h"
#include "libs/chatroom/ChatRoomCodes.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/tests/MediaTestSupport.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/WavFile.h"
#include "platform/ui/Wnd.h"
#include "plugins/chatroom/ChatAVIOCustom.h"
#include "plugins/chatroom/IMPTSChatCustom.h"

namespace {

using mediatest::Bytes;
using mediatest::LogonReply;
using mediatest::MediaListener;
using testing_support::WaitFor;
using IMPTPChat::CChatAVIOCustom;
using IMPTPChat::CIMPTSChatCustom;

constexpr DWORD kRoom = 7104;
constexpr DWORD kUserA = 60041;
constexpr DWORD kUserB = 60042;
constexpr unsigned kSenderId = 1;
constexpr unsigned kReceiverId = 2;
constexpr int kRate = 16000;

// Half a second of a 1 kHz tone, then half a second of 500 Hz, 16 kHz stereo
// 16-bit: the order of the two halves shows in what is played.
void WriteTwoTones(const std::string& path) {
  plat::media::PcmFormat format;
  format.channels = 2;
  format.rate = kRate;
  format.bits = 16;
  std::vector<BYTE> bytes = plat::media::WavHeader(format, kRate * 4);
  for (int i = 0; i < kRate; ++i) {
    const double hz = i < kRate / 2 ? 1000.0 : 500.0;
    const auto v = static_cast<int16_t>(10000 * std::sin(2 * std::numbers::pi * hz * i / kRate));
    for (int c = 0; c < 2; ++c) {
      bytes.push_back(static_cast<BYTE>(v & 0xFF));
      bytes.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Rising zero crossings out of a real trough of the left channel, as sample
// positions.
std::vector<long> RisingCrossings(const std::vector<BYTE>& bytes, const plat::media::WavInfo& info) {
  const size_t frames = info.dataBytes / 4;
  std::vector<long> out;
  bool trough = false;
  int16_t previous = 0;
  for (size_t i = 0; i < frames; ++i) {
    int16_t v;
    std::memcpy(&v, bytes.data() + info.dataOffset + i * 4, 2);
    if (v < -1000) trough = true;
    if (i > 0 && trough && previous < 0 && v >= 0) {
      trough = false;
      out.push_back(static_cast<long>(i));
    }
    previous = v;
  }
  return out;
}

// The room window's side of the sender: the room's connection.
class RoomWnd : public IMPTPChat::IRoomMediaWnd {
 public:
  explicit RoomWnd(ChatConnection* connection) : m_connection(connection) {}
  ChatConnection* GetChatConnection() override { return m_connection; }

 private:
  ChatConnection* m_connection;
};

// A room window's packet window: 2035 runs the connection's packets on the
// UI thread.
class PacketWnd : public CWnd {
 public:
  PacketWnd() {
    OnMessage(WM_IM_CHATPACKET, [this](WPARAM, LPARAM kind) -> LRESULT {
      if (ChatConnection* c = connection.load()) c->ProcessPacket(static_cast<int>(kind));
      ++packets;
      return 0;
    });
  }
  std::atomic<ChatConnection*> connection{nullptr};
  std::atomic<int> packets{0};
};

// The receiving member's room window: relayed media of the member on slot 2
// goes to receiver 2.
class SlotListener : public MediaListener {
 public:
  void OnRcvChatAudio(DWORD roomId, DWORD userId, const char* data, UINT length) override {
    if (CIMPTSChatCustom* r = receiver.load(); r && userId == kUserA)
      r->OnRcvRoomMedia(data, static_cast<int>(length), 770);
    MediaListener::OnRcvChatAudio(roomId, userId, data, length);
  }
  void OnRcvChatVideo(DWORD roomId, DWORD userId, const char* data, UINT length) override {
    if (CIMPTSChatCustom* r = receiver.load(); r && userId == kUserA)
      r->OnRcvRoomMedia(data, static_cast<int>(length), 771);
    MediaListener::OnRcvChatVideo(roomId, userId, data, length);
  }
  std::atomic<CIMPTSChatCustom*> receiver{nullptr};
};

class RemoteVideoWnd : public CWnd {
 public:
  RemoteVideoWnd() {
    OnMessage(WM_AVIO_VIDEO, [this](WPARAM, LPARAM l) -> LRESULT {
      auto* endpoint = reinterpret_cast<IAVIOCustomBase*>(l);
      unsigned len = 0;
      endpoint->GetRemoteVideo(len);
      const BITMAPINFOHEADER& h = endpoint->GetBitampInfo()->bmiHeader;
      lastBytes = len;
      width = h.biWidth;
      height = h.biHeight;
      ++frames;
      return 0;
    });
  }
  std::atomic<int> frames{0};
  unsigned lastBytes = 0;
  int width = 0, height = 0;
};

// One member's connection logged on through its own room server double and
// probed to the shared media server double on the wall clock.
struct Member {
  roomserver::RoomServerDouble room;
  PacketWnd window;
  ChatConnection* connection = nullptr;
  std::unique_ptr<ChatConnection> owned;

  bool Open(DWORD user, const char* title) {
    if (!window.CreateEx(0, nullptr, title, WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0)) return false;
    if (!room.Start()) return false;
    connection->SetMainHwnd(window.GetSafeHwnd());
    window.connection = connection;
    if (connection->Open(2, room.Port(), "127.0.0.1", user, "", "", "", 0, 0, 0, 0, 0, 0, 0, 0) !=
        CHAT_RESULT_SENT)
      return false;
    return WaitFor([&] {
      for (const auto& c : room.Commands())
        if (c.command == CHAT_CMD_LOGON_ROOM) return true;
      return false;
    });
  }
  CChatMediaChannel* Media() { return static_cast<CChatConnection100*>(connection)->GetMediaChannel(); }
};

TEST(RoomMediaDevices, MicrophoneFileAndCameraReachTheOtherMembersPlaybackAndWindow) {
  ScratchRegistry scratch;
  const std::string sound = scratch.dir() + "/sound";
  std::filesystem::create_directories(sound);
  WriteTwoTones(sound + "/in.wav");
  ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + sound));
  plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Test Pattern"}});

  SlotListener listener;
  ConnectionManager* manager = ConnectionManager::Instance();
  manager->RegistListen(&listener);
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start(0, "127.0.0.25"));

  // The manager keeps one connection per room id: member A's is entered
  // there; member B, in the same room, runs its own beside it.
  Member a, b;
  a.connection = manager->CreateNewConnection(kRoom, 2);
  ASSERT_NE(a.connection, nullptr);
  EXPECT_EQ(manager->CreateNewConnection(kRoom, 2), a.connection);
  b.owned = std::make_unique<CChatConnection100>(kRoom);
  b.connection = b.owned.get();
  ASSERT_TRUE(a.Open(kUserA, "room A"));
  ASSERT_TRUE(b.Open(kUserB, "room B"));
  const Bytes reply = LogonReply(2, 1, media.Port(), {{media.Address(), 0}});
  a.room.SendNotice(CHAT_CMD_LOGON_ROOM, reply);
  b.room.SendNotice(CHAT_CMD_LOGON_ROOM, reply);
  // The log-on replies come through each member's own packet window; the
  // media probe then runs its own time before the channel is ready.
  ASSERT_TRUE(WaitFor([&] { return a.Media() && b.Media(); }, 5000));
  EXPECT_GT(a.window.packets.load(), 0);
  EXPECT_GT(b.window.packets.load(), 0);
  ASSERT_TRUE(WaitFor([&] { return a.Media()->IsReady() && b.Media()->IsReady(); }, 15000));
  ASSERT_TRUE(WaitFor([&] { return media.Members().size() == 2; }));

  CAVIODevManager& devices = CAVIODevManager::getInstance();
  devices.SetAudioCodec("SPEEXSTEREO", nullptr);
  devices.SetVideoSize(2);  // the room's pictures are 320 x 240, as its receivers decode them

  RemoteVideoWnd video;
  ASSERT_TRUE(video.CreateEx(0, nullptr, "slot 2", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  auto receiver = std::make_unique<CIMPTSChatCustom>(kReceiverId);
  receiver->SetRemoteVideoRcvWnd(video.GetSafeHwnd());
  devices.RegisterAVIOCustom(kReceiverId, receiver.get(), 9, 0, 1);
  receiver->StartMedia();
  listener.receiver = receiver.get();

  RoomWnd wnd(a.connection);
  auto sender = std::make_unique<CChatAVIOCustom>(kUserA, &wnd);
  sender->m_nMediaIndex = 1;
  std::atomic<int> pauses{0};
  sender->SetSleepHook([&](DWORD) { ++pauses; });
  devices.RegisterAVIOCustom(kSenderId, sender.get(), 9, 1, 1);

  // The file lasts a second; what follows it is silence.
  ASSERT_TRUE(WaitFor([&] { return listener.From(kUserA).size() >= 60 && video.frames.load() >= 5; }, 20000));
  const BITMAPINFOHEADER sent = devices.GetBitampInfo()->bmiHeader;
  devices.unRegisterAVIOCustom(kSenderId);
  testing_support::PumpFor(300);
  listener.receiver = nullptr;
  devices.unRegisterAVIOCustom(kReceiverId);
  receiver->StopMedia();
  CAVIODevManager::Release();

  // What the room relayed: 94-byte audio datagrams of media index 1, in
  // sequence.
  int audio = 0;
  int previousSeq = -1;
  for (const auto& f : listener.From(kUserA)) {
    if (f.video) continue;
    ASSERT_EQ(f.data.size(), 94u);
    EXPECT_EQ(f.data[0], 0x31);
    EXPECT_EQ(f.data[1], 0x31);
    if (previousSeq >= 0) {
      EXPECT_EQ(f.data[3], static_cast<uint8_t>(previousSeq + 1)) << audio;
    }
    previousSeq = f.data[3];
    ++audio;
  }
  EXPECT_GE(audio, 40);

  // Pictures of the sending codec's size reached slot 2's window.
  EXPECT_EQ(video.width, sent.biWidth);
  EXPECT_EQ(video.height, sent.biHeight);
  EXPECT_EQ(static_cast<int>(video.lastBytes), sent.biWidth * sent.biHeight * 3);

  // The playback file holds the 1 kHz half before the 500 Hz half.
  std::vector<BYTE> bytes;
  plat::media::WavInfo info;
  ASSERT_TRUE(plat::media::ReadWavFile(sound + "/out-1.wav", bytes, info));
  const std::vector<long> crossings = RisingCrossings(bytes, info);
  ASSERT_GE(crossings.size(), 40u);
  // Period of each stretch of 10 crossings; the first stretches carry 16
  // samples a period, the last ones 32.
  auto periodAt = [&](size_t start) {
    return static_cast<double>(crossings[start + 10] - crossings[start]) / 10.0;
  };
  size_t firstHigh = crossings.size(), firstLow = crossings.size();
  for (size_t i = 0; i + 10 < crossings.size(); ++i) {
    const double p = periodAt(i);
    if (firstHigh == crossings.size() && std::fabs(p - 16.0) < 0.8) firstHigh = i;
    if (firstLow == crossings.size() && std::fabs(p - 32.0) < 1.6) firstLow = i;
  }
  ASSERT_LT(firstHigh, crossings.size()) << "no 1 kHz stretch played";
  ASSERT_LT(firstLow, crossings.size()) << "no 500 Hz stretch played";
  EXPECT_LT(crossings[firstHigh], crossings[firstLow]);

  sender.reset();
  receiver.reset();
  b.owned.reset();
  manager->DestroyConnection(kRoom);
  manager->UnRegistListen(&listener);
  plat::media::ForgetCameraTable();
  plat::media::SetSoundBackend("null");
}

}  // namespace
