// Global memory blocks live in the core library, so that code without windows
// (memory streams in the plug-in modules) can use them too.
#pragma once

#include "platform/core/GlobalMemory.h"
