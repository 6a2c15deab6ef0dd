// Second process of the private-profile test:
//   plat_profile_helper write <section> <key> <value>   (file name null)
//   plat_profile_helper read <section> <key>            prints the value
// The store's folder comes from TALVO_REGISTRY_ROOT.
#include <cstdio>
#include <cstring>

#include "platform/sys/PrivateProfile.h"

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
    return WritePrivateProfileStringA(argv[2], argv[3], argv[4], nullptr) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "read") == 0) {
    char buf[256];
    GetPrivateProfileStringA(argv[2], argv[3], "<missing>", buf, sizeof buf, nullptr);
    std::printf("%s\n", buf);
    return 0;
  }
  return 2;
}
