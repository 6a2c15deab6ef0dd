// The per-user record database on real Berkeley DB files in a scratch folder.
#include <gtest/gtest.h>

#include <db.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "client/core/UserDB.h"
#include "platform/sys/Path.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

// A scratch program folder with one account folder, set as the data folder.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corerecords-XXXXXX";
    // mkdtemp replaces the X's in place, which is why the name is a writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    plat::SetProgramFolder(root_.string());
    account_ = root_ / "12345";
    fs::create_directories(account_);
    // The path joins a POSIX root to backslash separators. The storage code has to resolve it to
    // the same folder as account_, where the tests look for the files.
    SetDataFolder((root_.string() + "\\12345\\").c_str());
  }
  void TearDown() override {
    // Both settings outlive the fixture object, so they are cleared before the folder they name is
    // removed.
    SetDataFolder("");
    plat::SetProgramFolder("");
    fs::remove_all(root_);
  }

  // The raw value stored under `key` in `file` of the account folder.
  Bytes RawValue(const char* file, DWORD key) {
    // Reads through Berkeley DB directly, so the stored bytes are checked without help from the
    // record code. Open flags of 0 create nothing: a missing file or key gives an empty result.
    DB* db = nullptr;
    EXPECT_EQ(db_create(&db, nullptr, 0), 0);
    Bytes value;
    std::string path = (account_ / file).string();
    if (db->open(db, nullptr, path.c_str(), nullptr, DB_HASH, 0, 0600) == 0) {
      // The key is spelled out low byte first, so the lookup does not depend on the byte order of
      // the machine.
      BYTE k[4] = {BYTE(key), BYTE(key >> 8), BYTE(key >> 16), BYTE(key >> 24)};
      DBT dk, dv;
      // Berkeley DB expects a DBT's unused fields, its flags among them, to be zero.
      std::memset(&dk, 0, sizeof dk);
      std::memset(&dv, 0, sizeof dv);
      dk.data = k;
      dk.size = 4;
      if (db->get(db, nullptr, &dk, &dv, 0) == 0) {
        // The returned memory belongs to the handle, so the value is copied before the close.
        const BYTE* p = static_cast<const BYTE*>(dv.data);
        value.assign(p, p + dv.size);
      }
    }
    // Runs after a failed open too, because a handle from db_create has to be closed in either
    // case.
    db->close(db, 0);
    return value;
  }

  fs::path root_;
  fs::path account_;
};

// Gives each message the same time, so the newest-first order the tests expect cannot come from
// the time field; it has to follow the order of saving.
NuqMsg Message(DWORD peer, BYTE type, const std::string& text) {
  NuqMsg m;
  m.type = type;
  m.peer = peer;
  m.direction = MSG_DIR_RECEIVED;
  m.time = 1700000000;
  m.text = text;
  return m;
}

std::vector<std::string> Texts(const RecordList<NuqMsg>& list) {
  std::vector<std::string> texts;
  for (const auto& m : list) texts.push_back(m->text);
  return texts;
}

// The loader's result is dropped, so a peer without messages shows up as an empty list. A limit of
// 0 means no limit.
std::vector<std::string> PeerTexts(DWORD uin, int limit = 0) {
  RecordList<NuqMsg> list;
  LoadPeerMessageRecords(uin, list, limit);
  return Texts(list);
}

using Texts3 = std::vector<std::string>;

TEST_F(StorageTest, MessagesAreNewestFirstWithLimitsAndPositions) {
  for (const char* text : {"first", "second", "third"}) {
    NuqMsg m = Message(777, 1, text);
    ASSERT_TRUE(SaveMessageRecord(m));
  }
  // A second peer in the same file, to show at the end that deleting 777's messages leaves it
  // alone.
  NuqMsg other = Message(888, 0, "other peer");
  ASSERT_TRUE(SaveMessageRecord(other));

  // A positive limit keeps that many of the newest messages; zero and negative limits return them
  // all.
  EXPECT_EQ(PeerTexts(777, 1), Texts3{"third"});
  EXPECT_EQ(PeerTexts(777, 2), (Texts3{"third", "second"}));
  EXPECT_EQ(PeerTexts(777, 0), (Texts3{"third", "second", "first"}));
  EXPECT_EQ(PeerTexts(777, -1), (Texts3{"third", "second", "first"}));

  // Positions count from 0 at the newest message, so with three stored, 3 is one past the oldest:
  // it is refused and nothing is deleted.
  EXPECT_FALSE(DeleteMessageRecordAt(777, 3));
  EXPECT_EQ(PeerTexts(777), (Texts3{"third", "second", "first"}));
  EXPECT_TRUE(DeleteMessageRecordAt(777, 1));
  EXPECT_EQ(PeerTexts(777), (Texts3{"third", "first"}));
  // A negative position acts as 0 and removes the newest message, here "third".
  EXPECT_TRUE(DeleteMessageRecordAt(777, -5));
  EXPECT_EQ(PeerTexts(777), Texts3{"first"});

  // Without a position, all of the peer's remaining messages go. After that, loading and both
  // kinds of delete return false for this peer.
  EXPECT_TRUE(DeleteMessageRecord(777));
  RecordList<NuqMsg> list;
  list.push_back(std::make_unique<NuqMsg>());  // loaders never clear the caller's list
  EXPECT_FALSE(LoadPeerMessageRecords(777, list, 0));
  EXPECT_EQ(list.size(), 1u);
  EXPECT_FALSE(DeleteMessageRecord(777));
  EXPECT_FALSE(DeleteMessageRecordAt(777, 0));
  EXPECT_EQ(PeerTexts(888), Texts3{"other peer"});
}

TEST_F(StorageTest, SystemMessagesShareKeyZero) {
  // Two routes lead to key 0: a message of type 3 from an ordinary number, and a message of type 1
  // from SYSTEM_UIN. Neither can be found under its own sender's number afterwards.
  NuqMsg notice = Message(4242, 3, "verification");
  NuqMsg fromSystem = Message(SYSTEM_UIN, 1, "broadcast");
  ASSERT_TRUE(SaveMessageRecord(notice));
  ASSERT_TRUE(SaveMessageRecord(fromSystem));
  EXPECT_EQ(PeerTexts(0), (Texts3{"broadcast", "verification"}));
  EXPECT_TRUE(PeerTexts(4242).empty());
  EXPECT_TRUE(PeerTexts(SYSTEM_UIN).empty());
}

TEST_F(StorageTest, ContactsSkipTheReservedKeys) {
  // Contacts share their file with the own user's record, the options and the list layout. Loading
  // contacts must leave those out, and they must still load through their own functions.
  NuqUser me;
  me.uin = 12345;
  me.passwordDigest = "d47674ac2c7e54972b55dccb0338e717";
  NuqOption option;
  NuqContact layout;  // any record serves as the list layout here
  layout.nickname = "layout";
  NuqContact a, b;
  a.uin = 100;
  a.nickname = "a-old";
  b.uin = 0xFFFFFFF0;  // the last key that counts as a contact
  b.nickname = "b";
  NuqContact reserved;
  // This lies above 0xFFFFFFF0, so the record can be saved but is not listed as a contact.
  reserved.uin = 0xFFFFFFF5;
  ASSERT_TRUE(SaveMyInfoRecord(me));
  ASSERT_TRUE(SaveOptionRecord(option));
  ASSERT_TRUE(SaveListLayoutRecord(layout));
  ASSERT_TRUE(SaveContactRecord(a));
  a.nickname = "a";
  ASSERT_TRUE(SaveContactRecord(a));  // replaces
  ASSERT_TRUE(SaveContactRecord(b));
  ASSERT_TRUE(SaveContactRecord(reserved));

  RecordList<NuqContact> contacts;
  ASSERT_TRUE(LoadContactRecords(contacts));
  std::set<std::string> names;
  for (const auto& c : contacts) names.insert(c->nickname);
  EXPECT_EQ(names, (std::set<std::string>{"a", "b"}));
  // The set above ignores order, but it would also hide a duplicate; the count catches that.
  EXPECT_EQ(contacts.size(), 2u);

  NuqUser meBack;
  ASSERT_TRUE(LoadMyInfoRecord(meBack));
  EXPECT_EQ(meBack.passwordDigest, me.passwordDigest);
  NuqContact layoutBack;
  ASSERT_TRUE(LoadListLayoutRecord(layoutBack));
  EXPECT_EQ(layoutBack.nickname, "layout");

  EXPECT_TRUE(DeleteContactRecord(100));
  // The first delete removed the record, so the second finds nothing and returns false.
  EXPECT_FALSE(DeleteContactRecord(100));
  contacts.clear();
  ASSERT_TRUE(LoadContactRecords(contacts));
  EXPECT_EQ(contacts.size(), 1u);
}

TEST_F(StorageTest, StoredValueIsTheRecordUnderALittleEndianKey) {
  NuqMediaList item;
  // The id is both the key and the first field of the value: 4 3 2 1, then mediaValue as 5 0 0 0,
  // then the name with a count of 3 that includes its NUL.
  item.id = 0x01020304;
  item.mediaValue = 5;
  item.name = "ab";
  ASSERT_TRUE(SaveMediaListRecord(item));
  EXPECT_EQ(RawValue(PLAY_MEDIA_LIST_DB, 0x01020304), (Bytes{4, 3, 2, 1, 5, 0, 0, 0, 3, 0, 'a', 'b', 0}));
}

TEST_F(StorageTest, OptionsOfANewAccountAreAbsent) {
  NuqOption option;
  // The load finds no record, yet opening the file for it has already created user.db.
  EXPECT_FALSE(LoadOptionRecord(option));
  EXPECT_TRUE(fs::exists(account_ / "user.db"));
}

TEST_F(StorageTest, ServerListCountAgreesWithItsEntries) {
  std::vector<DWORD> many;
  // The count is stored in one byte, so at most 255 of these 300 addresses can be kept.
  for (DWORD i = 1; i <= 300; ++i) many.push_back(0x0A000000 + i);
  ASSERT_TRUE(SaveDetectedServers(many));
  Bytes raw = RawValue(DETECTED_IP_DB, 0xFFFFFFFE);
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(raw[0], 255);
  // One count byte and 255 addresses of four bytes make 1021 bytes. A count that disagreed with
  // the entries would make a reader run past the end or stop early.
  EXPECT_EQ(raw.size(), 1u + 4u * raw[0]);
  EXPECT_EQ(Bytes(raw.begin() + 1, raw.begin() + 5), (Bytes{1, 0, 0, 0x0A}));

  std::vector<DWORD> back;
  ASSERT_TRUE(LoadDetectedServers(back));
  EXPECT_EQ(back.size(), size_t{raw[0]});
  // The first 255 stay in their order, and the last 45 are dropped.
  EXPECT_EQ(back, std::vector<DWORD>(many.begin(), many.begin() + 255));

  // The zero is stored and counted, giving three raw entries, but loading skips it and returns
  // two.
  ASSERT_TRUE(SaveDetectedServers({0x7F000001, 0, 0x7F000002}));
  EXPECT_EQ(RawValue(DETECTED_IP_DB, 0xFFFFFFFE), (Bytes{3, 1, 0, 0, 0x7F, 0, 0, 0, 0, 2, 0, 0, 0x7F}));
  back.clear();
  ASSERT_TRUE(LoadDetectedServers(back));
  EXPECT_EQ(back, (std::vector<DWORD>{0x7F000001, 0x7F000002}));  // 0 means no address

  // An empty list is still a record, a single count byte of 0, so loading it succeeds and adds
  // nothing.
  ASSERT_TRUE(SaveDetectedServers({}));
  EXPECT_EQ(RawValue(DETECTED_IP_DB, 0xFFFFFFFE), Bytes{0});
  back.clear();
  EXPECT_TRUE(LoadDetectedServers(back));
  EXPECT_TRUE(back.empty());
}

// Writes nothing, like the game-room list's layout.
class EmptyRecord final : public DBSerialize {
 public:
  void save(DBOutStream&) override {}
  void load(DBInStream&) override {}
};

TEST_F(StorageTest, ARecordThatWritesNothingIsNotStored) {
  EmptyRecord empty;
  // With no bytes to store, the save returns false, though it may still create the file; the
  // game-room case in FileCases relies on that.
  EXPECT_FALSE(SaveGameRoomListRecord(empty));
  EXPECT_FALSE(SaveMiniRoomListRecord(empty));
  EXPECT_TRUE(RawValue(GAMEROOM_DB, 0xFFFFFFFE).empty());
}

// For every file and every operation that can create it: a fresh account
// whose file that operation creates, then the file's whole round trip.
struct FileCase {
  // The name is relative to the account folder.
  const char* file;
  // Pairs a label for failure messages with an operation. The operations drop their results, since
  // some of them, such as deleting a record from a new file, have nothing to work on.
  std::vector<std::pair<const char*, std::function<void()>>> creators;
  // Has to hold whatever the creator left behind. For example, "save contact" leaves contact 5,
  // which the round trip overwrites, so it still counts one contact.
  std::function<void()> roundTrip;
};

std::vector<FileCase> FileCases() {
  // These builders are locals, so the lambdas below capture them by copy; references would dangle
  // once the function returns.
  auto express = [](DWORD id, const char* tip) {
    NuqUserExpress e;
    e.id = id;
    e.tip = tip;
    return e;
  };
  auto media = [](DWORD id, const char* name) {
    NuqUserMedia m;
    m.id = id;
    m.name = name;
    return m;
  };
  auto item = [](DWORD id, const char* name) {
    NuqMediaList m;
    m.id = id;
    m.name = name;
    return m;
  };
  auto game = [](DWORD id, const char* name) {
    NuqGameRoomInfo g;
    g.id = id;
    g.name = name;
    return g;
  };
  return {
      {MSG_DB,
       {{"save", [] { NuqMsg m = Message(9, 1, "x"); SaveMessageRecord(m); DeleteMessageRecord(9); }},
        {"delete", [] { DeleteMessageRecord(9); }},
        {"delete at", [] { DeleteMessageRecordAt(9, 0); }},
        {"load", [] { RecordList<NuqMsg> l; LoadPeerMessageRecords(9, l, 0); }}},
       [] {
         // Messages add up under a peer and do not replace each other. That is why the "save"
         // creator deletes its own message again: otherwise three texts would be listed here.
         NuqMsg a = Message(9, 1, "older"), b = Message(9, 1, "newer");
         ASSERT_TRUE(SaveMessageRecord(a));
         ASSERT_TRUE(SaveMessageRecord(b));
         EXPECT_EQ(PeerTexts(9), (Texts3{"newer", "older"}));
         EXPECT_TRUE(DeleteMessageRecordAt(9, 1));
         EXPECT_EQ(PeerTexts(9), Texts3{"newer"});
       }},
      {USER_DB,
       {{"load options", [] { NuqOption o; LoadOptionRecord(o); }},
        {"load own user", [] { NuqUser u; LoadMyInfoRecord(u); }},
        {"load layout", [] { NuqContact c; LoadListLayoutRecord(c); }},
        {"load contacts", [] { RecordList<NuqContact> l; LoadContactRecords(l); }},
        {"delete contact", [] { DeleteContactRecord(5); }},
        {"save contact", [] { NuqContact c; c.uin = 5; SaveContactRecord(c); }},
        {"save options", [] { NuqOption o; SaveOptionRecord(o); }}},
       [] {
         NuqContact c;
         c.uin = 5;
         c.nickname = "old";
         ASSERT_TRUE(SaveContactRecord(c));
         c.nickname = "new";
         ASSERT_TRUE(SaveContactRecord(c));
         NuqOption o;
         o.idleMinutes = 7;
         ASSERT_TRUE(SaveOptionRecord(o));
         NuqUser u;
         u.nickname = "me";
         ASSERT_TRUE(SaveMyInfoRecord(u));
         RecordList<NuqContact> l;
         ASSERT_TRUE(LoadContactRecords(l));
         // The file now also holds options and the own user's record, and neither may be counted
         // as a contact.
         ASSERT_EQ(l.size(), 1u);
         EXPECT_EQ(l[0]->nickname, "new");
         NuqOption ob;
         ASSERT_TRUE(LoadOptionRecord(ob));
         EXPECT_EQ(ob.idleMinutes, 7u);
         NuqUser ub;
         ASSERT_TRUE(LoadMyInfoRecord(ub));
         EXPECT_EQ(ub.nickname, "me");
       }},
      {USER_EXPRESS_DB,
       {{"load", [] { RecordList<NuqUserExpress> l; LoadUserExpressRecords(0, l); }},
        {"save", [=] { NuqUserExpress e = express(3, "x"); SaveUserExpressRecord(e); }},
        {"delete", [] { DeleteUserExpressRecord(3); }}},
       [=] {
         // The second save under id 3 replaces the first and id 4 is deleted again, so one record
         // with the tip "new" remains.
         NuqUserExpress a = express(3, "old"), b = express(3, "new"), c = express(4, "other");
         ASSERT_TRUE(SaveUserExpressRecord(a));
         ASSERT_TRUE(SaveUserExpressRecord(b));
         ASSERT_TRUE(SaveUserExpressRecord(c));
         EXPECT_TRUE(DeleteUserExpressRecord(4));
         RecordList<NuqUserExpress> l;
         ASSERT_TRUE(LoadUserExpressRecords(0, l));
         ASSERT_EQ(l.size(), 1u);
         EXPECT_EQ(l[0]->tip, "new");
       }},
      {USER_MEDIA_DB,
       {{"load", [] { RecordList<NuqUserMedia> l; LoadUserMediaRecords(0, l); }},
        {"save", [=] { NuqUserMedia m = media(3, "x"); SaveUserMediaRecord(m); }},
        {"delete", [] { DeleteUserMediaRecord(3); }}},
       [=] {
         NuqUserMedia a = media(3, "old"), b = media(3, "new");
         ASSERT_TRUE(SaveUserMediaRecord(a));
         ASSERT_TRUE(SaveUserMediaRecord(b));
         RecordList<NuqUserMedia> l;
         ASSERT_TRUE(LoadUserMediaRecords(0, l));
         ASSERT_EQ(l.size(), 1u);
         EXPECT_EQ(l[0]->name, "new");
       }},
      {PLAY_MEDIA_LIST_DB,
       {{"load", [] { RecordList<NuqMediaList> l; LoadMediaListRecords(0, l); }},
        {"save", [=] { NuqMediaList m = item(3, "x"); SaveMediaListRecord(m); }},
        {"delete", [] { DeleteMediaListRecord(3); }}},
       [=] {
         NuqMediaList a = item(3, "old"), b = item(3, "new");
         ASSERT_TRUE(SaveMediaListRecord(a));
         ASSERT_TRUE(SaveMediaListRecord(b));
         RecordList<NuqMediaList> l;
         ASSERT_TRUE(LoadMediaListRecords(0, l));
         ASSERT_EQ(l.size(), 1u);
         EXPECT_EQ(l[0]->name, "new");
       }},
      {GAMEROOM_DB,
       {{"load", [] { RecordList<NuqGameRoomInfo> l; LoadGameRoomRecords(l); }},
        {"save list", [] { EmptyRecord e; SaveGameRoomListRecord(e); }},
        {"delete", [] { DeleteGameRoomRecord(3); }}},
       [=] {
         NuqGameRoomInfo a = game(3, "old"), b = game(3, "new");
         // The list layout shares the file with the rooms, under 0xFFFFFFFE, and must not be
         // loaded as a room.
         NuqGameRoomInfo layout = game(0xFFFFFFFE, "layout");
         ASSERT_TRUE(SaveRecord(GAMEROOM_DB, a, 3, false));
         ASSERT_TRUE(SaveRecord(GAMEROOM_DB, b, 3, true));  // the file's own setting wins
         ASSERT_TRUE(SaveRecord(GAMEROOM_DB, layout, 0xFFFFFFFE, false));
         RecordList<NuqGameRoomInfo> l;
         ASSERT_TRUE(LoadGameRoomRecords(l));
         // The two saves under key 3 differ in their last argument, yet they end as one room
         // holding the newer value.
         ASSERT_EQ(l.size(), 1u);
         EXPECT_EQ(l[0]->name, "new");
         EXPECT_TRUE(DeleteGameRoomRecord(3));
       }},
      {MINIROOM_DB,
       {{"save list", [] { NuqMiniRoomInfo m; m.name = "x"; SaveMiniRoomListRecord(m); }},
        {"delete", [] { DeleteRecord(MINIROOM_DB, 0xFFFFFFFE); }}},
       [] {
         NuqMiniRoomInfo m;
         m.name = "rooms";
         ASSERT_TRUE(SaveMiniRoomListRecord(m));
         NuqMiniRoomInfo back;
         // The list is saved by its own function but read back by key, which fixes the key it is
         // stored under.
         ASSERT_TRUE(LoadRecord(MINIROOM_DB, 0xFFFFFFFE, back));
         EXPECT_EQ(back.name, "rooms");
       }},
      {DETECTED_IP_DB,
       {{"load", [] { std::vector<DWORD> l; LoadDetectedServers(l); }},
        {"save", [] { SaveDetectedServers({1}); }}},
       [] {
         ASSERT_TRUE(SaveDetectedServers({5, 6}));
         // The new list replaces the old one as a whole, so 5 and 6 are gone.
         ASSERT_TRUE(SaveDetectedServers({7}));
         std::vector<DWORD> l;
         ASSERT_TRUE(LoadDetectedServers(l));
         EXPECT_EQ(l, std::vector<DWORD>{7});
       }},
  };
}

TEST_F(StorageTest, EveryFileWorksWhicheverOperationCreatedIt) {
  for (const FileCase& fc : FileCases()) {
    for (const auto& [name, create] : fc.creators) {
      SCOPED_TRACE(std::string(fc.file) + " created by " + name);
      // Wiping the account folder makes sure that this creator, and not an earlier one, makes the
      // file.
      fs::remove_all(account_);
      fs::create_directories(account_);
      create();
      // Loads and deletes have to create the file as well, even when they find no record in it.
      ASSERT_TRUE(fs::exists(account_ / fc.file));
      // A failed ASSERT inside the round trip leaves just that lambda, so the loop goes on to the
      // next creator. The trace above tells which pair failed.
      fc.roundTrip();
    }
  }
}

TEST_F(StorageTest, GarbageFilesFailTheirLoads) {
  std::string junk;
  // A fixed formula gives the same junk on each run; it begins 7, 138, 13.
  for (int i = 0; i < 9000; ++i) junk.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  for (const char* file : {MSG_DB, USER_DB, USER_EXPRESS_DB, GAMEROOM_DB, DETECTED_IP_DB}) {
    std::ofstream(account_ / file, std::ios::binary) << junk;
  }
  RecordList<NuqMsg> msgs;
  EXPECT_FALSE(LoadPeerMessageRecords(1, msgs, 0));
  NuqMsg m = Message(1, 1, "x");
  EXPECT_FALSE(SaveMessageRecord(m));
  EXPECT_FALSE(DeleteMessageRecordAt(1, 0));
  NuqOption o;
  EXPECT_FALSE(LoadOptionRecord(o));
  NuqUser u;
  EXPECT_FALSE(LoadMyInfoRecord(u));
  RecordList<NuqContact> contacts;
  EXPECT_FALSE(LoadContactRecords(contacts));
  RecordList<NuqUserExpress> express;
  EXPECT_FALSE(LoadUserExpressRecords(0, express));
  RecordList<NuqGameRoomInfo> games;
  EXPECT_FALSE(LoadGameRoomRecords(games));
  std::vector<DWORD> servers;
  EXPECT_FALSE(LoadDetectedServers(servers));
  // A failed load must not leave partial entries in the caller's list.
  EXPECT_TRUE(msgs.empty() && contacts.empty() && express.empty() && games.empty() && servers.empty());
}

// A database that is sound but whose values are damaged loads them leniently.
TEST_F(StorageTest, DamagedValuesLoadWithDefaults) {
  NuqUserExpress shortOne;
  shortOne.id = 1;
  ASSERT_TRUE(SaveUserExpressRecord(shortOne));
  DB* db = nullptr;
  ASSERT_EQ(db_create(&db, nullptr, 0), 0);
  std::string path = (account_ / USER_DB).string();
  // The file is made here with Berkeley DB itself, so that a value the record code would not write
  // can be put in it.
  ASSERT_EQ(db->open(db, nullptr, path.c_str(), nullptr, DB_HASH, DB_CREATE, 0600), 0);
  BYTE key[4] = {0x39, 0x30, 0, 0};  // 12345
  // The text's count is 0x40, or 64, but one byte follows. The text therefore loads as empty,
  // while the uin and face read before it keep their values.
  BYTE value[] = {0x39, 0x30, 0, 0, 3, 0x40, 0x00, 'x'};  // uin, face, then a text cut short
  DBT dk, dv;
  std::memset(&dk, 0, sizeof dk);
  std::memset(&dv, 0, sizeof dv);
  dk.data = key;
  dk.size = 4;
  dv.data = value;
  dv.size = sizeof value;
  ASSERT_EQ(db->put(db, nullptr, &dk, &dv, 0), 0);
  // Closing writes the cached pages to the file, so it has to come before the record code opens
  // it.
  db->close(db, 0);

  RecordList<NuqContact> contacts;
  ASSERT_TRUE(LoadContactRecords(contacts));
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0]->uin, 12345u);
  EXPECT_EQ(contacts[0]->face, 3);
  EXPECT_EQ(contacts[0]->nickname, "");
  EXPECT_EQ(contacts[0]->greeting, "");
}

// Lists folders as well as files, so comparing two results also reveals a new folder.
std::set<fs::path> FilesUnder(const fs::path& folder) {
  std::set<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) files.insert(e.path());
  return files;
}

TEST_F(StorageTest, NothingIsWrittenOutsideTheAccountFolder) {
  // All round trips run in one account here, with their files side by side.
  for (const FileCase& fc : FileCases()) fc.roundTrip();
  for (const fs::path& p : FilesUnder(root_)) {
    // Allows the account folder itself and entries directly inside it; anything beside it or
    // deeper fails.
    EXPECT_TRUE(p == account_ || p.parent_path() == account_) << p;
  }

  // No account chosen, or a folder that climbs out: nothing is opened.
  fs::path other = root_ / "other";
  // This folder exists, so a refusal below cannot be explained by a missing target.
  fs::create_directories(other);
  std::set<fs::path> before = FilesUnder(root_);
  // The cases are no folder, a climb from the account into a sibling, a relative climb, and a path
  // whose ".." merely leads back to where it began. The last one shows that leaving the program
  // folder is not needed for a refusal.
  for (const std::string& folder : {std::string(), root_.string() + "\\12345\\..\\other\\",
                                    std::string("..\\other\\"), std::string("other\\..\\")}) {
    SCOPED_TRACE(folder);
    SetDataFolder(folder.c_str());
    NuqOption o;
    EXPECT_FALSE(SaveOptionRecord(o));
    EXPECT_FALSE(LoadOptionRecord(o));
    NuqMsg m = Message(1, 1, "x");
    EXPECT_FALSE(SaveMessageRecord(m));
    std::vector<DWORD> servers;
    // An empty list can be saved in a proper account, as tested above, so this failure is due to
    // the folder.
    EXPECT_FALSE(SaveDetectedServers(servers));
    EXPECT_FALSE(LoadDetectedServers(servers));
  }
  // Opening normally creates the file, so an unchanged listing shows that no open got that far.
  EXPECT_EQ(FilesUnder(root_), before);
  // A relative or empty folder could otherwise end up in the working directory, which lies outside
  // the listing above.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_FALSE(fs::exists(fs::path(cwd) / "user.db"));
}

TEST_F(StorageTest, DataFolderIsOneProcessWideText) {
  // Kept as a copy of the text, because the next call changes the setting.
  std::string saved = GetDataFolder();
  SetDataFolder((root_.string() + "\\config\\").c_str());
  fs::create_directories(root_ / "config");
  ASSERT_TRUE(SaveDetectedServers({0x01020304}));
  SetDataFolder(saved.c_str());
  EXPECT_EQ(GetDataFolder(), saved);
  // The save went to the folder set at the time of the call, and switching back did not move the
  // file or create one in the account.
  EXPECT_TRUE(fs::exists(root_ / "config" / "detectedIP.db"));
  EXPECT_FALSE(fs::exists(account_ / "detectedIP.db"));
}

}  // namespace
