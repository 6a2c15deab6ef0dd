/*
 * Runs the dialog in which the user enters or picks a media address and its kind. One history file
 * is open at a time, that of m_nKind, and fills the address list; changing the kind swaps the file
 * but keeps the typed text. m_strAddress and the address box are kept in step, because OnOK reads
 * the box again before it stores and closes. A pick in the favourites pop-up arrives as a message,
 * is put into the box and ends the dialog through the same OnOK.
 */
#include "plugins/chatroom/SendMedia.h"

#include "include/hostadd/IMBase.h"
#include "plugins/chatroom/CompareNoCaseN.h"

namespace IMPTPChat {

namespace {

// The index is the media kind, 0 to 3, and is shared with kHistoryFiles, m_Kinds and m_Paths, so
// all four must keep one order.
const int kKindButtons[4] = {IDC_MEDIA_MUSIC, IDC_MEDIA_FLASH, IDC_MEDIA_MOVIE, IDC_MEDIA_PICTURE};
const char* const kHistoryFiles[4] = {"\\config\\music.db", "\\config\\flash.db", "\\config\\movie.db",
                                      "\\config\\picinfo.db"};
// Addresses of fewer bytes are sent but never kept.
constexpr size_t kMinStoredAddress = 6;
// Drops the retired favourites pop-up once the messages that retired it are done.
constexpr UINT WM_SENDMEDIA_DROPRETIRED = WM_USER + 3126;

}  // namespace

// WS_GROUP on the first radio button and on the button after the last one bounds the group;
// choosing a kind thus clears only the other three.
void CSendMedia::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_SEND_MEDIA;
  t.caption = "发送媒体信息:";
  t.cx = 260;
  t.cy = 150;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.fontFace = "宋体";
  t.pointSize = 9;
  t.items = {
      {IDC_MEDIA_PROMPT, "Static", "请输入该媒体的地址或内容:  (最长30个汉字)", 10, 8, 240, 10, SS_LEFT, 0},
      {IDC_MEDIA_ADDRESS, "ComboBox", "", 10, 20, 240, 80, CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 0},
      {IDC_MEDIA_EXAMPLE, "Static", "媒体文件的网络地址, 例如: http://www.example.com/music/song.mp3", 10, 38, 240, 20,
       SS_LEFT, 0},
      {IDC_MEDIA_KIND_BOX, "Button", "", 10, 60, 240, 30, BS_GROUPBOX, 0},
      {IDC_MEDIA_KIND_LABEL, "Static", "媒体类型", 16, 72, 36, 10, SS_LEFT, 0},
      {IDC_MEDIA_MUSIC, "Button", "音乐", 58, 71, 40, 12, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
      {IDC_MEDIA_FLASH, "Button", "FLASH", 104, 71, 44, 12, BS_AUTORADIOBUTTON, 0},
      {IDC_MEDIA_MOVIE, "Button", "电影", 154, 71, 40, 12, BS_AUTORADIOBUTTON, 0},
      {IDC_MEDIA_PICTURE, "Button", "图片", 200, 71, 40, 12, BS_AUTORADIOBUTTON, 0},
      {IDC_MEDIA_FAVORITES, "Button", "收藏夹", 10, 100, 46, 14, BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, 0},
      {IDC_MEDIA_ADD_FAVORITE, "Button", "加入收藏", 60, 100, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
      {IDC_MEDIA_CLEAR, "Button", "清除历史", 10, 126, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
      {IDOK, "Button", "确定", 144, 126, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
      {IDCANCEL, "Button", "取消", 200, 126, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

// Both templates are registered here, before DoModal or the pop-up's Create needs them. The loop's
// handlers hold their own copy of `kind`.
CSendMedia::CSendMedia(CWnd* pParent) : CMyDlg(IDD_SEND_MEDIA, pParent) {
  RegisterTemplate();
  CMediaFavDlg::RegisterTemplate();
  for (int kind = 0; kind < 4; ++kind) OnCommand(kKindButtons[kind], [this, kind] { OnKind(kind); });
  OnCommand(IDC_MEDIA_CLEAR, &CSendMedia::OnClearHistory);
  OnCommand(IDC_MEDIA_FAVORITES, &CSendMedia::OnFavorites);
  OnCommand(IDC_MEDIA_ADD_FAVORITE, &CSendMedia::OnAddFavorite);
  OnControl(IDC_MEDIA_ADDRESS, CBN_EDITCHANGE, &CSendMedia::OnAddressChange);
  OnMessage(WM_SENDMEDIA_PICKFAVORITE, &CSendMedia::OnPickFavorite);
  OnMessage(WM_SENDMEDIA_CLOSEFAVORITES, &CSendMedia::OnCloseFavorites);
  OnMessage(WM_SENDMEDIA_DROPRETIRED, &CSendMedia::OnDropRetired);
}

CSendMedia::~CSendMedia() {
  if (GetSafeHwnd()) DestroyWindow();
}

// Empty when there is no host, the kind is outside 0 to 3 or the host has no ROOTDIR. Callers take
// an empty path as "no history" and the dialog still works. Kind 1 gives the root followed by
// "\config\flash.db".
std::string CSendMedia::HistoryPath(int kind) {
  IMBase* host = IMBase::GetIMInstance();
  std::string root;
  if (!host || kind < 0 || kind > 3 || !host->GetConfigString("ROOTDIR", &root)) return {};
  return root + kHistoryFiles[kind];
}

BOOL CSendMedia::OnInitDialog() {
  CMyDlg::OnInitDialog();
  m_Address.SubclassDlgItem(IDC_MEDIA_ADDRESS, this);
  for (int kind = 0; kind < 4; ++kind) m_Kinds[kind].SubclassDlgItem(kKindButtons[kind], this);
  m_Labels[0].SubclassDlgItem(IDC_MEDIA_KIND_LABEL, this);
  m_Labels[1].SubclassDlgItem(IDC_MEDIA_PROMPT, this);
  m_Labels[2].SubclassDlgItem(IDC_MEDIA_EXAMPLE, this);
  m_btClear.SubclassDlgItem(IDC_MEDIA_CLEAR, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btFavorites.SubclassDlgItem(IDC_MEDIA_FAVORITES, this);
  m_btAddFavorite.SubclassDlgItem(IDC_MEDIA_ADD_FAVORITE, this);
  m_Kinds[0].SetCheck(1);
  m_nKind = 0;
  if (IMBase::GetIMInstance()) {
    for (int kind = 0; kind < 4; ++kind) m_Paths[kind] = HistoryPath(kind);
    if (!m_Paths[0].empty() && m_History.Open(m_Paths[0])) FillList();
  }
  return TRUE;
}

void CSendMedia::DoDataExchange(CDataExchange* pDX) {
  CMyDlg::DoDataExchange(pDX);
  DDX_CBString(pDX, IDC_MEDIA_ADDRESS, m_strAddress);
}

// The box has CBS_SORT, so the addresses appear sorted and not in file order.
void CSendMedia::FillList() {
  for (const std::string& address : m_History.ReadAll()) m_Address.AddString(address.c_str());
}

void CSendMedia::OnAddressChange() { m_Address.GetWindowText(m_strAddress); }

// m_strAddress must be current before the call, since it is written back into the box at the end:
// OnKind fetches it from the box, OnPickFavorite sets it. If the new file cannot be opened the
// list stays empty, but the kind still changes.
void CSendMedia::SwitchHistory(int kind) {
  m_Address.ResetContent();
  m_History.Close();
  if (!m_Paths[kind].empty() && m_History.Open(m_Paths[kind])) FillList();
  m_nKind = kind;
  // Emptying the list must not take the typed address with it.
  m_Address.SetWindowText(m_strAddress);
}

void CSendMedia::OnKind(int kind) {
  // Also catches an address chosen from the list, for which a combo box sends no CBN_EDITCHANGE.
  UpdateData(TRUE);
  SwitchHistory(kind);
}

void CSendMedia::OnClearHistory() {
  UpdateData(TRUE);
  m_Address.ResetContent();
  m_History.Close();
  // Concerns the current kind alone; the files of the other three are not touched.
  if (!m_Paths[m_nKind].empty()) m_History.OpenEmpty(m_Paths[m_nKind]);
  m_Address.SetWindowText(m_strAddress);
}

void CSendMedia::OnOK() {
  UpdateData(TRUE);
  const std::string address = m_strAddress.str();
  bool known = false;
  for (int i = 0; i < m_Address.GetCount() && !known; ++i) {
    CString entry;
    m_Address.GetLBText(i, entry);
    const std::string stored = entry.str();
    // A stored entry also counts as known when it merely begins with the typed text: 12 typed
    // bytes that match the start of a 20-byte entry add nothing.
    known = stored.size() >= address.size() && CompareNoCaseN(stored.c_str(), address.c_str(), address.size()) == 0;
  }
  // These conditions decide only about storing. An address that is too short, too long or without
  // an open history still closes the dialog with IDOK.
  if (!known && m_History.IsOpen() && address.size() >= kMinStoredAddress &&
      address.size() <= MediaHistoryFile::kRecordSize)
    m_History.Append(address);
  EndDialog(IDOK);
}

CPoint CSendMedia::FavoritesCorner() {
  CRect rc;
  m_btFavorites.GetWindowRect(&rc);
  return CPoint(rc.right, rc.top);
}

// Works as a switch: the first click creates the pop-up, later ones hide or show the same window.
// It is placed anew each time it is shown, as the dialog may have been moved.
void CSendMedia::OnFavorites() {
  if (m_pFavDlg && m_pFavDlg->GetSafeHwnd()) {
    if (m_pFavDlg->IsWindowVisible()) {
      m_pFavDlg->ShowWindow(SW_HIDE);
    } else {
      const CPoint at = FavoritesCorner();
      CRect rc;
      m_pFavDlg->GetWindowRect(&rc);
      m_pFavDlg->MoveWindow(at.x, at.y, rc.Width(), rc.Height());
      m_pFavDlg->ShowWindow(SW_SHOW);
    }
    return;
  }
  m_pFavDlg = std::make_unique<CMediaFavDlg>(this, FavoritesCorner());
  // After a failed Create the pointer is emptied, so the next click tries again.
  if (!m_pFavDlg->Create()) m_pFavDlg.reset();
}

void CSendMedia::OnAddFavorite() {
  // The pop-up is given up, not just hidden, so the next OnFavorites builds a new one.
  RetireFavorites();
  UpdateData(TRUE);
  CAddFavoriteDlg dlg(this);
  CRect rc;
  m_btFavorites.GetWindowRect(&rc);
  dlg.m_bHasPosition = true;
  dlg.m_ptPos = CPoint(rc.left, rc.top);
  // At least 6 bytes, the same limit as kMinStoredAddress; a shorter text is not handed on.
  if (m_strAddress.GetLength() > 5) dlg.m_strAddress = m_strAddress;
  dlg.DoModal();
}

LRESULT CSendMedia::OnPickFavorite(WPARAM wParam, LPARAM) {
  for (const MediaFavorite& fav : ReadMediaFavorites(IMBase::GetIMInstance())) {
    if (fav.key != static_cast<DWORD>(wParam)) continue;
    m_strAddress = fav.address;
    // The address is kept in the history of its own kind, whichever kind
    // the radio buttons show.
    if (fav.kind < 4 && static_cast<int>(fav.kind) != m_nKind) {
      // With music shown (0), a favourite of kind 2 opens the movie history first, so OnOK appends
      // the address there.
      SwitchHistory(static_cast<int>(fav.kind));
      // SetCheck from code does not clear the other buttons of the group as a click does, so all
      // four are set.
      for (int kind = 0; kind < 4; ++kind) m_Kinds[kind].SetCheck(kind == m_nKind ? 1 : 0);
    }
    // Needed before OnOK, which takes the address from the box and not from m_strAddress.
    m_Address.SetWindowText(m_strAddress);
    break;
  }
  // A favourite deleted meanwhile leaves the form as it is; it is still sent.
  RetireFavorites();
  OnOK();
  return 0;
}

LRESULT CSendMedia::OnCloseFavorites(WPARAM, LPARAM) {
  RetireFavorites();
  return 0;
}

// The pop-up's own code may still be running when its message gets here, so deleting it now could
// free an object in use. It is hidden, moved to m_pRetiredFav and deleted by OnDropRetired once
// the posted message is handled.
void CSendMedia::RetireFavorites() {
  if (!m_pFavDlg) return;
  if (m_pFavDlg->GetSafeHwnd()) m_pFavDlg->ShowWindow(SW_HIDE);
  m_pRetiredFav = std::move(m_pFavDlg);
  PostMessage(WM_SENDMEDIA_DROPRETIRED, 0, 0);
}

LRESULT CSendMedia::OnDropRetired(WPARAM, LPARAM) {
  m_pRetiredFav.reset();
  return 0;
}

// Frees a retired pop-up too, since its posted message may not be handled once this window is
// gone.
void CSendMedia::OnDestroy() {
  m_pFavDlg.reset();
  m_pRetiredFav.reset();
  m_History.Close();
  CMyDlg::OnDestroy();
}

// Writes `kind` and `address` only when the dialog ends with IDOK, so they keep their values on
// cancel; both must then be valid pointers.
bool RunRoomMediaDialog(CWnd* pane, int* kind, CString* address) {
  CSendMedia dlg(pane);
  if (dlg.DoModal() != IDOK) return false;
  *kind = dlg.GetKind();
  *address = dlg.GetAddress();
  return true;
}

}  // namespace IMPTPChat
