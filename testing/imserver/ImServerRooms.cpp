// The rooms the double hands out: the room list that follows every log-in,
// and the grant of an entry request with the room server's address.
#include <algorithm>

#include "testing/imserver/ImServerDouble.h"

namespace imserver {

namespace {

void PutWord(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

void PutDword(Bytes& b, uint32_t v) {
  PutWord(b, static_cast<uint16_t>(v >> 16));
  PutWord(b, static_cast<uint16_t>(v));
}

uint32_t GetDword(const Bytes& b, size_t at) {
  if (b.size() < at + 4) return 0;
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

void ImServerDouble::AddRoom(const Room& room) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto same = std::find_if(m_rooms.begin(), m_rooms.end(), [&](const Room& r) { return r.id == room.id; });
  if (same != m_rooms.end())
    *same = room;
  else
    m_rooms.push_back(room);
}

void ImServerDouble::QueueRoomList(ClientState& client) {
  // The client ignores an empty list anyway; without rooms nothing is sent,
  // so sessions of tests without rooms see the traffic they always saw.
  if (m_rooms.empty()) return;
  Bytes body;
  // A name is cut so that the list stays one datagram whatever was given.
  constexpr size_t kMaxName = 64;
  const size_t count = std::min<size_t>(m_rooms.size(), 16);
  PutWord(body, static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const Room& r = m_rooms[i];
    const std::string name = r.name.substr(0, kMaxName);
    PutDword(body, r.id);
    PutWord(body, r.type);
    PutWord(body, static_cast<uint16_t>(name.size() + 1));
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
  }
  QueueNotice(client, kSrvRoomList, body, 0);
}

void ImServerDouble::InstallRooms() {
  m_handlers[kEnterRoom] = [this](Exchange& x) {
    // Only a signed-in user gets a room; anything else is just acknowledged,
    // as is a room the double does not know.
    if (!x.client().loggedIn) return;
    const uint32_t id = GetDword(x.request().body, 0);
    auto room = std::find_if(m_rooms.begin(), m_rooms.end(), [&](const Room& r) { return r.id == id; });
    if (room == m_rooms.end()) return;
    // The client reads the word after the room id as the room's type.
    Bytes body;
    PutDword(body, room->id);
    PutWord(body, room->type);
    PutDword(body, room->serverIp);
    PutWord(body, room->serverPort);
    x.Reply(kSrvEnterRoomReply, body, true);
  };
}

}  // namespace imserver
