// A small windowed program for the window driver's tests: one dialog,
// "驱动试验", with an edit (1001) that shows what each prompt answered.
//   1002 asks a yes/no box, 1003 a file dialog, 1004 a font dialog;
//   message 2024 takes a text in lParam, shows it and answers 7;
//   WM_USER + 1 answers the colour of the screen grab near its far corner,
//   where no window stands; WM_USER + 2 the screen's width and height as
//   the kit reports them (width << 16 | height), WM_USER + 3 those of the
//   work area. A report list (1005) holds two rows of two columns.
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ScreenGrab.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApp.h"

namespace {

constexpr UINT kTemplate = 900;
constexpr int kEdit = 1001;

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

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(1005, this);
    m_list.InsertColumn(0, "名字", LVCFMT_LEFT, 80);
    m_list.InsertColumn(1, "号码", LVCFMT_LEFT, 60);
    m_list.InsertItem(0, "甲");
    m_list.SetItemText(0, 1, "10001");
    m_list.InsertItem(1, "b e");
    return TRUE;
  }

 private:
  CListCtrl m_list;
};

class PeerApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    DlgTemplate t;
    t.id = kTemplate;
    t.caption = "驱动试验";
    t.cx = 200;
    t.cy = 80;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.items = {
        {kEdit, "Edit", "", 7, 7, 186, 14, ES_AUTOHSCROLL | WS_BORDER},
        {1002, "Button", "box", 7, 30, 50, 14},
        {1003, "Button", "file", 62, 30, 50, 14},
        {1004, "Button", "font", 117, 30, 50, 14},
        {1005, "SysListView32", "", 7, 48, 186, 28, LVS_REPORT | WS_BORDER},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
    m_dialog.Create(kTemplate);
    m_dialog.ShowWindow(SW_SHOW);
    m_pMainWnd = &m_dialog;
    return TRUE;
  }

 private:
  PeerDialog m_dialog;
};

}  // namespace

int main(int argc, char** argv) {
  PeerApp app;
  return app.Main(argc, argv);
}
