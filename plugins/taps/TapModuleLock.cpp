#include "plugins/taps/TapServer.h"

namespace taps {

std::atomic<long> g_moduleLocks{0};

}  // namespace taps
