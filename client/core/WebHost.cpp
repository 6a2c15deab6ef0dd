/*
 * Reads the configured web host, falling back to the loopback address when empty.
 */
#include "client/core/WebHost.h"

#include "platform/sys/PrivateProfile.h"

std::string ServiceWebHost() {
  char host[256] = {0};
  GetPrivateProfileString("Web", "Host", "", host, sizeof host, "\\config\\sys.cfg");
  return host[0] != 0 ? std::string(host) : std::string("127.0.0.1");
}
