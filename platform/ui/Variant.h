// The VARIANT lives beside the object model, where in-process objects without
// windows (property bags) use it too.
#pragma once

#include "platform/com/Variant.h"
