#include "platform/sys/DebugOutput.h"

#include <unistd.h>

#include <cstring>

namespace plat {

void OutputDebugString(const char* text) {
  if (!text) return;
  const size_t length = std::strlen(text);
  // Nothing to do about a failed write to the debug channel.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length);
}

}  // namespace plat
