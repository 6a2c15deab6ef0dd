// The lobby's configuration file as the game side reads it: "lobby/config.ini"
// relative to the working folder. Any thread.
#pragma once

#include <string>

namespace tavolex {

// The file's path as the profile functions take it.
constexpr char kLobbyConfigFile[] = "lobby/config.ini";

// [Web] "Site": the address the service's web pages hang under, without a
// trailing '/'; "" when the file names none.
std::string GetLobbyWebSite();

}  // namespace tavolex
