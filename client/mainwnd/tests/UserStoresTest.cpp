// The per-user lists of the plug-ins on real record files of a scratch
// account folder (records written byte by byte where the file's order or
// content matters), and favourite rooms added by a client signed in to the IM
// server double.
#include "client/mainwnd/UserStores.h"

#include <db.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTemporaryDir>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/core/NuqLink.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/OutBarCtrl.h"
#include "platform/sys/Path.h"
#include "testing/common/WaitFor.h"
#include "testing/imchannelhost/ChannelHost.h"
#include "testing/imserver/ImServerDouble.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

// Lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutLE32(Bytes& out, DWORD v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// A stored text: its length with the closing zero (16 bits), the bytes, a zero.
void PutText(Bytes& out, const std::string& text) {
  // "gif" becomes 04 00 67 69 66 00. The length has only 16 bits, so a text must stay below 65535
  // bytes.
  const size_t n = text.size() + 1;
  out.push_back(static_cast<BYTE>(n));
  out.push_back(static_cast<BYTE>(n >> 8));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// Field order matters, since nothing in the record names the fields. The list functions give file,
// source and ext back as file, tip and shortcut.
Bytes EmotionBytes(DWORD id, const std::string& file, const std::string& source, const std::string& ext) {
  Bytes b;
  PutLE32(b, id);
  PutText(b, file);
  PutText(b, source);
  PutText(b, ext);
  return b;
}

class UserStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/userstores-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    account_ = root_ / "52001";
    fs::create_directories(account_);
    SetDataFolder((account_.string() + "/").c_str());
  }
  void TearDown() override {
    // The data folder is global, so it is cleared before the folder it names is removed.
    SetDataFolder("");
    fs::remove_all(root_);
  }

  // Writes raw records into `file` of the account folder, in the order given.
  void PutRaw(const char* file, const std::vector<std::pair<DWORD, Bytes>>& records) {
    // The ASSERT macros need a function returning void, and a failure in here leaves only this
    // helper, not the test that called it.
    DB* db = nullptr;
    ASSERT_EQ(db_create(&db, nullptr, 0), 0);
    const std::string path = (account_ / file).string();
    ASSERT_EQ(db->open(db, nullptr, path.c_str(), nullptr, DB_HASH, DB_CREATE, 0600), 0);
    for (const auto& [key, value] : records) {
      // The key is the id as four bytes, lowest first, built by hand so that it does not depend on
      // the host's byte order.
      BYTE k[4] = {BYTE(key), BYTE(key >> 8), BYTE(key >> 16), BYTE(key >> 24)};
      DBT dk, dv;
      // Berkeley DB requires the unused fields of a DBT to be zero; stack garbage in its flags
      // could change how the call treats the data.
      std::memset(&dk, 0, sizeof dk);
      std::memset(&dv, 0, sizeof dv);
      dk.data = k;
      dk.size = 4;
      dv.data = const_cast<BYTE*>(value.data());
      dv.size = static_cast<u_int32_t>(value.size());
      ASSERT_EQ(db->put(db, nullptr, &dk, &dv, 0), 0);
    }
    // Closing flushes the cached pages to disk. Until then the stores' own open of the file might
    // not see the records.
    db->close(db, 0);
  }

  fs::path root_;
  fs::path account_;
};

TEST_F(UserStoresTest, FindCustomEmotionGivesTheNextIdOrZeroForAStoredSource) {
  // No file exists yet, so numbering starts at 1.
  EXPECT_EQ(userstores::FindCustomEmotion("/pics/a.gif"), 1u);

  // Ids 7 and 3, the higher one first: the next id has to be 8, from the highest id, and not 3
  // from the record count or 4 from the last record given.
  PutRaw("UserExpressr.db", {{7, EmotionBytes(7, "/u/UserFace/7.jpg", "/pics/seven.jpg", "jpg")},
                             {3, EmotionBytes(3, "/u/UserFace/3.gif", "/pics/three.gif", "gif")}});
  struct Case {
    const char* path;
    DWORD expected;
  } cases[] = {
      {"/pics/new.bmp", 8},
      {"/pics/three.gif", 0},
      {"file:///pics/three.gif", 0},
      {"/PICS/three.gif", 8},           // the comparison is exact
      {"xfile:///pics/three.gif", 8},   // the prefix counts only at the start
      {"file:////pics/three.gif", 8},   // and only once
  };
  for (const Case& c : cases) EXPECT_EQ(userstores::FindCustomEmotion(c.path), c.expected) << c.path;
}

TEST_F(UserStoresTest, EmotionListIsAscendingByIdWhateverTheFileOrder) {
  std::vector<std::pair<DWORD, Bytes>> records;
  // Neither ascending nor descending, and with one- and two-digit ids mixed, so sorting them as
  // text would put 17 before 2 and fail.
  for (DWORD id : {40u, 2u, 17u, 9u, 1u, 33u}) {
    records.push_back({id, EmotionBytes(id, "f" + std::to_string(id), "s" + std::to_string(id), "gif")});
  }
  PutRaw("UserExpressr.db", records);

  std::list<NuqUserExpress*> list = userstores::GetCustomEmotionList();
  std::vector<DWORD> ids;
  for (const NuqUserExpress* r : list) ids.push_back(r->id);
  EXPECT_EQ(ids, (std::vector<DWORD>{1, 2, 9, 17, 33, 40}));
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back()->file, "f40");
  EXPECT_EQ(list.back()->tip, "s40");
  EXPECT_EQ(list.back()->shortcut, "gif");
  // The list holds plain pointers, so destroying it would not free the records; each list fetched
  // has to go through FreeList.
  userstores::FreeList(list);
}

TEST_F(UserStoresTest, AddingAnExistingEmotionReplacesItAndDeletingRemovesIt) {
  userstores::AddCustomEmotion(5, "/u/5.gif", "/pics/old.gif", "gif");
  userstores::AddCustomEmotion(5, "/u/5.jpg", "/pics/new.jpg", "jpg");
  userstores::AddCustomEmotion(6, "/u/6.bmp", "/pics/six.bmp", "bmp");

  std::list<NuqUserExpress*> list = userstores::GetCustomEmotionList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.front()->id, 5u);
  EXPECT_EQ(list.front()->file, "/u/5.jpg");
  EXPECT_EQ(list.front()->tip, "/pics/new.jpg");
  EXPECT_EQ(list.front()->shortcut, "jpg");
  userstores::FreeList(list);
  // The replaced record took its source path with it, so the old path counts as new and gets the
  // highest id, 6, plus one.
  EXPECT_EQ(userstores::FindCustomEmotion("/pics/old.gif"), 7u);

  userstores::DeleteCustomEmotion(5);
  userstores::DeleteCustomEmotion(99);  // absent: nothing changes
  list = userstores::GetCustomEmotionList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front()->id, 6u);
  userstores::FreeList(list);
}

TEST_F(UserStoresTest, MediaFavouritesAndPlayListKeepTheirFieldsAndKeys) {
  // A play-list record as the media player wrote it: index, value, path.
  Bytes item;
  // The index is stored inside the record as well as in its key, so the two are kept equal here.
  PutLE32(item, 4);
  PutLE32(item, 0x01020304);
  PutText(item, "/music/b.ogg");
  PutRaw("PlayMediaList.db", {{4, item}});
  userstores::AddPlayListItem(2, 7, "/music/a.ogg");
  // Added as 11 and then 10, so finding 10 at the front below shows the order by id and not by
  // time of adding.
  userstores::AddMediaFavorite(11, 3, "radio", "http://127.0.0.1/r");
  userstores::AddMediaFavorite(10, 1, "film", "http://127.0.0.1/f");

  // 3 lies between the stored indexes 2 and 4, so a delete that took the nearest key would be
  // noticed.
  userstores::DeletePlayListItem(3);  // no such index: nothing changes
  std::list<NuqMediaList*> plays = userstores::GetPlayList();
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays.front()->id, 2u);
  EXPECT_EQ(plays.front()->mediaValue, 7u);
  EXPECT_EQ(plays.front()->name, "/music/a.ogg");
  EXPECT_EQ(plays.back()->id, 4u);
  EXPECT_EQ(plays.back()->mediaValue, 0x01020304u);
  EXPECT_EQ(plays.back()->name, "/music/b.ogg");
  userstores::FreeList(plays);

  userstores::DeletePlayListItem(2);
  plays = userstores::GetPlayList();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays.front()->id, 4u);
  userstores::FreeList(plays);

  std::list<NuqUserMedia*> media = userstores::GetMediaFavoriteList();
  ASSERT_EQ(media.size(), 2u);
  EXPECT_EQ(media.front()->id, 10u);
  EXPECT_EQ(media.front()->name, "film");
  EXPECT_EQ(media.back()->mediaValue, 3u);
  EXPECT_EQ(media.back()->url, "http://127.0.0.1/r");
  userstores::FreeList(media);
  userstores::DeleteMediaFavorite(10);
  media = userstores::GetMediaFavoriteList();
  ASSERT_EQ(media.size(), 1u);
  userstores::FreeList(media);
}

TEST_F(UserStoresTest, WithoutAnAccountFolderListsAreEmptyAndSavesDoNothing) {
  SetDataFolder("");
  userstores::AddCustomEmotion(1, "f", "s", "gif");
  std::list<NuqUserExpress*> list = userstores::GetCustomEmotionList();
  EXPECT_TRUE(list.empty());
  // 1 is the answer for an empty store. Had the save above been kept, its source "s" would be
  // found and the result would be 0.
  EXPECT_EQ(userstores::FindCustomEmotion("s"), 1u);
}

// ---------------------------------------------------------------- favourite rooms

constexpr DWORD kUin = 52001;
constexpr uint16_t kAddFavoriteRoom = 0x0016;

// Picks out the add-room requests, so log-in and other traffic does not disturb the counts.
std::vector<imserver::Request> FavoriteRequests(imserver::ImServerDouble& server) {
  std::vector<imserver::Request> out;
  for (const imserver::Request& r : server.Requests()) {
    if (r.command == kAddFavoriteRoom) out.push_back(r);
  }
  return out;
}

// The id is sent highest byte first, unlike in the record files: 70123 is 00 01 11 EB. The casts
// come before the shifts so that a first byte of 0x80 or more does not overflow an int. A body too
// short for an id gives 0.
DWORD BodyRoomId(const imserver::Request& r) {
  if (r.body.size() < 4) return 0;
  return DWORD(r.body[0]) << 24 | DWORD(r.body[1]) << 16 | DWORD(r.body[2]) << 8 | DWORD(r.body[3]);
}

class FavoriteRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    server_.AddAccount({kUin, "rooms-pw"});
    ASSERT_TRUE(server_.Start());
    link_ = std::make_unique<ChannelHost>(dir_.path().toStdString() + "/", [](const std::string&) {});
    // 1 stands for "no answer yet" and is what the wait below watches; the callback overwrites it,
    // and 0 is success.
    int result = 1;
    link_->LogIn(server_.Port(), kUin, "rooms-pw", [&result](int r) { result = r; });
    ASSERT_TRUE(testing_support::WaitFor([&] { return result != 1; }));
    ASSERT_EQ(result, 0);
    // Two folders, so that the tests can tell the first folder from the open one.
    rooms_.AddFolder("first");
    rooms_.AddFolder("second");
  }
  void TearDown() override {
    // The client goes first, while the server it is signed in to is still running.
    link_.reset();
    server_.Stop();
  }

  userstores::FavoriteRoomOutcome Add(DWORD roomId, int type, const char* name) {
    return userstores::AddFavoriteRoom(*link_, rooms_, roomId, type, name,
                                       [this](const char* text) { notices_.push_back(text); });
  }

  QTemporaryDir dir_;
  imserver::ImServerDouble server_;
  std::unique_ptr<ChannelHost> link_;
  OutBarCtrl rooms_;
  std::vector<std::string> notices_;
};

TEST_F(FavoriteRoomTest, ANewRoomGoesToTheFirstFolderAndTheServerHearsOnce) {
  // The second folder is open, yet the room must land in folder 0: the open folder does not decide
  // where a room goes.
  rooms_.SetSelFolder(1);
  EXPECT_EQ(Add(70123, 2, "大厅"), userstores::FavoriteRoomOutcome::Added);

  ASSERT_EQ(rooms_.GetFolderItemCount(0), 1);
  EXPECT_EQ(rooms_.GetFolderItemCount(1), 0);
  auto* room = static_cast<NuqMiniRoomInfo*>(rooms_.GetItemData(0, 0));
  ASSERT_NE(room, nullptr);
  // The list item and the link share one object, so a change made through either is seen by both.
  EXPECT_EQ(room, link_->findMiniRoom(70123));
  EXPECT_EQ(room->name, "大厅");
  EXPECT_EQ(room->roomText, "");
  EXPECT_EQ(room->roomType, 2u);
  EXPECT_EQ(notices_, std::vector<std::string>{userstores::kRoomAdded});

  // The first request has to arrive before the second add, so that the final count covers both
  // attempts.
  ASSERT_TRUE(testing_support::WaitFor([&] { return !FavoriteRequests(server_).empty(); }));
  // A known room: a notice, and nothing more for the server.
  EXPECT_EQ(Add(70123, 2, "again"), userstores::FavoriteRoomOutcome::AlreadyKept);
  EXPECT_EQ(notices_.back(), userstores::kRoomAlreadyKept);
  EXPECT_EQ(rooms_.GetFolderItemCount(0), 1);
  // Allows time for an unwanted second request to arrive; checking at once could pass just because
  // it was still on its way.
  testing_support::PumpFor(200);
  const auto requests = FavoriteRequests(server_);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(BodyRoomId(requests[0]), 70123u);
}

TEST_F(FavoriteRoomTest, AFullOpenFolderRefusesTheRoom) {
  rooms_.SetSelFolder(1);
  // The limit is counted in the open folder, not in the one that receives the room. Folder 0 stays
  // empty here and the room is still refused.
  for (int i = 0; i < userstores::kMaxFavoriteRooms; ++i) {
    auto* item = new OutBarItem;
    item->name = "r" + std::to_string(i);
    rooms_.InsertItem(1, -1, item, 0);
  }
  EXPECT_EQ(Add(80001, 1, "full"), userstores::FavoriteRoomOutcome::ListFull);
  EXPECT_EQ(notices_, std::vector<std::string>{userstores::kRoomListFull});
  // A refusal leaves no trace: the link does not know the room, and folder 0 is unchanged.
  EXPECT_EQ(link_->findMiniRoom(80001), nullptr);
  EXPECT_EQ(rooms_.GetFolderItemCount(0), 0);

  // One fewer in the open folder and the room is taken.
  rooms_.RemoveItem(1, 0);
  EXPECT_EQ(Add(80001, 1, "fits"), userstores::FavoriteRoomOutcome::Added);
  EXPECT_EQ(rooms_.GetFolderItemCount(0), 1);
  testing_support::PumpFor(200);
  // One request for two attempts, so the refused room was never sent to the server.
  EXPECT_EQ(FavoriteRequests(server_).size(), 1u);
}

}  // namespace
