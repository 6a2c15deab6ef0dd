// The desk view's seats: hit tests, the clicks on chairs, the ready and join
// buttons, the player menu's opening, and the room notices that answer them.
// UI thread, as the view.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/DeskPlayerMenu.h"
#include "game/lobby/DeskView.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallInputDeskPassword.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/PlayerRecords.h"
#include "game/skinui/BaseHallDialog.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"

namespace {

// A sit result as the player reads it. A null text means the code has no wording of its own, and
// the caller then puts the bare number into kSitSystemErrorText.
struct SitText {
  const char* text;
  UINT style;
};
// Codes 0 and 1 are settled in OnPlayerSitNotice before this is asked. A number without a case,
// such as 13, comes back with a null text.
SitText SitResultText(int code) {
  switch (code) {
    case 2:
    case 11:
      return {kSitNoSilverText, MB_OK};
    case 3:
      return {"对不起，您的积分不够，无法就座。", MB_OK};
    case 4:
      return {"检查防IP地址重复规则时发现了相同的IP，无法就座。", MB_OK};
    case 5:
      return {"有人在桌子中设置了逃跑率规则，无法就座。", MB_ICONINFORMATION};
    case 6:
      return {"有人在桌子中设置了网速过高规则，无法就座。", MB_ICONINFORMATION};
    case 7:
      return {"该位置已经有一个玩家在游戏了。", MB_ICONINFORMATION};
    case 8:
      return {"旁观错误：该位置必须有一个玩家才可旁观。", MB_ICONINFORMATION};
    case 9:
      return {"游戏已经开始，无法加入该桌子。", MB_ICONINFORMATION};
    case 10:
      return {"旁观错误：游戏尚未开始。", MB_ICONINFORMATION};
    case 12:
      return {"对不起，您的星豆不足，无法就座", MB_OK};
    case 14:
      return {"很抱歉，这个桌子上有人设置了限制同黑名单玩家同桌。", MB_ICONINFORMATION};
    case 16:
      return {"很抱歉,该游戏不允许旁观。", MB_ICONINFORMATION};
    default:
      return {nullptr, MB_OK};
  }
}

}  // namespace

// ---------------------------------------------------------------- hit tests

CPoint CDeskView::ToView(CPoint client) {
  // OnPrepareDC gives the context the view's scroll origin, so DPtoLP turns a client point into
  // the view coordinates in which m_layouts is kept. Without it, hits would be wrong as soon as
  // the view is scrolled.
  CClientDC dc(this);
  OnPrepareDC(&dc);
  dc.DPtoLP(&client);
  return client;
}

// The keys of m_layouts are desk indexes plus one, and the result numbers the chairs through the
// whole room. With 4 chairs per desk, chair 1 under key 3 is desk 2 and gives 2 * 4 + 1 = 9; the
// callers get both back by 9 / 4 = 2 and 9 % 4 = 1. Until a full drawing has recorded the layouts,
// nothing is hit.
int CDeskView::HitTestChair(CPoint point) {
  CHallRoomInfo* room = Room();
  if (!room || room->m_bigDesk) return -1;
  for (const auto& [key, layout] : m_layouts) {
    if (!CRect(layout.desk).PtInRect(point)) continue;
    const int deskIndex = key - 1;
    const int chairs = static_cast<int>(room->GetChairsPerDesk());
    int hit = -1;
    for (int c = 0; c < chairs; ++c)
      if (CRect(layout.chairs[c]).PtInRect(point)) hit = c;
    CHallDeskInfo* desk = room->GetDesk(deskIndex);
    // Also runs when the point is on the desk but on no chair, with -1 as the hovered chair. Each
    // such hit test, from a click as well as from the mouse moving, invalidates the view.
    if (desk && (hit < 0 || !desk->m_seated[hit])) {
      HighlightChair(desk, hit, layout);
      Invalidate(FALSE);
    }
    return hit < 0 ? -1 : deskIndex * chairs + hit;
  }
  return -1;
}

BOOL CDeskView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  if (nHitTest != HTCLIENT) return CScrollView::OnSetCursor(pWnd, nHitTest, message);
  CPoint at;
  ::GetCursorPos(&at);
  ScreenToClient(&at);
  // Taken chairs count too, so the hand shows over a seated player as well as over an empty seat.
  const bool chair = HitTestChair(ToView(at)) >= 0;
  ::SetCursor(chair && m_handCursor ? m_handCursor : ::LoadCursor(nullptr, IDC_ARROW));
  // TRUE ends the cursor handling here, so that default processing does not replace the cursor
  // just set.
  return TRUE;
}

// ---------------------------------------------------------------- clicks

void CDeskView::OnLButtonDown(UINT nFlags, CPoint point) {
  SetFocus();
  CHallRoomInfo* room = Room();
  if (!room || room->GetDeskServer() || (g_pHallGlobal && g_pHallGlobal->m_nHallState == kHallStateInMatchQueue))
    return;
  const int chair = HitTestChair(ToView(point));
  const int chairs = static_cast<int>(room->GetChairsPerDesk());
  // The test of chairs guards the division here and the remainder below against a room with no
  // chairs per desk.
  CHallDeskInfo* desk = chair >= 0 && chairs > 0 ? room->GetDesk(chair / chairs) : nullptr;
  if (desk) {
    CRoomPlayer* seated = desk->m_seated[chair % chairs];
    const WORD number = static_cast<WORD>(chair);
    if (!seated) {
      // An empty chair asks for a seat with flag 1, but only once CheckDesk agrees. The taken
      // chairs below send flag 0.
      if (room->CheckDesk(chair / chairs, TRUE)) {
        room->SendSitRequest(number, 1, nullptr);
        // Stays set until the answer arrives: OnPlayerSitNotice clears it through EndWaitCursor.
        m_waitCursor = true;
      }
    } else if (seated == room->GetOwnPlayer()) {
      if (desk->m_playing) {
        room->SendSitRequest(number, 0, nullptr);
        HideReadyButton();
        m_waitCursor = true;
      } else {
        // The own chair at a desk that is not playing means standing up. In a room with a match id
        // the button is hidden but no request goes out.
        HideReadyButton();
        if (!room->GetRoom() || room->GetRoom()->matchId == 0) CDeskPlayerMenu::SendToRoom(MSG_RS_STAND_UP, 0);
      }
    } else if (desk->m_playing) {
      room->SendSitRequest(number, 0, nullptr);
      HideReadyButton();
      m_waitCursor = true;
    }
    if (m_waitCursor) ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  }
  CScrollView::OnLButtonDown(nFlags, point);
}

void CDeskView::OnReadyButton() {
  // Hidden before the request goes out, so a second click cannot send it twice.
  HideReadyButton();
  if (Room()) CDeskPlayerMenu::SendToRoom(MSG_RS_READY, 0);
}

void CDeskView::OnJoinButton() {
  if (CHallRoomInfo* room = Room()) room->SendSitRequest(0, 1, nullptr);
}

void CDeskView::HideReadyButton() {
  if (m_readyButton.GetSafeHwnd()) m_readyButton.ShowWindow(SW_HIDE);
}

void CDeskView::EndWaitCursor() {
  // Without a pending request the cursor is left as it is, since notices also come while the mouse
  // shows something else.
  if (!m_waitCursor) return;
  m_waitCursor = false;
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

// ---------------------------------------------------------------- the player menu

void CDeskView::OnRButtonUp(UINT nFlags, CPoint point) {
  CHallRoomInfo* room = Room();
  if (!IsHallMainWindow() || !room) return;
  const int chair = HitTestChair(ToView(point));
  const int chairs = static_cast<int>(room->GetChairsPerDesk());
  CHallDeskInfo* desk = chair >= 0 && chairs > 0 ? room->GetDesk(chair / chairs) : nullptr;
  CRoomPlayer* target = desk ? desk->m_seated[chair % chairs] : nullptr;
  // Empty chairs and points beside the chairs leave target null and open no menu.
  if (target) m_playerMenu.Show(target, this);
  CScrollView::OnRButtonUp(nFlags, point);
}

// ---------------------------------------------------------------- room notices

void CDeskView::OnRecievedMessage(msg_header* msg, int size, void* a, void* b) {
  // Each case gathers the desks it touched in redraw, and the single RedrawDesks at the end
  // repaints them. A case that returns instead of breaking skips that repaint.
  CHallRoomInfo* room = Room();
  if (!room || !msg || size < static_cast<int>(tavolex::kMsgHeaderSize)) return;
  const intptr_t p1 = reinterpret_cast<intptr_t>(a);
  const intptr_t p2 = reinterpret_cast<intptr_t>(b);
  tavolex::MsgReader r(reinterpret_cast<const BYTE*>(msg), size);
  const WORD id = r.U16(2);
  std::vector<int> redraw;
  switch (id) {
    case MSG_RS_PLAYER_SIT:
      OnPlayerSitNotice(msg, size, p1, p2, redraw);
      // The notice may have shown a dialog, during which the room can change. The gathered desk
      // numbers belong to the old room, so they are dropped; the old pointer is only compared
      // here.
      if (Room() != room) return;
      break;
    case MSG_RS_KICKED_FROM_DESK:
      OnKickedNotice(msg, size);
      return;
    case MSG_RS_PLAYER_READY: {
      CRoomPlayer* own = room->GetOwnPlayer();
      // The uin fills bytes 4 to 7, hence the size of 8. Other players' ready notices leave the
      // button alone but still reach RedrawDesks, with an empty list.
      if (size >= 8 && own && r.U32(4) == own->m_info.uin) HideReadyButton();
      break;
    }
    case MSG_LOCAL_LOCATE_PLAYER: {
      // The desk marked before is queued and unmarked ahead of the search, so it is repainted even
      // if the player is not found.
      if (m_currentDesk != -1) {
        redraw.push_back(m_currentDesk);
        m_currentDesk = -1;
      }
      CRoomPlayer* player = room->FindPlayer(static_cast<uint32_t>(p1));
      if (!player) break;
      if (!player->m_pDesk) return;
      const int desk = GetPlayerDeskIndex(player);
      ShowDesk(desk);
      redraw.push_back(desk);
      break;
    }
    case MSG_LOCAL_DESK_CHANGED: {
      const int d = static_cast<int>(p1);
      ShowDesk(d);
      if (d != -1) redraw.push_back(d);
      break;
    }
    case MSG_LOCAL_DESK_PLAYER_CHANGED: {
      const int d = static_cast<int>(p1);
      if (d == m_currentDesk) m_currentDesk = -1;
      if (d == -1) break;
      // At least 1, because the remainder below divides by it. With 3 desks per row and 10 desks,
      // a change at desk 4 repaints 4, 1, 7, 3 and 5: the desk and its neighbours above, below,
      // left and right.
      const int perRow = std::max(1, m_desksPerRow);
      const int count = room->GetDeskCount();
      redraw.push_back(d);
      redraw.push_back(d - perRow);
      if (d + perRow < count) redraw.push_back(d + perRow);
      if (d % perRow > 0) redraw.push_back(d - 1);
      if (d + 1 < count) redraw.push_back(d + 1);
      break;
    }
    case MSG_LOCAL_DESK_ITEM_CHANGED:
      if (static_cast<int>(p1) != -1) redraw.push_back(static_cast<int>(p1));
      break;
    default:
      return;
  }
  RedrawDesks(redraw);
}

void CDeskView::OnPlayerSitNotice(msg_header* msg, int size, intptr_t p1, intptr_t p2, std::vector<int>& redraw) {
  CHallRoomInfo* room = Room();
  // A nonzero p2 announces a seat taken, with the desk counted from one in p1. With p2 zero the
  // message itself carries the result of a sit request.
  if (p2 != 0) {
    const int desk = static_cast<int>(p1) - 1;
    if (!room->m_quickStart && m_readyButton.GetSafeHwnd()) {
      CPoint pos = GetReadyButtonPos(desk);
      CClientDC dc(this);
      OnPrepareDC(&dc);
      // The position is in view coordinates while MoveWindow wants client ones, so this is the
      // reverse of ToView.
      dc.LPtoDP(&pos);
      CRect rect;
      m_readyButton.GetWindowRect(&rect);
      m_readyButton.MoveWindow(pos.x, pos.y, rect.Width(), rect.Height());
      m_readyButton.ShowWindow(SW_SHOW);
      m_readyButton.EnableWindow(TRUE);
    }
    EndWaitCursor();
    redraw.push_back(desk);
    return;
  }
  EndWaitCursor();
  tavolex::MsgReader r(reinterpret_cast<const BYTE*>(msg), size);
  const int code = size > 4 ? r.U8(4) : 0;
  const BYTE seated = size > 6 ? r.U8(6) : 0;
  // The chair lies in bytes 7 and 8, so a message must have at least 9 bytes before it is read.
  const WORD chair = size > 8 ? r.U16(7) : 0;
  if (code == 0) {
    if (g_pHallGlobal) g_pHallGlobal->m_nHallState = kHallStateSeated;
    const int chairs = static_cast<int>(room->GetChairsPerDesk());
    if (chairs > 0) redraw.push_back(chair / chairs);
    return;
  }
  // Taken before any dialog opens: a modal dialog keeps dispatching messages, and the room may be
  // deleted meanwhile. The token tells this without touching the room.
  std::weak_ptr<bool> alive = room->Liveness();
  if (code == 1) {
    CHallInputDeskPassword dlg(this);
    const INT_PTR answer = dlg.DoModal();
    const std::string password = dlg.GetPassword();
    if (answer == IDOK && !alive.expired() && password.size() <= static_cast<size_t>(kDeskPasswordSize)) {
      // Zeroed first, so a shorter password is padded to the fixed size. The length test above
      // keeps the copy inside the buffer, and a longer password is not sent.
      BYTE buffer[kDeskPasswordSize] = {};
      std::memcpy(buffer, password.data(), password.size());
      room->SendSitRequest(chair, seated, buffer);
    }
  } else {
    const SitText text = SitResultText(code);
    if (text.text)
      AfxMessageBox(text.text, text.style);
    else
      AfxMessageBox(DeskFormat(kSitSystemErrorText, code).c_str(), MB_OK);
  }
  // A room that has gone or been replaced may have taken this view with it, so no member is
  // touched after that.
  if (alive.expired() || Room() != room) return;
  HideReadyButton();
}

void CDeskView::OnKickedNotice(msg_header* msg, int size) {
  if (size != 8) return;
  HideReadyButton();
  // Stays disabled until a later seat announcement in OnPlayerSitNotice enables it again.
  if (m_readyButton.GetSafeHwnd()) m_readyButton.EnableWindow(FALSE);
  tavolex::MsgReader r(reinterpret_cast<const BYTE*>(msg), size);
  CHallRoomInfo* room = Room();
  CRoomPlayer* kicker = room ? room->FindPlayer(r.U32(4)) : nullptr;
  // The text needs the kicker's desk and name. If he has left the room or his desk, the button is
  // still hidden but no message appears.
  if (!kicker || !kicker->m_pDesk) return;
  const std::string text = DeskFormat(kKickedFromDeskText, GetPlayerDeskIndex(kicker) + 1, GetPlayerName(kicker).c_str(),
                                  static_cast<int>(kicker->m_info.uin));
  MessageBox(text.c_str(), "Xolvane - 提示", MB_ICONINFORMATION);
}
