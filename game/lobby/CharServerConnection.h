// The lobby's one connection to the main game server and the hub most lobby
// parts reach through g_pCharServerConnection: it dispatches every message of
// the main server to the registered processors, tells the connect-event
// processors when the connection fails or becomes ready, keeps the room list,
// the own player object, the friend and enemy lists and the machine id,
// checks whether a room's game is installed and current, and sends the few
// main-server messages that no single window owns.
//
// One instance per process: the start-up creates it and deletes it at exit;
// the constructor sets g_pCharServerConnection and the destructor clears it.
// Lives on the UI thread; the socket events arrive through its event loop.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstring>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/MessageReceivers.h"
#include "game/lobby/PlayerRecords.h"
#include "include/tavolex/AsyncSocketWrapper.h"
#include "platform/wintypes.h"

class CDownLoadTipDlg;
class CHallRoomInfo;

// The port of the main server.
constexpr UINT kCharServerPort = 5100;
// The size of a room list entry.
constexpr int kRoomEntrySize = 58;
// The string ids of the restart questions and their texts.
constexpr UINT IDS_SERVER_CLOSED = 30575;
constexpr UINT IDS_PROXY_FAILED = 30576;
inline constexpr char kServerClosedText[] =
    "服务器断开了你的连接\r\n你可能已经掉线\r\n或者长时间没有活动了\r\n\r\n是否重新启动大厅?";
inline constexpr char kProxyFailedText[] = "代理服务器错误,是否重新启动大厅?";
// The download tip's template and modes.
constexpr UINT kDownLoadTipTemplate = 170;
constexpr int kDownLoadTipMode = 1001;
constexpr int kDownLoadTipModeNoGame = 1002;
// The default friend group.
inline constexpr char kDefaultFriendGroup[] = "我的好友";
// Friend kind of an enemy.
constexpr uint32_t kFriendKindEnemy = 2;

// One room of the room list.
struct RoomRecord {
  sockaddr_in address1{};  // family, port and the first server address, network order
  sockaddr_in address2{};  // the same port, the second address
  uint32_t matchId = 0;    // set by the game tree for match rooms
  BYTE gameId = 0;
  std::string name;
  BYTE roomId = 0;
  BYTE kind = 0;
  BYTE kind2 = 0;
  WORD players = 0;
  WORD requiredVersion = 0;
  // The desks of the room and the chairs of each; set by whoever makes the
  // record ready for entering the room.
  WORD deskCount = 0;
  BYTE chairsPerDesk = 0;
  // The match's fee kind (0 none, 1 silver, 2 second currency), set from the
  // match entry reply; 1 in a room of the wealth area.
  BYTE feeKind = 0;
  BYTE wealthArea = 0;
};

// One friend as the main window stores it from the server's friend record.
struct FriendRecord {
  uint32_t uin = 0;
  uint32_t value1 = 0, value2 = 0, value3 = 0;
  std::string name;
  std::string text2;
  uint32_t value4 = 0;
  uint32_t online = 0;
  uint32_t kind = 0;  // kFriendKindEnemy: an enemy
  std::string nameCopy;
  std::string group;
  uint32_t pending = 0;
};

class CCharServerConnection : public CAsyncSocketWrapper, public ILobbyConnections {
 public:
  // Asked when the main server is lost: the text's string id, whether to stay
  // on No, whether to ask while a game runs. The start-up sets the
  // application's restart question; nothing is asked while it is unset.
  using RestartQuestion = std::function<void(UINT textId, int stayOnNo, int whileInGame)>;
  static void SetRestartQuestion(RestartQuestion question);

  CCharServerConnection();
  ~CCharServerConnection() override;

  // ---- connection ----
  // TRUE, and nothing else, while a socket exists; otherwise starts
  // connecting to the server address and returns FALSE (the outcome comes
  // to the connect-event processors).
  BOOL Connect();
  // Makes `address` the current one and registers it as line `index`
  // unless that line is registered already.
  void SetServerLine(int index, const std::string& address);
  const std::string& GetServerAddress() const { return m_serverAddress; }
  const std::map<int, std::string>& GetServerLines() const { return m_serverLines; }
  // Closes, forgets the own user and the rooms and tells the processors
  // with MSG_LOCAL_LOGOUT (b = the user that was signed in).
  void Logout();
  WORD GetLobbyVersion();
  // The 8-byte machine id, computed on the first call.
  const BYTE* GetMacAddress();
  // Replaces the machine id (tests fix it; a first byte 0 computes it anew).
  void SetMacAddress(const BYTE* id8) { std::memcpy(m_machineId.data(), id8, m_machineId.size()); }
  // Fills the own player from the login's 76 player bytes and 31 settings
  // bytes; a non-zero key becomes the login key.
  void SetOwnPlayer(const BYTE* player76, const BYTE* settings31, uint32_t loginKey);
  CRoomPlayer* GetOwnPlayer() { return m_pOwnPlayer.get(); }
  uint32_t GetLoginKey() const { return m_loginKey; }

  // ---- registrations ----
  BOOL RegisterProcessor(WORD id, CMessageProcessor* processor) { return m_processors.RegisterProcessor(id, processor); }
  void UnregisterProcessor(WORD id, CMessageProcessor* processor) { m_processors.UnregisterProcessor(id, processor); }
  BOOL RegisterConnectEvent(CMessageProcessor* processor) { return m_processors.RegisterConnectEvent(processor); }
  void RemoveConnectEvent(CMessageProcessor* processor) { m_processors.UnregisterConnectEvent(processor); }
  void Dispatch(msg_header* msg, int size, int a, int b) { m_processors.Dispatch(msg, size, a, b); }
  void PostLocalNotice(WORD id, int a, int b) { m_processors.PostLocalNotice(id, a, b); }

  // ILobbyConnections
  CProcessorRegistry* GetProcessorRegistry() override { return &m_processors; }
  CNotifierRegistry* GetRoomNotifierRegistry() override;
  WORD CountGamePlayers(BYTE gameId) override;

  // ---- room connection ----
  // Deletes the current room connection, if any, and keeps `room`.
  void SetRoomConnection(CHallRoomInfo* room);
  // The current room connection or null; one whose keep flag was cleared is
  // left (which deletes it) and null is returned.
  CHallRoomInfo* GetRoomConnection();
  // The current room connection as it is, without disposing of one whose keep
  // flag was cleared (a request dialog routes by it).
  CHallRoomInfo* PeekRoomConnection() const { return m_pRoomConnection; }
  // Forgets the current room connection and deletes it (ExitRoom's last step).
  void DeleteRoomConnection();
  // Forgets `room` when it is the current one, without deleting it.
  void ForgetRoomConnection(CHallRoomInfo* room);

  // ---- room list ----
  // Adds a record built from a 58-byte entry; a record of the same room
  // already there stays beside it.
  RoomRecord* AddRoomFromList(const BYTE* entry);
  void ClearRooms();
  RoomRecord* FindRoom(BYTE gameId, BYTE roomId);
  RoomRecord* FindRoomByServerId(uint32_t id);
  void SetRoomPlayerCount(BYTE gameId, BYTE roomId, WORD count);
  void CountGamePlayers(BYTE gameId, WORD* count);
  void CountGroupPlayers(BYTE group, WORD* count);
  std::string GetRoomCaption(BYTE gameId, BYTE roomId);
  void AddGameWithRooms(BYTE gameId);
  const std::multimap<BYTE, std::unique_ptr<RoomRecord>>& Rooms() const { return m_rooms; }
  const std::map<BYTE, std::string>& GamesWithRooms() const { return m_gamesWithRooms; }

  // ---- games ----
  std::string GetGameName(BYTE gameId);
  std::string GetGameModulePath(BYTE gameId);
  std::string GetGameIniPath(BYTE gameId);
  std::string GetGameHostPath() const { return "Jugaro.exe"; }
  // The picture beside the module; null when there is none. The caller
  // destroys it.
  HICON GetGameIcon(BYTE gameId);
  WORD GetInstalledGameVersion(BYTE gameId, WORD required);
  BOOL CheckRoomGame(BYTE gameId, BYTE roomId, BOOL prompt, int tipValue1, int tipValue2);
  void PromptGameDownload(BYTE gameId, RoomRecord* room, int tipValue1, int tipValue2);
  // The prompt ends itself after an installer's message: the connection
  // stops holding it (nothing when it holds another).
  void ForgetDownLoadTip(CDownLoadTipDlg* tip) {
    if (m_pDownLoadTip == tip) m_pDownLoadTip = nullptr;
  }
  // folder + name when that file exists, else the lobby folder's file of
  // that name, named explicitly so the system's library folders are never
  // searched for it. Either way a full path: the game host and the lobby
  // find the same file whatever folder they were started in.
  static std::string ResolveGameFile(const std::string& folder, const std::string& name);
  // A game's file named relative to the lobby folder, as a full path: under
  // the data root when it is there (a module by its library file), else
  // under the program folder. A rooted text stays as it is.
  static std::string InstalledGameFile(const std::string& relative, bool module);

  // ---- senders ----
  BOOL SendChatMessage(uint32_t uin, const std::string& text);
  BOOL SendFriendChat(uint32_t uin, const std::string& text);
  BOOL SendAvState(uint32_t uin, uint32_t state);
  BOOL SendDoubleScoreOn(BYTE code);
  BOOL SendDoubleScoreOff(BYTE code);
  BOOL SendUseItem(BYTE itemCode, uint32_t target, BYTE flag, const BYTE* roomEntry, BYTE secondFlag);
  BOOL SendSettings(const BYTE* settings31);

  // ---- friends, enemies, blocks ----
  void AddFriendToGroup(uint32_t uin, const FriendRecord& values, const std::string& group, uint32_t kind);
  FriendRecord* FindFriend(uint32_t uin);
  std::string GetFriendName(uint32_t uin);
  void RemoveFriend(uint32_t uin);
  void SetFriendGroup(uint32_t uin, const std::string& group);
  void SetFriendFlag(uint32_t uin);
  void MoveGroupMembers(uint32_t kind, const std::string& newGroup, const std::string& oldGroup);
  BOOL IsEnemy(uint32_t uin) const;
  void SetEnemy(uint32_t uin);
  void RemoveEnemy(uint32_t uin);
  size_t EnemyCount() const { return m_enemies.size(); }
  const std::list<uint32_t>& Enemies() const { return m_enemies; }
  const std::map<uint32_t, FriendRecord>& Friends() const { return m_friends; }
  void LoadFriendSettings();
  void SaveEnemies(uint32_t uin);
  void SaveFriendSettings(uint32_t uin);
  // The per-user file, relative to the data root.
  static std::string FriendSettingsFile(uint32_t uin);

  BYTE m_bProxyFailed = 0;
  std::string m_serverAddress = "127.0.0.1";
  int m_proxyType = 0;
  std::string m_proxyHost;
  int m_proxyPort = 0;
  std::string m_proxyUser;
  std::string m_proxyPassword;
  uint32_t m_loginKey = 1;
  std::map<int, std::string> m_serverLines;

 protected:
  void OnConnect(int error) override;
  void OnClose(int error) override;
  void OnOkToSend() override;
  // The proxy could not be used.
  void OnProxyFailed(int error) override;
  void OnMessage(msg_header* msg, int size) override;

 private:
  // Sends `buffer` (header space first) under `id`.
  BOOL SendBody(std::vector<uint8_t>& buffer, WORD id);
  void AskRestart(UINT textId);
  void WriteFriendSetting(uint32_t uin, const char* key, const std::string& value);

  CProcessorRegistry m_processors;
  std::multimap<BYTE, std::unique_ptr<RoomRecord>> m_rooms;
  std::map<BYTE, std::string> m_gamesWithRooms;
  std::unique_ptr<CRoomPlayer> m_pOwnPlayer;
  std::array<BYTE, 8> m_machineId{};
  WORD m_lobbyVersion = 0xFFFF;
  std::map<uint32_t, FriendRecord> m_friends;
  std::list<uint32_t> m_enemies;
  CDownLoadTipDlg* m_pDownLoadTip = nullptr;
  CHallRoomInfo* m_pRoomConnection = nullptr;
};

extern CCharServerConnection* g_pCharServerConnection;
