// What a person sees of the windowed client, checked on its renders: Talvo,
// headless, seeded as 10001 甲 with three friends, signs in to imserverd,
// where 乙 (10002) is signed in, 丙 (10003) is not and 丁 (10004) is signed in
// as away, both through imclient. The contact list draws a face in colour for
// 乙, in grey for 丙 and with the away mark for 丁; the own-user panel draws
// the own face; the three tabs, the menu and the find button each carry a
// mark of their own; the room tab draws room 5's picture; the conversation
// with 乙, opened by a double-click on his face, carries marks on its video
// and file buttons. The renders are kept under test-artefacts/talvo-looks/.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/windriver/tests/TalvoFaces.h"
#include "testing/windriver/tests/TalvoRoomSteps.h"

using testing_support::MarkPixels;
using testing_support::MiddleDifferences;
using testing_support::PixelsNear;
using testing_support::WaitFor;
using namespace windriver_tests;

namespace {

const char kAddress[] = "127.0.69.3";
constexpr int IDC_MAIN_CONTACTS = 1001;
constexpr int IDC_MAIN_MENU = 1130;
constexpr int IDC_MAIN_FIND = 1197;
constexpr int kTabs[] = {1063, 1266, 1004};  // contacts, rooms, games
constexpr int IDC_SEND_VIDEO = 1095;
constexpr int IDC_SEND_FILE = 1115;

// The heads of the ten-person room pictures.
const QRgb kRoomHead = qRgb(245, 205, 170);

class TalvoLooksTest : public TalvoRoomFixture {
 protected:
  void TearDown() override {
    for (QProcess* p : {&online_, &away_})
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    TalvoRoomFixture::TearDown();
  }
  void SignInHeadless(QProcess& client, const char* uin, const char* password, const char* status) {
    client.start(QString::fromStdString(bin_ + "/imclient"),
                 {"--server", kAddress, "--uin", uin, "--password", password, "--status", status, "--data",
                  QString::fromStdString(scratch_ + "/peer" + uin)});
    ASSERT_TRUE(client.waitForStarted(10000));
  }
  QImage Render(const std::string& window, const std::string& file) {
    const std::string png = testing_support::ArtefactPath("talvo-looks", file);
    if (!driver_.Render(window, png)) return QImage();
    return QImage(QString::fromStdString(png));
  }

  QProcess online_;
  QProcess away_;
};

TEST_F(TalvoLooksTest, FacesTabsRoomsAndButtonsShowWhatTheyStandFor) {
  imExtra_ = {"--account", "10003:demo3", "--nickname", "10003:丙", "--account", "10004:demo4", "--nickname",
              "10004:丁"};
  seedExtra_ = {"--peer", "10003", "--peer-nickname", U8(u8"丙"), "--peer", "10004", "--peer-nickname", U8(u8"丁")};
  ASSERT_NO_FATAL_FAILURE(StartImServer(kAddress, kAddress, 9));
  ASSERT_NO_FATAL_FAILURE(SignInHeadless(online_, "10002", "demo2", "0"));
  ASSERT_NO_FATAL_FAILURE(SignInHeadless(away_, "10004", "demo4", "2"));
  ASSERT_TRUE(WaitFor([&] { return im_->Output().find("uin 10004") != std::string::npos; }, 20000)) << im_->Output();
  ASSERT_NO_FATAL_FAILURE(StartTalvo(kAddress));

  // The contact list: three faces, one in colour (乙, online), one in grey
  // (丙, offline) and one with the away mark (丁).
  const std::string contacts = driver_.FindControl(main_, IDC_MAIN_CONTACTS);
  ASSERT_FALSE(contacts.empty());
  std::vector<Face> faces;
  const Face* online = nullptr;
  const Face* offline = nullptr;
  const Face* away = nullptr;
  const bool drawn = WaitFor(
      [&] {
        faces = FacesIn(Render(contacts, "contact-list.png"));
        online = offline = away = nullptr;
        for (const Face& f : faces) {
          if (f.moon >= 10 && f.colour >= 20) away = &f;
          else if (f.moon == 0 && f.colour >= 20 && f.grey == 0) online = &f;
          else if (f.moon == 0 && f.grey >= 20 && f.colour == 0) offline = &f;
        }
        return faces.size() == 3 && online && offline && away;
      },
      20000);
  std::string seen;
  for (const Face& f : faces)
    seen += " [rows " + std::to_string(f.top) + "-" + std::to_string(f.bottom) + " colour " +
            std::to_string(f.colour) + " grey " + std::to_string(f.grey) + " moon " + std::to_string(f.moon) + "]";
  ASSERT_TRUE(drawn) << seen << "\n" << talvo_->Output();

  // The main window on its contact tab.
  const QImage main = Render(main_, "main-contacts.png");
  ASSERT_FALSE(main.isNull()) << driver_.LastError();
  Render(frame_, "frame-contacts.png");
  // The own-user panel at the top left holds the own face.
  int own = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) own += ColourSkin(main.pixel(x, y));
  EXPECT_GE(own, 20) << "no own face in the panel";

  // Each tab, the menu and the find button carry a mark; the tabs each
  // their own.
  std::vector<QImage> tabs;
  for (int id : kTabs) {
    const std::string handle = driver_.FindControl(main_, id);
    ASSERT_FALSE(handle.empty()) << id;
    tabs.push_back(Render(handle, "button-" + std::to_string(id) + ".png"));
    ASSERT_FALSE(tabs.back().isNull()) << id << " " << driver_.LastError();
    EXPECT_GE(MarkPixels(tabs.back()), 15) << "tab " << id << " has no mark";
  }
  EXPECT_GE(MiddleDifferences(tabs[0], tabs[1]), 15);
  EXPECT_GE(MiddleDifferences(tabs[0], tabs[2]), 15);
  EXPECT_GE(MiddleDifferences(tabs[1], tabs[2]), 15);
  for (int id : {IDC_MAIN_MENU, IDC_MAIN_FIND}) {
    const std::string handle = driver_.FindControl(main_, id);
    ASSERT_FALSE(handle.empty()) << id;
    const QImage button = Render(handle, "button-" + std::to_string(id) + ".png");
    ASSERT_FALSE(button.isNull()) << id << " " << driver_.LastError();
    EXPECT_GE(MarkPixels(button), 15) << "button " << id << " has no mark";
  }

  // The room tab: room 5's item draws its picture.
  ASSERT_TRUE(driver_.ClickItem(main_, IDC_MAIN_TAB_ROOMS)) << driver_.LastError();
  const std::string rooms = driver_.FindControl(main_, IDC_MAIN_MINIROOMS);
  ASSERT_FALSE(rooms.empty());
  int roomPicture = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        const QImage list = Render(rooms, "room-list.png");
        roomPicture = list.isNull() ? 0 : PixelsNear(list, list.rect(), kRoomHead, 16);
        return roomPicture >= 5;
      },
      20000))
      << "room picture pixels " << roomPicture;
  Render(frame_, "main-rooms.png");

  // The conversation with 乙, from a double-click on his face.
  ASSERT_TRUE(driver_.ClickItem(main_, kTabs[0])) << driver_.LastError();
  std::string chat;
  const std::string chatTitle = U8(u8"乙(10002)发送讯息");
  ASSERT_TRUE(WaitFor(
      [&] {
        if (!driver_.Click(contacts, online->Centre().x(), online->Centre().y(), false, true)) return false;
        return WaitFor([&] { return !(chat = driver_.FindWindow(chatTitle)).empty(); }, 2000);
      },
      20000))
      << driver_.LastError();
  EXPECT_FALSE(Render(chat, "conversation.png").isNull()) << driver_.LastError();
  std::vector<QImage> chatButtons;
  for (int id : {IDC_SEND_VIDEO, IDC_SEND_FILE}) {
    const std::string handle = driver_.FindControl(chat, id);
    ASSERT_FALSE(handle.empty()) << id;
    chatButtons.push_back(Render(handle, "button-" + std::to_string(id) + ".png"));
    ASSERT_FALSE(chatButtons.back().isNull()) << id << " " << driver_.LastError();
    EXPECT_GE(MarkPixels(chatButtons.back()), 15) << "button " << id << " has no mark";
  }
  EXPECT_GE(MiddleDifferences(chatButtons[0], chatButtons[1]), 15);

  ASSERT_NO_FATAL_FAILURE(EndForUpdate());
}

}  // namespace
