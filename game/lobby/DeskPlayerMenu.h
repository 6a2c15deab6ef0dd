// CDeskPlayerMenu: the player menu of the seat views (the desk view and the
// anti-cheating view): built from menu 30389, or 30960 for administrators,
// with the target's figures and the items a person may use on him, shown as
// a skinned menu, and the commands it offers, sent to the room server, the
// main server, the IM client or the services' dialogs.
//
// A member of its view, which forwards the menu's commands (Commands) to Run
// and its WM_MEASUREITEM and WM_DRAWITEM to the two handlers. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include/tavolex/SkinMenu.h"
#include "platform/ui/Wnd.h"
#include "platform/wintypes.h"

class CRoomPlayer;

// printf-style formatting into a string (texts of the menu and the notices).
std::string DeskFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

class CDeskPlayerMenu {
 public:
  // Builds and shows the menu for `target` at the position of the current
  // message, owned by `owner`, which gets the chosen command.
  void Show(CRoomPlayer* target, CWnd* owner);
  uint32_t Target() const { return m_target; }

  // The command ids the owner forwards to Run.
  static const std::vector<UINT>& Commands();
  void Run(UINT command);
  // A request of a header and, unless `uin` is 0, the user id after it.
  static void SendToRoom(WORD id, uint32_t uin);

  static LRESULT OnMeasureItem(CWnd* owner, LPARAM lParam);
  static LRESULT OnDrawItem(CWnd* owner, LPARAM lParam);

 private:
  // The target of a menu command, null when he left the room.
  CRoomPlayer* MenuPlayer();
  void ChatLine(const std::string& text);
  void PlayActionSound();
  void OnCallPlayer();
  void OnChat();
  void OnInvite();
  void OnAddFriend();
  void OnBlacklist();
  void OnAskDeskPassword();
  void OnKickFromDesk();
  void OnGmKick();
  void OnGmBan();
  void OnModifyRoomConfig();
  // The game masters' server configuration (32772) or system message (32771).
  void OnGmDialog(UINT command);
  void OnPresentRose(UINT command);
  void OnPresentRoseMore();
  void OnPresentEgg();

  CSkinMenu m_menu;
  uint32_t m_target = 0;
  CWnd* m_owner = nullptr;
};
