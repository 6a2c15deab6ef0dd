// Blocking waits on the thread that the windows live on keep answering the
// messages other threads send to those windows: otherwise a worker blocked in
// a send while that thread joins it, or waits for an event it sets, would wait
// for ever. The window kit installs the service once; Thread::Join and the
// waits of Sync.h run it, in short slices, while they wait on that thread.
// Other threads wait as before.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/wintypes.h"

namespace plat {

// `onServiceThread` tells whether the calling thread is the one to serve;
// `serve` runs there, must not block and is called with no lock held.
// Installing again replaces the service.
void SetWaitService(std::function<bool()> onServiceThread, std::function<void()> serve);

// Waits on `cond` until `ready` holds or `ms` passed (INFINITE: no limit);
// returns whether `ready` held. `lock` holds `cond`'s mutex on entry and exit.
bool WaitServed(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, DWORD ms,
                const std::function<bool()>& ready);

}  // namespace plat
