/*
 * Lists the players at the table and lets the user act on one of them. CPlayerListCtrl turns
 * players into rows and keeps m_mapColumns, the current position of each column kind.
 * CPlayerListDlg builds the list from the skin and the desk, and turns clicks into a chosen player
 * or a pop-up menu whose commands become requests to the desk. Rows hold no player pointers: the
 * ID text in column 0 is the link, and the player is looked up again from it at each use. Columns
 * have to exist before rows are filled.
 */
#include "game/tablebase/PlayerListDlg.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/ChatOutputDlg.h"
#include "game/tablebase/ColorMenu.h"
#include "game/tablebase/PictureDialogShape.h"
#include "game/tablebase/SkinIni.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/MessagePos.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/OwnerDraw.h"

#ifndef SWP_FRAMECHANGED
#define SWP_FRAMECHANGED 0x0020
#endif

namespace {

constexpr char kSection[] = "PlayerList";
constexpr int kCloseMargin = 3;
constexpr int kColumnWidth = 60;
constexpr int kIdColumnWidth = 35;
// The room a cell leaves on both sides of its text, together.
constexpr int kCellTextMargins = 12;

void RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_PLAYER_LIST;
    t.cx = 100;
    t.cy = 100;
    t.style = WS_CHILD | WS_CLIPCHILDREN;
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

// A 32-bit value of the player's record.
uint32_t U32Of(const CGamePlayerInfo* p, int offset) {
  // Assembled byte by byte, lowest first, so neither alignment nor the machine's byte order
  // matters: 2C 01 00 00 gives 300. The casts come before the shifts because shifting a promoted
  // int by 24 could overflow.
  const uint8_t* b = p->m_UserInfo + offset;
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

// A missing player counts as level 0.
int MemberLevel(const CGamePlayerInfo* p) { return p ? p->GetUserKind() : 0; }

CString Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
CString Printf(const char* format, ...) {
  char buf[128];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 127 characters; the calls in this file format single numbers, which fit
  // well.
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return CString(buf);
}

}  // namespace

// ---- the list ----

void CPlayerListCtrl::Initialize(CSkinScrollBar* scrollBar, CString headerPicture) {
  SetScrollBar(scrollBar);
  SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_bmpHeader.DeleteObject();
  if (!m_bmpHeader.LoadFromFile(headerPicture) || !SetHeaderBitmap(&m_bmpHeader)) return;
  UpdatePlayerColumn(kColumnId, 0, kPlayerColumnInsert);
  UpdatePlayerColumn(kColumnId, kIdColumnWidth, kPlayerColumnWidth);
  UpdatePlayerColumn(kColumnName, 1, kPlayerColumnInsert);
  UpdatePlayerColumn(kColumnSilver, 2, kPlayerColumnInsert);
  UpdatePlayerColumn(kColumnWealthLevel, 3, kPlayerColumnInsert);
  UpdatePlayerColumn(kColumnSecondCurrency, 4, kPlayerColumnInsert);
  UpdatePlayerColumn(kColumnSecondLevel, 5, kPlayerColumnInsert);
  UpdatePlayerColumn(kColumnScore, 6, kPlayerColumnInsert);
  UpdatePlayerColumn(kColumnScoreLevel, 7, kPlayerColumnInsert);
  UpdatePlayerColumn(kColumnWatched, 8, kPlayerColumnInsert);
}

// Gives -1 for a kind that was not inserted or has been removed.
int CPlayerListCtrl::ColumnOf(DWORD kind) const {
  auto it = m_mapColumns.find(kind);
  return it == m_mapColumns.end() ? -1 : static_cast<int>(it->second);
}

// The meaning of value depends on the operation: the wanted position for an insert, a nonzero
// confirmation for a remove, pixels for a width. Positions in m_mapColumns have to match the
// control after each step, since a refresh writes cells by them.
void CPlayerListCtrl::UpdatePlayerColumn(DWORD kind, DWORD value, DWORD operation) {
  switch (operation) {
    case kPlayerColumnInsert: {
      const CString heading = GetColumnText(kind);
      // A kind without a heading makes no column and is not recorded, so no
      // refresh writes into another column's cells.
      if (heading.IsEmpty()) return;
      // The index the control returns is the one recorded, not the one asked for, as a position
      // past the end is brought back to the end.
      const int at = InsertColumn(static_cast<int>(value), heading, LVCFMT_LEFT, kColumnWidth);
      if (at < 0) return;
      // The columns at or right of the new one move up by one.
      for (auto& [k, index] : m_mapColumns)
        if (index >= static_cast<DWORD>(at)) ++index;
      m_mapColumns.emplace(kind, static_cast<DWORD>(at));
      return;
    }
    case kPlayerColumnRemove: {
      auto it = m_mapColumns.find(kind);
      if (value == 0 || it == m_mapColumns.end()) return;
      // Copied before the erase, which invalidates the iterator. Removing column 3 of 0 to 8 turns
      // 4 to 8 into 3 to 7.
      const DWORD removed = it->second;
      DeleteColumn(static_cast<int>(removed));
      m_mapColumns.erase(it);
      for (auto& [k, index] : m_mapColumns)
        if (index > removed) --index;
      return;
    }
    case kPlayerColumnWidth: {
      auto it = m_mapColumns.find(kind);
      if (it != m_mapColumns.end()) SetColumnWidth(static_cast<int>(it->second), static_cast<int>(value));
      return;
    }
    default:
      return;
  }
}

// Adds, removes or refreshes the row of one player. An add does not look for an existing row, so
// callers add a player once; a second add would leave a duplicate that refresh and remove do not
// reach while the first one stands.
void CPlayerListCtrl::UpdatePlayerList(CGamePlayerInfo* player, DWORD operation) {
  if (!player || !GetSafeHwnd()) return;
  switch (operation) {
    case kPlayerRowAdd:
      // The row goes in with its ID text, because the refresh below finds it by that text and then
      // fills the other columns.
      InsertItem(GetItemCount(), GetPlayerInfoText(kColumnId, player));
      // The ID column's usual width holds three or four digits; a row is
      // found by its ID, so a longer user number must never show cut.
      FitIdColumn(GetPlayerInfoText(kColumnId, player));
      UpdatePlayerList(player, kPlayerRowRefresh);
      return;
    case kPlayerRowRemove: {
      const int row = GetPlayerIndex(player);
      if (row >= 0) DeleteItem(row);
      return;
    }
    case kPlayerRowRefresh: {
      const int row = GetPlayerIndex(player);
      // A player without a row is ignored, so a late refresh does no harm.
      if (row < 0) return;
      for (const auto& [kind, index] : m_mapColumns)
        SetItemText(row, static_cast<int>(index), GetPlayerInfoText(kind, player));
      return;
    }
    default:
      return;
  }
}

CString CPlayerListCtrl::GetColumnText(DWORD kind) {
  static const char* const kHeadings[] = {"ID号",   "昵称", "性别", "银子", "财富等级", "旁观对象",
                                          "游戏积分", "积分级别", "经验", "胜",   "胜率",     "平",
                                          "败",     "逃跑", "逃跑率", "虚拟币", "虚拟币等级"};
  // The kind is the index into the headings, so their order is fixed by the column kinds. A kind
  // past the end gives an empty heading, which UpdatePlayerColumn takes as no column.
  return kind < std::size(kHeadings) ? CString(kHeadings[kind]) : CString();
}

CString CPlayerListCtrl::GetPlayerInfoText(DWORD kind, CGamePlayerInfo* p) {
  if (!p) return CString();
  switch (kind) {
    // RowPlayer parses this text back, so it has to stay a plain decimal number. An ID of
    // 3000000000 shows as -1294967296, and the conversion there returns the same 32 bits.
    case kColumnId: return Printf("%d", static_cast<int>(p->GetUserId()));
    case kColumnName: return CString(p->GetPlayerName().c_str());
    case kColumnGender: return CString(p->GetGender() == 0 ? "男" : "女");
    case kColumnSilver: return Printf("%lld", static_cast<long long>(p->GetSilver()));
    case kColumnWealthLevel:
    case kColumnSecondLevel: return CString(p->GetMoneyLevelString().c_str());
    case kColumnWatched: {
      // Filled for spectators alone: the chair they are attached to is looked up, and an empty
      // chair leaves the cell blank.
      if (p->IsSeated() || !p->GetDesk()) return CString();
      const CGamePlayerInfo* watched = p->GetDesk()->GetPlayerInfoByChair(static_cast<DWORD>(p->GetChairInDesk()));
      return watched ? CString(watched->GetPlayerName().c_str()) : CString();
    }
    case kColumnScore: return Printf("%d", p->GetPoints());
    case kColumnScoreLevel: return CString(p->GetBonusLevelString().c_str());
    case kColumnExperience: return Printf("%d", p->CalcPlayerExp());
    case kColumnWins: return Printf("%d", static_cast<int>(U32Of(p, player_record::kWins)));
    case kColumnWinRate: return Printf("%.2f%%", static_cast<double>(p->CalcWinRate()));
    case kColumnDraws: return Printf("%d", static_cast<int>(U32Of(p, player_record::kDraws)));
    case kColumnLosses: return Printf("%d", static_cast<int>(U32Of(p, player_record::kLosses)));
    case kColumnFlights: return Printf("%d", static_cast<int>(U32Of(p, player_record::kDisconnects)));
    case kColumnFleeRate: return Printf("%.2f%%", static_cast<double>(p->CalcFleeRate()));
    case kColumnSecondCurrency: return Printf("%lld", static_cast<long long>(p->GetSecondAmount()));
    default: return CString();
  }
}

// Widens the ID column when the given text needs more room and does not narrow it again. With
// digits 7 pixels wide, three need 21 + 12 = 33 and fit in 35, while seven need 61 and widen the
// column.
void CPlayerListCtrl::FitIdColumn(const CString& id) {
  const int column = ColumnOf(kColumnId);
  if (column < 0 || !GetSafeHwnd()) return;
  CClientDC dc(this);
  CFont* font = GetFont();
  // The text is measured in the list's own font, as another font would give a wrong width; the old
  // one is selected back before dc is released.
  CFont* old = font ? dc.SelectObject(font) : nullptr;
  const int needed = dc.GetTextExtent(id).cx + kCellTextMargins;
  if (old) dc.SelectObject(old);
  if (GetColumnWidth(column) < needed) SetColumnWidth(column, needed);
}

// Compares ID texts row by row and returns the first match, or -1. Names are not compared, since
// they need not be unique.
int CPlayerListCtrl::GetPlayerIndex(CGamePlayerInfo* player) {
  if (!player) return -1;
  const CString id = GetPlayerInfoText(kColumnId, player);
  for (int row = 0; row < GetItemCount(); ++row)
    if (GetItemText(row, 0) == id) return row;
  return -1;
}

// ---- the window ----

CPlayerListDlg::CPlayerListDlg(CBaseGameDlg* parent) : CDialog(IDD_PLAYER_LIST, parent), m_pGameDlg(parent) {
  Register();
}

// For a window with another template or another kind of parent; m_pGameDlg is null when that
// parent is no game window.
CPlayerListDlg::CPlayerListDlg(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), m_pGameDlg(dynamic_cast<CBaseGameDlg*>(parent)) {
  Register();
}

// Both constructors end here, so the template and the handlers are in place before the window is
// created.
void CPlayerListDlg::Register() {
  RegisterTemplate();
  OnCommand(IDC_PLAYER_LIST_CLOSE, &CPlayerListDlg::OnBtnWindowHide);
  OnCommand(ID_PLAYER_VIEW_INFO, std::function<void()>([this] { OnOK(); }));
  OnCommand(ID_PLAYER_CALL, &CPlayerListDlg::OnPlayerlistCall);
  OnCommand(ID_PLAYER_KICK_SPECTATOR, &CPlayerListDlg::OnPlayerlistKickSpectator);
  OnCommand(ID_PLAYER_PRESENT_ROSE, &CPlayerListDlg::OnPlayerlistPresentRose);
  OnCommand(ID_PLAYER_PRESENT_EGG, &CPlayerListDlg::OnPlayerlistPresentEgg);
  OnCommand(ID_PLAYER_ADD_FRIEND, &CPlayerListDlg::OnPlayerlistAddFriend);
  OnCommand(ID_PLAYER_ADD_BLACKLIST, &CPlayerListDlg::OnPlayerlistAddBlackList);
  OnNotify(IDC_PLAYER_LIST_PLAYERS, NM_CLICK, &CPlayerListDlg::OnNMClickListPlayers);
  OnNotify(IDC_PLAYER_LIST_PLAYERS, NM_RCLICK, &CPlayerListDlg::OnNMRclickListPlayers);
  OnMessage(WM_SKINLIST_RCLICK, &CPlayerListDlg::OnRBnClicked);
  // The kit's paint does not erase by itself; the picture is drawn on erase.
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
  // The player menu draws its own items.
  OnMessage(WM_MEASUREITEM, [this](WPARAM, LPARAM l) -> LRESULT {
    auto* mis = reinterpret_cast<LPMEASUREITEMSTRUCT>(l);
    // m_pTrackedMenu is set while OpenMenu's menu runs. Outside that time, and for controls that
    // draw themselves, the default handling applies.
    if (!m_pTrackedMenu || !mis || mis->CtlType != ODT_MENU) return Default();
    m_pTrackedMenu->MeasureItem(mis);
    return TRUE;
  });
  OnMessage(WM_DRAWITEM, [this](WPARAM, LPARAM l) -> LRESULT {
    auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(l);
    if (!m_pTrackedMenu || !dis || dis->CtlType != ODT_MENU) return Default();
    m_pTrackedMenu->DrawItem(dis);
    return TRUE;
  });
}

CPlayerListDlg::~CPlayerListDlg() {
  if (GetSafeHwnd()) DestroyWindow();
  delete m_pBkImage;
}

void CPlayerListDlg::SetParentPoint() {
  if (!m_pGameDlg) return;
  m_pGameDesk = m_pGameDlg->GetGameDesk();
  m_strSkinPath = m_pGameDlg->GetSkinPath();
}

void CPlayerListDlg::PreSubclassWindow() {
  // The flag is read at this point, so it has to be set before the window is created.
  if (m_bPopup) ModifyStyle(WS_CHILD, WS_POPUP, SWP_FRAMECHANGED);
  CDialog::PreSubclassWindow();
}

void CPlayerListDlg::UpdatePlayerList(CGamePlayerInfo* player, DWORD operation) {
  m_listPlayers.UpdatePlayerList(player, operation);
}

// Builds the panel in a fixed order: desk and skin path first, then the list with its colours and
// font, then the columns, and the rows last. Rows added earlier would find no columns to fill.
BOOL CPlayerListDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetParentPoint();
  const std::string skin = static_cast<std::string>(m_strSkinPath);
  const std::string ini = skin + "skin.ini";
  tablekit::SkinRect(ini, kSection, "PlayerListRect", &m_rcList);
  m_nWidth = m_rcList.right - m_rcList.left;
  m_nHeight = m_rcList.bottom - m_rcList.top;
  m_listPlayers.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                       CRect(0, 0, m_nWidth, m_nHeight), this, IDC_PLAYER_LIST_PLAYERS);

  COLORREF c = 0;
  // A colour is applied when the skin has the entry; otherwise the list keeps its own. Text
  // without a background of its own lets the list's background colour show through.
  if (tablekit::SkinColor(ini, kSection, "BkColor", &c)) {
    m_listPlayers.SetTextBkColor(CLR_NONE);
    m_listPlayers.SetBkColor(c);
  }
  if (tablekit::SkinColor(ini, kSection, "TextColor", &c)) {
    m_listPlayers.m_clrText = c;
    m_listPlayers.SetTextColor(c);
  }
  if (tablekit::SkinColor(ini, kSection, "SelBkColor", &c)) m_listPlayers.m_clrHighlightTextBk = c;
  if (tablekit::SkinColor(ini, kSection, "SelTextColor", &c)) m_listPlayers.m_clrHighlightText = c;

  // Set before rows are added, because FitIdColumn measures with the list's font.
  if (m_pGameDlg && m_pGameDlg->m_fontUserInfo.GetSafeHandle()) m_listPlayers.SetFont(&m_pGameDlg->m_fontUserInfo);
  delete m_pBkImage;
  m_pBkImage = tablekit::LoadSkinPicture(skin + tablekit::SkinString(ini, kSection, "PicName", "PlayerList.bmp"));
  m_listPlayers.MoveWindow(0, 0, m_nWidth, m_nHeight);

  if (tablekit::SkinInt(ini, kSection, "BtnClose", 0) != 0) {
    m_btnClose.LoadBMP((skin + "PlayerListClose.bmp").c_str());
    m_btnClose.CreateBtn(this, IDC_PLAYER_LIST_CLOSE);
    // The default place is the top right corner: a panel 200 wide and a button 16 wide give x 200
    // - 16 - 3 = 181. The button's picture is loaded beforehand because its width enters here.
    // BtnClosePos can replace the point.
    POINT pt{m_nWidth - m_btnClose.GetRect().Width() - kCloseMargin, kCloseMargin};
    tablekit::SkinPoint(ini, kSection, "BtnClosePos", &pt);
    m_btnClose.MoveTo(pt.x, pt.y);
    m_btnClose.ShowWindow(SW_SHOW);
  }

  m_listPlayers.Initialize(m_pGameDlg ? &m_pGameDlg->m_ScrollBar : nullptr, CString((skin + "ListHeader.bmp").c_str()));

  // Without a desk the type is -1 and all the columns stay.
  const int roomType = m_pGameDesk ? m_pGameDesk->GetRoomType() : -1;
  std::vector<DWORD> hidden;
  switch (roomType) {
    case 0: hidden = {kColumnWealthLevel, kColumnSilver, kColumnSecondCurrency, kColumnSecondLevel}; break;
    case 1: hidden = {kColumnScoreLevel, kColumnScore, kColumnSecondCurrency, kColumnSecondLevel}; break;
    case 2: hidden = {kColumnWealthLevel, kColumnSilver, kColumnScoreLevel, kColumnScore}; break;
    default: break;
  }
  // Removal goes by kind, so the shifting positions do not matter. For room type 0 the columns at
  // 3, 2, 4 and 5 go, leaving ID 0, name 1, score 2, score level 3 and watched player 4.
  for (DWORD kind : hidden) m_listPlayers.UpdatePlayerColumn(kind, 1, kPlayerColumnRemove);

  RECT rc{};
  if (tablekit::SkinRect(ini, kSection, "ListCtrlRect", &rc))
    m_listPlayers.MoveWindow(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);

  if (m_pGameDesk) {
    // A desk with a common list supplies its players in one sequence. Otherwise the seated players
    // come first in chair order, skipping empty chairs, followed by the spectators of chair 0,
    // then chair 1 and so on.
    if (m_pGameDesk->IsCommonList()) {
      for (CGamePlayerInfo* p : m_pGameDesk->GetCommonPlayers()) UpdatePlayerList(p, kPlayerRowAdd);
    } else {
      const int chairs = m_pGameDesk->GetPlayerPerDesk();
      for (int chair = 0; chair < chairs; ++chair)
        if (CGamePlayerInfo* p = m_pGameDesk->GetPlayerInfoByChair(static_cast<DWORD>(chair)))
          UpdatePlayerList(p, kPlayerRowAdd);
      for (int chair = 0; chair < chairs; ++chair)
        for (CGamePlayerInfo* p : m_pGameDesk->GetSpectators(chair)) UpdatePlayerList(p, kPlayerRowAdd);
    }
  }
  return TRUE;
}

BOOL CPlayerListDlg::OnEraseBkgnd(CDC* pDC) {
  if (m_pBkImage) tablekit::DrawPictureBackground(pDC, *m_pBkImage);
  return TRUE;
}

// Finds the player a menu command acts on: the row of the selection mark, or the selected row when
// there is no mark. With neither, the row is -1 and RowPlayer returns null.
CGamePlayerInfo* CPlayerListDlg::AnchorPlayer(DWORD* userId) {
  int row = m_listPlayers.GetSelectionMark();
  if (row < 0) row = m_listPlayers.GetNextItem(-1, LVNI_SELECTED);
  return RowPlayer(row, userId);
}

// Turns a row into a player by way of its ID text. A result that is not null proves m_pGameDesk is
// set, which the command handlers rely on. userId is written even when the player has left and
// null is returned, but stays untouched for a row out of range.
CGamePlayerInfo* CPlayerListDlg::RowPlayer(int row, DWORD* userId) {
  if (row < 0 || row >= m_listPlayers.GetItemCount() || !m_pGameDesk) return nullptr;
  const DWORD id = static_cast<DWORD>(std::strtoul(m_listPlayers.GetItemText(row, 0).GetString(), nullptr, 10));
  if (userId) *userId = id;
  return m_pGameDesk->GetPlayerInfoById(id);
}

// Makes the row's player the one the information panel shows. A row whose player has left stores
// 0, the value for nobody chosen, and returns FALSE; the panel is redrawn in both cases.
BOOL CPlayerListDlg::SelectRow(int row) {
  if (!m_pGameDlg || !m_pGameDesk || row < 0) return FALSE;
  DWORD id = 0;
  CGamePlayerInfo* p = RowPlayer(row, &id);
  m_pGameDlg->m_dwInfoPlayerId = p ? id : 0;
  m_pGameDlg->InvalidatePlayerInfo(TRUE);
  return p ? TRUE : FALSE;
}

void CPlayerListDlg::OnNMClickListPlayers(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  const auto* item = reinterpret_cast<const NMITEMACTIVATE*>(nm);
  if (!item || item->iItem < 0) return;
  // The selection mark takes precedence over the clicked row, in line with AnchorPlayer, so the
  // panel and the menu commands work on the same player.
  SelectRow(m_listPlayers.GetSelectionMark() >= 0 ? m_listPlayers.GetSelectionMark() : item->iItem);
}

void CPlayerListDlg::OnNMRclickListPlayers(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  const auto* item = reinterpret_cast<const NMITEMACTIVATE*>(nm);
  if (!item || item->iItem < 0) return;
  OpenMenu(item->iItem);
}

LRESULT CPlayerListDlg::OnRBnClicked(WPARAM wParam, LPARAM) {
  const auto* item = reinterpret_cast<const NMLISTVIEW*>(wParam);
  // The sender may give no valid row; the selection mark then stands in, and OpenMenu refuses if
  // that is -1 too.
  const int row = item && item->iItem >= 0 ? item->iItem : m_listPlayers.GetSelectionMark();
  return OpenMenu(row) ? 0 : 1;
}

// Selects the row, builds its menu with the items that do not apply greyed, and runs it. The
// result tells whether a menu was shown, not whether a command was picked. The commands arrive
// separately through the handlers set in Register.
BOOL CPlayerListDlg::OpenMenu(int row) {
  if (!SelectRow(row)) return FALSE;
  DWORD id = 0;
  CGamePlayerInfo* target = RowPlayer(row, &id);
  if (!target) return FALSE;
  const CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();

  CMenu loaded;
  if (!loaded.LoadMenu(IDR_GAME_PLAYER_MENU) || !loaded.GetSubMenu(0)) return FALSE;
  // Taken before the link to it is cut below. Left in both menus, the pop-up would have two owners
  // and could be destroyed twice.
  const HMENU popup = loaded.GetSubMenu(0)->GetSafeHmenu();
  // The colour menu takes the pop-up over.
  loaded.m_hMenu->items[0].sub = nullptr;
  CColorMenu menu(this);
  menu.Attach(popup);
  // Without an own player nobody counts as own, and MemberLevel gives 0 for the kick test.
  const bool own = self && self->GetUserId() == target->GetUserId();
  if (own)
    for (UINT item : {ID_PLAYER_CALL, ID_PLAYER_PRESENT_EGG, ID_PLAYER_PRESENT_ROSE, ID_PLAYER_ADD_FRIEND})
      menu.EnableMenuItem(item, MF_BYCOMMAND | MF_GRAYED);
  menu.EnableMenuItem(ID_PLAYER_ADD_BLACKLIST, MF_BYCOMMAND | MF_GRAYED);
  // Kicking needs an own level at or above kVipKickLevel and a target that is a spectator, someone
  // else and below that level.
  const bool mayKick = MemberLevel(self) >= kVipKickLevel && !target->IsSeated() && !own &&
                       MemberLevel(target) < kVipKickLevel;
  menu.EnableMenuItem(ID_PLAYER_KICK_SPECTATOR, MF_BYCOMMAND | (mayKick ? MF_ENABLED : MF_GRAYED));
  menu.ChangeToOwnerDraw();
  const DWORD pos = ::GetMessagePos();
  // A local copy, because this object may be gone when TrackPopupMenu returns; reading m_hWnd then
  // would touch freed memory.
  const HWND window = m_hWnd;
  m_pTrackedMenu = &menu;
  // The position is in screen coordinates and can be negative on a monitor left of or above the
  // main one. The casts to short keep the sign: 0xFFF6 becomes -10, not 65526.
  menu.TrackPopupMenu(TPM_RIGHTBUTTON, static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)), this);
  if (!::IsWindow(window)) return TRUE;  // the window went while its menu ran
  // The menu is a local about to end, so the measure and draw handlers must not find it any more.
  m_pTrackedMenu = nullptr;
  return TRUE;
}

namespace {
// Sends an 8-byte message with the user ID at offset 4 and zeros before it. The desk is not
// checked here; callers have a player from AnchorPlayer, which implies a desk.
void SendUserRequest(CBaseGameDesk* desk, WORD id, DWORD userId) {
  uint8_t out[8] = {};
  tavolex::MsgWriter(out, sizeof out).U32(4, userId);
  desk->SendMsg(reinterpret_cast<msg_header*>(out), id, sizeof out);
}
}  // namespace

void CPlayerListDlg::OnPlayerlistCall() {
  CGamePlayerInfo* target = AnchorPlayer(nullptr);
  if (!target || !m_pGameDlg) return;
  // The desk needs no check of its own, since AnchorPlayer found the target through it.
  const CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();
  // Repeats the menu's rule, because the target is looked up afresh from the selection and need
  // not be the one the menu opened on.
  if (self && self->GetUserId() == target->GetUserId()) return;
  SendUserRequest(m_pGameDesk, MSG_RS_PLAYER_CALL_REQ, target->GetUserId());
  m_pGameDlg->InsertGameMessage("你正在呼叫%s！\n", target->GetPlayerName().c_str());
  m_pGameDlg->OnPlaySound(kSoundCalled);
}

void CPlayerListDlg::OnPlayerlistKickSpectator() {
  CGamePlayerInfo* target = AnchorPlayer(nullptr);
  if (!target || !m_pGameDlg) return;
  const CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();
  // Seat and level are read again at the time of the command, as a spectator may have sat down
  // while the menu was open.
  if (target->IsSeated() || (self && self->GetUserId() == target->GetUserId())) return;
  if (MemberLevel(self) < kVipKickLevel) return;
  SendUserRequest(m_pGameDesk, MSG_RS_VIP_KICK_SPECTATOR_REQ, target->GetUserId());
  // Shown as soon as the request is sent, without waiting for an answer.
  m_pGameDlg->InsertGameMessage("你把%s踢出本桌！\n", target->GetPlayerName().c_str());
}

void CPlayerListDlg::OnPlayerlistPresentRose() {
  DWORD id = 0;
  // The ID is used after a player was found for it, so nothing is sent for a row whose player has
  // left.
  if (AnchorPlayer(&id)) m_pGameDesk->SendPresentRose(id);
}

void CPlayerListDlg::OnPlayerlistPresentEgg() {
  DWORD id = 0;
  if (AnchorPlayer(&id)) m_pGameDesk->SendPresentEgg(id);
}

void CPlayerListDlg::OnPlayerlistAddFriend() {
  DWORD id = 0;
  if (AnchorPlayer(&id)) SendUserRequest(m_pGameDesk, MSG_RS_GAME_REQ_2204, id);
}

void CPlayerListDlg::OnPlayerlistAddBlackList() {
  DWORD id = 0;
  if (AnchorPlayer(&id)) SendUserRequest(m_pGameDesk, MSG_RS_GAME_REQ_2205, id);
}

void CPlayerListDlg::OnBtnWindowHide() {
  CWnd* parent = GetParent();
  if (parent) parent->PostMessage(WM_GAME_PLAYERLIST_HIDDEN);
  // The game window is told separately when it is not the parent, as for a list placed in another
  // window; the comparison keeps it from getting the message twice. Both are posted, so this
  // handler does not wait for them.
  if (m_pGameDlg && parent != m_pGameDlg) m_pGameDlg->PostMessage(WM_GAME_PLAYERLIST_HIDDEN);
  ShowWindow(SW_HIDE);
}
