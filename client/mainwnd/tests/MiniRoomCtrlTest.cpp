// The favourite video-room list: its items, tips and layout record.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/core/DBSerialize.h"
#include "client/mainwnd/MiniRoomCtrl.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"

namespace {

NuqMiniRoomInfo Room(DWORD id, DWORD type, const char* name) {
  NuqMiniRoomInfo room;
  room.id = id;
  room.roomType = type;
  room.name = name;
  return room;
}

// Reads the numbers through each item's room, in list order, so one comparison checks both the
// content and the order.
std::vector<DWORD> Ids(const MiniRoomCtrl& list, int folder) {
  std::vector<DWORD> ids;
  for (int i = 0; i < list.GetFolderItemCount(folder); ++i) ids.push_back(list.ItemAt(folder, i)->Room()->id);
  return ids;
}

TEST(MiniRoomCtrlTest, RoomsAreAddedFoundAndUpdated) {
  // The items point to these rooms and do not own them. The rooms are declared before the list and
  // so outlive it.
  NuqMiniRoomInfo a = Room(7, 2, "seven"), b = Room(8, 1, "eight"), c = Room(9, 1, "nine");
  MiniRoomCtrl list;
  // Without a folder even index 0 is out of range, and the call has to leave the list unchanged.
  list.AddRoom(0, &a, false);  // no folder yet: nothing
  EXPECT_EQ(0, list.GetFolderItemCount(0));
  list.AddFolder("视聊娱乐房间");
  list.AddRoom(0, &a, true);
  list.AddRoom(0, &b, false);
  list.AddRoom(0, &c, false);
  list.AddRoom(1, &c, false);  // out of range
  EXPECT_EQ((std::vector<DWORD>{7, 8, 9}), Ids(list, 0));
  EXPECT_EQ(1, list.ItemAt(0, 0)->highlight);
  EXPECT_EQ(2, list.ItemAt(0, 0)->image);
  EXPECT_EQ("seven", list.ItemAt(0, 0)->name);

  int folder = -1, index = -1;
  // The first argument is the folder to search. Room 8 was added second, so its index is 1.
  ASSERT_TRUE(list.FindRoom(0, 8, &folder, &index));
  EXPECT_EQ(0, folder);
  EXPECT_EQ(1, index);
  EXPECT_FALSE(list.FindRoom(0, 99, &folder, &index));

  // Moved: last, with the new highlight.
  list.UpdateRoom(7, true, true);
  // From 7, 8, 9 the moved room goes to the end and the others close up. Indexes found before a
  // move are therefore stale after it.
  EXPECT_EQ((std::vector<DWORD>{8, 9, 7}), Ids(list, 0));
  EXPECT_EQ(1, list.ItemAt(0, 2)->highlight);
  // Room 7 is already last, so only the highlight changes. Off is -1, not 0.
  list.UpdateRoom(7, false, true);
  EXPECT_EQ(-1, list.ItemAt(0, 2)->highlight);

  // In place: highlight and the room's current name.
  b.name = "renamed";
  // With the last argument false the item keeps its place. The name is read again from the room it
  // points to, which is how the change to b arrives.
  list.UpdateRoom(8, true, false);
  EXPECT_EQ((std::vector<DWORD>{8, 9, 7}), Ids(list, 0));
  EXPECT_EQ("renamed", list.ItemAt(0, 0)->name);
  EXPECT_EQ(1, list.ItemAt(0, 0)->highlight);
  list.UpdateRoom(99, true, true);  // no item: nothing
  EXPECT_EQ(3, list.GetFolderItemCount(0));
}

// Type 2 has a text of its own and the other types here, the unknown 5 included, share the second
// one. The number in the tip is the room's id; its name "x" does not appear.
TEST(MiniRoomCtrlTest, TipsNameTheRoomByItsType) {
  struct Case {
    DWORD type;
    const char* tip;
  } cases[] = {{2, "视频娱乐房间7"}, {1, "十人视频房间7"}, {0, "十人视频房间7"}, {5, "十人视频房间7"}};
  for (const Case& c : cases) EXPECT_EQ(c.tip, MiniRoomCtrl::RoomTipText(Room(7, c.type, "x"))) << c.type;

  // The tip belongs to the list's window, so this part needs a real parent and child where the
  // texts above needed none.
  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "t", WS_OVERLAPPED, CRect(0, 0, 200, 300), nullptr, 0));
  MiniRoomCtrl list;
  ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 180, 280), &top, 1012));
  NuqMiniRoomInfo a = Room(7, 2, "seven");
  list.AddFolder("视聊娱乐房间");
  list.AddRoom(0, &a, false);
  // Neither index names an item, and no tool may be registered for them.
  list.ShowItemTip(-1);
  list.ShowItemTip(5);
  EXPECT_EQ(0, list.Tip().GetToolCount());
  list.ShowItemTip(0);
  EXPECT_EQ(std::string("视频娱乐房间7"), std::string(list.Tip().GetToolText(&list)));
  EXPECT_EQ(RGB(0, 0, 0), list.Tip().GetTipTextColor());
  EXPECT_TRUE(list.Tip().IsActive());
  // The tool count stays 1: the update text replaces the room's text on the same tool. A COLORREF
  // keeps red in its lowest byte, so the 166 below is RGB(166, 0, 0), a dark red.
  list.ShowUpdateTip(0);
  EXPECT_EQ(1, list.Tip().GetToolCount());
  EXPECT_EQ(std::string("房间更新了,单击左键查看"), std::string(list.Tip().GetToolText(&list)));
  EXPECT_EQ(COLORREF(166), list.Tip().GetTipTextColor());
  // A room added as a plain list-bar item (as the favourites service adds
  // them) has its tip all the same.
  NuqMiniRoomInfo b = Room(8, 1, "eight");
  // This item is not a MiniRoomItem and carries its room only in data. Tip code that relied on the
  // derived type would fail here.
  auto* plain = new OutBarItem;
  plain->data = &b;
  list.InsertItem(0, 1, plain, 0);
  list.ShowItemTip(1);
  EXPECT_EQ(std::string("十人视频房间8"), std::string(list.Tip().GetToolText(&list)));
  list.DestroyWindow();
  top.DestroyWindow();
}

// Numbers are stored low byte first. A name is preceded by a 16-bit length that counts its closing
// zero, so "AB" has length 3. Rooms are stored by id alone: b is highlighted, yet its entry is
// four bytes like the others.
TEST(MiniRoomCtrlTest, TheLayoutRecordHoldsFoldersAndRoomIds) {
  // The four bytes of b's id all differ, so 04 03 02 01 in the record proves the byte order.
  NuqMiniRoomInfo a = Room(7, 2, "a"), b = Room(0x01020304, 1, "b"), c = Room(9, 1, "c");
  MiniRoomCtrl list;
  list.m_crBackground = 0x00112233;
  list.m_crText = 0x00445566;
  list.m_bLargeIcon = 1;
  list.AddFolder("AB");
  list.AddFolder("C");
  list.AddRoom(0, &a, false);
  list.AddRoom(0, &b, true);
  list.AddRoom(0, &c, false);
  DBOutStream out;
  list.save(out);
  const std::vector<BYTE> expected = {
      0x33, 0x22, 0x11, 0x00,  // background
      0x66, 0x55, 0x44, 0x00,  // text
      0x01,                    // large icons
      0x02, 0x00,              // two folders
      0x03, 0x00, 'A', 'B', 0x00, 0x03, 0x00,  // "AB", three rooms
      0x07, 0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0x09, 0x00, 0x00, 0x00,
      0x02, 0x00, 'C', 0x00, 0x00, 0x00,  // "C", no room
      0xFF, 0x00, 0x00, 0x00,             // the control's own value
  };
  ASSERT_NE(nullptr, out.data());
  EXPECT_EQ(expected, std::vector<BYTE>(out.data(), out.data() + out.size()));

  // Read back without a link: the folders come back empty.
  MiniRoomCtrl copy;
  // Loading has to replace this folder: the count expected below is 2, not 3.
  copy.AddFolder("old");
  DBInStream in(expected.data(), static_cast<DWORD>(expected.size()));
  copy.load(in);
  EXPECT_EQ(2, copy.GetFolderCount());
  EXPECT_EQ("AB", copy.GetFolderName(0));
  EXPECT_EQ("C", copy.GetFolderName(1));
  // The three ids must still be read past, although no room comes of them. Otherwise the name "C"
  // and the closing 255 would be taken from the wrong bytes.
  EXPECT_EQ(0, copy.GetFolderItemCount(0));
  EXPECT_EQ(COLORREF(0x00112233), copy.m_crBackground);
  EXPECT_EQ(255u, copy.m_lastValue);
}

// ---------------------------------------------------------------- drawing

constexpr COLORREF kTenRoomIcon = RGB(40, 170, 60);
// Differs from the green by 190, 50 and 40 in its channels, far beyond the tolerance of 8 in
// CountColour, so neither icon can be counted as the other.
constexpr COLORREF kBigRoomIcon = RGB(230, 120, 20);
constexpr COLORREF kPlainBackground = RGB(255, 0, 255);  // never in the skin

// Small room icons by type: 1 green, 2 orange.
void FillRoomIcons(CImageList& list) {
  list.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 3);
  // A room's type is used directly as its picture index. The black entry fills index 0 so that
  // types 1 and 2 meet their colours.
  const COLORREF colours[3] = {RGB(0, 0, 0), kTenRoomIcon, kBigRoomIcon};
  for (COLORREF c : colours) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    CBitmap bitmap;
    bitmap.Attach(plat::ui::BitmapFromImage(image));
    list.Add(&bitmap, static_cast<CBitmap*>(nullptr));
  }
}

// The rectangle is clipped to the image, and its right and bottom edges are not counted. One that
// lies wholly outside gives 0. Each channel may differ by up to 8, so slight rounding in the
// drawing does no harm.
int CountColour(const QImage& image, const CRect& r, COLORREF c) {
  int n = 0;
  for (int y = std::max(0, int(r.top)); y < std::min(image.height(), int(r.bottom)); ++y)
    for (int x = std::max(0, int(r.left)); x < std::min(image.width(), int(r.right)); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - GetRValue(c)) <= 8 && std::abs(qGreen(p) - GetGValue(c)) <= 8 &&
          std::abs(qBlue(p) - GetBValue(c)) <= 8)
        ++n;
    }
  return n;
}

class MiniRoomCtrlDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default skin, from the program folder the tests are built into.
    plat::SetProgramFolder("");
    // The order matters: the program folder has to be set before the skin's path is built from it,
    // and the skin library started before a skin is loaded.
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
    FillRoomIcons(icons_);
    ASSERT_TRUE(top_.CreateEx(0, nullptr, "t", WS_OVERLAPPED, CRect(0, 0, 200, 300), nullptr, 0));
    top_.ShowWindow(SW_SHOW);
    // Every third room from the first is type 2: 100, 103, 106, 109 and 112. The other nine are
    // type 1, so neighbouring rows show both icons.
    for (int i = 0; i < 14; ++i) {
      rooms_.push_back(Room(100 + i, i % 3 == 0 ? 2 : 1, ("room " + std::to_string(100 + i)).c_str()));
    }
  }
  void TearDown() override {
    // The lists are locals of the tests and are gone by now. The icons they drew from are deleted
    // after the window that held them.
    top_.DestroyWindow();
    icons_.DeleteImageList();
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
  }
  // A list of the fourteen rooms in one folder under a second, empty one.
  void Fill(OutBarCtrl& list, UINT id, int left) {
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(left, 0, left + 90, 280), &top_, id));
    list.m_bLargeIcon = 0;
    list.m_pSmallImages = &icons_;
    list.m_crBackground = kPlainBackground;
    list.AddFolder("视聊娱乐房间");
    list.AddFolder("other");
  }

  plat::ui::RecordingAnswerer answers_;
  CImageList icons_;
  CWnd top_;
  // Lists keep pointers to these elements. The vector must not grow once a list is filled, or
  // those pointers would dangle.
  std::vector<NuqMiniRoomInfo> rooms_;
};

// Both lists are 90 wide and stand at 0 and 100 in one parent, so a single picture holds them side
// by side without overlap.
TEST_F(MiniRoomCtrlDrawTest, TheListDrawsTheListBarSkinAndTheRoomsByType) {
  // The favourite rooms beside a plain list bar with the same rooms.
  MiniRoomCtrl list;
  OutBarCtrl plain;
  Fill(list, 1012, 0);
  Fill(plain, 1013, 100);
  for (NuqMiniRoomInfo& room : rooms_) {
    list.AddRoom(0, &room, false);
    // The plain list gets the same kind of item, so what differs in the picture comes from the
    // control. Inserting at the current count appends.
    plain.InsertItem(0, plain.GetFolderItemCount(0), new MiniRoomItem(&room, false), 0);
  }
  const QImage image = plat::ui::RenderToImage(&top_);
  ASSERT_FALSE(image.isNull());
  image.save(QString::fromStdString(testing_support::ArtefactPath("mainwnd", "favourite-rooms.png")));

  const CRect area = list.GetItemArea();
  // The background is the skin's picture, not the plain colour.
  EXPECT_EQ(0, CountColour(image, area, kPlainBackground));
  CRect plainArea = area;
  // The offset is the plain list's left edge. Finding the colour there proves that it is drawn and
  // counted, which gives the 0 above its meaning.
  plainArea.OffsetRect(100, 0);
  EXPECT_GT(CountColour(image, plainArea, kPlainBackground), 0);
  // Headers and the down button are the skin's, unlike the plain list's.
  const QImage mine = image.copy(0, 0, 90, 280), theirs = image.copy(100, 0, 90, 280);
  // Each copy is in its own list's coordinates, so the same rectangle covers the same part of both
  // controls.
  for (const CRect& r : {list.GetFolderRect(0), list.GetFolderRect(1), list.GetScrollButtonRect(1)}) {
    EXPECT_NE(mine.copy(r.left, r.top, r.Width(), r.Height()), theirs.copy(r.left, r.top, r.Width(), r.Height()))
        << r.left << "," << r.top;
  }
  // Each room shows the icon of its type.
  for (int i = 0; i <= list.GetLastVisible(); ++i) {
    const CRect row = list.GetItemRect(i);
    if (row.bottom > area.bottom) break;  // the last row is cut by the header below
    // The icon is 16 wide and starts 2 from the row's left edge, hence 2 to 18. Of its 256 pixels
    // at least 252 must match.
    const CRect icon(row.left + 2, row.top, row.left + 18, row.bottom);
    const COLORREF expected = rooms_[static_cast<size_t>(i)].roomType == 2 ? kBigRoomIcon : kTenRoomIcon;
    EXPECT_GE(CountColour(image, icon, expected), 16 * 16 - 4) << i;
  }
}

TEST_F(MiniRoomCtrlDrawTest, TheTipFollowsTheMouseOverTheRooms) {
  MiniRoomCtrl list;
  Fill(list, 1012, 0);
  for (NuqMiniRoomInfo& room : rooms_) list.AddRoom(0, &room, false);
  // The ASSERT ends only the lambda, so after a failed move the checks that follow still run.
  auto moveTo = [&](CPoint p) { ASSERT_EQ("", plat::ui::UserMove(&list, p.x, p.y)) << p.x << "," << p.y; };
  const CRect first = list.GetItemRect(0), second = list.GetItemRect(1);
  // 30 from the left is past the icon, over the row's text. Room 100 is type 2 and room 101 type
  // 1, so the two tips differ in wording as well as number.
  moveTo(CPoint(first.left + 30, first.CenterPoint().y));
  EXPECT_TRUE(list.Tip().IsActive());
  EXPECT_EQ(std::string("视频娱乐房间100"), std::string(list.Tip().GetToolText(&list)));
  moveTo(CPoint(second.left + 30, second.CenterPoint().y));
  EXPECT_TRUE(list.Tip().IsActive());
  EXPECT_EQ(std::string("十人视频房间101"), std::string(list.Tip().GetToolText(&list)));
  // Off the rooms (over the header of the other folder) the tip goes.
  moveTo(list.GetFolderRect(1).CenterPoint());
  EXPECT_FALSE(list.Tip().IsActive());
}

}  // namespace
