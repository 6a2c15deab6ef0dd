// CImMessage: the lobby's bridge to the IM client that started it. It writes
// one-element MSG documents and hands them to the client's main window with
// WM_COPYDATA (across processes through the kit), and reads documents of the
// same form that the client sends to the lobby's main window.
//
// The main window owns it and uses it on the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Wnd.h"
#include "platform/wintypes.h"

// Commands the lobby sends.
constexpr int IMMSG_LOGIN_OK = 1;      // PARAM1: the lobby main window's handle
constexpr int IMMSG_INVITE = 2;
constexpr int IMMSG_SHOW_PROFILE = 3;
constexpr int IMMSG_ADD_FRIEND = 4;
constexpr int IMMSG_OPEN_CHAT = 5;
constexpr int IMMSG_OLD_VERSION = 7;
constexpr int IMMSG_ENEMY_ADDED = 8;
constexpr int IMMSG_ENEMY_REMOVED = 9;
// The command the client sends: close the lobby.
constexpr int IMMSG_CLOSE_LOBBY = 101;

class CImMessage {
 public:
  // `target` is the client's main window as the start document gave it.
  explicit CImMessage(HWND target = nullptr) : m_hTarget(target) {}

  static std::string BuildXml(int command, int from, int destination, const char* parameter);
  // Hands `text` (with its zero) to the client; returns once the client has
  // handled it. FALSE for a null text or a target that is no window.
  BOOL SendToClient(const char* text);
  BOOL Send(int command, int from, int destination, const char* parameter);
  BOOL SendLoginOk(HWND lobbyWindow);
  BOOL SendInvite(int from, int destination);
  BOOL SendAddFriend(int destination);
  BOOL SendOpenChat(int destination);
  // Whether the target is set and is a window now.
  BOOL HasClient() const;

  // Reads a document from the client; the last MSG element of the text
  // stands. FALSE only for a null text.
  BOOL ParseXml(const char* text);

  HWND GetTarget() const { return m_hTarget; }
  int m_nCommand = 0;
  int m_nFrom = 0;
  int m_nDestination = 0;
  std::string m_param;

 private:
  HWND m_hTarget;
};
