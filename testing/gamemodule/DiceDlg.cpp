/*
 * Draws the table in desk coordinates and turns clicks on it into throws and ready messages.
 * Chairs are placed by their position relative to the own chair, which PositionOf works out.
 * DeskOrigin ties desk and window coordinates together: drawing adds it, hit testing subtracts it.
 * The state of the round is read from the desk at each paint; the window adds only a pointer to
 * the result dialog, which the dialog clears as it goes.
 */
#include "testing/gamemodule/DiceDlg.h"

#include "game/tablebase/GameAvDlg.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "testing/gamemodule/DiceDesk.h"
#include "testing/gamemodule/DiceOverDlg.h"

using namespace gamedice;

namespace {

bool Inside(const RECT& rc, CPoint p) { return p.x >= rc.left && p.x < rc.right && p.y >= rc.top && p.y < rc.bottom; }

// Pip places of each value on a 3 x 3 grid, row by row.
constexpr bool kPips[7][9] = {
    {},
    {0, 0, 0, 0, 1, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 1, 0, 0, 0, 1},
    {1, 0, 1, 0, 0, 0, 1, 0, 1},
    {1, 0, 1, 0, 1, 0, 1, 0, 1},
    {1, 0, 1, 1, 0, 1, 1, 0, 1},
};

}  // namespace

CDiceDlg::CDiceDlg(CDiceDesk* desk) : CBaseGameDlg(desk) {}

CDiceDlg::~CDiceDlg() {
  // Deleted without being destroyed first (its desk going): the result dialog
  // must not outlive the window it reports to.
  if (m_pOverDlg) m_pOverDlg->DestroyWindow();
}

// Can be null, so callers test the result before using it.
CDiceDesk* CDiceDlg::Desk() const { return static_cast<CDiceDesk*>(GetGameDesk()); }

RECT CDiceDlg::AreaRect(int pos) {
  const int p = ((pos % kChairs) + kChairs) % kChairs;
  return RECT{kAreaX[p], kAreaY[p], kAreaX[p] + kAreaWidth, kAreaY[p] + kAreaHeight};
}

RECT CDiceDlg::AreaDieRect(int pos) {
  const RECT a = AreaRect(pos);
  return RECT{a.left + kAreaDieX, a.top + kAreaDieY, a.left + kAreaDieX + kAreaDieSize,
              a.top + kAreaDieY + kAreaDieSize};
}

// With four chairs and own chair 2, chair 1 gives (1 - 2) % 4 = -1, then (-1 + 4) % 4 = 3; kChairs
// is added because % keeps the sign. Without a seat of one's own, chair c is simply at position c.
int CDiceDlg::PositionOf(int chair) const {
  const CDiceDesk* desk = Desk();
  const CGamePlayerInfo* self = desk ? desk->GetSelfInfo() : nullptr;
  const int own = self && self->IsSeated() ? self->GetChairInDesk() % kChairs : 0;
  return ((chair - own) % kChairs + kChairs) % kChairs;
}

void CDiceDlg::DrawDie(CDC* dc, const RECT& rc, int value, COLORREF face) {
  const int w = rc.right - rc.left;
  dc->FillSolidRect(&rc, face);
  dc->Draw3dRect(&rc, kPipColour, kPipColour);
  // Leaves a blank face for 0 and keeps the index into kPips in range.
  if (value < 1 || value > 6) return;
  const int pip = w / 6;
  for (int i = 0; i < 9; ++i) {
    if (!kPips[value][i]) continue;
    // The middle of the pip's column, in sixths of the width: a die 60 wide has pips at 10, 30 and
    // 50. The rows use the width too, so the rectangle has to be square.
    const int cx = rc.left + w * (1 + 2 * (i % 3)) / 6;
    const int cy = rc.top + w * (1 + 2 * (i / 3)) / 6;
    dc->FillSolidRect(cx - pip / 2, cy - pip / 2, pip, pip, kPipColour);
  }
}

CPoint CDiceDlg::DeskOrigin() const {
  return m_bShowModle ? CPoint(m_rcDesk.left, m_rcDesk.top) : CPoint(0, 0);
}

void CDiceDlg::CreateAVWindow() {
  CBaseGameDlg::CreateAVWindow();
  // Tablekit leaves the panels at the window's corner: each goes to a corner
  // of the desk, clear of the chair areas, the own one bottom left.
  const CRect desk(m_rcDesk);
  for (int chair = 0; chair < kChairs; ++chair) {
    CGameAvDlg* panel = m_pGameAvDlg[chair];
    if (!panel || !panel->GetSafeHwnd()) continue;
    CRect r;
    panel->GetWindowRect(&r);
    const int pos = PositionOf(chair);
    // Positions go round the desk from the bottom left: 0, then 1 bottom right, 2 top right, 3 top
    // left.
    const bool right = pos == 1 || pos == 2;
    const bool bottom = pos == 0 || pos == 1;
    const int x = right ? desk.right - kPanelMargin - r.Width() : desk.left + kPanelMargin;
    const int y = bottom ? desk.bottom - kPanelMargin - r.Height() : desk.top + kPanelMargin;
    panel->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CDiceDlg::DrawGameDesk(CDC* dc) {
  CDiceDesk* desk = Desk();
  if (!dc || !desk) return;
  const CPoint origin = DeskOrigin();
  dc->OffsetViewportOrg(origin.x, origin.y);
  const bool round = desk->IsInGameStart() != FALSE;
  for (int chair = 0; chair < kChairs && chair < desk->GetPlayerPerDesk(); ++chair) {
    const int pos = PositionOf(chair);
    const RECT area = AreaRect(pos);
    dc->FillSolidRect(&area, kAreaColour);
    dc->Draw3dRect(&area, kAreaBorder, kAreaBorder);
    const CGamePlayerInfo* p = desk->GetPlayerInfoByChair(static_cast<DWORD>(chair));
    if (!p) {
      dc->TextOut(area.left + kNameX, area.top + kNameY, CString("(空位)"));
      continue;
    }
    dc->TextOut(area.left + kNameX, area.top + kNameY, CString(p->GetPlayerName().c_str()));
    if (!round && p->IsReady()) dc->TextOut(area.left + kNameX, area.top + kReadyLineY, CString("已准备"));
    DrawDie(dc, AreaDieRect(pos), desk->ValueOf(chair), desk->ValueOf(chair) ? kDieColour : kNoDieColour);
  }

  // The own die: framed while it can be thrown.
  const CGamePlayerInfo* self = desk->GetSelfInfo();
  const int own = self && self->IsSeated() ? self->GetChairInDesk() % kChairs : -1;
  const int ownValue = own >= 0 ? desk->ValueOf(own) : 0;
  const bool throwable = round && own >= 0 && !desk->HasThrown();
  if (throwable) {
    // Filled before the die and 4 larger on each side, so that the die painted over it leaves a
    // border of 4.
    const RECT frame{kOwnDie.left - 4, kOwnDie.top - 4, kOwnDie.right + 4, kOwnDie.bottom + 4};
    dc->FillSolidRect(&frame, kOwnDieFrame);
  }
  // Between the throw and its notice the value is still 0 and the die no longer throwable, so it
  // is blank in kNoDieColour.
  DrawDie(dc, kOwnDie, ownValue, ownValue || throwable ? kDieColour : kNoDieColour);

  // "准备": live only outside a round while the own player is not ready.
  const bool canReady = !round && self && self->IsSeated() && !self->IsReady();
  dc->FillSolidRect(&kReadyArea, canReady ? kReadyColour : kReadyOffColour);
  RECT text = kReadyArea;
  dc->DrawText(CString("准备"), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The shift is relative, so without undoing it later drawing on this dc would be displaced.
  dc->OffsetViewportOrg(-origin.x, -origin.y);
}

void CDiceDlg::OnDeskLButtonDown(UINT, CPoint point) {
  CDiceDesk* desk = Desk();
  if (!desk) return;
  const CPoint origin = DeskOrigin();
  // The shift of DrawGameDesk backwards: with the origin at (100, 50), a click at (130, 70)
  // becomes (30, 20).
  point.x -= origin.x;
  point.y -= origin.y;
  if (Inside(kOwnDie, point)) {
    // Redrawn at once so that the frame goes without waiting for the move notice.
    if (desk->Throw()) desk->UpdateDeskDraw(nullptr);
    return;
  }
  // Tablekit sends ready only while the own flag is clear.
  if (Inside(kReadyArea, point) && !desk->IsInGameStart()) desk->SendPlayerReady();
}

void CDiceDlg::ShowResult(int winner) {
  CDiceDesk* desk = Desk();
  // A winner of -1, or a chair whose player has left, ends in an empty name.
  const CGamePlayerInfo* p = desk && winner >= 0 ? desk->GetPlayerInfoByChair(static_cast<DWORD>(winner)) : nullptr;
  // Destroying the old dialog deletes it, and its destructor clears m_pOverDlg through
  // OverDlgGone, so this comes before the new pointer is stored.
  if (m_pOverDlg) m_pOverDlg->DestroyWindow();
  auto* dlg = new CDiceOverDlg(this, CString(p ? p->GetPlayerName().c_str() : ""));
  if (!dlg->Create(IDD_GAME_OVER, this)) {
    delete dlg;
    return;
  }
  m_pOverDlg = dlg;
  dlg->ShowWindow(SW_SHOW);
}

void CDiceDlg::OverDlgGone(CDiceOverDlg* dlg) {
  // Only the dialog on record clears the pointer; one that was never stored leaves it alone.
  if (m_pOverDlg == dlg) m_pOverDlg = nullptr;
}

void CDiceDlg::OnDestroy() {
  // The result dialog goes first, while the desk it reports to still exists.
  if (m_pOverDlg) m_pOverDlg->DestroyWindow();
  CBaseGameDlg::OnDestroy();
}
