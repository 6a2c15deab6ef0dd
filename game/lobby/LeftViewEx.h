// CLeftViewEx: the lobby's left pane, the view in the first column of the
// main window's splitter. In the hall it shows the game and room tree: the
// main server's room list files every room under its game (one game item per
// group that lists the game) and, for match rooms, under the match item;
// counts follow the server; web activities come in parts. A click opens a
// web page in the right pane, a double-click on a room enters it through the
// main window, a right-click on a game offers its download. The room the
// player is in is shown bold until he leaves it.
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

class CLeftViewEx;
class CTreeViewEx;
class CRoomPlayer;
class CHallDeskInfo;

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

// Item kinds (the low byte of an item's data).
constexpr DWORD kTreeKindRoom = 0;
constexpr DWORD kTreeKindGame = 1;
constexpr DWORD kTreeKindMatch = 4;
constexpr DWORD kTreeKindMatchGroup = 9;
constexpr DWORD kTreeKindActivity = 22;
// The base image list's picture of a game that is not installed.
constexpr int kNotInstalledImage = 12;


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

  // Whether the pane shows the room's player list instead of the tree.
  virtual BOOL IsShowingPlayerList() const { return FALSE; }
  virtual void UpdatePlayerItem(CRoomPlayer*) {}
  virtual void DeleteAllPlayerItems() {}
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
  virtual void OnBuyItem(UINT) {}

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
};
