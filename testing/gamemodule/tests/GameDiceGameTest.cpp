// The dice game as a player meets it: deskhost plays the lobby's desk server
// and starts the game host with the module; the window is found, rendered and
// clicked through the window driver, the game's messages are read from
// deskhost's lines and the room's notices are written to its input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <regex>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/gamemodule/GameDice.h"
#include "testing/windriver/WinDriverClient.h"

using testing_support::WaitFor;

namespace {

using namespace gamedice;

// The default skin puts the desk's top-left corner here.
constexpr int kDeskX = 12;
constexpr int kDeskY = 40;
// The close button of the game window's own title bar.
constexpr int kCloseButton = 6001;

// Texts for the driver and for Qt are UTF-8 (narrow literals here are GBK).
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

QPoint Centre(const RECT& r) { return QPoint(kDeskX + (r.left + r.right) / 2, kDeskY + (r.top + r.bottom) / 2); }
QRgb Qrgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

class GameDiceGame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(::chmod(dir_.path().toUtf8().constData(), 0700), 0);
    socket_ = dir_.path().toStdString() + "/driver";
  }

  void TearDown() override {
    if (deskhost_.state() != QProcess::NotRunning) {
      deskhost_.closeWriteChannel();
      if (!deskhost_.waitForFinished(15000)) deskhost_.kill();
      deskhost_.waitForFinished(2000);
    }
  }

  // Ann (10001) in chair 3 of desk 0 in room "房间A" of type 1; Bob, Cid and
  // Dan in chairs 0 to 2.
  void Start(bool allReady, const std::string& config = std::string()) {
    QStringList args{"--uin",    "10001",          "--name",      "Ann",   "--chair",     "3",
                     "--player", "0,10002,Bob",    "--player",    "1,10003,Cid", "--player", "2,10004,Dan",
                     "--room-name", QString::fromUtf8(U8(u8"房间A")),        "--room-type", "1",     "--desk",      "0"};
    if (allReady) args << "--ready";
    if (!config.empty()) args << "--config" << QString::fromStdString(config);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TALVO_WINDRIVER", QString::fromStdString(socket_));
    env.insert("TALVO_DATA_ROOT", dir_.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    deskhost_.setProcessEnvironment(env);
    // The lobby and the game run in the program folder: the game's pictures
    // are relative to it.
    deskhost_.setWorkingDirectory(GAMEDICE_FOLDER);
    deskhost_.start(QString(GAMEDICE_FOLDER) + "/deskhost", args);
    ASSERT_TRUE(deskhost_.waitForStarted(10000));
    ASSERT_TRUE(driver_.Connect(socket_, 60000)) << Output();
    ASSERT_TRUE(WaitFor([&] { return !(window_ = driver_.FindWindow(U8(u8"掷骰子 >> Ann"))).empty(); }, 60000));
  }

  std::vector<std::string> Lines() {
    deskhost_.waitForReadyRead(5);
    out_ += deskhost_.readAllStandardOutput().toStdString();
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = out_.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(out_.substr(start, end - start));
    return lines;
  }
  std::string Output() {
    Lines();
    return out_;
  }
  // The game's messages so far (deskhost's hexadecimal lines), without the
  // audio/video engine's signals (id 0x2203), which run beside the game.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (std::regex_match(l, std::regex("([0-9a-f]{2} )*[0-9a-f]{2}")) &&
          (l.size() < 11 || l.compare(6, 5, "03 22") != 0))
        out.push_back(l);
    return out;
  }
  bool Printed(const std::string& line, int timeoutMs = 30000) {
    return WaitFor(
        [&] {
          for (const std::string& l : Lines())
            if (l == line) return true;
          return false;
        },
        timeoutMs);
  }
  void Notice(const std::string& hex) {
    deskhost_.write((hex + "\n").c_str());
    deskhost_.waitForBytesWritten(5000);
  }

  QImage Render(const std::string& window, const char* name) {
    const std::string png = dir_.path().toStdString() + "/" + name;
    if (!driver_.Render(window, png)) return QImage();
    QImage img(QString::fromStdString(png));
    const std::string kept = testing_support::ArtefactPath("gamedice", name);
    if (!kept.empty()) img.save(QString::fromStdString(kept));
    return img.convertToFormat(QImage::Format_RGB32);
  }
  // Waits until the window shows `colour` at desk point `p`.
  bool Shows(QPoint p, COLORREF colour, const char* name) {
    return WaitFor([&] {
      const QImage img = Render(window_, name);
      return !img.isNull() && (img.pixel(p) & 0xFFFFFF) == (Qrgb(colour) & 0xFFFFFF);
    });
  }
  // The yellow of the skin's desk text inside an area's line at `y`.
  static int TextPixels(const QImage& img, int pos, int y) {
    const QRect band(kDeskX + kAreaX[pos] + kNameX, kDeskY + kAreaY[pos] + y, 100, 20);
    return testing_support::PixelsNear(img, band, 0xFFFFFF00, 60);
  }
  bool Click(QPoint p) { return driver_.Click(window_, p.x(), p.y()); }

  // The top-level window other than the game's with that title.
  std::string TopLevel(const std::string& title) {
    for (const windriver::Window& w : driver_.List())
      if (w.parent == "0" && w.visible && w.title == title && w.handle != window_) return w.handle;
    return "";
  }

  // Starts a round: ready notices for chairs 0 to 3; the own die is framed.
  void StartRound() {
    for (int c = 0; c < 4; ++c) Notice("08 00 01 32 0" + std::to_string(c) + " 00 00 00");
    const QPoint frame(kDeskX + kOwnDie.left - 2, kDeskY + kOwnDie.top - 2);
    ASSERT_TRUE(Shows(frame, kOwnDieFrame, "round.png"));
  }

  QTemporaryDir dir_;
  std::string socket_;
  QProcess deskhost_;
  std::string out_;
  windriver::WinDriverClient driver_;
  std::string window_;
};

TEST_F(GameDiceGame, OpensWithFourNamedChairsAndTheTitleBand) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  QImage img;
  // Painted once the window has been shown: the chair areas' colour.
  ASSERT_TRUE(WaitFor([&] {
    img = Render(window_, "window.png");
    return !img.isNull() && (img.pixel(kDeskX + kAreaX[0] + 2, kDeskY + kAreaY[0] + 30) & 0xFFFFFF) ==
                                (Qrgb(kAreaColour) & 0xFFFFFF);
  }));
  EXPECT_EQ(img.width(), 800);
  EXPECT_EQ(img.height(), 600);
  // A name in every chair area, no ready line (nobody is ready yet).
  for (int pos = 0; pos < 4; ++pos) {
    EXPECT_GT(TextPixels(img, pos, kNameY), 10) << "area " << pos;
    EXPECT_EQ(TextPixels(img, pos, kReadyLineY), 0) << "area " << pos;
  }
  // The title text, white in the band the skin gives it.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(40, 5, 300, 20), 0xFFFFFFFF, 40), 20);
  // "准备" is live: Ann is not ready.
  EXPECT_EQ(img.pixel(Centre(kReadyArea) + QPoint(-40, 0)) & 0xFFFFFF, Qrgb(kReadyColour) & 0xFFFFFF);
  EXPECT_TRUE(Messages().empty()) << Output();
}

TEST_F(GameDiceGame, ARoundThrowsOnceAndShowsTheWinner) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  ASSERT_NO_FATAL_FAILURE(StartRound());
  ASSERT_TRUE(Click(Centre(kOwnDie))) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return !Messages().empty(); })) << Output();
  const std::string move = Messages().at(0);
  EXPECT_TRUE(std::regex_match(move, std::regex("08 00 10 23 0[1-6] 00 00 00"))) << move;
  // The second click throws nothing.
  ASSERT_TRUE(Click(Centre(kOwnDie))) << driver_.LastError();

  Notice("0c 00 10 33 00 00 00 00 03 00 00 00");
  Notice("0c 00 10 33 01 00 00 00 05 00 00 00");
  // Throws that are no throws: a value beyond 6, a notice of the wrong size,
  // a chair beyond the desk. Had one counted for Dan, the round would end
  // with the next notice, Dan winning.
  Notice("0c 00 10 33 02 00 00 00 07 00 00 00");
  Notice("0d 00 10 33 02 00 00 00 06 00 00 00 00");
  Notice("0c 00 10 33 09 00 00 00 06 00 00 00");
  Notice("0c 00 10 33 03 00 00 00 04 00 00 00");
  Notice("0c 00 10 33 02 00 00 00 02 00 00 00");
  std::string over;
  ASSERT_TRUE(WaitFor([&] { return !(over = TopLevel(U8(u8"胜者：Cid"))).empty(); })) << Output();
  EXPECT_TRUE(TopLevel(U8(u8"胜者：Dan")).empty());
  QImage result;
  ASSERT_TRUE(WaitFor([&] {
    result = Render(over, "result.png");
    return !result.isNull() &&
           testing_support::PixelsNear(result, QRect(0, result.height() / 5, result.width(), result.height() * 2 / 5),
                                       0xFFFFFFFF, 30) > 40;
  }));

  // Closed by its button; the round is over, so "准备" sends ready again,
  // after which nothing else may have come of the second click.
  ASSERT_TRUE(driver_.ClickItem(over, 1)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return TopLevel(U8(u8"胜者：Cid")).empty(); }));
  ASSERT_TRUE(Click(Centre(kReadyArea))) << driver_.LastError();
  ASSERT_TRUE(Printed("04 00 01 22")) << Output();
  EXPECT_EQ(Messages(), (std::vector<std::string>{move, "04 00 01 22"}));
}

TEST_F(GameDiceGame, EveryoneArrivingReadyStartsNothingAndCloseLeaves) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  // Everyone's ready line shows; the own die cannot be thrown.
  QImage img;
  ASSERT_TRUE(WaitFor([&] {
    img = Render(window_, "all-ready.png");
    return !img.isNull() && TextPixels(img, 0, kReadyLineY) > 10;
  }));
  for (int pos = 0; pos < 4; ++pos) EXPECT_GT(TextPixels(img, pos, kReadyLineY), 10) << pos;
  EXPECT_EQ(img.pixel(Centre(kOwnDie)) & 0xFFFFFF, Qrgb(kNoDieColour) & 0xFFFFFF);
  ASSERT_TRUE(Click(Centre(kReadyArea))) << driver_.LastError();
  ASSERT_TRUE(Click(Centre(kOwnDie))) << driver_.LastError();
  // The person closes the table with the title bar's close button: leaving
  // outside a round.
  ASSERT_TRUE(driver_.ClickItem(window_, kCloseButton)) << driver_.LastError();
  ASSERT_TRUE(Printed("exit 0", 60000)) << Output();
  EXPECT_EQ(Messages(), std::vector<std::string>{"04 00 02 22"});
}

TEST_F(GameDiceGame, DeskClosedDuringTheResultEndsWithTheResult) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  ASSERT_NO_FATAL_FAILURE(StartRound());
  ASSERT_TRUE(Click(Centre(kOwnDie))) << driver_.LastError();
  // Bob and Dan tie with 6: the lower chair wins.
  Notice("0c 00 10 33 00 00 00 00 06 00 00 00");
  Notice("0c 00 10 33 01 00 00 00 02 00 00 00");
  Notice("0c 00 10 33 02 00 00 00 06 00 00 00");
  Notice("0c 00 10 33 03 00 00 00 01 00 00 00");
  std::string over;
  ASSERT_TRUE(WaitFor([&] { return !(over = TopLevel(U8(u8"胜者：Bob"))).empty(); })) << Output();
  // The lobby closes the desk; a notice after it still reaches a live game.
  Notice("07 00 08 31 00 01 00");
  Notice("08 00 01 32 00 00 00 00");
  ASSERT_TRUE(WaitFor([&] {
    const QImage img = Render(window_, "closed-desk.png");
    return !img.isNull() && TextPixels(img, 1, kReadyLineY) > 10;
  })) << Output();
  EXPECT_EQ(Output().find("exit"), std::string::npos);
  EXPECT_FALSE(TopLevel(U8(u8"胜者：Bob")).empty());
  ASSERT_TRUE(driver_.ClickItem(over, 1)) << driver_.LastError();
  ASSERT_TRUE(Printed("exit 0", 60000)) << Output();
}

// In the skin that shows every seat in a panel, the panels leave the
// window's corner for the desk's corners, clear of the chair areas, and the
// desk draws and hears clicks where it does in the fixed window.
TEST_F(GameDiceGame, SeatPanelsGoToTheDesksCornersClearOfTheChairs) {
  const std::string config = dir_.path().toStdString() + "/dice.ini";
  {
    QFile f(QString::fromStdString(config));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Skin]\r\nDefaultSkin=Share/image/BaseGame/Skin1Panels/\r\n[Desk]\r\nChairsPerDesk=4\r\n");
  }
  ASSERT_NO_FATAL_FAILURE(Start(false, config));
  constexpr int kBarButton = 7401;
  std::vector<QRect> panels;
  ASSERT_TRUE(WaitFor([&] {
    panels.clear();
    int wl, wt, wr, wb;
    if (!driver_.Rect(window_, &wl, &wt, &wr, &wb)) return false;
    for (const windriver::Window& bar : driver_.List()) {
      if (bar.id != kBarButton) continue;
      int l, t, r, b;
      if (driver_.Rect(bar.parent, &l, &t, &r, &b)) panels.emplace_back(QPoint(l - wl, t - wt), QPoint(r - wl - 1, b - wt - 1));
    }
    return panels.size() == 4;
  })) << Output();
  const QRect desk(QPoint(kDeskX, kDeskY), QPoint(588 - 1, 588 - 1));
  std::vector<QRect> taken;
  for (int pos = 0; pos < 4; ++pos) taken.push_back(QRect(kDeskX + kAreaX[pos], kDeskY + kAreaY[pos], kAreaWidth, kAreaHeight));
  for (const RECT& r : {kOwnDie, kReadyArea})
    taken.push_back(QRect(QPoint(kDeskX + r.left, kDeskY + r.top), QPoint(kDeskX + r.right - 1, kDeskY + r.bottom - 1)));
  for (size_t i = 0; i < panels.size(); ++i) {
    EXPECT_TRUE(desk.contains(panels[i])) << "panel " << i << " at " << panels[i].x() << "," << panels[i].y();
    for (size_t j = i + 1; j < panels.size(); ++j) EXPECT_FALSE(panels[i].intersects(panels[j])) << i << " " << j;
    for (const QRect& t : taken) EXPECT_FALSE(panels[i].intersects(t)) << "panel " << i;
  }
  // Every chair's name shows in its area, none covered, and the title band
  // keeps its text.
  QImage img;
  ASSERT_TRUE(WaitFor([&] {
    img = Render(window_, "panels.png");
    return !img.isNull() && TextPixels(img, 2, kNameY) > 10;
  }));
  for (int pos = 0; pos < 4; ++pos) EXPECT_GT(TextPixels(img, pos, kNameY), 10) << "area " << pos;
  EXPECT_GT(testing_support::PixelsNear(img, QRect(40, 5, 300, 20), 0xFFFFFFFF, 40), 20);
  EXPECT_EQ(img.pixel(Centre(kReadyArea) + QPoint(-40, 0)) & 0xFFFFFF, Qrgb(kReadyColour) & 0xFFFFFF);
  ASSERT_TRUE(Click(Centre(kReadyArea))) << driver_.LastError();
  ASSERT_TRUE(Printed("04 00 01 22")) << Output();
}

TEST_F(GameDiceGame, StoppingTheDeskServerEndsTheGame) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  deskhost_.closeWriteChannel();
  ASSERT_TRUE(Printed("exit 0", 60000)) << Output();
  ASSERT_TRUE(deskhost_.state() == QProcess::NotRunning || deskhost_.waitForFinished(10000));
  EXPECT_EQ(deskhost_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(deskhost_.exitCode(), 0);
}

}  // namespace
