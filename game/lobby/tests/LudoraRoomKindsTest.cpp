// End to end, two kinds of room through the lobby program under its window
// driver. A match room whose room asks for a sign-up first: the free sign-up
// form, its request and the room's answer, then the queue window the next
// entry starts, fed by the room. A room whose players wear a show picture the
// lobby does not have yet: the desk view's worker fetches it from the web
// host double named in the data root's download list, and the view repaints
// with it.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "game/lobby/MatchDlgs.h"
#include "game/lobby/tests/LudoraUnderDriver.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/GbkText.h"
#include "testing/gameserver/GameFrame.h"
#include "testing/webhost/WebHostDouble.h"

namespace {

namespace fs = std::filesystem;
using gameserver::Bytes;
using ludora_e2e::U8;
using testing_support::WaitFor;

constexpr uint32_t kMatchId = 42;
// The room login's answer that asks the player to sign up first.
constexpr uint8_t kSignUpFirst = 8;
// The sign-up answer "signed up, enter the match now?".
constexpr uint8_t kSignedUp = 11;
constexpr int kIdYes = 6;
// How far left of a tree item's label the middle of its expand widget lies.
constexpr int kWidgetLeftOfLabel = 44;
// The colour of the show picture served: nothing else in a desk view has it.
const QColor kShowColour(18, 200, 77);

std::string Gbk(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(plat::Utf8ToGbk(utf8, out)) << utf8;
  return out;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The pixels inside `band` that differ between two pictures of one size and
// pass `keep` (given the earlier and the later colour), and their box.
struct Changed {
  int count = 0;
  QRect box;
};
Changed ChangedIn(const QImage& before, const QImage& after, const QRect& band,
                  const std::function<bool(const QColor&, const QColor&)>& keep) {
  Changed c;
  for (int y = band.top(); y <= band.bottom(); ++y)
    for (int x = band.left(); x <= band.right(); ++x) {
      if (before.pixel(x, y) == after.pixel(x, y) || !keep(before.pixelColor(x, y), after.pixelColor(x, y))) continue;
      ++c.count;
      c.box |= QRect(x, y, 1, 1);
    }
  return c;
}

// Holds back whoever waits on it until opened (or a minute has passed).
class Gate {
 public:
  void Hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait_for(lock, std::chrono::seconds(60), [&] { return open_; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class LudoraRoomKindsTest : public ludora_e2e::LudoraUnderDriver {
 protected:
  void TearDown() override {
    // A held answer is let go; the lobby ends before the host it may still
    // be talking to.
    gate_.Open();
    LudoraUnderDriver::TearDown();
    host_.Stop();
  }

  // The dice room's doubles as StartDoubles starts them, the room changed
  // first (its configuration is fixed once it runs).
  void StartDoublesWith(const std::string& address, const std::function<void(gameserver::ScenarioRoom&)>& change) {
    gameserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(gameserver::LoadScenario(DICE_ROOM_SCENARIO, scenario, error)) << error;
    scenario.mainAddress = address;
    for (gameserver::ScenarioRoom& room : scenario.rooms) room.address = address;
    change(scenario.rooms.at(0));
    servers_ = std::make_unique<gameserver::GameServers>();
    ASSERT_TRUE(servers_->Start(scenario, error)) << error;
    address_ = address;
  }

  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& [caption, text] : Boxes()) texts.push_back(text);
    return texts;
  }

  Gate gate_;
  std::atomic<bool> pictureAsked_{false};
  webhost::WebHostDouble host_;
};

// ---------------------------------------------------------------- the match

TEST_F(LudoraRoomKindsTest, AFreeSignUpReachesTheRoomAndTheQueueWindowShowsTheRoomsCount) {
  const std::string matchName = U8(u8"春季赛");
  ASSERT_NO_FATAL_FAILURE(
      StartDoublesWith("127.0.178.20", [](gameserver::ScenarioRoom& room) { room.config.matchId = kMatchId; }));
  Main().AddMatch(kMatchId, Gbk(matchName));
  // The match entry's answer: accepted, its title, no partner, no fee, no
  // sign-up on the web (the body follows the result at 4).
  Bytes entry(213, 0);
  gameserver::PutText(entry, 0, Gbk(U8(u8"春季赛 免费报名")), 200);
  Room().SetMatchEnterReply(0, entry);
  Room().SetLoginFailure(ludora_e2e::kOwnUin, gameserver::LoginFailure{kSignUpFirst, {}});
  Room().SetReply(MSG_RS_MATCH_SIGN, MSG_RS_MATCH_SIGN_ACK, Bytes{kSignedUp});
  ASSERT_NO_FATAL_FAILURE(SeedData());
  ASSERT_NO_FATAL_FAILURE(StartLudora());

  // The match zone of the tree holds the match, the match its room;
  // entering it, the room asks for the sign-up first and the person agrees.
  const std::string zone = U8(u8"比赛专区");
  std::string tree;
  std::vector<std::string> row;
  ASSERT_TRUE(WaitFor([&] { return FindTreeItem(zone, "", &tree, &row); }, 30000)) << Output();
  // The zone opens by its expand widget, drawn left of the item's icon (a
  // click on the item itself leaves it as it is).
  ASSERT_TRUE(driver_.Click(tree, std::stoi(row[1]) - kWidgetLeftOfLabel, (std::stoi(row[2]) + std::stoi(row[4])) / 2))
      << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return FindTreeItem(ludora_e2e::kRoomName, matchName, &tree, &row); }, 30000))
      << Output();
  ASSERT_TRUE(driver_.Command("answer box " + std::to_string(kIdYes))) << driver_.LastError();
  ASSERT_TRUE(DoubleClickItem(tree, row)) << driver_.LastError();

  // The sign-up form of a free match.
  std::string form;
  ASSERT_TRUE(WaitFor([&] { return !(form = FindTop("", U8(u8"比赛报名"))).empty(); }, 30000)) << Output();
  ASSERT_EQ(Room().FramesOf(MSG_RS_MATCH_ENTER).size(), 1u);
  EXPECT_EQ(gameserver::GetU32(Room().FramesOf(MSG_RS_MATCH_ENTER)[0].bytes, 8), kMatchId);
  const std::string noFields = U8(u8"不需要，请直接点击报名！");
  for (int id : {IDC_MATCH_NAME, IDC_MATCH_CARD, IDC_MATCH_PHONE})
    EXPECT_EQ(TextOf(driver_.FindControl(form, id)), noFields) << id;
  EXPECT_EQ(TextOf(driver_.FindControl(form, IDC_MATCH_FEE)), U8(u8"免费"));
  EXPECT_EQ(TextOf(driver_.FindControl(form, IDC_MATCH_TITLE)), U8(u8"春季赛 免费报名"));
  // The own fields are read-only: what the person types changes nothing.
  ASSERT_TRUE(driver_.Focus(form, IDC_MATCH_NAME)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(driver_.FindControl(form, IDC_MATCH_NAME), "abc")) << driver_.LastError();
  EXPECT_EQ(TextOf(driver_.FindControl(form, IDC_MATCH_NAME)), noFields);

  const windriver::Window shown = WindowOf(form);
  const QImage formShot = Render(form, "ludora_match_sign_form.png");
  ASSERT_FALSE(formShot.isNull()) << driver_.LastError();
  ASSERT_EQ(formShot.size(), QSize(shown.width, shown.height));
  EXPECT_EQ(formShot.size(), QSize(420, 380));
  // The own fields are drawn greyed with their text; the fee's field is
  // white. (The name's text is selected, its field holding the focus.)
  int formLeft = 0, formTop = 0, right = 0, bottom = 0;
  ASSERT_TRUE(driver_.Rect(form, &formLeft, &formTop, &right, &bottom)) << driver_.LastError();
  auto fieldOf = [&](int id) {
    int l = 0, t = 0, r = 0, b = 0;
    EXPECT_TRUE(driver_.Rect(driver_.FindControl(form, id), &l, &t, &r, &b)) << id << driver_.LastError();
    return QRect(QPoint(l - formLeft, t - formTop), QPoint(r - formLeft - 1, b - formTop - 1));
  };
  auto dark = [&](const QRect& field) {
    int n = 0;
    for (int y = field.top() + 2; y < field.bottom() - 1; ++y)
      for (int x = field.left() + 2; x < field.right() - 1; ++x) n += formShot.pixelColor(x, y).lightness() < 90;
    return n;
  };
  for (int id : {IDC_MATCH_CARD, IDC_MATCH_PHONE}) {
    const QRect field = fieldOf(id);
    ASSERT_TRUE(QRect(QPoint(0, 0), formShot.size()).contains(field)) << id;
    EXPECT_GT(dark(field), 60) << id;
    EXPECT_NE(formShot.pixelColor(field.right() - 4, field.center().y()), QColor(Qt::white)) << id;
  }
  const QRect fee = fieldOf(IDC_MATCH_FEE);
  EXPECT_GT(dark(fee), 20);
  EXPECT_EQ(formShot.pixelColor(fee.right() - 4, fee.center().y()), QColor(Qt::white));

  // The person signs up and confirms; the request goes out with every typed
  // field empty, the room answers "signed up", and yes closes the form.
  ASSERT_TRUE(driver_.Command("answer box " + std::to_string(kIdYes))) << driver_.LastError();
  ASSERT_TRUE(driver_.Command("answer box " + std::to_string(kIdYes))) << driver_.LastError();
  ASSERT_TRUE(driver_.ClickItem(form, IDC_MATCH_SUBMIT)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return !Room().FramesOf(MSG_RS_MATCH_SIGN).empty(); }, 20000)) << Output();
  Bytes expected = gameserver::Blank(MSG_RS_MATCH_SIGN, 97);
  gameserver::PutU32(expected, 4, ludora_e2e::kOwnUin);
  gameserver::PutU32(expected, 8, kMatchId);
  EXPECT_EQ(Room().FramesOf(MSG_RS_MATCH_SIGN)[0].bytes, expected);
  ASSERT_TRUE(WaitFor([&] { return FindTop("", U8(u8"比赛报名")).empty(); }, 20000)) << Output();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            U8(u8"您尚未报名，请报名后再参加本次比赛。是否现在立刻报名？"),
                            U8(u8"您将报名参加“春季赛”请问您是否确认进行报名？\n"),
                            U8(u8"报名成功！是否需要立刻进入比赛？"),
                        }));
  EXPECT_EQ(Room().FramesOf(MSG_RS_MATCH_SIGN).size(), 1u);

  // Signed up, the person enters the room again: the queue window starts.
  Room().ClearLoginFailure(ludora_e2e::kOwnUin);
  ASSERT_TRUE(WaitFor([&] { return FindTreeItem(ludora_e2e::kRoomName, matchName, &tree, &row); }, 30000));
  ASSERT_TRUE(DoubleClickItem(tree, row)) << driver_.LastError();
  std::string queue;
  ASSERT_TRUE(WaitFor([&] { return !(queue = FindTop("", U8(u8"排队等待"))).empty(); }, 30000)) << Output();
  const QImage started = Render(queue, "ludora_match_queue_started.png");
  ASSERT_FALSE(started.isNull()) << driver_.LastError();
  ASSERT_EQ(started.size(), QSize(420, 200));

  // The room tells the queue: three waiting, not started. The count shows
  // dark on its own line, one digit wide, the hint below it.
  Bytes state = gameserver::Blank(MSG_RS_MATCH_QUEUE_STATE, 9);
  gameserver::PutU32(state, 4, 3);
  ASSERT_EQ(Room().Push(ludora_e2e::kOwnUin, state), 1u);
  const QRect countLine(0, 78, 420, 30), hintLine(0, 110, 420, 25);
  QImage counted;
  Changed count;
  ASSERT_TRUE(WaitFor(
      [&] {
        counted = Render(queue, "ludora_match_queue_count.png");
        if (counted.size() != started.size()) return false;
        // Dark over the light background, so a person can read it.
        count = ChangedIn(started, counted, countLine, [](const QColor& was, const QColor& is) {
          return was.lightness() - is.lightness() > 60;
        });
        return count.count > 0;
      },
      20000))
      << Output();
  EXPECT_GT(count.count, 6) << count.box.width() << "x" << count.box.height();
  EXPECT_LE(count.box.width(), 10) << "one digit";
  EXPECT_GE(count.box.height(), 7);
  EXPECT_NEAR(count.box.center().x(), 210, 6) << "centred";
  EXPECT_GT(ChangedIn(started, counted, hintLine, [](const QColor&, const QColor& is) { return is.lightness() < 80; })
                .count,
            40)
      << U8(u8"满4人后开始比赛！");
}

// ---------------------------------------------------------------- the show pictures

TEST_F(LudoraRoomKindsTest, AShowPictureAPlayerWearsIsFetchedAndTheDeskViewRepaintsWithIt) {
  // The web host serves the show index, listing background 5, and the
  // picture; the picture's answer waits until the test has seen the room
  // without it.
  const std::string served = scratch_ + "/served";
  QImage picture(48, 48, QImage::Format_RGB32);
  picture.fill(kShowColour);
  fs::create_directories(served + "/Show/Bk");
  ASSERT_TRUE(picture.save(QString::fromStdString(served + "/Show/Bk/5.png")));
  const std::string pictureBytes = ReadWhole(served + "/Show/Bk/5.png");
  const std::string index = "[Version]\r\nVersion=v2\r\n[File]\r\nFileCount=1\r\nFile0=..\\QOMR\\Share\\image\\Show\\Bk,5.png," +
                            std::to_string(pictureBytes.size()) + ",s1\r\n";
  WriteWhole(served + "/Show/FinalFileInfo.bmp", index);
  host_.OnRequest([this](const webhost::Request& request) {
    if (request.path != "/Show/Bk/5.png") return;
    pictureAsked_ = true;
    gate_.Hold();
  });
  ASSERT_TRUE(host_.Start(0, "127.0.179.20"));
  host_.SetRoot(served);

  // The player on chair 1 of desk 0 wears background 5.
  ASSERT_NO_FATAL_FAILURE(StartDoublesWith("127.0.179.21", [](gameserver::ScenarioRoom&) {}));
  gameserver::VirtualPlayer wearer;
  wearer.uin = 20002;
  wearer.nickname = Gbk(U8(u8"甲"));
  wearer.chair = 1;
  wearer.ready = true;
  wearer.figure[0] = 5;
  Room().AddVirtualPlayer(wearer);
  ASSERT_NO_FATAL_FAILURE(SeedData());
  WriteWhole(scratch_ + "/data/download/serverlist.dat",
             "[ServerList]\r\nServer_Name_0=a\r\nServer_Address_0=" + host_.HostPort() + "\r\n");
  ASSERT_NO_FATAL_FAILURE(StartLudora());
  ASSERT_NO_FATAL_FAILURE(EnterRoom());

  // The worker asked for the index, then for the picture, held back (the
  // host records a request once it answers it).
  auto paths = [&] {
    std::vector<std::string> out;
    for (const webhost::Request& r : host_.Requests()) out.push_back(r.path);
    return out;
  };
  ASSERT_TRUE(WaitFor([&] { return pictureAsked_.load(); }, 30000)) << Output();
  EXPECT_EQ(paths(), (std::vector<std::string>{"/Show/FinalFileInfo.bmp"}));
  const std::string installed = scratch_ + "/data/Share/image/Show/Bk/5.png";
  EXPECT_FALSE(fs::exists(installed));

  // The room as drawn so far: the desks and their players, no picture.
  auto showPixels = [](const QImage& shot) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) n += shot.pixelColor(x, y) == kShowColour;
    return n;
  };
  const windriver::Window view = WindowOf(deskView_);
  QImage before;
  ASSERT_TRUE(WaitFor(
      [&] {
        before = Render(deskView_, "ludora_show_room_before.png");
        std::set<QRgb> colours;
        for (int y = 0; y < before.height(); y += 5)
          for (int x = 0; x < before.width(); x += 5) colours.insert(before.pixel(x, y));
        return colours.size() > 8;
      },
      20000))
      << driver_.LastError();
  ASSERT_EQ(before.size(), QSize(view.width, view.height));
  EXPECT_EQ(showPixels(before), 0);

  // Let go: the picture lands under the data root, the server's index
  // becomes the installed one, and the view shows the picture by itself.
  gate_.Open();
  ASSERT_TRUE(WaitFor([&] { return ReadWhole(installed) == pictureBytes; }, 30000)) << Output();
  QImage after;
  ASSERT_TRUE(WaitFor(
      [&] {
        after = Render(deskView_, "ludora_show_room_after.png");
        return !after.isNull() && showPixels(after) > 400;
      },
      20000))
      << Output();
  // One figure, at the first desk (top left of the view's grid).
  QRect box;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x)
      if (after.pixelColor(x, y) == kShowColour) box |= QRect(x, y, 1, 1);
  EXPECT_LT(box.width(), 80) << box.x() << "," << box.y();
  EXPECT_LT(box.height(), 80) << box.x() << "," << box.y();
  EXPECT_LT(box.right(), view.width / 3) << box.x() << "," << box.y();
  EXPECT_LT(box.bottom(), view.height / 3) << box.x() << "," << box.y();
  ASSERT_TRUE(WaitFor([&] { return !fs::exists(scratch_ + "/data/Share/image/Show/update.dat"); }, 10000));
  EXPECT_EQ(ReadWhole(scratch_ + "/data/Share/image/Show/FileInfo.ini"), index);
  EXPECT_FALSE(fs::exists(scratch_ + "/data/Share/image/Show/FinalFileInfo.ini"));
  EXPECT_FALSE(fs::exists(scratch_ + "/data/download/ShareimageShowBk5.png"));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/Show/FinalFileInfo.bmp", "/Show/Bk/5.png"}));
}

}  // namespace
