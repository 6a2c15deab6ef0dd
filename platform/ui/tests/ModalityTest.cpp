// Modality as on the desktop: a modal loop holds its owner's window (and its
// owners) and nothing else; dialogs' radio groups, focus and placement; push
// buttons with a check.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <optional>
#include <qpa/qwindowsysteminterface.h>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr UINT IDD_HOST = 9301;
constexpr UINT IDD_ASK = 9302;
constexpr UINT IDD_RADIOS = 9303;
constexpr UINT IDD_FOCUS = 9304;
constexpr UINT IDD_SHEET = 9305;
constexpr UINT IDD_PAGE = 9306;
constexpr UINT IDD_OWNERRADIOS = 9307;
constexpr UINT IDD_STYLES = 9308;
constexpr int IDC_ACCOUNT = 1001;
constexpr int IDC_PASSWORD = 1002;
constexpr int IDC_HOST_EDIT = 1003;
constexpr int IDC_TOGGLE = 1004;
constexpr int IDC_A1 = 1011, IDC_A2 = 1012, IDC_A3 = 1013;
constexpr int IDC_B1 = 1021, IDC_B2 = 1022;
constexpr int IDC_PAGE_EDIT = 1031, IDC_PAGE_BUTTON = 1032;
constexpr int IDC_STYLE_FIRST = 1041;  // one per button kind, in the template's order

void RegisterTemplates() {
  DlgTemplate host;
  host.id = IDD_HOST;
  host.caption = "host";
  host.cx = 160;
  host.cy = 80;
  host.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  host.items = {{IDC_HOST_EDIT, "Edit", "", 7, 7, 100, 14, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
                {IDC_TOGGLE, "Button", "B", 7, 30, 30, 14, BS_PUSHBUTTON | WS_TABSTOP, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, host);

  DlgTemplate ask;
  ask.id = IDD_ASK;
  ask.caption = "ask";
  ask.cx = 120;
  ask.cy = 60;
  ask.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  ask.items = {{IDOK, "Button", "OK", 7, 40, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, ask);

  DlgTemplate radios;
  radios.id = IDD_RADIOS;
  radios.caption = "radios";
  radios.cx = 160;
  radios.cy = 100;
  radios.style = WS_POPUP | WS_CAPTION;
  radios.items = {
      {IDC_A1, "Button", "a1", 7, 7, 40, 12, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
      {IDC_A2, "Button", "a2", 7, 21, 40, 12, BS_AUTORADIOBUTTON, 0},
      {IDC_A3, "Button", "a3", 7, 35, 40, 12, BS_AUTORADIOBUTTON, 0},
      {IDC_B1, "Button", "b1", 60, 7, 40, 12, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
      {IDC_B2, "Button", "b2", 60, 21, 40, 12, BS_AUTORADIOBUTTON, 0},
      {IDOK, "Button", "OK", 7, 70, 40, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, radios);

  DlgTemplate focus;
  focus.id = IDD_FOCUS;
  focus.caption = "focus";
  focus.cx = 160;
  focus.cy = 80;
  focus.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  focus.items = {{IDC_ACCOUNT, "ComboBox", "", 7, 7, 100, 60, CBS_DROPDOWN | WS_TABSTOP, 0},
                 {IDC_PASSWORD, "Edit", "", 7, 25, 100, 14, ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP, 0},
                 {IDOK, "Button", "OK", 7, 50, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, focus);

  // A settings window: OK, Cancel and a page inside.
  DlgTemplate sheet;
  sheet.id = IDD_SHEET;
  sheet.caption = "sheet";
  sheet.cx = 200;
  sheet.cy = 120;
  sheet.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  sheet.items = {{IDOK, "Button", "OK", 7, 100, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
                 {IDCANCEL, "Button", "Cancel", 60, 100, 40, 14, BS_PUSHBUTTON | WS_TABSTOP, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, sheet);
  DlgTemplate page;
  page.id = IDD_PAGE;
  page.cx = 180;
  page.cy = 80;
  page.style = WS_CHILD | DS_CONTROL;
  page.items = {{IDC_PAGE_EDIT, "Edit", "", 7, 7, 100, 14, ES_AUTOHSCROLL | WS_TABSTOP, 0},
                {IDC_PAGE_BUTTON, "Button", "Apply", 7, 30, 40, 14, BS_PUSHBUTTON | WS_TABSTOP, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, page);

  // Radio buttons whose owner decides the check, beside self-checking ones.
  DlgTemplate ownerRadios;
  ownerRadios.id = IDD_OWNERRADIOS;
  ownerRadios.caption = "owner radios";
  ownerRadios.cx = 160;
  ownerRadios.cy = 100;
  ownerRadios.style = WS_POPUP | WS_CAPTION;
  ownerRadios.items = {
      {IDC_A1, "Button", "a1", 7, 7, 40, 12, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
      {IDC_A2, "Button", "a2", 7, 21, 40, 12, BS_RADIOBUTTON, 0},
      {IDC_B1, "Button", "b1", 60, 7, 40, 12, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
      {IDC_B2, "Button", "b2", 60, 21, 40, 12, BS_AUTORADIOBUTTON, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, ownerRadios);

  // One button of each kind that can hold a check, each alone in its group.
  DlgTemplate styles;
  styles.id = IDD_STYLES;
  styles.caption = "styles";
  styles.cx = 200;
  styles.cy = 120;
  styles.style = WS_POPUP | WS_CAPTION;
  const DWORD kinds[] = {BS_CHECKBOX,    BS_AUTOCHECKBOX,    BS_3STATE,     BS_AUTO3STATE,
                         BS_RADIOBUTTON, BS_AUTORADIOBUTTON, BS_PUSHBUTTON};
  int row = 0;
  for (const DWORD kind : kinds) {
    styles.items.push_back({IDC_STYLE_FIRST + row, "Button", "box", 7, 7 + row * 14, 60, 12,
                            static_cast<DWORD>(kind | WS_GROUP | WS_TABSTOP), 0});
    ++row;
  }
  plat::ui::RegisterDialogTemplate(nullptr, styles);
}

// A key as a person presses it: through the window-system interface of the
// widget's window, made active first as the window manager would.
void PressKey(QWidget* w, int key, const QString& text) {
  QWidget* top = w->window();
  top->activateWindow();
  QWindowSystemInterface::flushWindowSystemEvents();
  if (QGuiApplication::focusWindow() != top->windowHandle())
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
        top->windowHandle(), Qt::ActiveWindowFocusReason);
  w->setFocus(Qt::OtherFocusReason);
  for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(top->windowHandle(), type,
                                                                                       key, Qt::NoModifier, text);
}

// A click as a person makes it, at the centre of `w` or `at` inside it.
void ClickWidget(QWidget* w, std::optional<QPoint> at = std::nullopt) {
  QWidget* top = w->window();
  const QPointF local = QPointF(w->mapTo(top, at ? *at : w->rect().center()));
  const QPointF global = top->windowHandle()->mapToGlobal(local);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        top->windowHandle(), local, global, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
        Qt::LeftButton, type);
}

// A dialog that runs `act` once its loop runs.
class ActDlg : public CDialog {
 public:
  ActDlg(UINT id, CWnd* owner) : CDialog(id, owner) {}
  using CDialog::OnCommand;
  std::function<void(ActDlg*)> act;
  std::function<void(ActDlg*)> init;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (init) init(this);
    if (act) QTimer::singleShot(0, GetWidget(), [this] { act(this); });
    return TRUE;
  }
};

// The dialog around the page; notes when its OK or Cancel ended it.
class SheetDlg : public ActDlg {
 public:
  SheetDlg() : ActDlg(IDD_SHEET, nullptr) {}
  bool ended = false;

 protected:
  void OnOK() override {
    ended = true;
    ActDlg::OnOK();
  }
  void OnCancel() override {
    ended = true;
    ActDlg::OnCancel();
  }
};

// A page inside a dialog that counts what reaches it.
class PageDlg : public CDialog {
 public:
  PageDlg() : CDialog(IDD_PAGE) {
    OnCommand(IDC_PAGE_BUTTON, [this] { ++applied; });
  }
  int oks = 0;
  int cancels = 0;
  int applied = 0;

 protected:
  void OnOK() override { ++oks; }
  void OnCancel() override { ++cancels; }
};

// Answers boxes, running `during` while each is up.
class BoxAnswerer : public plat::ui::PromptAnswerer {
 public:
  BoxAnswerer() : previous_(plat::ui::GetPromptAnswerer()) { plat::ui::SetPromptAnswerer(this); }
  ~BoxAnswerer() override { plat::ui::SetPromptAnswerer(previous_); }
  std::function<void()> during;
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& request) override {
    if (during) during();
    return plat::ui::FirstAnswer(request.type);
  }

 private:
  plat::ui::PromptAnswerer* previous_;
};

class ModalityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTemplates();
    for (CDialog* d : {&main_, &chat_}) {
      ASSERT_TRUE(d->Create(IDD_HOST, nullptr));
      d->ShowWindow(SW_SHOW);
    }
  }
  void TearDown() override {
    main_.DestroyWindow();
    chat_.DestroyWindow();
  }
  // Windows with the desktop as owner, as the main window and a conversation
  // window are.
  CDialog main_{IDD_HOST, nullptr};
  CDialog chat_{IDD_HOST, nullptr};
};

TEST_F(ModalityTest, ADialogHoldsItsOwnerAloneAndGivesItBack) {
  ActDlg settings(IDD_ASK, main_.GetDlgItem(IDC_HOST_EDIT));  // owned through a control of the main window
  bool checked = false;
  settings.act = [&](ActDlg* d) {
    EXPECT_FALSE(main_.IsWindowEnabled());
    EXPECT_FALSE(main_.GetDlgItem(IDC_HOST_EDIT)->IsWindowEnabled());
    EXPECT_TRUE(chat_.IsWindowEnabled()) << "a window the loop does not own stays usable";
    EXPECT_TRUE(chat_.GetDlgItem(IDC_HOST_EDIT)->IsWindowEnabled());
    EXPECT_TRUE(d->IsWindowEnabled());
    EXPECT_TRUE(d->GetDlgItem(IDOK)->IsWindowEnabled());
    checked = true;
    d->EndDialog(IDOK);
  };
  EXPECT_EQ(IDOK, settings.DoModal());
  EXPECT_TRUE(checked);
  EXPECT_TRUE(main_.IsWindowEnabled());
  EXPECT_TRUE(main_.GetDlgItem(IDC_HOST_EDIT)->IsWindowEnabled());
  EXPECT_TRUE(chat_.IsWindowEnabled());
}

TEST_F(ModalityTest, WithoutOwnerALoopHoldsNothing) {
  ActDlg frame(IDD_ASK, nullptr);
  frame.act = [&](ActDlg* d) {
    EXPECT_TRUE(main_.IsWindowEnabled());
    EXPECT_TRUE(chat_.IsWindowEnabled());
    d->EndDialog(IDCANCEL);
  };
  EXPECT_EQ(IDCANCEL, frame.DoModal());
}

TEST_F(ModalityTest, NestedLoopsGiveBackExactlyWhatEachTook) {
  BoxAnswerer answers;
  ActDlg settings(IDD_ASK, &main_);
  int boxes = 0;
  settings.act = [&](ActDlg* d) {
    answers.during = [&] {
      ++boxes;
      EXPECT_FALSE(d->IsWindowEnabled()) << "the box holds the dialog that owns it";
      EXPECT_FALSE(main_.IsWindowEnabled());
      EXPECT_TRUE(chat_.IsWindowEnabled());
    };
    EXPECT_EQ(IDOK, ::MessageBox(d->m_hWnd, "sure?", "t", MB_OK));
    EXPECT_TRUE(d->IsWindowEnabled());
    EXPECT_FALSE(main_.IsWindowEnabled()) << "the outer loop still holds the main window";
    d->EndDialog(IDOK);
  };
  EXPECT_EQ(IDOK, settings.DoModal());
  EXPECT_EQ(1, boxes);
  EXPECT_TRUE(main_.IsWindowEnabled());
}

TEST_F(ModalityTest, ABoxOwnedByAConversationWindowHoldsOnlyIt) {
  BoxAnswerer answers;
  bool asked = false;
  answers.during = [&] {
    asked = true;
    EXPECT_FALSE(chat_.IsWindowEnabled());
    EXPECT_TRUE(main_.IsWindowEnabled());
  };
  ::MessageBox(chat_.GetDlgItem(IDC_HOST_EDIT)->m_hWnd, "text", "t", MB_OK);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(chat_.IsWindowEnabled());
  EXPECT_TRUE(main_.IsWindowEnabled());
}

TEST_F(ModalityTest, AnOwnerDisabledBeforeStaysDisabled) {
  main_.EnableWindow(FALSE);
  ActDlg settings(IDD_ASK, &main_);
  settings.act = [](ActDlg* d) { d->EndDialog(IDOK); };
  EXPECT_EQ(IDOK, settings.DoModal());
  EXPECT_FALSE(main_.IsWindowEnabled());
  main_.EnableWindow(TRUE);
  EXPECT_TRUE(main_.IsWindowEnabled());
}

TEST_F(ModalityTest, HeldWindowsRefuseTheUsersInput) {
  // A key the toolkit hands to an edit of a held window changes nothing.
  ActDlg settings(IDD_ASK, &main_);
  CString text;
  settings.act = [&](ActDlg* d) {
    QWidget* edit = main_.GetDlgItem(IDC_HOST_EDIT)->GetWidget();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(edit, &press);
    main_.GetDlgItemText(IDC_HOST_EDIT, text);
    d->EndDialog(IDOK);
  };
  settings.DoModal();
  EXPECT_EQ(CString(""), text);
}

TEST_F(ModalityTest, ADialogKeepsThePlaceItsInitGaveIt) {
  ActDlg placed(IDD_ASK, &main_);
  CRect seen, placedAt;
  placed.init = [&](ActDlg* d) {
    d->MoveWindow(13, 17, 200, 100);
    d->GetWindowRect(&placedAt);
  };
  placed.act = [&](ActDlg* d) {
    d->GetWindowRect(&seen);
    d->EndDialog(IDOK);
  };
  placed.DoModal();
  // Where it was put, give or take the frame the display adds on showing;
  // centred on the screen it would be far off.
  EXPECT_NEAR(placedAt.left, seen.left, 4);
  EXPECT_NEAR(placedAt.top, seen.top, 4);
}

TEST_F(ModalityTest, RadioButtonsFormGroupsByTheirGroupMark) {
  ActDlg dlg(IDD_RADIOS, nullptr);
  std::vector<int> checks;
  dlg.act = [&](ActDlg* d) {
    auto click = [d](int id) { static_cast<CButton*>(d->GetDlgItem(id))->Click(); };
    click(IDC_A2);
    click(IDC_B1);
    click(IDC_A3);
    click(IDC_A3);  // a second click keeps it checked
    for (int id : {IDC_A1, IDC_A2, IDC_A3, IDC_B1, IDC_B2}) checks.push_back(d->IsDlgButtonChecked(id));
    // Setting a check leaves the others alone, as on the desktop.
    d->CheckDlgButton(IDC_B2, BST_CHECKED);
    checks.push_back(d->IsDlgButtonChecked(IDC_B1));
    d->EndDialog(IDOK);
  };
  dlg.DoModal();
  EXPECT_EQ((std::vector<int>{0, 0, 1, 1, 0, 1}), checks);
}

TEST_F(ModalityTest, OwnerCheckedRadioButtonsLeaveTheCheckToTheirWindow) {
  ActDlg dlg(IDD_OWNERRADIOS, nullptr);
  std::vector<int> checks;
  int clicks = 0;
  dlg.OnCommand(IDC_A2, [&] { ++clicks; });
  dlg.act = [&](ActDlg* d) {
    d->CheckDlgButton(IDC_A1, BST_CHECKED);
    // A person's click on a non-automatic radio button tells the window and
    // changes no check; an automatic one checks itself.
    ClickWidget(d->GetDlgItem(IDC_A2)->GetWidget());
    // Far right of its short text: the whole window of the button takes it.
    QWidget* b2 = d->GetDlgItem(IDC_B2)->GetWidget();
    ClickWidget(b2, QPoint(b2->width() - 3, b2->height() / 2));
    for (int id : {IDC_A1, IDC_A2, IDC_B1, IDC_B2}) checks.push_back(d->IsDlgButtonChecked(id));
    // The window checks it as it decides.
    d->CheckDlgButton(IDC_A1, BST_UNCHECKED);
    d->CheckDlgButton(IDC_A2, BST_CHECKED);
    checks.push_back(d->IsDlgButtonChecked(IDC_A1));
    checks.push_back(d->IsDlgButtonChecked(IDC_A2));
    ClickWidget(d->GetDlgItem(IDC_A2)->GetWidget());  // clicking a checked one keeps it checked
    checks.push_back(d->IsDlgButtonChecked(IDC_A2));
    d->EndDialog(IDOK);
  };
  dlg.DoModal();
  EXPECT_EQ(2, clicks);
  EXPECT_EQ((std::vector<int>{1, 0, 0, 1, 0, 1, 1}), checks);
}

// A window that counts the clicks each of its buttons reports.
class CountingDlg : public CDialog {
 public:
  CountingDlg() : CDialog(IDD_STYLES) {
    for (int i = 0; i < 7; ++i) OnCommand(IDC_STYLE_FIRST + i, [this, i] { ++clicks[i]; });
  }
  int clicks[7] = {};
};

TEST_F(ModalityTest, OnlyAutomaticButtonsChangeTheirOwnCheckOnAPersonsClick) {
  struct Case {
    const char* kind;
    // The check after each of three clicks from clear.
    std::vector<int> checks;
  } cases[] = {
      {"BS_CHECKBOX", {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
      {"BS_AUTOCHECKBOX", {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
      {"BS_3STATE", {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
      {"BS_AUTO3STATE", {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
      {"BS_RADIOBUTTON", {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
      {"BS_AUTORADIOBUTTON", {BST_CHECKED, BST_CHECKED, BST_CHECKED}},
      {"BS_PUSHBUTTON", {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
  };
  CountingDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_STYLES, nullptr));
  dlg.ShowWindow(SW_SHOW);
  for (int i = 0; i < 7; ++i) {
    const Case& c = cases[i];
    const int id = IDC_STYLE_FIRST + i;
    std::vector<int> seen;
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ("", plat::ui::UserClickItem(&dlg, id)) << c.kind;
      seen.push_back(static_cast<int>(dlg.IsDlgButtonChecked(id)));
    }
    EXPECT_EQ(c.checks, seen) << c.kind;
    // Every click reaches the window, which may then set the check itself.
    EXPECT_EQ(3, dlg.clicks[i]) << c.kind;
    dlg.CheckDlgButton(id, BST_CHECKED);
    EXPECT_EQ(BST_CHECKED, dlg.IsDlgButtonChecked(id)) << c.kind;
  }
  // The owner's check holds against the next click of a box it keeps.
  EXPECT_EQ("", plat::ui::UserClickItem(&dlg, IDC_STYLE_FIRST));
  EXPECT_EQ(BST_CHECKED, dlg.IsDlgButtonChecked(IDC_STYLE_FIRST));
  dlg.DestroyWindow();
}

TEST_F(ModalityTest, EscapeAndEnterOnAPageAreTheDialogsAroundIt) {
  struct Case {
    const char* what;
    int control;
    int key;
    const char* text;
    int result;
    int applied;
  } cases[] = {
      {"Escape in the page's edit", IDC_PAGE_EDIT, Qt::Key_Escape, "\x1b", IDCANCEL, 0},
      {"Enter in the page's edit", IDC_PAGE_EDIT, Qt::Key_Return, "\r", IDOK, 0},
      {"Enter on the page's focused button", IDC_PAGE_BUTTON, Qt::Key_Return, "\r", 0, 1},
  };
  for (const Case& c : cases) {
    SheetDlg sheet;
    PageDlg page;
    sheet.init = [&](ActDlg* d) {
      ASSERT_TRUE(page.Create(IDD_PAGE, d));
      page.MoveWindow(0, 0, 300, 120);
      page.ShowWindow(SW_SHOW);
    };
    sheet.act = [&](ActDlg* d) {
      PressKey(page.GetDlgItem(c.control)->GetWidget(), c.key, QString::fromLatin1(c.text));
      // A key the window around left alone ends nothing: end it here.
      if (!sheet.ended) d->EndDialog(0);
    };
    EXPECT_EQ(c.result, sheet.DoModal()) << c.what;
    EXPECT_EQ(0, page.oks) << c.what;
    EXPECT_EQ(0, page.cancels) << c.what;
    EXPECT_EQ(c.applied, page.applied) << c.what;
  }
}

TEST_F(ModalityTest, APushButtonKeepsTheCheckItsWindowGivesIt) {
  CWnd* toggle = main_.GetDlgItem(IDC_TOGGLE);
  EXPECT_EQ(BST_UNCHECKED, toggle->SendMessage(BM_GETCHECK));
  toggle->SendMessage(BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(BST_CHECKED, toggle->SendMessage(BM_GETCHECK));
  // A click is the window's to act on; the check stays as the window set it.
  static_cast<CButton*>(toggle)->Click();
  EXPECT_EQ(BST_CHECKED, toggle->SendMessage(BM_GETCHECK));
  toggle->SendMessage(BM_SETCHECK, BST_UNCHECKED);
  EXPECT_EQ(BST_UNCHECKED, toggle->SendMessage(BM_GETCHECK));
}

TEST_F(ModalityTest, FocusTheDialogGivesAnEditSelectsItsText) {
  // The account box shows a prompt: the first keys replace it.
  ActDlg login(IDD_FOCUS, nullptr);
  const std::string prompt = "请输入登陆ID";  // the program's own encoding
  QString firstSelection, tabSelection;
  login.init = [&](ActDlg* d) {
    d->SetDlgItemText(IDC_ACCOUNT, prompt.c_str());
    d->SetDlgItemText(IDC_PASSWORD, "old");
  };
  login.act = [&](ActDlg* d) {
    auto* combo = qobject_cast<QComboBox*>(d->GetDlgItem(IDC_ACCOUNT)->GetWidget());
    ASSERT_TRUE(combo && combo->lineEdit());
    const bool focused = testing_support::WaitFor([&] { return combo->hasFocus(); }, 5000);
    EXPECT_TRUE(focused);
    firstSelection = combo->lineEdit()->selectedText();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(combo->lineEdit(), &tab);
    auto* password = qobject_cast<QLineEdit*>(d->GetDlgItem(IDC_PASSWORD)->GetWidget());
    tabSelection = password && password->hasFocus() ? password->selectedText() : QString("(no focus)");
    d->EndDialog(IDOK);
  };
  login.DoModal();
  EXPECT_EQ(QStringLiteral(u"请输入登陆ID"), firstSelection);
  EXPECT_EQ(QStringLiteral("old"), tabSelection);
}

}  // namespace
