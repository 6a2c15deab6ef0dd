// Arbitrary bytes as an INI file: every section and key the reader lists must
// read back, and a key written into the file must read back as written while
// the file's other sections stay listed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/PrivateProfile.h"

namespace {

std::vector<std::string> List(const char* section, const std::string& file) {
  std::vector<char> buf(1 << 16);
  const DWORD n = GetPrivateProfileStringA(section, nullptr, "", buf.data(), static_cast<DWORD>(buf.size()),
                                           file.c_str());
  std::vector<std::string> names;
  for (DWORD i = 0; i < n;) {
    std::string name(buf.data() + i);
    i += static_cast<DWORD>(name.size()) + 1;
    names.push_back(name);
  }
  return names;
}

[[noreturn]] void Fail(const char* what, const uint8_t* data, size_t size) {
  std::fprintf(stderr, "private profile fuzz: %s changed; input:", what);
  for (size_t i = 0; i < size; ++i) std::fprintf(stderr, " %02x", data[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = "/tmp/fuzz_private_profile_" + std::to_string(::getpid()) + ".ini";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Every listed section and key reads; what the other sections hold is noted.
  auto snapshot = [&] {
    std::vector<std::string> seen;
    char value[256];
    for (const std::string& s : List(nullptr, file)) {
      if (plat::GbkEqualNoCase(s, "fuzz")) continue;
      for (const std::string& k : List(s.c_str(), file)) {
        GetPrivateProfileStringA(s.c_str(), k.c_str(), "", value, sizeof value, file.c_str());
        seen.push_back(s + "\n" + k + "\n" + value);
      }
      seen.push_back(s);
    }
    return seen;
  };
  const std::vector<std::string> before = snapshot();
  if (WritePrivateProfileStringA("fuzz", "fz", "written", file.c_str())) {
    char value[16];
    GetPrivateProfileStringA("FUZZ", "FZ", "", value, sizeof value, file.c_str());
    if (std::string(value) != "written") Fail("written value", data, size);
    if (snapshot() != before) Fail("rest of the file", data, size);
  }
  return 0;
}
