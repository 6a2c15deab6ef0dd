// The lobby's local desk server of the own desk's running game: a TCP
// listener on 127.0.0.1 at a port the system picks, the desk state written
// into an unnamed mapping, the game host Jugaro started from the lobby's
// program folder, and the game's one connection (this object itself). It
// relays game messages to the room server unchanged, builds the lobby's own
// notices for the game, and handles the game's three local requests (quit the
// game, leave the room, open the bank).
//
// A connection whose socket belongs to another user of the machine is closed
// at once: only the user's own game reaches the room server through it.
//
// The room connection owns it (CBaseGameDeskServer's factory makes it) and
// deletes it, also from inside ProcessSingleMessage, which then answers
// nonzero. Lives on the UI thread; socket notices come through its loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/lobby/BaseGameDeskServer.h"
#include "include/tavolex/BufferSocket.h"
#include "platform/wintypes.h"

class CArchive;
class CBankDlg;

// The game host's program and how long it gets to end on its own.
inline constexpr char kJugaroProgram[] = "Jugaro.exe";
constexpr int kGameHostGraceMs = 2000;
// The bank dialog's template.
constexpr UINT kBankDlgTemplate = 30510;
// The bank request's fields.
constexpr int kOpenBankSize = 10;
// The texts of a refused bank request.
inline constexpr char kBankTrainingRoomText[] = "对不起，训练房间不能使用该功能";
inline constexpr char kBankTestRoomText[] = "对不起，测试房间不能使用该功能";
// The match queue request the desk server sends for a game that ends in a
// match room: its size and its kind.
constexpr int kMatchQueueSize = 9;
constexpr uint32_t kMatchQueueKind = 12;
// Sizes of the notices built for the game.
constexpr int kPlayerSitNoticeSize = 128;
constexpr int kPlayerStandNoticeSize = 9;
constexpr int kRichWelcomeNoticeSize = 100;
constexpr int kValueNoticeSize = 17;
constexpr int kVipWelcomeSize = 21;
constexpr int kVipNicknameSize = 12;

class CGameDeskServer : public CBaseGameDeskServer, public CBufferSocket {
 public:
  // The listening socket; it hands each connection attempt to its server.
  class CAsyncSocketListen : public CBufferSocket {
   public:
    explicit CAsyncSocketListen(CGameDeskServer* server) : m_pServer(server) {}

   protected:
    void OnAccept(int error) override;

   private:
    CGameDeskServer* m_pServer;
  };

  explicit CGameDeskServer(CHallDeskInfo* desk);
  ~CGameDeskServer() override;

  // Makes the real desk servers the room connections create; `debugLaunch`
  // (the lobby's "od" flag) adds "-d" to the game host's arguments.
  static void Install(BOOL debugLaunch);

  // ---- CBaseGameDeskServer ----
  void Start(int unused) override;
  void Kill(BOOL terminate) override;
  BOOL RelayToGame(msg_header* msg, int size) override;
  CHallDeskInfo* GetDesk() override { return m_pDesk; }
  CHallRoomInfo* GetRoom() override { return m_pRoom; }
  void SendPlayerSit(CRoomPlayer* player, WORD chair) override;
  void SendRichWelcome(const RichWelcomeRecord& record) override;
  void SendPlayerStand(CRoomPlayer* player, WORD chair, int notQuickStart) override;
  void SendWelcomeVip(BYTE kind, uint32_t uin, const std::string& nickname) override;
  void SendPlayerValueNotice(uint32_t uin, int64_t value, int kind) override;
  BOOL IsGameRunning() override;

  // Writes the desk state into a storing archive; nothing with a loading one.
  virtual void Serialize(CArchive& ar);
  // Copies the archive's memory file into a new unnamed mapping, stores its
  // handle in *mapping and returns the lobby's view of it; null without a view.
  virtual void* CreateMapping(CArchive& ar, HANDLE* mapping);
  // Starts the game host over the mapping; FALSE when it could not be
  // started. A game whose module is not installed starts no host: the
  // person is told so in a box.
  virtual BOOL SpawnGame(HANDLE mapping, DWORD size);
  // A connection attempt on the listener (error 0: one waits).
  virtual void OnListenAccept(int error);

  // One whole message from the game; nonzero when this object was destroyed.
  int ProcessSingleMessage(msg_header* msg) override;

  UINT GetListenPort() const { return m_listenPort; }
  int GetGameProcess() const { return m_gameProcess; }
  HANDLE GetMapping() const { return m_mapping; }

  // The owner of the socket at (ip, port), both host order, connected to
  // (peerIp, peerPort), from the text of /proc/net/tcp; false when no line
  // names it.
  static bool FindTcpOwner(const std::string& table, uint32_t ip, uint16_t port, uint32_t peerIp, uint16_t peerPort,
                           uint32_t* uid);

 protected:
  void OnClose(int error) override;
  // Sends a whole message to the room server unchanged.
  virtual BOOL SendToRoom(const void* bytes, int size);
  // True while the room connection still holds this desk server.
  bool HasRoom();

 private:
  // The bank request; a box it shows may let the room go meanwhile.
  void OnOpenBank(msg_header* msg, int size);
  BOOL SendNotice(const void* bytes, int size);
  // True when the connection just taken comes from a socket of this user.
  bool PeerIsOurs();
  // True when the module path names a library file on disk.
  static bool ModuleInstalled(const std::string& module);
  // Shows "the game failed to load" for that game once the current handler
  // has returned.
  static void ReportUnloadableGame(const std::string& gameName);

  CHallDeskInfo* m_pDesk = nullptr;
  CHallRoomInfo* m_pRoom = nullptr;
  CBankDlg* m_pBankDlg = nullptr;
  CAsyncSocketListen m_listener{this};
  UINT m_listenPort = 0;
  BYTE m_gameId = 0;
  BYTE m_roomId = 0;
  BYTE m_scoringUnit = 0;
  char m_roomName[40] = {};
  DWORD m_reserved = 0;
  HANDLE m_mapping = nullptr;
  int m_gameProcess = 0;
  BYTE m_matchRoom = 0;
};
