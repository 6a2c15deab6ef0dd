/*
 * Runs the two modal pickers for inviting people and passes a finished contact list on to
 * whichever function was set for it. Both dialogs keep the choice in a member, so the caller can
 * read it after DoModal has returned and the window is gone. The contacts picker collects the
 * ticked rows of its tree; the member picker builds its rows from the room and stores each uin as
 * item data. The room is looked up from the parent's handle at each use, so no room pointer is
 * kept.
 */
#include "plugins/chatroom/InviteDlg.h"

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/SystemMetrics.h"
#include "plugins/chatroom/IRoomWindow.h"

namespace IMPTPChat {

namespace {

// A function-local static is built on first use, so the hook can be set even during another file's
// static initialisation.
InviteContactsFn& InviteHook() {
  static InviteContactsFn hook;
  return hook;
}

IRoomWindow* RoomOf(CWnd* parent) { return parent ? RoomWindowFromHandle(parent->GetSafeHwnd()) : nullptr; }

// Both pickers share this layout and its control ids, so both attach their controls by the same
// three ids. The tree style sets them apart: tick boxes for several contacts, plain rows for a
// single member.
DlgTemplate PickerTemplate(UINT id, const char* caption, const char* font, int points, DWORD treeStyle) {
  DlgTemplate t;
  t.id = id;
  t.caption = caption;
  t.cx = 159;
  t.cy = 217;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.fontFace = font;
  t.pointSize = points;
  t.items = {
      {IDC_INVITE_TREE, "SysTreeView32", "", 6, 6, 147, 180, static_cast<DWORD>(treeStyle | WS_BORDER | WS_TABSTOP), 0},
      {IDOK, "Button", "邀请", 44, 195, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
      {IDCANCEL, "Button", "取消", 102, 195, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
  };
  return t;
}

}  // namespace

void SetInviteContactsToRoom(InviteContactsFn fn) { InviteHook() = std::move(fn); }

void InviteContactsToRoom(const std::vector<DWORD>& uins, int kind, DWORD roomId) {
  if (uins.empty()) return;
  if (InviteHook()) InviteHook()(uins, kind, roomId);
}

// ---------------------------------------------------------------- contacts

void CInviteDlg::RegisterTemplate() {
  plat::ui::RegisterDialogTemplate(
      nullptr, PickerTemplate(IDD_INVITE, "邀请", "宋体", 9, TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES));
}

// The base receives only the id, so the template has to be registered before the dialog is
// created; doing it here covers each object.
CInviteDlg::CInviteDlg(CWnd* pParent) : CMyDlg(IDD_INVITE, pParent), m_pParent(pParent) { RegisterTemplate(); }

// A window still open is destroyed while the object is still a CInviteDlg; from the base
// destructor the OnDestroy override would no longer be reached.
CInviteDlg::~CInviteDlg() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CInviteDlg::OnInitDialog() {
  CMyDlg::OnInitDialog();
  if (IRoomWindow* room = RoomOf(m_pParent)) room->SetSideWnd(GetSafeHwnd());
  m_Tree.SubclassDlgItem(IDC_INVITE_TREE, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);
  m_Tree.FillFriends(IMBase::GetIMInstance());
  return TRUE;
}

// The ticks are copied into m_Uins while the tree still exists; GetUins() reads that copy after
// the dialog has closed.
void CInviteDlg::OnOK() {
  m_Uins.clear();
  m_Tree.GetCheckedFriends(m_Uins);
  EndDialog(IDOK);
}

void CInviteDlg::OnClose() {
  if (IRoomWindow* room = RoomOf(m_pParent)) room->SetSideWnd(nullptr);
  m_Uins.clear();
  EndDialog(IDCANCEL);
}

void CInviteDlg::OnDestroy() {
  // However the dialog ends, the room window must not keep a dialog that went.
  if (IRoomWindow* room = RoomOf(m_pParent)) room->SetSideWnd(nullptr);
  CMyDlg::OnDestroy();
}

void CInviteDlg::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  CIMImage& back = CIMImageLink::m_TabResource.m_BackPic;
  if (back.GetWidth() > 0) {
    back.StretchBlt(&dc, rc);
  } else {
    dc.FillSolidRect(&rc, ::GetSysColor(COLOR_BTNFACE));
  }
  CIMImage& frame = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_ROOM_FRAME];
  if (frame.GetWidth() > 0) {
    // The frame leaves 9 pixels free at the left, top and right and 36 at the bottom: a client
    // area of 300 x 400 gives a frame from 9, 9 to 291, 364.
    const CRect inner(rc.left + 9, rc.top + 9, rc.right - 9, rc.bottom - 36);
    frame.MarginsBlt(&dc, inner, CRect(0, 0, frame.GetWidth(), frame.GetHeight()), CRect(frame.GetSkinMargins()));
  }
}

// ---------------------------------------------------------------- room members

void CInviteMeetDlg::RegisterTemplate() {
  plat::ui::RegisterDialogTemplate(nullptr, PickerTemplate(IDD_INVITE_MEET, "邀请视聊", "MS Shell Dlg", 8,
                                                           TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS));
}

CInviteMeetDlg::CInviteMeetDlg(CWnd* pParent) : CMyDlg(IDD_INVITE_MEET, pParent), m_pParent(pParent) {
  RegisterTemplate();
  OnNotify(IDC_INVITE_TREE, NM_DBLCLK, &CInviteMeetDlg::OnTreeDblClk);
}

CInviteMeetDlg::~CInviteMeetDlg() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CInviteMeetDlg::OnInitDialog() {
  CMyDlg::OnInitDialog();
  m_Tree.SubclassDlgItem(IDC_INVITE_TREE, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);
  IMBase* host = IMBase::GetIMInstance();
  DWORD myUin = 0;
  if (host) {
    IMContact me;
    host->GetMyInfo(&me);
    myUin = me.number;
    if (CImageList* logos = host->GetSmallLogoImageList()) m_Tree.SetImageList(logos, TVSIL_NORMAL);
  }
  CString rootText;
  rootText.Format("%s好友", "Xolva");
  const int groupImage = host ? host->GetGroupImageIndex(1) : 0;
  HTREEITEM root = m_Tree.InsertItem(rootText, groupImage, groupImage, TVI_ROOT, TVI_LAST);
  // The heading row stands for no member and carries 0, the value m_dwUin also starts with.
  m_Tree.SetItemData(root, 0);
  if (IRoomWindow* room = RoomOf(m_pParent)) {
    for (DWORD uin : room->GetMemberUins()) {
      if (uin == myUin || room->IsMemberHidden(uin)) continue;
      CChatUserInfo* member = room->FindMember(uin);
      // IsMemberHidden answers false for a uin without a record, so the record still has to be
      // checked before its name and face are read.
      if (!member) continue;
      CString text;
      // A member named abc with the number 12345 appears as "abc (12345)". The casts make the
      // variadic arguments match %s and %lu.
      text.Format("%s (%lu)", static_cast<const char*>(member->m_Name), static_cast<unsigned long>(uin));
      const int image = host ? host->GetFaceImageIndex(member->m_Face, 0) : 0;
      HTREEITEM item = m_Tree.InsertItem(text, image, image, root, TVI_LAST);
      m_Tree.SetItemData(item, uin);
    }
  }
  // Expanded only now, because a tree item without children has nothing to expand.
  m_Tree.Expand(root, TVE_EXPAND);
  return TRUE;
}

void CInviteMeetDlg::OnOK() {
  HTREEITEM item = m_Tree.GetSelectedItem();
  // Without a selection the dialog stays open; a double click in the tree comes through here too.
  if (!item) return;
  m_dwUin = static_cast<DWORD>(m_Tree.GetItemData(item));
  EndDialog(IDOK);
}

void CInviteMeetDlg::OnTreeDblClk(NMHDR*, LRESULT* pResult) {
  OnOK();
  if (pResult) *pResult = 0;
}

void CInviteMeetDlg::OnDestroy() {
  if (IRoomWindow* room = RoomOf(m_pParent)) room->SetSideWnd(nullptr);
  CMyDlg::OnDestroy();
}

}  // namespace IMPTPChat
