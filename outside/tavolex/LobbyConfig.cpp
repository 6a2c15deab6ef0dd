/*
 * Reads the web site setting and strips its trailing slashes; a missing entry gives an empty
 * string.
 */
#include "include/tavolex/LobbyConfig.h"

#include "platform/sys/PrivateProfile.h"

namespace tavolex {

std::string GetLobbyWebSite() {
  char buf[1024] = {};
  GetPrivateProfileStringA("Web", "Site", "", buf, sizeof buf, kLobbyConfigFile);
  std::string site(buf);
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site;
}

}  // namespace tavolex
