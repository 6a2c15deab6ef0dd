#include "game/lobby/HallGlobal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game/lobby/LobbyServices.h"
#include "game/lobby/MessageReceivers.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "platform/ui/WinConst.h"

namespace {

using Ids = std::vector<BYTE>;

// `equals` is the separator between key and value: a rewritten line is
// told from an untouched one by its spelling even when the value is the same.
std::string LastGameSection(const Ids& ids, const char* equals = "=") {
  // For the ids {5, 6} this yields "[LastGame]", "LastGame0=5" and "LastGame1=6", one per line.
  // std::to_string promotes the BYTE to int, so the id is written as digits and not as a
  // character.
  std::string text = "[LastGame]\n";
  for (size_t i = 0; i < ids.size(); ++i) text += "LastGame" + std::to_string(i) + equals + std::to_string(ids[i]) + "\n";
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A newline at the very end produces no extra empty line, while an empty line in the middle is
  // kept: "a\n\nb\n" gives "a", "" and "b". The comparison of rewritten files relies on the blank
  // line being kept.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class HallGlobalTest : public LobbyScratch {};

TEST_F(HallGlobalTest, ConstructorSetsAndDestructorClearsTheGlobalPointer) {
  {
    // The inner scope ends the object's life, so the pointer can be examined once more after the
    // destructor has run.
    CHallGlobal global;
    EXPECT_EQ(g_pHallGlobal, &global);
    EXPECT_EQ(global.m_nHallState, kHallStateNotLoggedIn);
  }
  EXPECT_EQ(g_pHallGlobal, nullptr);
}

TEST_F(HallGlobalTest, GameTableFromGameIni) {
  // Section names are matched without regard to case; the file is named with
  // the other spelling than the reader uses.
  Write("lobby/GAME.INI",
        "[gameinfo]\n"
        "0=3,Dice,DiceGame,10,2\n"
        "1=4,Poker\n"
        "2=3,Dice Deluxe,DiceDeluxe,11,258\n"
        "3=255,Fake,Fake,1,1\n"
        "4=\n"
        "5=6,Late,Late,1,1\n");
  CHallGlobal global;
  struct Case {
    BYTE id;
    const char* name;
    const char* module;
    const char* folder;
    int order;
    BYTE group;
  };
  // Only ids 3 and 255 end up in the table. The group 258 is 0x102, of which the low byte 2 is
  // kept. Reading stops at the empty value of key 4, so key 5 is not reached although its line is
  // complete.
  const Case cases[] = {
      {7, "", "NoGame", "/", 255, 0},                           // no line: the entry 255
      {3, "Dice Deluxe", "DiceDeluxe", "DiceDeluxe/", 11, 2},  // the later line wins; group's low byte
      {4, "", "NoGame", "/", 255, 0},                           // fewer than five fields: skipped
      {255, "", "NoGame", "/", 255, 0},                         // a line for 255 is replaced
      {6, "", "NoGame", "/", 255, 0},                           // behind an empty value: not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.id));
    const GameRecord* game = global.FindGame(c.id);
    // An unknown id yields the entry 255 and not null; the assertion stops the test before a null
    // result would be dereferenced.
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->name, c.name);
    EXPECT_EQ(game->module, c.module);
    EXPECT_EQ(game->folder, c.folder);
    EXPECT_EQ(game->order, c.order);
    EXPECT_EQ(game->group, c.group);
  }
  EXPECT_EQ(global.Games().size(), 2u);
}

TEST_F(HallGlobalTest, MissingFilesGiveOnlyTheNoGameEntry) {
  // No file is written before the construction, so what is checked here are the defaults that
  // remain when nothing can be loaded.
  CHallGlobal global;
  EXPECT_EQ(global.Games().size(), 1u);
  EXPECT_EQ(global.FindGame(0)->module, "NoGame");
  EXPECT_TRUE(global.RecentGames().empty());
  EXPECT_TRUE(global.Areas().empty());
  EXPECT_EQ(global.CurrentArea(), 0);
  EXPECT_STREQ(global.ExpandId(), "");
}

TEST_F(HallGlobalTest, RecentGamesLoadUntilAnEndMark) {
  struct Case {
    const char* section;
    Ids expected;
  };
  const Case cases[] = {
      {"LastGame0=5\nLastGame1=6\nLastGame2=511\nLastGame3=8\n", {5, 6}},  // 511: low byte 255
      {"LastGame0=5\nLastGame1=\nLastGame2=7\n", {5}},                     // empty value
      {"LastGame0=5\nLastGame2=7\n", {5}},                                 // missing key
      {"LastGame0=1\nLastGame1=2\nLastGame2=3\nLastGame3=4\nLastGame4=5\n", {1, 2, 3, 4, 5}},
      {"LastGame0=12abc\n", {12}},  // leading digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    // The file is replaced before each construction, because the list is read only then.
    Write("Lobby/game.ini", std::string("[LastGame]\n") + c.section);
    CHallGlobal global;
    EXPECT_EQ(global.RecentGames(), c.expected);
    // Indexes count from 1, which leaves 0 free to mean that the game is not in the list.
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(global.GetRecentGameIndex(c.expected[i]), static_cast<int>(i) + 1);
    EXPECT_EQ(global.GetRecentGameIndex(200), 0);
  }
}

TEST_F(HallGlobalTest, AddRecentGameMirrorsTheFirstThreeInTheFile) {
  struct Case {
    const char* name;
    Ids initial;
    BYTE add;
    BYTE dropped;
    Ids list;
    std::map<int, int> written;  // keys rewritten: number → value
  };
  // The second id is what the call returns: the game pushed off the list, or 255 if none was.
  // Adding 9 to {5, 6, 7} keeps the length at three and returns 7. Adding 5, already in front,
  // rewrites only key 0, with the value it had.
  const Case cases[] = {
      {"first", {5, 6, 7}, 5, 255, {5, 6, 7}, {{0, 5}}},
      {"third", {5, 6, 7}, 7, 255, {7, 5, 6}, {{0, 7}, {1, 5}, {2, 6}}},
      {"new", {5, 6, 7}, 9, 7, {9, 5, 6}, {{0, 9}, {1, 5}, {2, 6}}},
      {"five", {1, 2, 3, 4, 5}, 8, 5, {8, 1, 2, 3, 4}, {{0, 8}, {1, 1}, {2, 2}}},
      {"fiveFourth", {1, 2, 3, 4, 5}, 4, 5, {4, 1, 2, 3}, {{0, 4}, {1, 1}, {2, 2}}},
      {"empty", {}, 3, 255, {3}, {{0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder of its own, so no case reads keys left by the one before.
    const auto folder = root_ / c.name;
    Use(folder);
    // The keys are written with " = " but rewritten with "=", so even "LastGame0 = 5" turned into
    // "LastGame0=5" shows up as a change. The recent games stand last in the file, which lets
    // added keys be expected at its end.
    const std::string before = "[GameInfo]\n0=5,Five,Five,1,1\n\n" + LastGameSection(c.initial, " = ");
    WriteAt(folder, "Lobby/game.ini", before);
    CHallGlobal global;
    EXPECT_EQ(global.AddRecentGame(c.add), c.dropped);
    EXPECT_EQ(global.RecentGames(), c.list);

    // Every line stays byte for byte but the rewritten keys, which hold
    // their new values.
    std::ifstream in(folder / "Lobby/game.ini", std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> expected = Lines(before);
    std::map<int, int> pending = c.written;
    for (std::string& line : expected) {
      for (auto it = pending.begin(); it != pending.end(); ++it) {
        const std::string key = "LastGame" + std::to_string(it->first);
        // Matching the key together with its separator keeps LastGame1 from matching a longer
        // number such as LastGame10. Erasing invalidates the iterator, so the loop must be left at
        // once.
        if (line.rfind(key + " = ", 0) == 0) {
          line = key + "=" + std::to_string(it->second);
          pending.erase(it);
          break;
        }
      }
    }
    std::vector<std::string> got = Lines(after);
    // A carriage return at a line's end is tolerated, as the expected lines carry none.
    for (std::string& line : got)
      if (!line.empty() && line.back() == '\r') line.pop_back();
    // A key that was not there is added to the section.
    for (const auto& [number, value] : pending)
      expected.push_back("LastGame" + std::to_string(number) + "=" + std::to_string(value));
    EXPECT_EQ(got, expected) << after;

    // The next run reads the list back as far as the file mirrors it.
    CHallGlobal again;
    // Keys beyond the third keep their old values. After adding 8 to {1, 2, 3, 4, 5} the file
    // reads 8, 1, 2, 4, 5 while the list holds 8, 1, 2, 3, 4. Hence the length is compared in full
    // but the contents for three entries at most.
    const size_t mirrored = std::max(c.list.size(), c.initial.size());
    EXPECT_EQ(again.RecentGames().size(), mirrored);
    for (size_t i = 0; i < std::min<size_t>(3, c.list.size()); ++i) EXPECT_EQ(again.RecentGames()[i], c.list[i]);
  }
}

TEST_F(HallGlobalTest, AreasAndLocalGames) {
  Write("lobby/LocalInfo.ini",
        "[LocalInfo]\n"
        "0=3,\xbb\xaa\xb1\xb1,\xd2\xbb\xc7\xf8\n"
        "1=5,\xbb\xaa\xc4\xcf\n"
        "2=8\n"
        "[LocalGame]\n"
        "3=7,9\n"
        "5=1,9\n");
  Write("lobby/LocalArea.ini", "[LocalArea]\nNowArea=3\n");
  CHallGlobal global;
  // Only the first comma separates the area number from its name; a later comma belongs to the
  // name, and a line without a comma gives an empty name.
  const std::map<int, std::string> areas = {
      {3, "\xbb\xaa\xb1\xb1,\xd2\xbb\xc7\xf8"}, {5, "\xbb\xaa\xc4\xcf"}, {8, ""}};
  EXPECT_EQ(global.Areas(), areas);
  EXPECT_EQ(global.CurrentArea(), 3);
  EXPECT_EQ(global.AreaGames().size(), 4u);
  // The index is the position within the current area 3, counted from 1. Game 1 belongs to area 5
  // alone and therefore gives 0, just like the unlisted game 8.
  const std::pair<BYTE, int> cases[] = {{7, 1}, {9, 2}, {8, 0}, {1, 0}};
  for (const auto& [id, index] : cases) EXPECT_EQ(global.GetLocalGameIndex(id), index) << static_cast<int>(id);
}

TEST_F(HallGlobalTest, ExpansionIdIsCutAtAWholeCharacter) {
  const std::string ascii25(25, 'a');
  const std::string ascii18(18, 'b');
  const std::string ascii17(17, 'c');
  const std::string zhong = "\xd6\xd0";
  struct Case {
    const char* use;  // null: no ExpandUse key
    std::string id;
    int flag;
    std::string expected;
  };
  // The limit is 19 bytes. Eighteen letters and a two-byte character make 20, and cutting at 19
  // would split the character, so it is dropped whole. Seventeen letters and the character fit
  // exactly, and the "d" behind them goes.
  const Case cases[] = {
      {"0", "abc", 0, ""},
      {nullptr, "abc", 0, ""},
      {"1", ascii25, 1, std::string(19, 'a')},
      {"1", ascii18 + zhong, 1, ascii18},
      {"1", ascii17 + zhong + "d", 1, ascii17 + zhong},
      {"2", "short", 2, "short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::string text = "[ExpandInfo]\n";
    if (c.use) text += std::string("ExpandUse=") + c.use + "\n";
    text += "ExpandId=" + c.id + "\n";
    Write("lobby/LocalInfo.ini", text);
    CHallGlobal global;
    EXPECT_EQ(global.ExpandUse(), c.flag);
    EXPECT_EQ(std::string(global.ExpandId()), c.expected);
  }
}

TEST_F(HallGlobalTest, CutGbkKeepsWholeCharacters) {
  const struct {
    std::string text;
    size_t max;
    std::string expected;
  } cases[] = {
      {"abc", 2, "ab"},
      {"a\xd6\xd0", 2, "a"},
      {"a\xd6\xd0", 3, "a\xd6\xd0"},
      {"\xd6", 5, "\xd6"},  // a lone lead byte at the end is one byte
      {"", 19, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CutGbk(c.text, c.max), c.expected) << c.text << " " << c.max;
}

// MSG_CS_ROOM_CHANGED as the main server sends it: header, room id, match record.
std::vector<uint8_t> RoomChanged(uint32_t room, uint32_t match, const char* name) {
  // The 54 bytes are a 4-byte header, the room id at 4 and a 46-byte record from 8 to 53. The
  // marks at 12 and 53 are therefore bytes 4 and 45 of the record, the latter its last.
  std::vector<uint8_t> msg(54, 0);
  msg[0] = 54;
  msg[2] = 0x36;
  msg[3] = 0x10;
  for (int i = 0; i < 4; ++i) msg[4 + i] = static_cast<uint8_t>(room >> (8 * i));
  for (int i = 0; i < 4; ++i) msg[8 + i] = static_cast<uint8_t>(match >> (8 * i));
  msg[12] = 0x11;
  // The terminator is not copied; the zeros already in the buffer end the name. A name must stay
  // below 40 bytes so as not to reach the mark at 53.
  std::memcpy(&msg[13], name, std::strlen(name));
  msg[53] = 0x22;
  return msg;
}

TEST_F(HallGlobalTest, MatchRecordsKeepTheFirstUnderAKey) {
  CHallGlobal global;
  const auto first = RoomChanged(1, 42, "Spring Cup");
  const auto second = RoomChanged(2, 42, "Autumn Cup");
  MatchRecord a, b;
  ASSERT_TRUE(a.Read(tavolex::MsgReader(first.data(), 54), 8));
  ASSERT_TRUE(b.Read(tavolex::MsgReader(second.data(), 54), 8));
  EXPECT_EQ(a.Id(), 42);
  EXPECT_EQ(a.bytes[4], 0x11);
  EXPECT_EQ(a.bytes[45], 0x22);
  global.AddMatchRecord(a);
  global.AddMatchRecord(b);
  ASSERT_NE(global.FindMatchRecord(42), nullptr);
  EXPECT_EQ(global.FindMatchRecord(42)->Name(), "Spring Cup");
  EXPECT_EQ(global.FindMatchRecord(43), nullptr);
  // Replacing is removing, then adding.
  global.RemoveMatchRecord(42);
  EXPECT_EQ(global.FindMatchRecord(42), nullptr);
  global.AddMatchRecord(b);
  EXPECT_EQ(global.FindMatchRecord(42)->Name(), "Autumn Cup");
  global.RemoveMatchRecord(99);  // absent: nothing happens
}

TEST_F(HallGlobalTest, RecordReadersNeverReadPastTheMessage) {
  const auto msg = RoomChanged(1, 42, "Cup");
  MatchRecord match;
  EXPECT_FALSE(match.Read(tavolex::MsgReader(msg.data(), 53), 8));
  EXPECT_EQ(match.Id(), 0);
  // Started at 9, a 46-byte record would need 55 bytes, one more than the message has.
  EXPECT_FALSE(match.Read(tavolex::MsgReader(msg.data(), 54), 9));

  std::vector<uint8_t> items(240, 0);
  items[0] = 240;
  items[2] = 0x33;
  items[3] = 0x31;
  items[4] = 7;
  items[239] = 0x5A;
  ItemRecord item;
  EXPECT_TRUE(item.Read(tavolex::MsgReader(items.data(), 240), 4));
  EXPECT_EQ(item.Id(), 7);
  EXPECT_EQ(item.bytes[235], 0x5A);
  // The header takes 4 bytes and the record 236, so 239 bytes are one too few. The failed read
  // must also clear the id 7 left by the successful one.
  EXPECT_FALSE(item.Read(tavolex::MsgReader(items.data(), 239), 4));
  EXPECT_EQ(item.Id(), 0);
}

TEST_F(HallGlobalTest, ItemRecordsKeepTheFirstUnderAnId) {
  CHallGlobal global;
  ItemRecord a, b;
  a.bytes[0] = b.bytes[0] = 9;
  a.bytes[100] = 1;
  b.bytes[100] = 2;
  global.AddItemRecord(a);
  global.AddItemRecord(b);
  ASSERT_NE(global.FindItemRecord(9), nullptr);
  EXPECT_EQ(global.FindItemRecord(9)->bytes[100], 1);
  EXPECT_EQ(global.FindItemRecord(10), nullptr);
}

// The item box of the services, recorded.
struct FakeItemServices {
  std::vector<std::string> calls;
  int box = 0;  // its address stands for the box
  // The pointer is only compared and handed around, never dereferenced, so no real dialog is
  // needed.
  CMyItemDlg* Box() { return reinterpret_cast<CMyItemDlg*>(&box); }

  FakeItemServices() {
    LobbyServices& s = GetLobbyServices();
    // The lambdas capture this object, so the services must be reset before it goes; the
    // destructor does that.
    s.createMyItemDlg = [this](UINT id, CWnd* parent) {
      calls.push_back("create " + std::to_string(id) + (parent ? " parent" : " desktop"));
      return Box();
    };
    s.requestItemList = [this](CMyItemDlg* b) { calls.push_back(b == Box() ? "request" : "request ?"); };
    s.showMyItemDlg = [this](CMyItemDlg* b, int show) {
      calls.push_back(std::string(b == Box() ? "show " : "show ? ") + std::to_string(show));
    };
    s.showNewItems = [this](CMyItemDlg* b, int id, int count, int extra) {
      calls.push_back(std::string(b == Box() ? "new " : "new ? ") + std::to_string(id) + "," + std::to_string(count) +
                      "," + std::to_string(extra));
    };
    s.reloadItems = [this](CMyItemDlg* b, int kind) {
      calls.push_back(std::string(b == Box() ? "reload " : "reload ? ") + std::to_string(kind));
    };
  }
  ~FakeItemServices() { GetLobbyServices() = LobbyServices(); }
};

TEST_F(HallGlobalTest, ItemBoxIsCreatedOnceThenAskedForAFreshList) {
  FakeItemServices services;
  CHallGlobal global;
  // Without a box both calls must pass quietly and must not create one.
  global.RefreshMyItemView(1, 2, 3);
  global.ReloadMyItemView(6);
  EXPECT_TRUE(services.calls.empty());

  global.OpenMyItemDlg();
  EXPECT_EQ(services.calls, (std::vector<std::string>{"create 31001 desktop", "show " + std::to_string(SW_SHOWNORMAL)}));
  EXPECT_EQ(global.MyItemDlg(), services.Box());
  services.calls.clear();
  global.OpenMyItemDlg();
  EXPECT_EQ(services.calls, (std::vector<std::string>{"request", "show 1"}));
  services.calls.clear();
  global.RefreshMyItemView(11, 2, -3);
  global.ReloadMyItemView(7);
  EXPECT_EQ(services.calls, (std::vector<std::string>{"new 11,2,-3", "reload 7"}));
}

TEST_F(HallGlobalTest, ItemBoxWithoutTheServiceOpensNothing) {
  CHallGlobal global;
  global.OpenMyItemDlg();
  EXPECT_EQ(global.MyItemDlg(), nullptr);
  global.ReloadMyItemView(1);

  // A service that fails to create the box leaves none behind.
  GetLobbyServices().createMyItemDlg = [](UINT, CWnd*) -> CMyItemDlg* { return nullptr; };
  global.OpenMyItemDlg();
  EXPECT_EQ(global.MyItemDlg(), nullptr);
  // The services outlive the test, so the failing creator has to be taken out again.
  GetLobbyServices() = LobbyServices();
}

class FakeConnections : public ILobbyConnections {
 public:
  std::map<BYTE, WORD> players;
  CProcessorRegistry* GetProcessorRegistry() override { return nullptr; }
  CNotifierRegistry* GetRoomNotifierRegistry() override { return nullptr; }
  // The lookup with count keeps operator[] from inserting an entry for an unknown game.
  WORD CountGamePlayers(BYTE id) override { return players.count(id) ? players[id] : 0; }
};

TEST_F(HallGlobalTest, RecentGamePlayersNeedTheMainServerConnection) {
  Write("Lobby/game.ini", LastGameSection({5, 6}));
  CHallGlobal global;
  // Starting from 99 shows that the total is set to 0, not left alone, when there is no
  // connection.
  WORD total = 99;
  global.CountRecentGamePlayers(&total);
  EXPECT_EQ(total, 0);

  FakeConnections connections;
  // Game 8 is not among the recent games, so its 100 players stay out and the total is 10 + 7 =
  // 17.
  connections.players = {{5, 10}, {6, 7}, {8, 100}};
  SetLobbyConnections(&connections);
  global.CountRecentGamePlayers(&total);
  SetLobbyConnections(nullptr);
  EXPECT_EQ(total, 17);
}

}  // namespace
