// Compares the first `n` characters of two texts with ASCII letters folded to
// upper case: 0 when equal, else the difference of the first two folded
// characters that differ. Stops early where both texts end.
#pragma once

#include <cstddef>

namespace IMPTPChat {

int CompareNoCaseN(const char* a, const char* b, size_t n);

}  // namespace IMPTPChat
