// A game module for the host's tests: CreateGameDesk writes the size and the
// bytes it was given (hex) to the file JUGARO_MODULE_OUT names and ends the
// host's loop at once; with JUGARO_MODULE_REFUSE set it refuses the state.
#include <QCoreApplication>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <fstream>

extern "C" __attribute__((visibility("default"))) int CreateGameDesk(const uint8_t* state, uint32_t size) {
  if (std::getenv("JUGARO_MODULE_REFUSE")) return 0;
  if (const char* out = std::getenv("JUGARO_MODULE_OUT")) {
    std::ofstream file(out);
    file << size << " ";
    static const char digits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < size; ++i) file << digits[state[i] >> 4] << digits[state[i] & 15];
  }
  QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
  return 1;
}
