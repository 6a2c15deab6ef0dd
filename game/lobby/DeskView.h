// CDeskView: the scrolling view of the desks of the room the player is in. A
// grid of equal cells, one per desk, whose table, chairs and player texts the
// room's game module draws into one off-screen picture, the desk picture;
// painting only copies the visible part of it. Room notices repaint single
// desks; a worker thread keeps the player-show pictures current and asks for
// a repaint of every desk when it is done.
//
// The right pane makes a new view (by dynamic creation) per room it enters,
// calls InitDeskView, sets the layout-pending flag and calls RecalcLayout;
// it owns the view. Everything runs on the UI thread except the worker, which
// shares with the view only a small state of its own (the stop flag, the
// picture lock and the view's handle) and keeps that state alive itself, so
// a view destroyed while the worker still downloads is never touched again.
#pragma once

#include <QImage>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/DeskPlayerMenu.h"
#include "game/lobby/MessageReceivers.h"
#include "game/skinui/BmpButton.h"
#include "include/tavolex/GameModule.h"
#include "include/tavolex/SkinDraw.h"
#include "include/tavolex/SkinMenu.h"
#include "platform/sys/Sync.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/RuntimeClass.h"
#include "platform/ui/ScrollView.h"
#include "platform/wintypes.h"

class CHallDeskInfo;
class CHallRoomInfo;
class RoomShowNumbers;
class CRoomPlayer;

// The worker's players-show pictures are current: every desk is repainted.
constexpr UINT WM_DESKVIEW_SHOWS_UPDATED = 0x80CA;
// Single-desk repaints wait (their desks are remembered) until the resume.
constexpr UINT WM_DESKVIEW_SUSPEND_REDRAW = 0x80CE;
constexpr UINT WM_DESKVIEW_RESUME_REDRAW = 0x80CF;
// Accepted and answered with 0.
constexpr UINT WM_DESKVIEW_IGNORED = 0x83F7;

// Control ids of the view's buttons.
constexpr UINT IDC_DESK_READY = 250;
constexpr UINT IDC_DESK_JOIN = 251;
// The view's bitmaps: the ready icon beside a ready player, the lock icon on
// a desk with a password.
constexpr UINT IDB_DESK_READY = 30014;
constexpr UINT IDB_DESK_LOCK = 30001;

// The default background of the grid.
constexpr COLORREF kDeskViewBackground = RGB(205, 193, 148);
// The background of the waiting screen.
constexpr COLORREF kDeskViewWaitBackground = RGB(215, 236, 255);
// Cell size in anti-cheating rooms when the view is made.
constexpr int kAntiCheatCellWidth = 200;
constexpr int kAntiCheatCellHeight = 500;
// The desk origin sits this far left of a cell's middle and below its top.
constexpr int kDeskOriginLeft = 120;
constexpr int kDeskOriginTop = 5;

// The player menus (30960 for administrators) and their commands.
constexpr UINT IDR_DESK_PLAYER_MENU = 30389;
constexpr UINT IDR_DESK_ADMIN_MENU = 30960;
constexpr UINT ID_DESK_NAME = 30390;
constexpr UINT ID_DESK_MONEY = 30391;
constexpr UINT ID_DESK_BONUS = 30392;
constexpr UINT ID_DESK_FLEE = 30393;
constexpr UINT ID_DESK_WIN_DRAW_LOST = 30394;
constexpr UINT ID_DESK_EXPERIENCE = 32814;
constexpr UINT ID_DESK_CHARM = 32803;
constexpr UINT ID_DESK_CALL = 30337;
constexpr UINT ID_DESK_CHAT = 30338;
constexpr UINT ID_DESK_INVITE = 30339;
constexpr UINT ID_DESK_ADD_FRIEND = 30341;
constexpr UINT ID_DESK_BLACKLIST = 30343;
constexpr UINT ID_DESK_ASK_PASSWORD = 30395;
constexpr UINT ID_DESK_KICK = 30396;
constexpr UINT ID_DESK_GM_KICK = 30961;
constexpr UINT ID_DESK_GM_BAN = 30962;
constexpr UINT ID_DESK_ROOM_CONFIG = 30971;
// The game masters' scrolling text of the lobby and notice to every room.
constexpr UINT ID_DESK_SERVER_CONFIG = 32772;
constexpr UINT ID_DESK_SYSTEM_MESSAGE = 32771;
constexpr UINT ID_DESK_PRESENT = 32817;
constexpr UINT ID_DESK_ROSE_11 = 32805;
constexpr UINT ID_DESK_ROSE_22 = 32807;
constexpr UINT ID_DESK_ROSE_99 = 32808;
constexpr UINT ID_DESK_ROSE_365 = 32812;
constexpr UINT ID_DESK_ROSE_MORE = 32809;
constexpr UINT ID_DESK_EGG = 32813;
// The menus' string texts.
constexpr UINT IDS_DESK_KICK = 30403;
constexpr UINT IDS_DESK_KICK_FIRST_VIP = 30404;
constexpr UINT IDS_DESK_GM_KICK = 30963;
constexpr UINT IDS_DESK_GM_BAN = 30964;
inline constexpr char kDeskKickText[] = "踢掉该位置上的玩家";
inline constexpr char kDeskKickFirstVipText[] = "必须是第一个坐下的会员才能踢人";
inline constexpr char kDeskGmKickText[] = "踢掉 %s";
inline constexpr char kDeskGmBanText[] = "封 %s 的帐号";
inline constexpr char kDeskKickSelfText[] = "不能踢自己";
inline constexpr char kDeskKickVipText[] = "不能踢会员";
inline constexpr char kDeskKickOtherDeskText[] = "只能踢跟你同一桌的玩家";
inline constexpr char kBlacklistFullText[] = "您黑名单容量已满，请删除后再加";
// The blacklist holds at most this many entries.
constexpr size_t kMaxBlacklist = 20;

// The sit result texts.
inline constexpr char kSitNoSilverText[] = "对不起，您的银子不够，无法就座。";
inline constexpr char kSitSystemErrorText[] = "加入游戏桌子时发生系统错误，错误代码%d，请联系客服。";
inline constexpr char kKickedFromDeskText[] = "第 %d 桌的会员玩家 %s(%d) 把你踢出了该桌子！";

// The texts of a module that cannot be used (%s the game's name).
inline constexpr char kLoadGameFailed[] = "加载游戏失败";
inline constexpr char kNamedFailed[] = "[%s]失败！";
inline constexpr char kNoDrawLobbyDesk[] = "加载大桌模式下DrawLobbyDesk函数时失败";
inline constexpr char kNoDrawLobbyAllDesk[] = "绘制DrawLobbyAllDesk";
inline constexpr char kNoDrawUnNormalDesk[] = "获取%sDrawUnNormalDesk失败";
inline constexpr char kNoDeskExports[] = "初始化%s绘制桌子信息DLL时失败";
inline constexpr char kNoDrawChair[] = "获取%sDrawChair失败";
inline constexpr char kNoGetChairRect[] = "获取%sGetChairRect失败";
inline constexpr char kNoGetGameDeskRect[] = "获取%sGetGameDeskRect失败";
inline constexpr char kNoDrawDeskPlayerInfo[] = "获取%sDrawDeskPlayerInfo失败";

// The files of the skin folder the view reads.
inline constexpr char kReadyButtonPicture[] = "BtnReadyOnDesk.bmp";
inline constexpr char kWaitPicture[] = "WaitLoad.png";
inline constexpr char kTableIni[] = "Table/Table.ini";

// Hit-test geometry of one desk, recorded by the first full drawing: its
// chairs (view coordinates; absent chairs empty), its cell and its origin.
struct DeskLayout {
  RECT chairs[6] = {};
  RECT desk = {};
  int originX = 0;
  int originY = 0;
};

// What the view and its worker thread share; the worker holds a reference
// until it ends, so neither side depends on the other's lifetime.
struct DeskViewWorkerState {
  std::atomic<bool> stop{false};
  // Held by the worker around its picture download and its final post, and
  // by the view while it tears its picture down.
  plat::CriticalSection pictureLock;
  // Where the worker posts; a post to a window that is gone fails harmlessly.
  HWND view = nullptr;
};

class CDeskView : public CScrollView, public CObject, public CTypedMessageNotifier<CDeskView> {
  DECLARE_DYNCREATE(CDeskView)

 public:
  CDeskView();
  ~CDeskView() override;

  // Per-room setup: the module, the worker, skin, buttons, icons, notices.
  void InitDeskView();
  BOOL LoadGameModule();
  bool LoadDeskExports(CHallRoomInfo* room, HMODULE module);

  // The cell of a desk in view coordinates; stores the desks per row.
  CRect GetDeskRect(int deskIndex);
  int GetTotalHeight(int clientWidth);
  // Rebuilds the desk picture for the current client size.
  void RecalcLayout();

  // ---- drawing ----
  void DrawAllDesks();
  void DrawDesk(int deskIndex);
  void DrawDeskChairs(const CRect* cell, int* originX, int* originY, CDC* dc, CHallRoomInfo* room,
                      CHallDeskInfo* desk);
  void DrawPlayerInfo(CRoomPlayer* player, CDC* dc, CHallRoomInfo* room, int chair, int originX, int originY);
  void HighlightChair(CHallDeskInfo* desk, int hoveredChair, const DeskLayout& layout);
  CPoint GetReadyButtonPos(int deskIndex);
  void PlaceReadyButton();
  void ShowDesk(int deskIndex);
  void RedrawDesks(const std::vector<int>& desks);

  // ---- state the owner and the notices read or set ----
  void SetLayoutPending(bool pending) { m_layoutPending = pending; }
  bool IsLayoutPending() const { return m_layoutPending; }
  bool IsModuleBound() const { return m_moduleBound; }
  COLORREF GetBackgroundColour() const { return m_background; }
  void SetCellSize(int width, int height) {
    m_cellWidth = width;
    m_cellHeight = height;
  }
  CSize GetCellSize() const { return CSize(m_cellWidth, m_cellHeight); }
  int GetDesksPerRow() const { return m_desksPerRow; }
  CPoint GetLockOffset() const { return CPoint(m_lockX, m_lockY); }
  const std::map<int, DeskLayout>& GetDeskLayouts() const { return m_layouts; }
  int GetCurrentDesk() const { return m_currentDesk; }
  bool IsRedrawSuspended() const { return m_redrawSuspended; }
  CBmpButton& GetReadyButton() { return m_readyButton; }
  CMaskBitmap& GetReadyIcon() { return m_readyIcon; }
  // The desk picture's context: null before the first full drawing.
  CDC* GetDeskPicture() { return m_picture.GetSafeHdc() ? &m_picture : nullptr; }
  // The state shared with the worker thread (owners may watch it stop).
  std::shared_ptr<DeskViewWorkerState> GetWorkerState() const { return m_worker; }

  // The worker thread's procedure: keeps the player-show pictures current for
  // the players whose show numbers `shows` holds (the room's table when the
  // worker started; null without a room). It never reaches the room itself,
  // which the UI thread may delete at any time.
  static void ShowUpdateThread(std::shared_ptr<DeskViewWorkerState> state, std::shared_ptr<RoomShowNumbers> shows);

  // The room notices; handled by the seat logic of the view.
  void OnRecievedMessage(msg_header* msg, int size, void* a, void* b) override;

  // ---- seats and player actions ----
  // The global chair number under a point of the view's coordinates, -1 for
  // none; outlines a hovered empty chair.
  int HitTestChair(CPoint point);
  uint32_t GetMenuTarget() const { return m_playerMenu.Target(); }
  void OnReadyButton();
  void OnJoinButton();

 protected:
  void OnDraw(CDC* pDC) override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnDestroy() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnRButtonUp(UINT nFlags, CPoint point) override;

 private:
  // The seat and menu logic (DeskViewSeats.cpp).
  CPoint ToView(CPoint client);
  void HideReadyButton();
  void EndWaitCursor();
  void OnPlayerSitNotice(msg_header* msg, int size, intptr_t p1, intptr_t p2, std::vector<int>& redraw);
  void OnKickedNotice(msg_header* msg, int size);

  LRESULT OnShowsUpdated(WPARAM, LPARAM);
  LRESULT OnSuspendRedraw(WPARAM, LPARAM);
  LRESULT OnResumeRedraw(WPARAM, LPARAM);
  LRESULT OnCoolScrollBarDraw(WPARAM, LPARAM lParam);

  // The picture size: the larger of the scroll total and the client size.
  CSize PictureSize();
  CPoint DeskOrigin(const CRect& cell) const;
  CRect ModuleChairRect(int chair);
  int GameDeskHeight();
  void DeletePicture();
  void DrawFigure(CRoomPlayer* player, CDC* dc, const CRect& chair);
  void DrawUnNormal(CDC* dc, CHallDeskInfo* desk, const CRect& cell);
  static CHallRoomInfo* Room();
  static bool IsHallMainWindow();
  bool DeskUsable(CHallRoomInfo* room, int index) const;

  std::unique_ptr<CSkinScrollBar> m_scrollSkin;
  HCURSOR m_handCursor = nullptr;
  CBmpButton m_readyButton;
  CBmpButton m_joinButton;
  CDC m_picture;
  CBitmap m_pictureBitmap;
  int m_savedState = 0;
  COLORREF m_background = kDeskViewBackground;
  int m_cellWidth = 0;
  int m_cellHeight = 0;
  int m_desksPerRow = 1;
  CMaskBitmap m_readyIcon;
  CMaskBitmap m_lockIcon;
  int m_lockX = 0;
  int m_lockY = 0;
  CPen m_framePen;
  CFont m_textFont;
  CFont m_numberFont;
  tavolex::DrawLobbyAllDeskFn m_drawLobbyAllDesk = nullptr;
  tavolex::DrawChairFn m_drawChair = nullptr;
  tavolex::GetChairRectFn m_getChairRect = nullptr;
  tavolex::GetGameDeskRectFn m_getGameDeskRect = nullptr;
  tavolex::DrawUnNormalDeskFn m_drawUnNormalDesk = nullptr;
  tavolex::DrawDeskPlayerInfoFn m_drawDeskPlayerInfo = nullptr;
  tavolex::DrawLobbyDeskFn m_drawLobbyDesk = nullptr;
  std::string m_modulePath;
  HMODULE m_module = nullptr;
  std::unique_ptr<QImage> m_waitPicture;
  int m_currentDesk = -1;
  bool m_redrawSuspended = false;
  std::map<int, bool> m_dirtyDesks;
  bool m_moduleBound = true;
  std::shared_ptr<DeskViewWorkerState> m_worker = std::make_shared<DeskViewWorkerState>();
  CDeskPlayerMenu m_playerMenu;
  bool m_waitCursor = false;
  std::map<int, DeskLayout> m_layouts;
  bool m_layoutPending = true;
  int m_layoutCounter = 0;
  int m_timerCountdown = 30;
};
