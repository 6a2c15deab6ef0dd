// The loop of the engine's message-driven threads: wait for a thread message
// or for the period to pass, hand each message to the owner, and do the
// owner's periodic work once a period. Runs on the CThread's own thread, in
// its Run.
#pragma once

#include <functional>

#include "avengine/devices/Thread.h"
#include "platform/sys/Thread.h"

namespace mevo {

// Runs until `thread`'s running flag is cleared or WM_QUIT arrives (which
// clears it). Every other message goes to `onMessage` (the owner decides which
// ids it handles; the rest are dropped). `onPeriod` runs when a period passed
// without a message, and also after a batch of messages once a full period
// has passed since it last ran, so a stream of messages faster than the
// period does not starve the periodic work. Either function may be empty.
//
// `periodHasWork`, when given, tells whether `onPeriod` would do anything
// now; it must stay false until a message changes that. While it answers
// false the loop sleeps until the next message instead of waking every
// period, and the next period is counted from that message's arrival.
//
// A thread on timer wakes (plat::UseTimerWakes) whose posters use
// plat::PostThreadMessageWithin with the period takes their messages only
// when the period ends: the same messages are handled before the same
// periodic work, with one wake per period instead of one per message more.
void RunTimedMessageLoop(CThread& thread, DWORD periodMs,
                         const std::function<void(const plat::ThreadMessage&)>& onMessage,
                         const std::function<void()>& onPeriod,
                         const std::function<bool()>& periodHasWork = nullptr);

}  // namespace mevo
