// The debugger's output channel, where a library writes diagnostics that no
// user is meant to see. Here it is the process's standard error, written
// whole in one call so that texts of several threads do not interleave.
// Any thread may call it.
#pragma once

namespace plat {

void OutputDebugString(const char* text);

}  // namespace plat

// The Windows name, which the callers use.
inline void OutputDebugString(const char* text) { plat::OutputDebugString(text); }
