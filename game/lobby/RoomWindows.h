// The lobby windows the room handlers reach while a room is entered: the
// right pane (welcomes, leaving the room view, broadcast lines, the private
// desk dialog), the main window's match queue dialog and the game result
// dialog; and what the connect wait dialog reaches while a room is being
// entered (the login's values, the match entries, the main web page, the
// left pane's player list). The main window installs itself here once it
// exists and removes itself before it goes; while none is installed the
// handlers skip what concerns windows, and a broadcast finds no main window.
//
// Lives on the UI thread. Whoever installs it owns it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/wintypes.h"

class CHallRoomInfo;
class CRoomPlayer;
struct RoomRecord;
struct Rank_Info;

// One row of a game result: the chips above the base of 50, and the silver
// won or lost.
struct GameResultRow {
  int32_t chips = 0;
  int64_t silver = 0;
};
using GameResultRows = std::map<uint32_t, GameResultRow>;

class IRoomWindows {
 public:
  virtual ~IRoomWindows() = default;

  // The main window: owner of the room's message boxes; null while there is none.
  virtual HWND MainWindow() = 0;

  // ---- the right pane ----
  virtual void WelcomeVipMember(BYTE vipType, const std::string& nickname, uint32_t uin, bool self) = 0;
  virtual void WelcomeRichCharmPlayer(const Rank_Info* info, bool self, bool inRoom) = 0;
  // Leaves the room view for the hall view.
  virtual void QuitCurrentRoom() = 0;
  virtual void InsertSystemMessage(const std::string& text, COLORREF colour) = 0;
  virtual void InsertGmMessage(const std::string& text, COLORREF colour) = 0;
  // Opens the private desk dialog again.
  virtual void OnBnClickedBtnCreateDesk() = 0;

  // ---- the main window ----
  // The match queue dialog, when open, is hidden and deleted.
  virtual void CloseMatchQueueDialog() = 0;
  // Starts (true) or stops the match queue with its dialog.
  virtual void StartMatchQueue(bool /*start*/) {}
  // The values the room login carries: the video and audio flags and the
  // member level (0, 2, 12, 22 or 32).
  virtual UINT VideoFlag() { return 0; }
  virtual UINT AudioFlag() { return 0; }
  virtual BYTE MemberLevel() { return 0; }
  // Enters a match room: mode 0 signs up, mode 1 revives.
  virtual void EnterMatchRoom(RoomRecord* /*room*/, int /*mode*/) {}
  virtual void EnterAntiCheatMatchRoom(RoomRecord* /*room*/, int /*mode*/) {}

  // ---- the right pane ----
  // Opens `address` in the main web page.
  virtual void NavigateWebInMain(const std::string& /*address*/) {}

  // ---- the left pane's player list ----
  virtual void DeleteAllPlayerItems() {}
  virtual void UpdatePlayerItem(CRoomPlayer* /*player*/) {}

  // ---- the game result dialog ----
  // Shows the rows of the last game in the room's result dialog, made on
  // first use and kept with that room connection.
  virtual void ShowGameResult(CHallRoomInfo* room, const GameResultRows& rows) = 0;

  // ---- the desk view's player menu ----
  // The left pane's player list selects the player.
  virtual void SelectListPlayer(uint32_t /*uin*/) {}
  // The lobby's own chat window with a player who is no IM friend, made
  // when missing, shown.
  virtual void OpenFriendChat(uint32_t /*uin*/) {}
};

void SetRoomWindows(IRoomWindows* windows);
IRoomWindows* GetRoomWindows();
