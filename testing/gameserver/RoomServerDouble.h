// A loopback stand-in for one game room server, for tests and for trying the
// lobby by hand. It runs one room: the room login, checked against the shared
// accounts and the key the main-server double issued; the player list in
// parts and the desk list for the entrant; the others hear of him coming and
// going; seats, ready and stand-up with their notices; a desk's start when
// enough seated players are ready; echo probes; match entry and revive
// answers; scripted login failures.
//
// Table games' messages: chat lines to the others at the desk, ready notices
// and the dice move to the whole desk, audio/video signals to the player
// they name; a game's exit stands its player up.
//
// Virtual players are configured players without a connection: they are
// listed, seated in their chairs, and the ready ones count toward a desk's
// start, so one real client can start a game of several chairs.
//
// Desk seats are players the double seats with a game of their own: for
// each it is what a lobby is for its player, with a room connection of its
// own (see DeskSeatLink), so the room and his desk cannot tell him from a
// real player, and his game cannot tell the double from a lobby.
//
// Built on FrameServer (one thread, thread-safe calls, recording, scripted
// replies, relay rows).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/gameserver/AccountStore.h"
#include "testing/gameserver/FrameServer.h"

namespace gameserver {

struct RoomConfig {
  uint8_t gameId = 1;
  uint8_t roomId = 1;
  std::string name = "room";
  uint16_t desks = 4;
  uint8_t chairs = 4;  // per desk, at most 6
  uint8_t scoringUnit = 0;
  uint32_t quickStart = 0;
  uint32_t bigDesk = 0;
  uint32_t privateDesk = 0;  // the desk list then has 50-byte entries
  uint32_t specialDesk = 0;
  uint8_t kind = 0;  // the room login's room kind (4: anti-cheating)
  uint32_t value = 0;
  uint32_t training = 0;
  uint32_t test = 0;
  uint32_t matchId = 0;  // not 0: the main server lists the room as a match room
  // How the main server lists it.
  uint8_t listKind = 1;  // the lobby's tree skips a room of kind 0
  uint8_t listKind2 = 0;
  uint16_t requiredVersion = 0;
  uint32_t secondAddress = 0;  // host order; 0: none
  // Ready seated players that start a desk; 0: every chair.
  int startCount = 0;
  // Record bytes per part of the player list.
  size_t partSize = 4096;
};

struct VirtualPlayer {
  uint32_t uin = 0;
  std::string nickname;
  uint16_t chair = kNoChair;  // chair number in the room: desk * chairs + chair in the desk
  bool ready = false;
  // The player-show picture numbers: background, clothes, front, one more.
  uint32_t figure[4] = {0, 0, 0, 0};
};

// A player the double seats at a desk and whose game it starts, acting as
// his room connection (what a lobby does for a real player).
struct DeskSeat {
  // uin, nickname, figure; chair = room chair (desk * chairs + chair in the
  // desk); ready: he says ready once seated (else he is listed with ready 0).
  // Without an account of his uin in the store, one is made of these.
  VirtualPlayer player;
  std::string configPath;  // the desk state's configuration file path ("" : none)
  // The game host to start (e.g. the built Jugaro); "": none is started, a
  // test connects its own game to DeskSeatPort(uin).
  std::string program;
  std::string module;            // the game module handed to the host
  std::string workDir;           // the game host's working folder ("" : the test's)
  std::vector<std::string> env;  // "NAME=VALUE" set in the game host's environment only
};

class DeskSeatLink;

// A scripted failure of a room login: the result byte and the data that
// follows it at offset 8.
struct LoginFailure {
  uint8_t result = 7;
  Bytes data;

  static LoginFailure InRoomElsewhere(uint8_t gameId, const std::string& roomName);       // result 5
  static LoginFailure Hours(uint8_t result, uint8_t openHour, uint8_t openMinute, uint8_t closeHour,
                            uint8_t closeMinute);                                           // 10, 15
  static LoginFailure Area(uint8_t result, const std::string& area);                       // 12, 17
  static LoginFailure SignUpAddress(const std::string& address);                            // 18
};

// Sizes of the messages the room double builds.
constexpr size_t kRoomLoginSize = 23;
constexpr size_t kRoomLoginAckSize = 189;
constexpr size_t kSitNoticeSize = 22;
// The sample dice game's move (u32 value) and its notice (u32 chair in the
// desk, u32 value), relayed by the double to the mover's desk.
constexpr uint16_t kDiceMove = 0x2310;
constexpr uint16_t kDiceMoveNotice = 0x3310;

class RoomServerDouble : public FrameServer {
 public:
  explicit RoomServerDouble(std::shared_ptr<AccountStore> accounts, const RoomConfig& config = RoomConfig());
  ~RoomServerDouble() override;

  // Listens on ip:port (port 0: an ephemeral one).
  bool Start(const char* ip, uint16_t port = 0) { return Listen(ip, port); }
  // Closes every seat's game connection, as a lobby does when the room goes
  // (the game hosts then end on their own), then stops the double. Seats'
  // exit codes stay readable.
  void Stop();
  const RoomConfig& Config() const { return m_config; }

  // Before the first client: virtual players in the room.
  void AddVirtualPlayer(const VirtualPlayer& player);
  // The next room logins of `uin` fail this way (until cleared).
  void SetLoginFailure(uint32_t uin, const LoginFailure& failure);
  void ClearLoginFailure(uint32_t uin);
  // A desk locked with a 16-byte password (empty: unlocked).
  void SetDeskPassword(uint16_t desk, const std::string& password);
  // How match entries (to every uin) and revives are answered.
  void SetMatchEnterReply(uint32_t result, const Bytes& body);
  void SetReviveResult(uint8_t result);

  // Players in the room, real and virtual.
  size_t PlayerCount();
  // Users logged in to the room, in order of entry.
  std::vector<uint32_t> Entrants();
  // The chair number of a player (kNoChair at no desk) and whether he sits.
  std::pair<uint16_t, bool> SeatOf(uint32_t uin);
  bool DeskPlaying(uint16_t desk);

  // Sends probe n (1..4) to `uin`, or to every entrant with 0.
  void SendEcho(int n, uint32_t uin = 0);
  // The probe answers received: (uin, id), in order.
  std::vector<std::pair<uint32_t, uint16_t>> EchoAnswers();
  // The desk's game ends: state 3 to the room, ready flags cleared.
  void EndGame(uint16_t desk);
  // A match notice: code at 8, zero-terminated text at 12.
  void PushMatchNotice(uint32_t uin, uint32_t code, const std::string& text);

  // After Start(): seats him (the room and his desk hear it as a real
  // player's entry and sit-down), writes his desk state from what the room
  // told him, starts his game through a local desk host; each message of
  // that game is taken as his room connection's, the desk's notices for him
  // go to his game. False: bad or taken chair, a seat of that uin already,
  // or a step failed.
  bool SeatDeskPlayer(const DeskSeat& seat);
  uint16_t DeskSeatPort(uint32_t uin);            // the desk host's port, 0 if none
  int DeskSeatPid(uint32_t uin);                  // the game host's process id, 0 if none
  bool DeskSeatConnected(uint32_t uin);           // his game is connected
  std::optional<int> DeskSeatExit(uint32_t uin);  // the host's exit code once it has ended, else nullopt
  std::string DeskSeatState(uint32_t uin);        // the desk state bytes written for him, "" if none

 protected:
  void OnFrame(Conn& conn, const Frame& frame) override;
  void OnGone(Conn& conn) override;
  uint32_t NamedUser(const Frame& frame) const override;
  std::vector<Conn*> DeskOf(Conn& sender) override;
  std::vector<Conn*> RoomOf(Conn& sender) override;
  uint32_t ChairOf(Conn& conn) override;
  uint32_t DeskChairOf(Conn& conn) override;
  void StandUp(Conn& conn) override;

 private:
  struct Player {
    uint32_t uin = 0;
    Bytes record;  // wire record; its seat fields are written when sent
    Bytes settings;
    int conn = 0;  // 0: a virtual player
    uint16_t chair = kNoChair;
    bool seated = false;
    bool ready = false;
  };
  struct Desk {
    bool playing = false;
    std::string password;
  };

  // All with m_mutex held.
  void Login(Conn& conn, const Frame& frame);
  void Sit(Conn& conn, const Frame& frame);
  void Ready(Conn& conn);
  void Stand(Player& player);
  Bytes RecordOf(const Player& player) const;
  Bytes LoginAck(const Player& player) const;
  void SendPlayerList(Conn& conn);
  void SendDeskList(Conn& conn);
  void SendToRoom(const Bytes& message, const Conn* except = nullptr);
  Player* PlayerOf(const Conn& conn);
  Player* SeatedAt(uint16_t chair);
  std::vector<Player*> AtDesk(uint16_t desk);
  uint8_t PasswordFlag(uint16_t desk) const;
  int StartCount() const;
  Conn* ConnOf(const Player& player);

  std::shared_ptr<AccountStore> m_accounts;
  const RoomConfig m_config;
  std::map<uint32_t, Player> m_players;
  std::vector<uint32_t> m_order;  // players in order of entry, virtual ones first
  std::vector<Desk> m_desks;
  std::map<uint32_t, LoginFailure> m_failures;
  uint32_t m_matchResult = 0;
  Bytes m_matchBody;
  uint8_t m_reviveResult = 11;
  std::vector<std::pair<uint32_t, uint16_t>> m_echoAnswers;

  // Seats are opened and closed on the caller's thread, never under m_mutex:
  // their room connections need the double's thread meanwhile.
  std::mutex m_seatsMutex;
  std::map<uint32_t, std::unique_ptr<DeskSeatLink>> m_seats;
  DeskSeatLink* SeatLink(uint32_t uin);  // m_seatsMutex held
};

}  // namespace gameserver
