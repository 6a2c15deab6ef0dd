// The call plug-in in the test host program: the loop-back window from the
// plug-in's menu shows the pattern camera's bars, and a call from the contact
// menu is placed only when the person answers the ringing dialog.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#include "testing/pluginhost/HostProcess.h"

namespace {

// The program reads and prints UTF-8; narrow literals here are GBK.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

bool Near(QRgb got, QRgb want) {
  return std::abs(qRed(got) - qRed(want)) < 48 && std::abs(qGreen(got) - qGreen(want)) < 48 &&
         std::abs(qBlue(got) - qBlue(want)) < 48;
}

// The eight bars across the middle row, left to right, from the first white
// pixel (the codec leaves it a little off) that is followed by yellow.
bool ShowsBars(const QImage& image) {
  if (image.isNull()) return false;
  const QRgb bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  const int y = image.height() / 2;
  for (int x = 0; x + 8 * 41 < image.width(); ++x) {
    const QRgb start = image.pixel(x, y);
    if (qRed(start) < 235 || qGreen(start) < 235 || qBlue(start) < 235 || !Near(image.pixel(x + 60, y), 0xFFFF00)) {
      continue;
    }
    bool all = true;
    for (int i = 0; i < 8 && all; ++i) all = Near(image.pixel(x + 20 + i * 41, y), bars[i]);
    if (all) return true;
  }
  return false;
}

class DuettoHost : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  bool Start(const QStringList& more) {
    QStringList args = {"--plugin", QString::fromUtf8(DUETTO_MODULE), "--root", dir.path() + "/", "--uin", "10001",
                        "--skin"};
    args += more;
    return host.Start(QString::fromUtf8(PLUGINHOST_PROGRAM), args);
  }
  QTemporaryDir dir;
  pluginhost_test::HostProcess host;
};

TEST_F(DuettoHost, TheMenuOpensTheLoopBackWindowWithThePatternsBars) {
  ASSERT_TRUE(Start({})) << host.Out();
  ASSERT_TRUE(host.Run("menu")) << host.Out();
  const std::string file = (dir.path() + "/loop.png").toStdString();
  bool bars = false;
  for (int tries = 0; tries < 300 && !bars; ++tries) {
    ASSERT_TRUE(host.Run("snapwin IPVOICE 0 " + file)) << host.Out();
    bars = ShowsBars(QImage(QString::fromStdString(file)));
    if (!bars) host.WaitFor("\nnever printed\n", 100);
  }
  const QImage last(QString::fromStdString(file));
  EXPECT_TRUE(bars) << last.width() << "x" << last.height() << " "
                    << (last.isNull() ? 0u : last.pixel(26, last.height() / 2)) << " " << host.Out();
  EXPECT_NE(host.Ask("windows").find(U8(u8"window IPVOICE 10001 我的视频\n")), std::string::npos) << host.Out();
  EXPECT_TRUE(host.Quit()) << host.Out();
}

TEST_F(DuettoHost, TheContactMenuCallsOnlyWhenTheAnswerArrives) {
  ASSERT_TRUE(Start({"--contact", QString::fromUtf8(U8(u8"10002:乙"))})) << host.Out();
  ASSERT_TRUE(host.Run("contactmenu 10002")) << host.Out();
  EXPECT_NE(host.Ask("textwin IPVOICE 10002 3517").find("text 3517 "), std::string::npos) << host.Out();
  EXPECT_EQ(host.Count("call SendTextMessage 9 10002"), 0u) << host.Out();
  // The person clicks the ringing prompt's OK: its answer reaches the window.
  EXPECT_EQ(host.Act(U8(u8"clicktop 1 语音视频请求")), "") << host.Out();
  EXPECT_TRUE(host.WaitUntilCount("call SendTextMessage 9 10002", 1)) << host.Out();
  EXPECT_NE(host.Out().find("<TYPE>CALL</TYPE>"), std::string::npos);
  EXPECT_TRUE(host.Quit()) << host.Out();
  EXPECT_EQ(host.Count("call SendTextMessage 9 10002"), 1u) << host.Out();
}

TEST_F(DuettoHost, BadContactsAndMissingWindowsAreRefused) {
  ASSERT_TRUE(Start({"--contact", QString::fromUtf8(U8(u8"10003:丙:3")), "--status", "0"})) << host.Out();
  EXPECT_NE(host.Ask("snapwin IPVOICE 10003 x.png").find("error no window IPVOICE 10003"), std::string::npos);
  // 丙 is invisible: the box, no window.
  const std::string said = host.Ask("start 10003");
  EXPECT_NE(said.find(U8(u8"状态为隐身或不在线时，无法呼叫")), std::string::npos) << said;
  EXPECT_NE(host.Ask("textwin IPVOICE 0 3517").find("error no window"), std::string::npos);
  EXPECT_TRUE(host.Quit()) << host.Out();
}

}  // namespace
