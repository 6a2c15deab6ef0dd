// The engine's start-up, run once when the library is loaded: the pipeline is
// brought up, the random numbers seeded, the socket layer started and the
// engine icon (resource 102 of MevoDll's table, 16 x 16) loaded, which every
// video window draws into its overlay.
#pragma once

#include "platform/wintypes.h"

namespace mevo {

// Resource id of the engine icon.
constexpr unsigned kEngineIconId = 102;

// Runs the start-up steps the first time it is called; later calls do nothing.
void EngineStartup();

// The engine icon; null when its picture could not be loaded.
HICON EngineIcon();

// MevoDll's resource table.
HINSTANCE EngineModule();

}  // namespace mevo
