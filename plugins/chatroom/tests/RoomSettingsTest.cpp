// Room settings: the records the plug-in object hands out and keeps, and the
// user's "RoomSet.db", checked against bytes laid out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "include/hostadd/IMMessage.h"
#include "platform/sys/Path.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "testing/pluginhost/RecordingHost.h"

namespace {

namespace fs = std::filesystem;
using IMPTPChat::IMPTPChatPlugin;
using IMPTPChat::RoomSettingsRecord;
using Bytes = std::vector<BYTE>;

// Stores the low byte first whatever the machine's byte order: 360 is 0x168 and becomes 68 01 00
// 00. The vector must already hold at + 4 bytes, since nothing here grows it.
void Put32(Bytes& b, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

DWORD Get32(const Bytes& b, size_t at) {
  // The top byte is widened to DWORD before the shift; as a promoted int, a value such as 0xF8
  // would be shifted into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}

// A new record as the file holds it.
Bytes NewRecord(DWORD room, BYTE face) {
  // Starting from zeros means that each byte not set below is expected to be zero, so a comparison
  // with this record also checks the padding and the unused fields.
  Bytes b(360, 0);
  Put32(b, 0, 60);
  Put32(b, 4, 0xF800003F);
  Put32(b, 12, 240);
  Put32(b, 20, 0x86);
  b[25] = 0xFA;
  const BYTE songti[] = {0xCB, 0xCE, 0xCC, 0xE5};
  std::memcpy(&b[26], songti, sizeof songti);
  b[61] = face;
  b[322] = b[323] = b[324] = 1;
  Put32(b, 328, room);
  Put32(b, 340, 1);
  return b;
}

// Eight bytes precede the records: the record size, a two-letter tag and two zero bytes. Record n
// therefore starts at 8 + n * recordSize.
Bytes Header(DWORD recordSize, const char* tag = "IM") {
  Bytes b(8, 0);
  Put32(b, 0, recordSize);
  b[4] = static_cast<BYTE>(tag[0]);
  b[5] = static_cast<BYTE>(tag[1]);
  return b;
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// Gives each test its own data root with folders for two users. Two user numbers matter: the
// host's signed-in user decides which file a load reads, while m_MyUin decides where a save goes,
// so tests that save without loading first set m_MyUin themselves.
class RoomSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "roomset-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer; scratch_
    // takes the finished name afterwards.
    ASSERT_NE(nullptr, ::mkdtemp(templ.data()));
    scratch_ = templ;
    plat::SetDataRoot(scratch_);
    host_.SetRootDir(scratch_ + "\\");
    for (DWORD uin : {70001u, 70002u}) fs::create_directories(Folder(uin));
    SignIn(70001);
    // New records take their face from here, which is why the expected ones are built with 17.
    plugin_.m_MyFace = 17;
  }
  void TearDown() override {
    plat::SetDataRoot("");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    fs::remove_all(scratch_, ec);
  }

  std::string Folder(DWORD uin) const { return scratch_ + "/" + std::to_string(uin); }
  std::string File(DWORD uin) const { return Folder(uin) + "/RoomSet.db"; }
  void SignIn(DWORD uin) {
    IMContact me;
    me.number = uin;
    host_.SetMyInfo(me);
  }
  Bytes Read(DWORD uin) const {
    std::ifstream in(File(uin), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Write(DWORD uin, const Bytes& bytes) const {
    std::ofstream out(File(uin), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Returns a copy, so a test can change it freely; the plug-in sees the change once it is passed
  // to SaveRoomSettings.
  RoomSettingsRecord Get(DWORD room) {
    RoomSettingsRecord r;
    plugin_.GetRoomSettings(room, &r);
    return r;
  }

  std::string scratch_;
  RecordingHost host_;
  IMPTPChatPlugin plugin_;
};

TEST_F(RoomSettingsFile, NewRecordHoldsTheStockValues) {
  EXPECT_EQ(Get(9).ToBytes(), NewRecord(9, 17));
  // Asking for an unknown room must not add it to the map, or the next save would write rooms that
  // nobody saved.
  EXPECT_TRUE(plugin_.m_RoomSettings.empty());
}

TEST_F(RoomSettingsFile, SavesWriteEveryRoomInAscendingOrder) {
  plugin_.m_MyUin = 70001;
  // Room 7 is saved before room 3, so the ascending order in the file cannot come from the order
  // of the saves.
  plugin_.SaveRoomSettings(7, Get(7));
  plugin_.SaveRoomSettings(3, Get(3));
  const Bytes file = Read(70001);
  ASSERT_EQ(file.size(), 728u);
  Bytes expected = {0x68, 0x01, 0x00, 0x00, 0x49, 0x4D, 0x00, 0x00};
  Append(expected, NewRecord(3, 17));
  Append(expected, NewRecord(7, 17));
  EXPECT_EQ(file, expected);
  // The first record's room number lies at 8 + 328 = 336.
  EXPECT_EQ(Bytes(file.begin() + 336, file.begin() + 340), (Bytes{3, 0, 0, 0}));
}

TEST_F(RoomSettingsFile, SavedFontAndOptionByteReachEveryRoom) {
  plugin_.m_MyUin = 70001;
  plugin_.SaveRoomSettings(7, Get(7));
  RoomSettingsRecord changed = Get(3);
  changed.font.yHeight = 300;
  changed.font.dwEffects = CFE_BOLD;
  // strcpy writes just the name and its terminator; clearing the array first gives the remaining
  // bytes a known value for the bytewise comparison of the font.
  std::memset(changed.font.szFaceName, 0, sizeof changed.font.szFaceName);
  std::strcpy(changed.font.szFaceName, "Arial");
  changed.sharedOption = 5;
  plugin_.SaveRoomSettings(3, changed);
  const Bytes changedBytes = changed.ToBytes();
  const Bytes font(changedBytes.begin(), changedBytes.begin() + 60);

  // Room 3 was saved with the change, room 7 before it, and room 99 never; all three must return
  // the shared font and option.
  for (DWORD room : {3u, 7u, 99u}) {
    const Bytes got = Get(room).ToBytes();
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 60), font) << room;
    EXPECT_EQ(got[332], 5) << room;
  }
  const Bytes file = Read(70001);
  ASSERT_EQ(file.size(), 728u);
  // The two records start at 8 and at 8 + 360 = 368.
  for (size_t at : {8u, 368u}) {
    EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + 60), font) << at;
    EXPECT_EQ(Get32(file, at + 12), 300u);
    EXPECT_EQ(file[at + 332], 5) << at;
  }
  // Room 7's own record keeps its own values beyond the shared ones.
  EXPECT_EQ(plugin_.m_RoomSettings[7].sharedOption, 0);
}

TEST_F(RoomSettingsFile, MessageModeAndMediaFlag) {
  // Room 4 has not been saved yet, so these answers come from the stock values.
  EXPECT_EQ(plugin_.PluginMsgMode(4), 0u);
  EXPECT_EQ(plugin_.PluginMsgMedia(4), 1u);
  EXPECT_EQ(Get(4).msgMode, 0);
  EXPECT_EQ(Get(4).mediaNotice, 1u);

  plugin_.m_MyUin = 70001;
  RoomSettingsRecord r = Get(4);
  r.msgMode = 3;
  r.mediaNotice = 0;
  plugin_.SaveRoomSettings(4, r);
  EXPECT_EQ(plugin_.PluginMsgMode(4), 3u);
  EXPECT_EQ(plugin_.PluginMsgMedia(4), 0u);
  const Bytes file = Read(70001);
  ASSERT_EQ(file.size(), 368u);
  EXPECT_EQ(file[8 + 333], 3);
  EXPECT_EQ(Get32(file, 8 + 340), 0u);
}

TEST_F(RoomSettingsFile, ReloadKeepsRoomsAlreadyInTheMap) {
  Bytes file = Header(360);
  Bytes three = NewRecord(3, 1);
  three[333] = 1;
  three[332] = 4;
  Bytes five = NewRecord(5, 1);
  Put32(five, 356, 12);
  Append(file, three);
  Append(file, five);
  Write(70001, file);

  plugin_.m_RoomSettings[3] = RoomSettingsRecord::MakeNew(3, 0);
  plugin_.m_RoomSettings[3].msgMode = 2;
  IMMessage userChanged(18, 0, 0, 0, nullptr, nullptr, 0);
  plugin_.OnHostMessage(&userChanged);
  ASSERT_EQ(plugin_.m_RoomSettings.size(), 2u);
  // The file says 1 for room 3, but the value already in memory wins.
  EXPECT_EQ(plugin_.PluginMsgMode(3), 2u);
  EXPECT_EQ(plugin_.m_RoomSettings[5].giftCount, 12u);
  // Only room 3's record in the file holds 4, so the shared option is taken from the file even
  // though that room's map entry is kept.
  EXPECT_EQ(plugin_.m_SharedOption, 4);
  EXPECT_STREQ(plugin_.m_CurFont.szFaceName, "宋体");
  EXPECT_EQ(Read(70001), file);  // reading leaves the file as it was
}

// Files the reload takes whole, in part or not at all.
TEST_F(RoomSettingsFile, ReloadReadsWhatTheHeaderAllows) {
  Bytes wide = NewRecord(11, 2);
  Put32(wide, 356, 7);
  wide.resize(400, 0xEE);  // a longer record: the tail is not ours
  Bytes wideFile = Header(400);
  Append(wideFile, wide);
  Append(wideFile, wide);
  // The second record starts at 8 + 400, so its room number is found only if the reader steps by
  // the header's size and not by 360.
  Put32(wideFile, 8 + 400 + 328, 12);

  Bytes cut = Header(360);
  Append(cut, NewRecord(21, 0));
  Append(cut, NewRecord(22, 0));
  Bytes third = NewRecord(23, 0);
  cut.insert(cut.end(), third.begin(), third.begin() + 100);

  Bytes narrow = Header(340);
  Bytes shortRecord = NewRecord(31, 0);
  shortRecord.resize(340);
  // Offset 336 is the last whole field inside 340 bytes. The media flag at 340 falls outside and
  // must read as zero, not as the stock value 1.
  Put32(shortRecord, 336, 1);
  Append(narrow, shortRecord);

  Bytes badTag = Header(360, "XX");
  Append(badTag, NewRecord(41, 0));
  Bytes zeroSize = Header(0);
  Append(zeroSize, NewRecord(42, 0));
  // The file is 368 bytes long, so not even one record of the announced size fits.
  Bytes hugeSize = Header(70000);
  Append(hugeSize, NewRecord(43, 0));

  struct Case {
    const char* name;
    Bytes file;
    std::vector<DWORD> rooms;
  };
  const std::vector<Case> cases = {
      {"record size 400", wideFile, {11, 12}},
      {"cut inside the last record", cut, {21, 22}},
      {"record size 340", narrow, {31}},
      {"tag XX", badTag, {}},
      {"record size 0", zeroSize, {}},
      {"record size 70000", hugeSize, {}},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, because a reload for the same user keeps the rooms already in
    // the map.
    IMPTPChatPlugin plugin;
    Write(70001, c.file);
    plugin.LoadRoomSettings();
    std::vector<DWORD> rooms;
    for (const auto& [id, record] : plugin.m_RoomSettings) rooms.push_back(id);
    EXPECT_EQ(rooms, c.rooms) << c.name;
    EXPECT_EQ(Read(70001), c.file) << c.name;
  }

  IMPTPChatPlugin plugin;
  Write(70001, wideFile);
  plugin.LoadRoomSettings();
  // A 400-byte record must come back as the known 360 bytes, with none of the 0xEE tail.
  Bytes expected = NewRecord(11, 2);
  Put32(expected, 356, 7);
  EXPECT_EQ(plugin.m_RoomSettings[11].ToBytes(), expected);

  Write(70001, narrow);
  IMPTPChatPlugin narrowPlugin;
  narrowPlugin.LoadRoomSettings();
  EXPECT_EQ(narrowPlugin.m_RoomSettings[31].mediaNotice, 0u);  // beyond the record: zero
  EXPECT_EQ(narrowPlugin.m_RoomSettings[31].sendKey, 1u);
}

TEST_F(RoomSettingsFile, ReloadCreatesAMissingFileEmpty) {
  ASSERT_FALSE(fs::exists(File(70001)));
  plugin_.LoadRoomSettings();
  ASSERT_TRUE(fs::exists(File(70001)));
  // No header is written yet; the file gets one with the first save.
  EXPECT_EQ(fs::file_size(File(70001)), 0u);
  EXPECT_TRUE(plugin_.m_RoomSettings.empty());
}

TEST_F(RoomSettingsFile, AnotherUserStartsFromTheirOwnRooms) {
  Bytes first = Header(360);
  Bytes three = NewRecord(3, 1);
  three[332] = 6;
  Append(first, three);
  Write(70001, first);
  plugin_.LoadRoomSettings();
  ASSERT_EQ(plugin_.m_RoomSettings.count(3), 1u);

  // The same user again keeps the map.
  plugin_.m_RoomSettings[3].msgMode = 2;
  plugin_.LoadRoomSettings();
  EXPECT_EQ(plugin_.PluginMsgMode(3), 2u);

  SignIn(70002);
  plugin_.m_MyUin = 70001;  // the last room window was the first user's
  // The load goes by the signed-in user 70002, despite the old m_MyUin, and must drop the first
  // user's rooms, shared option and font.
  plugin_.LoadRoomSettings();
  EXPECT_TRUE(plugin_.m_RoomSettings.empty());
  EXPECT_EQ(plugin_.m_SharedOption, 0);
  EXPECT_EQ(plugin_.m_CurFont.szFaceName[0], '\0');
  EXPECT_EQ(Get(3).sharedOption, 0);

  // After that load, saves go to 70002 as well; the first user's file stays byte for byte the
  // same.
  plugin_.SaveRoomSettings(8, Get(8));
  EXPECT_EQ(Read(70001), first);
  Bytes second = Header(360);
  Append(second, NewRecord(8, 17));
  EXPECT_EQ(Read(70002), second);
}

TEST_F(RoomSettingsFile, UserFolderIsTheUnsignedNumber) {
  // Printed as a signed 32-bit number this would be -1294967296, and the save would miss this
  // folder.
  fs::create_directories(Folder(3000000000u));
  plugin_.m_MyUin = 3000000000u;
  plugin_.SaveRoomSettings(1, Get(1));
  EXPECT_EQ(fs::file_size(File(3000000000u)), 368u);
}

TEST_F(RoomSettingsFile, AUserWithoutAFolderYetGetsOne) {
  ASSERT_FALSE(fs::exists(Folder(70003)));
  plugin_.m_MyUin = 70003;
  plugin_.SaveRoomSettings(4, Get(4));
  Bytes expected = Header(360);
  Append(expected, NewRecord(4, 17));
  EXPECT_EQ(Read(70003), expected);
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder(70003)), fs::directory_iterator()), 1);
}

TEST_F(RoomSettingsFile, AWriteThatCannotFinishKeepsThePreviousFileWhole) {
  plugin_.m_MyUin = 70001;
  plugin_.SaveRoomSettings(7, Get(7));
  const Bytes before = Read(70001);
  ASSERT_EQ(before.size(), 368u);
  // The new content cannot be put down beside the file.
  fs::create_directories(File(70001) + ".tmp");
  plugin_.SaveRoomSettings(3, Get(3));
  EXPECT_EQ(Read(70001), before);
  EXPECT_EQ(plugin_.m_RoomSettings.size(), 2u) << "the map keeps the change";
  fs::remove(File(70001) + ".tmp");
  plugin_.SaveRoomSettings(3, Get(3));
  // With the obstacle gone both rooms are written: 8 + 2 * 360 = 728.
  EXPECT_EQ(Read(70001).size(), 728u);
}

TEST_F(RoomSettingsFile, WithoutAUserNothingIsWritten) {
  // With the folder in place, a missing file cannot be blamed on a missing folder.
  fs::create_directories(Folder(0));
  plugin_.m_MyUin = 0;
  plugin_.SaveRoomSettings(1, Get(1));
  EXPECT_EQ(plugin_.m_RoomSettings.size(), 1u);
  SignIn(0);
  plugin_.LoadRoomSettings();
  EXPECT_FALSE(fs::exists(File(0)));
  // Loading with user number 0 also leaves the map as it was, unlike a change to another real
  // user.
  EXPECT_EQ(plugin_.m_RoomSettings.size(), 1u);
}

}  // namespace
