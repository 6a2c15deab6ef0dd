/*
 * Plays the lobby's sounds through a layer that only takes files. The waves are entered once into
 * the program's resource table; each play request looks its id up there and is passed on as a file
 * name.
 */
#include "game/lobby/LobbySound.h"

#include <mutex>
#include <string>

#include "platform/core/GbkText.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/Resources.h"

void RegisterLobbyWaves() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::string folder;
    if (!plat::Utf8ToGbk(plat::ProgramFolder() + "/res/ludora/", folder)) return;
    // Id 30565 becomes the file 30565.wav in that folder.
    for (UINT id : {IDW_LOBBY_CLICK, IDW_LOBBY_ACTION})
      plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Sound, id, folder + std::to_string(id) + ".wav");
  });
}

BOOL PlayLobbySound(UINT waveId, DWORD flags) {
  // SND_RESOURCE has more than one bit, so the whole mask is compared.
  if ((flags & SND_RESOURCE) != SND_RESOURCE) return FALSE;
  RegisterLobbyWaves();
  std::string path;
  if (!plat::ui::FindResourceFile(nullptr, plat::ui::ResourceType::Sound, MAKEINTRESOURCE(waveId), path))
    return FALSE;
  // The sound layer plays files: the resource's file stands for it.
  return ::PlaySound(path.c_str(), nullptr, (flags & ~SND_RESOURCE) | SND_FILENAME);
}
