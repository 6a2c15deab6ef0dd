/*
 * Registers the dialog templates of the updater's wizard and its four pages, and fills in each
 * page's texts and controls when its window is made. Each page's constructor names its template by
 * number, so the templates have to be registered before a dialog is created, and the IDD_ ids here
 * must equal those numbers. The product name is put in at run time, since the templates hold only
 * fixed texts.
 */
#include "tools/updater/SetUpPages.h"

#include "tools/updater/UpdaterIds.h"

namespace {

// LBS_NOINTEGRALHEIGHT keeps a list at exactly its template height; without it the box shrinks to
// a whole number of lines.
constexpr DWORD kListStyle = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER;

}  // namespace

void RegisterSetUpTemplates() {
  // The wizard: the bitmap strip on the left, the pages' place beside it,
  // a separator and Next and Exit on the same spot at the bottom right.
  DlgTemplate wizard;
  wizard.id = IDD_SETUP;
  wizard.caption = "在线升级程序";
  wizard.cx = 330;
  wizard.cy = 196;
  wizard.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  wizard.className = PATCHLING_WINDOW_CLASS;
  wizard.items = {
      {IDC_SETUP_STRIP, "Static", "", 7, 7, 80, 152, SS_BITMAP | WS_BORDER},
      {IDC_SETUP_PLACE, "Static", "", 95, 7, 228, 152, 0, 0, true},
      {IDC_SETUP_LINE, "Static", "", 7, 166, 316, 1, SS_ETCHEDHORZ},
      {IDC_SETUP_PAUSE, "Button", "暂停", 193, 174, 60, 15, BS_PUSHBUTTON, 0, true},
      {IDC_SETUP_NEXT, "Button", "下一步", 263, 174, 60, 15, BS_PUSHBUTTON},
      {IDC_SETUP_EXIT, "Button", "退出", 263, 174, 60, 15, BS_PUSHBUTTON},
  };
  plat::ui::RegisterDialogTemplate(nullptr, wizard);

  // The pages are 228 by 152, the size of IDC_SETUP_PLACE in the wizard; change them together.
  // WS_CHILD without WS_VISIBLE leaves a page hidden until the wizard shows it.
  DlgTemplate welcome;
  welcome.id = IDD_SETUP_WELCOME;
  welcome.cx = 228;
  welcome.cy = 152;
  welcome.style = WS_CHILD;
  welcome.items = {
      {IDC_PAGE_TITLE, "Static", "欢迎你使用升级程序", 4, 4, 220, 12, SS_LEFT},
      {IDC_PAGE_TEXT, "Static", "", 4, 26, 220, 120, SS_LEFT},
  };
  plat::ui::RegisterDialogTemplate(nullptr, welcome);

  DlgTemplate down;
  down.id = IDD_SETUP_DOWN;
  down.cx = 228;
  down.cy = 152;
  down.style = WS_CHILD;
  // The list ends at 128 and the progress row starts at 135; the bar runs from 34 to 34 + 194 =
  // 228, the page's right edge.
  down.items = {
      {IDC_PAGE_LIST, "ListBox", "", 0, 0, 228, 128, kListStyle},
      {IDC_PAGE_DONE_LABEL, "Static", "已下载", 0, 136, 30, 10, SS_LEFT},
      {IDC_PAGE_PROGRESS, "msctls_progress32", "", 34, 135, 194, 10, WS_BORDER},
  };
  plat::ui::RegisterDialogTemplate(nullptr, down);

  DlgTemplate copy;
  copy.id = IDD_SETUP_COPY;
  copy.cx = 228;
  copy.cy = 152;
  copy.style = WS_CHILD;
  copy.items = {
      {IDC_PAGE_LIST, "ListBox", "", 0, 0, 228, 152, kListStyle},
  };
  plat::ui::RegisterDialogTemplate(nullptr, copy);

  DlgTemplate over;
  over.id = IDD_SETUP_OVER;
  over.cx = 228;
  over.cy = 152;
  over.style = WS_CHILD;
  over.items = {
      {IDC_PAGE_TEXT, "Static", "", 4, 4, 220, 40, SS_LEFT},
      {IDC_PAGE_STATIC, "Static", "", 4, 60, 220, 12, SS_LEFT},
      {IDC_PAGE_LINK, "Static", "", 4, 78, 220, 10, SS_LEFT},
      {-1, "Static", "欢迎以后继续关注我们的产品更新", 4, 100, 220, 12, SS_LEFT},
  };
  plat::ui::RegisterDialogTemplate(nullptr, over);
}

BOOL CSetUpPage::PreTranslateMessage(MSG* pMsg) {
  // TRUE marks the message as handled, so the dialog code never sees it. The finish page clears
  // m_swallowEscape and passes the key on to CDialog.
  if (m_swallowEscape && pMsg && pMsg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

BOOL CSetUpWelcome::OnInitDialog() {
  CDialog::OnInitDialog();
  CString title;
  title.Format("欢迎你使用%s升级程序", PATCHLING_PRODUCT);
  SetDlgItemText(IDC_PAGE_TITLE, title);
  return TRUE;
}

BOOL CSetUpDownDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(IDC_PAGE_LIST, this);
  m_progress.SubclassDlgItem(IDC_PAGE_PROGRESS, this);
  // Positions are percentages, so a byte count must be scaled to 0..100 before it is set.
  m_progress.SetRange(0, 100);
  m_progress.SetPos(0);
  return TRUE;
}

BOOL CCSetUpCopyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(IDC_PAGE_LIST, this);
  return TRUE;
}

BOOL CSetUpOverDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CString text;
  text.Format("感谢使用%s在线升级\r\n 升级已经完成，您已经是最新版本", PATCHLING_PRODUCT);
  SetDlgItemText(IDC_PAGE_TEXT, text);
  text.Format("如果想了解%s产品的最新发布动态,请关注:", PATCHLING_PRODUCT);
  SetDlgItemText(IDC_PAGE_STATIC, text);
  // The target and the visible text both come from m_site, so the link opens the address it shows.
  m_link.SetURL(m_site);
  SetDlgItemText(IDC_PAGE_LINK, m_site);
  m_link.SubclassDlgItem(IDC_PAGE_LINK, this);
  return TRUE;
}
