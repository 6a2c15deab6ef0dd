// The session's resends on a clock the test moves. A request to a server
// that stays silent is given up only after every resend has expired, half a
// minute of real time; with this clock a test goes through them at once and
// still sees every resend go out.
//
// While a ResendClock lives the test clock stands in for the tick and the
// calendar time, starting from their real values. Each Step moves it past one
// resend expiry and runs the resend pass, as its owner's resend timer would
// (the main window's TIMER_RESEND, the test host's timer). That timer keeps
// running on the real clock and finds nothing due in between. Lives on the UI
// thread, for one wait.
#pragma once

#include <functional>
#include <utility>

#include "client/core/UdpSession.h"
#include "platform/core/Tick.h"

namespace talvo_test {

class ResendClock {
 public:
  explicit ResendClock(std::function<void()> resendPass) : m_pass(std::move(resendPass)) {
    plat::TestClock::Install(plat::TickCount(), plat::Now());
  }
  ~ResendClock() { plat::TestClock::Uninstall(); }
  ResendClock(const ResendClock&) = delete;
  ResendClock& operator=(const ResendClock&) = delete;

  void Step() {
    plat::TestClock::Advance(SEND_EXPIRY_SECONDS * 1000);
    m_pass();
  }

 private:
  std::function<void()> m_pass;
};

}  // namespace talvo_test
