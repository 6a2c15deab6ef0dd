/*
 * Drives a room view in which the server picks the desk: a click asks for a seat, and the chairs,
 * tip and players are painted mostly by functions exported from the game's own module. Room
 * notices change m_phase, the tip and the playing flag, and the next OnDraw turns that state into
 * pixels. The module's function pointers are null until LoadGameModule fills them, so hit tests
 * and painting check them first. The room is not stored: handlers look it up when they run and do
 * without it when there is none.
 */
#include "game/lobby/AntiCheatingView.h"

#include <QPainter>
#include <cstdio>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/DeskViewShows.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/PlayerRecords.h"
#include "game/skinui/BaseHallDialog.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"

namespace {

constexpr int kCountdownStart = 30;
// FF_SWISS of the font families.
constexpr BYTE kSwissFamily = 0x20;
// The loading picture's top, below the client's top.
constexpr int kAnimationTop = 100;

// The format must hold exactly one %s. snprintf bounds the result, so a very long game name is cut
// at 511 bytes instead of overrunning the buffer.
std::string Named(const char* format, const std::string& name) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, name.c_str());
  return buffer;
}

// The sit results this view explains; 0 and 1 are handled apart.
const char* SitText(int code, UINT* style) {
  *style = MB_OK;
  // Two switches split the codes by box style: this one keeps plain MB_OK, the next adds the
  // information icon. A code in neither, such as 12, puts the style back to MB_OK and returns
  // null, which tells the caller to show the number itself.
  switch (code) {
    case 2:
    case 11:
      return "对不起，您的银子不够，无法就座。";
    case 3:
      return "对不起，您的积分不够，无法就座。";
    case 4:
      return "检查防IP地址重复规则时发现了相同的IP，无法就座。";
    default:
      break;
  }
  *style = MB_ICONINFORMATION;
  switch (code) {
    case 5:
      return "有人在桌子中设置了逃跑率规则，无法就座。";
    case 6:
      return "有人在桌子中设置了网速过高规则，无法就座。";
    case 7:
      return "该位置已经有一个玩家在游戏了。";
    case 8:
      return "旁观错误：该位置必须有一个玩家才可旁观。";
    case 9:
      return "游戏已经开始，无法加入该桌子。";
    case 10:
      return "旁观错误：游戏尚未开始。";
    case 14:
      return "很抱歉，这个桌子上有人设置了限制同黑名单玩家同桌。";
    case 16:
      return "很抱歉,该游戏不允许旁观。";
    default:
      *style = MB_OK;
      return nullptr;
  }
}

}  // namespace

// The player menu is owner-drawn, so its measure and draw messages arrive at this view and are
// handed on. Each menu command gets its own handler, with the command captured by value because
// the loop variable changes.
CAntiCheatingView::CAntiCheatingView() {
  OnMessage(WM_MEASUREITEM, [this](WPARAM, LPARAM l) { return CDeskPlayerMenu::OnMeasureItem(this, l); });
  OnMessage(WM_DRAWITEM, [this](WPARAM, LPARAM l) { return CDeskPlayerMenu::OnDrawItem(this, l); });
  for (UINT command : CDeskPlayerMenu::Commands()) OnCommand(command, [this, command] { m_playerMenu.Run(command); });
}

CAntiCheatingView::~CAntiCheatingView() {
  // The window goes first, while this object is still this view.
  if (GetSafeHwnd()) DestroyWindow();
  UnregisterAll();
  // The module goes last: OnDraw calls straight into it, so the window that could still paint must
  // be gone before its code is unloaded.
  if (m_module) ::FreeLibrary(m_module);
  m_module = nullptr;
}

CHallRoomInfo* CAntiCheatingView::Room() {
  return g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
}

// Notices are registered in this room's own registry, so those of another room do not arrive here.
// Without a room nothing is registered and no skin is read, which leaves the header's default
// colours.
void CAntiCheatingView::OnInitialUpdate() {
  CHallRoomInfo* room = Room();
  if (room) {
    for (WORD id : {MSG_RS_PLAYER_SIT, MSG_RS_PLAYER_READY, MSG_RS_ANTICHEAT_STATE, MSG_LOCAL_DESK_PLAYER_CHANGED})
      RegisterMessage(id, room->GetNotifierRegistry());
  }
  if (Room()) ReadSkin();
}

// Can run again after a skin change: the colour is read anew, each picture is replaced, and the
// font is created only once.
void CAntiCheatingView::ReadSkin() {
  if (!g_pHallSkin) {
    AfxMessageBox(kAntiSkinFailedText);
    return;
  }
  char value[1024] = {};
  ::GetPrivateProfileStringA("AntiCheatingView", "BKColor", "", value, sizeof value,
                             g_pHallSkin->GetSkinIniPath().c_str());
  int r = 0, g = 0, b = 0;
  // All three numbers must parse or the present colour stays. "RGB(10,20,30)" yields 3 and is
  // taken; "10,20,30" yields 0 and is ignored.
  if (value[0] && std::sscanf(value, "RGB(%d,%d,%d)", &r, &g, &b) == 3) m_background = RGB(r, g, b);
  if (!m_font.GetSafeHandle())
    m_font.CreateFont(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, kSwissFamily, "Verdana");
  const char* names[5] = {"LoadBK.png", "Loading1.png", "Loading2.png", "Loading3.png", "Loading4.png"};
  for (int i = 0; i < 5; ++i) {
    // Emptying the slot first leaves a null image when the path cannot be converted. OnDraw tests
    // for null before it draws a picture.
    m_pictures[i] = QImage();
    std::string native;
    if (plat::NativePath(g_pHallSkin->GetSkinFilePath(names[i]), native))
      m_pictures[i].load(QString::fromUtf8(native.c_str()));
  }
  m_handCursor = ::LoadCursor(nullptr, IDC_HAND);
  CRect client;
  GetClientRect(&client);
  m_clientWidth = client.Width();
  m_clientHeight = client.Height();
}

// Needs a room, a server connection and a main window, and fails silently without them. Later
// failures show a box and return FALSE at the first missing export.
BOOL CAntiCheatingView::LoadGameModule() {
  CHallRoomInfo* room = Room();
  if (!room || !g_pCharServerConnection || !AfxGetMainWnd()) return FALSE;
  const BYTE gameId = room->GetRoom()->gameId;
  const std::string name = g_pCharServerConnection->GetGameName(gameId);
  m_modulePath = g_pCharServerConnection->GetGameModulePath(gameId);
  if (m_module) ::FreeLibrary(m_module);
  m_module = ::LoadLibrary(m_modulePath.c_str());
  if (!m_module) {
    AfxMessageBox(Named("加载游戏%s失败", name).c_str());
    return FALSE;
  }
  struct Export {
    void** slot;
    const char* symbol;
    std::string failure;
  };
  // Each row pairs a typed function pointer, seen as void**, with its export name and failure
  // text, so one loop can fill pointers of six different types. A new export needs a member and a
  // row here.
  const Export exports[] = {
      {reinterpret_cast<void**>(&m_drawAntiChair), tavolex::kDrawAntiChair, Named("获取%sDrawAntiChair失败", name)},
      {reinterpret_cast<void**>(&m_getChairRect), tavolex::kGetChairRect, Named("获取%sGetChairRect失败", name)},
      {reinterpret_cast<void**>(&m_getGameDeskRect), tavolex::kGetGameDeskRect, Named("获取%sGetGameDeskRect失败", name)},
      {reinterpret_cast<void**>(&m_drawDeskPlayerInfo), tavolex::kDrawDeskPlayerInfo,
       Named("获取%sDrawDeskPlayerInfo失败", name)},
      {reinterpret_cast<void**>(&m_drawAntiCheating), tavolex::kDrawAntiCheating, "绘制防作弊系统接口失败"},
      {reinterpret_cast<void**>(&m_drawAntiCheatingTip), tavolex::kDrawAntiCheatingTip, "绘制防作弊系统提示信息接口失败"},
  };
  for (const Export& e : exports) {
    *e.slot = reinterpret_cast<void*>(::GetProcAddress(m_module, e.symbol));
    if (!*e.slot) {
      AfxMessageBox(e.failure.c_str());
      return FALSE;
    }
  }
  // The module may be loaded after notices have already moved the phase, so the tip is rebuilt
  // from it. Any other phase, the starting one included, invites the player to choose a seat.
  // m_tipKind is left alone.
  if (m_phase == kAntiPhaseInGame)
    m_tip = kAntiTipInGameText;
  else if (m_phase == kAntiPhaseMatching)
    m_tip = kAntiTipMatchingText;
  else
    m_tip = kAntiTipChooseSeatText;
  return TRUE;
}

// ---------------------------------------------------------------- input

int CAntiCheatingView::HitTestChair(CPoint point) {
  // The module owns the chair layout, so each rectangle is asked for in turn and the lowest
  // matching chair wins. A chair without a rectangle is skipped, and PtInRect leaves out the right
  // and bottom edges.
  CHallRoomInfo* room = Room();
  if (!room || !m_getChairRect) return -1;
  const int chairs = static_cast<int>(room->GetChairsPerDesk());
  for (int c = 0; c < chairs; ++c) {
    DWORD chair = static_cast<DWORD>(c);
    const RECT* r = m_getChairRect(&chair, 1);
    if (r && CRect(*r).PtInRect(point)) return c;
  }
  return -1;
}

void CAntiCheatingView::OnLButtonDown(UINT nFlags, CPoint point) {
  SetFocus();
  CHallRoomInfo* room = Room();
  // A seat is requested only while the room has no desk server and the player is not queued for a
  // match. Otherwise the click goes on to the base class alone.
  if (room && !room->GetDeskServer() && !(g_pHallGlobal && g_pHallGlobal->m_nHallState == kHallStateInMatchQueue)) {
    CClientDC dc(this);
    OnPrepareDC(&dc);
    CPoint logical = point;
    // Mouse points are device units; the conversion brings them to the logical units in which
    // OnDraw paints the chairs.
    dc.DPtoLP(&logical);
    if (HitTestChair(logical) >= 0) {
      // The header alone: the server chooses the seat.
      uint32_t header = 0;
      room->SendMessageA(reinterpret_cast<msg_header*>(&header), MSG_RS_ANTICHEAT_SIT, 4);
    }
  }
  CView::OnLButtonDown(nFlags, point);
}

void CAntiCheatingView::OnRButtonUp(UINT nFlags, CPoint point) {
  // The player menu of the desk view, for the players of the own desk.
  CHallRoomInfo* room = Room();
  if (!room || !dynamic_cast<CBaseHallDialog*>(AfxGetMainWnd())) return;
  CClientDC dc(this);
  OnPrepareDC(&dc);
  CPoint logical = point;
  dc.DPtoLP(&logical);
  const int chair = HitTestChair(logical);
  CRoomPlayer* own = room->GetOwnPlayer();
  // The target stays null unless a chair was hit and the own player has a desk. The chair number
  // indexes that desk's seats directly, and an empty seat shows no menu.
  CRoomPlayer* target = chair >= 0 && own && own->m_pDesk ? own->m_pDesk->m_seated[chair] : nullptr;
  if (target) m_playerMenu.Show(target, this);
  CView::OnRButtonUp(nFlags, point);
}

BOOL CAntiCheatingView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  if (nHitTest != HTCLIENT) return CView::OnSetCursor(pWnd, nHitTest, message);
  CPoint at;
  ::GetCursorPos(&at);
  ScreenToClient(&at);
  ::SetCursor(HitTestChair(at) >= 0 && m_handCursor ? m_handCursor : ::LoadCursor(nullptr, IDC_ARROW));
  // TRUE ends cursor handling here, so default processing does not replace the hand or arrow just
  // set.
  return TRUE;
}

CRect CAntiCheatingView::AnimationRect() {
  CRect client;
  GetClientRect(&client);
  const QImage& bk = m_pictures[0];
  const int x = client.left + client.Width() / 2 - bk.width() / 2;
  // The rectangle is 100 pixels taller than the background picture. With an 800-pixel client and a
  // 200-pixel picture, x is 400 - 100 = 300. OnDraw uses only the top-left corner; the timer
  // invalidates the whole area.
  return CRect(x, client.top + kAnimationTop, x + bk.width(), client.top + kAnimationTop + bk.height() + 100);
}

void CAntiCheatingView::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kAntiAnimationTimer) {
    // Counting from 0 to 1 is what makes the animation appear, since OnDraw takes frame 0 to mean
    // that none is running.
    ++m_frame;
    CRect area = AnimationRect();
    InvalidateRect(&area, FALSE);
  } else if (nIDEvent == kAntiCountdownTimer && --m_countdown <= 0) {
    // The && tests the timer id first, so other timers do not count down. From 30, the thirtieth
    // tick reaches 0, stops the timer and restores 30 for the next run.
    m_countdown = kCountdownStart;
    KillTimer(kAntiCountdownTimer);
  }
  CView::OnTimer(nIDEvent);
}

// ---------------------------------------------------------------- notices

void CAntiCheatingView::OnRecievedMessage(msg_header* msg, int size, void*, void* b) {
  CHallRoomInfo* room = Room();
  if (!room || !msg) return;
  const tavolex::MsgReader r(msg, size);
  switch (r.Id()) {
    case MSG_RS_PLAYER_SIT: {
      if (b) return;
      // The result byte follows the 4-byte header: 0 marks the hall state as seated, 1 ends
      // silently, and everything else is explained in a box.
      const int code = r.U8(4);
      if (code == 0) {
        if (g_pHallGlobal) g_pHallGlobal->m_nHallState = kHallStateSeated;
        return;
      }
      if (code == 1) return;
      UINT style = MB_OK;
      const char* text = SitText(code, &style);
      if (text) {
        AfxMessageBox(text, style);
      } else {
        char line[128];
        std::snprintf(line, sizeof line, "加入游戏桌子时发生系统错误，错误代码%d，请联系客服。", code);
        AfxMessageBox(line, MB_OK);
      }
      return;
    }
    case MSG_RS_ANTICHEAT_STATE: {
      // The notice is exactly 8 bytes: the header, a 16-bit state at 4 and a sub-state at 6. Other
      // sizes, and rooms of another kind, are ignored.
      if (size != 8 || room->m_roomKind != kAntiCheatRoomKind) return;
      const int state = r.U16(4);
      const int sub = r.U8(6);
      const bool own = room->GetOwnPlayer() != nullptr;
      switch (state) {
        case 0:
        case 1:
          // These two states leave m_phase as it is and return before the Invalidate below.
          m_tip = kAntiTipMatchingStateText;
          m_tipKind = kAntiTipMatching;
          m_playing = 0;
          m_matching = 1;
          return;
        case 2:
          // The phase changes even when the own player is not known yet; the tip and the matching
          // flag wait for him.
          m_phase = kAntiPhaseMatching;
          m_playing = 0;
          if (own) {
            m_tip = kAntiTipMatchingStateText;
            m_tipKind = kAntiTipMatching;
            m_matching = 1;
          }
          break;
        case 3:
          m_phase = kAntiPhaseInGame;
          // Stopping the timer alone would leave the last picture on screen, so the frame goes
          // back to 0 as well.
          KillTimer(kAntiAnimationTimer);
          m_frame = 0;
          m_countdown = kCountdownStart;
          m_playing = 1;
          if (own) {
            m_tip = kAntiTipInGameText;
            m_tipKind = kAntiTipInGame;
          }
          break;
        case 4:
          // Sub-state 5 refreshes the in-game tip without touching the phase, and 7 returns to
          // choosing a seat. Other values change nothing but still repaint when the own player is
          // known.
          if (sub == 5) {
            m_tip = kAntiTipInGameText;
            m_tipKind = kAntiTipInGame;
            m_playing = 1;
          } else if (sub == 7) {
            m_phase = kAntiPhaseChooseSeat;
            m_tip = kAntiTipChooseSeatText;
            m_tipKind = kAntiTipChooseSeat;
            m_playing = 0;
          }
          break;
        default:
          return;
      }
      if (own) Invalidate();
      return;
    }
    case MSG_LOCAL_DESK_PLAYER_CHANGED:
      Invalidate();
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------- painting

void CAntiCheatingView::OnDraw(CDC* pDC) {
  if (!pDC) return;
  CRect client;
  GetClientRect(&client);
  // The order sets the layers: plain colour, module background, tip, loading picture, then chairs
  // or players on top.
  pDC->FillSolidRect(&client, m_background);
  CHallRoomInfo* room = Room();
  if (m_drawAntiCheating) {
    int players = room ? static_cast<int>(room->m_players.size()) : 0;
    m_drawAntiCheating(pDC, &client, m_playing, &players);
  }
  if (m_drawAntiCheatingTip) {
    int kind = m_tipKind;
    // The module takes pointers, so it gets local copies and cannot alter the members through
    // them.
    int countdown = m_countdown;
    m_drawAntiCheatingTip(pDC, &client, CString(m_tip.c_str()), &kind, &countdown);
  }
  if (m_frame != 0 && !m_pictures[0].isNull()) {
    const CRect area = AnimationRect();
    if (QPainter* painter = pDC->Painter()) {
      painter->drawImage(QPoint(area.left, area.top), m_pictures[0]);
      // Picture 0 is the backdrop, so the frames cycle through 1 to 4: frame 1 shows picture 2,
      // frame 3 picture 4 and frame 4 picture 1.
      const QImage& frame = m_pictures[m_frame % 4 + 1];
      if (!frame.isNull()) painter->drawImage(QPoint(area.left, area.top), frame);
    }
  }
  if (!room || !m_getChairRect) return;
  const int chairs = static_cast<int>(room->GetChairsPerDesk());
  CRoomPlayer* own = room->GetOwnPlayer();
  for (int c = 0; c < chairs; ++c) {
    DWORD chair = static_cast<DWORD>(c);
    const RECT* r = m_getChairRect(&chair, 1);
    if (!r) continue;
    const CRect rect(*r);
    // Before the game every chair is drawn as a numbered seat. During it only occupied seats of
    // the own desk are drawn, as players.
    if (m_phase != kAntiPhaseInGame) {
      BYTE number = static_cast<BYTE>(c);
      if (m_drawAntiChair) m_drawAntiChair(pDC, client, &number);
    } else if (own && own->m_pDesk && own->m_pDesk->m_seated[c]) {
      DrawPlayer(pDC, room, own->m_pDesk->m_seated[c], c, rect);
    }
  }
}

void CAntiCheatingView::DrawPlayer(CDC* dc, CHallRoomInfo* room, CRoomPlayer* player, int chair, const CRect& rect) {
  CRect figure = rect;
  // Only the figure is shortened by two pixels; the module's text gets the full chair rectangle.
  figure.bottom -= 2;
  DrawPlayerShowFigure(player, dc, figure);
  if (!m_drawDeskPlayerInfo) return;
  const std::string value = PlayerValueText(*room, *player);
  const bool own = player == room->GetOwnPlayer();
  COLORREF colour = own ? RGB(0, 255, 0) : RGB(255, 255, 255);
  // userKind 2 overrides the usual green for the own player and white for others with orange and
  // red.
  if (player->m_info.userKind == 2) colour = own ? RGB(255, 128, 0) : RGB(255, 0, 0);
  CFont* previous = m_font.GetSafeHandle() ? dc->SelectObject(&m_font) : nullptr;
  dc->SetTextColor(colour);
  CRect chairRect = rect;
  m_drawDeskPlayerInfo(dc, &chairRect, chair, 0, 0, CString(value.c_str()), CString(GetPlayerName(player).c_str()), colour, 1);
  // The old font goes back before the DC is used elsewhere, because m_font must not stay selected
  // in a DC it may outlive or be deleted under.
  if (previous) dc->SelectObject(previous);
}
