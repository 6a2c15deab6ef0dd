// The table window every game module derives its own from: a caption-less,
// skinned dialog that shows the game's desk (drawn by the module through
// DrawGameDesk), a title band with its picture buttons, and later the player
// areas, the chat and the players' audio/video panels. It reads its look from
// the skin folder's "skin.ini" and "BackGround.bmp", routes the mouse to the
// desk's slots in desk coordinates, opens the player menu, and applies the
// rules for leaving a table. In show mode it fills the work area, is
// resizable by its borders and cuts its corners.
//
// Lives on the game's UI thread. One per game process; the desk creates it
// (Initialize) and its final destruction deletes the desk and ends the
// game's message loop.
#pragma once

#include <QImage>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/tablebase/BaseGameDesk.h"
#include "game/tablebase/BmpButton.h"
#include "game/tablebase/DeskWindow.h"
#include "include/tavolex/MessageIds.h"
#include "include/tavolex/PlayerShow.h"
#include "include/tavolex/SelectEmoteDlg.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/RichEditConst.h"

class CChatOutputDlg;
class CColorMenu;
class CPlayerInfoDlg;
class CPlayerListDlg;
class CRequestExitDlg;
class CAVShow;
class CGameAvDlg;
class CGameAVSettingDlg;
class CPlayerAVDlg;
class CPresentDlg;
class MevoLibApiImpl;

// Controls of the window.
constexpr UINT IDC_GAME_BTN_CLOSE = 6001;
constexpr UINT IDC_GAME_BTN_SETTING = 6002;
constexpr UINT IDC_GAME_BTN_BANK = 6003;
constexpr UINT IDC_GAME_BTN_HELP = 6004;
constexpr UINT IDC_GAME_BTN_MINIMIZE = 6005;
constexpr UINT IDC_GAME_CHAT_INPUT = 6008;
// The chat input's picture buttons: quick phrases, font, colour (sharing the
// input's id), faces and send.
constexpr UINT IDC_GAME_BTN_SEL_CHAT = 6006;
constexpr UINT IDC_GAME_BTN_SEL_FONT = 6007;
constexpr UINT IDC_GAME_BTN_SEL_COLOR = 6008;
constexpr UINT IDC_GAME_BTN_SEL_EMOTE = 6009;
constexpr UINT IDC_GAME_BTN_SEND_CHAT = 6010;
// The quick phrases' menu (its first sub-menu) and its commands.
constexpr UINT IDR_GAME_CHAT_MENU = 6003;
constexpr UINT ID_CHAT_PHRASE_FIRST = 32784;
constexpr UINT ID_CHAT_PHRASE_LAST = 32790;
// The longest chat line, in bytes, and the least pause between two lines.
constexpr int kChatInputMaxBytes = 130;
constexpr DWORD kChatInterval = 1500;
constexpr UINT IDC_GAME_BTN_MAXIMIZE = 6023;
constexpr UINT IDC_GAME_BTN_MAXRESTORE = 6024;
// The player menu (its first sub-menu) and its commands.
constexpr UINT IDR_GAME_PLAYER_MENU = 6002;
constexpr UINT ID_PLAYER_VIEW_INFO = 32775;
constexpr UINT ID_PLAYER_CALL = 32776;
constexpr UINT ID_PLAYER_KICK_SPECTATOR = 32793;
constexpr UINT ID_PLAYER_PRESENT_ROSE = 32799;
constexpr UINT ID_PLAYER_PRESENT_EGG = 32800;
constexpr UINT ID_PLAYER_ADD_FRIEND = 32802;
constexpr UINT ID_PLAYER_ADD_BLACKLIST = 32805;
// Requests of the player menu.
constexpr WORD MSG_RS_PLAYER_CALL_REQ = 0x2112;
constexpr WORD MSG_RS_VIP_KICK_SPECTATOR_REQ = 0x2117;
// An exit request is not repeated within this many milliseconds.
constexpr DWORD kExitRequestPause = 40000;
// Member level from which a player may remove spectators.
constexpr int kVipKickLevel = 2;
// The chairs' audio/video controls: these bases plus the chair number.
constexpr UINT IDC_AV_VIDEO_CHECK = 7100;
constexpr UINT IDC_AV_AUDIO_CHECK = 7200;
constexpr UINT IDC_AV_PHOTO_BTN = 7300;
constexpr UINT IDC_AV_ZOOM_BTN = 7400;
// Engine signals are waiting for the window's thread.
constexpr UINT WM_GAME_AV_SIGNAL = WM_USER + 0x203;

class CBaseGameDlg : public CDialog, public IDeskWindow {
 public:
  explicit CBaseGameDlg(CBaseGameDesk* desk);
  ~CBaseGameDlg() override;

  // The process's table window and its desk (null when there is none).
  static CBaseGameDlg* GetCurrentGameDlg();
  static CBaseGameDesk* GetCurrentGameDesk();

  // Slots.
  virtual void OnBnClickedBtnSetting();
  virtual void InitPlayerInfo();
  virtual void InitListPlayer();
  virtual void InitChatAreaOutput();
  virtual void UpdateAvWndPos(DWORD userId, int chair);
  // Ends the audio/video session (stops capture, closes the channels, lets
  // the engine go) while the window stays; its destruction then has none.
  void EndSession() { EndAV(); }

  // Accessors.
  RECT GetPlayerInfoRect() const { return m_rcPlayerInfo; }
  RECT GetDeskRect() override { return m_rcDesk; }
  RECT GetCurDesk() override { return m_rcCurDesk; }
  BOOL IsShowModle() override { return m_bShowModle; }
  BOOL IsClipBitmap() const { return m_pClipPieces != nullptr; }
  void SetSkinPath(const char* path) override { m_strSkinPath = path ? path : ""; }
  CString GetSkinPath() const { return m_strSkinPath; }
  void SetGameName(CString name) { m_strGameName = name; }
  void SetGameIcon(HICON icon) { m_hGameIcon = icon; }
  void SetIconSize(int width, int height) {
    m_nIconWidth = width;
    m_nIconHeight = height;
  }
  void SetSound(bool on) { m_bSound = on ? 1 : 0; }
  void RestMemoryDc();
  CBaseGameDesk* GetGameDesk() const { return m_pGameDesk; }

  void OnPlayAnim(int chair, int anim) override;
  void SetLayerTransp(HWND hwnd, int alpha);
  void UpdateTaskbar();
  void ClipBkBitmap();
  void ReDrawGameDesk();
  void InitMoveDlgInfo();
  void UpdateMoveRc();
  LRESULT OnCoolSBCustomDraw(NMHDR* nm, LRESULT* result);

  // The chat input.
  void OnBnClickedSelChat();
  void OnMenuSelChat(UINT id);
  void OnBnClickedSendChat();
  void OnBnClickedBtnFace();
  // The face picker's callback; `user` is the game window.
  static void OnSaticSelectFace(void* user, const char* face);
  void OnSelectFace(const char* face);
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // The chat pane, the player list and the information panel (null before
  // the window's start).
  CChatOutputDlg* GetChatOutput() const { return m_pChatOutputDlg; }
  CPlayerListDlg* GetPlayerList() const { return m_pPlayerListDlg; }
  CPlayerInfoDlg* GetPlayerInfo() const { return m_pPlayerInfoDlg; }

  // IDeskWindow.
  BOOL CreateDeskWindow(UINT templateId) override;
  void DestroyDeskWindow() override;
  void InsertGameMessage(const char* format, ...) override;
  void InsertSysMessage(const char* format, ...) override;
  void InsertChatMessage(CGamePlayerInfo* speaker, const char* format, ...) override;
  void InsertBigSpeakerMessage(DWORD sender, const char* name, const char* format, ...) override;
  void InsertPresentRoseOrEgg(DWORD kind, DWORD count, DWORD giver, const char* giverName, DWORD receiver,
                              const char* receiverName) override;
  void WelcomeVipPlayerJoinRoom(const void* record, int size) override;
  void WelcomeRichCharmPlayerJoinRoom(const void* record, int size) override;
  void ShowChatOutput() override;
  void SetAutoUrlDetect(BOOL on) override;
  void StreamRtfAtEnd(const char* text, int length) override;
  void UpdatePlayerList(CGamePlayerInfo* player, int kind) override;
  void DeletePlayerListLine(CGamePlayerInfo* player) override;
  void InvalidatePlayerInfo(BOOL erase) override;
  void InvalidateDesk(const RECT& rc, BOOL erase) override;
  void OnPlaySound(int sound) override;
  void SetSignal(DWORD sender, const void* data, int length) override;
  void InitAVWindowInQuickStart(int chair) override;
  void SetPlayerShow(int chair, void* show, void* rect) override;
  HWND GetSafeHwnd() const override { return CWnd::GetSafeHwnd(); }

  BOOL OnInitDialog() override;

  // The title's text as last drawn.
  const CString& GetTitleText() const { return m_strTitleText; }

  // ---- audio and video of the table, and its sounds ----
  // Loads the engine and starts the session (frames in the window / in the
  // seat panels).
  void StartAV();
  void OnStartAV();
  // The engine's callbacks; the engine calls them on its own threads.
  static void SendAVSignal(UINT uin, const char* data, int len);
  static void DrawShowInAVWnd(UINT uin, HDC dc, CRect& rc);
  // Clicks of the chairs' camera, microphone, photo and zoom controls.
  void OnBnClickedAV(UINT id);
  // The sound table: false, the table unchanged, for a number already
  // registered (AddSound) or not registered (ModifySound).
  bool AddSound(int id, CString path);
  bool ModifySound(int id, CString path);
  const std::map<int, CString>& GetSounds() const { return m_lstSounds; }

  MevoLibApiImpl* m_pSessionManager = nullptr;
  CAVShow* m_pAVShow[6] = {};
  CGameAvDlg* m_pGameAvDlg[6] = {};
  CPlayerAVDlg* m_pPlayerAVDlg[6] = {};
  CPresentDlg* m_pPresentDlg[6] = {};
  // The speaker volume dialog, made by the first click of the settings
  // button.
  CGameAVSettingDlg* m_pSettingDlg = nullptr;
  // The players' picture painter, shared by the frames, the pop-ups and the
  // engine's idle painting; every use takes m_PlayerShowLock.
  CPlayerShow m_PlayerShow;
  std::recursive_mutex m_PlayerShowLock;

  // Members shared with the game module and the other areas of the window.
  RECT m_rcArrowArea{0, 0, 0, 0};
  CBaseGameDesk* m_pGameDesk;
  CString m_strSkinPath;
  int m_nWndWidth = 0;
  int m_nWndHeight = 0;
  CBitmap m_bmpBackground;
  CSkinScrollBar m_ScrollBar;
  COLORREF m_clrHighLight = RGB(10, 36, 106);
  COLORREF m_clrHighLightText = RGB(255, 255, 255);
  CString m_strGameName;
  RECT m_rcTitle{0, 0, 0, 25};
  POINT m_ptIcon{-1, -1};
  POINT m_ptTitleText{-1, -1};
  int m_nIconWidth = 16;
  int m_nIconHeight = 16;
  COLORREF m_clrTitleText = RGB(0, 0, 0);
  HICON m_hGameIcon = nullptr;
  CMaskBitmap* m_pTitleLeft = nullptr;
  CMaskBitmap* m_pTitleCenter = nullptr;
  CMaskBitmap* m_pTitleRight = nullptr;
  CBmpButton m_btnClose, m_btnMaximize, m_btnMinimize, m_btnMaxRestore, m_btnBank, m_btnSetting, m_btnHelp;
  RECT m_rcPlayerInfo{0, 0, 0, 0};
  CFont m_fontUserInfo;
  COLORREF m_clrChatText = RGB(255, 255, 255);
  RECT m_rcDesk{0, 0, 0, 0};
  COLORREF m_clrDeskText = RGB(0, 0, 0);
  CFont m_fontDesk;
  // Chair arrows: ArrowLeft, BtnListBackLeft, ArrowRight, BtnListBackRight.
  QImage* m_pArrowImages[4] = {};
  BYTE m_byArrowKind[6] = {};
  POINT m_ptArrow[6] = {};
  POINT m_ptListBack[6] = {};
  BOOL m_bArrowExpanded[6] = {1, 1, 1, 1, 1, 1};
  RECT m_rcChairInfo[6] = {};
  BYTE m_bSound = 1;
  int m_nVolume = 0;
  DWORD m_dwMenuPlayerId = 0;
  // Per-chair audio/video controls the arrows show and hide.
  CBmpCheckBox* m_pVideoCheck[6] = {};
  CBmpButton* m_pPhotoBtn[6] = {};
  CBmpButton* m_pZoomBtn[6] = {};
  CBmpCheckBox* m_pAudioCheck[6] = {};
  CRequestExitDlg* m_pRequestExitDlg = nullptr;
  BYTE m_bDispUserInfo = 1, m_bDispPlayerList = 1, m_bDispChatOutput = 1;
  int m_nUserInfoAlpha = 255, m_nPlayerListAlpha = 255, m_nChatOutputAlpha = 255;
  DWORD m_bChatOutputPopup = 0, m_bPlayerListPopup = 0;

  // The show-mode background, cut into its five areas, with the border sizes.
  struct ClipPieces {
    QImage left, top, right, bottom, centre;
    int leftWidth = 0, topHeight = 0, rightWidth = 0, bottomHeight = 0;
  };
  ClipPieces* m_pClipPieces = nullptr;
  CDC m_dcMem;
  CBitmap m_bmpMem;
  BOOL m_bShowModle = FALSE;
  BOOL m_bFixedInShowMode = TRUE;
  RECT m_rcCurDesk{0, 0, 0, 0};
  int m_nTaskbarHeight = 30;
  std::map<int, RECT> m_mapBorderRects;
  int m_nCloseBtnDistance = 0;
  int m_nDlgMinOffsetW = 50, m_nDlgMinOffsetH = 50;
  // The chat areas.
  CChatOutputDlg* m_pChatOutputDlg = nullptr;
  CEdit m_editChatInput;
  CString m_strChatInput;
  CString m_strLastChat;
  DWORD m_dwLastChatTick = 0;
  CBrush m_brChatInputBk;
  CBmpButton m_btnSelChat, m_btnSelFont, m_btnSelColor, m_btnSelEmote, m_btnSendChat;
  CSelectEmoteDlg m_SelectEmoteDlg;
  // The player list and the information panel.
  CPlayerListDlg* m_pPlayerListDlg = nullptr;
  CPlayerInfoDlg* m_pPlayerInfoDlg = nullptr;
  POINT m_ptCloth{-1, -1};
  DWORD m_dwInfoPlayerId = 0;
  COLORREF m_clrUserInfoText = RGB(0, 0, 0);
  SIZE m_szChatOut{0, 0}, m_szChatInput{0, 0}, m_szBtnFace{0, 0}, m_szBtnChatSelect{0, 0}, m_szBtnChatSend{0, 0};
  POINT m_ptVideoOffset[6] = {};

 protected:
  // Caption-less: the window draws all of itself, the desktop adds no frame.
  QWidget* CreateWidget(QWidget* parent) override;
  virtual void DrawTitle(CDC* dc);
  virtual void DrawPlayerInfo(CDC* dc, CGamePlayerInfo* player);
  friend class CPlayerInfoDlg;
  virtual void DrawGameDesk(CDC* dc) = 0;
  virtual void OnDeskLButtonDown(UINT flags, CPoint point);
  virtual void OnDeskRButtonDown(UINT flags, CPoint point);
  virtual void OnDeskLButtonUp(UINT flags, CPoint point);
  virtual void OnDeskRButtonUp(UINT flags, CPoint point);
  virtual void OnDeskLButtonDblClk(UINT flags, CPoint point);
  virtual BOOL OnDeskSetCursor(CPoint point);
  virtual void DrawArrowControlRect(CDC* dc);

  // Steps of the window's start that its other areas fill in.
  virtual void InitChatAreaInput();
  virtual void CreateAVWindow();
  virtual void InitAVWindow();
  virtual void InitAVDlg();

  void OnOK() override {}
  void OnCancel() override {}
  void DoDataExchange(CDataExchange* pDX) override;
  void PostNcDestroy() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnDestroy() override;
  void OnClose() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnRButtonUp(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
  LRESULT OnNcHitTest(CPoint point) override;
  void OnNcLButtonDown(UINT hitTest, CPoint point) override;
  void OnSysCommand(UINT id, LPARAM lParam) override;
  void OnGetMinMaxInfo(MINMAXINFO* mmi) override;

  BOOL CheckPointOnArrow(CPoint point);
  BOOL CheckClickArrow(CPoint point);

  void LoadDlgBaseSkin();
  void InitTitle();

  // Title-bar buttons and menu commands.
  void OnBtnClose();
  void OnBtnMinimize();
  void OnBtnMaximize();
  void OnBtnMaxRestore();
  void OnBtnHelp();
  void OnBtnBank();
  void OnMenuCall();
  void OnMenuKick();
  void OnMenuRose();
  void OnMenuEgg();

  // The window is maximised (show mode).
  BOOL m_bZoomed = FALSE;

 private:
  // The arrow rectangle of relative position i (empty without one).
  CRect ArrowRect(int i) const;
  void OpenPlayerMenu(CPoint point);
  bool InDesk(CPoint point) const;
  CPoint DeskPoint(CPoint point) const;
  std::string SkinFile(const char* name) const;

  // ---- audio and video ----
  // The session's start in either show mode.
  void StartSession(bool panels);
  // The video frame of a chair: the window's own (show mode 0) or that of
  // the chair's seat panel.
  CAVShow* FrameOfChair(int chair) const;
  // Frame and controls of chair `chair` at relative position `pos` (the
  // frame object exists already).
  void BuildSeatControls(int pos, int chair);
  // Sends the engine signals the engine's threads handed over.
  LRESULT OnAVSignalMessage(WPARAM wParam, LPARAM lParam);
  // Signals (player, bytes) waiting for the window's thread.
  std::mutex m_signalLock;
  std::vector<std::pair<UINT, std::string>> m_pendingSignals;
  // The session's part of the window's destruction.
  void EndAV();
  // Keeps the chairs' pop-ups' places and scales for the next game.
  void StoreVideoPopupPlaces();
  void RegisterSounds();
  // The engine's current speaker volume; `otherwise` without an engine.
  int CurrentSpeakerVolume(int otherwise);
  std::map<int, CString> m_lstSounds;
  // Chat lines: the pane's rich edit (null without one), text appended at
  // the end in a colour, scrolling to the last line, notices to the module.
  CRichEditCtrl* ChatEdit() const;
  void AppendColoured(const std::string& text, COLORREF colour);
  void AppendCurrent(const std::string& text);
  void ScrollChatToBottom();
  void PostToSelf(UINT message);
  void AppendFaceLine(CGamePlayerInfo* speaker, const std::string& text);
  // Text whose face codes name pictures of the lobby's skin, in the big font.
  void InsetGifMove(CString text, DWORD colour);
  void InsertNormalText(const char* text, bool big, DWORD colour);
  void AppendTextWithFormat(const char* text, CHARFORMAT2& format);
  // Replaces the picture placeholders at the positions of `faces` by the
  // faces' codes.
  void InsertFaceBeforeSend(CString* text, std::map<DWORD, DWORD>* faces);
  void SendChatText(const std::string& text);

  CString m_strTitleText;
  // Title buttons whose skin gives them a place.
  std::set<CBmpButton*> m_placedButtons;
  CColorMenu* m_pTrackedMenu = nullptr;
};
