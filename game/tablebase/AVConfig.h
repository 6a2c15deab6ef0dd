// What a table's audio/video reads from the lobby's files: the audio/video
// servers of the server list and the device choices of the lobby's
// configuration, and the engine's start toward those servers. Any thread.
#pragma once

#include <string>

#include "avengine/session/MevoLibApi.h"
#include "game/tablebase/SkinIni.h"

namespace tablekit {

inline constexpr char kLobbyServerList[] = "lobby\\serverlist.ini";
inline constexpr char kLobbyConfig[] = "lobby/config.ini";

// A number of the lobby's configuration; 0 when missing or not a number.
inline int LobbyConfigInt(const char* section, const char* key) { return SkinInt(kLobbyConfig, section, key, 0); }

// Starts the engine toward the servers the server list names. Without
// configured servers they are those of this machine, as the client's
// service hosts are.
inline void InitializeAVEngine(MevoLibApiImpl* engine, DrawShowCallback draw, SendAVSignalCallback signal) {
  constexpr char kDefaultAVServer[] = "127.0.0.1";
  constexpr uint16_t kStunPort = 7003;
  constexpr uint16_t kRelayPort = 7001;
  const AVServerAddress stun{SkinString(kLobbyServerList, "AVServer", "StunServerIP", kDefaultAVServer), kStunPort};
  const AVServerAddress relay{SkinString(kLobbyServerList, "AVServer", "RelayServerIP", kDefaultAVServer),
                              kRelayPort};
  engine->Initialize(&stun, &relay, draw, signal);
}

}  // namespace tablekit
