// End to end, what a person does in a room of the lobby program: Ludora,
// driven through its window driver, is taken into the dice room of the game
// doubles; there it buys an item from the left pane's item button, reads a
// game master's notice the room sends, and sends a system message of its own
// as a game master, chosen from a seated player's menu.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/lobby/tests/LudoraUnderDriver.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

namespace ludora_e2e {
namespace {

Bytes Message(uint16_t id, const Bytes& body) {
  // Sized once: g++ 12 takes an insert that grows a four-byte vector for a
  // write past its end.
  Bytes m(4 + body.size());
  m[2] = static_cast<uint8_t>(id);
  m[3] = static_cast<uint8_t>(id >> 8);
  std::copy(body.begin(), body.end(), m.begin() + 4);
  m[0] = static_cast<uint8_t>(m.size());
  m[1] = static_cast<uint8_t>(m.size() >> 8);
  return m;
}

void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The room's item message: the 236-byte catalogue entry of item 5.
Bytes ItemFive() {
  Bytes entry(236, 0);
  PutU32(entry, 0, 5);
  const std::string name = "egg";
  std::copy(name.begin(), name.end(), entry.begin() + 4);
  const std::string intro = "thrown at a player you dislike";
  std::copy(intro.begin(), intro.end(), entry.begin() + 20);
  PutU32(entry, 220, 200);  // list price
  PutU32(entry, 224, 150);  // current price
  PutU32(entry, 228, 100);  // member price
  PutU32(entry, 232, 30);   // days
  return Message(0x3133, entry);
}

// The shown top-level window that holds a control of `id` (and, when not 0,
// one of `alsoId`); "" when none.
std::string TopWith(windriver::WinDriverClient& driver, int id, int alsoId = 0) {
  for (const windriver::Window& w : driver.List()) {
    if (w.parent != "0" || !w.visible || driver.FindControl(w.handle, id).empty()) continue;
    if (alsoId && driver.FindControl(w.handle, alsoId).empty()) continue;
    return w.handle;
  }
  return std::string();
}

int CountPixels(const QImage& img, const QRect& area, bool (*match)(const QColor&)) {
  int n = 0;
  for (int y = std::max(0, area.top()); y <= std::min(img.height() - 1, area.bottom()); ++y)
    for (int x = std::max(0, area.left()); x <= std::min(img.width() - 1, area.right()); ++x)
      n += match(img.pixelColor(x, y));
  return n;
}
bool Red(const QColor& c) { return c.red() > 200 && c.green() < 110 && c.blue() < 110; }

// Where the desk view draws desk 0: the origin of the desk's own layout in
// the first cell of the grid.
constexpr int kDeskOriginLeft = 120;
constexpr int kDeskOriginTop = 5;

class LudoraRoomTest : public LudoraUnderDriver {};

TEST_F(LudoraRoomTest, AnItemBoughtFromTheLeftPanesItemButtonInARoom) {
  constexpr int kItemButton = 5 + 4;  // the item's command
  constexpr int kCountEdit = 1092, kPasswordEdit = 1089, kBuyButton = 31099;
  ASSERT_NO_FATAL_FAILURE(StartDoubles("127.0.175.160"));
  // The room answers every purchase with success.
  Room().SetReply(0x2134, 0x3134, Bytes{1});
  ASSERT_NO_FATAL_FAILURE(SeedData());
  ASSERT_NO_FATAL_FAILURE(StartLudora());
  ASSERT_NO_FATAL_FAILURE(EnterRoom());

  // The room tells of item 5: its button shows in the left pane.
  ASSERT_EQ(Room().Push(kOwnUin, ItemFive()), 1u);
  std::string pane;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : driver_.List())
          if (w.id == kItemButton && w.visible && w.parent != "0" && w.parent != "") pane = w.parent;
        return !pane.empty();
      },
      20000))
      << Output();

  // A click on it opens the buy dialog for item 5.
  ASSERT_TRUE(driver_.ClickItem(pane, kItemButton)) << driver_.LastError();
  std::string dialog;
  ASSERT_TRUE(WaitFor([&] { return !(dialog = TopWith(driver_, kCountEdit, kPasswordEdit)).empty(); }, 20000))
      << Output();

  // Count 2 and password "AbC" typed.
  ASSERT_TRUE(driver_.Focus(dialog, kCountEdit)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(driver_.FindControl(dialog, kCountEdit), "{End}{Backspace}2")) << driver_.LastError();
  ASSERT_TRUE(driver_.Focus(dialog, kPasswordEdit)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(driver_.FindControl(dialog, kPasswordEdit), "AbC")) << driver_.LastError();
  EXPECT_EQ(TextOf(driver_.FindControl(dialog, kCountEdit)), "2");

  // What the person sees: the pushed item's picture and its member price.
  const QImage shot = Render(dialog, "ludora_room_item_buy.png");
  ASSERT_EQ(shot.size(), QSize(420, 360));
  const QImage picture(QString::fromStdString(bin_ + "/Lobby/Skins/ShareInHall/Items/Item5.png"));
  ASSERT_FALSE(picture.isNull());
  for (const QPoint p : {QPoint(2, 2), QPoint(30, 30), QPoint(50, 20)})
    EXPECT_EQ(shot.pixel(20 + p.x(), 40 + p.y()) & 0xFFFFFF, picture.pixel(p) & 0xFFFFFF) << p.x() << "," << p.y();
  EXPECT_GT(CountPixels(shot, QRect(180, 112, 60, 14), Red), 10) << "the member price";

  // The buy button: 0x2134 {5, 2, MD5 of "abc"} at the room, whose answer 1
  // is told as a success and ends the dialog.
  ASSERT_TRUE(driver_.ClickItem(dialog, kBuyButton)) << driver_.LastError();
  Bytes expected{0x2c, 0x00, 0x34, 0x21, 0x05, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
  const std::string digest = "900150983cd24fb0d6963f7d28e17f72";
  expected.insert(expected.end(), digest.begin(), digest.end());
  ASSERT_TRUE(WaitFor([&] { return !Room().FramesOf(0x2134).empty(); }, 20000)) << Output();
  EXPECT_EQ(Room().FramesOf(0x2134).size(), 1u);
  EXPECT_EQ(Room().FramesOf(0x2134)[0].bytes, expected);
  ASSERT_TRUE(WaitFor([&] { return WindowOf(dialog).handle.empty(); }, 20000)) << Output();
  const auto boxes = Boxes();
  EXPECT_NE(std::find_if(boxes.begin(), boxes.end(), [](const auto& b) { return b.second == U8(u8"购买道具成功！"); }),
            boxes.end());
  EXPECT_TRUE(Main().FramesOf(0x002C).empty()) << "in a room the purchase goes to the room alone";
}

TEST_F(LudoraRoomTest, AGameMastersNoticeShowsAndTheOwnSystemMessageReachesTheRoom) {
  constexpr int kNoticeText = 30376, kRoomOnlyBox = 30981, kSendButton = 1, kSystemMessageCommand = 32771;
  constexpr uint32_t kSender = 20002;  // the scenario's 乙 at chair 1
  // The own account is a game master's: a player's menu holds the masters'
  // lines.
  ASSERT_NO_FATAL_FAILURE(StartDoubles("127.0.181.160", [](gameserver::Scenario& scenario) {
    for (gameserver::Account& account : scenario.accounts)
      if (account.uin == kOwnUin) account.kind = 3;
  }));
  ASSERT_NO_FATAL_FAILURE(SeedData());
  ASSERT_NO_FATAL_FAILURE(StartLudora());
  ASSERT_NO_FATAL_FAILURE(EnterRoom());

  // A player of the room sends a notice: the notice window shows it, the
  // sender's name after "来自" in red, then the text.
  Bytes body(4, 0);
  PutU32(body, 0, kSender);
  const std::string rtf = "{\\rtf1 hi there}";
  body.insert(body.end(), rtf.begin(), rtf.end());
  ASSERT_EQ(Room().Push(kOwnUin, Message(0x310E, body)), 1u);
  std::string notice;
  ASSERT_TRUE(WaitFor([&] { return !(notice = TopWith(driver_, kNoticeText, kSendButton)).empty() &&
                                   driver_.FindControl(notice, kRoomOnlyBox).empty(); },
                      20000))
      << Output();
  std::string text;
  ASSERT_TRUE(WaitFor(
      [&] { return (text = TextOf(driver_.FindControl(notice, kNoticeText))).find("hi there") != std::string::npos; },
      10000))
      << text;
  EXPECT_EQ(text.rfind(U8(u8"来自乙:"), 0), 0u) << text;
  const windriver::Window shown = WindowOf(notice);
  const QImage noticeShot = Render(notice, "ludora_room_gm_notice.png");
  ASSERT_EQ(noticeShot.size(), QSize(shown.width, shown.height));
  EXPECT_GT(CountPixels(noticeShot, QRect(0, 0, shown.width, 80), [](const QColor& c) {
              return c.red() == 255 && c.green() == 0 && c.blue() == 0;
            }),
            10)
      << "来自 in red";

  // The game master right-clicks 乙 at chair 1 of desk 0 and chooses the
  // system message: its dialog opens, its room box checked; the text typed
  // over the default and sent goes to the room. Chair 1 is the dice module's
  // chair rectangle placed at the desk's origin in the first cell of the
  // grid, a cell the size of the skin's desk picture.
  void* module = ::dlopen(GAMEDICE_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  struct Rect {
    int32_t left, top, right, bottom;
  };
  using ChairRectFn = Rect* (*)(uint32_t*, int);
  auto chairRect = reinterpret_cast<ChairRectFn>(::dlsym(module, "GetChairRect"));
  ASSERT_NE(chairRect, nullptr);
  uint32_t chairNumber = 1;
  const Rect chair1 = *chairRect(&chairNumber, 0);
  const QImage deskPicture(QString::fromStdString(bin_ + "/Lobby/Skins/Skin2/Table/table12.png"));
  ASSERT_FALSE(deskPicture.isNull());
  const int cellWidth = deskPicture.width(), cellHeight = deskPicture.height() + 5;
  const windriver::Window view = WindowOf(deskView_);
  const int columnWidth = view.width / std::max(1, view.width / cellWidth);
  const int x0 = columnWidth / 2 - kDeskOriginLeft;
  // 乙 is drawn on the chair (it differs from the empty desk of the next
  // row) before the person aims at him.
  ASSERT_TRUE(WaitFor(
      [&] {
        const QImage shot = Render(deskView_, "ludora_room_desks.png");
        if (shot.isNull()) return false;
        int changed = 0;
        for (int y = chair1.top + 6; y < chair1.bottom - 6; ++y)
          for (int x = chair1.left + 6; x < chair1.right - 6; ++x)
            changed += shot.pixel(x0 + x, kDeskOriginTop + y) != shot.pixel(x0 + x, kDeskOriginTop + cellHeight + y);
        return changed > 40;
      },
      20000))
      << Output();
  ASSERT_TRUE(driver_.Command("answer menu " + std::to_string(kSystemMessageCommand))) << driver_.LastError();
  ASSERT_TRUE(driver_.Click(deskView_, x0 + (chair1.left + chair1.right) / 2,
                            kDeskOriginTop + (chair1.top + chair1.bottom) / 2, true))
      << driver_.LastError();
  std::string speaker;
  ASSERT_TRUE(WaitFor([&] { return !(speaker = TopWith(driver_, kNoticeText, kRoomOnlyBox)).empty(); }, 20000))
      << Output();
  ASSERT_TRUE(driver_.Focus(speaker, kNoticeText)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(driver_.FindControl(speaker, kNoticeText), "{Ctrl+A}Doors close at ten"))
      << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return TextOf(driver_.FindControl(speaker, kNoticeText)) == "Doors close at ten"; },
                      10000))
      << TextOf(driver_.FindControl(speaker, kNoticeText));
  const windriver::Window dialogShown = WindowOf(speaker);
  const QImage speakerShot = Render(speaker, "ludora_room_gm_system_message.png");
  ASSERT_EQ(speakerShot.size(), QSize(dialogShown.width, dialogShown.height));
  // The typed text is drawn dark in the text box.
  EXPECT_GT(CountPixels(speakerShot, QRect(12, 38, 200, 20), [](const QColor& c) { return c.lightness() < 80; }),
            20);
  ASSERT_TRUE(driver_.ClickItem(speaker, kSendButton)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return !Room().FramesOf(0x2127).empty(); }, 20000)) << Output();
  const Bytes sent = Room().FramesOf(0x2127)[0].bytes;
  const std::string carried(sent.begin() + 4, sent.end());
  EXPECT_EQ(carried.rfind("{\\rtf", 0), 0u) << carried;
  EXPECT_NE(carried.find("Doors close at ten"), std::string::npos) << carried;
  EXPECT_TRUE(Main().FramesOf(0x0025).empty()) << "a room's message goes to the room alone";
  EXPECT_TRUE(WaitFor([&] { return WindowOf(speaker).handle.empty(); }, 10000));

  // The big speaker beside the room's chat: its dialog to everybody, a line
  // typed and Enter pressed goes to the main server.
  constexpr int kBigSpeakerButton = 260, kSpeakerText = 30535;
  ASSERT_TRUE(driver_.ClickItem(main_, kBigSpeakerButton)) << driver_.LastError();
  std::string all;
  ASSERT_TRUE(WaitFor([&] { return !(all = FindTop("", U8(u8"所有玩家"))).empty(); }, 20000)) << Output();
  ASSERT_TRUE(driver_.Focus(all, kSpeakerText)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(driver_.FindControl(all, kSpeakerText), "hi")) << driver_.LastError();
  const windriver::Window allShown = WindowOf(all);
  const QImage allShot = Render(all, "ludora_room_speaker.png");
  ASSERT_EQ(allShot.size(), QSize(allShown.width, allShown.height));
  // The title drawn in its caption, the typed line in the box.
  EXPECT_GT(CountPixels(allShot, QRect(8, 4, 60, 18), [](const QColor& c) { return c.lightness() > 200; }), 20);
  EXPECT_GT(CountPixels(allShot, QRect(18, 86, 30, 16), [](const QColor& c) { return c.lightness() < 80; }), 10);
  ASSERT_TRUE(driver_.Key(driver_.FindControl(all, kSpeakerText), "{Return}")) << driver_.LastError();
  const Bytes line{0x0a, 0x00, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 'h', 'i'};
  ASSERT_TRUE(WaitFor([&] { return !Main().FramesOf(0x0016).empty(); }, 20000)) << Output();
  EXPECT_EQ(Main().FramesOf(0x0016)[0].bytes, line);
  EXPECT_TRUE(WaitFor([&] { return WindowOf(all).handle.empty(); }, 10000));
}

}  // namespace
}  // namespace ludora_e2e
