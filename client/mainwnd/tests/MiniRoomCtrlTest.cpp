// The favourite video-room list: its items, tips and layout record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/DBSerialize.h"
#include "client/mainwnd/MiniRoomCtrl.h"

namespace {

NuqMiniRoomInfo Room(DWORD id, DWORD type, const char* name) {
  NuqMiniRoomInfo room;
  room.id = id;
  room.roomType = type;
  room.name = name;
  return room;
}

std::vector<DWORD> Ids(const MiniRoomCtrl& list, int folder) {
  std::vector<DWORD> ids;
  for (int i = 0; i < list.GetFolderItemCount(folder); ++i) ids.push_back(list.ItemAt(folder, i)->Room()->id);
  return ids;
}

TEST(MiniRoomCtrlTest, RoomsAreAddedFoundAndUpdated) {
  NuqMiniRoomInfo a = Room(7, 2, "seven"), b = Room(8, 1, "eight"), c = Room(9, 1, "nine");
  MiniRoomCtrl list;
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
  ASSERT_TRUE(list.FindRoom(0, 8, &folder, &index));
  EXPECT_EQ(0, folder);
  EXPECT_EQ(1, index);
  EXPECT_FALSE(list.FindRoom(0, 99, &folder, &index));

  // Moved: last, with the new highlight.
  list.UpdateRoom(7, true, true);
  EXPECT_EQ((std::vector<DWORD>{8, 9, 7}), Ids(list, 0));
  EXPECT_EQ(1, list.ItemAt(0, 2)->highlight);
  list.UpdateRoom(7, false, true);
  EXPECT_EQ(-1, list.ItemAt(0, 2)->highlight);

  // In place: highlight and the room's current name.
  b.name = "renamed";
  list.UpdateRoom(8, true, false);
  EXPECT_EQ((std::vector<DWORD>{8, 9, 7}), Ids(list, 0));
  EXPECT_EQ("renamed", list.ItemAt(0, 0)->name);
  EXPECT_EQ(1, list.ItemAt(0, 0)->highlight);
  list.UpdateRoom(99, true, true);  // no item: nothing
  EXPECT_EQ(3, list.GetFolderItemCount(0));
}

TEST(MiniRoomCtrlTest, TipsNameTheRoomByItsType) {
  struct Case {
    DWORD type;
    const char* tip;
  } cases[] = {{2, "视频娱乐房间7"}, {1, "十人视频房间7"}, {0, "十人视频房间7"}, {5, "十人视频房间7"}};
  for (const Case& c : cases) EXPECT_EQ(c.tip, MiniRoomCtrl::RoomTipText(Room(7, c.type, "x"))) << c.type;

  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "t", WS_OVERLAPPED, CRect(0, 0, 200, 300), nullptr, 0));
  MiniRoomCtrl list;
  ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 180, 280), &top, 1012));
  NuqMiniRoomInfo a = Room(7, 2, "seven");
  list.AddFolder("视聊娱乐房间");
  list.AddRoom(0, &a, false);
  list.ShowItemTip(-1);
  list.ShowItemTip(5);
  EXPECT_EQ(0, list.Tip().GetToolCount());
  list.ShowItemTip(0);
  EXPECT_EQ(std::string("视频娱乐房间7"), std::string(list.Tip().GetToolText(&list)));
  EXPECT_EQ(RGB(0, 0, 0), list.Tip().GetTipTextColor());
  EXPECT_TRUE(list.Tip().IsActive());
  list.ShowUpdateTip(0);
  EXPECT_EQ(1, list.Tip().GetToolCount());
  EXPECT_EQ(std::string("房间更新了,单击左键查看"), std::string(list.Tip().GetToolText(&list)));
  EXPECT_EQ(COLORREF(166), list.Tip().GetTipTextColor());
  list.DestroyWindow();
  top.DestroyWindow();
}

TEST(MiniRoomCtrlTest, TheLayoutRecordHoldsFoldersAndRoomIds) {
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
  copy.AddFolder("old");
  DBInStream in(expected.data(), static_cast<DWORD>(expected.size()));
  copy.load(in);
  EXPECT_EQ(2, copy.GetFolderCount());
  EXPECT_EQ("AB", copy.GetFolderName(0));
  EXPECT_EQ("C", copy.GetFolderName(1));
  EXPECT_EQ(0, copy.GetFolderItemCount(0));
  EXPECT_EQ(COLORREF(0x00112233), copy.m_crBackground);
  EXPECT_EQ(255u, copy.m_lastValue);
}

}  // namespace
