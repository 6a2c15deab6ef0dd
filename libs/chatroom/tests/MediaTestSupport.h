// Test equipment of the media and room-type tests: a listener that keeps the
// media frames it is given byte for byte, a writer of log-on replies laid out
// by hand, and a room client that logs a connection on through the room
// server double and, for type 2, lets its media probe finish on the test
// clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/chatroom/ChatConnection100.h"
#include "libs/chatroom/ChatConnection10.h"
#include "libs/chatroom/ChatMediaChannel.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/tests/RecordingListener.h"
#include "libs/chatroom/tests/RoomTestSupport.h"
#include "platform/core/Tick.h"
#include "testing/common/WaitFor.h"
#include "testing/mediaserver/MediaServerDouble.h"
#include "testing/roomserver/RoomServerDouble.h"

namespace mediatest {

using roomtest::Be32;
using roomtest::Bytes;
using roomtest::Cat;
using roomtest::Head;
using testing_support::WaitFor;

struct Frame {
  bool video = false;
  DWORD roomId = 0;
  DWORD sender = 0;
  Bytes data;
  bool operator==(const Frame& o) const {
    return video == o.video && roomId == o.roomId && sender == o.sender && data == o.data;
  }
};

class MediaListener : public roomtest::RecordingListener {
 public:
  void OnRcvChatAudio(DWORD roomId, DWORD userId, const char* data, UINT length) override {
    Keep(false, roomId, userId, data, length);
  }
  void OnRcvChatVideo(DWORD roomId, DWORD userId, const char* data, UINT length) override {
    Keep(true, roomId, userId, data, length);
  }
  void OnAVServerConnected(DWORD roomId, const char* address) override {
    std::lock_guard<std::mutex> lock(m_frameMutex);
    servers.push_back(std::to_string(roomId) + " " + address);
  }
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> lock(m_frameMutex);
    return frames;
  }
  // Frames of one sender, in arrival order.
  std::vector<Frame> From(DWORD sender) {
    std::vector<Frame> out;
    for (const Frame& f : Frames())
      if (f.sender == sender) out.push_back(f);
    return out;
  }
  std::vector<std::string> Servers() {
    std::lock_guard<std::mutex> lock(m_frameMutex);
    return servers;
  }

 private:
  void Keep(bool video, DWORD roomId, DWORD userId, const char* data, UINT length) {
    std::lock_guard<std::mutex> lock(m_frameMutex);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
    frames.push_back(Frame{video, roomId, userId, Bytes(p, p + length)});
  }
  std::mutex m_frameMutex;
  std::vector<Frame> frames;
  std::vector<std::string> servers;
};

inline Bytes Be16(uint16_t v) { return Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
// A text: u16 length counting the NUL, the bytes, the NUL.
inline Bytes Text(const std::string& s) {
  Bytes out = Be16(static_cast<uint16_t>(s.size() + 1));
  for (char c : s) out.push_back(static_cast<uint8_t>(c));
  out.push_back(0);
  return out;
}
// Eight bytes as they stand in memory (little-endian).
inline Bytes Raw64(uint64_t v) {
  Bytes out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

struct Server {
  uint32_t address;  // host order
  uint8_t flag;
};

// The log-on reply of a room of type 1 (servers empty, no port) or type 2.
inline Bytes LogonReply(int type, uint16_t result, uint16_t mediaPort = 0, const std::vector<Server>& servers = {}) {
  Bytes b = Be16(result);
  if (result != 1) return b;
  b = Cat(b, Text("me"));
  b = Cat(b, Cat(Be16(11), Cat(Be16(12), Be16(13))));
  b = Cat(b, Cat(Raw64(0x0102030405060708ull), Raw64(99)));
  b.push_back(0x21);
  if (type == 2) b.push_back(0x22);
  b = Cat(b, Cat(Text("hall"), Cat(Text("about"), Text("ads"))));
  b.push_back(1);  // public
  b.push_back(2);  // authorisation
  b = Cat(b, Cat(Be16(8), Cat(Be16(4), Be16(300))));
  b.push_back(0x33);
  if (type == 2) {
    b.push_back(5);  // automatic microphone, any non-zero
    b = Cat(b, Be16(mediaPort));
    b.push_back(static_cast<uint8_t>(servers.size()));
    for (const Server& s : servers) {
      b = Cat(b, Be32(s.address));
      b.push_back(s.flag);
    }
  }
  return b;
}

// One room client: a connection of the given type logged on through its own
// room server double. Runs on the test's (UI) thread.
class RoomClient {
 public:
  RoomClient(int type, DWORD roomId, DWORD userId) : userId(userId) {
    if (type == 1)
      connection.reset(new CChatConnection10(roomId));
    else
      connection.reset(new CChatConnection100(roomId));
  }
  ~RoomClient() {
    connection.reset();
    room.Stop();
  }

  // Opens and waits for the log-on request at the double. True when sent.
  bool Open(WORD flevel) {
    if (!room.Start()) return false;
    const int sent = connection->Open(flevel, room.Port(), "127.0.0.1", userId, "", "", "", 0, 0, 0, 0, 0, 0, 0, 0);
    if (sent != CHAT_RESULT_SENT) return false;
    return WaitFor([&] {
      for (const auto& c : room.Commands())
        if (c.command == CHAT_CMD_LOGON_ROOM) return true;
      return false;
    });
  }
  // Sends a notice and hands it to the connection as the UI thread would.
  bool Deliver(uint16_t command, const Bytes& body) {
    room.SendNotice(command, body);
    if (!WaitFor([&] { return connection->GetRecvQueueSize() > 0; })) return false;
    connection->ProcessPacket(1);
    return true;
  }
  CChatConnection100* Type2() { return static_cast<CChatConnection100*>(connection.get()); }
  CChatMediaChannel* Media() { return Type2()->GetMediaChannel(); }

  // Type 2 with servers: once `first` has more probes than `before` (so the
  // probe's window has begun), lets the window end on the test clock and
  // waits until the media channel is ready.
  bool FinishProbe(mediaserver::MediaServerDouble& first, size_t before = 0) {
    if (!WaitFor([&] { return Media() && first.ProbesReceived() > before; })) return false;
    plat::TestClock::Advance(MediaServerProbe::PROBE_WINDOW);
    return WaitFor([&] { return Media()->IsReady(); }, 5000);
  }

  const DWORD userId;
  roomserver::RoomServerDouble room;
  std::unique_ptr<ChatConnection> connection;
};

// Registers a listener for a test and installs the test clock.
class MediaFixture : public ::testing::Test {
 protected:
  void SetUp() override { ConnectionManager::Instance()->RegistListen(&listener); }
  void TearDown() override { ConnectionManager::Instance()->UnRegistListen(&listener); }
  plat::ScopedTestClock clock{5000};
  MediaListener listener;
};

}  // namespace mediatest
