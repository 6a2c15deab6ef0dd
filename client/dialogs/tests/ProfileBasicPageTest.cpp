// The basic profile page on a window of its own: the face list with its
// pictures, the grade and member-level icons and the two tips over them.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "client/dialogs/ProfilePages.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"

namespace {

CPoint At(CPoint base, int dx, int dy) { return CPoint(base.x + dx, base.y + dy); }

class ProfileBasicPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 320), nullptr, 0));
    // The mouse rests away from where the page's icons come, as it does when
    // a person opens the page; a move to where it already is is no move.
    ASSERT_EQ("", plat::ui::UserMove(&parent, 415, 315));
  }
  void TearDown() override {
    if (page.m_hWnd) page.DestroyWindow();
    parent.DestroyWindow();
  }
  void Open(DWORD onlineSeconds, int memberLevel, ULONGLONG money = 0) {
    ContactInfo record;
    record.uin = 10002;
    record.face = 5;
    record.nickname = "Neo";
    page.m_dwUin = 10002;
    page.Load(record, onlineSeconds, static_cast<DWORD>(money), static_cast<DWORD>(money >> 32), memberLevel);
    ASSERT_TRUE(page.Create(IDD_MODIFY_BASIC, &parent));
    page.ShowWindow(SW_SHOW);
  }
  // The mouse moved over the shown page, no button held.
  void Move(CPoint at) { ASSERT_EQ("", plat::ui::UserMove(&page, at.x, at.y)) << at.x << "," << at.y; }
  // Whether anything but the page's face colour is in the 16 × 16 square.
  static bool Drawn(const QImage& shot, CPoint at, QRgb face) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if ((shot.pixel(at.x + x, at.y + y) & 0xFFFFFFu) != (face & 0xFFFFFFu)) return true;
    return false;
  }
  static std::string Text(CWnd* w, UINT id) {
    CString s;
    w->GetDlgItemText(static_cast<int>(id), s);
    return s.str();
  }

  CWnd parent;
  CModifyBasicDlg page;
};

TEST_F(ProfileBasicPageTest, TheFaceListShowsEachStockFacesPicture) {
  Open(0, 0);
  auto* faces = static_cast<CComboBoxEx*>(page.GetDlgItem(IDC_BASIC_FACE));
  ASSERT_NE(nullptr, faces);
  // The face list's pictures come from the page's face image list.
  ASSERT_NE(nullptr, faces->GetImageList());
  ASSERT_EQ(84, faces->GetCount());
  for (int i : {0, 5, 83}) {
    COMBOBOXEXITEM item;
    item.mask = CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
    item.iItem = i;
    ASSERT_TRUE(faces->GetItem(&item));
    EXPECT_EQ(i, item.iImage);
    EXPECT_EQ(i, item.iSelectedImage);
  }
  EXPECT_EQ(5, faces->GetCurSel());
  EXPECT_EQ("银子:---两", Text(&page, IDC_BASIC_MONEY));
}

TEST_F(ProfileBasicPageTest, BelowTenHoursTheGradeIsATextAndHasNoTip) {
  Open(35999, 0);
  CWnd* none = page.GetDlgItem(IDC_BASIC_GRADE_NONE);
  ASSERT_NE(nullptr, none);
  EXPECT_TRUE(none->IsWindowVisible());
  EXPECT_EQ("在线小于10小时", Text(&page, IDC_BASIC_GRADE_NONE));
  const CPoint grade = page.GradeIconOrigin();
  const QImage shot = plat::ui::RenderToImage(&page);
  const QRgb face = shot.pixel(2, shot.height() - 2);
  EXPECT_FALSE(Drawn(shot, page.MemberIconOrigin(), face));
  Move(At(grade, 4, 4));
  EXPECT_FALSE(page.GradeTip().IsActive());
  EXPECT_FALSE(page.MemberTip().IsActive());
}

TEST_F(ProfileBasicPageTest, IconsAndTipsOfGradeAndMemberLevel) {
  Open(15000u * 3600u, 4, 1234);
  EXPECT_FALSE(page.GetDlgItem(IDC_BASIC_GRADE_NONE)->IsWindowVisible());
  EXPECT_EQ("银子:1234两", Text(&page, IDC_BASIC_MONEY));
  const QImage shot = plat::ui::RenderToImage(&page);
  const std::string path = testing_support::ArtefactPath("dialogs", "profile-basic-page.png");
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(plat::ui::RenderToPng(&page, path.c_str()));
  const QRgb face = shot.pixel(2, shot.height() - 2);
  const CPoint grade = page.GradeIconOrigin();
  const CPoint member = page.MemberIconOrigin();
  // Grade 19: three suns; level 4: three member icons 17 pixels apart.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Drawn(shot, At(grade, 16 * i, 0), face));
    EXPECT_TRUE(Drawn(shot, At(member, 17 * i, 0), face));
  }
  EXPECT_FALSE(Drawn(shot, At(grade, 48, 0), face));

  Move(At(grade, 40, 8));
  ASSERT_TRUE(page.GradeTip().IsActive());
  EXPECT_FALSE(page.MemberTip().IsActive());
  EXPECT_EQ("在线15000小时\n等级为19", page.GradeTip().GetActiveToolText().str());
  EXPECT_EQ(PROFILE_TIP_COLOUR, page.GradeTip().GetTipTextColor());

  // The third member icon still counts for a level above 3.
  Move(At(member, 45, 8));
  ASSERT_TRUE(page.MemberTip().IsActive());
  EXPECT_FALSE(page.GradeTip().IsActive());
  EXPECT_EQ("您是Xolva超级会员", page.MemberTip().GetActiveToolText().str());

  Move(CPoint(2, 2));
  EXPECT_FALSE(page.GradeTip().IsActive());
  EXPECT_FALSE(page.MemberTip().IsActive());
}

TEST_F(ProfileBasicPageTest, ALowLevelsTipCoversItsOneIconOnly) {
  Open(36000, 2);
  const CPoint member = page.MemberIconOrigin();
  Move(At(member, 8, 8));
  ASSERT_TRUE(page.MemberTip().IsActive());
  EXPECT_EQ("Xolva中级会员", page.MemberTip().GetActiveToolText().str());
  Move(At(member, 20, 8));
  EXPECT_FALSE(page.MemberTip().IsActive());
  // One grade icon at grade 1; its tip names the whole hours.
  Move(At(page.GradeIconOrigin(), 4, 4));
  ASSERT_TRUE(page.GradeTip().IsActive());
  EXPECT_EQ("在线10小时\n等级为1", page.GradeTip().GetActiveToolText().str());
}

}  // namespace
