/*
 * Checks that the last input query refuses bad records, reports a plausible time and obeys the
 * test override.
 */
#include "platform/ui/LastInput.h"

#include <gtest/gtest.h>

#include "platform/core/Tick.h"

namespace {

TEST(LastInput, RefusesAMissingOrMisSizedRecord) {
  EXPECT_FALSE(GetLastInputInfo(nullptr));
  LASTINPUTINFO info;
  info.cbSize = 0;
  EXPECT_FALSE(GetLastInputInfo(&info));
}

TEST(LastInput, ReportsATimeNotAfterNowAndTheTestHookWins) {
  LASTINPUTINFO info;
  ASSERT_TRUE(GetLastInputInfo(&info));
  // Unsigned subtraction survives the tick counter wrapping round; a time later than now would
  // give a huge difference.
  EXPECT_LE(GetTickCount() - info.dwTime, 0x7FFFFFFFu);

  plat::ui::SetLastInputTickForTest(12345);
  ASSERT_TRUE(GetLastInputInfo(&info));
  EXPECT_EQ(12345u, info.dwTime);
  // Clears the override so later callers get real times.
  plat::ui::SetLastInputTickForTest(std::nullopt);
  ASSERT_TRUE(GetLastInputInfo(&info));
  EXPECT_NE(12345u, info.dwTime);
}

}  // namespace
