// The show-picture updater: its file operations on index, server-list and
// work files written by hand, and its steps through the desk view's worker
// against the web host double on loopback, with the probe answering fixed
// latencies. Each test has a scratch folder as program folder and data root;
// the double serves a folder of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/DeskView.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/ImLoginDlg.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/ShowUpdater.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "include/tavolex/MessageIds.h"
#include "platform/net/LatencyProbe.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/tests/HandBytes.h"
#include "testing/webhost/WebHostDouble.h"

using gameserver_test::Le;
using gameserver_test::Msg;
using gameserver_test::Raw;
using testing_support::WaitFor;

namespace {

using Multimap = CShowUpdater::TextMultimap;

constexpr uint8_t kGame = 7;
constexpr uint8_t kRoomId = 3;
constexpr uint32_t kOwnUin = 51001;
constexpr uint32_t kOtherUin = 51002;

// A value of an INI file under the scratch folder, as the lobby reads it.
std::string Value(const char* section, const char* key, const std::string& file) {
  // A missing key reads as "", so an empty result cannot tell a missing entry from an empty one.
  char buffer[1024] = {};
  ::GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, file.c_str());
  return buffer;
}

class ShowFilesTest : public LobbyScratch {
 protected:
  bool Exists(const std::string& relative) const { return std::filesystem::exists(root_ / relative); }
};

// ---------------------------------------------------------------- the files

TEST_F(ShowFilesTest, ServerListStopsAtTheFirstMissingNumberAndKeepsARepeatedNamesFirstAddress) {
  struct Case {
    const char* text;
    CShowUpdater::TextMap servers;
  };
  // Numbering starts at 0, so a list that begins at 1 is empty. In the last case number 1 has a
  // name but no address, which ends the list there, and the complete entry 2 is not reached.
  const Case cases[] = {
      {"[ServerList]\r\nServer_Name_1=a\r\nServer_Address_1=10.0.0.1\r\nServer_Name_2=b\r\nServer_Address_2=x\r\n", {}},
      {"[ServerList]\r\nServer_Name_0=b\r\nServer_Address_0=first\r\nServer_Name_1=a\r\nServer_Address_1=other\r\n"
       "Server_Name_2=b\r\nServer_Address_2=second\r\n",
       {{"a", "other"}, {"b", "first"}}},
      {"[ServerList]\r\nServer_Name_0=a\r\nServer_Address_0=one\r\nServer_Name_1=b\r\nServer_Name_2=c\r\n"
       "Server_Address_2=three\r\n",
       {{"a", "one"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write("download/serverlist.dat", c.text);
    EXPECT_EQ(CShowUpdater::ReadServerList(kShowServerListFile), c.servers);
  }
  EXPECT_TRUE(CShowUpdater::ReadServerList("download/missing.dat").empty());
}

TEST_F(ShowFilesTest, AWorkFileIsCurrentOnlyForItsVersionWithSomethingLeftToFetch) {
  struct Case {
    const char* final;
    const char* work;  // null: no work file
    BOOL current;
  };
  // Being current takes two things: equal versions, and a TotalSize that is not 0. The first case
  // fails on the size alone. In the second neither file has a version, and two unread versions
  // compare as equal.
  const Case cases[] = {
      {"[Version]\r\nVersion=v2\r\n", "[Version]\r\nVersion=v2\r\n[Size]\r\nTotalSize=0\r\n", FALSE},
      {"[File]\r\nFileCount=0\r\n", "[Size]\r\nTotalSize=10\r\n", TRUE},  // "failtoread" on both sides
      {"[Version]\r\nVersion=v2\r\n", "[Version]\r\nVersion=v1\r\n[Size]\r\nTotalSize=10\r\n", FALSE},
      {"[Version]\r\nVersion=v2\r\n", nullptr, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.work ? c.work : "(no work file)");
    // Clears the work file of the case before, which would otherwise stand in for the missing one
    // in the last case.
    std::filesystem::remove(root_ / kShowWorkFile);
    Write(kShowFinalInfoFile, c.final);
    if (c.work) Write(kShowWorkFile, c.work);
    EXPECT_EQ(CShowUpdater::IsUpToDate(kShowFinalInfoFile), c.current);
  }
  // The last case left no work file behind, so this reads the version of a file that does not
  // exist.
  EXPECT_EQ(CShowUpdater::ReadVersion(kShowWorkFile), kShowVersionUnread);
}

TEST_F(ShowFilesTest, TheWorkFileListsChangedStampsAndKeysOnlyOneSideHas) {
  Write(kShowLocalInfoFile,
        "[Version]\r\nVersion=v1\r\n[File]\r\nFileCount=4\r\n"
        "File0=\\Share\\image\\Show\\Bk,1.png,100,s1\r\n"
        "File1=\\Share\\image\\Show\\Bk,2.png,100,s1\r\n"
        "File2=\\Share\\image\\Show\\Fr,4.png,7,s1\r\n"
        "File3=\\Share\\image\\Show\\Cloth,9.png,5,old\r\n");
  Write(kShowFinalInfoFile,
        "[Version]\r\nVersion=v2\r\n[File]\r\nFileCount=5\r\n"
        "File0=\\Share\\image\\Show\\Bk,1.png,999,s1\r\n"     // size changed, stamp same: not fetched
        "File1=\\Share\\image\\Show\\Bk,2.png,300,s2\r\n"     // stamp changed: fetched at the new size
        "File2=\\Share\\image\\Show\\Fr,5.png,11,s1\r\n"      // one key twice: both fetched
        "File3=\\Share\\image\\Show\\Fr,5.png,13,s1\r\n"
        "File4=\\Share\\image\\Show\\Fr,4.png,7,s1\r\n");
  // Folder and picture name form the key, and the stamp decides. Bk,2 has a new stamp and Fr,5 is
  // not installed, so they go under [Add]; Cloth,9 is installed but no longer listed, so it goes
  // under [Delete]. The final 0 of each entry written is its downloaded flag.
  CShowUpdater::BuildUpdateDat(kShowFinalInfoFile);
  const std::string work = kShowWorkFile;
  EXPECT_EQ(Value("Version", "Version", work), "v2");
  EXPECT_EQ(Value("Add", "FileCount", work), "3");
  EXPECT_EQ(Value("Add", "File0", work), "\\Share\\image\\Show\\Bk,2.png,0");
  EXPECT_EQ(Value("Add", "File1", work), "\\Share\\image\\Show\\Fr,5.png,0");
  EXPECT_EQ(Value("Add", "File2", work), "\\Share\\image\\Show\\Fr,5.png,0");
  EXPECT_EQ(Value("Add", "File3", work), "");
  // 300 + 11 + 13, the server's sizes of the three entries under [Add]. The repeated key counts
  // twice, and Bk,1's new size does not count at all.
  EXPECT_EQ(Value("Size", "TotalSize", work), "324");
  EXPECT_EQ(Value("Delete", "FileCount", work), "1");
  EXPECT_EQ(Value("Delete", "File0", work), "\\Share\\image\\Show\\Cloth,9.png,0");
  // The delete list is split at the first comma, so the flag stays attached to the picture name.
  EXPECT_EQ(CShowUpdater::ReadDeleteList(work), (Multimap{{"\\Share\\image\\Show\\Cloth", "9.png,0"}}));
  // Pending entries are keyed by their name in the [Add] section, so that the flag can be set on
  // that very entry later. The comma stays in the path at this stage.
  EXPECT_EQ(CShowUpdater::ReadPendingDownloads(work),
            (Multimap{{"File0", "/Share/image/Show/Bk,2.png"},
                      {"File1", "/Share/image/Show/Fr,5.png"},
                      {"File2", "/Share/image/Show/Fr,5.png"}}));
}

TEST_F(ShowFilesTest, TheServersFolderPrefixIsDroppedAndAnEmptyAddListWritesNoSection) {
  Write(kShowFinalInfoFile,
        "[Version]\r\nVersion=v2\r\n[File]\r\nFile0=..\\QOMR\\Share\\image\\Show\\Bk,5.png,120,v2\r\n");
  // This index has no FileCount, and its entry is still found.
  CShowUpdater::BuildUpdateDat(kShowFinalInfoFile);
  EXPECT_EQ(Value("Add", "File0", kShowWorkFile), "\\Share\\image\\Show\\Bk,5.png,0");
  EXPECT_EQ(Value("Size", "TotalSize", kShowWorkFile), "120");
  EXPECT_EQ(CShowUpdater::ReadPendingDownloads(kShowWorkFile), (Multimap{{"File0", "/Share/image/Show/Bk,5.png"}}));

  // The server lists what is installed: nothing to add, nothing pending.
  Write(kShowLocalInfoFile, Read(kShowFinalInfoFile));
  CShowUpdater::BuildUpdateDat(kShowFinalInfoFile);
  const std::string text = Read(kShowWorkFile);
  EXPECT_EQ(text.find("[Add]"), std::string::npos) << text;
  EXPECT_EQ(text.find("[Delete]"), std::string::npos) << text;
  EXPECT_EQ(Value("Size", "TotalSize", kShowWorkFile), "0");
  EXPECT_TRUE(CShowUpdater::ReadPendingDownloads(kShowWorkFile).empty());
  // The versions are equal, but with a total of 0 the work file has nothing to resume.
  EXPECT_FALSE(CShowUpdater::IsUpToDate(kShowFinalInfoFile));
}

TEST_F(ShowFilesTest, AnInstalledFileIsRewrittenInPlaceOrAppendedAndAMissingOneWritesNothing) {
  Write(kShowLocalInfoFile,
        "[Version]\r\nVersion=v1\r\n[File]\r\nFileCount=2\r\n"
        "File0=\\Share\\image\\Show\\Fr,1.png,3,v1\r\n"
        "File1=\\Share\\image\\Show\\Bk,5.png,10,v1\r\n");
  // Seven bytes, where the local index says 10. The size recorded below is measured from the file
  // on disk.
  Write("Share/image/Show/Bk/5.png", "1234567");
  Write("Share/image/Show/Cloth/3.png", "abc");
  // Maps each picture's key to its entry name, which is how RecordInstalledFile knows that Bk,5 is
  // to be rewritten as File1.
  const Multimap installed = CShowUpdater::ReadFileList(kShowLocalInfoFile);
  EXPECT_EQ(installed, (Multimap{{"\\Share\\image\\Show\\Bk,5.png", "File1"},
                                 {"\\Share\\image\\Show\\Fr,1.png", "File0"}}));

  CShowUpdater::RecordInstalledFile(installed, "Share/image/Show/Bk/5.png", "v2");
  EXPECT_EQ(Value("File", "File1", kShowLocalInfoFile), "\\Share\\image\\Show\\Bk,5.png,7,v2");
  EXPECT_EQ(Value("File", "FileCount", kShowLocalInfoFile), "2");

  // The key is not in the map, so the entry is appended under the next number, 2, and FileCount
  // rises to 3.
  CShowUpdater::RecordInstalledFile(installed, "Share/image/Show/Cloth/3.png", "v2");
  EXPECT_EQ(Value("File", "File2", kShowLocalInfoFile), "\\Share\\image\\Show\\Cloth,3.png,3,v2");
  EXPECT_EQ(Value("File", "FileCount", kShowLocalInfoFile), "3");

  const std::string before = Read(kShowLocalInfoFile);
  // There is no such picture on disk, so there is no size to record and the index stays byte for
  // byte the same.
  CShowUpdater::RecordInstalledFile(installed, "Share/image/Show/Fr/8.png", "v2");
  EXPECT_EQ(Read(kShowLocalInfoFile), before);
}

TEST_F(ShowFilesTest, ThePictureNameFormsBelongTogether) {
  // The download name is the path with slashes and comma taken out, which puts all downloads flat
  // into one folder. The index key has a backslash path and a comma before the file name.
  EXPECT_EQ(CShowUpdater::DownloadFileOf("/Share/image/Show/Bk,5.png"), "./download/ShareimageShowBk5.png");
  EXPECT_EQ(CShowUpdater::IndexKeyOf("Share/image/Show/Bk/5.png"), "\\Share\\image\\Show\\Bk,5.png");
  Write(kShowWorkFile,
        "[Add]\r\nFileCount=2\r\nFile0=\\Share\\image\\Show\\Bk,5.png,1\r\nFile1=\\Share\\image\\Show\\Fr,2.png,0\r\n");
  Multimap copies;
  CShowUpdater::BuildFileList(kShowWorkFile, copies);
  // Only the entry flagged 1 is listed for copying, as download file and destination. Fr,2 is
  // flagged 0, so there is no download to copy yet.
  EXPECT_EQ(copies, (Multimap{{"./download/ShareimageShowBk5.png", "Share/image/Show/Bk/5.png"}}));

  EXPECT_TRUE(CShowUpdater::SetDownloadedFlag(kShowWorkFile, "File1", "1"));
  EXPECT_EQ(Value("Add", "File1", kShowWorkFile), "\\Share\\image\\Show\\Fr,2.png,1");
  // An entry that does not exist is reported as FALSE instead of being added.
  EXPECT_FALSE(CShowUpdater::SetDownloadedFlag(kShowWorkFile, "File7", "1"));
}

TEST_F(ShowFilesTest, TheCopyCountCountsFailedCopies) {
  // Without a work file the count reads as zero. The result says whether a copy is outstanding,
  // not how many.
  EXPECT_FALSE(CShowUpdater::ReadCopyCount());
  CShowUpdater::IncrementCopyCount();
  CShowUpdater::IncrementCopyCount();
  EXPECT_EQ(Value("CopyFile", "CopyCount", kShowWorkFile), "2");
  EXPECT_TRUE(CShowUpdater::ReadCopyCount());
  CShowUpdater::WriteCopyCount();
  // WriteCopyCount sets the count back to zero.
  EXPECT_FALSE(CShowUpdater::ReadCopyCount());
}

TEST_F(ShowFilesTest, AWorkFileDestinationOutsideTheLobbyIsNeverWritten) {
  // A climbing folder and an absolute one, each with its download waiting.
  Write(kShowWorkFile,
        "[Version]\r\nVersion=v2\r\n[Add]\r\nFileCount=2\r\n"
        "File0=\\..\\..\\escaped,x.png,1\r\nFile1=\\\\tmp\\escaped,y.png,1\r\n[CopyFile]\r\nCopyCount=1\r\n");
  // These are the names the two entries flatten to, so each has a download that could be copied
  // and the destination alone can hold the copy back. The CopyCount of 1 gives the start-up pass a
  // reason to run.
  Write("download/....escapedx.png", "x");
  Write("download/tmpescapedy.png", "y");
  CShowUpdater updater;
  updater.m_bFinish = FALSE;
  EXPECT_TRUE(updater.Run(TRUE));
  // The two ".." steps lead from the scratch folder to its grandparent, which is where this entry
  // would have landed.
  EXPECT_FALSE(std::filesystem::exists(root_.parent_path().parent_path() / "escaped"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/escaped/y.png"));
  EXPECT_TRUE(Exists("download/....escapedx.png"));
  EXPECT_TRUE(Exists("download/tmpescapedy.png"));
  EXPECT_EQ(Value("CopyFile", "CopyCount", kShowWorkFile), "1");
}

// ---------------------------------------------------------------- the room's table

class Room : public CHallRoomInfo {
 public:
  using CHallRoomInfo::CHallRoomInfo;
  // Makes the room's message handler callable from a test, so that server messages can be given to
  // it without a connection.
  void Deliver(const Raw& bytes) {
    // The bytes are copied into 32-bit words because the handler reads them through a msg_header
    // pointer, which needs that alignment. Sizes are rounded up with one word to spare (8 bytes
    // take 3 words), but the true length is passed on.
    std::vector<uint32_t> aligned((bytes.size() + 3) / 4 + 1);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    OnMessage(reinterpret_cast<msg_header*>(aligned.data()), static_cast<int>(bytes.size()));
  }
};

// Order counts here: the user's own row comes first in the table, then the others. The size check
// has to come first, since the loop indexes both lists.
bool SameShows(const std::vector<tavolex::PlayerShowNumbers>& got,
               const std::vector<std::array<uint32_t, 3>>& want) {
  if (got.size() != want.size()) return false;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i].background != want[i][0] || got[i].cloth != want[i][1] || got[i].front != want[i][2]) return false;
  return true;
}

TEST_F(ShowFilesTest, TheRoomsShowTableFollowsItsPlayers) {
  RoomRecord record;
  record.gameId = kGame;
  record.roomId = kRoomId;
  record.deskCount = 1;
  record.chairsPerDesk = 4;
  Room room(kOwnUin, &record);
  // The user has a row even with nothing on, so the table of a fresh room is not empty.
  EXPECT_TRUE(SameShows(room.GetShowNumbers(), {{0, 0, 0}}));

  // Another player enters with his record (the wire form's figure at 40).
  Raw wire(kUserInfoWireSize, 0);
  Le(wire, 0, kOtherUin, 4);
  Le(wire, 40, 5, 4);
  Le(wire, 44, 3, 4);
  Le(wire, 48, 9, 4);
  // The chair field: 0xFFFF lets the player enter without sitting at a desk.
  Le(wire, 98, 0xFFFF, 2);
  Raw ack = Msg(MSG_RS_LOGIN_ACK, kLoginAckSize);
  ack[4] = kGame;
  ack[5] = kRoomId;
  // The user record follows the header and the two ids, so the acknowledgement must have room for
  // 8 + kUserInfoWireSize bytes.
  std::copy(wire.begin(), wire.end(), ack.begin() + 8);
  room.Deliver(ack);
  EXPECT_TRUE(SameShows(room.GetShowNumbers(), {{0, 0, 0}, {5, 3, 9}}));

  Raw leave = Msg(MSG_RS_PLAYER_LEAVE, 8);
  Le(leave, 4, kOtherUin, 4);
  // Leaving removes the player's row altogether, while the user's own stays.
  room.Deliver(leave);
  EXPECT_TRUE(SameShows(room.GetShowNumbers(), {{0, 0, 0}}));
}

// ---------------------------------------------------------------- the steps

// Answers each probed address with a fixed text; an address without one was
// never probed.
class FixedProbe : public plat::net::LatencyProbe {
 public:
  // Passing false for `opens` plays a probe that cannot be opened at all, which the updater treats
  // differently from one whose sends fail.
  explicit FixedProbe(std::map<std::string, std::string> texts, bool opens = true)
      : texts_(std::move(texts)), opens_(opens) {}
  bool Open() override { return opens_; }
  std::string Measure(const std::string& address, uint16_t) override {
    auto it = texts_.find(address);
    // Set anew by each Measure, so Sent() speaks of the latest address alone and must be asked
    // before the next one is measured.
    sent_ = it != texts_.end();
    return sent_ ? it->second : plat::net::kProbeSendFailed;
  }
  bool Sent() const override { return sent_; }

 private:
  std::map<std::string, std::string> texts_;
  bool opens_;
  bool sent_ = false;
};

// Where the worker posts: counts the repaint requests.
class DeskWindow : public CWnd {
 public:
  DeskWindow() {
    // The handler runs when the test's own thread pumps messages, not when the worker posts, so
    // the plain int needs no lock.
    OnMessage(WM_HALL_SHOWPICTURESUPDATED, [this](WPARAM, LPARAM) {
      ++updates;
      return LRESULT(0);
    });
  }
  int updates = 0;
};

constexpr char kBk5[] = "\x89PNG background five";
constexpr char kCloth3[] = "\x89PNG clothes three";
constexpr char kFr9[] = "\x89PNG front nine";

class ShowUpdaterTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    served_ = root_ / "served";
    // The index lists three pictures, but only two are served. Front 9 is left out on purpose, and
    // the tests that need it write it themselves.
    WriteAt(served_, "Show/FinalFileInfo.bmp", Index());
    WriteAt(served_, "Show/Bk/5.png", kBk5);
    WriteAt(served_, "Show/Cloth/3.png", kCloth3);
    InstallShowUpdaterServices();
    main_ = std::make_unique<CCharServerConnection>();
    record_.gameId = kGame;
    record_.roomId = kRoomId;
    record_.deskCount = 1;
    record_.chairsPerDesk = 4;
    ASSERT_TRUE(window_.CreateEx(0, nullptr, "desks", WS_OVERLAPPED, CRect(0, 0, 100, 100), nullptr, 0));
  }
  // The room goes before the connection that holds it, and both go before the window. The probe
  // factory and the services are global, so they are reset here to keep one test's setup out of
  // the next.
  void TearDown() override {
    plat::net::SetLatencyProbeFactory(nullptr);
    if (main_) main_->SetRoomConnection(nullptr);
    main_.reset();
    window_.DestroyWindow();
    for (auto& host : hosts_) host->Stop();
    GetLobbyServices() = LobbyServices();
    LobbyScratch::TearDown();
  }

  // The server's index: the three pictures at their sizes, stamp s1.
  static std::string Index() {
    // The sizes are taken from the picture texts, so they match what the host sends, and the
    // folders carry the server's prefix that the updater has to drop.
    return std::string("[Version]\r\nVersion=v2\r\n[File]\r\nFileCount=3\r\n") +
           "File0=..\\QOMR\\Share\\image\\Show\\Bk,5.png," + std::to_string(std::strlen(kBk5)) + ",s1\r\n" +
           "File1=..\\QOMR\\Share\\image\\Show\\Cloth,3.png," + std::to_string(std::strlen(kCloth3)) + ",s1\r\n" +
           "File2=..\\QOMR\\Share\\image\\Show\\Fr,9.png," + std::to_string(std::strlen(kFr9)) + ",s1\r\n";
  }

  // A web host double serving the served folder on 127.0.179.`n`.
  webhost::WebHostDouble* Host(int n) {
    hosts_.push_back(std::make_unique<webhost::WebHostDouble>());
    webhost::WebHostDouble* host = hosts_.back().get();
    // Port 0 lets the system pick a free port. The hosts therefore differ by loopback address,
    // which is also what the latency table is keyed by, without the port.
    EXPECT_TRUE(host->Start(0, "127.0.179." + std::to_string(n)));
    host->SetRoot(served_.string());
    return host;
  }
  // The server list naming the hosts "a", "b", "c" ... in order.
  void ListServers(const std::vector<webhost::WebHostDouble*>& hosts) {
    std::string text = "[ServerList]\r\n";
    // Numbers run from 0 without a gap, because the reader stops at the first one missing. The
    // names are single letters, which is enough for up to 26 hosts.
    for (size_t i = 0; i < hosts.size(); ++i) {
      text += "Server_Name_" + std::to_string(i) + "=" + std::string(1, char('a' + i)) + "\r\n";
      text += "Server_Address_" + std::to_string(i) + "=" + hosts[i]->HostPort() + "\r\n";
    }
    Write(kShowServerListFile, text);
  }
  static void Latencies(std::map<std::string, std::string> texts, bool opens = true) {
    // The factory keeps its own copies, because it is called later, often on the worker's thread,
    // when the caller's map may be gone.
    plat::net::SetLatencyProbeFactory([texts, opens] { return std::make_unique<FixedProbe>(texts, opens); });
  }

  // The room the user is in: himself wearing `own`, one other wearing `other`.
  void EnterRoom(std::array<uint32_t, 3> own, std::array<uint32_t, 3> other) {
    auto* room = new CHallRoomInfo(kOwnUin, &record_);
    // The connection takes over the new room, and a later EnterRoom replaces it. The raw pointer
    // is used below only while this room is the current one.
    main_->SetRoomConnection(room);
    for (int i = 0; i < 3; ++i) room->GetOwnPlayer()->m_info.figure[i] = own[i];
    auto player = std::make_unique<CRoomPlayer>(kOtherUin, room);
    for (int i = 0; i < 3; ++i) player->m_info.figure[i] = other[i];
    room->m_players.emplace(kOtherUin, std::move(player));
    // The figures were set directly, without a server message, so the table has to be rebuilt by
    // hand; otherwise the worker would find nothing worn.
    room->UpdateShowNumbers();
  }

  // One update as a desk view runs it, on a thread of its own, to its end;
  // `state` may be prepared (the stop flag).
  void RunUpdate(std::shared_ptr<DeskViewWorkerState> state = std::make_shared<DeskViewWorkerState>()) {
    state->view = window_.GetSafeHwnd();
    // The room's table as a view takes it when its worker starts.
    CHallRoomInfo* room = main_->PeekRoomConnection();
    // The table is fetched here, on the starting thread, and moved into the thread's closure. The
    // worker thus holds the table itself and has no need to reach the room. Without a room it gets
    // null.
    std::thread worker([state, shows = room ? room->SharedShowNumbers() : nullptr] {
      CDeskView::ShowUpdateThread(state, shows);
    });
    // Joining comes first, so that the pump afterwards finds all the worker posted. The other way
    // round, `updates` could be read too early.
    worker.join();
    // What it posted is in the queue by now.
    testing_support::PumpFor(20);
  }

  static std::vector<std::string> Paths(const webhost::WebHostDouble* host) {
    std::vector<std::string> paths;
    for (const webhost::Request& r : host->Requests()) paths.push_back(r.path);
    return paths;
  }
  // The flag is the last character of the [Add] entry: "1" downloaded, "0" still to fetch. A
  // missing entry gives "" and so matches neither.
  std::string AddFlag(int i) const {
    const std::string entry = Value("Add", ("File" + std::to_string(i)).c_str(), kShowWorkFile);
    return entry.empty() ? std::string() : entry.substr(entry.size() - 1);
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(root_ / relative); }

  std::filesystem::path served_;
  std::vector<std::unique_ptr<webhost::WebHostDouble>> hosts_;
  std::unique_ptr<CCharServerConnection> main_;
  RoomRecord record_;
  CWinApp app_{"Xolvane"};
  DeskWindow window_;
};

TEST_F(ShowUpdaterTest, TheFastestServerIsChosenTiesKeepTheEarlierAndNoResultsFetchNothing) {
  struct Case {
    std::map<std::string, std::string> latencies;
    BOOL listed;
    int chosen;  // -1: none asked
  };
  // 20 against 20 goes to the earlier host, index 1. A latency of 9999 on each host still leaves a
  // choice, the first. With an empty table not one probe is sent, and then there is no server to
  // use.
  const Case cases[] = {
      {{{"127.0.179.1", "30"}, {"127.0.179.2", "20"}, {"127.0.179.3", "20"}}, TRUE, 1},
      {{{"127.0.179.1", "9999"}, {"127.0.179.2", "9999"}, {"127.0.179.3", "9999"}}, TRUE, 0},
      {{}, FALSE, -1},
  };
  std::vector<webhost::WebHostDouble*> hosts = {Host(1), Host(2), Host(3)};
  Latencies({{"127.0.179.1", "30"}});
  // The probe would answer, so the FALSE comes from the missing list alone.
  EXPECT_FALSE(CShowUpdater().LoadServerList()) << "no server list";
  ListServers(hosts);
  size_t before[3] = {0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // The hosts live through all cases and their counts keep growing, so each case looks at the
    // difference.
    for (int i = 0; i < 3; ++i) before[i] = hosts[i]->RequestCount();
    Latencies(c.latencies);
    CShowUpdater updater;
    ASSERT_EQ(updater.LoadServerList(), c.listed);
    if (c.listed) {
      EXPECT_TRUE(updater.FetchFileInfo());
    }
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(hosts[i]->RequestCount() - before[i], i == c.chosen ? 1u : 0u) << "host " << i;
  }
  const std::vector<webhost::Request> asked = hosts[1]->Requests();
  // Over all three cases this host was picked once, for the tie, so the single request is the
  // index of that case.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].path, "/Show/FinalFileInfo.bmp");
  EXPECT_EQ(asked[0].Header("User-Agent"), "Xolvane");
  EXPECT_EQ(Read(kShowFinalInfoFile), Index());
}

TEST_F(ShowUpdaterTest, OffTheUiThreadAProbeThatCannotOpenShowsNothingAndEveryServerCountsAsFailed) {
  std::vector<webhost::WebHostDouble*> hosts = {Host(1), Host(2)};
  ListServers(hosts);
  // The table is empty too, but unlike unsent probes, a probe that fails to open leaves the list
  // usable, and the first server is taken as in a tie.
  Latencies({}, false);
  plat::ui::RecordingAnswerer answers;
  BOOL listed = FALSE;
  std::string server;
  // The locals are written on the worker and read after the join, which orders the two, so they
  // need no lock.
  std::thread worker([&] {
    CShowUpdater updater;
    listed = updater.LoadServerList();
    server = updater.m_strServer;
  });
  worker.join();
  EXPECT_TRUE(listed);
  EXPECT_EQ(server, hosts[0]->HostPort());
  EXPECT_TRUE(answers.MessageBoxes().empty());
}

TEST_F(ShowUpdaterTest, ThePicturesWornAreFetchedAndAPictureNobodyWearsWaitsForALaterRoom) {
  webhost::WebHostDouble* host = Host(4);
  ListServers({host});
  Latencies({{"127.0.179.4", "12"}});
  // Background 5 is worn by the user and clothes 3 by the other player, so the fetch has to cover
  // the whole room. 0 means nothing worn in that place, and front 9 is on nobody.
  EnterRoom({5, 0, 0}, {0, 3, 0});
  RunUpdate();
  EXPECT_EQ(Paths(host), (std::vector<std::string>{"/Show/FinalFileInfo.bmp", "/Show/Bk/5.png", "/Show/Cloth/3.png"}));
  EXPECT_EQ(Read("Share/image/Show/Bk/5.png"), kBk5);
  EXPECT_EQ(Read("Share/image/Show/Cloth/3.png"), kCloth3);
  // Copying to its final place uses up the download.
  EXPECT_FALSE(Exists("download/ShareimageShowBk5.png"));
  EXPECT_EQ(AddFlag(0), "1");
  EXPECT_EQ(AddFlag(1), "1");
  EXPECT_EQ(AddFlag(2), "0") << "Fr 9 is still to fetch";
  // One entry is still flagged 0, so the update is not finished, and both files stay for the next
  // run to go on from.
  EXPECT_TRUE(Exists(kShowFinalInfoFile));
  EXPECT_TRUE(Exists(kShowWorkFile));
  EXPECT_EQ(Value("File", "FileCount", kShowLocalInfoFile), "2");
  EXPECT_EQ(window_.updates, 1);

  // A later room wears front 9, which the server now has.
  WriteAt(served_, "Show/Fr/9.png", kFr9);
  // Background and clothes are off now, so front 9 is the only picture this room can ask for.
  EnterRoom({0, 0, 0}, {0, 0, 9});
  RunUpdate();
  // The index is fetched again, but the two pictures already flagged 1 are not.
  EXPECT_EQ(Paths(host), (std::vector<std::string>{"/Show/FinalFileInfo.bmp", "/Show/Bk/5.png", "/Show/Cloth/3.png",
                                                   "/Show/FinalFileInfo.bmp", "/Show/Fr/9.png"}));
  EXPECT_EQ(Read("Share/image/Show/Fr/9.png"), kFr9);
  // With the last picture in, the local index becomes the server's own text, prefix included, and
  // the work file and fetched index are removed. This is what a finished update looks like.
  EXPECT_EQ(Read(kShowLocalInfoFile), Index());
  EXPECT_FALSE(Exists(kShowWorkFile));
  EXPECT_FALSE(Exists(kShowFinalInfoFile));
  EXPECT_EQ(window_.updates, 2);
}

TEST_F(ShowUpdaterTest, AMissingPictureStopsTheUpdateAndWhatCameBeforeStaysDownloaded) {
  // The index still lists the picture, so the updater asks for it and gets an error answer.
  std::filesystem::remove(served_ / "Show/Cloth/3.png");
  webhost::WebHostDouble* host = Host(5);
  ListServers({host});
  Latencies({{"127.0.179.5", "12"}});
  EnterRoom({5, 3, 0}, {0, 0, 0});
  RunUpdate();
  EXPECT_EQ(Paths(host), (std::vector<std::string>{"/Show/FinalFileInfo.bmp", "/Show/Bk/5.png", "/Show/Cloth/3.png"}));
  EXPECT_FALSE(Exists("download/ShareimageShowCloth3.png")) << "the error page is not kept";
  EXPECT_FALSE(Exists("Share/image/Show/Cloth/3.png"));
  EXPECT_EQ(AddFlag(0), "1");
  EXPECT_EQ(AddFlag(1), "0");
  // The first picture is still in the download folder: the failed fetch ended the run before
  // anything was copied. Its flag of 1 spares a later run from fetching it again.
  EXPECT_EQ(Read("download/ShareimageShowBk5.png"), kBk5);
  EXPECT_EQ(window_.updates, 0);
}

TEST_F(ShowUpdaterTest, AStopAfterTheIndexEndsTheUpdateQuietly) {
  webhost::WebHostDouble* host = Host(6);
  auto state = std::make_shared<DeskViewWorkerState>();
  // The view goes while the index is on its way.
  host->OnRequest([state](const webhost::Request&) { state->stop = true; });
  ListServers({host});
  Latencies({{"127.0.179.6", "12"}});
  EnterRoom({5, 3, 0}, {0, 0, 0});
  RunUpdate(state);
  EXPECT_EQ(Paths(host), (std::vector<std::string>{"/Show/FinalFileInfo.bmp"}));
  EXPECT_EQ(window_.updates, 0);
}

TEST_F(ShowUpdaterTest, RoomsLeftAndEnteredWhileTheWorkerRunsAreNeverReachedByIt) {
  webhost::WebHostDouble* host = Host(8);
  // The index is held back until the worker's room has gone, so the worker
  // goes on while rooms come and go.
  std::mutex mu;
  std::condition_variable cv;
  bool gone = false;
  host->OnRequest([&](const webhost::Request&) {
    std::unique_lock<std::mutex> lock(mu);
    // The ten-second cap keeps a failed test from hanging the host's thread for good.
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return gone; });
  });
  ListServers({host});
  Latencies({{"127.0.179.8", "12"}});
  constexpr int kRounds = 30;
  int churned = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    EnterRoom({5, 3, 0}, {0, 0, 9});
    {
      std::lock_guard<std::mutex> lock(mu);
      // Must be reset before the worker starts. Left true from the round before, it would let the
      // index through while the room is still there.
      gone = false;
    }
    auto state = std::make_shared<DeskViewWorkerState>();
    state->view = window_.GetSafeHwnd();
    std::atomic<bool> ended{false};
    // `ended` is captured by reference, which holds because the thread is joined inside the same
    // round.
    std::thread worker([state, shows = main_->PeekRoomConnection()->SharedShowNumbers(), &ended] {
      CDeskView::ShowUpdateThread(state, shows);
      ended = true;
    });
    // The worker's room goes at once; others come and go until it ends.
    main_->PeekRoomConnection()->ExitRoom();
    {
      std::lock_guard<std::mutex> lock(mu);
      gone = true;
    }
    cv.notify_all();
    // Runs until the worker ends, with a cap so that a stuck worker cannot keep it going for ever.
    for (int i = 0; i < 20000 && !ended; ++i) {
      // These rooms wear listed pictures too. A worker that looked at the current room instead of
      // the table it was given would fetch some of them and break the request count below.
      EnterRoom({0, 3, 0}, {5, 0, 9});
      main_->PeekRoomConnection()->ExitRoom();
      ++churned;
    }
    worker.join();
    testing_support::PumpFor(10);
    // The room it was started for was gone by its end: no repaint.
    EXPECT_EQ(window_.updates, 0);
  }
  // Makes sure rooms did change while a worker was running; without that the test would prove
  // nothing.
  EXPECT_GT(churned, 0);
  EXPECT_EQ(host->RequestCount(), static_cast<size_t>(kRounds)) << "the index alone, each time";
  EXPECT_FALSE(Exists("Share/image/Show/Bk/5.png")) << "nothing fetched for a room that went";
}

TEST_F(ShowUpdaterTest, AFailedCopyKeepsTheIndexesAndTheStartUpPassCopiesItLater) {
  WriteAt(served_, "Show/Fr/9.png", kFr9);
  webhost::WebHostDouble* host = Host(7);
  ListServers({host});
  Latencies({{"127.0.179.7", "12"}});
  // The user wears all three pictures, with the one that will fail in the middle of the index
  // order.
  EnterRoom({5, 3, 9}, {0, 0, 0});
  // The clothes folder cannot take the picture: a file stands in its place
  // (permissions alone would not stop a test run as root).
  Write("Share/image/Show/Cloth", "in the way");
  RunUpdate();
  // One of three copies failed. Front 9 comes after the clothes in the index and is still copied,
  // so a failed copy, unlike a failed fetch, does not end the run.
  EXPECT_EQ(Value("CopyFile", "CopyCount", kShowWorkFile), "1");
  EXPECT_EQ(Read("Share/image/Show/Bk/5.png"), kBk5);
  EXPECT_EQ(Read("Share/image/Show/Fr/9.png"), kFr9);
  EXPECT_TRUE(Exists(kShowFinalInfoFile)) << "no finish";
  EXPECT_NE(Read(kShowLocalInfoFile), Index());
  // The download is kept, because the later pass copies from it without asking the server.
  EXPECT_EQ(Read("download/ShareimageShowCloth3.png"), kCloth3);

  // The next start of the lobby, with the folder free again.
  std::filesystem::remove(root_ / "Share/image/Show/Cloth");
  // Made, run and deleted through the functions the lobby itself uses, so each NewShowUpdater
  // needs its DeleteShowUpdater.
  CShowUpdater* updater = NewShowUpdater(FALSE);
  ASSERT_NE(updater, nullptr);
  EXPECT_TRUE(GetLobbyServices().runShowUpdater(updater, TRUE));
  DeleteShowUpdater(updater);
  EXPECT_EQ(Read("Share/image/Show/Cloth/3.png"), kCloth3);
  // The pass clears the count once its copies succeed; a count left above 0 would make the next
  // start try again.
  EXPECT_EQ(Value("CopyFile", "CopyCount", kShowWorkFile), "0");
  EXPECT_FALSE(Exists("download/ShareimageShowCloth3.png"));
  EXPECT_TRUE(Exists(kShowFinalInfoFile)) << "the start-up pass leaves the indexes";

  // With nothing left to copy the start-up pass does nothing.
  CShowUpdater again;
  // FALSE here means there was nothing to do: the count is 0, so the pass ends without copying.
  EXPECT_FALSE(again.Run(TRUE));
}

}  // namespace
