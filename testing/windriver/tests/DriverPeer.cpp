// A small windowed program for the window driver's tests: one dialog,
// "驱动试验", with an edit (1001) that shows what each prompt answered.
//   1002 asks a yes/no box, 1003 a file dialog, 1004 a font dialog;
//   message 2024 takes a text in lParam, shows it and answers 7;
//   WM_USER + 1 answers the colour of the screen grab near its far corner,
//   where no window stands; WM_USER + 2 the screen's width and height as
//   the kit reports them (width << 16 | height), WM_USER + 3 those of the
//   work area. A report list (1005) holds two rows of two columns.
// For real input: 1006 runs a modal dialog "模态" owned by it, whose edit
// (1101) text the edit shows when OK ends it; 1007 counts its clicks into the
// edit ("clicked N"); 1008 is disabled; 1010 is a static that reports a
// double-click ("double"); a right click on the dialog reports "menu"; Enter
// and Escape show "ok" and "cancel"; radio buttons 1011-1012 and 1021-1022
// are two groups; a drag on the dialog's empty left margin tracks a
// rectangle and shows it ("drag L T R B"). On the dialog's empty bottom strip
// (below the OK button's top), the left button's messages show their points:
// "down X Y", "up X Y", "double X Y", and a move with the button held
// "held X Y". A tree (1030) holds "甲组" with "房间一" and "房间二" expanded,
// then "乙组"; a double click on an item shows "tree TEXT". A second window, "旁窗", owned by the desktop, has an edit
// (1201).
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/RectTracker.h"
#include "platform/ui/ScreenGrab.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApp.h"

#include <utility>

namespace {

constexpr UINT kTemplate = 900;
constexpr UINT kModalTemplate = 901;
constexpr UINT kSideTemplate = 902;
constexpr int kEdit = 1001;

class ModalDialog : public CDialog {
 public:
  explicit ModalDialog(CWnd* owner) : CDialog(kModalTemplate, owner) {}
  CString text;

 protected:
  void OnOK() override {
    GetDlgItemText(1101, text);
    CDialog::OnOK();
  }
};

class PeerDialog : public CDialog {
 public:
  PeerDialog() : CDialog(kTemplate) {
    OnCommand(1002, [this] {
      const int answer = ::MessageBox(m_hWnd, "继续吗?", "试验", MB_YESNO);
      SetDlgItemText(kEdit, answer == IDYES ? "yes" : "no");
    });
    OnCommand(1003, [this] {
      CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "GIF (*.gif)|*.gif||", this);
      SetDlgItemText(kEdit, dialog.DoModal() == IDOK ? dialog.GetPathName() : CString("cancelled"));
    });
    OnCommand(1004, [this] {
      CFontDialog dialog(nullptr, CF_EFFECTS | CF_SCREENFONTS, nullptr, this);
      if (dialog.DoModal() != IDOK) return SetDlgItemText(kEdit, "cancelled");
      LOGFONT font;
      dialog.GetCurrentFont(&font);
      CString text;
      text.Format("%s %d %d", dialog.GetFaceName().GetString(), dialog.GetSize() / 10, static_cast<int>(font.lfWeight));
      SetDlgItemText(kEdit, text);
    });
    OnCommand(1006, [this] {
      ModalDialog modal(this);
      SetDlgItemText(kEdit, modal.DoModal() == IDOK ? modal.text : CString("modal cancelled"));
    });
    OnCommand(1007, [this] {
      CString text;
      text.Format("clicked %d", ++m_clicks);
      SetDlgItemText(kEdit, text);
    });
    OnCommand(1008, [this] { SetDlgItemText(kEdit, "disabled button pressed"); });
    OnControl(1010, STN_DBLCLK, [this] { SetDlgItemText(kEdit, "double"); });
    OnNotify(1030, NM_DBLCLK, [this](NMHDR*, LRESULT*) {
      HTREEITEM h = m_tree.GetSelectedItem();
      SetDlgItemText(kEdit, h ? "tree " + m_tree.GetItemText(h) : CString("tree none"));
    });
    OnMessage(WM_CONTEXTMENU, [this](WPARAM, LPARAM) -> LRESULT {
      SetDlgItemText(kEdit, "menu");
      return 0;
    });
    // The release that ends a double click leaves "double" shown.
    OnMessage(WM_LBUTTONUP, [this](WPARAM, LPARAM lParam) -> LRESULT {
      if (std::exchange(m_doubled, false)) return 0;
      return ShowPoint("up", lParam);
    });
    OnMessage(WM_LBUTTONDBLCLK, [this](WPARAM, LPARAM lParam) -> LRESULT {
      m_doubled = true;
      return ShowPoint("double", lParam);
    });
    OnMessage(WM_MOUSEMOVE, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
      return (wParam & MK_LBUTTON) ? ShowPoint("held", lParam) : 0;
    });
    OnMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM lParam) -> LRESULT {
      const CPoint at(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      if (at.x >= 6) return ShowPoint("down", lParam);  // only the margin, left of every control, tracks
      // The tracker runs its own loop until the button comes up.
      CRectTracker tracker;
      tracker.TrackRubberBand(this, at, TRUE);
      CRect r = tracker.m_rect;
      r.NormalizeRect();
      CString text;
      text.Format("drag %d %d %d %d", r.left, r.top, r.right, r.bottom);
      SetDlgItemText(kEdit, text);
      return 0;
    });
    OnMessage(2024, [this](WPARAM, LPARAM lParam) -> LRESULT {
      SetDlgItemText(kEdit, reinterpret_cast<LPCTSTR>(lParam));
      return 7;
    });
    OnMessage(WM_USER + 1, [](WPARAM, LPARAM) -> LRESULT {
      const QImage desktop = plat::ui::GrabDesktop();
      return desktop.isNull() ? -1 : static_cast<LRESULT>(desktop.pixel(desktop.width() - 3, desktop.height() - 3) & 0xFFFFFF);
    });
    OnMessage(WM_USER + 2, [](WPARAM, LPARAM) -> LRESULT {
      return static_cast<LRESULT>(GetSystemMetrics(SM_CXSCREEN)) << 16 | GetSystemMetrics(SM_CYSCREEN);
    });
    OnMessage(WM_USER + 3, [](WPARAM, LPARAM) -> LRESULT {
      RECT work{};
      if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0)) return -1;
      return static_cast<LRESULT>(work.right - work.left) << 16 | (work.bottom - work.top);
    });
  }

  void OnOK() override { SetDlgItemText(kEdit, "ok"); }
  void OnCancel() override { SetDlgItemText(kEdit, "cancel"); }

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(1005, this);
    m_list.InsertColumn(0, "名字", LVCFMT_LEFT, 80);
    m_list.InsertColumn(1, "号码", LVCFMT_LEFT, 60);
    m_list.InsertItem(0, "甲");
    m_list.SetItemText(0, 1, "10001");
    m_list.InsertItem(1, "b e");
    m_tree.SubclassDlgItem(1030, this);
    HTREEITEM first = m_tree.InsertItem("甲组");
    m_tree.InsertItem("房间一", first);
    m_tree.InsertItem("房间二", first);
    m_tree.InsertItem("乙组");
    m_tree.Expand(first, TVE_EXPAND);
    return TRUE;
  }

 private:
  // Shows a point of the bottom strip the mouse message carries.
  LRESULT ShowPoint(const char* what, LPARAM lParam) {
    const CPoint at(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    CRect ok;
    GetDlgItem(IDOK)->GetWindowRect(&ok);
    ScreenToClient(&ok);
    if (at.x < 6 || at.y < ok.top) return 0;
    CString text;
    text.Format("%s %d %d", what, static_cast<int>(at.x), static_cast<int>(at.y));
    SetDlgItemText(kEdit, text);
    return 0;
  }
  CTreeCtrl m_tree;
  bool m_doubled = false;
  CListCtrl m_list;
  int m_clicks = 0;
};

class PeerApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    DlgTemplate t;
    t.id = kTemplate;
    t.caption = "驱动试验";
    t.cx = 200;
    t.cy = 210;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.items = {
        {kEdit, "Edit", "", 7, 7, 186, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
        {1002, "Button", "box", 7, 30, 50, 14},
        {1003, "Button", "file", 62, 30, 50, 14},
        {1004, "Button", "font", 117, 30, 50, 14},
        {1005, "SysListView32", "", 7, 48, 186, 28, LVS_REPORT | WS_BORDER},
        {1006, "Button", "modal", 7, 80, 40, 14},
        {1007, "Button", "count", 50, 80, 40, 14},
        {1008, "Button", "off", 93, 80, 40, 14, BS_PUSHBUTTON | WS_DISABLED},
        {1010, "Static", "twice", 136, 80, 50, 14, SS_NOTIFY},
        {1011, "Button", "a1", 7, 100, 40, 12, BS_AUTORADIOBUTTON | WS_GROUP},
        {1012, "Button", "a2", 7, 114, 40, 12, BS_AUTORADIOBUTTON},
        {1021, "Button", "b1", 60, 100, 40, 12, BS_AUTORADIOBUTTON | WS_GROUP},
        {1022, "Button", "b2", 60, 114, 40, 12, BS_AUTORADIOBUTTON},
        {IDOK, "Button", "OK", 140, 130, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP},
        {1030, "SysTreeView32", "", 140, 150, 53, 50, TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
    DlgTemplate modal;
    modal.id = kModalTemplate;
    modal.caption = "模态";
    modal.cx = 120;
    modal.cy = 50;
    modal.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    modal.items = {{1101, "Edit", "", 7, 7, 100, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
                   {IDOK, "Button", "OK", 7, 28, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
                   {IDCANCEL, "Button", "Cancel", 60, 28, 40, 14, BS_PUSHBUTTON | WS_TABSTOP}};
    plat::ui::RegisterDialogTemplate(nullptr, modal);
    DlgTemplate side;
    side.id = kSideTemplate;
    side.caption = "旁窗";
    side.cx = 120;
    side.cy = 30;
    side.style = WS_POPUP | WS_CAPTION;
    side.items = {{1201, "Edit", "", 7, 7, 100, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP}};
    plat::ui::RegisterDialogTemplate(nullptr, side);
    m_dialog.Create(kTemplate);
    m_dialog.ShowWindow(SW_SHOW);
    m_side.Create(kSideTemplate, nullptr);
    m_side.MoveWindow(420, 20, 200, 60);
    m_side.ShowWindow(SW_SHOW);
    m_pMainWnd = &m_dialog;
    return TRUE;
  }

 private:
  PeerDialog m_dialog;
  CDialog m_side{kSideTemplate, nullptr};
};

}  // namespace

int main(int argc, char** argv) {
  PeerApp app;
  return app.Main(argc, argv);
}
