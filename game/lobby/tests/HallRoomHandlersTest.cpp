// The room connection's handlers, fed with messages built by hand from the
// message layouts, with recording stand-ins for the windows, the desk server
// and the main server's processors; one case end to end against the room
// double.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/lobby/BaseGameDeskServer.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/RoomWindows.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/MessageBox.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/RoomServerDouble.h"
#include "testing/gameserver/tests/HandBytes.h"

using gameserver_test::Le;
using gameserver_test::Msg;
using gameserver_test::Raw;
using gameserver_test::Rd;
using testing_support::WaitFor;

namespace {

// Notices to the main connection's processors carry both numbers in one value, game * 256 + room,
// which is 6 * 256 + 9 = 1545 here.
constexpr uint8_t kGame = 6;
constexpr uint8_t kRoomId = 9;
constexpr uint32_t kOwnUin = 30001;
// Each test that starts a server double listens on a loopback address of its own, so connections
// of one test cannot reach the server of another.
constexpr char kLoginIp[] = "127.0.155.1";
constexpr char kEndToEndIp[] = "127.0.155.2";
constexpr char kOwnLoginIp[] = "127.0.155.3";

// Rooms, desk servers, windows, processors and message boxes all write to this one log, which
// makes the order between them testable. It outlives each test, so SetUp empties it, and tests
// empty it again after their preparation.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// Str("stand", {11, 2, 1}) gives "stand 11 2 1". Flags and ids appear as decimal numbers, so
// message 0x311B is logged as 12571.
std::string Str(const char* head, std::initializer_list<long long> values) {
  std::string s = head;
  for (long long v : values) s += " " + std::to_string(v);
  return s;
}

// A 105-byte wire record: user number, names, kind, silver, and the seat.
Raw Wire(uint32_t uin, const std::string& nick, uint16_t chair = 0x00FF, uint8_t seated = 0, uint8_t ready = 0,
         uint8_t kind = 0, int64_t silver = 0) {
  // Chairs are numbered through the whole room: with four chairs per desk, chair 5 is chair 1 of
  // desk 1. The default 0x00FF places the player at no desk, whatever the seated byte says. A
  // seated byte of 0 with a real chair makes him a watcher there.
  Raw w(kUserInfoWireSize, 0);
  Le(w, 0, uin, 4);
  gameserver_test::Text(w, 4, nick);
  gameserver_test::Text(w, 16, nick);
  w[28] = kind;
  Le(w, 32, static_cast<uint64_t>(silver), 8);
  w[96] = ready;
  Le(w, 98, chair, 2);
  w[100] = seated;
  return w;
}

// One part of a list sent in parts.
Raw Part(uint16_t id, uint32_t flags, const Raw& bytes) {
  // The flags at offset 4 hold bit 0 for the first part, bit 1 for the last, and from bit 2 up the
  // byte total of the whole list. A list that fits in one part has both bits set: 3 | (210 << 2)
  // announces two records of 105 bytes.
  Raw m = Msg(id, 8 + bytes.size());
  Le(m, 4, flags, 4);
  std::copy(bytes.begin(), bytes.end(), m.begin() + 8);
  return m;
}
// Records follow each other without gaps, so a list can be cut at any byte to test parts that end
// inside a record.
Raw Join(std::initializer_list<Raw> records) {
  Raw out;
  for (const Raw& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}
// Marks a first part that is not also the last: First(315) is 1 + 1260 = 1261. Later parts carry 0
// or 2 and no total, as it is known from the first part.
uint32_t First(size_t total) { return 1u | static_cast<uint32_t>(total << 2); }

// The defaults describe a successful login into the fixture's own room with its options off, so a
// test sets just the fields it is about.
struct AckFields {
  uint8_t game = kGame;
  uint8_t room = kRoomId;
  uint8_t result = 0;
  uint32_t quickStart = 0, bigDesk = 0, privateDesk = 0, specialDesk = 0;
  uint8_t kind = 0;
  uint32_t value = 0, training = 0, test = 0;
  int64_t tokens = 0;
  uint32_t rankList = 0, rank = 0;
};
// The 105-byte user record fills 8 to 112, the settings 113 to 143, and the room's fields follow
// from 144. The last one, at 185, ends the message at 189 bytes.
Raw LoginAck(const Raw& wire, const AckFields& f = AckFields(), uint8_t settings0 = 0) {
  Raw m = Msg(MSG_RS_LOGIN_ACK, 189);
  m[4] = f.game;
  m[5] = f.room;
  m[6] = 1;
  m[7] = f.result;
  std::copy(wire.begin(), wire.end(), m.begin() + 8);
  // Only the first settings byte can be chosen; with 0x80 the player's AutoSeat() is expected to
  // be true.
  m[113] = settings0;
  Le(m, 144, f.quickStart, 4);
  Le(m, 148, f.bigDesk, 4);
  Le(m, 152, f.privateDesk, 4);
  Le(m, 156, f.specialDesk, 4);
  m[160] = f.kind;
  Le(m, 161, f.value, 4);
  Le(m, 165, f.training, 4);
  Le(m, 169, f.test, 4);
  Le(m, 173, static_cast<uint64_t>(f.tokens), 8);
  Le(m, 181, f.rankList, 4);
  Le(m, 185, f.rank, 4);
  return m;
}
// The chair is the room-wide number, so chair 9 means chair 1 of desk 2 with four chairs per desk.
// A seated value of 0 is a watcher, and a result other than 0 a refusal.
Raw Sit(uint32_t uin, uint16_t chair, uint8_t seated, uint8_t result = 0, uint8_t password = 0, uint8_t priv = 0) {
  Raw m = Msg(MSG_RS_PLAYER_SIT, 22);
  m[4] = result;
  m[5] = password;
  m[6] = seated;
  Le(m, 7, chair, 2);
  Le(m, 9, uin, 4);
  m[21] = priv;
  return m;
}
Raw Uin(uint16_t id, size_t size, uint32_t uin) {
  Raw m = Msg(id, size);
  Le(m, 4, uin, 4);
  return m;
}
// The size is independent of the value's width so that messages of a wrong length can be made on
// purpose.
Raw UinValue(uint16_t id, size_t size, uint32_t uin, uint64_t value, int width = 8) {
  Raw m = Uin(id, size, uin);
  Le(m, 8, value, width);
  // An 8-byte value at offset 8 ends at 16. For a message that should have 15 bytes, the buffer is
  // brought back to the requested size here.
  m.resize(size);
  return m;
}
Raw DeskState(uint8_t desk, uint8_t state, uint8_t password = 0) {
  Raw m = Msg(MSG_RS_DESK_GAME_STATE, 7);
  m[4] = desk;
  m[5] = state;
  m[6] = password;
  return m;
}
Raw TextMsg(uint16_t id, const std::string& text) {
  // The text carries no terminator: its length is the message size minus the 4 header bytes, and
  // an empty text gives a bare header.
  Raw m = Msg(id, 4 + text.size());
  gameserver_test::Text(m, 4, text);
  return m;
}

class Room : public CHallRoomInfo {
 public:
  using CHallRoomInfo::CHallRoomInfo;
  // Logged so that tests can verify that leaving a room deletes it exactly once, and at which
  // point of the handler.
  ~Room() override { Events().push_back("room deleted"); }
  void Deliver(const Raw& bytes) {
    // The bytes are copied into 32-bit words so that the header cast has suitable alignment. At
    // least one whole zeroed word follows the message: 7 bytes take two words and a third is
    // added. The handler is still told the exact size.
    std::vector<uint32_t> aligned((bytes.size() + 3) / 4 + 1);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    // The handler may delete this room, as a kick does, so nothing of the object may be used after
    // this call.
    OnMessage(reinterpret_cast<msg_header*>(aligned.data()), static_cast<int>(bytes.size()));
  }
};

// Keeps plain values instead of the message pointer, because the message buffer exists only during
// delivery. Pointer parameters are stored as integers and can be compared with an address later.
class Notifier : public CMessageNotifier {
 public:
  void OnRecievedMessage(msg_header* msg, int size, void* a, void* b) override {
    got.push_back({msg->id, size, reinterpret_cast<intptr_t>(a), reinterpret_cast<intptr_t>(b)});
  }
  BOOL IsAlive() override { return TRUE; }
  struct Got {
    WORD id;
    int size;
    intptr_t p1, p2;
  };
  // One notifier is often registered for several ids; this picks out the notices of one id in the
  // order they came.
  std::vector<Got> Of(WORD id) const {
    std::vector<Got> out;
    for (const Got& g : got)
      if (g.id == id) out.push_back(g);
    return out;
  }
  std::vector<Got> got;
};

class Processor : public CMessageProcessor {
 public:
  BOOL OnMessage(msg_header* msg, int size, int a, int b) override {
    Events().push_back(Str("processor", {msg->id, size, a, b}));
    // FALSE is returned each time; what the tests look at is the logged id, size and two
    // parameters.
    return FALSE;
  }
};

// Stands in for the process of a running game. The room makes it through the factory set in SetUp,
// and each call the handlers make to it becomes one line in the log.
class DeskServer : public CBaseGameDeskServer {
 public:
  explicit DeskServer(CHallDeskInfo* desk) : desk_(desk) { Events().push_back(Str("new server", {desk->m_index})); }
  ~DeskServer() override { Events().push_back("server deleted"); }
  void Start(int) override { Events().push_back(Str("start", {desk_->m_index})); }
  void Kill(BOOL terminate) override {
    Events().push_back(Str("kill", {terminate}));
    // After Kill the server belongs to no desk any more, so GetDesk returns null from then on.
    desk_ = nullptr;
  }
  BOOL RelayToGame(msg_header* msg, int size) override {
    Events().push_back(Str("relay", {msg->id, size}));
    return TRUE;
  }
  CHallDeskInfo* GetDesk() override { return desk_; }
  CHallRoomInfo* GetRoom() override { return nullptr; }
  // The logged chair is the one at the desk, not the room-wide number: chair 9 appears as 1.
  void SendPlayerSit(CRoomPlayer* p, WORD chair) override { Events().push_back(Str("sit", {p->m_info.uin, chair})); }
  void SendRichWelcome(const RichWelcomeRecord& r) override {
    Events().push_back(Str("rich welcome", {r.uin, r.rankList, r.rank}));
  }
  void SendPlayerStand(CRoomPlayer* p, WORD chair, int notQuick) override {
    Events().push_back(Str("stand", {p->m_info.uin, chair, notQuick}));
  }
  void SendWelcomeVip(BYTE kind, uint32_t uin, const std::string& nick) override {
    Events().push_back(Str("welcome vip", {kind, uin}) + " " + nick);
  }
  void SendPlayerValueNotice(uint32_t uin, int64_t value, int kind) override {
    Events().push_back(Str("value", {uin, value, kind}));
  }
  BOOL IsGameRunning() override { return TRUE; }

 private:
  CHallDeskInfo* desk_;
};

class Windows : public IRoomWindows {
 public:
  HWND MainWindow() override { return main; }
  void WelcomeVipMember(BYTE type, const std::string& nick, uint32_t uin, bool self) override {
    Events().push_back(Str("WelcomeVipMember", {type, uin, self}) + " " + nick);
  }
  void WelcomeRichCharmPlayer(const Rank_Info* info, bool self, bool inRoom) override {
    // The structure is copied byte by byte, so the test can check the offsets of its fields after
    // the call has returned.
    rank.assign(reinterpret_cast<const uint8_t*>(info), reinterpret_cast<const uint8_t*>(info) + sizeof(Rank_Info));
    Events().push_back(Str("WelcomeRichCharmPlayer", {self, inRoom}));
  }
  void QuitCurrentRoom() override { Events().push_back("QuitCurrentRoom"); }
  void InsertSystemMessage(const std::string& text, COLORREF c) override {
    Events().push_back(Str("InsertSystemMessage", {static_cast<long long>(c)}) + " " + text);
  }
  void InsertGmMessage(const std::string& text, COLORREF c) override {
    Events().push_back(Str("InsertGmMessage", {static_cast<long long>(c)}) + " " + text);
  }
  void OnBnClickedBtnCreateDesk() override { Events().push_back("OnBnClickedBtnCreateDesk"); }
  void CloseMatchQueueDialog() override { Events().push_back("CloseMatchQueueDialog"); }
  void ShowGameResult(CHallRoomInfo*, const GameResultRows& r) override {
    // The rows are replaced as a whole, so rows of an earlier result would be seen only if the
    // handler passed them again.
    rows = r;
    Events().push_back("ShowGameResult");
  }
  // Any non-null handle will do, since it is only compared. Tests set it to null to act as a lobby
  // without a main window.
  HWND main = reinterpret_cast<HWND>(0x55);
  Raw rank;
  GameResultRows rows;
};

// Answers every box with OK and runs an action inside the first one.
class BoxAnswerer : public plat::ui::PromptAnswerer {
 public:
  // The previous answerer is remembered and put back by the destructor, so the object's scope is
  // exactly the stretch in which boxes are answered.
  BoxAnswerer() : previous_(plat::ui::GetPromptAnswerer()) { plat::ui::SetPromptAnswerer(this); }
  ~BoxAnswerer() override { plat::ui::SetPromptAnswerer(previous_); }
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override {
    boxes.push_back(r);
    Events().push_back("box " + std::string(r.text));
    if (inside) {
      // The action is taken out before it runs. It may open another box itself, and with the
      // action still in place that box would start it again without end.
      auto act = std::move(inside);
      inside = nullptr;
      act();
    }
    return IDOK;
  }
  std::vector<plat::ui::MessageBoxRequest> boxes;
  std::function<void()> inside;

 private:
  plat::ui::PromptAnswerer* previous_;
};

class HallRoomHandlersTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    Events().clear();
    // Must be set before a handler starts a game, because the desk servers are made through this
    // factory.
    CBaseGameDeskServer::SetFactory([](CHallDeskInfo* desk) { return new DeskServer(desk); });
    SetRoomWindows(&windows_);
    main_ = std::make_unique<CCharServerConnection>();
    record_.gameId = kGame;
    record_.roomId = kRoomId;
    record_.name = "room";
    // Three desks with four chairs give the valid chairs 0 to 11. Chair 12 and desk 3 are the
    // first ones outside, and the tests use them as such.
    record_.deskCount = 3;
    record_.chairsPerDesk = 4;
  }
  void TearDown() override {
    // The connection goes first, and its room with it, while the windows and the factory are still
    // in place for calls made during their destruction. Only then is the server double stopped.
    main_.reset();
    SetRoomWindows(nullptr);
    CBaseGameDeskServer::SetFactory(nullptr);
    if (double_) double_->Stop();
    LobbyScratch::TearDown();
  }
  Room* MakeRoom() {
    // The room works on the fixture's record through the pointer: changes to the record must be
    // made before this call to shape the room, and counts written by the handlers can be read from
    // it afterwards.
    auto* room = new Room(kOwnUin, &record_);
    // The connection takes the room over, so tests do not delete it. Setting another room or null
    // ends the current one, and pointers to it must not be used after that.
    main_->SetRoomConnection(room);
    for (WORD id : {MSG_LOCAL_DESK_PLAYER_CHANGED, MSG_LOCAL_ROOM_PLAYERS_LOADED, MSG_LOCAL_DESK_ITEM_CHANGED})
      room->RegisterNotifier(id, &notices_);
    return room;
  }
  void Listen(Room* room, std::initializer_list<WORD> ids) {
    // These ids go to the same notifier as the lobby's local notices, so counts have to be taken
    // per id with Of().
    for (WORD id : ids) room->RegisterNotifier(id, &notices_);
  }
  void Process(std::initializer_list<WORD> ids) {
    for (WORD id : ids) main_->RegisterProcessor(id, &processor_);
  }
  // A player of the room seated in a chair by the handlers themselves.
  CRoomPlayer* Enter(Room* room, uint32_t uin, const std::string& nick, uint8_t kind = 0) {
    // The record names chair 0x00FF, so the player enters without a seat and tests deliver a Sit
    // to place him. A later login reply or player list replaces his object; the returned pointer
    // is good only until then.
    room->Deliver(LoginAck(Wire(uin, nick, 0x00FF, 0, 0, kind)));
    return room->FindPlayer(uin);
  }
  std::set<uint32_t> Uins(Room* room) {
    std::set<uint32_t> out;
    // The own player is kept apart from this map, so he does not appear in the result even when
    // the list named him.
    for (auto& [uin, p] : room->m_players) out.insert(uin);
    return out;
  }

  Windows windows_;
  Notifier notices_;
  Processor processor_;
  std::unique_ptr<CCharServerConnection> main_;
  RoomRecord record_;
  std::shared_ptr<gameserver::AccountStore> accounts_ = std::make_shared<gameserver::AccountStore>();
  std::unique_ptr<gameserver::RoomServerDouble> double_;
};

// ---- the player list and the scores ----

TEST_F(HallRoomHandlersTest, PlayerListAssembly) {
  const Raw a = Wire(11, "aa", 5, 1, 1), b = Wire(12, "bb", 0x00FF), own = Wire(kOwnUin, "me", 9, 1, 0);
  const Raw ab = Join({a, b});
  struct Case {
    const char* name;
    std::vector<Raw> before;  // a whole list delivered first
    std::vector<Raw> parts;
    std::set<uint32_t> players;
    int count;      // the room record's count; -1: unchanged from the list before
    size_t loaded;  // 0x6005 notices from the parts
  };
  // The expected count is 1 for the own player plus one per foreign record: two strangers give 3,
  // the own record and one stranger give 2, an empty list gives 1. The three parts carry 100, 110
  // and 105 bytes, together the announced 315. A list that outgrows its total is dropped and the
  // old one stays, but one that ends early is accepted with the records it has.
  const std::vector<Case> cases = {
      {"one part, two records", {}, {Part(0x3103, 3 | (210u << 2), ab)}, {11, 12}, 3, 1},
      {"own among two", {}, {Part(0x3103, 3 | (210u << 2), Join({own, a}))}, {11}, 2, 1},
      {"empty", {}, {Part(0x3103, 3, {})}, {}, 1, 1},
      {"three parts, cut inside records",
       {},
       {Part(0x3103, First(315), Raw(ab.begin(), ab.begin() + 100)),
        Part(0x3103, 0, Raw(ab.begin() + 100, ab.end())), Part(0x3103, 2, Wire(13, "cc"))},
       {11, 12, 13},
       4,
       1},
      {"parts beyond the total",
       {Part(0x3103, 3 | (105u << 2), Wire(40, "old"))},
       {Part(0x3103, First(105), a), Part(0x3103, 2, b)},
       {40},
       2,
       0},
      {"a later part without a first",
       {Part(0x3103, 3 | (105u << 2), Wire(40, "old"))},
       {Part(0x3103, 2, ab)},
       {40},
       2,
       0},
      {"last part 105 short", {}, {Part(0x3103, First(315), a), Part(0x3103, 2, b)}, {11, 12}, 3, 1},
      {"a part without flags", {}, {Msg(0x3103, 7)}, {}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 77 is a count that no list here produces, so it shows whether the record was written at all.
    record_.players = 77;
    Room* room = MakeRoom();
    for (const Raw& m : c.before) room->Deliver(m);
    Notifier list;
    Listen(room, {0x3103});
    // Registered only after the earlier list has been delivered, so it counts the parts under test
    // alone.
    room->RegisterNotifier(0x3103, &list);
    notices_.got.clear();
    for (const Raw& m : c.parts) room->Deliver(m);
    EXPECT_EQ(Uins(room), c.players);
    EXPECT_EQ(record_.players, c.count < 0 ? 77 : c.count);
    const auto loaded = notices_.Of(MSG_LOCAL_ROOM_PLAYERS_LOADED);
    ASSERT_EQ(loaded.size(), c.loaded);
    if (c.loaded) {
      EXPECT_EQ(loaded[0].p1, reinterpret_cast<intptr_t>(&record_));
    }
    EXPECT_EQ(list.Of(0x3103).size(), c.loaded) << "only the last part of a whole list is handed on";
    // Ends the room before the local notifier registered with it goes out of scope.
    main_->SetRoomConnection(nullptr);
  }
}

TEST_F(HallRoomHandlersTest, PlayerListSeatsAndKeepsTheOwnValues) {
  Process({MSG_LOCAL_ROOM_PLAYERS_LOADED});
  Room* room = MakeRoom();
  // The list says 5 for the same field, so the value left at the end tells whether the own record
  // was copied.
  room->GetOwnPlayer()->m_info.silver = 777;
  Raw own = Wire(kOwnUin, "me", 9, 0, 1, 0, 5);
  // Chair 5 is chair 1 of desk 1, and chair 9 is chair 1 of desk 2. The own player comes with
  // seated 0 and must land among the watchers. User 12 is marked as seated but has no chair, and
  // the chair decides.
  room->Deliver(Part(0x3103, 3 | (315u << 2), Join({Wire(11, "aa", 5, 1, 1), own, Wire(12, "bb", 0x00FF, 1)})));
  CRoomPlayer* me = room->GetOwnPlayer();
  // The unary plus hands over a promoted copy instead of a reference to the field, and makes
  // byte-sized fields print as numbers.
  EXPECT_EQ(+(me->m_info.silver), 777) << "the own record is not copied";
  EXPECT_EQ(me->m_pDesk, room->GetDesk(2));
  EXPECT_EQ(+(me->m_info.chair), 9);
  EXPECT_EQ(+(me->m_info.seated), 0);
  EXPECT_EQ(+(me->m_info.ready), 1);
  EXPECT_EQ(room->GetDesk(2)->m_watchers[1].front(), me);
  CRoomPlayer* a = room->FindPlayer(11);
  EXPECT_EQ(room->GetDesk(1)->m_seated[1], a);
  EXPECT_EQ(+(a->m_info.ready), 1);
  EXPECT_EQ(room->FindPlayer(12)->m_pDesk, nullptr) << "chair 0x00FF: at no desk";
  // The notice is a bare 4-byte header; the room is named by the first parameter, 1545.
  EXPECT_EQ(Events(), std::vector<std::string>{Str("processor", {MSG_LOCAL_ROOM_PLAYERS_LOADED, 4, kGame * 256 + kRoomId, 0})});
}

TEST_F(HallRoomHandlersTest, ASecondPlayerListLeavesNoOldObjectAtTheDesks) {
  Room* room = MakeRoom();
  room->Deliver(Part(0x3103, 3 | (210u << 2), Join({Wire(11, "aa", 5, 1), Wire(kOwnUin, "me", 4, 1)})));
  ASSERT_EQ(room->GetDesk(1)->m_persons.size(), 2u);
  // The second list names user 11 twice: seated on chair 6, which is chair 2 of desk 1, then
  // watching at chair 7, chair 3 of the same desk. The later record decides.
  room->Deliver(Part(0x3103, 3 | (315u << 2),
                     Join({Wire(11, "aa", 6, 1), Wire(kOwnUin, "me", 4, 1), Wire(11, "aa", 7, 0)})));
  CHallDeskInfo* desk = room->GetDesk(1);
  // These are the objects that are alive after the second list. The desk's pointers are only
  // looked up here and not followed, so a stale one is reported without being touched.
  std::set<CRoomPlayer*> objects = {room->GetOwnPlayer()};
  for (auto& [uin, p] : room->m_players) objects.insert(p.get());
  for (CRoomPlayer* p : desk->m_persons) EXPECT_TRUE(objects.count(p)) << "an object of the old list";
  EXPECT_EQ(std::count(desk->m_persons.begin(), desk->m_persons.end(), room->GetOwnPlayer()), 1);
  EXPECT_EQ(desk->m_persons.size(), 2u) << "a user listed twice is at the desk once";
  EXPECT_EQ(desk->m_seated[0], room->GetOwnPlayer());
  EXPECT_EQ(desk->m_seated[2], nullptr) << "the first entry of the twice-listed user left his chair";
  EXPECT_EQ(desk->m_watchers[3].size(), 1u);
  // Both records of user 11 count, so the result is 1 + 2 = 3 although the room holds a single
  // object for him.
  EXPECT_EQ(record_.players, 3) << "the count is one per record, the own one excepted";
}

TEST_F(HallRoomHandlersTest, ScoresInParts) {
  Room* room = MakeRoom();
  Enter(room, 11, "aa");
  auto entry = [](uint32_t uin, int64_t tokens) {
    Raw e(16, 0);
    Le(e, 0, uin, 4);
    // Fills the four bytes between the user number and the tokens, so a reader that took the
    // tokens from the wrong offset would get a wrong value.
    Le(e, 4, 0xFFFFFFFF, 4);
    Le(e, 8, static_cast<uint64_t>(tokens), 8);
    return e;
  };
  Notifier scores;
  room->RegisterNotifier(0x3225, &scores);
  // Nothing is applied or handed on until the last part arrives. User 99 is not in the room and
  // his entry is passed over.
  room->Deliver(Part(0x3225, First(48), Join({entry(11, 9), entry(99, 1)})));
  EXPECT_TRUE(scores.got.empty());
  const Raw cut = entry(kOwnUin, -3);
  // 32 and 12 bytes make 44 of the announced 48, which is two whole entries and a cut third. The
  // two are used and the third is ignored.
  room->Deliver(Part(0x3225, 2, Raw(cut.begin(), cut.begin() + 12)));
  EXPECT_EQ(room->FindPlayer(11)->m_tokens, 9);
  EXPECT_EQ(room->GetOwnPlayer()->m_tokens, 0) << "a short last entry is not read";
  EXPECT_EQ(scores.got.size(), 1u);
  // This part alone fills the total of 16 bytes, so the next one exceeds it and the whole list is
  // discarded, including the 5 for user 11.
  room->Deliver(Part(0x3225, First(16), entry(11, 5)));
  room->Deliver(Part(0x3225, 2, entry(kOwnUin, 4)));
  EXPECT_EQ(room->FindPlayer(11)->m_tokens, 9) << "beyond the total: dropped";
  EXPECT_EQ(room->GetOwnPlayer()->m_tokens, 0);
  room->Deliver(Part(0x3225, 3 | (16u << 2), entry(kOwnUin, -4)));
  EXPECT_EQ(room->GetOwnPlayer()->m_tokens, -4);
}

TEST_F(HallRoomHandlersTest, DeskListWithAndWithoutPrivateDesks) {
  Room* room = MakeRoom();
  Raw small = Msg(0x3104, 4 + 5);  // two whole entries and half of a third
  // Each entry has two bytes, playing and password. Desk 0 gets 1 and 1, desk 1 gets 0 and 1, and
  // the last byte is the first half of desk 2's entry.
  small[4] = 1, small[5] = 1, small[7] = 1, small[8] = 1;
  room->Deliver(small);
  EXPECT_EQ(room->GetDesk(0)->m_playing, 1u);
  EXPECT_EQ(room->GetDesk(0)->m_password, 1u);
  EXPECT_EQ(room->GetDesk(1)->m_password, 1u);
  EXPECT_EQ(room->GetDesk(2)->m_playing, 0u) << "half an entry is not read";
  // The login reply turns on private desks, and with that the entries of the desk list grow from 2
  // to 50 bytes. The list therefore cannot be read correctly before the reply has been handled.
  room->Deliver(LoginAck(Wire(kOwnUin, "me"), [] {
    AckFields f;
    f.privateDesk = 1;
    return f;
  }()));
  // Three entries of 50 bytes. Desk 1 starts at 4 + 50 = 54, with the private flag at 2, the name
  // at 3, the least number of rounds at 44 and the chip value at 46 within its entry.
  Raw wide = Msg(0x3104, 4 + 150);
  wide[4 + 50 + 2] = 1;
  gameserver_test::Text(wide, 4 + 50 + 3, "desk name");
  Le(wide, 4 + 50 + 44, 12, 2);
  Le(wide, 4 + 50 + 46, 4000, 4);
  room->Deliver(wide);
  CHallDeskInfo* d = room->GetDesk(1);
  EXPECT_EQ(d->m_private, 1u);
  EXPECT_EQ(d->m_privateName, "desk name");
  EXPECT_EQ(d->m_minRounds, 12u);
  EXPECT_EQ(d->m_chipValue, 4000u);
  // The new list replaces the earlier states: its zero for desk 0 clears the 1 set by the short
  // list.
  EXPECT_EQ(room->GetDesk(0)->m_playing, 0u);
}

// A room record that names no desks (as the room list leaves it) takes them
// from the desk list, with the chairs the game's configuration names, and
// the players the list before it placed take their seats; without that
// number no desk is made.
TEST_F(HallRoomHandlersTest, ARoomWithoutDesksTakesThemFromTheDeskListAndSeatsItsPlayers) {
  // The line gives game 6 the folder "Dice", which leads to Dice/Dice.ini with the number of
  // chairs. Both files must be there before the global object is made and the room needs them.
  Write("lobby/game.ini", "[GameInfo]\r\n0=6,dice,Dice,1,5\r\n");
  Write("Dice/Dice.ini", "[Desk]\r\nChairsPerDesk=4\r\n");
  CHallGlobal global;
  record_.deskCount = 0;
  record_.chairsPerDesk = 0;
  Room* room = MakeRoom();
  ASSERT_EQ(room->GetDeskCount(), 0);
  // User 11 names chair 5 while there is no desk yet. The chair has to be remembered until the
  // desk list brings the desks; with four chairs each it then becomes chair 1 of desk 1.
  room->Deliver(Part(0x3103, 3 | (210u << 2), Join({Wire(11, "aa", 5, 1, 1), Wire(kOwnUin, "me", 0x00FF)})));
  // No private desks are switched on, so an entry has two bytes and 20 bytes stand for ten desks.
  Raw list = Msg(0x3104, 4 + 2 * 10);
  list[4 + 2] = 1;  // desk 1 plays
  room->Deliver(list);
  EXPECT_EQ(room->GetDeskCount(), 10);
  EXPECT_EQ(record_.deskCount, 10);
  EXPECT_EQ(record_.chairsPerDesk, 4);
  EXPECT_EQ(room->GetDesk(1)->m_playing, 1u);
  EXPECT_EQ(room->GetDesk(1)->m_seated[1], room->FindPlayer(11));
  EXPECT_EQ(room->GetOwnPlayer()->m_pDesk, nullptr);

  // The global object is already loaded, so the 7 takes effect only because the chairs are read
  // again when a room without desks gets its list.
  Write("Dice/Dice.ini", "[Desk]\r\nChairsPerDesk=7\r\n");
  record_.deskCount = 0;
  record_.chairsPerDesk = 0;
  // The connection now holds this room in place of the first, whose pointer must not be used any
  // more.
  Room* other = MakeRoom();
  other->Deliver(list);
  EXPECT_EQ(other->GetDeskCount(), 0) << "a desk has at most six chairs";
}

// ---- the login reply ----

TEST_F(HallRoomHandlersTest, TheOwnLoginReplyStoresTheRoomAndTellsTheLobby) {
  Process({MSG_LOCAL_ROOM_ENTERED});
  Room* room = MakeRoom();
  AckFields f;
  f.quickStart = 1, f.bigDesk = 2, f.privateDesk = 3, f.specialDesk = 4, f.kind = 4, f.value = 5, f.training = 6,
  f.test = 7, f.rankList = 8, f.rank = 9;
  Notifier n;
  room->RegisterNotifier(0x3101, &n);
  room->Deliver(LoginAck(Wire(kOwnUin, "me", 0x00FF, 0, 0, 2, 1234), f, 0x80));
  EXPECT_EQ(room->m_quickStart, 1u);
  EXPECT_EQ(room->m_bigDesk, 2u);
  EXPECT_EQ(room->m_privateDesk, 3u);
  EXPECT_EQ(room->m_specialDesk, 4u);
  EXPECT_EQ(room->m_roomKind, 4);
  EXPECT_EQ(room->m_roomValue, 5u);
  EXPECT_EQ(room->m_trainingRoom, 6u);
  EXPECT_EQ(room->m_testRoom, 7u);
  EXPECT_EQ(room->m_scoringUnit, 1);
  // The money and the user kind are checked twice, at the room and at the main connection: both
  // keep an own player, and the reply must update the two alike.
  EXPECT_EQ(+(room->GetOwnPlayer()->m_info.silver), 1234);
  EXPECT_TRUE(room->GetOwnPlayer()->m_settings.AutoSeat());
  EXPECT_EQ(room->GetOwnPlayer()->m_rank, 9u);
  EXPECT_EQ(+(main_->GetOwnPlayer()->m_info.silver), 1234);
  EXPECT_EQ(+(main_->GetOwnPlayer()->m_info.userKind), 2);
  EXPECT_TRUE(room->m_players.empty());
  // The lobby is told once, with the bare 4-byte header and the room as 6 * 256 + 9.
  EXPECT_EQ(Events(), std::vector<std::string>{Str("processor", {MSG_LOCAL_ROOM_ENTERED, 4, kGame * 256 + kRoomId, 0})});
  EXPECT_EQ(n.got.size(), 1u);
  EXPECT_TRUE(windows_.rank.empty()) << "the own entry is welcomed by nobody";
}

TEST_F(HallRoomHandlersTest, OtherPlayersEnteringAreWelcomed) {
  Room* room = MakeRoom();
  // With a desk server running, a welcome has to reach both the lobby's windows and the game.
  // Starting it leaves lines in the log, hence the clearing afterwards.
  room->StartGameDesk(0);
  Events().clear();
  Enter(room, 11, "vip", 22);
  AckFields ranked;
  ranked.rankList = 3;
  ranked.rank = 2;
  ranked.tokens = -9;
  room->Deliver(LoginAck(Wire(12, "rich"), ranked));
  AckFields failed;
  failed.result = 5;
  // Registered after the two successful entries, so the one message it sees is the refusal.
  Notifier n;
  room->RegisterNotifier(0x3101, &n);
  room->Deliver(LoginAck(Wire(13, "no"), failed));
  EXPECT_EQ(n.got.size(), 1u) << "a failure goes to the wait dialog";
  EXPECT_EQ(Events(), (std::vector<std::string>{"WelcomeVipMember 22 11 0 vip", "welcome vip 22 11 vip",
                                                 "WelcomeRichCharmPlayer 0 1", "rich welcome 12 3 2"}));
  EXPECT_EQ(room->FindPlayer(12)->m_tokens, -9);
  EXPECT_EQ(room->FindPlayer(13), nullptr);
  // The layout is checked by offset: user number at 0, game at 4, nickname at 6, room name at 18,
  // the list at 58 and the rank at 62, which ends the structure at 66 bytes.
  ASSERT_EQ(windows_.rank.size(), 66u);
  EXPECT_EQ(Rd(windows_.rank, 0, 4), 12u);
  EXPECT_EQ(windows_.rank[4], kGame);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&windows_.rank[6])), "rich");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&windows_.rank[18])), "room");
  EXPECT_EQ(Rd(windows_.rank, 58, 4), 3u);
  EXPECT_EQ(Rd(windows_.rank, 62, 4), 2u);
}

TEST_F(HallRoomHandlersTest, ASecondLoginReplyOfAPlayerReplacesHisSeatedObject) {
  Room* room = MakeRoom();
  room->Deliver(Part(0x3103, 3 | (105u << 2), Wire(11, "aa", 5, 1)));
  // Valid only up to the next login reply of user 11, which replaces the object. It is used before
  // that and not after.
  CRoomPlayer* old = room->FindPlayer(11);
  ASSERT_EQ(room->GetDesk(1)->m_seated[1], old);
  room->Deliver(LoginAck(Wire(11, "aa2")));
  CRoomPlayer* now = room->FindPlayer(11);
  EXPECT_EQ(GetPlayerName(now), "aa2");
  EXPECT_EQ(room->GetDesk(1)->m_seated[1], nullptr);
  EXPECT_TRUE(room->GetDesk(1)->m_persons.empty());
  room->Deliver(Uin(0x3114, 8, 11));  // leaving deletes the new object once
  EXPECT_TRUE(room->m_players.empty());
}

// ---- seats and desks ----

TEST_F(HallRoomHandlersTest, TheOwnSitNotifiesWithTheDeskAndStartsTheGameWhereTheRoomSaysSo) {
  struct Case {
    uint32_t quickStart;
    uint8_t seated;
    uint8_t priv;
    bool starts;
  };
  // Watching starts the desk server in either kind of room, while taking a chair starts it only
  // where quickStart is set. That leaves the third case, seated without quick start, as the one
  // that stays without a server.
  for (const Case& c : {Case{0, 0, 0, true}, Case{1, 0, 0, true}, Case{0, 1, 1, false}, Case{1, 1, 1, true}}) {
    SCOPED_TRACE(Str("case", {c.quickStart, c.seated}));
    Events().clear();
    Room* room = MakeRoom();
    room->m_quickStart = c.quickStart;
    Notifier n;
    room->RegisterNotifier(0x3105, &n);
    room->Deliver(Sit(kOwnUin, 6, c.seated, 0, 1, c.priv));
    ASSERT_EQ(n.got.size(), 1u) << "only the handler's own notice";
    EXPECT_EQ(n.got[0].p1, 2);
    EXPECT_EQ(n.got[0].p2, c.seated);
    EXPECT_EQ(room->GetOwnPlayer()->m_pDesk, room->GetDesk(1));
    EXPECT_EQ(room->GetDesk(1)->m_password, 1u);
    // The third case also sends the private flag as 1, yet the desk is expected to stay public;
    // the flag is taken over for a seat in a quick-start room.
    EXPECT_EQ(room->GetDesk(1)->m_private, c.seated && c.quickStart ? 1u : 0u);
    EXPECT_EQ(room->GetDeskServer() != nullptr, c.starts);
    main_->SetRoomConnection(nullptr);
  }
}

TEST_F(HallRoomHandlersTest, SitsOfOtherPlayers) {
  Room* room = MakeRoom();
  CRoomPlayer* a = Enter(room, 11, "aa");
  Notifier n;
  room->RegisterNotifier(0x3105, &n);
  room->Deliver(Sit(11, 5, 1));
  EXPECT_EQ(room->GetDesk(1)->m_seated[1], a);
  // The desk server runs for desk 2, so only the sit at that desk is passed to the game, and the
  // leaving of desk 1 adds no line.
  room->StartGameDesk(2);
  Events().clear();
  room->Deliver(Sit(11, 9, 1));
  EXPECT_EQ(room->GetDesk(1)->m_seated[1], nullptr) << "he left desk 1";
  EXPECT_TRUE(room->GetDesk(1)->m_persons.empty());
  EXPECT_EQ(room->GetDesk(2)->m_seated[1], a);
  EXPECT_EQ(Events(), std::vector<std::string>{"sit 11 1"});
  // Four messages without effect on the seats: a refusal, an unknown user, chair 12 where 11 is
  // the last, and 21 bytes where 22 are needed. Of these the refusal alone is handed on, because a
  // waiting dialog has to hear of it.
  room->Deliver(Sit(11, 9, 1, 3));
  room->Deliver(Sit(99, 9, 1));
  room->Deliver(Sit(11, 12, 1));
  room->Deliver(Msg(0x3105, 21));
  EXPECT_EQ(n.got.size(), 3u) << "two sits and the refusal";
  room->Deliver(Uin(0x3114, 8, 11));
  EXPECT_TRUE(room->GetDesk(2)->m_persons.empty());
}

TEST_F(HallRoomHandlersTest, InABigDeskRoomTheDesksKeepOnlyThePersons) {
  Room* room = MakeRoom();
  // The desks were made before the login reply said the room has big desks.
  AckFields f;
  f.bigDesk = 1;
  room->Deliver(LoginAck(Wire(kOwnUin, "me"), f));
  ASSERT_EQ(room->m_bigDesk, 1u);
  CRoomPlayer* a = Enter(room, 11, "aa");
  ASSERT_NE(a, nullptr);
  CHallDeskInfo* desk = room->GetDesk(1);
  // Looks at every chair a desk can have, not just the four of this room, so a player entered at a
  // wrong index is found too.
  auto chairsEmpty = [](CHallDeskInfo* d) {
    for (int c = 0; c < CHallDeskInfo::kMaxChairs; ++c)
      if (d->m_seated[c] || !d->m_watchers[c].empty()) return false;
    return true;
  };

  struct Case {
    const char* what;
    Raw message;
    uint16_t chair;
    uint8_t seated;
  };
  // Chairs 5, 6 and 7 all belong to desk 1. The desk stays the same and the chair changes, so a
  // person left over from the previous step would show as a second entry in the list of persons.
  const Case cases[] = {
      {"sits", Sit(11, 5, 1), 5, 1},
      {"watches", Sit(11, 6, 0), 6, 0},
      {"listed at a chair", Part(0x3103, 3 | (105u << 2), Wire(11, "aa", 7, 1)), 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room->Deliver(c.message);
    // The player list makes new objects, so the pointer is fetched again after each message.
    a = room->FindPlayer(11);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_pDesk, desk);
    EXPECT_EQ(+a->m_info.chair, c.chair);
    EXPECT_EQ(+a->m_info.seated, c.seated);
    EXPECT_EQ(desk->m_persons, std::list<CRoomPlayer*>{a});
    EXPECT_TRUE(chairsEmpty(desk));
  }

  // Standing up leaves the desk empty.
  room->Deliver(Uin(0x3107, 9, 11));
  EXPECT_EQ(a->m_pDesk, nullptr);
  // A player who has stood up holds 0xFFFF, unlike the 0x00FF that the messages use for no chair.
  EXPECT_EQ(+a->m_info.chair, 0xFFFF);
  EXPECT_TRUE(desk->m_persons.empty());
  EXPECT_TRUE(chairsEmpty(desk));
}

TEST_F(HallRoomHandlersTest, MovingWithinAPrivateDeskKeepsItPrivate) {
  Room* room = MakeRoom();
  CRoomPlayer* a = Enter(room, 11, "aa");
  CHallDeskInfo* desk = room->GetDesk(1);
  // Chair 5 as a watcher and then chair 6 seated are both at desk 1. He is its only person, so a
  // handler that first took him away and then cleaned up the empty desk would lose the private
  // flag and the name.
  room->Deliver(Sit(11, 5, 0));
  desk->m_private = 1;
  desk->m_privateName = "p";
  room->Deliver(Sit(11, 6, 1));
  EXPECT_EQ(desk->m_private, 1u);
  EXPECT_EQ(desk->m_privateName, "p");
  EXPECT_EQ(desk->m_seated[2], a);
  EXPECT_TRUE(desk->m_watchers[1].empty());
  EXPECT_EQ(desk->m_persons.size(), 1u);
  room->Deliver(Part(0x3103, 3 | (105u << 2), Wire(11, "aa", 7, 1)));
  EXPECT_EQ(desk->m_private, 1u) << "a new list keeps the private desks";
  EXPECT_EQ(desk->m_persons.size(), 1u);
  // Chair 1 is at desk 0. Now desk 1 is really left by its last person, and this is when the flag
  // goes.
  room->Deliver(Sit(room->FindPlayer(11)->m_info.uin, 1, 1));
  EXPECT_EQ(desk->m_private, 0u) << "left empty, the desk is no longer private";
}

TEST_F(HallRoomHandlersTest, StandingUp) {
  struct Case {
    const char* name;
    uint32_t who;
    uint32_t quickStart;
    uint32_t matchId;
    std::vector<std::string> events;
  };
  // The game is ended when the own player stands up, or when another at his desk does in a room
  // with neither quick start nor a match. Otherwise the game only hears of it. The last number
  // logged for a stand is 1 where quickStart is 0.
  const std::vector<Case> cases = {
      {"another at the own desk", 11, 0, 0, {"stand 11 2 1", "kill 0", "server deleted"}},
      {"in a quick-start room", 11, 1, 0, {"stand 11 2 0"}},
      {"in a match room", 11, 0, 5, {"stand 11 2 1"}},
      {"the own player", kOwnUin, 1, 0, {"stand 30001 1 0", "kill 0", "server deleted"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_.matchId = c.matchId;
    Room* room = MakeRoom();
    room->m_quickStart = c.quickStart;
    Enter(room, 11, "aa");
    room->Deliver(Sit(11, 6, 1));
    // The own player watches at chair 5, which starts the desk server even without quick start.
    // User 11 at chair 6 is at the same desk, as chair 2.
    room->Deliver(Sit(kOwnUin, 5, 0));
    ASSERT_NE(room->GetDeskServer(), nullptr);
    Events().clear();
    notices_.got.clear();
    room->m_firstVipSeated = 1;
    room->Deliver(Raw(Uin(0x3107, 9, c.who)));
    EXPECT_EQ(Events(), c.events);
    EXPECT_EQ(room->FindPlayer(c.who)->m_pDesk, nullptr);
    ASSERT_EQ(notices_.Of(MSG_LOCAL_DESK_PLAYER_CHANGED).size(), 1u);
    EXPECT_EQ(notices_.Of(MSG_LOCAL_DESK_PLAYER_CHANGED)[0].p1, 1);
    // Three events mean that the server was ended; the mark is reset along with it and stays
    // untouched while the game goes on.
    EXPECT_EQ(room->m_firstVipSeated, c.events.size() == 3 ? 0u : 1u);
    main_->SetRoomConnection(nullptr);
  }
}

TEST_F(HallRoomHandlersTest, DeskGameStates) {
  record_.matchId = 3;
  Room* room = MakeRoom();
  Enter(room, 11, "aa");
  room->Deliver(Sit(11, 4, 1));
  // Taking a chair without quick start launches nothing, so it is state 0 below that creates the
  // server.
  room->Deliver(Sit(kOwnUin, 5, 1));
  // Both players are set ready by hand, which makes the clearing by state 3 visible.
  room->FindPlayer(11)->m_info.ready = 1;
  room->GetOwnPlayer()->m_info.ready = 1;
  Notifier n;
  room->RegisterNotifier(0x3108, &n);
  Events().clear();
  room->Deliver(DeskState(1, 0, 1));
  EXPECT_EQ(room->GetDesk(1)->m_playing, 1u);
  EXPECT_EQ(room->GetDesk(1)->m_password, 1u);
  EXPECT_EQ(Events(), (std::vector<std::string>{"new server 1", "start 1"})) << "state 0 at the own desk";
  Events().clear();
  room->Deliver(DeskState(1, 1));
  EXPECT_EQ(Events(), std::vector<std::string>{Str("relay", {0x3108, 7})}) << "state 1 in a match room";
  EXPECT_EQ(room->GetDesk(1)->m_playing, 0u);
  // States 0 and 2 mark the desk as playing, 1 and 3 as not playing. State 3 also takes the ready
  // mark from the players at the desk.
  room->Deliver(DeskState(1, 2));
  EXPECT_EQ(room->GetDesk(1)->m_playing, 1u);
  Events().clear();
  room->Deliver(DeskState(2, 1));
  EXPECT_TRUE(Events().empty()) << "another desk's state 1 stays with the lobby";
  room->Deliver(DeskState(1, 3));
  EXPECT_EQ(room->GetDesk(1)->m_playing, 0u);
  EXPECT_EQ(+(room->FindPlayer(11)->m_info.ready), 0);
  EXPECT_EQ(+(room->GetOwnPlayer()->m_info.ready), 0);
  notices_.got.clear();
  // Desk 3 does not exist with three desks, and 5 bytes are too short for the 7-byte message.
  // Neither may cause a notice.
  room->Deliver(DeskState(3, 0));
  room->Deliver(Msg(0x3108, 5));
  EXPECT_TRUE(notices_.got.empty()) << "a desk beyond the desks, a short message";
  // The five are the states 0, 1, 2 and 3 of desk 1 and the state 1 of desk 2.
  ASSERT_EQ(n.got.size(), 5u);
  EXPECT_EQ(n.got[0].p1, reinterpret_cast<intptr_t>(room->GetDesk(1)));
}

// ---- the shape table: size checks, results and notices ----

TEST_F(HallRoomHandlersTest, SizeChecksResultsAndNotices) {
  struct Case {
    const char* name;
    Raw message;
    bool delivered;       // the notifiers of its id get the message after the handler
    size_t ownNotices;    // Notify calls of the handler itself
    int deskChanged;      // p1 of a 0x6003 notice, -1 none
  };
  const auto silver = [](size_t size) { return UinValue(0x311C, size, 11, 50); };
  // Sizes are tried right at their limits. Some messages must match exactly, such as silver,
  // refused at 15 and 17 bytes; others have a minimum. A handler that sends its own notice keeps
  // the message from being handed on a second time, so delivered and ownNotices do not occur
  // together.
  const std::vector<Case> cases = {
      {"leave of a stranger", Uin(0x3114, 8, 99), true, 0, -1},
      {"leave of 9 bytes", Uin(0x3114, 9, 11), false, 0, -1},
      {"pass-through 0x3110", Uin(0x3110, 8, 11), true, 0, -1},
      {"pass-through 0x13E8", Msg(0x13E8, 4), true, 0, -1},
      {"pass-through 0x3227", Msg(0x3227, 30), true, 0, -1},
      {"ready", Uin(0x3106, 8, 11), true, 0, 1},
      {"ready of a stranger", Uin(0x3106, 8, 99), false, 0, -1},
      {"money", Uin(0x310C, 8, 11), false, 1, -1},
      {"money of 9 bytes", Uin(0x310C, 9, 11), false, 0, -1},
      {"password ask", Uin(0x3118, 8, 11), false, 1, -1},
      {"update of 8 bytes", Uin(0x310B, 8, 11), false, 0, -1},
      {"update", Uin(0x310B, 9, 11), false, 1, -1},
      {"invite at a desk not playing", Uin(0x310D, 8, 11), false, 1, -1},
      {"invite of a stranger", Uin(0x310D, 8, 99), false, 0, -1},
      {"self show of 34", Msg(0x3109, 34), false, 0, -1},
      {"self show", Msg(0x3109, 35), true, 0, -1},
      {"desk password of 20", Msg(0x3119, 20), false, 0, -1},
      {"desk password", Msg(0x3119, 21), false, 1, -1},
      {"silver of 15", silver(15), false, 0, -1},
      {"silver of 17", silver(17), false, 0, -1},
      {"silver", silver(16), false, 1, -1},
      {"notice", UinValue(0x3144, 16, 11, 0x0000000700000006), false, 1, -1},
      {"notice of 12", UinValue(0x3144, 12, 11, 6, 4), false, 0, -1},
      {"stats of 47", Uin(0x311D, 47, 11), false, 0, -1},
      {"mute", UinValue(0x3121, 9, 11, 1, 1), false, 1, -1},
      {"mute of 8", Uin(0x3121, 8, 11), false, 0, -1},
      {"room notice of 8", Msg(0x310E, 8), false, 0, -1},
      {"room notice of 9", Msg(0x310E, 9), true, 0, -1},
      {"chat result", UinValue(0x3122, 12, 11, 3, 4), false, 1, -1},
      {"chat result of 13", UinValue(0x3122, 13, 11, 3, 4), false, 0, -1},
      {"system message of 4", Msg(0x3127, 4), false, 0, -1},
      {"room config of 56", Msg(0x3128, 56), false, 0, -1},
      {"room config of 57", Msg(0x3128, 57), true, 0, -1},
      {"online reward of 4", Msg(0x3150, 4), false, 0, -1},
      {"online reward", Msg(0x3150, 9), true, 0, -1},
      {"anti-cheat state of 9", Msg(0x3221, 9), false, 0, -1},
      {"dissolved, flag 0", Msg(0x3217, 9), false, 0, -1},
      {"dissolved, desk 3", [] { Raw m = Msg(0x3217, 9); m[4] = 1; m[5] = 3; return m; }(), false, 0, -1},
      {"dissolved, desk 1", [] { Raw m = Msg(0x3217, 9); m[4] = 1; m[5] = 1; return m; }(), true, 0, -1},
      {"start game of 7", Msg(0x3102, 7), false, 0, -1},
      {"start game", Msg(0x3102, 8), true, 0, -1},
      {"match queue state", Msg(0x3131, 6), false, 0, -1},
      {"bank give reply", Msg(0x3223, 6), true, 0, -1},
      {"bank query reply", Msg(0x311A, 6), false, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Room* room = MakeRoom();
    Enter(room, 11, "aa");
    // Chair 5 puts user 11 at desk 1, which is why the ready case expects a change notice for desk
    // 1.
    room->Deliver(Sit(11, 5, 1));
    // The dissolve messages need a private desk to act on.
    room->GetDesk(1)->m_private = 1;
    room->GetDesk(1)->m_privateName = "p";
    const WORD id = gameserver_test::IdOf(c.message);
    Notifier n;
    room->RegisterNotifier(id, &n);
    notices_.got.clear();
    // Some of these messages open a box; without an answerer the test would depend on a real one
    // being closed.
    BoxAnswerer boxes;
    room->Deliver(c.message);
    EXPECT_EQ(n.got.size(), c.ownNotices + (c.delivered ? 1 : 0));
    if (c.delivered) {
      // A message handed on after its handler carries 0 as parameter, which distinguishes it from
      // a notice the handler sent itself.
      EXPECT_EQ(n.got.back().p1, 0);
    }
    const auto changed = notices_.Of(MSG_LOCAL_DESK_PLAYER_CHANGED);
    EXPECT_EQ(changed.size(), c.deskChanged < 0 ? 0u : 1u);
    if (c.deskChanged >= 0 && !changed.empty()) {
      EXPECT_EQ(changed[0].p1, c.deskChanged);
    }
    main_->SetRoomConnection(nullptr);
  }
}

TEST_F(HallRoomHandlersTest, FieldsReachThePlayers) {
  Room* room = MakeRoom();
  CRoomPlayer* a = Enter(room, 11, "aa");
  // Written with the low byte first, the 8-byte value becomes two 4-byte fields: 6 at offset 8 and
  // 7 at offset 12.
  room->Deliver(UinValue(0x3144, 16, 11, 0x0000000700000006));
  EXPECT_EQ(+(a->m_info.charm), 6u);
  EXPECT_EQ(+(a->m_info.charm2), 7u);
  room->Deliver(UinValue(0x3121, 9, 11, 1, 1));
  EXPECT_EQ(a->m_muted, 1u);
  room->Deliver(UinValue(0x3122, 12, 11, 3, 4));
  EXPECT_EQ(+(a->m_info.chatState), 3u);
  Raw show = Msg(0x3109, 35);
  // The 31 settings bytes are filled with 1 to 31. Checking the last one at the room and the first
  // one at the main connection covers both ends of the copy and both owners.
  for (int i = 0; i < 31; ++i) show[4 + i] = static_cast<uint8_t>(i + 1);
  room->Deliver(show);
  EXPECT_EQ(room->GetOwnPlayer()->m_settings.bytes[30], 31);
  EXPECT_EQ(main_->GetOwnPlayer()->m_settings.bytes[0], 1);
  room->Deliver(UinValue(0x3144, 16, kOwnUin, 0x0000000900000008));
  EXPECT_EQ(+(main_->GetOwnPlayer()->m_info.charm), 8u);
  EXPECT_EQ(+(main_->GetOwnPlayer()->m_info.charm2), 9u);
  // The password lies in the message: read while it is delivered.
  class PasswordNotifier : public Notifier {
   public:
    void OnRecievedMessage(msg_header* msg, int size, void* a, void* b) override {
      Notifier::OnRecievedMessage(msg, size, a, b);
      // The parameter points into the message, whose buffer is gone after delivery, so the 16
      // bytes are copied now. They are not terminated, hence the explicit length.
      seen = std::string(static_cast<const char*>(a), 16);
    }
    std::string seen;
  } pw;
  room->RegisterNotifier(0x3119, &pw);
  Raw password = Msg(0x3119, 21);
  gameserver_test::Text(password, 5, "0123456789abcdef");
  room->Deliver(password);
  ASSERT_EQ(pw.got.size(), 1u);
  EXPECT_EQ(pw.seen, "0123456789abcdef");
}

// ---- values of the own player ----

TEST_F(HallRoomHandlersTest, ValuesOfTheOwnPlayerAtADesk) {
  Process({0x311B});
  Room* room = MakeRoom();
  room->Deliver(LoginAck(Wire(kOwnUin, "me")));
  room->Deliver(Sit(kOwnUin, 1, 0));  // watching starts the desk server
  ASSERT_NE(room->GetDeskServer(), nullptr);
  Listen(room, {0x311C, 0x3224, 0x311D});
  struct Case {
    const char* name;
    Raw message;
    std::vector<std::string> events;
    size_t itemNotices;
  };
  // The result stands at 4 and the new amount at 5; with its 8 bytes the message has 13.
  Raw transfer = Msg(0x311B, 13);
  Le(transfer, 5, 900, 8);
  Raw refused = transfer;
  refused[4] = 1;
  // The last number of a value line tells the kind, 1 for silver and 2 for tokens. A refused
  // transfer still reaches the processor, but neither the game nor the desk notice follows. The
  // amounts 501 and 502 come in messages of a wrong size and must leave no trace.
  const std::vector<Case> cases = {
      {"silver", UinValue(0x311C, 16, kOwnUin, 500), {"value 30001 500 1"}, 1},
      {"silver of 15", UinValue(0x311C, 15, kOwnUin, 501), {}, 0},
      {"silver of 17", UinValue(0x311C, 17, kOwnUin, 502), {}, 0},
      {"transfer", transfer, {"processor 12571 13 0 0", "value 30001 900 1"}, 1},
      {"transfer refused", refused, {"processor 12571 13 0 0"}, 0},
      {"tokens", UinValue(0x3224, 16, kOwnUin, 77), {"value 30001 77 2"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Events().clear();
    notices_.got.clear();
    room->Deliver(c.message);
    EXPECT_EQ(Events(), c.events);
    EXPECT_EQ(notices_.Of(MSG_LOCAL_DESK_ITEM_CHANGED).size(), c.itemNotices);
    if (c.itemNotices) {
      EXPECT_EQ(notices_.Of(MSG_LOCAL_DESK_ITEM_CHANGED)[0].p1, 0);
    }
  }
  // 900 comes from the accepted transfer, the last valid change of the silver. Both copies of the
  // own player must have followed.
  EXPECT_EQ(+(room->GetOwnPlayer()->m_info.silver), 900);
  EXPECT_EQ(+(main_->GetOwnPlayer()->m_info.silver), 900);
  EXPECT_EQ(room->GetOwnPlayer()->m_tokens, 77);
  Raw stats = Uin(0x311D, 48, kOwnUin);
  Le(stats, 8, 1000, 8);
  Le(stats, 16, 2000, 4);
  // The points are signed: -30 travels as its 32-bit two's complement and must come back negative.
  Le(stats, 20, static_cast<uint32_t>(-30), 4);
  Le(stats, 24, 4, 4);
  Le(stats, 28, 5, 4);
  Le(stats, 32, 6, 4);
  Le(stats, 36, 7, 4);
  Le(stats, 40, 88, 8);
  notices_.got.clear();
  room->Deliver(stats);
  const user_full_info& me = room->GetOwnPlayer()->m_info;
  EXPECT_EQ(+(me.silver), 1000);
  EXPECT_EQ(+(me.experience), 2000u);
  EXPECT_EQ(+(me.points), -30);
  EXPECT_EQ(+(me.wins), 4u);
  EXPECT_EQ(+(me.draws), 5u);
  EXPECT_EQ(+(me.losses), 6u);
  EXPECT_EQ(+(me.disconnects), 7u);
  EXPECT_EQ(room->GetOwnPlayer()->m_tokens, 88);
  EXPECT_EQ(+(main_->GetOwnPlayer()->m_info.experience), 2000u);
  ASSERT_EQ(notices_.Of(0x311D).size(), 1u);
  // The notice names the user by number and does not point into the message.
  EXPECT_EQ(notices_.Of(0x311D)[0].p1, kOwnUin);
}

// ---- kicks ----

TEST_F(HallRoomHandlersTest, KicksShowTheirTextAndLeaveTheRoom) {
  // The hall state that a kick changes lives in this object, so it has to exist for the whole
  // test.
  CHallGlobal global;
  struct Case {
    Raw message;
    uint8_t roomKind;
    std::vector<std::string> events;
  };
  auto kick = [](uint8_t reason) {
    Raw m = Msg(0x3120, 5);
    m[4] = reason;
    return m;
  };
  const std::string ex = "踢出";
  // The room is left in the windows first, then the box is shown, and the room is deleted only
  // after the box was answered. A room of kind 4 shows the match text and leaves the queue dialog
  // alone. Reason 7 has no text of its own and shows an empty box.
  const std::vector<Case> cases = {
      {kick(0), 1, {"QuitCurrentRoom", "CloseMatchQueueDialog", std::string("box ") + kKickedByAdminText, "room deleted"}},
      {kick(1), 4, {"QuitCurrentRoom", std::string("box ") + kMatchOverText, "room deleted"}},
      {kick(7), 1, {"QuitCurrentRoom", "CloseMatchQueueDialog", "box ", "room deleted"}},
      {Msg(0x3226, 4), 1, {"QuitCurrentRoom", std::string("box ") + kKickedNoSilverText, "room deleted"}},
      {TextMsg(0x3233, ex), 1, {"QuitCurrentRoom", "box " + ex, "room deleted"}},
  };
  for (const Case& c : cases) {
    Events().clear();
    global.m_nHallState = kHallStateSeated;
    Room* room = MakeRoom();
    room->m_roomKind = c.roomKind;
    BoxAnswerer boxes;
    // The room is deleted inside this call. The checks that follow therefore ask the connection
    // and the log, not the room.
    room->Deliver(c.message);
    EXPECT_EQ(Events(), c.events);
    EXPECT_EQ(main_->GetRoomConnection(), nullptr);
    if (gameserver_test::IdOf(c.message) == 0x3120) {
      // A kick by 0x3120 takes the hall back to its state without a room, except in a room of kind
      // 4, where the state stays as it was.
      EXPECT_EQ(global.m_nHallState, c.roomKind == 4 ? kHallStateSeated : kHallStateInHall);
    }
  }
}

TEST_F(HallRoomHandlersTest, ASecondKickWhileTheFirstBoxIsOpenLeavesTheRoomOnce) {
  Room* room = MakeRoom();
  BoxAnswerer boxes;
  Raw kick = Msg(0x3120, 5);
  // While the first box is open its handler is still on the stack. The second kick runs through
  // completely and deletes the room, so on return the outer handler must notice that the room is
  // gone.
  boxes.inside = [&] { room->Deliver(kick); };
  room->Deliver(kick);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "room deleted"), 1);
  // Both texts are shown; only the deletion must not happen twice.
  EXPECT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(main_->GetRoomConnection(), nullptr);
}

// A part of the lobby that leaves the room while a handler waits on it: the
// handler touches nothing afterwards.
TEST_F(HallRoomHandlersTest, LeavingTheRoomInsideAHandlerEndsIt) {
  class Leaving : public CMessageProcessor {
   public:
    BOOL OnMessage(msg_header*, int, int, int) override {
      // Deletes the room whose handler is just calling this processor. The lookup through the
      // connection copes with a room that has already been left.
      if (CHallRoomInfo* room = g_pCharServerConnection->GetRoomConnection()) room->ExitRoom();
      return FALSE;
    }
  };
  auto failed = [](uint8_t result) {
    Raw m = Msg(0x312B, 5);
    m[4] = result;
    return m;
  };
  struct Case {
    const char* name;
    WORD processorId;  // 0: the room is left inside the message box
    std::vector<Raw> before;
    Raw message;
  };
  // Each message stops at a point where foreign code runs: a processor of the main connection or
  // the message box. Without the exit the handlers would go on to use the room after that point.
  const std::vector<Case> cases = {
      {"own login reply", MSG_LOCAL_ROOM_ENTERED, {}, LoginAck(Wire(kOwnUin, "me"))},
      {"player list", MSG_LOCAL_ROOM_PLAYERS_LOADED, {}, Part(0x3103, 3 | (105u << 2), Wire(11, "aa", 4, 1))},
      {"bank reply", 0x3223, {}, Msg(0x3223, 6)},
      {"bank transfer", 0x311B, {}, [] { Raw m = Msg(0x311B, 13); Le(m, 5, 9, 8); return m; }()},
      {"create desk refused", 0, {}, failed(1)},
      {"anti-cheat state", 0, {}, Msg(0x3221, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Events().clear();
    Leaving leaving;
    if (c.processorId) main_->RegisterProcessor(c.processorId, &leaving);
    Room* room = MakeRoom();
    Notifier n;
    room->RegisterNotifier(gameserver_test::IdOf(c.message), &n);
    BoxAnswerer boxes;
    if (!c.processorId) boxes.inside = [&] { room->ExitRoom(); };
    room->Deliver(c.message);
    EXPECT_EQ(main_->GetRoomConnection(), nullptr);
    EXPECT_EQ(std::count(Events().begin(), Events().end(), "room deleted"), 1);
    // A refused desk would normally lead back to the create dialog, which makes no sense once the
    // room has been left.
    EXPECT_EQ(std::count(Events().begin(), Events().end(), "OnBnClickedBtnCreateDesk"), 0);
    // Handing the message on comes after the handler and needs the room's own list of notifiers,
    // so it must not take place any more.
    EXPECT_TRUE(n.got.empty());
    // The processor is local to this turn of the loop and must be taken out before it is
    // destroyed, as the connection goes on to the next case.
    if (c.processorId) main_->UnregisterProcessor(c.processorId, &leaving);
  }
}

// ---- private desks, results, texts ----

TEST_F(HallRoomHandlersTest, PrivateDeskReplies) {
  Room* room = MakeRoom();
  // A success carries the desk at 5, the name at 9, the rounds at 50 and the chip value at 52, 56
  // bytes in all. A refusal is just the result byte after the header.
  Raw made = Msg(0x312B, 56);
  Le(made, 5, 2, 4);
  gameserver_test::Text(made, 9, "mine");
  Le(made, 50, 3, 2);
  Le(made, 52, 20, 4);
  Notifier n;
  room->RegisterNotifier(0x312B, &n);
  room->Deliver(made);
  EXPECT_EQ(room->GetDesk(2)->m_private, 1u);
  EXPECT_EQ(room->GetDesk(2)->m_privateName, "mine");
  EXPECT_EQ(room->GetDesk(2)->m_minRounds, 3u);
  EXPECT_EQ(room->GetDesk(2)->m_chipValue, 20u);
  ASSERT_EQ(notices_.Of(MSG_LOCAL_DESK_PLAYER_CHANGED).size(), 1u);
  EXPECT_EQ(notices_.Of(MSG_LOCAL_DESK_PLAYER_CHANGED)[0].p1, 2);
  // Desk 3 is one beyond the last. The message is still handed on, but no desk may change.
  Le(made, 5, 3, 4);
  room->Deliver(made);  // a desk beyond the desks
  struct Case {
    uint8_t result;
    const char* text;
  };
  BoxAnswerer boxes;
  for (const Case& c : {Case{1, kCreateDeskBadNameText}, Case{2, kCreateDeskNoDeskText},
                        Case{3, kCreateDeskElsewhereText}, Case{9, kCreateDeskUnknownText}}) {
    Raw failed = Msg(0x312B, 5);
    failed[4] = c.result;
    room->Deliver(failed);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(std::string(boxes.boxes.back().text), c.text);
    EXPECT_EQ(std::string(boxes.boxes.back().caption), kCreateDeskCaption);
    EXPECT_EQ(boxes.boxes.back().type, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(boxes.boxes.back().owner, windows_.main);
  }
  // Just one of the four refusals leads back into the create dialog; the others end with the box.
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "OnBnClickedBtnCreateDesk"), 1);
  // Two successes, one of them for a desk that does not exist, and four refusals.
  EXPECT_EQ(n.got.size(), 6u) << "every reply is handed on";
  Raw gone = Msg(0x3217, 9);
  // The flag at 4 must be set for the desk at 5 to be dissolved. The desk then loses its name and
  // values as well, so that nothing of it shows up under the next private desk.
  gone[4] = 1;
  gone[5] = 2;
  room->Deliver(gone);
  EXPECT_EQ(room->GetDesk(2)->m_private, 0u);
  EXPECT_EQ(room->GetDesk(2)->m_privateName, "");
  EXPECT_EQ(room->GetDesk(2)->m_chipValue, 0u);
}

TEST_F(HallRoomHandlersTest, GameResultRowsInsideTheMessageOnly) {
  Room* room = MakeRoom();
  Raw result = Msg(0x312D, 5 + 2 * 24 + 10);
  // The count claims five rows, but after the 5 leading bytes there is room for two rows of 24 and
  // 10 bytes more. Only whole rows inside the message may be read.
  result[4] = 5;
  auto row = [&](int i, uint32_t uin, int64_t before, int64_t after, uint32_t chips) {
    const size_t o = 5 + static_cast<size_t>(i) * 24;
    Le(result, o, uin, 4);
    Le(result, o + 4, static_cast<uint64_t>(before), 8);
    Le(result, o + 12, static_cast<uint64_t>(after), 8);
    Le(result, o + 20, chips, 4);
  };
  row(0, 11, 1000, 1300, 80);
  row(1, 12, 500, 100, 20);
  result.resize(5 + 2 * 24 + 10);
  room->Deliver(result);
  ASSERT_EQ(windows_.rows.size(), 2u);
  // Silver is the difference of the two amounts, 1300 - 1000 = 300 and 100 - 500 = -400. The chips
  // 80 and 20 become 30 and -30, so a loss must stay negative although the field in the message is
  // unsigned.
  EXPECT_EQ(windows_.rows[11].chips, 30);
  EXPECT_EQ(windows_.rows[11].silver, 300);
  EXPECT_EQ(windows_.rows[12].chips, -30);
  EXPECT_EQ(windows_.rows[12].silver, -400);
  Raw ex = Msg(0x3230, 5 + 24);
  ex[4] = 1;
  Le(ex, 5, 13, 4);
  room->Deliver(ex);
  EXPECT_EQ(windows_.rows.size(), 1u) << "each result starts empty";
}

TEST_F(HallRoomHandlersTest, SystemTextsAndBroadcasts) {
  Room* room = MakeRoom();
  // The relay lines need a running desk server; the lines of its start are then cleared.
  room->StartGameDesk(0);
  Events().clear();
  // The two characters take four bytes, so the message relayed below has 8. Only 0x3127 stores its
  // text in the room: the second message is relayed but leaves m_systemText alone.
  room->Deliver(TextMsg(0x3127, "第一"));
  room->Deliver(TextMsg(0x3232, "second"));
  EXPECT_EQ(room->m_systemText, "第一");
  // These two go to the lobby's own windows with a colour and are not relayed to the game.
  room->Deliver(TextMsg(0x3600, "sys"));
  room->Deliver(TextMsg(0x3601, "gm"));
  room->Deliver(TextMsg(0x3150, "r"));
  EXPECT_EQ(Events(), (std::vector<std::string>{Str("relay", {0x3127, 8}), Str("relay", {0x3232, 10}),
                                                 "InsertSystemMessage 255 sys", "InsertGmMessage 7866360 gm",
                                                 Str("relay", {0x3150, 5})}));
  windows_.main = nullptr;
  Notifier n;
  room->RegisterNotifier(0x3600, &n);
  room->Deliver(TextMsg(0x3600, "none"));
  EXPECT_TRUE(n.got.empty()) << "no main window";
  room->Deliver(TextMsg(0x3213, ""));
  EXPECT_EQ(Events().back(), "CloseMatchQueueDialog");
  BoxAnswerer boxes;
  Raw state = Msg(0x3221, 8);
  room->Deliver(state);
  state[4] = 1;
  room->Deliver(state);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(std::string(boxes.boxes[0].text), kAntiCheatBusyText);
  EXPECT_EQ(std::string(boxes.boxes[1].text), kAntiCheatSeatingText);
}

// ---- against the room double ----

class Client : public CAsyncSocketWrapper {
 public:
  std::vector<WORD> ids;

 protected:
  void OnMessage(msg_header* msg, int) override { ids.push_back(msg->id); }
};

void SendRaw(CAsyncSocketWrapper& s, Raw m) {
  // Rounded up to whole 32-bit words for the alignment of the header; the size passed on is still
  // the exact one, so the padding is not sent as part of the message.
  std::vector<uint32_t> aligned((m.size() + 3) / 4);
  std::memcpy(aligned.data(), m.data(), m.size());
  s.SendMessageA(reinterpret_cast<msg_header*>(aligned.data()), gameserver_test::IdOf(m), static_cast<int>(m.size()));
}

gameserver::Account Person(uint32_t uin, const std::string& name) {
  gameserver::Account a;
  a.uin = uin;
  a.password = "d47674ac2c7e54972b55dccb0338e717";
  a.name = name;
  a.nickname = name;
  return a;
}

TEST_F(HallRoomHandlersTest, ALoginReplyForAnotherRoomClosesTheSocket) {
  accounts_->Add(Person(kOwnUin, "own"));
  gameserver::RoomConfig config;
  config.gameId = kGame;
  config.roomId = kRoomId;
  double_ = std::make_unique<gameserver::RoomServerDouble>(accounts_, config);
  ASSERT_TRUE(double_->Start(kLoginIp));
  Room* room = MakeRoom();
  Notifier n;
  room->RegisterNotifier(0x3101, &n);
  ASSERT_TRUE(room->Connect(kLoginIp, double_->Port()));
  // Waiting for both ends matters: if the double had not yet counted the connection, the later
  // wait for 0 would be met without any close.
  ASSERT_TRUE(WaitFor([&] { return room->IsConnected() && double_->OpenConnections() == 1; }));
  AckFields other;
  // Room 10 in place of 9; game, result and user are right, so the room number alone has to cause
  // the close.
  other.room = kRoomId + 1;
  room->Deliver(LoginAck(Wire(kOwnUin, "me"), other));
  EXPECT_TRUE(WaitFor([&] { return double_->OpenConnections() == 0; })) << "the double sees the close";
  EXPECT_TRUE(n.got.empty());
  EXPECT_EQ(room->m_roomKind, 0);
}

TEST_F(HallRoomHandlersTest, EnteringAsksForTheShopItemsWhileTheirTableIsEmpty) {
  accounts_->Add(Person(kOwnUin, "own"));
  // The login below presents this key, so it must be issued before the message is built.
  accounts_->IssueKey(kOwnUin);
  gameserver::RoomConfig config;
  config.gameId = kGame;
  config.roomId = kRoomId;
  double_ = std::make_unique<gameserver::RoomServerDouble>(accounts_, config);
  ASSERT_TRUE(double_->Start(kOwnLoginIp));
  Room* room = MakeRoom();
  ASSERT_TRUE(room->Connect(kOwnLoginIp, double_->Port()));
  ASSERT_TRUE(WaitFor([&] { return room->IsConnected(); }));
  SendRaw(*room, gameserver_test::RoomLogin(kOwnUin, kGame, kRoomId, accounts_->IssuedKey(kOwnUin).value_or(0)));
  ASSERT_TRUE(WaitFor([&] { return !double_->FramesOf(MSG_RS_ITEM_INFO_REQ).empty(); }));
  // The request is a bare header: size 4, then the id 0x2133, each with the low byte first.
  EXPECT_EQ(double_->FramesOf(MSG_RS_ITEM_INFO_REQ)[0].bytes, Raw({4, 0, 0x33, 0x21}));
}

TEST_F(HallRoomHandlersTest, EndToEndARoomOfThirtyAndASecondClient) {
  constexpr uint32_t kOther = 30002;
  accounts_->Add(Person(kOwnUin, "own"));
  accounts_->Add(Person(kOther, "other"));
  accounts_->IssueKey(kOwnUin);
  accounts_->IssueKey(kOther);
  gameserver::RoomConfig config;
  config.gameId = kGame;
  config.roomId = kRoomId;
  config.desks = 3;
  config.chairs = 4;
  // The 30 virtual players and the own one make 31 * 105 = 3255 bytes, exactly three parts of
  // 1085. As 1085 is not a multiple of 105, both cuts fall inside a record.
  config.partSize = 1085;  // 31 records in three parts, cut inside records
  double_ = std::make_unique<gameserver::RoomServerDouble>(accounts_, config);
  for (uint32_t i = 0; i < 30; ++i) {
    gameserver::VirtualPlayer v;
    v.uin = 40000 + i;
    v.nickname = "v" + std::to_string(i);
    // The first four take chairs 0 to 3 and so fill desk 0; the others are in the room without a
    // seat.
    v.chair = i < 4 ? static_cast<uint16_t>(i) : gameserver::kNoChair;
    v.ready = i == 0;
    double_->AddVirtualPlayer(v);
  }
  ASSERT_TRUE(double_->Start(kEndToEndIp));
  Room* room = MakeRoom();
  Notifier list;
  room->RegisterNotifier(0x3103, &list);
  Listen(room, {0x3104});
  ASSERT_TRUE(room->Connect(kEndToEndIp, double_->Port()));
  ASSERT_TRUE(WaitFor([&] { return room->IsConnected(); }));
  SendRaw(*room, gameserver_test::RoomLogin(kOwnUin, kGame, kRoomId, accounts_->IssuedKey(kOwnUin).value_or(0)));
  // The desk list follows the player list, so once it has arrived the players can be checked
  // without a further wait.
  ASSERT_TRUE(WaitFor([&] { return !notices_.Of(0x3104).empty(); }));
  EXPECT_EQ(list.got.size(), 1u) << "one list of three parts";
  EXPECT_EQ(room->m_players.size(), 30u);
  // 30 others and the own player, the same counting as for lists built by hand.
  EXPECT_EQ(record_.players, 31);
  EXPECT_EQ(room->GetDesk(0)->m_seated[2], room->FindPlayer(40002));
  EXPECT_EQ(+(room->FindPlayer(40000)->m_info.ready), 1);

  Client other;
  ASSERT_TRUE(other.Connect(kEndToEndIp, double_->Port()));
  ASSERT_TRUE(WaitFor([&] { return other.IsConnected(); }));
  SendRaw(other, gameserver_test::RoomLogin(kOther, kGame, kRoomId, accounts_->IssuedKey(kOther).value_or(0)));
  // Waiting until the second player is known also keeps the next wait honest: with no such player,
  // an empty chair would equal the null from FindPlayer.
  ASSERT_TRUE(WaitFor([&] { return room->FindPlayer(kOther) != nullptr; }));
  // Chair 9 with four chairs per desk is chair 1 of desk 2.
  SendRaw(other, gameserver_test::SitRequest(9, 1));
  ASSERT_TRUE(WaitFor([&] { return room->GetDesk(2)->m_seated[1] == room->FindPlayer(kOther); }));
  // Clears the notices of his entering and sitting, so the last one found below stems from his
  // leaving.
  notices_.got.clear();
  // He neither stands up nor leaves by message. The server has to notice the closed socket, and
  // the room must free both the chair and the player from what it then sends.
  other.Close();
  ASSERT_TRUE(WaitFor([&] { return room->FindPlayer(kOther) == nullptr; }));
  EXPECT_TRUE(room->GetDesk(2)->m_persons.empty());
  EXPECT_EQ(room->m_players.size(), 30u);
  const auto changed = notices_.Of(MSG_LOCAL_DESK_PLAYER_CHANGED);
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(changed.back().p1, 2);
}

}  // namespace
