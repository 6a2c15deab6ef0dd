// The engine's diagnostic log. Silent until a host or a tool calls
// MevoLogOpen; call sites write only at level 4 and above (MevoLogOn). Each
// entry reads "YYYY/MM/DD HH:MM:SS| " and what the caller formatted; no line
// end is added. Thread-safe: one lock covers opening, closing and writing.
#pragma once

namespace mevo {

constexpr int kMevoLogDetail = 4;

// Sets the level and opens `path` for appending (closing an earlier file);
// without a path, or when it cannot be opened, entries go to standard error,
// and a failed open is reported there at level 1 and above.
void MevoLogOpen(const char* path, int level);
void MevoLogClose();
int MevoLogLevel();
inline bool MevoLogOn() { return MevoLogLevel() >= kMevoLogDetail; }

// Writes one entry when a destination is set; nothing otherwise.
void MevoLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mevo
