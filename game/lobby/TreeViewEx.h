// CTreeViewEx: the right pane of the lobby's main window (column 1 of its
// splitter). In the hall it shows the service's web page, signed in for the
// own player; in a room the room's seat view (the desk grid, or the
// anti-cheating view in rooms of kind 4) above the room chat. Two tabs
// switch between the two pictures; the room buttons sit top right.
//
// UI thread; the splitter creates it from its run-time class and destroys it
// with the main window. The seat views are owned through their windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/lobby/FaceRichEditCtrl.h"
#include "game/lobby/MessageReceivers.h"
#include "game/lobby/PlayerRecords.h"
#include "game/skinui/BmpButton.h"
#include "include/tavolex/IEWrapper.h"
#include "include/tavolex/SelectEmoteDlg.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/TreeView.h"

class CTreeViewEx;
class CDeskView;
class CHallRoomInfo;
class CCharServerConnection;
struct RoomRecord;

// Control ids of the pane.
constexpr UINT IDC_TREEVIEW_WEB = 200000;
constexpr UINT IDC_TREEVIEW_CHAT_OUT = 200001;
constexpr UINT IDC_TREEVIEW_CHAT_IN = 200002;
constexpr UINT IDC_TREEVIEW_GAMESET = 200003;
constexpr UINT IDC_TREEVIEW_HALL_TAB = 248;
constexpr UINT IDC_TREEVIEW_GAME_TAB = 249;
constexpr UINT IDC_TREEVIEW_EXIT_ROOM = 255;
constexpr UINT IDC_TREEVIEW_SEND = 258;
constexpr UINT IDC_TREEVIEW_FACE = 259;
constexpr UINT IDC_TREEVIEW_BIG_SPEAKER = 260;
constexpr UINT IDC_TREEVIEW_CLEAR = 261;
constexpr UINT IDC_TREEVIEW_CREATE_DESK = 264;
constexpr UINT IDC_TREEVIEW_FIND_CHAIR = 265;
// To the left view: show the room's player list (lParam 0).
constexpr UINT WM_LEFTVIEW_SHOW_ROOM = 0x80D3;
// The relayout timer of the desk view after a width change.
constexpr UINT_PTR kTreeViewRelayoutTimer = 5;
// The tabs' menus and their commands.
constexpr UINT IDR_TREEVIEW_GAME_TAB_MENU = 32890;
constexpr UINT IDR_TREEVIEW_HALL_TAB_MENU = 32891;
constexpr UINT ID_TREEVIEW_EXIT_ROOM = 32892;
constexpr UINT ID_TREEVIEW_CLOSE_LOBBY = 32893;
// The chat input's hint.
constexpr const char* kChatInputHint = "在此输入即刻轻松开聊！（道具 8 折优惠）";

// Colours of the chat lines.
constexpr COLORREF kChatBlack = 0x000000;
constexpr COLORREF kChatGreen = 0x008000;
constexpr COLORREF kChatBlue = 0xFF0000;
constexpr COLORREF kChatNavy = 0x800000;
constexpr COLORREF kChatMagenta = 0xFF00FF;
constexpr COLORREF kChatGrey = 0x616161;

// The seat view of rooms of kind 4 is made through this one point: the
// pane asks it for a new, not yet created view. Without a maker the pane
// makes the anti-cheating view; a maker that answers null leaves such a
// room without a seat view.
using AntiCheatingViewMaker = std::function<CWnd*()>;
void SetAntiCheatingViewMaker(AntiCheatingViewMaker maker);

// Every message the pane sends to another window (its left view, the main
// window, the splitter), for tests; null removes it.
using PaneSendObserver = std::function<void(HWND to, UINT msg, WPARAM wParam, LPARAM lParam)>;
void SetPaneSendObserver(PaneSendObserver observer);

struct _PlayerInfoInRoom {
  std::string gameName;
  std::string roomName;
  uint32_t unused = 0;
};

// The tab buttons: a right click opens the tab's menu, whose commands leave
// the room or close the lobby.
class CPopButton : public CBmpButton {
 public:
  CPopButton();
  // The window and menu the next right click answers to.
  void SetMenuInfo(HWND window, UINT menu) {
    m_info.window = window;
    m_info.menu = menu;
  }
  // The menu the last right click opened (0: none), for tests.
  UINT LastMenu() const { return m_lastMenu; }
  void OnMenuExitRoom();
  void OnMenuCloseLobby();

 protected:
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  _ButtonInfo m_info;
  UINT m_lastMenu = 0;
};

// The chat input: tells its parent when it gets and loses the focus
// (EN_SETFOCUS, EN_KILLFOCUS), as an edit control does.
class CChatInputEdit : public CFaceRichEditCtrl {
 protected:
  void OnSetFocus(CWnd* pOldWnd) override;
  void OnKillFocus(CWnd* pNewWnd) override;
};

class CTreeViewExMessageNotifier : public CMessageNotifier {
 public:
  explicit CTreeViewExMessageNotifier(CTreeViewEx* owner) : m_owner(owner) {}
  void OnRecievedMessage(msg_header* msg, int size, void* a, void* b) override;
  BOOL IsAlive() override;

 private:
  CTreeViewEx* m_owner;
};

class CTreeViewEx : public CTreeView, public CObject {
  DECLARE_DYNCREATE(CTreeViewEx)

 public:
  CTreeViewEx();
  ~CTreeViewEx() override;

  void OnInitialUpdate() override;

  // ---- the web page ----
  virtual void NavigateWebInMain(const std::string& url);
  virtual void NavigateWebAloneEx(const std::string& url);
  void NavigateWebAlone(const std::string& url);
  void ShowHomePage();
  CPoint& GetMainWebPos() { return m_webOrigin; }
  CIEWrapper& GetWebPage() { return m_web; }

  // ---- hall and room ----
  CWnd* GetDeskView();
  CWnd* GetAntiCheatingView() { return m_pAntiCheatingView; }
  _PlayerInfoInRoom GetPlayerInfo() const { return m_roomInfo; }
  const std::string& GetCaption() const { return m_caption; }
  virtual void OnBnClickedHallToRoom();
  void OnBnClickedRoomToHall();
  virtual void QuitCurrentRoom();
  void OnBnClickedBtnExitRoom();
  void OnBnClickedBtnFindChair();
  virtual void OnBnClickedBtnCreateDesk();
  // Runs the game settings dialog for the own player's settings record.
  void OnBnClickedBtnGameSet();
  void ChatBtnShowOrHide(bool hide);
  CPopButton& HallTab() { return m_hallTab; }
  CPopButton& GameTab() { return m_gameTab; }
  CToolTipCtrl& ToolTip() { return m_tooltip; }
  CBmpButton& RoomButton(int i) { return m_roomButtons[i]; }
  CBmpButton& ChatButton(int i) { return m_chatButtons[i]; }
  LRESULT OnRoomEntered(WPARAM wParam, LPARAM lParam);
  // Whether the desk view's relayout timer runs.
  bool IsRelayoutPending() const { return m_relayoutPending; }

  // ---- the room chat ----
  CFaceRichEditCtrl& ChatOutput() { return m_chatOut; }
  CFaceRichEditCtrl& ChatInput() { return m_chatIn; }
  void OnEnSetfocusEditPublicInput();
  void OnEnKillfocusEditPublicInput();
  void SettingRoomChatModule();
  void InsertNormalText(const char* text, bool decorative, COLORREF colour);
  void AppendTextWithFormat(const char* text, CHARFORMAT2& format);
  void InsertLinkedText(const char* text);
  void InsertGifMove(const char* text, COLORREF colour);
  int InsertOthersFaceText(const char* text, COLORREF colour);
  void InsertRawOutputMessage(int selection, const char* rtf);
  void InsertSysFormatMessage(COLORREF colour, int, const char* text);
  virtual void InsertSystemMessage(const std::string& text, COLORREF colour);
  virtual void InsertGmMessage(const std::string& text, COLORREF colour);
  void InsertWelcomMessage();
  virtual void WelcomeVipMember(BYTE kind, const std::string& nickname, uint32_t uin, bool own);
  virtual void WelcomeRichCharmPlayer(const Rank_Info* info, bool own, bool here);
  void InsertSelfRoomChat(const std::string& text);
  void InsertOtherPlayerRoomChat(uint32_t uin, const std::string& nickname, const char* text);
  void InsertBigSpeakerChat(uint32_t uin, const std::string& nickname, const char* text);
  void InsertPresentRoseOrEgg(int kind, uint32_t count, uint32_t giver, const std::string& giverName,
                              uint32_t receiver, const std::string& receiverName);
  void OnBnClickedBtnChatSend();
  virtual void OnBnClickedBtnBigSpeaker();
  void OnBnClickeBtnCLS();
  void OnBnClickedBtnFace();
  // The face chooser's choice: `code` is the face number as decimal text.
  static void OnSaticSelectFace(void* pane, const char* code);
  void OnSelectFace(const char* code);
  CSelectEmoteDlg& FaceChooser() { return m_faceChooser; }
  virtual void OnRecievedMessage(msg_header* msg, int size, void* p1, void* p2);

 protected:
  void OnSize(UINT nType, int cx, int cy) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnPaint() override;
  void OnDestroy() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  CHallRoomInfo* CurrentRoom();
  CWnd* LeftView();
  CWnd* Splitter();
  LRESULT SendTo(CWnd* to, UINT msg, LPARAM lParam);
  void SendRoomDescription(UINT msg);
  void LayoutRoomView(CWnd* view, int width, int height);
  void SelectEnd();
  void ScrollOutputToBottom();
  void InsertCoded(const char* text, COLORREF colour, bool decorative, bool faces);

  CIEWrapper m_web;
  CPoint m_webOrigin{0, 0};
  CToolTipCtrl m_tooltip;
  CPopButton m_hallTab;
  CPopButton m_gameTab;
  CFont m_tabFont;
  CFont m_captionFont;
  CBitmap m_headerUp;
  CBitmap m_headerDown;
  std::string m_caption;
  bool m_captionChanged = false;
  CRect m_captionRect{0, 0, 0, 0};
  CDeskView* m_pDeskView = nullptr;
  CWnd* m_pAntiCheatingView = nullptr;
  int m_roomMargins[4] = {0, 0, 0, 0};
  _PlayerInfoInRoom m_roomInfo;
  bool m_quitting = false;
  bool m_relayoutPending = false;
  CFaceRichEditCtrl m_chatOut;
  CChatInputEdit m_chatIn;
  int m_chatOutMargins[4] = {0, 0, 0, 0};
  int m_chatInMargins[4] = {0, 0, 0, 0};
  CBmpButton m_chatButtons[4];
  CPoint m_chatButtonPos[4];
  CBmpButton m_roomButtons[4];
  CPoint m_roomButtonPos[4];
  std::unique_ptr<CTreeViewExMessageNotifier> m_pNotifier;
  std::string m_inputText;
  CSelectEmoteDlg m_faceChooser;
  CHARRANGE m_savedSel{0, 0};
};
