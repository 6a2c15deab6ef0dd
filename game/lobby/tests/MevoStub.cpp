// A stand-in for the audio/video engine library: its release function notes
// each call in the file LUDORA_MEVO_STUB_LOG names.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int FreeMevoSessionManager() {
  if (const char* path = std::getenv("LUDORA_MEVO_STUB_LOG")) {
    if (FILE* f = std::fopen(path, "a")) {
      std::fputs("free\n", f);
      std::fclose(f);
    }
  }
  return 0;
}
