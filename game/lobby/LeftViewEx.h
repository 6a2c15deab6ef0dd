// CLeftViewEx: the lobby's left pane, the view in the first column of the
// main window's splitter. In the hall it shows the game and room tree: the
// main server's room list files every room under its game (one game item per
// group that lists the game) and, for match rooms, under the match item;
// counts follow the server; web activities come in parts. A click opens a
// web page in the right pane, a double-click on a room enters it through the
// main window, a right-click on a game offers its download. The room the
// player is in is shown bold until he leaves it.
//
// In a room the tree gives way to the room's face: a small web page about
// the room's game, a panel of item buttons for the shop items the room
// server announces, and the room's player list with its player menu; in the
// hall a banner with the number of players online stands above the tree.
//
// The view takes main-server messages as a processor and room notices
// through its notifier. UI thread; the splitter creates it from its run-time
// class and the main window's end destroys it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/ImLoginDlg.h"
#include "game/lobby/LeftTreeReaders.h"
#include "game/lobby/LobbySound.h"
#include "game/lobby/MessageReceivers.h"
#include "game/skinui/LeftView.h"
#include "include/tavolex/IEWrapper.h"
#include "include/tavolex/SkinDraw.h"
#include "include/tavolex/SkinListCtrl.h"
#include "include/tavolex/SkinMenu.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"

class CLeftViewEx;
class CTreeViewEx;
class CRoomPlayer;
class CHallDeskInfo;
class CChatDlg;
struct ItemRecord;

// The view to itself once a room was entered: wParam its window, lParam the
// room record.
constexpr UINT WM_LEFTVIEW_ROOM_ENTERED = 0x80D2;
// The download tip once the missing game is ready: lParam the room record.
constexpr UINT WM_LEFTVIEW_GAME_READY = 0x80D6;
// The view to the right pane once a room was entered (as WM_HALL_ROOMVIEW).
constexpr UINT WM_LOBBY_ROOM_ENTERED_PANE = 0x83EF;
// The game item's menu and its commands; the root's menu.
constexpr UINT IDR_LEFTVIEW_GAME_MENU = 30528;
constexpr UINT ID_LEFTVIEW_DOWNLOAD_GAME = 30529;
constexpr UINT ID_LEFTVIEW_GAME_RULES = 30530;
constexpr UINT ID_LEFTVIEW_GAME_RANKING = 30531;
constexpr UINT ID_LEFTVIEW_KEEP_GAME = 32775;
constexpr UINT IDR_LEFTVIEW_ROOT_MENU = 144;
// The five-minute online count.
constexpr UINT_PTR kLeftViewCountTimer = 1;
constexpr UINT kLeftViewCountMs = 300000;

// A lobby chat window closes: wParam the peer's user number. The chat window
// tells the main window, which passes it on to the view.
constexpr UINT WM_LEFTVIEW_CHAT_CLOSED = 0x80CB;
// The room's player list and the left web page.
constexpr UINT IDC_LEFTVIEW_PLAYER_LIST = 1000001;
constexpr UINT IDC_LEFTVIEW_WEB = 1000002;
// The player list's twelve 16 x 16 pictures: 0-6 wealth ranks, 7-9 VIP
// kinds, 11 the player's flag.
constexpr UINT IDB_LEFTVIEW_PLAYER_PICTURES = 115;
// The player menus and their commands.
constexpr UINT IDR_LEFTVIEW_PLAYER_MENU = 30044;
constexpr UINT IDR_LEFTVIEW_GM_MENU = 30045;
constexpr UINT ID_LIST_NAME = 269;
constexpr UINT ID_LIST_VIEW_DESK = 30334;
constexpr UINT ID_LIST_CALL = 30337;
constexpr UINT ID_LIST_CHAT = 30338;
constexpr UINT ID_LIST_INVITE = 30339;
constexpr UINT ID_LIST_ADD_FRIEND = 30341;
constexpr UINT ID_LIST_BLACKLIST = 30343;
constexpr UINT ID_LIST_GM_CHAT = 30354;
constexpr UINT ID_LIST_GM_KICK = 30961;
constexpr UINT ID_LIST_GM_BAN = 30962;
constexpr UINT ID_LIST_ROOM_CONFIG = 30971;
constexpr UINT ID_LIST_GM_NOTICE = 32771;
constexpr UINT ID_LIST_GM_CAPTION = 32772;
constexpr UINT ID_LIST_PRESENT = 32817;
constexpr UINT ID_LIST_ROSE_11 = 32805;
constexpr UINT ID_LIST_ROSE_22 = 32807;
constexpr UINT ID_LIST_ROSE_99 = 32808;
constexpr UINT ID_LIST_ROSE_365 = 32812;
constexpr UINT ID_LIST_ROSE_MORE = 32809;
constexpr UINT ID_LIST_EGG = 32813;
// The list's column sets, by the room's currency.
constexpr int kColumnSetPoints = 0;
constexpr int kColumnSetSilver = 1;
constexpr int kColumnSetStars = 2;
// The item buttons: at most eight, command = item id + 4.
constexpr int kMaxItemButtons = 8;
constexpr UINT kItemCommandOffset = 4;

// Item kinds (the low byte of an item's data).
constexpr DWORD kTreeKindRoom = 0;
constexpr DWORD kTreeKindGame = 1;
constexpr DWORD kTreeKindMatch = 4;
constexpr DWORD kTreeKindMatchGroup = 9;
constexpr DWORD kTreeKindActivity = 22;
// The base image list's picture of a game that is not installed.
constexpr int kNotInstalledImage = 12;


// The room's left web page: the framework's page whose one-pixel border lies
// outside its client area, as the pane's layout counts it.
class CLeftWebPage : public CIEWrapper {
 protected:
  QWidget* CreateWidget(QWidget* parent) override;
};

// Hands the room notices it is registered for to its view.
class CLeftViewExMessageNotifier : public CMessageNotifier {
 public:
  explicit CLeftViewExMessageNotifier(CLeftViewEx* owner) : m_owner(owner) {}
  void OnRecievedMessage(msg_header* msg, int size, void* a, void* b) override;
  BOOL IsAlive() override;

 private:
  CLeftViewEx* m_owner;
};

class CLeftViewEx : public CLeftView, public CTypedMessageProcessor<CLeftViewEx>, public ILoginAreaTree {
  DECLARE_DYNCREATE(CLeftViewEx)

 public:
  CLeftViewEx();
  ~CLeftViewEx() override;

  void OnInitialUpdate() override;
  // Main-server messages and lobby notices; TRUE whenever the main-server
  // connection exists.
  BOOL OnMessage(msg_header* msg, int size, int a, int b) override;
  // Room notices of the view's notifier.
  virtual void OnRecievedMessage(msg_header* msg, int size, void* a, void* b);

  // ILoginAreaTree
  void SetAreaName(const std::string& name) override { m_areaName = name; }
  void ApplyAreaName() override;
  const std::string& GetAreaName() const { return m_areaName; }

  // Whether the pane shows the room's face instead of the tree.
  virtual BOOL IsShowingPlayerList() const { return m_mode == 1; }
  // Writes the player's row, inserting it (and sorting again) when missing;
  // nothing for null.
  virtual void UpdatePlayerItem(CRoomPlayer* player);
  virtual void DeleteAllPlayerItems();
  // The game icon of the item at `point` (tree client coordinates) is
  // refreshed when the point lies on an item.
  virtual void RefreshGameIconAt(const CPoint& point);
  // When the item's parent shows the not-installed picture, the game's icon
  // replaces it.
  void RefreshGameIcon(HTREEITEM item, BYTE gameId);
  virtual void SelectGame(BYTE) {}
  // Acts on the item at `point` (tree client coordinates) as a double-click
  // there: a room's entry goes on once its game is installed. Nothing off
  // the items.
  void SelectGame(const CPoint& point);
  // The purchase of item `command` - 4 (the item buttons' commands, and 5
  // from the main window).
  virtual void OnBuyItem(UINT command);

  // ---- the room's player list ----
  // 0 when a row was removed or none had the number, -1 for an empty text.
  int RemovePlayerRow(uint32_t uin);
  // 1 when a row has the number, 0 when none, -1 for an empty text.
  int HasPlayerRow(uint32_t uin);
  void FillPlayerRow(int row, CRoomPlayer* player, bool update);
  // Negative when `a` goes first; players of equal keys compare 0.
  int ComparePlayers(uint32_t a, uint32_t b, int column);
  static int ComparePlayerRows(LPARAM a, LPARAM b, LPARAM view);
  BOOL GetRowColour(int row, bool* own, COLORREF* colour);
  static BOOL GetRowColourCallback(void* view, int row, bool* own, COLORREF* colour);
  // The chat window of the player; with `create` made when missing.
  CChatDlg* GetChatDlg(uint32_t uin, const CString& name, bool create);
  // The player list alone, as the initial update makes it, for a view
  // without its tree (the list's fuzz entry); false without a header picture.
  bool SetUpPlayerListOnly();
  // Sorts the rows by list column `column` and flips the direction.
  void SortPlayers(int column);

  // ---- the pane's face ----
  void LoadSkinPictures();
  void LoadFonts();
  void LoadPanelLayout();
  void OnItemInfo(msg_header* msg, int size);

  // For tests and the main window.
  CSkinListCtrl& GetPlayerList() { return m_playerList; }
  CLeftWebPage& GetLeftWeb() { return m_web; }
  int GetColumnSet() const { return m_columnSet; }
  bool IsDescending() const { return m_descending; }
  void SetDescending(bool descending) { m_descending = descending; }
  uint32_t GetMenuTarget() const { return m_menuTarget; }
  // The seat views' player menus make their target the list's too.
  void SetMenuTarget(uint32_t uin) { m_menuTarget = uin; }
  size_t ChatDlgCount() const { return m_chatDlgs.size(); }
  BYTE GetMode() const { return m_mode; }
  CWnd* GetItemButton(int index) const;
  static int CreatedItemButtons();
  CPoint GetItemButtonPos(int index) const { return m_buttonPos[index]; }
  COLORREF GetCountColour() const { return m_countColour; }
  const CString& GetLeftPageAddress() const { return m_leftPage; }
  // The room item whose entry waits for its game; the main window's room
  // entry clears it.
  HTREEITEM GetPendingRoomItem() const { return m_pendingRoomItem; }
  void ClearPendingRoomItem() { m_pendingRoomItem = nullptr; }
  bool IsRetryRefused() const { return m_retryRefused; }

  // For tests and the pane's painting.
  const std::multimap<BYTE, HTREEITEM>& GameItems() const { return m_gameItems; }
  const std::map<uint32_t, HTREEITEM>& MatchItems() const { return m_matchItems; }
  const std::map<int, ActivityRecord>& Activities() const { return m_activities; }
  uint32_t GetOnlineCount() const { return m_onlineCount; }
  bool CaptionsChanged() const { return m_captionsChanged; }
  void ClearCaptionsChanged() { m_captionsChanged = false; }
  CLeftViewExMessageNotifier* GetNotifier() const { return m_pNotifier.get(); }

 protected:
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnPaint() override;

 private:
  void OnRoomListEntry(const RoomListMessage& message);
  HTREEITEM AddGameItem(RoomRecord* room, HTREEITEM group);
  HTREEITEM GetMatchItem(RoomRecord* room);
  void UpdateRoomCount(BYTE gameId, BYTE roomId);
  void UpdateGroupCaptions(int group);
  void OnRoomChanged(const RoomChangedMessage& message);
  void OnRoomState(const RoomStateMessage& message);
  void OnActivityPart(msg_header* msg, int size);
  void SetRoomBold(BYTE gameId, BYTE roomId, bool bold);
  // The image of a game's item: its module's icon when the installed
  // version is the room's, else the not-installed picture.
  int GameImage(RoomRecord* room);

  LRESULT OnTreeClick(WPARAM wParam, LPARAM lParam);
  LRESULT OnTreeDblClick(WPARAM wParam, LPARAM lParam);
  LRESULT OnTreeRClick(WPARAM wParam, LPARAM lParam);
  LRESULT OnGameReady(WPARAM wParam, LPARAM lParam);
  LRESULT OnRoomEntered(WPARAM wParam, LPARAM lParam);
  void OnDownloadGame();
  void ChooseItem(HTREEITEM item, const CPoint& client);
  void OnGameRules();
  // The item under the position of the current mouse message, when on its
  // label, icon or state icon.
  HTREEITEM ItemAtMessage(CPoint* client = nullptr);
  // Runs the main window's room entry; true when the room is entered.
  bool EnterRoom(RoomRecord* room);
  void OnDeskGameState(msg_header* msg, int size, CHallDeskInfo* desk);
  CTreeViewEx* RightView();
  void NavigateRight(const std::string& path);

  // The player list (LeftViewExPlayers.cpp).
  void CreatePlayerList();
  void SetUpPlayerList();
  bool InsertPlayerColumns();
  void AttachListPictures();
  void SwitchColumns(int set);
  int FindPlayerRow(uint32_t uin);
  void OnPlayerNotice(msg_header* msg, int size);
  LRESULT OnListRClick(WPARAM wParam, LPARAM lParam);
  LRESULT OnListColumnClick(WPARAM wParam, LPARAM lParam);
  void OnListNotifyColumnClick(NMHDR* hdr, LRESULT* result);
  LRESULT OnChatClosed(WPARAM wParam, LPARAM lParam);
  LRESULT OnMeasureMenu(WPARAM wParam, LPARAM lParam);
  LRESULT OnDrawMenu(WPARAM wParam, LPARAM lParam);
  // The menu target when he is in the current room (after a dead room
  // connection is disposed of); null otherwise.
  CRoomPlayer* MenuPlayer(CHallRoomInfo** room);
  void ChatLine(CHallRoomInfo* room, const std::string& text);
  void SendTarget(CHallRoomInfo* room, WORD id, uint32_t uin);
  void OnViewDesk();
  void OnCallPlayer();
  void OnChatPlayer();
  void OnInvitePlayer();
  void OnAddFriend();
  void OnBlacklist();
  void OnGmKickPlayer();
  void OnGmBanAccount();
  void OnGmNoticeAllRooms();
  void OnGmHallCaption();
  void OnModifyRoomConfig();
  void OnPresent(UINT command);

  // The pane's face (LeftViewExPanel.cpp).
  LRESULT OnShowRoom(WPARAM wParam, LPARAM lParam);
  LRESULT OnShowHall(WPARAM wParam, LPARAM lParam);
  void PaintHall(CDC& dc, const CRect& client);
  void PaintRoom(CDC& dc, const CRect& client);
  void ShowRoomFace(int show);
  // The panel's top left corner: directly below the web page.
  CPoint PanelCorner(const CRect& client);

  std::map<int, ActivityRecord> m_activities;
  ActivityAssembly m_activityParts;
  std::multimap<BYTE, HTREEITEM> m_gameItems;
  DWORD m_menuGameData = 0;
  std::map<uint32_t, HTREEITEM> m_matchItems;
  std::unique_ptr<CLeftViewExMessageNotifier> m_pNotifier;
  uint32_t m_onlineCount = 0;
  bool m_captionsChanged = false;
  HTREEITEM m_pendingRoomItem = nullptr;
  bool m_retryRefused = false;
  std::string m_areaName;

  // The player list.
  CSkinListCtrl m_playerList;
  CImageList m_listPictures;
  int m_columnSet = kColumnSetSilver;
  bool m_descending = false;
  // The list column the rows are sorted by: the last clicked one.
  int m_sortColumn = 3;
  CBitmap m_headerBitmap;
  int m_listMargins[4] = {0, 0, 0, 0};
  CSkinScrollBar m_listScrollBar;
  uint32_t m_menuTarget = 0;
  std::map<uint32_t, CChatDlg*> m_chatDlgs;
  CSkinMenu m_playerMenu;

  // The pane's face.
  CBitmap m_banner;
  CFont m_countFont;
  COLORREF m_countColour = RGB(0, 0, 0);
  CLeftWebPage m_web;
  int m_webRect[4] = {0, 0, 0, 0};
  CString m_leftPage;
  CBitmap m_panel;
  CMaskBitmap m_buttonFrame;
  BYTE m_mode = 0;
  CPoint m_buttonPos[kMaxItemButtons];
  CWnd* m_itemButtons[kMaxItemButtons] = {};
};
