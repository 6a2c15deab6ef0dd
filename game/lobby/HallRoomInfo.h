// The lobby's connection to the room server of the room the player is in,
// and the keeper of that room's state: the other players, the own player,
// the desks, the room attributes of the room login, the level tables of the
// room's game and the running game's desk server.
//
// Every message of the room server goes first to the handler of its id; a
// handler that answers TRUE has the message handed to every live notifier
// of that id. A message without a handler goes to the running game
// unchanged, or nowhere when no game runs.
//
// The main-server connection owns the current room connection
// (SetRoomConnection / GetRoomConnection); ExitRoom deletes it. Lives on the
// UI thread; socket notices arrive through its event loop, also inside modal
// loops, so a handler may delete the object under its own feet through
// ExitRoom: it then answers FALSE and nothing touches the object afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game/lobby/MessageReceivers.h"
#include "game/lobby/PlayerRecords.h"
#include "game/lobby/RoomWindows.h"
#include "include/tavolex/AsyncSocketWrapper.h"
#include "include/tavolex/PlayerShow.h"
#include "platform/wintypes.h"

class CBaseGameDeskServer;
class CDialog;
class CGameCaclDlg;
struct RoomRecord;

// The connect wait dialog as the room connection reaches it while it runs.
class IRoomConnectWait {
 public:
  virtual ~IRoomConnectWait() = default;
  // The connection is ready to send: the room login or match request goes out.
  virtual void SendStep() = 0;
  // Set once a room login reply with a non-zero result arrived.
  virtual BOOL LoginFailed() = 0;
  // The modal window that ends with IDCANCEL when the connection fails.
  virtual CDialog* WaitWindow() = 0;
};

// The wait dialog's time-out timer.
constexpr UINT_PTR kConnectWaitTimer = 103;
// The string of a failed room connection and its text.
constexpr UINT IDS_ROOM_CONNECT_FAILED = 30095;
inline constexpr char kRoomConnectFailedText[] = "无法连接到服务器";
// A close by the room server, without and with a wait dialog.
inline constexpr char kRoomServerClosedText[] = "服务器断开了你的连接\r\n你可能已经掉线\r\n或者长时间没有活动了";
inline constexpr char kRoomConnectionLostText[] = "服务器的连接被断开";
// The question before sitting down with a player of the enemy list.
inline constexpr char kEnemyAtDeskQuestion[] = "%s在您黑名单中，是否和其同桌游戏";

// The room handlers' message boxes.
inline constexpr char kKickedByAdminText[] = "您已被管理员请出房间！";
inline constexpr char kMatchOverText[] = "当前比赛已结束，请选择另外的比赛尝试加入！";
inline constexpr char kKickedNoSilverText[] =
    "温馨提示：当前的银两不足，系统将您踢出了房间，请准备充足的银两再次进入本房间。";
inline constexpr char kCreateDeskCaption[] = "Xolvane - 提示";
inline constexpr char kCreateDeskBadNameText[] = "创建包桌时输入的桌子名涉及被屏蔽的系统字符，请换一个桌子名。";
inline constexpr char kCreateDeskNoDeskText[] = "当前房间已经没有空桌子用于创建包桌了！";
inline constexpr char kCreateDeskElsewhereText[] = "您当前正在其他桌子上，请退出后创建包桌。";
inline constexpr char kCreateDeskUnknownText[] = "创建包桌时发生了未知的错误。";
inline constexpr char kAntiCheatBusyText[] = "请不要频繁点击，系统正在处理您的请求，请等待";
inline constexpr char kAntiCheatSeatingText[] = "请稍等…… 系统正在为您安排座位。";
// The right pane's colours of the broadcast lines.
constexpr COLORREF kSystemBroadcastColour = 0xFF;
constexpr COLORREF kGmBroadcastColour = 0x7807F8;
// The room kind of an anti-cheating room.
constexpr BYTE kAntiCheatRoomKind = 4;
// The room login reply as the handler reads it.
constexpr int kLoginAckSize = 189;
// The chair number of a player at no desk in the player list.
constexpr WORD kListNoChair = 0x00FF;

// Message sizes of the senders.
constexpr int kSitRequestSize = 7;
constexpr int kSitRequestWithPasswordSize = 23;
constexpr int kDeskPasswordSize = 16;
constexpr int kItemBuySize = 44;
constexpr int kItemPresentSize = 48;
constexpr int kPresentRoseSize = 62;
constexpr int kPasswordDigestSize = 32;
constexpr int kRoseExtraSize = 14;

// The players' show numbers of one room, shared with the desk view's worker
// thread: the room stores them afresh on the UI thread and closes them when
// it goes; the worker keeps its reference while it runs, so it never needs
// the room itself. Any thread.
class RoomShowNumbers {
 public:
  std::vector<tavolex::PlayerShowNumbers> Get() const;
  void Set(std::vector<tavolex::PlayerShowNumbers> numbers);
  // The room is gone.
  void Close();
  bool IsOpen() const;

 private:
  mutable std::mutex m_lock;
  std::vector<tavolex::PlayerShowNumbers> m_numbers;
  bool m_open = true;
};

class CHallRoomInfo : public CAsyncSocketWrapper {
 public:
  using Handler = BOOL (CHallRoomInfo::*)(msg_header* msg, int size);

  // Builds the own player, one desk per desk of the room record, the handler
  // table and the level tables of the room's game. Does not connect.
  CHallRoomInfo(uint32_t uin, RoomRecord* room);
  ~CHallRoomInfo() override;

  // ---- notifiers ----
  // FALSE when the pair is registered already.
  BOOL RegisterNotifier(WORD id, CMessageNotifier* notifier) { return m_notifiers.RegisterNotifier(id, notifier); }
  void UnregisterNotifier(WORD id, CMessageNotifier* notifier) { m_notifiers.UnregisterNotifier(id, notifier); }
  CNotifierRegistry* GetNotifierRegistry() { return &m_notifiers; }
  // Hands msg, with the size its header gives, to every live notifier of its id.
  void Notify(msg_header* msg, void* p1, void* p2);
  // Notify of the header-only message {4, id} with (p1, 0).
  void PostNotice(WORD id, void* p1);

  // ---- leaving ----
  // Closes, stops the game, tells the main-server processors and deletes the
  // main-server connection's current room connection (this one). The caller
  // touches nothing of the object afterwards.
  void ExitRoom();

  // ---- players and desks ----
  CRoomPlayer* FindPlayer(uint32_t uin);
  CRoomPlayer* FindPlayerByName(const std::string& nickname);
  BOOL IsAtOwnDesk(uint32_t uin);
  BOOL IsSelfGm();
  // Null when the index is not below the number of desks.
  CHallDeskInfo* GetDesk(int index);
  BOOL CheckDesk(int index, BOOL showMessages);
  int GetDeskCount() const { return static_cast<int>(m_desks.size()); }
  // The room record's chairs per desk, at most six.
  DWORD GetChairsPerDesk() const;
  CRoomPlayer* GetOwnPlayer() { return m_pOwnPlayer.get(); }
  RoomRecord* GetRoom() { return m_pRoom; }
  // The entered room's record, as the right pane hands it over on entry.
  void SetRoom(RoomRecord* room) { m_pRoom = room; }
  std::string GetGameName();
  std::string GetRoomName();
  std::string GetMoneyLevelString(int64_t silver) const;
  std::string GetBonusLevelString(int32_t points) const;

  // ---- the players' show numbers, for the show-picture worker ----
  // The own player's and every other player's three show numbers as last
  // stored; any thread.
  std::vector<tavolex::PlayerShowNumbers> GetShowNumbers() const { return m_shows->Get(); }
  // The same table, for a thread that must not reach the room; closed when
  // the room is deleted.
  std::shared_ptr<RoomShowNumbers> SharedShowNumbers() const { return m_shows; }
  // Stores them afresh from the own player and the player map. UI thread:
  // after every room message, and by whoever changes the map otherwise.
  void UpdateShowNumbers();

  // ---- the running game ----
  // Starts a desk server for the desk. While the desk's game still runs
  // nothing happens; a server whose game has ended, or one of another desk,
  // is stopped (the game ended) and deleted first. An index beyond the desks
  // is ignored.
  void StartGameDesk(int deskIndex);
  void StopGameDesk(BOOL terminate);
  CBaseGameDeskServer* GetDeskServer() { return m_pDeskServer; }

  // ---- seats ----
  // Asks before sitting with an enemy (No sends nothing), then sends the
  // sit request, with the 16-byte desk password when one is given.
  void SendSitRequest(WORD chair, BYTE seated, const BYTE* password);
  BOOL TrySeatAtDesk(int index, BOOL autoSeat);
  // Finds the next desk with a free chair after the last one found.
  BOOL ChangeSeat();

  // ---- senders ----
  BOOL SendChat(const std::string& text);
  BOOL SendItemBuy(uint32_t item, uint32_t count, const BYTE* digest32);
  BOOL SendItemPresent(uint32_t item, uint32_t count, const BYTE* digest32, uint32_t receiver);
  BOOL SendPresentRose(uint32_t a, uint32_t b, const BYTE* digest32, uint32_t c, const BYTE* extra14);

  // ---- the connect wait dialog ----
  void SetWaitDialog(IRoomConnectWait* wait) { m_pWaitDlg = wait; }
  IRoomConnectWait* GetWaitDialog() const { return m_pWaitDlg; }
  // Expires once the object is deleted: for windows that may outlive it.
  std::weak_ptr<bool> Liveness() const { return AliveFlag(); }

  // The state the room handlers and the windows share.
  CGameCaclDlg* m_pGameCaclDlg = nullptr;
  DWORD m_keep = 1;  // 0: the next GetRoomConnection leaves the room
  DWORD m_quickStart = 0;
  DWORD m_bigDesk = 0;
  DWORD m_privateDesk = 0;
  std::map<uint32_t, std::unique_ptr<CRoomPlayer>> m_players;  // never the own player
  std::vector<std::unique_ptr<CHallDeskInfo>> m_desks;
  DWORD m_specialDesk = 0;
  BYTE m_roomKind = 0;
  DWORD m_roomValue = 0;
  DWORD m_trainingRoom = 0;
  DWORD m_testRoom = 0;
  DWORD m_firstVipSeated = 0;
  // A list the room server sends in parts, gathered until its last part.
  struct PartAssembly {
    std::vector<uint8_t> buffer;  // the bytes received so far
    size_t total = 0;             // the bytes the first part announced
    bool active = false;          // a first part came and no last part yet
  };
  PartAssembly m_playerList;
  PartAssembly m_scores;
  std::map<int32_t, std::string> m_moneyLevels;
  std::map<int32_t, std::string> m_bonusLevels;
  int m_autoSeatDesk = -1;
  BYTE m_scoringUnit = 0;
  DWORD m_lastReceive = 0;
  std::string m_systemText;  // the first system message of the room
  GameResultRows m_gameResultRows;

 protected:
  void OnConnect(int error) override;
  void OnClose(int error) override;
  void OnOkToSend() override;
  void OnProxyFailed(int error) override;
  void OnMessage(msg_header* msg, int size) override;

  // Adds or replaces the handler of an id.
  void RegisterHandler(WORD id, Handler handler) { m_handlers[id] = handler; }

 private:
  void RegisterHandlers();
  void LoadLevelTables();
  void LoadLevelTable(const char* section, const std::string& ini, std::map<int32_t, std::string>& table,
                      bool money);
  // A failed connect while the wait dialog runs: the text, then the dialog
  // ends with IDCANCEL.
  void FailConnectWait();
  BOOL SendBody(std::vector<uint8_t>& buffer, WORD id);

  // ---- the room handlers (HallRoomHandlers.cpp) ----
  // The parts of a list: FALSE until the last part of a whole assembly came.
  BOOL AddListPart(PartAssembly& list, msg_header* msg, int size);
  // Puts a new player object into the map; an earlier object of the same
  // user leaves his desk before it is deleted.
  void PutPlayer(std::unique_ptr<CRoomPlayer> player);
  // The seat of a player record: chair number, seated and ready flags.
  void SeatFromRecord(CRoomPlayer* player, WORD chair, BYTE seated, BYTE ready);
  // Hands the message to the main-server processors (a = b = 0); FALSE
  // when the room connection went meanwhile.
  BOOL DispatchToMain(msg_header* msg, int size);
  // Shows a message box; FALSE when the room connection went while it was open.
  BOOL ShowBox(HWND owner, const std::string& text, const char* caption, UINT type);
  // The room key the main-server processors get for this room.
  int RoomKey() const;

  BOOL OnLoginAck(msg_header* msg, int size);
  BOOL OnPlayerList(msg_header* msg, int size);
  BOOL OnPlayerScores(msg_header* msg, int size);
  BOOL OnDeskList(msg_header* msg, int size);
  BOOL OnPlayerSit(msg_header* msg, int size);
  BOOL OnPlayerStand(msg_header* msg, int size);
  BOOL OnDeskGameState(msg_header* msg, int size);
  BOOL OnPlayerLeave(msg_header* msg, int size);
  BOOL OnPassThrough(msg_header* msg, int size);
  BOOL OnPlayerReady(msg_header* msg, int size);
  BOOL OnStartGame(msg_header* msg, int size);
  BOOL OnPlayerQuery(msg_header* msg, int size);
  BOOL OnPlayerUpdate(msg_header* msg, int size);
  BOOL OnDeskInvite(msg_header* msg, int size);
  BOOL OnSelfShow(msg_header* msg, int size);
  BOOL OnDeskPasswordNotice(msg_header* msg, int size);
  BOOL OnBankQueryAck(msg_header* msg, int size);
  BOOL OnMainReply(msg_header* msg, int size);
  BOOL OnMatchQueueState(msg_header* msg, int size);
  BOOL OnBankTransferAck(msg_header* msg, int size);
  BOOL OnPlayerSilver(msg_header* msg, int size);
  BOOL OnPlayerNotice(msg_header* msg, int size);
  BOOL OnPlayerItem(msg_header* msg, int size);
  BOOL OnPlayerStats(msg_header* msg, int size);
  BOOL OnKicked(msg_header* msg, int size);
  BOOL OnKickedNoSilver(msg_header* msg, int size);
  BOOL OnPlayerMute(msg_header* msg, int size);
  BOOL OnNotice(msg_header* msg, int size);
  BOOL OnChatResult(msg_header* msg, int size);
  BOOL OnEcho(msg_header* msg, int size);
  BOOL OnSystemMessage(msg_header* msg, int size);
  BOOL OnRoomConfig(msg_header* msg, int size);
  BOOL OnCreateDeskAck(msg_header* msg, int size);
  BOOL OnGameResult(msg_header* msg, int size);
  BOOL OnOnlineReward(msg_header* msg, int size);
  BOOL OnMatchQueueClosed(msg_header* msg, int size);
  BOOL OnBroadcast(msg_header* msg, int size);
  BOOL OnPrivateDeskDissolved(msg_header* msg, int size);
  BOOL OnAntiCheatState(msg_header* msg, int size);
  BOOL OnKickedEx(msg_header* msg, int size);

  RoomRecord* m_pRoom = nullptr;
  CBaseGameDeskServer* m_pDeskServer = nullptr;
  std::unique_ptr<CRoomPlayer> m_pOwnPlayer;
  CNotifierRegistry m_notifiers;
  std::map<WORD, Handler> m_handlers;
  IRoomConnectWait* m_pWaitDlg = nullptr;
  // The worker reads the numbers here, never the player map the UI thread changes.
  std::shared_ptr<RoomShowNumbers> m_shows = std::make_shared<RoomShowNumbers>();
};
