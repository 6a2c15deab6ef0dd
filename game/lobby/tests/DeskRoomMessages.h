// Room messages made by hand for the desk view tests, and a room connection
// that takes them as if the room server had sent them.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/PlayerRecords.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/Module.h"
#include "testing/deskmodule/TestDesk.h"
#include "testing/gameserver/tests/HandBytes.h"

namespace desk_room_test {

using gameserver_test::Le;
using gameserver_test::Msg;
using gameserver_test::Raw;

constexpr uint8_t kGame = 7;
constexpr uint8_t kRoomId = 3;

// A 105-byte wire record: user number, names, kind, silver.
inline Raw Wire(uint32_t uin, const std::string& nick, uint8_t kind, int64_t silver) {
  Raw w(kUserInfoWireSize, 0);
  Le(w, 0, uin, 4);
  gameserver_test::Text(w, 4, nick);
  gameserver_test::Text(w, 16, nick);
  w[28] = kind;
  Le(w, 32, static_cast<uint64_t>(silver), 8);
  Le(w, 98, 0xFFFF, 2);
  return w;
}
// The room login reply of a player; byte 6 is the room's currency.
inline Raw LoginAck(const Raw& wire, uint8_t currency) {
  Raw m = Msg(MSG_RS_LOGIN_ACK, 189);
  m[4] = kGame;
  m[5] = kRoomId;
  m[6] = currency;
  std::copy(wire.begin(), wire.end(), m.begin() + 8);
  return m;
}
inline Raw Sit(uint32_t uin, uint16_t chairNumber) {
  Raw m = Msg(MSG_RS_PLAYER_SIT, 22);
  m[6] = 1;  // seated
  Le(m, 7, chairNumber, 2);
  Le(m, 9, uin, 4);
  return m;
}
inline Raw Ready(uint32_t uin) {
  Raw m = Msg(MSG_RS_PLAYER_READY, 8);
  Le(m, 4, uin, 4);
  return m;
}
inline Raw DeskState(uint8_t desk, uint8_t state, uint8_t password) {
  Raw m = Msg(MSG_RS_DESK_GAME_STATE, 7);
  m[4] = desk;
  m[5] = state;
  m[6] = password;
  return m;
}

class Room : public CHallRoomInfo {
 public:
  using CHallRoomInfo::CHallRoomInfo;
  void Deliver(const Raw& bytes) {
    std::vector<uint32_t> aligned((bytes.size() + 3) / 4 + 1);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    OnMessage(reinterpret_cast<msg_header*>(aligned.data()), static_cast<int>(bytes.size()));
  }
  // Hands a message to the notifiers of its id with (p1, p2).
  void NotifyRaw(const Raw& bytes, intptr_t p1, intptr_t p2) {
    std::vector<uint32_t> aligned((bytes.size() + 3) / 4 + 1);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    Notify(reinterpret_cast<msg_header*>(aligned.data()), reinterpret_cast<void*>(p1), reinterpret_cast<void*>(p2));
  }
};

// The drawing test module of the build (DESKVIEW_BIN), in variant `variant`.
struct Module {
  explicit Module(const char* variant) {
    handle = ::LoadLibraryA((std::string(DESKVIEW_BIN) + "/" + variant + "/" + variant + ".dll").c_str());
    if (!handle) return;
    calls = reinterpret_cast<testdesk::TestDeskCallsFn>(::GetProcAddress(handle, "TestDeskCalls"));
    clear = reinterpret_cast<testdesk::TestDeskClearCallsFn>(::GetProcAddress(handle, "TestDeskClearCalls"));
    setDeskSize = reinterpret_cast<testdesk::TestDeskSetDeskSizeFn>(::GetProcAddress(handle, "TestDeskSetDeskSize"));
  }
  ~Module() {
    if (setDeskSize) setDeskSize(testdesk::kDeskWidth, testdesk::kDeskHeight);
    if (handle) ::FreeLibrary(handle);
  }
  // The drawing calls, without the geometry questions in between.
  std::string Drawn() const {
    std::istringstream in(calls());
    std::string line, out;
    while (std::getline(in, line))
      if (line.rfind("GetChairRect", 0) != 0 && line.rfind("GetGameDeskRect", 0) != 0) out += line + "\n";
    return out;
  }
  HMODULE handle = nullptr;
  testdesk::TestDeskCallsFn calls = nullptr;
  testdesk::TestDeskClearCallsFn clear = nullptr;
  testdesk::TestDeskSetDeskSizeFn setDeskSize = nullptr;
};

}  // namespace desk_room_test
