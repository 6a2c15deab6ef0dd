// The game's end of the lobby's local desk server: a buffered socket to
// 127.0.0.1 at the port the desk state names, and the desk as the state
// describes it (chairs, their watchers, the common player list, the room's
// flags, the own player). Every notice from the room server arrives at
// ProcessSingleMessage; SendMsg sends a message whose first four bytes it
// fills with the header.
//
// A state that cannot be read gives a desk without players whose Initialize
// returns FALSE. CloseSelf ends the game from the UI thread's queue, never
// inside the handler that asked for it; the desk server closing the
// connection ends it too.
//
// Lives on the game's UI thread; the game host creates it and deletes it (or
// the game window's destruction does). It owns every player object it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "include/tavolex/BufferSocket.h"
#include "include/tavolex/DeskState.h"
#include "include/tavolex/GamePlayerInfo.h"

class CBaseGameDeskClient : public CBufferSocket {
 public:
  CBaseGameDeskClient(void* data, int size);
  ~CBaseGameDeskClient() override;

  // Connects to the desk server; FALSE for an unreadable state or when the
  // connection cannot be started.
  virtual BOOL Initialize();
  void Shutdown();
  // Ends the game once, from the UI thread's queue.
  void CloseSelf();
  // Fills msg's header with (size, id) and sends a copy of its size bytes;
  // FALSE for a size below 4 or above 65,535, or when the send failed.
  BOOL SendMsg(msg_header* msg, WORD id, int size);

  CGamePlayerInfo* GetSelfInfo() const { return m_pSelf; }
  CGamePlayerInfo* GetPlayerInfoById(DWORD userId) const;
  // Null for an empty chair and for a chair not below the chair count.
  CGamePlayerInfo* GetPlayerInfoByChair(DWORD chair) const;
  // Takes the player out of the desk's chair, watcher and common lists; the
  // caller deletes what it returns. Null when the id is unknown.
  CGamePlayerInfo* RemovePlayerInfoById(DWORD userId);

  int GetPlayerPerDesk() const { return static_cast<int>(m_desk.chairCount); }
  int GetRoomType() const { return m_desk.scoringUnit; }
  std::string GetRoomName() const { return m_desk.roomName; }
  int GetDeskIndex() const { return static_cast<int>(m_desk.deskIndex); }
  int GetGameId() const { return m_desk.gameId; }
  BOOL IsQuickStart() const { return m_desk.quickStart != 0; }
  BOOL IsChipMode() const { return m_desk.privateDesk != 0; }
  int GetMinRound() const { return static_cast<int>(m_desk.minRounds); }
  int GetRoundNum() const { return m_nRoundNum; }
  BOOL IsCommonList() const { return m_desk.bigDesk != 0; }
  BOOL IsSilentClose() const { return m_desk.loginExtra != 0; }
  uint8_t GetDeskValueA() const { return m_desk.matchRoom; }
  uint8_t GetDeskValueB() const { return m_desk.roomKind; }
  UINT GetListenPort() const { return m_desk.listenPort; }
  const std::string& GetConfigFilePath() const { return m_desk.configPath; }
  BOOL IsStateValid() const { return m_bStateValid; }
  // True once the game has been ended (the queued end has run).
  bool IsGameEnded() const { return m_bGameEnded; }

  // An integer of the game's configuration file; `def` when it has none.
  int ReadConfigFileInt(const char* section, const char* key, int def) const;
  BOOL WriteConfigFileInt(const char* section, const char* key, int value) const;

  virtual void OnSpecatorJoin(CGamePlayerInfo* player, int chair);
  virtual void OnSpecatorLeave(CGamePlayerInfo* player, int chair);

 protected:
  // The end of the game, run from the UI thread's queue: quits the event loop.
  virtual void EndGame();
  // Where SendMsg's bytes go: the connection (kept while there is none).
  virtual int SendToDeskServer(const void* data, int size);
  void OnClose(int error) override;

  tavolex::DeskState m_desk;
  BOOL m_bStateValid = FALSE;
  CGamePlayerInfo* m_pChairPlayer[tavolex::kMaxDeskChairs] = {};
  std::vector<CGamePlayerInfo*> m_SpectatorList[tavolex::kMaxDeskChairs];
  std::vector<CGamePlayerInfo*> m_CommonPlayerList;
  CGamePlayerInfo* m_pSelf = nullptr;
  int m_nRoundNum = 0;

 private:
  // The own player when no list holds him.
  std::unique_ptr<CGamePlayerInfo> m_ownSelf;
  bool m_bCloseQueued = false;
  bool m_bGameEnded = false;
};
