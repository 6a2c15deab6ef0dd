#include "plugins/chatroom/CompareNoCaseN.h"

namespace IMPTPChat {

namespace {
// Only ASCII letters fold: GBK lead and trail bytes stay as they are.
int Upper(char c) {
  const int u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? u - 32 : u;
}
}  // namespace

int CompareNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int ca = Upper(a[i]);
    const int cb = Upper(b[i]);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

}  // namespace IMPTPChat
