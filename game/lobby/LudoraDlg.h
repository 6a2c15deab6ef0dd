// CLudoraDlg: the lobby's main window, of the window class "QOLUDORA#32770"
// that the IM client's messages and a second lobby find it by. The start-up
// runs it modally: its modal loop is the lobby's main loop. It holds a header
// band (logo, seven picture buttons, the membership area, three text links,
// the player's own figure and name) above a two-pane splitter with the game
// and room tree on the left (CLeftViewEx) and the right pane (CTreeViewEx).
// Its set-up loads the audio/video engine library, retries pending
// show-picture copies, runs the login and lays the window out; it closes by
// its rules (a running game or a match queue refuses, otherwise a question)
// and at once on the IM client's command 101.
//
// Lives on the UI thread; the application creates and deletes it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/GameCaclDlg.h"
#include "game/lobby/ImLoginDlg.h"
#include "game/lobby/ImMessage.h"
#include "game/lobby/LeftViewEx.h"
#include "game/lobby/MainWindowReaders.h"
#include "game/lobby/MessageReceivers.h"
#include "game/lobby/Picture.h"
#include "game/lobby/RoomWindows.h"
#include "game/lobby/TransStatic.h"
#include "game/lobby/TreeViewEx.h"
#include "game/skinui/BaseHallDialog.h"
#include "game/skinui/BmpButton.h"
#include "game/skinui/LeftView.h"
#include "game/skinui/SplitterWndEx.h"
#include "include/tavolex/HyperLinkStatic.h"
#include "include/tavolex/PlayerShow.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TreeView.h"

// The main window's class, registered by the start-up.
constexpr const char* LUDORA_WINDOW_CLASS = "QOLUDORA#32770";
// The dwData of a WM_COPYDATA from a lobby started while this one runs: it
// asks this one to come forward, and carries nothing. The client's documents
// carry their length there, which never comes near it.
constexpr ULONG_PTR LUDORA_RAISE_REQUEST = 0x4C524149;
constexpr UINT IDD_LUDORA_DIALOG = 102;

// Controls of the main window.
constexpr UINT IDC_LUDORA_CAPTION = 254;
constexpr UINT IDC_LUDORA_STATIC_272 = 272;
constexpr UINT IDC_LUDORA_LINK_SINGER = 1062;
constexpr UINT IDC_LUDORA_LINK_SALES = 1063;
constexpr UINT IDC_LUDORA_LINK_PARTNER = 1064;
constexpr UINT IDC_LUDORA_SHOPPING = 300;  // the seven top buttons: 300 - 306
constexpr UINT IDC_LUDORA_EXIT = 306;
constexpr UINT IDC_LUDORA_VIP = 307;
constexpr UINT IDC_LUDORA_PACK = 308;
constexpr UINT IDI_LUDORA_ICON = 163;
// The skin menu's items: this + the skin's index.
constexpr UINT ID_LUDORA_SKIN_FIRST = 50000;

// From the left view once a room was entered; the result 1 when no room
// connection remains.
constexpr UINT WM_HALL_ROOMVIEW = 0x83EE;
// From the right pane when the user goes back from a room to the hall.
constexpr UINT WM_HALL_ROOMTOHALL = 0x80D4;
// A friend question to ask: wParam a heap CString* the window takes over,
// lParam the player.
constexpr UINT WM_HALL_ASKFRIEND = 0x80C8;
// The bank window closed itself.
constexpr UINT WM_HALL_BANKCLOSED = 0x80D7;
// A friend chat window closed; wParam its partner.
constexpr UINT kChatDlgClosedMessage = 0x80CB;
// The longest text of one text message, in bytes.
constexpr size_t kTextMessageMax = 492;

// The handle of the audio/video engine library while the main window has it
// loaded; the lobby's services reach the engine through it.
extern HMODULE g_hMevoDll;
// The running system's version, major * 256 + minor, as the main window
// stored it.
extern WORD g_wSystemVersion;

class CChatDlg;
class CBankDlg;
class CMatchQueueDlg;
class CFriendMessagePopupDlg;
class CLudoraDlg;
class CShowUpdater;
class CShowGMMessageDlg;
class CShowDeskPasswordDlg;

// The values of the start document, as the start-up converts them.
struct GameStartValues {
  BYTE cmd = 0;
  // The IM client's main window: the kit's handles carry the process id above
  // bit 32, so all 64 bits are kept.
  uint64_t imWindow = 0;
  UINT uin = 0;
  std::string password;  // GBK
  UINT video = 0;
  UINT audio = 0;
  BYTE roomType = 0;
  BYTE userType = 0;  // mapped: 1, 2, 3 become 12, 22, 32
};

// Hands the room notices it is registered for to the main window.
class CHallDlgMessageNotifier : public CMessageNotifier {
 public:
  explicit CHallDlgMessageNotifier(CLudoraDlg* owner) : m_owner(owner) {}
  void OnRecievedMessage(msg_header* msg, int size, void* a, void* b) override;
  BOOL IsAlive() override;

 private:
  CLudoraDlg* m_owner;
};

class CLudoraDlg : public CBaseHallDialog,
                   public CTypedMessageProcessor<CLudoraDlg>,
                   public ILoginMainWindow,
                   public IRoomWindows {
 public:
  explicit CLudoraDlg(CWnd* pParent = nullptr);
  ~CLudoraDlg() override;

  // Registers the window's template (its class, size and controls) once per
  // process.
  static void RegisterTemplate();

  void SetStartValues(const GameStartValues& values) { m_start = values; }
  BYTE GetCmd() const { return m_start.cmd; }
  uint64_t GetImWindow() const { return m_start.imWindow; }
  UINT GetUin() const { return m_start.uin; }
  const std::string& GetPassword() const { return m_start.password; }
  UINT GetVideo() const { return m_start.video; }
  UINT GetAudio() const { return m_start.audio; }
  BYTE GetRoomType() const { return m_start.roomType; }
  BYTE GetUserType() const { return m_start.userType; }

  // ILoginMainWindow
  CWnd* LoginWindow() override { return this; }
  CImMessage* ImBridge() override { return m_pImMessage.get(); }
  ILoginAreaTree* AreaTree() override { return m_pLeftView; }
  void SetPassword(const std::string& password) override { m_start.password = password; }

  // IRoomWindows: what the room handlers and the connect wait dialog reach.
  HWND MainWindow() override { return GetSafeHwnd(); }
  void WelcomeVipMember(BYTE vipType, const std::string& nickname, uint32_t uin, bool self) override;
  void WelcomeRichCharmPlayer(const Rank_Info* info, bool self, bool inRoom) override;
  void QuitCurrentRoom() override;
  void InsertSystemMessage(const std::string& text, COLORREF colour) override;
  void InsertGmMessage(const std::string& text, COLORREF colour) override;
  void OnBnClickedBtnCreateDesk() override;
  void CloseMatchQueueDialog() override;
  void StartMatchQueue(bool start) override;
  void EnterMatchRoom(RoomRecord* room, int mode) override;
  void EnterAntiCheatMatchRoom(RoomRecord* room, int mode) override;
  UINT VideoFlag() override { return m_start.video; }
  UINT AudioFlag() override { return m_start.audio; }
  BYTE MemberLevel() override { return m_start.userType; }
  void NavigateWebInMain(const std::string& address) override;
  void DeleteAllPlayerItems() override;
  void UpdatePlayerItem(CRoomPlayer* player) override;
  void ShowGameResult(CHallRoomInfo* room, const GameResultRows& rows) override { ShowGameCaclDlg(room, rows); }
  void OpenFriendChat(uint32_t uin) override;
  // A seat view's player menu: the left view's list takes the same target.
  void SelectListPlayer(uint32_t uin) override;

  // Main-server messages and lobby notices (friends, chat, text messages,
  // items, the forced log-out, the double-score state); TRUE stops their
  // dispatch to later processors.
  BOOL OnMessage(msg_header* msg, int size, int a, int b) override;
  // Room notices of the window's notifier: invitations, desk questions, the
  // GM and desk-password windows, player rows, item results in a room.
  virtual void OnRecievedMessage(msg_header* msg, int size, void* p1, void* p2);
  // The add-friend question's answer (1 agree, 0 refuse) for `requester`:
  // nothing once `window` is no window.
  static void AddFriendAnswer(uint32_t requester, int answer, HWND window);
  // The desk questions' answers, for the main window behind `window`.
  static void DeskInvitationAnswer(DWORD deskIndex, HWND window);
  static void DeskPasswordAnswer(DWORD asker, HWND window);
  // The latest double-score record (empty before the first) and its flag.
  const std::vector<uint8_t>& GetDoubleScoreRecord() const { return m_doubleScore; }
  bool GetDoubleScoreFlag() const { return m_doubleScoreFlag; }
  size_t PendingLineCount(uint32_t sender) const {
    auto it = m_pending.find(sender);
    return it == m_pending.end() ? 0 : it->second.size();
  }

  // [Color] `key` of the current skin's file as "RGB(r,g,b)"; what cannot be
  // read stays 0.
  COLORREF GetSkinColor(const CString& key);
  // Stores the system's version in g_wSystemVersion; TRUE from 0x0501 on.
  BOOL IsWindowsXPOrLater();
  // Whether a process runs whose program is named `name` ("Jugaro.exe" is
  // the program "Jugaro"), compared with regard to case.
  static BOOL IsProcessRunning(const std::string& name);
  // The chat window of `uin`; with `create`, made when there is none (the
  // services make it). Null without one.
  CChatDlg* OpenChatDlg(uint32_t uin, BOOL create);
  // The same for a player who need not be a friend, shown under `name`.
  CChatDlg* OpenChatDlgForMessage(uint32_t uin, const CString& name, BOOL create);
  // Destroys and deletes every chat window.
  void CloseAllChatDlgs();
  // The message pop-ups, one per sender; a pop-up that closes leaves.
  void AddMessagePopup(uint32_t sender, CFriendMessagePopupDlg* popup) { m_popups[sender] = popup; }
  CFriendMessagePopupDlg* FindMessagePopup(uint32_t sender) const;
  void RemoveMessagePopup(uint32_t sender);
  // Lines that wait for the sender's window, in arrival order.
  void AddPendingMessage(uint32_t sender, const std::string& line) { m_pending[sender].push_back(line); }
  // The sender's waiting lines, each followed by "\r\n", and forgets them;
  // "" without any.
  CString TakePendingMessages(uint32_t sender);
  // Appends one entry to the message file of the partner, a friend; a file
  // error drops it quietly.
  void SaveMessageToFile(const CString& text, uint32_t partner, BOOL outgoing);
  // Sends a text message to `target` on the main-server connection (cut to
  // 492 bytes at a whole character) and stores it as outgoing.
  void SendTextMessage(const CString& text, uint32_t target);
  // Whether a room connection remains and runs a game.
  bool IsGameRunning();
  // Enters room `room` for user `uin`: true when the window is in that room
  // afterwards.
  bool EnterRoom(uint32_t uin, RoomRecord* room);
  // The pop-ups' answers: nothing happens once `window` is no window.
  void OnDeskInvitationAccepted(int deskIndex, HWND window);
  void OnDeskPasswordAnswered(uint32_t asker, HWND window);
  // Skin items and the header commands.
  using CBaseHallDialog::OnCommand;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The header's commands 300 - 308, 294 and 205.
  void OnHeaderCommand(UINT id);
  CBankDlg* GetBankDlg() const { return m_pBankDlg; }
  // Frees an updater a desk view's worker made.
  void DeleteShowUpdater(CShowUpdater* updater);

  // For tests and the panes.
  const CImMessage* GetImMessage() const { return m_pImMessage.get(); }
  CLeftViewEx* GetLeftView() const { return m_pLeftView; }
  CSplitterWndEx& GetSplitter() { return m_splitter; }
  CMenu& GetSkinMenu() { return m_skinMenu; }
  const CRect& GetPlayerShowRect() const { return m_rcPlayerShow; }
  CBmpButton& GetButton(UINT id);
  const CPicture& GetMembershipPicture() const { return m_vipPicture; }
  CPoint GetMembershipPicturePos() const { return m_vipPos; }
  HMODULE GetMevoModule() const { return m_hMevo; }
  size_t ChatWindowCount() const { return m_chatDlgs.size(); }
  // Whether the login is to run in the set-up; without it the set-up goes on
  // as after a confirmed login (tests of the window without a server).
  void SetRunLogin(bool run) { m_runLogin = run; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnClose() override;
  void OnDestroy() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
  // A second lobby's request: this window comes in front of the others.
  void BringForward();
  LRESULT OnSplitterCollapse(WPARAM wParam, LPARAM lParam);
  LRESULT OnSplitterExpand(WPARAM wParam, LPARAM lParam);
  LRESULT OnSplitterSmallMove(WPARAM wParam, LPARAM lParam);
  LRESULT OnHallRoomView(WPARAM wParam, LPARAM lParam);
  LRESULT OnHallRoomToHall(WPARAM wParam, LPARAM lParam);
  LRESULT OnLinkClick(WPARAM wParam, LPARAM lParam);
  LRESULT OnAskFriend(WPARAM wParam, LPARAM lParam);
  LRESULT OnBankClosed(WPARAM wParam, LPARAM lParam);
  // A chat window closed (wParam its partner): forgotten and deleted later.
  LRESULT OnChatDlgClosed(WPARAM wParam, LPARAM lParam);
  void OnSkinItem(UINT id);
  void OnExitButton();
  void OpenSignedIn(const char* path);
  void OpenInBrowser(const char* path);
  void RunMatchEntry(RoomRecord* room, int mode, bool antiCheat);
  void LoadMevo();
  void FreeMevo();
  void RunPendingShowCopies();
  void RegisterServerMessages();
  void CreateLinks();
  void PlaceLinks();
  void CreateTopButtons();
  void CreateMembershipArea();
  void ReadPlayerShowRect();
  void BuildSkinMenu();
  CTreeViewEx* RightView() const;
  void DisposeDeadRoom();

  // The server messages' parts (LudoraDlgMessages.cpp).
  // The current room connection, when it knows `uin`.
  CRoomPlayer* PlayerInRoom(uint32_t uin);
  void OnLoginAckMessage(const msg_header* msg, int size);
  BOOL OnFriendChatMessage(msg_header* msg, int size);
  void OnFriendAddAsk(msg_header* msg, int size);
  void OnFriendAddAck(msg_header* msg, int size);
  void OnFriendListPart(msg_header* msg, int size);
  void OnFriendSettingAck(msg_header* msg, int size);
  void OnOwnTextResult(BYTE result);
  void OnIncomingText(msg_header* msg, int size);
  void OnItemUseResult(BYTE result);
  void OnDoubleScoreState(msg_header* msg, int size);
  void OnRoomChat(msg_header* msg, int size);
  void OnDeskInvite(CRoomPlayer* inviter);
  void OnDeskPasswordAsk(CRoomPlayer* asker);
  void OnDeskPasswordNotice(msg_header* msg, int size, const void* password);
  void OnGmNotice(msg_header* msg, int size);
  void OnDoubleScoreNotice(msg_header* msg, int size);
  // Opens the shop's buy dialog for catalogue item `id`, when there is one.
  void ShopForItem(int id);

  GameStartValues m_start;
  std::unique_ptr<CImMessage> m_pImMessage;
  // The login while it runs: a client that goes away ends it.
  CImLoginDlg* m_pLogin = nullptr;
  bool m_runLogin = true;

  CPlayerShow m_playerShow;
  CRect m_rcPlayerShow{0, 0, 0, 0};
  CToolTipCtrl m_toolTip;
  CBmpButton m_topButtons[7];
  CBmpButton m_btnVip;
  CBmpButton m_btnPack;
  CPicture m_vipPicture;
  bool m_vipLoaded = false;
  CPoint m_vipPos{0, 0};
  CHyperLinkStatic m_links[3];
  CTransStatic m_caption;
  CMaskBitmap m_logo;
  CMaskBitmap m_velmoraLogo;
  HBITMAP m_gmPrefix = nullptr;
  CSplitterWndEx m_splitter;
  CLeftViewEx* m_pLeftView = nullptr;
  CMenu m_skinMenu;
  std::map<int, std::string> m_skins;
  int m_skinCount = 1;
  std::unique_ptr<CHallDlgMessageNotifier> m_pNotifier;
  std::unique_ptr<CSkinScrollBar> m_pScrollBar;
  HMODULE m_hMevo = nullptr;
  std::map<uint32_t, CChatDlg*> m_chatDlgs;
  std::map<uint32_t, CFriendMessagePopupDlg*> m_popups;
  std::map<uint32_t, std::vector<std::string>> m_pending;
  std::map<CString*, bool> m_questions;
  CBankDlg* m_pBankDlg = nullptr;
  CMatchQueueDlg* m_pMatchQueue = nullptr;
  FriendListAssembly m_friendList;
  std::vector<uint8_t> m_doubleScore;
  bool m_doubleScoreFlag = false;
  CShowGMMessageDlg* m_pGmMessageDlg = nullptr;
  CShowDeskPasswordDlg* m_pDeskPasswordDlg = nullptr;
  int m_watchdog = 0;
  bool m_roomView = false;
  HICON m_hIcon = nullptr;
  bool m_installed = false;
};
