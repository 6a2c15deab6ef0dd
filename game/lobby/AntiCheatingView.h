// CAntiCheatingView: the right pane's view of a room of kind 4, where the
// room server chooses the desk. It shows one desk's chairs drawn by the game
// module, a tip, an optional loading animation and, while the own game runs,
// the players at the chairs; a click on any chair asks for a seat, and the
// room's anti-cheating notices move it through its phases.
//
// The right pane makes it for such a room, calls OnInitialUpdate and
// LoadGameModule, and owns it. UI thread; its notifier lives while its
// window does.
#pragma once

#include <QImage>
#include <array>
#include <string>

#include "game/lobby/DeskPlayerMenu.h"
#include "game/lobby/MessageReceivers.h"
#include "include/tavolex/GameModule.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ScrollView.h"
#include "platform/wintypes.h"

class CHallRoomInfo;
class CRoomPlayer;

// The seat phases.
constexpr BYTE kAntiPhaseStart = 0;
constexpr BYTE kAntiPhaseMatching = 1;
constexpr BYTE kAntiPhaseInGame = 2;
constexpr BYTE kAntiPhaseChooseSeat = 3;
// The tip kinds the module draws.
constexpr int kAntiTipMatching = 4;
constexpr int kAntiTipInGame = 5;
constexpr int kAntiTipChooseSeat = 6;
// The view's timers (started by whoever shows the animation, never here).
constexpr UINT_PTR kAntiAnimationTimer = 20;
constexpr UINT_PTR kAntiCountdownTimer = 4;

inline constexpr char kAntiTipInGameText[] = "您正在游戏中……";
inline constexpr char kAntiTipMatchingText[] = "系统正在速配，游戏自动开始。此时退出游戏将按逃跑处理！";
inline constexpr char kAntiTipMatchingStateText[] = "系统正在速配，游戏自动开始。此时退出将按逃跑处理！";
inline constexpr char kAntiTipChooseSeatText[] = "请您点击座位坐下，系统将为您速配同桌玩家。";
inline constexpr char kAntiSkinFailedText[] = "加载皮肤失败";

class CAntiCheatingView : public CView, public CTypedMessageNotifier<CAntiCheatingView> {
 public:
  CAntiCheatingView();
  ~CAntiCheatingView() override;

  void OnInitialUpdate() override;
  BOOL LoadGameModule();
  void OnRecievedMessage(msg_header* msg, int size, void* a, void* b) override;

  BYTE GetPhase() const { return m_phase; }
  const std::string& GetTip() const { return m_tip; }
  int GetTipKind() const { return m_tipKind; }
  BYTE GetPlaying() const { return m_playing; }
  BYTE GetMatching() const { return m_matching; }
  COLORREF GetBackgroundColour() const { return m_background; }
  // The chair under a point of the client, -1 for none.
  int HitTestChair(CPoint point);
  uint32_t GetMenuTarget() const { return m_playerMenu.Target(); }

 protected:
  void OnDraw(CDC* pDC) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnRButtonUp(UINT nFlags, CPoint point) override;

 private:
  static CHallRoomInfo* Room();
  void ReadSkin();
  void DrawPlayer(CDC* dc, CHallRoomInfo* room, CRoomPlayer* player, int chair, const CRect& rect);
  CRect AnimationRect();

  int m_clientWidth = 200;
  int m_clientHeight = 500;
  COLORREF m_background = RGB(205, 193, 148);
  CFont m_font;
  HCURSOR m_handCursor = nullptr;
  tavolex::DrawAntiChairFn m_drawAntiChair = nullptr;
  tavolex::GetChairRectFn m_getChairRect = nullptr;
  tavolex::GetGameDeskRectFn m_getGameDeskRect = nullptr;
  tavolex::DrawDeskPlayerInfoFn m_drawDeskPlayerInfo = nullptr;
  tavolex::DrawAntiCheatingFn m_drawAntiCheating = nullptr;
  tavolex::DrawAntiCheatingTipFn m_drawAntiCheatingTip = nullptr;
  std::string m_modulePath;
  HMODULE m_module = nullptr;
  BYTE m_phase = kAntiPhaseStart;
  int m_countdown = 30;
  int m_tipKind = 0;
  std::string m_tip;
  BYTE m_playing = 0;
  BYTE m_matching = 0;
  DWORD m_frame = 0;
  // LoadBK.png, then Loading1.png to Loading4.png.
  std::array<QImage, 5> m_pictures;
  CDeskPlayerMenu m_playerMenu;
};
