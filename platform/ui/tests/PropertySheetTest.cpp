/*
 * Drives property sheets from inside their own modal loop and checks how pages are switched,
 * filled, applied and reset. Since DoModal blocks, each test first queues a zero-delay timer whose
 * callback runs once the sheet is up, does the user's part and ends by pressing a button. The
 * pages exchange their controls' text and state with member variables and count the calls they
 * get. Those variables and counters are compared after DoModal has returned.
 */
#include "platform/ui/PropertySheet.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "platform/ui/Controls.h"
#include "platform/ui/Snapshot.h"

namespace {

constexpr UINT kPageA = 61801;
constexpr UINT kPageB = 61802;

// Both templates have to be registered before a sheet opens, since the pages name them only by id.
// The second starts as a copy of the first, so it keeps the width and style and replaces what
// differs.
void RegisterPages() {
  DlgTemplate a;
  a.id = kPageA;
  a.caption = "General";
  a.cx = 190;
  a.cy = 80;
  a.style = WS_CHILD;
  a.items = {{100, "Static", "Name:", 5, 8, 40, 10, 0}, {101, "Edit", "", 50, 6, 100, 12, WS_BORDER}};
  plat::ui::RegisterDialogTemplate(nullptr, a);
  DlgTemplate b = a;
  b.id = kPageB;
  b.caption = "Sound";
  b.cy = 100;
  b.items = {{201, "Button", "Play sounds", 5, 8, 100, 12, BS_AUTOCHECKBOX}};
  plat::ui::RegisterDialogTemplate(nullptr, b);
}

class NamePage : public CPropertyPage {
 public:
  NamePage() : CPropertyPage(kPageA) {}
  CString name = "alice";
  int applied = 0, reset = 0, activations = 0;
  BOOL OnSetActive() override {
    ++activations;
    return CPropertyPage::OnSetActive();
  }
  // The base class has to run first: it moves the edit's text into name, so the emptiness test
  // sees what the user has just typed. Checking before that would judge the previous value. FALSE
  // keeps the page active.
  BOOL OnKillActive() override {
    // An empty name keeps the user on the page.
    if (!CPropertyPage::OnKillActive()) return FALSE;
    return name.IsEmpty() ? FALSE : TRUE;
  }

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 101, name); }
  void OnOK() override { ++applied; }
  void OnCancel() override { ++reset; }
};

class SoundPage : public CPropertyPage {
 public:
  SoundPage() : CPropertyPage(kPageB) {}
  int play = 0;
  int applied = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, 201, play); }
  void OnOK() override { ++applied; }
};

TEST(PropertySheetTest, PagesSwitchTakeTheirDataAndApplyOnOk) {
  RegisterPages();
  NamePage general;
  SoundPage sound;
  CPropertySheet sheet("Preferences");
  sheet.AddPage(&general);
  sheet.AddPage(&sound);
  EXPECT_EQ(2, sheet.GetPageCount());
  // Set inside the callback and checked at the end, so the test cannot pass without its inner
  // checks having run.
  bool checked = false;
  QTimer::singleShot(0, [&] {
    checked = true;
    EXPECT_EQ(2, sheet.GetTabControl()->GetItemCount());
    EXPECT_EQ(CString("Sound"), sheet.GetTabControl()->GetItemText(1));
    EXPECT_EQ(&general, sheet.GetActivePage());
    EXPECT_TRUE(general.IsWindowVisible());
    EXPECT_FALSE(sound.IsWindowVisible());
    CString shown;
    general.GetDlgItemText(101, shown);
    EXPECT_EQ(CString("alice"), shown);
    // Apply stays disabled until a page reports a change through SetModified.
    EXPECT_FALSE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());

    // Leaving a page with an empty name is refused.
    general.SetDlgItemText(101, "");
    EXPECT_FALSE(sheet.SetActivePage(1));
    EXPECT_EQ(0, sheet.GetActiveIndex());
    general.SetDlgItemText(101, "bob");
    EXPECT_TRUE(sheet.SetActivePage(1));
    EXPECT_EQ(CString("bob"), general.name) << "taken back when left";
    EXPECT_TRUE(sound.IsWindowVisible());
    EXPECT_FALSE(general.IsWindowVisible());
    // This changes only the button. The variable play becomes 1 when OK makes the sheet collect
    // the page's data.
    sound.CheckDlgButton(201, BST_CHECKED);
    sound.SetModified();
    EXPECT_TRUE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
    plat::ui::RenderToImage(&sheet).save(QStringLiteral("kitrest-sheet.png"));
    // Ends the modal loop; DoModal below then returns IDOK.
    sheet.PressButton(PSBTN_OK);
  });
  EXPECT_EQ(IDOK, sheet.DoModal());
  EXPECT_TRUE(checked);
  EXPECT_EQ(1, sound.play);
  EXPECT_EQ(1, general.applied);
  EXPECT_EQ(1, sound.applied);
  EXPECT_EQ(0, general.reset);
  EXPECT_GE(general.activations, 1);
}

TEST(PropertySheetTest, CancelResetsEveryPageAndChangesNothing) {
  RegisterPages();
  NamePage general;
  SoundPage sound;
  // The last argument is the index of the page shown first, here the sound page.
  CPropertySheet sheet("Preferences", nullptr, 1);
  // The flag has to be set before DoModal, which builds the sheet's buttons; the Apply button is
  // then absent rather than disabled.
  sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
  sheet.AddPage(&general);
  sheet.AddPage(&sound);
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(&sound, sheet.GetActivePage()) << "the page asked for first";
    EXPECT_EQ(nullptr, sheet.GetDlgItem(ID_APPLY_NOW));
    // The new text stays in the edit control: cancelling does not exchange data, so name still
    // holds "alice" afterwards.
    general.SetDlgItemText(101, "mallory");
    sheet.PressButton(PSBTN_CANCEL);
  });
  EXPECT_EQ(IDCANCEL, sheet.DoModal());
  EXPECT_EQ(CString("alice"), general.name);
  EXPECT_EQ(1, general.reset);
  EXPECT_EQ(0, general.applied);
}

}  // namespace
