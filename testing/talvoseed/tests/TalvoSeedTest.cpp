// talvoseed as a program: what it leaves in a data root, read back through
// the client's own records, and what it refuses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/AccountList.h"
#include "client/core/NuqOption.h"
#include "client/core/NuqUser.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/IMCtrl.h"
#include "platform/sys/Path.h"
#include "testing/imclient/PrintingLink.h"

namespace {

// Gives each test a scratch folder of its own and runs the talvoseed program that lies beside the
// test binary. The tests then point this process at the same data root and read the records back
// with the client's functions.
class TalvoSeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "talvoseed-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own buffer
    // and not a constant.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    // Only named here, not created: talvoseed has to make it, and after a refusal the tests can
    // check that nothing appeared below it.
    root_ = scratch_ + "/data";
  }
  void TearDown() override {
    // The data root is state of the whole process. It is cleared so that the next test does not
    // start with a path that is about to be deleted.
    plat::SetDataRoot("");
    std::filesystem::remove_all(scratch_);
  }
  int Run(QStringList args) {
    QProcess seed;
    seed.setProcessChannelMode(QProcess::ForwardedChannels);
    seed.start(QCoreApplication::applicationDirPath() + "/talvoseed", args);
    // -1 stands for a program that did not start, did not end within 30 seconds or crashed.
    // talvoseed itself returns 0, 1 or 2, so no expected code can match it by accident.
    if (!seed.waitForFinished(30000)) return -1;
    return seed.exitStatus() == QProcess::NormalExit ? seed.exitCode() : -1;
  }
  std::string scratch_;
  std::string root_;
};

// Reads folder names and contact numbers out of a loaded list. The items only point at contacts
// held by the link, so the link's contacts must still exist when Uins is called.
struct StoredList : IMCtrl {
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const OutBarFolder* f : m_folders) out.push_back(f->name);
    return out;
  }
  std::vector<DWORD> Uins(int folder) const {
    std::vector<DWORD> out;
    // The index is not checked, and each item's data is taken to be a NuqContact, so this is for a
    // loaded folder of contacts only.
    for (const OutBarItem* item : m_folders[static_cast<size_t>(folder)]->items)
      out.push_back(static_cast<const NuqContact*>(item->data)->uin);
    return out;
  }
};

// Binary mode keeps the \r\n line ends that the tests compare. A file that is not there reads as
// an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(TalvoSeedTest, LeavesARememberedAccountThatSignsInByItself) {
  ASSERT_EQ(0, Run({"--root", QString::fromStdString(root_), "--uin", "10001", "--password", "demo1", "--nickname",
                    QString::fromUtf16(u"甲"), "--server", "127.0.0.9", "--peer", "10002", "--peer-nickname",
                    QString::fromUtf16(u"乙"), "--auto-login", "--picture-host", "127.0.0.9:4321",
                    "--web-host", "127.0.0.9:4322"}));
  // The child set the data root only for itself, so this process has to set its own before it
  // reads.
  plat::SetDataRoot(root_);

  std::vector<uint32_t> recent;
  LoadRecentAccounts(recent);
  EXPECT_EQ(recent, std::vector<uint32_t>{10001});
  // The record functions work on the folder set last. The detected servers are read from config,
  // the account's own records further down from the folder named by its number.
  SetDataFolder((root_ + "/config/").c_str());
  std::vector<DWORD> servers;
  ASSERT_TRUE(LoadDetectedServers(servers));
  // 127.0.0.9 in network order, as inet_addr gives it.
  EXPECT_EQ(servers, std::vector<DWORD>{0x0900007Fu});
  // Searches for section and key together, so a Host written under the wrong section would not
  // pass.
  EXPECT_NE(ReadFile(root_ + "/config/sys.cfg").find("[Upload]\r\nHost=127.0.0.9:4321"), std::string::npos)
      << ReadFile(root_ + "/config/sys.cfg");
  EXPECT_NE(ReadFile(root_ + "/config/sys.cfg").find("[Web]\r\nHost=127.0.0.9:4322"), std::string::npos)
      << ReadFile(root_ + "/config/sys.cfg");

  SetDataFolder((root_ + "/10001/").c_str());
  NuqUser me;
  ASSERT_TRUE(LoadMyInfoRecord(me));
  EXPECT_EQ(me.uin, 10001u);
  // Written out and not computed with PasswordDigestText, since the function would agree with
  // itself even after a change that made stored digests useless.
  EXPECT_EQ(me.passwordDigest, "e36afde0ea1260220f030d835d31f043");
  EXPECT_EQ(me.nickname, "\xBC\xD7");  // 甲 in the client's encoding
  NuqOption option;
  ASSERT_TRUE(LoadOptionRecord(option));
  // The mask leaves out the other flags, which may have defaults of their own.
  EXPECT_EQ(option.flags & (OF_REMEMBER_PASSWORD | OF_AUTO_LOGIN), OF_REMEMBER_PASSWORD | OF_AUTO_LOGIN);

  PrintingLink link("/tmp/", [](const std::string&) {});
  RecordList<NuqContact> contacts;
  ASSERT_TRUE(LoadContactRecords(contacts));
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0]->uin, 10002u);
  EXPECT_EQ(contacts[0]->nickname, "\xD2\xD2");  // 乙
  // release hands each contact over to the link and leaves a null behind, so the checks on
  // contacts come before it. The link must be filled before the layout is loaded, because the
  // layout names its contacts by the link's records.
  for (auto& c : contacts) link.contacts.push_back(c.release());
  StoredList list;
  list.m_pLink = &link;
  ASSERT_TRUE(LoadListLayoutRecord(list));
  // The three folders in the order talvoseed adds them, in GBK with two bytes for each character.
  EXPECT_EQ(list.Names(), (std::vector<std::string>{"\xCE\xD2\xB5\xC4\xBA\xC3\xD3\xD1", "\xC4\xB0\xC9\xFA\xC8\xCB",
                                                    "\xBA\xDA\xC3\xFB\xB5\xA5"}));
  EXPECT_EQ(list.Uins(0), std::vector<DWORD>{10002});
}

TEST_F(TalvoSeedTest, WithoutAutomaticLogInOnlyThePasswordIsRemembered) {
  ASSERT_EQ(0, Run({"--root", QString::fromStdString(root_), "--uin", "10002", "--password", "demo2", "--server",
                    "127.0.0.9:8000"}));
  plat::SetDataRoot(root_);
  SetDataFolder((root_ + "/10002/").c_str());
  NuqOption option;
  ASSERT_TRUE(LoadOptionRecord(option));
  // Both bits are masked but only one is expected, so a log-in flag set without being asked for
  // fails here.
  EXPECT_EQ(option.flags & (OF_REMEMBER_PASSWORD | OF_AUTO_LOGIN), OF_REMEMBER_PASSWORD);
  // sys.cfg is written only when a picture host or a web host is given.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/config/sys.cfg"));
}

TEST_F(TalvoSeedTest, SeveralPeersEachWithItsNameGoIntoTheFriendsFolder) {
  // 10003 has no name on purpose: the name after 10004 must go to the peer given last and not fill
  // the earlier gap.
  ASSERT_EQ(0, Run({"--root", QString::fromStdString(root_), "--uin", "10001", "--password", "demo1", "--server",
                    "127.0.0.9", "--peer", "10002", "--peer-nickname", QString::fromUtf16(u"乙"), "--peer", "10003",
                    "--peer", "10004", "--peer-nickname", QString::fromUtf16(u"丁")}));
  plat::SetDataRoot(root_);
  SetDataFolder((root_ + "/10001/").c_str());
  PrintingLink link("/tmp/", [](const std::string&) {});
  RecordList<NuqContact> contacts;
  ASSERT_TRUE(LoadContactRecords(contacts));
  // A map, so the order in which the records come back does not matter.
  std::map<DWORD, std::string> names;
  for (auto& c : contacts) {
    // The name is copied first, because c is null after the release below.
    names[c->uin] = c->nickname;
    link.contacts.push_back(c.release());
  }
  EXPECT_EQ(names, (std::map<DWORD, std::string>{{10002, "\xD2\xD2"}, {10003, ""}, {10004, "\xB6\xA1"}}));
  StoredList list;
  list.m_pLink = &link;
  ASSERT_TRUE(LoadListLayoutRecord(list));
  std::vector<DWORD> friends = list.Uins(0);
  // Sorted because only membership of the folder is checked here, not the order within it.
  std::sort(friends.begin(), friends.end());
  EXPECT_EQ(friends, (std::vector<DWORD>{10002, 10003, 10004}));
}

TEST_F(TalvoSeedTest, RefusesWhatCannotMakeAnAccount) {
  const QString root = QString::fromStdString(root_);
  // Each case has one fault: no root, number 0, no password, a server off the loopback, --peer
  // without a value, and a number that is not one.
  const std::vector<QStringList> cases = {
      {"--uin", "10001", "--password", "x", "--server", "127.0.0.9"},
      {"--root", root, "--uin", "0", "--password", "x", "--server", "127.0.0.9"},
      {"--root", root, "--uin", "10001", "--server", "127.0.0.9"},
      {"--root", root, "--uin", "10001", "--password", "x", "--server", "192.0.2.1"},
      {"--root", root, "--uin", "10001", "--password", "x", "--server", "127.0.0.9", "--peer"},
      {"--root", root, "--uin", "10001", "--password", "x", "--server", "127.0.0.9", "--peer", "ten"},
      // A nickname names the peer before it: none was given.
      {"--root", root, "--uin", "10001", "--password", "x", "--server", "127.0.0.9", "--peer-nickname", "x"},
  };
  for (const QStringList& args : cases) EXPECT_EQ(2, Run(args)) << args.join(' ').toStdString();
  // Arguments are checked before anything is written, so a refused run leaves no account folder.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/10001"));
}

// The lobby's files: the main server's address alone (its port is fixed),
// the games' lines in the lobby's encoding and order, and the web site on
// the web host.
TEST_F(TalvoSeedTest, WithALobbyItsServerListGamesAndWebSiteAreWritten) {
  // The cast is needed where u8 literals consist of char8_t, which fromUtf8 does not take as a
  // plain char pointer.
  ASSERT_EQ(0, Run({"--root", QString::fromStdString(root_), "--uin", "10001", "--password", "demo1", "--server",
                    "127.0.0.9", "--lobby", "127.0.0.31", "--game", QString::fromUtf8(reinterpret_cast<const char*>(u8"1,掷骰子,GameDice,1,5")),
                    "--game", "7,Cards,GameCards,2,3", "--web-host", "127.0.0.9:8080"}));
  EXPECT_EQ(ReadFile(root_ + "/lobby/serverlist.ini"),
            "[ServerList]\r\nServer_Name_0=loopback\r\nServer_Address_0=127.0.0.31\r\n");
  // The key is the position on the command line, counted from 0, and not the game's id: the game
  // with id 7 stands under 1.
  EXPECT_EQ(ReadFile(root_ + "/lobby/game.ini"),
            "[GameInfo]\r\n0=1,\xD6\xC0\xF7\xBB\xD7\xD3,GameDice,1,5\r\n1=7,Cards,GameCards,2,3\r\n");
  // The program's own settings (its skin) stay beside the site.
  const std::string config = ReadFile(root_ + "/lobby/config.ini");
  // Searched and not compared whole, because the rest of the file is a copy of the program's own.
  EXPECT_NE(config.find("[Web]"), std::string::npos) << config;
  EXPECT_NE(config.find("Site=http://127.0.0.9:8080"), std::string::npos) << config;
  const std::string given = ReadFile(QCoreApplication::applicationDirPath().toStdString() + "/Lobby/config.ini");
  // If the program's own file is missing or has no skin section, there is nothing to keep and the
  // check is left out.
  if (given.find("[Skin]") != std::string::npos) EXPECT_NE(config.find("[Skin]"), std::string::npos) << config;

  // Without a web host no site is named; without games no game list.
  const std::string other = scratch_ + "/other";
  // Uses a second data root, since the files of the first run still lie in root_ and would hide
  // the difference.
  ASSERT_EQ(0, Run({"--root", QString::fromStdString(other), "--uin", "10001", "--password", "demo1", "--server",
                    "127.0.0.9", "--lobby", "127.0.0.31"}));
  EXPECT_TRUE(std::filesystem::exists(other + "/lobby/serverlist.ini"));
  EXPECT_FALSE(std::filesystem::exists(other + "/lobby/game.ini"));
  EXPECT_FALSE(std::filesystem::exists(other + "/lobby/config.ini"));
}

TEST_F(TalvoSeedTest, RefusesALobbyOffTheLoopbackAndGamesItCannotList) {
  // Complete and valid by itself, so each refusal below is due to the added arguments alone.
  const QStringList base = {"--root", QString::fromStdString(root_), "--uin", "10001", "--password", "x",
                            "--server", "127.0.0.9"};
  // In order: an address off the loopback, one with a port, a game without a lobby, four fields
  // instead of five, an id that is no number, a path in the module, an id above 255 and an empty
  // name.
  const std::vector<QStringList> cases = {
      {"--lobby", "192.0.2.1"},
      {"--lobby", "127.0.0.31:5100"},
      {"--game", "1,Dice,GameDice,1,5"},
      {"--lobby", "127.0.0.31", "--game", "1,Dice,GameDice,1"},
      {"--lobby", "127.0.0.31", "--game", "x,Dice,GameDice,1,5"},
      {"--lobby", "127.0.0.31", "--game", "1,Dice,../GameDice,1,5"},
      {"--lobby", "127.0.0.31", "--game", "300,Dice,GameDice,1,5"},
      {"--lobby", "127.0.0.31", "--game", "1,,GameDice,1,5"},
  };
  for (const QStringList& extra : cases) EXPECT_EQ(2, Run(base + extra)) << extra.join(' ').toStdString();
  // All of these are refused while the arguments are read and checked, before the first folder is
  // made.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/lobby"));
}

}  // namespace
