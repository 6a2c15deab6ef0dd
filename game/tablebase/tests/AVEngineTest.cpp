// The table's audio and video with the real engine library and the
// test-pattern camera: the own frame shows the camera's picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/tablebase/tests/TableAVFixture.h"
#include "platform/ui/Snapshot.h"
#include "testing/common/WaitFor.h"

namespace {

class TableAVEngine : public tablekit_test::TableAVTest {};

TEST_F(TableAVEngine, TheOwnFrameShowsThePatternCamera) {
  ::setenv("TALVO_CAMERA", "pattern", 1);
  Setting("UseVideo", "1");
  Open(Desk(4, 0, {true, true, false, false}), AVSkin());
  ASSERT_NE(window_->m_pSessionManager, nullptr);
  CAVShow* own = window_->m_pAVShow[0];
  ASSERT_TRUE(own && own->GetSafeHwnd());
  EXPECT_EQ(window_->m_pVideoCheck[0]->GetCheck(), 0);
  EXPECT_TRUE(window_->m_pZoomBtn[0]->IsWindowEnabled());

  // White, yellow, cyan, green, magenta, red, blue and black, left to right,
  // each 20 pixels wide; looked at below the frame-number squares and the
  // engine's sound mark.
  const QRgb bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
           std::abs(qBlue(a) - qBlue(b)) <= 24;
  };
  QImage shot;
  const bool shown = testing_support::WaitFor(
      [&] {
        shot = plat::ui::RenderToImage(own);
        if (shot.width() != 160 || shot.height() != 120) return false;
        for (int k = 0; k < 8; ++k)
          if (!near(shot.pixel(10 + 20 * k, 90), bars[k])) return false;
        return true;
      },
      20000);
  tablekit_test::Keep(shot, "av-engine-own-frame.png");
  tablekit_test::RenderAndKeep(window_, "av-engine-window.png");
  ASSERT_TRUE(shown);
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(near(shot.pixel(10 + 20 * k, 100), bars[k])) << k;
  Close();
  ::unsetenv("TALVO_CAMERA");
}

}  // namespace
