/*
 * Lets the user tick friends in a tree and hands the ticked ones back in m_Friends. The
 * constructor registers the template so that it is known before the window is made, OnInitDialog
 * fills the tree from the host, and OnOK reads the ticks before the dialog ends. OnPaint draws the
 * skin behind the controls.
 */
#include "client/dialogs/GameInveite.h"

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"

void CGameInveite::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_GAME_INVITE;
  t.caption = "邀请";
  t.cx = 150;
  t.cy = 190;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.items = {
      {static_cast<int>(IDC_GAME_INVITE_TREE), "SysTreeView32", "", 10, 10, 130, 150,
       TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP},
      {IDOK, "Button", "邀请", 34, 170, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", "取消", 90, 170, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CGameInveite::CGameInveite(CWnd* pParentWnd, IMBase* host)
    : talvo::CMyDlg(IDD_GAME_INVITE, pParentWnd), m_host(host) {
  RegisterTemplate();
}

BOOL CGameInveite::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  m_tree.SubclassDlgItem(IDC_GAME_INVITE_TREE, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);
  // In front of everything once, then in the ordinary order, on top of it.
  CWnd order;
  // This wrapper just carries the special handle values that SetWindowPos takes for the order. It
  // owns no window, so its handle is null again before its destructor runs.
  order.m_hWnd = HWND_TOPMOST;
  SetWindowPos(&order, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  order.m_hWnd = HWND_NOTOPMOST;
  SetWindowPos(&order, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  order.m_hWnd = HWND_TOP;
  SetWindowPos(&order, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  order.m_hWnd = nullptr;
  SetForegroundWindow();
  SetFocus();
  CenterWindow();
  m_tree.FillFriends(m_host);
  return TRUE;
}

void CGameInveite::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CIMImage& back = CIMImageLink::m_TabResource.m_BackPic;
  if (back.GetWidth() > 0) back.StretchBlt(&dc, client);
  CIMImage& panel = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_ROOM_FRAME];
  if (panel.GetWidth() > 0) {
    // A client area of 300 by 300 gives a panel from (9, 9) to (291, 264); the deeper bottom
    // margin leaves space for the buttons.
    const CRect dest(client.left + 9, client.top + 9, client.right - 9, client.bottom - 36);
    panel.MarginsBlt(&dc, dest, CRect(0, 0, panel.GetWidth(), panel.GetHeight()), CRect(panel.GetSkinMargins()));
  }
}

void CGameInveite::OnOK() {
  // Emptied first so that a second run does not add to the picks of the first.
  m_Friends.clear();
  m_tree.GetCheckedFriends(m_Friends);
  EndDialog(IDOK);
}
