// The lobby's wave resources: each is the file res/ludora/<id>.wav of the
// program folder, registered as the program's sound resource of that id and
// played through the sound layer. UI thread.
#pragma once

#include "platform/wintypes.h"

// The click sound of the game tree.
constexpr UINT IDW_LOBBY_CLICK = 30565;
// The sound of the desk view's player actions (and the message dialogs).
constexpr UINT IDW_LOBBY_ACTION = 30567;

// Plays one of the lobby's wave resources: `flags` as PlaySound's, with
// SND_RESOURCE looked up in the program's resource table (the sound's file
// is played). FALSE when the wave is not registered or does not play.
BOOL PlayLobbySound(UINT waveId, DWORD flags);
// Registers the lobby's waves (res/ludora/<id>.wav of the program folder).
void RegisterLobbyWaves();
