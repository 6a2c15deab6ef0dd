/*
 * Shows a modeless notice and cleans up after itself. The constructor registers the template and
 * creates the window, which brings OnInitDialog to bind the controls, pick the button texts from
 * the style bits, show the link if there is a caption, raise the window and play the sound. Either
 * button destroys the window, and PostNcDestroy deletes the object. It must therefore be made with
 * new and not be used once it may have been closed.
 */
#include "client/chatui/MsgDlg.h"

#include "client/chatui/WebLink.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/media/PlaySound.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"

namespace {

const char kOk[] = "确定";
const char kCancel[] = "取消";
const char kYes[] = "是(&Y)";
const char kNo[] = "否(&N)";

// Raised in the constructor and lowered in the destructor, so it counts objects rather than
// visible windows. It is a plain int with no lock, for one thread only.
int g_live = 0;

}  // namespace

void CMsgDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD;
  t.caption = "提示";
  t.cx = 200;
  t.cy = 84;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.items = {
      {static_cast<int>(IDC_MSG_ICON), "Static", "", 10, 14, 16, 16, SS_LEFT},
      {static_cast<int>(IDC_MSG_TEXT), "Static", "", 36, 12, 156, 34, SS_LEFT},
      {static_cast<int>(IDC_MSG_LINK), "Button", "", 36, 48, 90, 12, BS_PUSHBUTTON | WS_TABSTOP, 0, true},
      {IDOK, "Button", kOk, 84, 64, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", kCancel, 142, 64, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

int CMsgDlg::LiveCount() { return g_live; }

CMsgDlg::CMsgDlg(LPCTSTR caption, LPCTSTR text, UINT style, LPCTSTR linkCaption, LPCTSTR linkTarget, CWnd*)
    : talvo::CMyDlg(IDD, nullptr),
      m_strCaption(caption ? caption : ""),
      m_strText(text ? text : ""),
      m_nStyle(style),
      m_strLinkCaption(linkCaption ? linkCaption : ""),
      m_strLinkTarget(linkTarget ? linkTarget : "") {
  ++g_live;
  // When the icon cannot be loaded, m_hIcon keeps what the base gave it. Only the handle in
  // m_hOwnIcon is destroyed by the destructor.
  m_hOwnIcon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_MSG));
  if (m_hOwnIcon) m_hIcon = m_hOwnIcon;
  OnCommand(IDC_MSG_LINK, &CMsgDlg::OnLink);
  // The template must be known before Create looks it up by id, and the texts must be set by then,
  // as OnInitDialog shows them.
  RegisterTemplate();
  Create(IDD, nullptr);
}

CMsgDlg::~CMsgDlg() {
  if (m_hOwnIcon) DestroyIcon(m_hOwnIcon);
  --g_live;
}

BOOL CMsgDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  // Binding comes before anything else here, because the calls below reach the controls through
  // these members.
  m_icon.SubclassDlgItem(IDC_MSG_ICON, this);
  m_text.SubclassDlgItem(IDC_MSG_TEXT, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);
  m_btLink.SubclassDlgItem(IDC_MSG_LINK, this);

  m_icon.SetIcon(m_hIcon, 24, 24);
  m_icon.SetWindowPos(nullptr, 0, 0, 24, 24, SWP_NOMOVE | SWP_NOZORDER);
  SetWindowText(m_strCaption);
  m_text.SetWindowText(m_strText);

  if (m_nStyle & MB_SYSTEMMODAL) {
    CWnd topMost;
    topMost.m_hWnd = HWND_TOPMOST;
    SetWindowPos(&topMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    topMost.m_hWnd = nullptr;
  }

  // Only the yes/no and OK/cancel bits count; the icon is always the same.
  if (m_nStyle & MB_YESNO) {
    m_btOK.SetWindowText(kYes);
    m_btCancel.SetWindowText(kNo);
  } else {
    m_btOK.SetWindowText(kOk);
    // Both texts sit on the same two controls, IDOK and IDCANCEL, so the handlers are the same for
    // each style. With neither bit set only the first button stays visible.
    if (m_nStyle & MB_OKCANCEL) {
      m_btCancel.SetWindowText(kCancel);
    } else {
      m_btCancel.ShowWindow(SW_HIDE);
    }
  }

  if (!m_strLinkCaption.IsEmpty()) {
    m_btLink.SetWindowText(m_strLinkCaption);
    // The skin's tab picture stretched over the button: a fifth of the
    // default skin's square picture could not hold a caption.
    m_btLink.LoadButtonBitmap(&CIMImageLink::m_TabResource.m_BackPic, true);
    m_btLink.SetTextColor(RGB(255, 0, 0), true);
    m_btLink.SetUnderline(true);
    m_btLink.ShowWindow(SW_SHOW);
  }

  SetForegroundWindow();
  ShowWindow(SW_SHOW);
  CenterWindow();
  setTop();

  // SND_ASYNC returns at once, so the box appears without waiting for the sound to end.
  PlaySound(m_strSoundPath, nullptr, SND_ASYNC | SND_FILENAME);
  return TRUE;
}

void CMsgDlg::OnLink() {
  // Stays open whatever the link was.
  OpenWebAddress(m_strLinkTarget);
}

// The box is modeless and has no modal loop to end, so closing means destroying the window, which
// leads to PostNcDestroy.
void CMsgDlg::OnOK() { DestroyWindow(); }

void CMsgDlg::OnCancel() { DestroyWindow(); }

void CMsgDlg::PostNcDestroy() {
  talvo::CMyDlg::PostNcDestroy();
  // Has to be the last statement, after the base has finished with the object.
  delete this;
}
