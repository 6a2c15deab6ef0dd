// The client's sign-in end to end, headless: the session frame and the main
// window in this process against the IM server double on its own loopback
// address, a second client (imclient) as another process, renders of the
// main window after each step.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/app/TalvoApp.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/chatui/NotifyWnd.h"
#include "client/core/MD5.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/dialogs/IMPlaceDlg.h"
#include "client/dialogs/LoginDlg.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/MainRoomIds.h"
#include "client/mainwnd/LoginFlow.h"
#include "client/mainwnd/tests/SessionWatch.h"
#include "client/core/AccountList.h"
#include "libs/avatars/tests/BmpBytes.h"
#include "platform/sys/Path.h"
#include "client/core/UserDB.h"
#include "testing/imclient/PrintingLink.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

using talvo_test::LetTheFrameRun;
using talvo_test::SessionWatch;
using testing_support::WaitFor;

namespace {

class SignInFlowTest : public talvo_test::TalvoFixture {
 protected:
  // 10001 with friends 10002 "b" and 10003 "a"; both friends as accounts.
  void StartAccounts(const char* ip) {
    StartWorld(ip);
    imserver::Account me(10001, "demo1", "one");
    me.contacts = {10002, 10003};
    me.contactsNamed = true;
    server_->AddAccount(me);
    server_->AddAccount(imserver::Account(10002, "demo2", "b"));
    server_->AddAccount(imserver::Account(10003, "demo3", "a"));
    ip_ = ip;
    UseProgramFolderWithFaces();
  }
  void TearDown() override {
    plat::SetProgramFolder("");
    TalvoFixture::TearDown();
  }
  void UseProgramFolderWithFaces() {
    talvo_test::BuildProgramFolder(scratch_ + "/prog", {});
    plat::SetProgramFolder(scratch_ + "/prog");
  }
  // A stored list layout of `uin` with just the three standing folders.
  void StoreThreeFolderLayout(DWORD uin) {
    SetDataFolder((root_ + "/" + std::to_string(uin) + "/").c_str());
    PrintingLink link("/tmp/", [](const std::string&) {});
    IMCtrl list;
    list.m_pLink = &link;
    InitContactFolders(list);
    ASSERT_TRUE(SaveListLayoutRecord(list));
  }
  std::string ip_;
};

// A headless client as its own process.
class OtherClient {
 public:
  OtherClient(const std::string& ip, uint32_t uin, const std::string& password, const std::string& dataDir) {
    const std::string program = QCoreApplication::applicationDirPath().toStdString() + "/imclient";
    QStringList args{"--server", QString::fromStdString(ip + ":8000"), "--uin", QString::number(uin),
                     "--password", QString::fromStdString(password), "--data", QString::fromStdString(dataDir)};
    m_process.start(QString::fromStdString(program), args);
  }
  ~OtherClient() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  void Quit() { m_process.write("quit\n"); }

 private:
  QProcess m_process;
};

// The contact of row `row` of folder `folder` of the main window's list.
DWORD RowUin(int folder, int row) {
  if (!g_pMainRoom) return 0;
  auto* c = static_cast<NuqContact*>(g_pMainRoom->m_ContactList.GetItemData(folder, row));
  return c ? c->uin : 0;
}

void Render(const char* name) {
  if (!g_pMainRoom) return;
  const QImage image = plat::ui::RenderToImage(g_pMainRoom);
  EXPECT_FALSE(image.isNull()) << name;
  EXPECT_TRUE(image.save(QString::fromStdString(testing_support::ArtefactPath("signin", name)))) << name;
}

// The face of row `row` of the selected folder as the list draws it.
QImage FaceOf(int row) {
  IMCtrl& list = g_pMainRoom->m_ContactList;
  const QImage image = plat::ui::RenderToImage(&list);
  const CRect r = list.GetItemRect(row - list.GetFirstVisible());
  const int size = list.m_bLargeIcon ? 32 : 16;
  const int left = list.m_bLargeIcon ? r.left + (r.Width() - size) / 2 : r.left + 2;
  return image.copy(left, r.top + 2, size, size);
}

// Pixels whose red, green and blue differ: a grey face has few.
int ColouredPixels(const QImage& face) {
  int n = 0;
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x) {
      const QRgb p = face.pixel(x, y);
      if (std::abs(qRed(p) - qGreen(p)) > 24 || std::abs(qGreen(p) - qBlue(p)) > 24) ++n;
    }
  return n;
}

// The commands of the sign-in the double saw, in order.
std::vector<uint16_t> SignInCommands(imserver::ImServerDouble& server) {
  std::vector<uint16_t> out;
  for (const imserver::Request& r : server.Requests())
    if (r.command == imserver::kLogin || r.command == imserver::kGetContactList || r.command == imserver::kLogout ||
        r.command == imserver::kGetMyInfo || r.command == imserver::kGetUserInfo)
      out.push_back(r.command);
  return out;
}

std::string Trace(imserver::ImServerDouble& server) {
  std::string out = "requests:";
  for (const imserver::Request& r : server.Requests()) out += " " + std::to_string(r.command);
  if (g_pMainRoom) {
    IMCtrl& list = g_pMainRoom->m_ContactList;
    out += "; folders " + std::to_string(list.GetFolderCount()) + ", rows";
    for (int i = 0; i < list.GetFolderItemCount(0); ++i) out += " " + std::to_string(RowUin(0, i));
  }
  return out;
}

uint32_t LoginStatus(const imserver::Request& r) {
  // The digest text (u16 length, bytes) and then the status.
  const size_t at = 2 + (static_cast<size_t>(r.body[0]) << 8 | r.body[1]);
  return static_cast<uint32_t>(r.body[at]) << 24 | r.body[at + 1] << 16 | r.body[at + 2] << 8 | r.body[at + 3];
}

// The contact list as the account's store keeps it: folder names and the
// nicknames in each folder, read back through the client's own records.
struct StoredList : IMCtrl {
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const OutBarFolder* f : m_folders) out.push_back(f->name);
    return out;
  }
  std::vector<std::string> Nicknames(int folder) const {
    std::vector<std::string> out;
    for (const OutBarItem* item : m_folders[static_cast<size_t>(folder)]->items)
      out.push_back(static_cast<const NuqContact*>(item->data)->nickname);
    return out;
  }
};

struct StoredAccount {
  PrintingLink link{"/tmp/", [](const std::string&) {}};
  StoredList list;
  explicit StoredAccount(const std::string& folder) {
    SetDataFolder(folder.c_str());
    RecordList<NuqContact> loaded;
    LoadContactRecords(loaded);
    for (auto& c : loaded) link.contacts.push_back(c.release());
    list.m_pLink = &link;
    LoadListLayoutRecord(list);
  }
};

}  // namespace

TEST_F(SignInFlowTest, FirstSignInHereFetchesTheFriendsThenPresenceMovesThem) {
  StartAccounts("127.0.75.1");
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  LetTheFrameRun(answers);
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });
  std::unique_ptr<OtherClient> other;
  int phase = 0;
  QImage onlineFace, offlineFace;
  std::string trace;
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom) return false;
    trace = Trace(*server_);
    IMCtrl& list = g_pMainRoom->m_ContactList;
    switch (phase) {
      case 0: {
        // Signed in twice, both friends in folder 0 with their profiles in.
        if (RequestsOf(imserver::kGetUserInfo).size() < 2 || list.GetFolderItemCount(0) != 2) return false;
        NuqContact* b = g_pMainRoom->findContact(10002, 0xFFFFFFFF);
        NuqContact* a = g_pMainRoom->findContact(10003, 0xFFFFFFFF);
        if (!a || !b || a->nickname != "a" || b->nickname != "b") return false;
        Render("first-signed-in.png");
        other = std::make_unique<OtherClient>(ip_, 10002, "demo2", scratch_ + "/other");
        phase = 1;
        return false;
      }
      case 1: {
        NuqContact* b = g_pMainRoom->findContact(10002, 0xFFFFFFFF);
        if (RowUin(0, 0) != 10002 || !b || b->status != STATUS_ONLINE) return false;
        Render("friend-online.png");
        onlineFace = FaceOf(0);
        other->Quit();
        phase = 2;
        return false;
      }
      case 2: {
        NuqContact* b = g_pMainRoom->findContact(10002, 0xFFFFFFFF);
        if (RowUin(0, 1) != 10002 || !b || b->status != STATUS_OFFLINE) return false;
        Render("friend-offline.png");
        offlineFace = FaceOf(1);
        return true;
      }
    }
    return false;
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  EXPECT_FALSE(watch.timedOut()) << "phase " << phase << " " << trace;
  for (const auto& box : answers.MessageBoxes()) ADD_FAILURE() << "message box: " << box.text.str();

  using namespace imserver;
  const std::vector<uint16_t> expected{kLogin, kGetContactList, kLogout, kLogin, kGetMyInfo, kGetUserInfo,
                                       kGetUserInfo};
  const std::vector<uint16_t> got = SignInCommands(*server_);
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(std::vector<uint16_t>(got.begin(), got.begin() + static_cast<long>(expected.size())), expected);
  const auto logins = RequestsOf(kLogin);
  ASSERT_GE(logins.size(), 2u);
  EXPECT_EQ(LoginStatus(logins[0]), 1u);
  EXPECT_EQ(LoginStatus(logins[1]), 0u);
  std::vector<uint32_t> asked;
  for (const auto& r : RequestsOf(kGetUserInfo))
    asked.push_back(static_cast<uint32_t>(r.body[0]) << 24 | r.body[1] << 16 | r.body[2] << 8 | r.body[3]);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<uint32_t>{10002, 10003}));
  // The chat font was written at the exit: exactly one format.
  EXPECT_EQ(std::filesystem::file_size(root_ + "/10001/font.db"), 60u);
  StoredAccount stored(root_ + "/10001/");
  EXPECT_EQ(stored.list.Names(), (std::vector<std::string>{"我的好友", "陌生人", "黑名单"}));
  EXPECT_EQ(stored.list.Nicknames(0), (std::vector<std::string>{"a", "b"}));

  ASSERT_FALSE(onlineFace.isNull());
  ASSERT_FALSE(offlineFace.isNull());
  EXPECT_NE(onlineFace, offlineFace);
  EXPECT_GT(ColouredPixels(onlineFace), ColouredPixels(offlineFace));
}

// The first sign-in on this computer: the room tab shows the server's room,
// and a person's double-click on its item asks the server to enter it. The
// room's own server is a silent socket of the test: entering the room
// itself is not this test's business.
TEST_F(SignInFlowTest, FirstSignInHereShowsTheServersRoomsOnTheRoomTabAndADoubleClickAsksToEnter) {
  StartAccounts("127.0.75.6");
  const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  ::inet_pton(AF_INET, ip_.c_str(), &at.sin_addr);
  socklen_t atLength = sizeof at;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&at), &atLength), 0);
  imserver::Room room;
  room.id = 5;
  room.type = 2;
  room.name = "room five";
  room.serverIp = ntohl(at.sin_addr.s_addr);
  room.serverPort = ntohs(at.sin_port);
  server_->AddRoom(room);
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  LetTheFrameRun(answers);
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });
  // What the tab shows once the second log-in's replies are in (the room list
  // comes before the profiles asked after it); then the person's clicks.
  std::vector<DWORD> shown;
  bool sameRecord = false;
  std::string tabClick = "not tried", roomClick = "not tried";
  int phase = 0;
  auto enterAsked = [&] {
    for (const imserver::Request& r : RequestsOf(imserver::kEnterRoom))
      if (r.body.size() >= 4 && r.body[0] == 0 && r.body[1] == 0 && r.body[2] == 0 && r.body[3] == 5) return true;
    return false;
  };
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom) return false;
    MiniRoomCtrl& tab = g_pMainRoom->m_MiniRoomList;
    if (phase == 0) {
      if (RequestsOf(imserver::kGetUserInfo).size() < 2) return false;
      NuqContact* b = g_pMainRoom->findContact(10002, 0xFFFFFFFF);
      NuqContact* a = g_pMainRoom->findContact(10003, 0xFFFFFFFF);
      if (!a || !b || a->nickname != "a" || b->nickname != "b") return false;
      for (int i = 0; i < tab.GetFolderItemCount(0); ++i) {
        auto* info = static_cast<NuqMiniRoomInfo*>(tab.GetItemData(0, i));
        shown.push_back(info ? info->id : 0);
        sameRecord = info && info == g_pMainRoom->findMiniRoom(info->id);
      }
      if (shown != std::vector<DWORD>{5}) return true;
      tabClick = plat::ui::UserClickItem(g_pMainRoom, IDC_MAIN_TAB_ROOMS);
      if (!tabClick.empty()) return true;
      phase = 1;
      return false;
    }
    if (phase == 1) {
      if (!tab.IsWindowVisible()) return false;
      CRect client;
      tab.GetClientRect(&client);
      // The first item sits under the folder's header, its icon in the middle.
      roomClick = plat::ui::UserClick(&tab, client.Width() / 2, 45, false, true);
      if (!roomClick.empty()) return true;
      phase = 2;
      return false;
    }
    return enterAsked();
  });
  app.InitInstance();
  app.ExitInstance();
  ::close(silent);
  ASSERT_GE(RequestsOf(imserver::kLogin).size(), 2u);
  EXPECT_EQ(shown, std::vector<DWORD>{5});
  EXPECT_TRUE(sameRecord);
  EXPECT_EQ(tabClick, "");
  EXPECT_EQ(roomClick, "");
  EXPECT_FALSE(watch.timedOut()) << "phase " << phase;
  EXPECT_TRUE(enterAsked()) << "the double-click on room 5 asked nothing of the server";
}

namespace {

// Signs 10001 in for the first time here and ends the session once both
// profiles came in.
void FirstSignIn(const std::function<std::vector<imserver::Request>(uint16_t)>& requestsOf) {
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  LetTheFrameRun(answers);
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom || requestsOf(imserver::kGetUserInfo).size() < 2) return false;
    NuqContact* b = g_pMainRoom->findContact(10002, 0xFFFFFFFF);
    NuqContact* a = g_pMainRoom->findContact(10003, 0xFFFFFFFF);
    return a && b && a->nickname == "a" && b->nickname == "b";
  });
  app.InitInstance();
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut());
}

// The came-online pop-up shown now, rendered under `name`; false without one.
bool RenderNotice(const char* name) {
  CNotifyWnd* notice = CNotifyWnd::Current();
  if (!notice) return false;
  CRect r;
  notice->GetWindowRect(&r);
  // It grows out of the screen's edge: looked at once it is all there.
  if (r.Height() < CNotifyWnd::kHeight) return false;
  return plat::ui::RenderToImage(notice).save(
      QString::fromStdString(testing_support::ArtefactPath("signin", name)));
}

// One user's requests of one command.
std::vector<imserver::Request> RequestsBy(imserver::ImServerDouble& server, uint16_t command, uint32_t uin) {
  std::vector<imserver::Request> out;
  for (const imserver::Request& r : server.Requests())
    if (r.command == command && r.uin == uin) out.push_back(r);
  return out;
}

}  // namespace

TEST_F(SignInFlowTest, SecondSignInUsesTheStoredListAndPopsUpLiveArrivalsOnly) {
  StartAccounts("127.0.75.2");
  auto requestsOf = [this](uint16_t c) { return RequestsOf(c); };
  FirstSignIn(requestsOf);
  // Both friends ask for a notice when they come online.
  SetDataFolder((root_ + "/10001/").c_str());
  RecordList<NuqContact> stored;
  ASSERT_TRUE(LoadContactRecords(stored));
  ASSERT_EQ(stored.size(), 2u);
  for (auto& c : stored) {
    c->flags |= CF_NOTIFY_ONLINE;
    ASSERT_TRUE(SaveContactRecord(*c));
  }
  const size_t loginsBefore = RequestsBy(*server_, imserver::kLogin, 10001).size();
  const size_t listsBefore = RequestsBy(*server_, imserver::kGetContactList, 10001).size();

  OtherClient b(ip_, 10002, "demo2", scratch_ + "/b");
  ASSERT_TRUE(WaitFor([&] { return server_->LoggedIn().size() == 1; }));

  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  LetTheFrameRun(answers);
  // The first sign-in kept the password with the automatic sign-in ticked:
  // the prompt signs in by itself, the person does nothing.
  answers.QueueDialog([](CDialog*) {});
  std::unique_ptr<OtherClient> a;
  int phase = 0;
  bool quietNotice = true, liveNotice = false;
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom) return false;
    NuqContact* friendB = g_pMainRoom->findContact(10002, 0xFFFFFFFF);
    NuqContact* friendA = g_pMainRoom->findContact(10003, 0xFFFFFFFF);
    if (phase == 0) {
      if (!friendB || friendB->status != STATUS_ONLINE || RowUin(0, 0) != 10002) return false;
      quietNotice = CNotifyWnd::Current() != nullptr;
      Render("second-signed-in.png");
      a = std::make_unique<OtherClient>(ip_, 10003, "demo3", scratch_ + "/a");
      phase = 1;
      return false;
    }
    if (!friendA || friendA->status != STATUS_ONLINE) return false;
    liveNotice = RenderNotice("came-online-notice.png");
    if (!liveNotice) return false;
    Render("second-friend-arrived.png");
    return true;
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  EXPECT_FALSE(watch.timedOut()) << "phase " << phase;
  for (const auto& box : answers.MessageBoxes()) ADD_FAILURE() << "message box: " << box.text.str();
  const auto logins = RequestsBy(*server_, imserver::kLogin, 10001);
  ASSERT_EQ(logins.size(), loginsBefore + 1);
  EXPECT_EQ(LoginStatus(logins.back()), 0u);
  EXPECT_EQ(RequestsBy(*server_, imserver::kGetContactList, 10001).size(), listsBefore);
  EXPECT_FALSE(quietNotice);  // 10002 was online already: no pop-up
  EXPECT_TRUE(liveNotice);
}

TEST_F(SignInFlowTest, KnownAccountWithAnotherPasswordAsksFirstAndARefusalBringsThePromptBack) {
  StartAccounts("127.0.75.3");
  // Without the automatic sign-in: the prompt waits for the person's typing.
  RememberAccount(10001, "old-password", OF_REMEMBER_PASSWORD);
  StoreThreeFolderLayout(10001);
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  LetTheFrameRun(answers);
  // The prompt, the question (confirmed), then the prompt again after the
  // refusal: given up.
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "wrong")); });
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDOK)); });
  bool again = false;
  answers.QueueDialog([&](CDialog* dlg) {
    again = true;
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL));
  });
  SessionWatch watch(app, [] { return false; }, 40000);
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  EXPECT_FALSE(watch.timedOut());
  const auto logins = RequestsOf(imserver::kLogin);
  ASSERT_EQ(logins.size(), 1u);
  const imserver::Bytes start = LoginBodyStart("wrong");
  EXPECT_EQ(imserver::Bytes(logins[0].body.begin(), logins[0].body.begin() + static_cast<long>(start.size())), start);
  bool told = false;
  for (const auto& box : answers.MessageBoxes()) told |= box.text.str() == "密码错误" && box.caption.str() == "错误";
  EXPECT_TRUE(told);
  EXPECT_TRUE(again);
  // The stored digest is the old one still.
  SetDataFolder((root_ + "/10001/").c_str());
  NuqUser me;
  ASSERT_TRUE(LoadMyInfoRecord(me));
  EXPECT_EQ(me.passwordDigest, PasswordDigestText("old-password"));
}

TEST_F(SignInFlowTest, KnownAccountWithoutItsThreeFoldersIsForgottenAndTheClientEnds) {
  StartAccounts("127.0.75.4");
  RememberAccount(10001, "demo1");
  {
    // A stored layout that lost its blacklist folder.
    SetDataFolder((root_ + "/10001/").c_str());
    PrintingLink link("/tmp/", [](const std::string&) {});
    IMCtrl list;
    list.m_pLink = &link;
    list.AddFolder("我的好友");
    list.AddFolder("陌生人");
    ASSERT_TRUE(SaveListLayoutRecord(list));
  }
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  LetTheFrameRun(answers);
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });
  SessionWatch watch(app, [] { return false; }, 30000);
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  EXPECT_FALSE(watch.timedOut());
  EXPECT_TRUE(RequestsOf(imserver::kLogin).empty());
  bool told = false;
  for (const auto& box : answers.MessageBoxes())
    told |= box.text.str() == "请重新输入用户名,密码进行登录!" && box.caption.str() == "注意";
  EXPECT_TRUE(told);
  std::vector<uint32_t> accounts;
  LoadRecentAccounts(accounts);
  EXPECT_TRUE(std::find(accounts.begin(), accounts.end(), 10001u) == accounts.end());
}

TEST_F(SignInFlowTest, ChangingToAnAccountNewHereLeavesThePreviousAccountsStoreAlone) {
  StartAccounts("127.0.75.5");
  // 10002 signed in here before: friend 10001 in its first folder, as the
  // server has it.
  imserver::Account two(10002, "demo2", "b");
  two.contacts = {10001};
  two.contactsNamed = true;
  server_->AddAccount(two);
  RememberAccount(10002, "demo2");
  {
    SetDataFolder((root_ + "/10002/").c_str());
    PrintingLink link("/tmp/", [](const std::string&) {});
    auto* friendOne = new NuqContact;
    friendOne->uin = 10001;
    friendOne->nickname = "one";
    link.contacts.push_back(friendOne);
    ASSERT_TRUE(SaveContactRecord(*friendOne));
    IMCtrl list;
    list.m_pLink = &link;
    InitContactFolders(list);
    list.InsertContact(0, friendOne);
    ASSERT_TRUE(SaveListLayoutRecord(list));
  }
  OtherClient a(ip_, 10003, "demo3", scratch_ + "/a");
  ASSERT_TRUE(WaitFor([&] { return server_->LoggedIn().size() == 1; }));

  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  LetTheFrameRun(answers);
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10002", "demo2")); });
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });
  int phase = 0;
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom) return false;
    if (phase == 0) {
      if (RequestsBy(*server_, imserver::kLogin, 10002).empty() || g_pMainRoom->ownUser.status != STATUS_ONLINE)
        return false;
      // Posted: only the program sends this command (a sign-up left unfinished), no person can.
      g_pMainRoom->PostMessage(WM_COMMAND, ID_CHANGE_USER, 0);
      phase = 1;
      return false;
    }
    // 10001 is through once both friends' profiles came in.
    NuqContact* b = g_pMainRoom->findContact(10002, 0xFFFFFFFF);
    NuqContact* a = g_pMainRoom->findContact(10003, 0xFFFFFFFF);
    return g_pMainRoom->ownUser.uin == 10001 && a && b && a->nickname == "a" && b->nickname == "b";
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  EXPECT_FALSE(watch.timedOut()) << "phase " << phase;
  for (const auto& box : answers.MessageBoxes()) ADD_FAILURE() << "message box: " << box.text.str();

  StoredAccount before(root_ + "/10002/");
  ASSERT_EQ(before.link.contacts.size(), 1u);
  EXPECT_EQ(before.link.contacts.front()->uin, 10001u);
  EXPECT_EQ(before.list.Names(), (std::vector<std::string>{"我的好友", "陌生人", "黑名单"}));
  EXPECT_EQ(before.list.Nicknames(0), (std::vector<std::string>{"one"}));
  StoredAccount now(root_ + "/10001/");
  EXPECT_EQ(now.list.Nicknames(0).size(), 2u);
}

// A refused log-in says why, restores the digest and brings the prompt back
// rather than trying again by itself.
TEST_F(SignInFlowTest, RefusalsTellWhyAndBringThePromptBack) {
  struct Case {
    const char* ip;
    const char* number;
    const char* password;
    int forcedResult;  // -1: the double's own answer
    const char* text;
  } cases[] = {
      {"127.0.75.11", "10001", "wrong", -1, "密码错误"},  // result 1
      {"127.0.75.12", "10009", "demo9", -1, "密码错误"},  // result 2
      {"127.0.75.13", "10001", "demo1", 7, "登录失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ip);
    StartAccounts(c.ip);
    if (c.forcedResult >= 0) {
      const uint16_t result = static_cast<uint16_t>(c.forcedResult);
      server_->SetHandler(imserver::kLogin, [result](imserver::Exchange& x) {
        x.Reply(imserver::kLogin, {static_cast<uint8_t>(result >> 8), static_cast<uint8_t>(result)}, true);
      });
    }
    plat::ui::RecordingShell shell;
    plat::ui::RecordingAnswerer answers;
    {
      CTalvoApp app;
      LetTheFrameRun(answers);
      answers.QueueDialog([&](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, c.number, c.password)); });
      bool again = false;
      answers.QueueDialog([&](CDialog* dlg) {
        again = true;
        EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL));
      });
      SessionWatch watch(app, [] { return false; }, 40000);
      EXPECT_FALSE(app.InitInstance());
      app.ExitInstance();
      EXPECT_FALSE(watch.timedOut());
      EXPECT_TRUE(again) << "the prompt did not come back";
    }
    EXPECT_EQ(RequestsOf(imserver::kLogin).size(), 1u);
    bool told = false;
    for (const auto& box : answers.MessageBoxes()) told |= box.text.str() == c.text && box.caption.str() == "错误";
    EXPECT_TRUE(told) << c.text;
    TearDown();
  }
}

// Signing in hidden: the boxes of the prompt are what the options keep, and
// the server is told status 3.
TEST_F(SignInFlowTest, HiddenSignInKeepsTheBoxesAndTellsTheServerStatusThree) {
  StartAccounts("127.0.75.14");
  RememberAccount(10001, "demo1", OF_REMEMBER_PASSWORD);
  StoreThreeFolderLayout(10001);
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  LetTheFrameRun(answers);
  answers.QueueDialog([](CDialog* dlg) {
    // The number first: choosing a known account sets the boxes from its
    // options; the user's ticks come after, each box clicked where it is not
    // as wanted yet.
    ASSERT_EQ("", plat::ui::UserFocus(dlg, IDC_LOGIN_ACCOUNT));
    ASSERT_EQ("", plat::ui::UserKey(dlg, "{Ctrl+A}{Backspace}10001"));
    ASSERT_EQ("", plat::ui::UserFocus(dlg, IDC_LOGIN_PASSWORD));
    ASSERT_EQ("", plat::ui::UserKey(dlg, "{Ctrl+A}{Backspace}demo1"));
    for (auto [box, wanted] : {std::pair{IDC_LOGIN_HIDDEN, BST_CHECKED}, std::pair{IDC_LOGIN_REMEMBER, BST_UNCHECKED}}) {
      if (dlg->IsDlgButtonChecked(box) != static_cast<UINT>(wanted)) {
        EXPECT_EQ("", plat::ui::UserClickItem(dlg, box)) << box;
      }
      EXPECT_EQ(static_cast<UINT>(wanted), dlg->IsDlgButtonChecked(box)) << box;
    }
    // The automatic sign-in's box is one the dialog keeps hidden: no person
    // reaches it, its state is set as the program sets it.
    dlg->CheckDlgButton(IDC_LOGIN_AUTO, BST_CHECKED);
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDOK));
  });
  SessionWatch watch(app, [&] { return g_pMainRoom && g_pMainRoom->IsLoggedIn(); }, 40000);
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut());
  const auto logins = RequestsOf(imserver::kLogin);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(LoginStatus(logins[0]), 3u);
  SetDataFolder((root_ + "/10001/").c_str());
  NuqOption kept;
  ASSERT_TRUE(LoadOptionRecord(kept));
  EXPECT_TRUE(kept.flags & OF_LOGIN_INVISIBLE);
  EXPECT_FALSE(kept.flags & OF_REMEMBER_PASSWORD);
  EXPECT_TRUE(kept.flags & OF_AUTO_LOGIN);
  for (const auto& box : answers.MessageBoxes()) ADD_FAILURE() << "message box: " << box.text.str();
}
