// The game framework's XML reader and writer is the suite's own CMarkup.
#pragma once

#include "platform/xml/Markup.h"
