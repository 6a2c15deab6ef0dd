// Reads one report of the game lobby: an XML text whose root `MSG` holds
// `CMD`, `DESTUIN`, `PARAM1` and `PARAM2` as child elements. The text comes
// from another program through WM_COPYDATA, so it is read as untrusted: a
// text that is not a well-formed document with a `MSG` root is refused, and
// nothing is read past the text. Pure function, no state; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

// The lobby's command numbers the main window acts on.
enum GameLobbyCommand : DWORD {
  LOBBY_SIGNED_IN = 1,      // PARAM1: the lobby's window handle
  LOBBY_INVITE_FRIENDS = 2,
  LOBBY_SHOW_PROFILE = 3,   // DESTUIN
  LOBBY_ADD_FRIEND = 4,     // DESTUIN
  LOBBY_OPEN_CHAT = 5,      // DESTUIN
  LOBBY_CHECK_UPDATE = 7,
  LOBBY_KEEP_ROOM = 8,      // PARAM1: room id, PARAM2: its name
};

struct GameLobbyMessage {
  DWORD command = 0;  // 0 when `CMD` is missing
  DWORD destUin = 0;
  std::string param1;
  std::string param2;
};

// False when the text is no document with a `MSG` root; `out` is then left
// as it was.
bool ReadGameLobbyMessage(const char* text, size_t length, GameLobbyMessage* out);

// A window handle written in decimal (as the lobby writes its own): digits
// after optional blanks, up to the first other character; 0 when there are
// none or the number does not fit.
uint64_t LobbyHandleValue(const std::string& text);
