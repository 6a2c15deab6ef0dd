// The friend-group dialog as a person meets it: what its list offers, how it
// looks, and what OK, Cancel and a typed name give.
#include "game/lobby/ChangeGroupName.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"

namespace {

constexpr char kFriendListIni[] = "Lobby/Skins/Skin2/FriendList/FriendList.ini";
// Ten double-byte characters: 20 bytes, the most a group may hold.
constexpr char kTwentyBytes[] = "一二三四五六七八九十";
constexpr char kTwentyOneBytes[] = "一二三四五六七八九十a";

// The given skin of the program folder, with the test's own data root on top
// of it for the friend-list settings.
class ChangeGroupNameTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    plat::SetProgramFolder("");
    const RECT screen{0, 0, 1280, 1024}, work{0, 0, 1280, 984};
    plat::ui::SetScreenForTests(&screen, &work);
    skin_.Load();
  }
  void TearDown() override {
    plat::ui::SetScreenForTests(nullptr, nullptr);
    LobbyScratch::TearDown();
  }
  void WriteGroups() {
    Write(kFriendListIni, std::string("[GroupName]\n4=同学\n5=") + kTwentyOneBytes + "\n6=" + kTwentyBytes +
                              "\n7=\n8=never read\n");
  }
  static std::vector<std::string> ListOf(CComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->GetCount(); ++i) {
      CString text;
      combo->GetLBText(i, text);
      items.emplace_back(text);
    }
    return items;
  }
  static void WaitShown(CDialog* dlg) { ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg->GetWidget())); }

  CHallSkin skin_;
  plat::ui::RecordingAnswerer answers_;
};

TEST_F(ChangeGroupNameTest, GroupNamesUpToTwentyBytes) {
  WriteGroups();
  EXPECT_EQ(CChangeGroupName::ReadGroupNames(kFriendListIni),
            (std::vector<std::string>{"我的好友", "同学", kTwentyBytes}));
  EXPECT_EQ(CChangeGroupName::ReadGroupNames("Lobby/nothing.ini"), std::vector<std::string>{"我的好友"});
}

TEST_F(ChangeGroupNameTest, LooksAsLaidOutAndOkGivesTheDefaultGroup) {
  WriteGroups();
  CChangeGroupName dlg;
  answers_.QueueDialog([&](CDialog* shown) {
    WaitShown(shown);
    CComboBox* combo = static_cast<CComboBox*>(shown->GetDlgItem(IDC_GROUP_NAME_COMBO));
    ASSERT_NE(combo, nullptr);
    CString text;
    combo->GetWindowText(text);
    EXPECT_EQ(std::string(text), "我的好友");
    // The list sorts its items itself; what it holds is the point here.
    std::vector<std::string> items = ListOf(combo);
    std::sort(items.begin(), items.end());
    std::vector<std::string> expected{"我的好友", "同学", kTwentyBytes};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(items, expected) << "without the 21-byte name";

    const QImage img = plat::ui::RenderToImage(shown);
    const std::string path = testing_support::ArtefactPath("lobby", "change_group_name.png");
    if (!path.empty()) img.save(QString::fromStdString(path));
    ASSERT_EQ(img.size(), QSize(300, 200));

    // The combo box at its template place, its field lighter than the body
    // beside it.
    const RECT place = plat::ui::DialogUnitsToPixels(69, 30, 90, 57);
    CRect at;
    combo->GetWindowRect(&at);
    shown->ScreenToClient(&at);
    EXPECT_EQ(at.TopLeft(), CPoint(place.left, place.top));
    EXPECT_EQ(at.Width(), place.right - place.left);
    const QColor field = img.pixelColor(at.left + 100, at.top + 4);
    const QColor body = img.pixelColor(at.left - 6, at.top + 4);
    EXPECT_EQ(field, QColor(255, 255, 255)) << field.name().toStdString();
    EXPECT_NE(body, field);

    // The two buttons at their places, in their pictures' normal face.
    const QImage ok = QImage(QString::fromStdString(plat::ProgramFolder() + "/Lobby/Skins/Skin2/FriendList/BtnOK.bmp"));
    ASSERT_FALSE(ok.isNull());
    EXPECT_EQ(img.pixel(58 + 6, 160 + 11) & 0xFFFFFF, ok.pixel(6, 11) & 0xFFFFFF);
    EXPECT_EQ(img.pixel(182 + 6, 160 + 11) & 0xFFFFFF, ok.pixel(6, 11) & 0xFFFFFF);
    EXPECT_NE(img.pixel(58 + 6, 160 + 11) & 0xFFFFFF, img.pixel(58 - 8, 160 + 11) & 0xFFFFFF);

    // Dark strokes of the title and of the label.
    auto darkIn = [&](int x0, int y0, int x1, int y1, int below) {
      int n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += img.pixelColor(x, y).lightness() < below;
      return n;
    };
    EXPECT_GT(darkIn(12, 8, 80, 24, 20), 20) << "the title, black on the caption band";
    const RECT label = plat::ui::DialogUnitsToPixels(21, 35, 40, 8);
    EXPECT_GT(darkIn(label.left, label.top, label.right, label.bottom, 80), 20) << "the label";

    EXPECT_EQ(plat::ui::UserClickItem(shown, IDC_GROUP_NAME_OK), "");
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(std::string(dlg.m_strGroupName), "我的好友");
}

TEST_F(ChangeGroupNameTest, TypedNameOrCancel) {
  CChangeGroupName typed;
  answers_.QueueDialog([&](CDialog* shown) {
    WaitShown(shown);
    ASSERT_EQ(plat::ui::UserFocus(shown, IDC_GROUP_NAME_COMBO), "");
    ASSERT_EQ(plat::ui::UserKey(shown, "{Ctrl+A}work"), "");
    EXPECT_EQ(plat::ui::UserClickItem(shown, IDC_GROUP_NAME_OK), "");
  });
  EXPECT_EQ(typed.DoModal(), IDOK);
  EXPECT_EQ(std::string(typed.m_strGroupName), "work");

  CChangeGroupName cancelled;
  answers_.QueueDialog([&](CDialog* shown) {
    WaitShown(shown);
    EXPECT_EQ(plat::ui::UserClickItem(shown, IDC_GROUP_NAME_CANCEL), "");
  });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

}  // namespace
