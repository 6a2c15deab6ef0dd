// CGameCaclDlg: the modeless dialog that shows, after a game, each player's
// chip and silver changes as the room server reported them. One per room
// connection, made on first use by ShowGameCaclDlg and deleted with the
// room connection. UI thread.
#pragma once

#include "game/lobby/RoomWindows.h"
#include "game/skinui/BaseHallDialog.h"
#include "platform/ui/Gdi.h"

class CHallRoomInfo;

constexpr UINT IDD_GAME_CACL = 166;
// The rows' distance.
constexpr int kGameCaclRowHeight = 20;

class CGameCaclDlg : public CBaseHallDialog {
 public:
  explicit CGameCaclDlg(CWnd* parent = nullptr);
  ~CGameCaclDlg() override;

  // Replaces the rows shown.
  void SetRows(const GameResultRows& rows) { m_rows = rows; }
  const GameResultRows& GetRows() const { return m_rows; }

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  CFont m_font;
  GameResultRows m_rows;
};

// Shows `rows` in the room's result dialog, made on first use and kept with
// the room connection; what the main window does for the room handlers.
void ShowGameCaclDlg(CHallRoomInfo* room, const GameResultRows& rows);
