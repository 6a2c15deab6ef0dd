#include "client/core/MachineId.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sys/Path.h"

namespace {

// The machine-wide folder that stands in for the Windows system folder: under
// the user's configuration folder, where the registry hives live too.
std::string SystemFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/talvo/system";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/talvo/system";
}

std::string MachineIdFolder() { return SystemFolder() + "/config"; }

}  // namespace

bool WriteMachineId(const uint8_t* bytes, int count) {
  // The Windows system folder always exists; ours may not yet.
  plat::CreateNativeDirectories(MachineIdFolder());
  FILE* f = std::fopen((MachineIdFolder() + "/pcmac.db").c_str(), "wb");
  if (!f) return false;
  for (int i = 0; i < count; ++i) std::fputc(bytes[i], f);
  std::fclose(f);
  return true;
}

bool ReadMachineId(uint8_t* out, int count) {
  FILE* f = std::fopen((MachineIdFolder() + "/pcmac.db").c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == static_cast<long>(count) &&
            std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    uint8_t buffer[256];
    std::string bytes;
    // Read whole before touching out, so a short read leaves it as it was.
    for (int got = 0; got < count;) {
      size_t n = std::fread(buffer, 1, std::min<size_t>(sizeof buffer, count - got), f);
      if (n == 0) break;
      bytes.append(reinterpret_cast<char*>(buffer), n);
      got += static_cast<int>(n);
    }
    ok = bytes.size() == static_cast<size_t>(count);
    if (ok) std::copy(bytes.begin(), bytes.end(), out);
  }
  std::fclose(f);
  return ok;
}
