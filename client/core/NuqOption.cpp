/*
 * Keeps an account's options, stores and restores them in one fixed field order, and picks the
 * sound for an event. The server fields are derived from the first serverList entry, so
 * parseServerAddress must run again after that list changes. The sound player is shared by all
 * option objects.
 */
#include "client/core/NuqOption.h"

#include <atomic>
#include <cstdlib>

const char* const kDefaultServerHost = "127.0.0.1";

namespace {
std::atomic<NuqOption::SoundPlayer> g_soundPlayer{nullptr};
}

void NuqOption::SetSoundPlayer(SoundPlayer player) { g_soundPlayer = player; }

NuqOption::NuqOption() {
  serverList.emplace_back(kDefaultServerHost);
  parseServerAddress();
}

void NuqOption::save(DBOutStream& out) {
  out << static_cast<DWORD>(flags & OF_ALL) << hotKey << soundFiles[0] << soundFiles[1] << soundFiles[2]
      << soundFiles[3] << serverHost << serverPort << autoReplyText << quickReplyText << idleStatus << idleMinutes
      << optionText3;
}

void NuqOption::load(DBInStream& in) {
  // The server address always comes from serverList: a stored one is read
  // only to get past it.
  std::string storedHost;
  WORD storedPort = 0;
  in >> flags >> hotKey >> soundFiles[0] >> soundFiles[1] >> soundFiles[2] >> soundFiles[3] >> storedHost >>
      storedPort >> autoReplyText >> quickReplyText >> idleStatus >> idleMinutes >> optionText3;
  flags &= OF_ALL;
}

void NuqOption::parseServerAddress() {
  serverHost.clear();
  serverPort = 0;
  if (serverList.empty()) return;
  std::string entry = serverList.front().substr(0, 511);
  size_t colon = entry.find(':');
  if (colon != std::string::npos) {
    // For "host:9000" the colon is at 4, so 9000 is read from index 5 and the resize leaves
    // "host". "host:abc" converts to 0 and ends up with port 8000.
    serverPort = static_cast<WORD>(std::strtoul(entry.c_str() + colon + 1, nullptr, 10));
    entry.resize(colon);
  }
  serverHost = entry;
  if (serverPort == 0) serverPort = DEFAULT_SERVER_PORT;
}

void NuqOption::playSound(DWORD kind, const NuqContact* contact) {
  if (kind > SOUND_CONTACT_LIST || !(flags & OF_SOUNDS)) return;
  const std::string* file = &soundFiles[kind];
  if (contact && (contact->flags & CF_CUSTOM_SOUND) && kind <= SOUND_CONTACT_MESSAGE &&
      !contact->soundFiles[kind].empty())
    file = &contact->soundFiles[kind];
  // One load serves both test and call, so a concurrent SetSoundPlayer cannot swap in null between
  // them.
  if (SoundPlayer player = g_soundPlayer.load()) player(*file);
}
