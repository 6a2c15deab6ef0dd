/*
 * Provides the task allocator on top of malloc and free, and the text form of a GUID.
 */
#include "platform/com/Com.h"

#include <cstdio>
#include <cstdlib>

// Zero bytes become one, so null means only failure.
void* CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void CoTaskMemFree(void* block) { std::free(block); }

namespace plat {

std::string GuidToString(REFGUID g) {
  // The text takes 38 characters plus the NUL.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

}  // namespace plat
