/*
 * Shows the host's media favourites in a pop-up list and edits single entries in a modal dialog.
 * The list turns mouse and focus events into messages posted to the pop-up, which finds the
 * favourite by the key stored with the row and then calls the media dialog or the host. Favourites
 * are read afresh from the host whenever they are needed, so the key is the only link between a
 * row and its record. Both dialogs register their template before their window is created.
 */
#include "plugins/chatroom/MediaFavDlg.h"

#include <algorithm>
#include <list>

#include "client/core/Records.h"
#include "include/hostadd/IMBase.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"

namespace IMPTPChat {

namespace {

const COLORREF kFrameColour = RGB(0, 0, 255);
// Used for the dialog's static brush and for the text background, which have to match or the
// labels would show as boxes.
const COLORREF kAddBackColour = RGB(215, 238, 253);

}  // namespace

// The records in the host's list belong to the caller: each is copied into a MediaFavorite and
// then deleted, and null entries are skipped.
std::vector<MediaFavorite> ReadMediaFavorites(IMBase* host) {
  std::vector<MediaFavorite> out;
  if (!host) return out;
  std::list<NuqUserMedia*> list = host->GetMediaFavoriteList();
  for (NuqUserMedia* record : list) {
    if (!record) continue;
    // The host keeps the address in the record's first text and the
    // description in its second, as AddMediaFavorite hands them over.
    out.push_back({record->id, record->mediaValue, CString(record->name), CString(record->url)});
    delete record;
  }
  // Stable, so entries with equal keys keep the host's order.
  std::stable_sort(out.begin(), out.end(),
                   [](const MediaFavorite& a, const MediaFavorite& b) { return a.key < b.key; });
  return out;
}

const char* MediaKindName(DWORD kind) {
  static const char* const kNames[] = {"[音乐]", "[Flash]", "[电影]", "[图片]"};
  // The kind is unsigned, so this single test covers the whole range of the table.
  return kind < 4 ? kNames[kind] : "";
}

// ---------------------------------------------------------------- list

void CFavList::PostToOwner(UINT message, WPARAM wParam, LPARAM lParam) {
  // Posted, not sent: opening a favourite can retire the pop-up together with this list, which
  // must not happen while a handler of the list is still running.
  if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->PostMessage(message, wParam, lParam);
}

// With row 3 at the top, y = 45 gives 3 + 45 / 20 = row 5. Negative y is turned away first because
// -5 / 20 truncates to 0 and would select the top row. A point below the last row leaves the
// selection as it is.
void CFavList::SelectRowAt(CPoint point) {
  if (point.y < 0) return;
  const int row = GetTopIndex() + point.y / kRowHeight;
  if (row != GetCurSel() && row < GetCount()) SetCurSel(row);
}

void CFavList::OnMouseMove(UINT nFlags, CPoint point) {
  SelectRowAt(point);
  CListBox::OnMouseMove(nFlags, point);
}

void CFavList::OnLButtonUp(UINT nFlags, CPoint point) {
  SelectRowAt(point);
  CListBox::OnLButtonUp(nFlags, point);
  // Read after the base has handled the release. With nothing selected this is -1, which OnOpen
  // takes as a request to hide the pop-up.
  const int sel = GetCurSel();
  PostToOwner(WM_FAVLIST_OPEN, static_cast<WPARAM>(sel), static_cast<LPARAM>(sel));
}

void CFavList::OnRButtonDown(UINT, CPoint point) {
  SelectRowAt(point);
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, ID_FAVORITE_OPEN, "打开(&O)");
  menu.AppendMenu(MF_STRING, ID_FAVORITE_DELETE, "删除(&D)");
  menu.AppendMenu(MF_STRING, ID_FAVORITE_MODIFY, "修改(&M)");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, ID_FAVORITE_BACK, "返回");
  CPoint at;
  GetCursorPos(&at);
  // Copied to a local because the object itself may be gone when the menu returns, and its members
  // could not be read then.
  const HWND self = m_hWnd;
  // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND; a dismissed
  // menu returns 0 and, like the back entry, falls to the default case.
  const UINT command = static_cast<UINT>(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, at.x, at.y, this));
  if (!::IsWindow(self)) return;  // the list went while its menu ran
  const int sel = GetCurSel();
  const WPARAM w = static_cast<WPARAM>(sel);
  switch (command) {
    case ID_FAVORITE_OPEN: PostToOwner(WM_FAVLIST_OPEN, w, static_cast<LPARAM>(sel)); break;
    case ID_FAVORITE_DELETE: PostToOwner(WM_FAVLIST_DELETE, w, static_cast<LPARAM>(sel)); break;
    case ID_FAVORITE_MODIFY: PostToOwner(WM_FAVLIST_MODIFY, w, static_cast<LPARAM>(sel)); break;
    default: break;
  }
}

void CFavList::OnKillFocus(CWnd* pNewWnd) {
  CListBox::OnKillFocus(pNewWnd);
  PostToOwner(WM_FAVLIST_HIDE, reinterpret_cast<WPARAM>(pNewWnd ? pNewWnd->GetSafeHwnd() : nullptr), 0);
}

// ---------------------------------------------------------------- pop-up

void CMediaFavDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_MEDIA_FAVORITES;
  t.caption = "";
  t.cx = 150;
  t.cy = 110;
  t.style = WS_POPUP;
  t.items = {{IDC_FAV_LIST, "ListBox", "", 0, 0, 150, 110, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CMediaFavDlg::CMediaFavDlg(CWnd* mediaDialog, CPoint position)
    : CDialog(IDD_MEDIA_FAVORITES, mediaDialog), m_pMediaDlg(mediaDialog), m_ptPos(position) {
  OnMessage(WM_FAVLIST_OPEN, &CMediaFavDlg::OnOpen);
  OnMessage(WM_FAVLIST_DELETE, &CMediaFavDlg::OnDelete);
  OnMessage(WM_FAVLIST_MODIFY, &CMediaFavDlg::OnModify);
  OnMessage(WM_FAVLIST_HIDE, &CMediaFavDlg::OnHide);
}

// The window is destroyed here, while m_List, which is attached to its list control, still exists;
// members are destructed only after this body.
CMediaFavDlg::~CMediaFavDlg() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CMediaFavDlg::Create() {
  RegisterTemplate();
  return CDialog::Create(IDD_MEDIA_FAVORITES, m_pMediaDlg);
}

BOOL CMediaFavDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_List.SubclassDlgItem(IDC_FAV_LIST, this);
  // Without an owner PostToOwner drops every message, and clicks would do nothing.
  m_List.m_pOwner = this;
  CRect rc;
  GetWindowRect(&rc);
  // Only the position comes from the caller; the size stays the one the template produced.
  MoveWindow(m_ptPos.x, m_ptPos.y, rc.Width(), rc.Height());
  ShowWindow(SW_SHOW);
  CRect client;
  GetClientRect(&client);
  // The one-pixel margin shows the pop-up's blue as the list's frame.
  m_List.MoveWindow(1, 1, client.Width() - 2, client.Height() - 2);
  m_List.SetItemHeight(0, CFavList::kRowHeight);
  for (const MediaFavorite& fav : ReadMediaFavorites(IMBase::GetIMInstance())) {
    CString text;
    text.Format("%s-%s", MediaKindName(fav.kind), static_cast<const char*>(fav.description));
    const int index = m_List.AddString(text);
    // The key travels with the row, so the handlers can reach the host's record without relying on
    // row numbers. A negative index means the row was not added.
    if (index >= 0) m_List.SetItemData(index, fav.key);
  }
  // Rows take the height once they exist.
  m_List.SetItemHeight(0, CFavList::kRowHeight);
  return TRUE;
}

// Reports the background as erased, since OnPaint fills the whole client area anyway and a
// separate erase would only flicker.
BOOL CMediaFavDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CMediaFavDlg::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(&rc, kFrameColour);
}

// The pop-up is modeless, so it is hidden and its window stays alive to be shown again.
void CMediaFavDlg::OnOK() { ShowWindow(SW_HIDE); }

LRESULT CMediaFavDlg::OnOpen(WPARAM wParam, LPARAM) {
  const int index = static_cast<int>(wParam);
  if (index < 0 || index >= m_List.GetCount()) {
    OnOK();
    return 0;
  }
  const DWORD key = static_cast<DWORD>(m_List.GetItemData(index));
  // The media dialog sends the favourite and retires this pop-up; nothing of
  // it is touched after the call.
  if (m_pMediaDlg && m_pMediaDlg->GetSafeHwnd())
    m_pMediaDlg->SendMessage(WM_SENDMEDIA_PICKFAVORITE, key, static_cast<LPARAM>(key));
  return 0;
}

// Asks first, then deletes at the host and in the list. An index outside the list is ignored,
// since the message was posted and the rows may have changed since.
LRESULT CMediaFavDlg::OnDelete(WPARAM wParam, LPARAM) {
  const int index = static_cast<int>(wParam);
  if (index < 0 || index >= m_List.GetCount()) return 0;
  CString entry;
  m_List.GetText(index, entry);
  CString text;
  text.Format("确定删除【%s】", static_cast<const char*>(entry));
  if (MessageBox(text, "删除提示", MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL) return 0;
  // The key is stored with the row, so it has to be read before DeleteString removes that row.
  if (IMBase* host = IMBase::GetIMInstance()) host->DeleteMediaFavorite(static_cast<DWORD>(m_List.GetItemData(index)));
  m_List.DeleteString(static_cast<UINT>(index));
  return 0;
}

LRESULT CMediaFavDlg::OnModify(WPARAM wParam, LPARAM) {
  const int index = static_cast<int>(wParam);
  if (index < 0 || index >= m_List.GetCount()) return 0;
  const DWORD key = static_cast<DWORD>(m_List.GetItemData(index));
  // The row holds only the key and a combined caption, so the separate fields are fetched from the
  // host again. If the key is no longer there, nothing opens.
  for (const MediaFavorite& fav : ReadMediaFavorites(IMBase::GetIMInstance())) {
    if (fav.key != key) continue;
    CAddFavoriteDlg dlg(this);
    dlg.m_bModify = true;
    dlg.m_dwKey = fav.key;
    dlg.m_nKind = static_cast<int>(fav.kind);
    dlg.m_strAddress = fav.address;
    dlg.m_strDescription = fav.description;
    if (dlg.DoModal() == IDOK && m_pMediaDlg && m_pMediaDlg->GetSafeHwnd())
      m_pMediaDlg->SendMessage(WM_SENDMEDIA_CLOSEFAVORITES, 0, 0);
    return 0;
  }
  return 0;
}

LRESULT CMediaFavDlg::OnHide(WPARAM, LPARAM) {
  if (IsWindowVisible()) ShowWindow(SW_HIDE);
  return 0;
}

// ---------------------------------------------------------------- add / modify

void CAddFavoriteDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_ADD_FAVORITE;
  t.caption = "加入收藏";
  t.cx = 220;
  t.cy = 110;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.fontFace = "宋体";
  t.pointSize = 9;
  // The order of the four kind buttons matters: DDX_Radio numbers them by their place in the
  // group, not by their ids, which are not consecutive. WS_GROUP on the music button starts the
  // group and WS_GROUP on the OK button ends it.
  t.items = {
      {9001, "Static", "链接地址:", 10, 12, 44, 10, SS_LEFT, 0},
      {IDC_FAV_ADDRESS, "Edit", "", 56, 10, 154, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
      {9002, "Static", "链接描述:", 10, 32, 44, 10, SS_LEFT, 0},
      {IDC_FAV_DESCRIPTION, "Edit", "", 56, 30, 154, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
      {IDC_MEDIA_MUSIC, "Button", "音乐", 20, 54, 40, 12, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
      {IDC_MEDIA_FLASH, "Button", "Flash", 68, 54, 40, 12, BS_AUTORADIOBUTTON, 0},
      {IDC_MEDIA_MOVIE, "Button", "电影", 116, 54, 40, 12, BS_AUTORADIOBUTTON, 0},
      {IDC_MEDIA_PICTURE, "Button", "图片", 164, 54, 40, 12, BS_AUTORADIOBUTTON, 0},
      {IDC_FAV_OK, "Button", "确定", 104, 84, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0},
      {IDC_FAV_CANCEL, "Button", "取消", 160, 84, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CAddFavoriteDlg::CAddFavoriteDlg(CWnd* pParent) : CMyDlg(IDD_ADD_FAVORITE, pParent) {
  RegisterTemplate();
  m_brBack.CreateSolidBrush(kAddBackColour);
  OnCommand(IDC_FAV_OK, &CAddFavoriteDlg::OnConfirm);
  OnCommand(IDC_FAV_CANCEL, [this] { EndDialog(IDCANCEL); });
  OnMessage(WM_CTLCOLORSTATIC, &CAddFavoriteDlg::OnCtlColorStatic);
}

CAddFavoriteDlg::~CAddFavoriteDlg() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CAddFavoriteDlg::OnInitDialog() {
  CMyDlg::OnInitDialog();
  if (m_bHasPosition) {
    CRect rc;
    GetWindowRect(&rc);
    MoveWindow(m_ptPos.x, m_ptPos.y, rc.Width(), rc.Height());
  }
  UpdateData(FALSE);
  return TRUE;
}

void CAddFavoriteDlg::DoDataExchange(CDataExchange* pDX) {
  CMyDlg::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_FAV_ADDRESS, m_strAddress);
  DDX_Text(pDX, IDC_FAV_DESCRIPTION, m_strDescription);
  // m_nKind is the position in the group, so the movie button gives 2, and -1 means that none is
  // checked.
  DDX_Radio(pDX, IDC_MEDIA_MUSIC, m_nKind);
}

// Each failed check leaves the dialog open with its input intact; only a complete entry reaches
// the host.
void CAddFavoriteDlg::OnConfirm() {
  UpdateData(TRUE);
  if (m_strAddress.IsEmpty()) {
    MessageBox("请选输入链接地址", "温馨提示", MB_OK);
    return;
  }
  if (m_strDescription.IsEmpty()) {
    MessageBox("请输入媒体描述", "温馨提示", MB_OK);
    return;
  }
  if (m_nKind < 0) {
    MessageBox("请选择收藏类型", "温馨提示", MB_OK);
    return;
  }
  IMBase* host = IMBase::GetIMInstance();
  if (host) {
    DWORD key = m_dwKey;
    if (!m_bModify) {
      key = 1;
      // A new favourite gets one more than the highest key in use: keys 2 and 5 give 6, and an
      // empty list gives 1.
      for (const MediaFavorite& fav : ReadMediaFavorites(host)) key = std::max(key, fav.key + 1);
    }
    // A modified favourite takes the same call under its existing key.
    host->AddMediaFavorite(key, static_cast<DWORD>(m_nKind), m_strAddress, m_strDescription);
  }
  EndDialog(IDOK);
}

LRESULT CAddFavoriteDlg::OnCtlColorStatic(WPARAM wParam, LPARAM) {
  if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) {
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(kAddBackColour);
  }
  // The brush is a member because the system paints with it after this handler has returned.
  return reinterpret_cast<LRESULT>(m_brBack.GetSafeHandle());
}

}  // namespace IMPTPChat
