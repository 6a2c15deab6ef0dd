// The scenario of the gameserverd program: a profile (INI) file naming the
// main server, the accounts, the room servers, their virtual players and
// scripted replies, and the running doubles built from it.
//
//   [Main]       Address (127.0.0.N), Port (5100)
//   [Account.N]  Uin, Password, Regional, LoginKey, Name, Nickname, Kind,
//                Silver, Experience, Points, Wins, Draws, Losses,
//                Disconnects, Settings (hex), Results (e.g. "10,10": the
//                first logins' results), Result (every later login's)
//   [Room.N]     Address, Port (0: any), GameId, RoomId, Name, Desks, Chairs,
//                ScoringUnit, QuickStart, BigDesk, PrivateDesk, SpecialDesk,
//                Kind, Value, Training, Test, MatchId, ListKind, ListKind2,
//                RequiredVersion, SecondAddress, StartCount, PartSize,
//                MatchResult, MatchBody (hex), ReviveResult
//   [Player.N]   Room (the N of its Room.N), Uin, Nickname, Chair, Ready
//   [Reply.N]    Server ("Main" or the N of a Room.N), Request, Reply, Body (hex)
//   [Push.N]     Server ("Main" or the N of a Room.N), Uin (0: every user
//                of that server), Id, Body (hex): a message the server sends
//                when asked (GameServers::PushNext), in the sections' order
//
// Numbers are decimal or 0x-hexadecimal. Texts are taken as their bytes.
// Loading is plain code on the caller's thread; the doubles run their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/gameserver/AccountStore.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"

namespace gameserver {

struct ScenarioRoom {
  long number = 0;  // the N of its section
  std::string address = "127.0.0.1";
  uint16_t port = 0;
  RoomConfig config;
  std::vector<VirtualPlayer> players;
  uint32_t matchResult = 0;
  Bytes matchBody;
  uint8_t reviveResult = 11;
};

struct ScenarioReply {
  long server = -1;  // -1: the main server, else the N of a room
  uint16_t request = 0;
  uint16_t reply = 0;
  Bytes body;
};

struct ScenarioPush {
  long server = -1;  // -1: the main server, else the N of a room
  uint32_t uin = 0;  // 0: every user of the server
  uint16_t id = 0;
  Bytes body;
};

struct Scenario {
  std::string mainAddress = "127.0.0.1";
  uint16_t mainPort = kMainServerPort;
  std::vector<Account> accounts;
  std::vector<ScenarioRoom> rooms;
  std::vector<ScenarioReply> replies;
  std::vector<ScenarioPush> pushes;
};

// Reads `path`; false with a one-line reason in `error` for a file without
// [Main], a value that does not parse, an address outside 127.0.0.0/8 or a
// player or reply naming a room that does not exist.
bool LoadScenario(const std::string& path, Scenario& out, std::string& error);

// The doubles of one scenario, running.
class GameServers {
 public:
  GameServers();
  ~GameServers();
  // Called on a double's thread for every message it receives, with "main"
  // or "room N"; it must not call back into the doubles.
  typedef std::function<void(const std::string& server, const Frame& frame)> Observer;
  // Called on a double's thread when a connection closes, with the server's
  // name as above and the connection's user (0 when none logged in).
  typedef std::function<void(const std::string& server, uint32_t uin)> GoneObserver;

  // Starts the rooms, then the main server listing them; false with a reason
  // when one cannot listen. The observer (may be empty) sees every message
  // from the first connection on.
  bool Start(const Scenario& scenario, std::string& error, Observer observer = Observer(),
             GoneObserver gone = GoneObserver());
  // Sends the scenario's next push; false when none is left. `sent` is the
  // number of connections it went to.
  bool PushNext(size_t* sent = nullptr);
  void Stop();
  MainServerDouble& Main() { return *m_main; }
  std::vector<std::unique_ptr<RoomServerDouble>>& Rooms() { return m_rooms; }
  // The section numbers of the rooms, in the order of Rooms().
  const std::vector<long>& RoomNumbers() const { return m_numbers; }
  std::chrono::steady_clock::time_point LastActivity();

 private:
  std::shared_ptr<AccountStore> m_accounts;
  std::unique_ptr<MainServerDouble> m_main;
  std::vector<std::unique_ptr<RoomServerDouble>> m_rooms;
  std::vector<long> m_numbers;
  std::vector<ScenarioPush> m_pushes;
  size_t m_pushed = 0;
};

}  // namespace gameserver
