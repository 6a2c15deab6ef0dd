/*
 * Shows a message box whose first button returns IDOK and whose second returns IDCANCEL, whatever
 * their labels say. The template is registered under Widgetry's module, so the resource handle is
 * switched to that module while the window is created and switched back as soon as set-up starts.
 * Set-up then labels the bound controls from the type bits and may start a one-second timer that
 * ends in the same OnOK as a click. Closing ends the modal loop or destroys the modeless window,
 * and only the modeless box frees itself.
 */
#include "libs/uicontrols/IMMsgDlg.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

IMPLEMENT_DYNAMIC(CIMMsgDlg, CObject)

namespace {

HINSTANCE Widgetry() { return plat::ui::ModuleHandle("Widgetry"); }

const char kYes[] = "是(&Y)";
const char kNo[] = "否(&N)";
const char kOk[] = "确定";
const char kCancel[] = "取消";

// Widgetry's templates go into its table when the library is loaded.
const bool kRegistered = (CIMMsgDlg::RegisterTemplates(), true);

}  // namespace

void CIMMsgDlg::RegisterTemplates() {
  DlgTemplate t;
  t.id = kTemplateId;
  t.caption = "";
  t.cx = 213;
  t.cy = 57;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;
  t.items.push_back(DlgItemTemplate{IDOK, "Button", kOk, 87, 39, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP});
  t.items.push_back(DlgItemTemplate{IDCANCEL, "Button", kCancel, 155, 39, 50, 14, BS_PUSHBUTTON | WS_TABSTOP});
  t.items.push_back(DlgItemTemplate{kTextId, "Static", "label", 24, 9, 167, 22, SS_LEFT | SS_CENTERIMAGE});
  plat::ui::RegisterDialogTemplate(Widgetry(), t);
}

CIMMsgDlg::CIMMsgDlg(LPCTSTR caption, LPCTSTR message, UINT type, CWnd* pParentWnd, bool modal, bool countDown)
    : CLoadFileBmp(kTemplateId, pParentWnd),
      m_uType(type),
      m_strCaption(caption ? caption : ""),
      m_strMessage(message ? message : ""),
      m_bModal(modal),
      m_bCountDown(countDown) {
  (void)kRegistered;
  // Comes last because set-up reads the members initialised above. Virtual calls made from here
  // reach this class's versions, not those of a class derived from it.
  if (!m_bModal) CreateModeless();
}

CIMMsgDlg::CIMMsgDlg(CWnd* pParentWnd, bool modal) : CLoadFileBmp(kTemplateId, pParentWnd), m_bModal(modal) {
  if (!m_bModal) CreateModeless();
}

void CIMMsgDlg::UseOwnResources() {
  // Must not run twice without a restore between, or Widgetry's handle would be saved as the
  // previous one.
  m_previousResources = AfxGetResourceHandle();
  m_swapped = true;
  AfxSetResourceHandle(Widgetry());
}

void CIMMsgDlg::RestoreResources() {
  if (!m_swapped) return;
  m_swapped = false;
  AfxSetResourceHandle(m_previousResources);
}

void CIMMsgDlg::CreateModeless() {
  // The template is Widgetry's; the program's resources are back before the
  // box's own set-up runs. Owned by the desktop: no parent window.
  UseOwnResources();
  Create(kTemplateId, nullptr);
  RestoreResources();
}

INT_PTR CIMMsgDlg::DoModal() {
  UseOwnResources();
  const INT_PTR result = CLoadFileBmp::DoModal();
  // Does nothing if OnInitDialog has already restored the handle; it matters when the dialog ended
  // before set-up ran.
  RestoreResources();
  return result;
}

void CIMMsgDlg::DoDataExchange(CDataExchange* pDX) {
  CLoadFileBmp::DoDataExchange(pDX);
  DDX_Control(pDX, IDOK, m_btOK);
  DDX_Control(pDX, IDCANCEL, m_btCancel);
  DDX_Control(pDX, kTextId, m_Text);
}

const char* CIMMsgDlg::FirstLabel() const { return (m_uType & MB_YESNO) ? kYes : kOk; }

BOOL CIMMsgDlg::OnInitDialog() {
  RestoreResources();
  CLoadFileBmp::OnInitDialog();
  SetWindowText(m_strCaption);
  SetDlgItemText(kTextId, m_strMessage);
  if (m_uType & MB_SYSTEMMODAL) {
    CWnd topMost;
    topMost.m_hWnd = HWND_TOPMOST;
    SetWindowPos(&topMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // HWND_TOPMOST is a marker, not a window, so it is cleared before the temporary CWnd is
    // destroyed.
    topMost.m_hWnd = nullptr;
  }
  CString first;
  if (m_bCountDown) {
    first.Format("%s(%d)", FirstLabel(), m_nCount);
  } else {
    first = FirstLabel();
  }
  m_btOK.SetWindowText(first);
  if (m_uType & MB_YESNO) {
    m_btCancel.SetWindowText(kNo);
  } else if (m_uType & MB_OKCANCEL) {
    m_btCancel.SetWindowText(kCancel);
  } else {
    m_btCancel.ShowWindow(SW_HIDE);
  }
  SetForegroundWindow();
  ShowWindow(SW_SHOW);
  CenterWindow();
  setTop();
  if (m_bCountDown) SetTimer(kCountDownTimer, 1000);
  return TRUE;
}

void CIMMsgDlg::setTop() {
  if (CWnd* top = GetTopLevelParent(); top && top != this) top->SetForegroundWindow();
  ShowWindow(SW_SHOWNORMAL);
}

void CIMMsgDlg::OnTimer(UINT_PTR nIDEvent) {
  CLoadFileBmp::OnTimer(nIDEvent);
  if (nIDEvent != kCountDownTimer) return;
  // With a start of 5 the first tick still shows 5, the fifth shows 1 and the sixth answers, about
  // six seconds after set-up.
  if (m_nCount != 0) {
    CString label;
    label.Format("%s(%d)", FirstLabel(), m_nCount);
    m_btOK.SetWindowText(label);
  } else {
    KillTimer(kCountDownTimer);
    // Posted rather than called: OnOK can delete a modeless box, and the count below is still to
    // be changed.
    PostMessage(WM_COMMAND, IDOK, 0);
  }
  --m_nCount;
}

void CIMMsgDlg::OnOK() {
  if (m_bModal) {
    EndDialog(IDOK);
  } else {
    DestroyWindow();
  }
}

void CIMMsgDlg::OnCancel() {
  if (m_bModal) {
    EndDialog(IDCANCEL);
  } else {
    DestroyWindow();
  }
}

void CIMMsgDlg::PostNcDestroy() {
  CLoadFileBmp::PostNcDestroy();
  // A modeless box must therefore come from new. The base call goes first because no member may be
  // used after this.
  if (!m_bModal) delete this;
}
