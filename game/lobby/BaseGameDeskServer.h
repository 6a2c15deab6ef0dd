// The local desk server of the running game, as the room connection reaches
// it: started for the own desk when a game begins, handed the room messages
// the lobby has no handler for, told of the players at that desk, and
// stopped (with or without ending the game process) when the player leaves
// the desk or the room.
//
// The room connection is its only owner: it makes one through Create, calls
// Start, and later Kill and deletes it. Lives on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "include/tavolex/GameMessage.h"
#include "platform/wintypes.h"

class CHallDeskInfo;
class CHallRoomInfo;
class CRoomPlayer;
struct RichWelcomeRecord;

class CBaseGameDeskServer {
 public:
  // Makes the desk server of `desk`; installed by whoever provides the desk
  // server (tests install recording ones).
  using Factory = std::function<CBaseGameDeskServer*(CHallDeskInfo* desk)>;
  static void SetFactory(Factory factory);
  // A new desk server for `desk`, not started; null while no factory is
  // installed.
  static CBaseGameDeskServer* Create(CHallDeskInfo* desk);

  virtual ~CBaseGameDeskServer() = default;

  // Opens the game's connection and starts the game; the argument is not used.
  virtual void Start(int unused) = 0;
  // Forgets the desk; a non-zero flag also ends the game process.
  virtual void Kill(BOOL terminate) = 0;
  // Sends a room message to the game unchanged.
  virtual BOOL RelayToGame(msg_header* msg, int size) = 0;
  virtual CHallDeskInfo* GetDesk() = 0;
  virtual CHallRoomInfo* GetRoom() = 0;
  virtual void SendPlayerSit(CRoomPlayer* player, WORD chair) = 0;
  virtual void SendRichWelcome(const RichWelcomeRecord& record) = 0;
  virtual void SendPlayerStand(CRoomPlayer* player, WORD chair, int notQuickStart) = 0;
  virtual void SendWelcomeVip(BYTE kind, uint32_t uin, const std::string& nickname) = 0;
  virtual void SendPlayerValueNotice(uint32_t uin, int64_t value, int kind) = 0;
  // FALSE once the game process it started has ended (or none was started).
  virtual BOOL IsGameRunning() = 0;
};
