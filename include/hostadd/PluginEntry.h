// The two C entry points every plug-in module exports, by name, and the
// loader's view of them. Plug-ins are built with the suite's own toolchain, so
// the version text travels as a std::string returned by value.
//
// In a plug-in:
//   HOSTADD_EXPORT HostAddin* getPlugin();
//   HOSTADD_EXPORT std::string getPluginVer();
#pragma once

#include <string>

class HostAddin;

#define HOSTADD_EXPORT extern "C" __attribute__((visibility("default")))

// The object the module hands out (may be null); the host deletes it.
typedef HostAddin* (*GetPluginProc)();
// The module's version text, which the host checks before it takes the object.
typedef std::string (*GetPluginVerProc)();

constexpr const char* kGetPluginProcName = "getPlugin";
constexpr const char* kGetPluginVerProcName = "getPluginVer";
