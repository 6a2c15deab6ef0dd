// Shared libraries loaded at run time by the names the system gives them
// ("MevoDll.dll"): the one mapping from such a name to the library file
// ("libMevoDll.so"), and the load, look-up and unload calls. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

typedef void (*FARPROC)();

namespace plat {

// "X.dll" (any case of the suffix) becomes "libX.so"; a name without the
// suffix gets only the prefix and ".so"; a folder part is kept (mapped as
// NativePath does). Empty for an empty name.
std::string ModuleFileName(std::string_view name);

}  // namespace plat

// Loads the library named `name` as mapped above: a bare name is looked for in
// the program folder first, then where the system looks for libraries. Null
// (the reason in plat::LastLoadError()) when it cannot
// be loaded. Each successful load must be matched by FreeLibrary.
HMODULE LoadLibraryA(LPCSTR name);
inline HMODULE LoadLibrary(LPCSTR name) { return LoadLibraryA(name); }

// The address of the exported function `procName`; null when it is missing.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

BOOL FreeLibrary(HMODULE module);

namespace plat {
// Why the last LoadLibraryA of the calling thread failed (empty after a success).
std::string LastLoadError();

// In sanitizer builds: the module stays mapped after its last FreeLibrary (the
// unload itself still runs its course). A library that keeps process-wide
// objects for its whole life then leaves them reachable, so the leak check at
// exit reports only what it really lost, with readable stacks, instead of
// taking them for lost and spending seconds on frames of an unmapped
// library. Does nothing in other builds.
void KeepMappedAfterFree(HMODULE module);
}  // namespace plat
