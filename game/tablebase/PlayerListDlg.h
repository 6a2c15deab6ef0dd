// The table window's player list: a skinned child window around a report
// list with one row per seated player and spectator, its columns chosen by
// the room's type, and the player menu on a right click (call, remove a
// spectator, presents, friend). A click on a row shows that player in the
// information panel.
//
// UI thread; the game window creates it once and owns it.
#pragma once

#include <QImage>
#include <map>

#include "game/tablebase/BmpButton.h"
#include "include/tavolex/SkinListCtrl.h"
#include "platform/ui/Dialog.h"

class CBaseGameDlg;
class CBaseGameDesk;
class CColorMenu;
class CGamePlayerInfo;

constexpr UINT IDD_PLAYER_LIST = 6013;
constexpr UINT IDC_PLAYER_LIST_PLAYERS = 6004;
constexpr UINT IDC_PLAYER_LIST_CLOSE = 7600;
// The list's row operations and column operations.
constexpr DWORD kPlayerRowAdd = 0;
constexpr DWORD kPlayerRowRemove = 1;
constexpr DWORD kPlayerRowRefresh = 2;
constexpr int kPlayerListRemoved = 1;
constexpr DWORD kPlayerColumnInsert = 3;
constexpr DWORD kPlayerColumnRemove = 4;
constexpr DWORD kPlayerColumnWidth = 5;
// Column kinds: what a column shows.
enum PlayerColumnKind : DWORD {
  kColumnId = 0,
  kColumnName = 1,
  kColumnGender = 2,
  kColumnSilver = 3,
  kColumnWealthLevel = 4,
  kColumnWatched = 5,
  kColumnScore = 6,
  kColumnScoreLevel = 7,
  kColumnExperience = 8,
  kColumnWins = 9,
  kColumnWinRate = 10,
  kColumnDraws = 11,
  kColumnLosses = 12,
  kColumnFlights = 13,
  kColumnFleeRate = 14,
  kColumnSecondCurrency = 15,
  kColumnSecondLevel = 16,
};

class CPlayerListCtrl : public CSkinListCtrl {
 public:
  // Attaches the scroll bar skin, selects whole rows and, only when the
  // header picture loads, shows it and makes the default columns.
  void Initialize(CSkinScrollBar* scrollBar, CString headerPicture);
  // Insert (3) column `kind` at index `value`, remove (4) it (value
  // non-zero), set its width (5) to `value` pixels.
  void UpdatePlayerColumn(DWORD kind, DWORD value, DWORD operation);
  // Add (0), remove (1) or refresh (2) the player's row.
  void UpdatePlayerList(CGamePlayerInfo* player, DWORD operation);
  // Column index of a kind, -1 when the list has no such column.
  int ColumnOf(DWORD kind) const;

  CBitmap m_bmpHeader;
  std::map<DWORD, DWORD> m_mapColumns;

 private:
  CString GetColumnText(DWORD kind);
  CString GetPlayerInfoText(DWORD kind, CGamePlayerInfo* player);
  int GetPlayerIndex(CGamePlayerInfo* player);
  // Widens the ID column, never narrows it, until `id` shows whole.
  void FitIdColumn(const CString& id);
};

class CPlayerListDlg : public CDialog {
 public:
  explicit CPlayerListDlg(CBaseGameDlg* parent);
  CPlayerListDlg(UINT templateId, CWnd* parent = nullptr);
  ~CPlayerListDlg() override;

  // Takes the desk and the skin folder from the game window.
  void SetParentPoint();
  void UpdatePlayerList(CGamePlayerInfo* player, DWORD operation);

  CString m_strSkinPath;
  int m_nWidth = 0, m_nHeight = 0;
  QImage* m_pBkImage = nullptr;
  CPlayerListCtrl m_listPlayers;
  CBmpButton m_btnClose;
  RECT m_rcList{0, 0, 0, 0};
  CBaseGameDlg* m_pGameDlg = nullptr;
  CBaseGameDesk* m_pGameDesk = nullptr;
  DWORD m_bPopup = 0;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnNMClickListPlayers(NMHDR* nm, LRESULT* result);
  void OnNMRclickListPlayers(NMHDR* nm, LRESULT* result);
  LRESULT OnRBnClicked(WPARAM wParam, LPARAM lParam);
  void OnPlayerlistCall();
  void OnPlayerlistKickSpectator();
  void OnPlayerlistPresentRose();
  void OnPlayerlistPresentEgg();
  void OnPlayerlistAddFriend();
  void OnPlayerlistAddBlackList();
  void OnBtnWindowHide();
  void PreSubclassWindow() override;
  void OnOK() override {}
  void OnCancel() override { OnOK(); }

 private:
  void Register();
  // The player of the row at the selection anchor, null when the desk has
  // no record of him; his id in *userId.
  CGamePlayerInfo* AnchorPlayer(DWORD* userId);
  CGamePlayerInfo* RowPlayer(int row, DWORD* userId);
  // Shows the row's player in the information panel; FALSE when he left.
  BOOL SelectRow(int row);
  // Opens the player menu for the row; FALSE when its player left.
  BOOL OpenMenu(int row);

  CColorMenu* m_pTrackedMenu = nullptr;
};
