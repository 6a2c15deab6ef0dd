// The dice game's table window: Tablekit's window with the game's desk drawn
// in it: four chair areas (the player's name, whether he is ready, his die),
// the "准备" area and the own die. A click on "准备" outside a round says the
// own player is ready; a click on the own die in a round throws it. When a
// round ends the window shows the winner in a modeless result dialog.
//
// Lives on the game's UI thread; created by CreateGameDesk and bound to its
// desk, destroyed with the game (its final destruction deletes the desk).
#pragma once

#include "game/tablebase/BaseGameDlg.h"

class CDiceDesk;
class CDiceOverDlg;

class CDiceDlg : public CBaseGameDlg {
 public:
  explicit CDiceDlg(CDiceDesk* desk);
  ~CDiceDlg() override;

  // Shows the result of the round just ended; winner is a chair.
  void ShowResult(int winner);
  CDiceOverDlg* GetOverDlg() const { return m_pOverDlg; }
  // The result dialog tells its window that it goes.
  void OverDlgGone(CDiceOverDlg* dlg);

  // The chair area of relative position `pos` and the die inside it, in desk
  // coordinates.
  static RECT AreaRect(int pos);
  static RECT AreaDieRect(int pos);
  // The relative position of a chair (the own chair is 0).
  int PositionOf(int chair) const;

 protected:
  void DrawGameDesk(CDC* dc) override;
  void CreateAVWindow() override;
  void OnDeskLButtonDown(UINT flags, CPoint point) override;
  void OnDestroy() override;

 private:
  CDiceDesk* Desk() const;
  // Where the desk's coordinates start in the point the window hands over:
  // a window of seat panels gives the desk the whole client area.
  CPoint DeskOrigin() const;
  void DrawDie(CDC* dc, const RECT& rc, int value, COLORREF face);

  CDiceOverDlg* m_pOverDlg = nullptr;
};
