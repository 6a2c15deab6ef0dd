/*
 * Checks the extended combo box, the check list box and the hot key control inside a real dialog.
 * The fixture registers a template, creates the dialog from it and shows it, and TearDown destroys
 * it again. Two controls are reached through GetDlgItem, while the check list and the placeholder
 * hot key are members tied to their items in OnInitDialog. User actions are imitated on the Qt
 * widgets underneath, and the dialog's counters show which changes were notified.
 */
#include "platform/ui/ExtraControls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

#include "platform/ui/Dialog.h"
#include "platform/ui/Snapshot.h"

namespace {

constexpr UINT kTemplate = 61701;

class SettingsDlg : public CDialog {
 public:
  SettingsDlg() {
    // The counters tell user changes from changes made by code: the tests compare them after calls
    // such as SetCheck and again after acting on the Qt widget.
    OnControl(804, CLBN_CHKCHANGE, [this] { ++checkChanges; });
    OnControl(746, EN_CHANGE, [this] { ++hotKeyChanges; });
  }
  int checkChanges = 0;
  int hotKeyChanges = 0;
  CCheckListBox checks;
  CHotKeyCtrl placeholderKey;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Subclassing needs the controls to exist, so it happens here and not in the constructor.
    checks.SubclassDlgItem(804, this);
    // Item 747 is a plain Static in the template, so this hot key control sits on a widget that is
    // not an edit.
    placeholderKey.SubclassDlgItem(747, this);
    return TRUE;
  }
};

HICON Solid(QColor c) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(c);
  return plat::ui::IconFromImage(img);
}

struct ControlsTest : ::testing::Test {
  SettingsDlg dlg;
  void SetUp() override {
    DlgTemplate t;
    t.id = kTemplate;
    t.caption = "settings";
    t.cx = 200;
    t.cy = 130;
    t.style = WS_POPUP | WS_CAPTION;
    t.items = {
        {715, "ComboBoxEx32", "", 10, 10, 100, 80, CBS_DROPDOWNLIST},
        {804, "ListBox", "", 10, 30, 100, 50, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY},
        {746, "msctls_hotkey32", "", 10, 85, 100, 14, 0},
        {747, "Static", "", 10, 105, 100, 14, 0},
    };
    // The template has to be registered before Create, which finds it by its number.
    plat::ui::RegisterDialogTemplate(nullptr, t);
    ASSERT_TRUE(dlg.Create(kTemplate));
    dlg.ShowWindow(SW_SHOW);
  }
  void TearDown() override { dlg.DestroyWindow(); }
};

TEST_F(ControlsTest, ExtendedComboShowsPicturesOfItsImageList) {
  // The dialog itself makes the CComboBoxEx from the class name in the template; the cast fails if
  // a plain control was made instead.
  auto* faces = dynamic_cast<CComboBoxEx*>(dlg.GetDlgItem(715));
  ASSERT_NE(nullptr, faces);
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 0));
  for (QColor c : {QColor(250, 0, 0), QColor(0, 0, 250)}) {
    HICON icon = Solid(c);
    images.Add(icon);
    // The icon goes right after it was added, so the list must hold a picture of its own for the
    // blue search below to succeed.
    DestroyIcon(icon);
  }
  dlg.checks.AddString("online");
  dlg.checks.SetCheck(0, 1);
  faces->SetImageList(&images);
  for (int i = 0; i < 2; ++i) {
    COMBOBOXEXITEM item;
    item.mask = CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_TEXT | CBEIF_LPARAM;
    item.iItem = i;
    item.iImage = item.iSelectedImage = i;
    char text[] = "face";
    item.pszText = text;
    item.lParam = 100 + i;
    EXPECT_EQ(i, faces->InsertItem(&item));
  }
  EXPECT_EQ(2, faces->GetCount());
  COMBOBOXEXITEM got;
  got.mask = CBEIF_IMAGE | CBEIF_LPARAM | CBEIF_TEXT;
  got.iItem = 1;
  // Room for two characters and the NUL, so "face" must come back as "fa".
  char buf[3] = {};
  got.pszText = buf;
  got.cchTextMax = 3;
  ASSERT_TRUE(faces->GetItem(&got));
  EXPECT_EQ(1, got.iImage);
  EXPECT_EQ(101, got.lParam);
  EXPECT_STREQ("fa", buf) << "cut to the buffer with its NUL";
  got.iItem = 5;
  EXPECT_FALSE(faces->GetItem(&got));
  faces->SetCurSel(1);
  int index = -1;
  // TRUE means from the control to the variable, so index takes over the combo's selection.
  CDataExchange dx(&dlg, TRUE);
  DDX_CBIndex(&dx, 715, index);
  EXPECT_EQ(1, index);

  const QImage img = plat::ui::RenderToImage(&dlg);
  img.save(QStringLiteral("kitrest-controls.png"));
  bool blue = false;
  CRect r;
  faces->GetWindowRect(&r);
  // The rectangle arrives in screen coordinates, while the render is searched from the dialog's
  // own corner.
  dlg.ScreenToClient(&r);
  for (int y = r.top; y < r.bottom && !blue; ++y) {
    for (int x = r.left; x < r.right && !blue; ++x) blue = img.pixelColor(x, y) == QColor(0, 0, 250);
  }
  EXPECT_TRUE(blue) << "the chosen item's picture is shown";
  // The image list is local and ends with this test, but the dialog lives until TearDown, so the
  // combo must let go of it first.
  faces->SetImageList(nullptr);
}

TEST_F(ControlsTest, CheckListKeepsChecksPerEntryAndTellsUserChanges) {
  for (const char* s : {"a", "b", "c", "d"}) dlg.checks.AddString(s);
  ASSERT_EQ(4, dlg.checks.GetCount());
  dlg.checks.SetCheck(1, 1);
  // 2 is the third state, which has to come back as 2 and not as a plain tick.
  dlg.checks.SetCheck(3, 2);
  EXPECT_EQ(0, dlg.checks.GetCheck(0));
  EXPECT_EQ(1, dlg.checks.GetCheck(1));
  EXPECT_EQ(2, dlg.checks.GetCheck(3));
  EXPECT_EQ(LB_ERR, dlg.checks.GetCheck(4));
  EXPECT_EQ(0, dlg.checkChanges) << "changes from code are not told";
  // The user ticks entry 2.
  auto* list = qobject_cast<QListWidget*>(dlg.checks.GetWidget());
  ASSERT_NE(nullptr, list);
  // Setting the state on the Qt item goes past SetCheck, so the control sees it as it would see a
  // click and sends one CLBN_CHKCHANGE.
  list->item(2)->setCheckState(Qt::Checked);
  EXPECT_EQ(1, dlg.checkChanges);
  EXPECT_EQ(1, dlg.checks.GetCheck(2));
  dlg.checks.Enable(0, FALSE);
  EXPECT_FALSE(dlg.checks.IsEnabled(0));
  EXPECT_TRUE(dlg.checks.IsEnabled(1));
  dlg.checks.InsertString(0, "first");
  EXPECT_EQ(0, dlg.checks.GetCheck(0));
  EXPECT_EQ(1, dlg.checks.GetCheck(2)) << "checks move with their entries";
}

TEST_F(ControlsTest, HotKeyControlShowsAndTakesKeyCombinations) {
  auto* key = dynamic_cast<CHotKeyCtrl*>(dlg.GetDlgItem(746));
  ASSERT_NE(nullptr, key);
  // Stored as (modifiers << 16) | key: key = lowest byte, modifiers = lowest byte of the upper half.
  const DWORD stored = (static_cast<DWORD>(HOTKEYF_CONTROL | HOTKEYF_ALT) << 16) | 'Z';
  // With control as 2 and alt as 4, stored is 0x0006005A; the two bytes taken from it are 0x5A for
  // 'Z' and 6 for the modifiers.
  key->SetHotKey(static_cast<WORD>(stored & 0xFF), static_cast<WORD>((stored >> 16) & 0xFF));
  EXPECT_EQ(CString("Ctrl + Alt + Z"), key->GetHotKeyName());
  // The packed answer differs from the stored form: the modifiers sit in the upper byte of a word,
  // so 6 and 0x5A give 0x065A.
  EXPECT_EQ(0x065Au, key->GetHotKey());
  auto* edit = qobject_cast<QLineEdit*>(key->GetWidget());
  ASSERT_NE(nullptr, edit);
  EXPECT_EQ(QStringLiteral("Ctrl + Alt + Z"), edit->text());

  struct Case {
    int qtKey;
    Qt::KeyboardModifiers mods;
    WORD vk, flags;
    const char* name;
  } cases[] = {
      {Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier, VK_F1 + 4, HOTKEYF_CONTROL | HOTKEYF_SHIFT, "Ctrl + Shift + F5"},
      {Qt::Key_7, Qt::AltModifier, '7', HOTKEYF_ALT, "Alt + 7"},
      {Qt::Key_Backspace, Qt::NoModifier, 0, 0, "\xCE\xDE"},
  };
  int changes = 0;
  for (const Case& c : cases) {
    QKeyEvent press(QEvent::KeyPress, c.qtKey, c.mods);
    QCoreApplication::sendEvent(edit, &press);
    // Starting at 1 shows that both values are written, even where the expected answer is 0.
    WORD vk = 1, flags = 1;
    key->GetHotKey(vk, flags);
    EXPECT_EQ(c.vk, vk) << c.name;
    EXPECT_EQ(c.flags, flags) << c.name;
    EXPECT_EQ(CString(c.name), key->GetHotKeyName());
    // Each key press must add exactly one EN_CHANGE. Since the count starts at 0, this also shows
    // that SetHotKey above sent none.
    EXPECT_EQ(++changes, dlg.hotKeyChanges) << c.name;
  }
  // A modifier alone or a disabled control changes nothing.
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  QCoreApplication::sendEvent(edit, &ctrl);
  key->EnableWindow(FALSE);
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QCoreApplication::sendEvent(edit, &a);
  // Backspace, the last case, cleared the key, so 0 here means that neither press has set a new
  // one.
  EXPECT_EQ(0u, key->GetHotKey());
  EXPECT_EQ(changes, dlg.hotKeyChanges);

  // Subclassed over a placeholder it shows its key in an edit of its own.
  dlg.placeholderKey.SetHotKey('Q', HOTKEYF_SHIFT);
  // The placeholder's own widget is no line edit, so the edit is looked for among its children,
  // unlike for item 746.
  auto* inner = dlg.placeholderKey.GetWidget()->findChild<QLineEdit*>();
  ASSERT_NE(nullptr, inner);
  EXPECT_EQ(QStringLiteral("Shift + Q"), inner->text());
}

}  // namespace
