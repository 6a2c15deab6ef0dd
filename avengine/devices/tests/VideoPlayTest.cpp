/*
 * Checks that CVideoPlay paints on its target's window when it is both started and given a target,
 * and that it does so before Play returns. A real popup window and a ChannelAVShow stand at the
 * receiving end, and the window's held picture tells whether anything was painted. The factory and
 * the module record are checked separately.
 */
#include "avengine/devices/VideoPlay.h"

#include <gtest/gtest.h>

#include <vector>

#include "avengine/devices/ChannelAVShow.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/Wnd.h"

namespace {

using mevo::AVIOModule;
using mevo::CVideoPlay;
using mevo::IAVPlayBase;

// Creates the window for the length of a test. It must be declared before the ChannelAVShow that
// uses its handle, so that it is destroyed after it.
struct VideoWindow {
  CWnd wnd;
  VideoWindow() { EXPECT_TRUE(wnd.CreateEx(0, nullptr, "video", WS_POPUP, CRect(0, 0, 64, 48), nullptr, 0)); }
  ~VideoWindow() { wnd.DestroyWindow(); }
};

TEST(CVideoPlay, PaintsOnlyWhileStartedAndWithATarget) {
  VideoWindow w;
  // The picture for this 16 by 12 show is 16 * 12 * 3 = 576 bytes, with rows of 48 bytes.
  mevo::ChannelAVShow show(w.wnd, 16, 12, nullptr, 3);
  std::vector<uint8_t> picture(16 * 12 * 3, 0x40);
  const int length = static_cast<int>(picture.size());
  CVideoPlay play;
  auto shown = [&] { return !plat::ui::HeldWindowPicture(w.wnd).isNull(); };

  play.SetTarget(reinterpret_cast<intptr_t>(&show));
  EXPECT_EQ(reinterpret_cast<intptr_t>(&show), play.GetTarget());
  EXPECT_EQ(0, play.Open(nullptr));
  EXPECT_EQ(0, play.Play(picture.data(), length, 0)) << "before Start";
  EXPECT_FALSE(shown());

  mevo::PlayStartRecord record;
  EXPECT_EQ(0, play.Start(&record, 0));
  EXPECT_EQ(1, play.Play(picture.data(), length, 0));
  EXPECT_TRUE(shown()) << "painted before Play returned";

  // Wipes the earlier painting; otherwise shown() would stay true and the check after Stop would
  // prove nothing.
  plat::ui::ClearWindowPicture(w.wnd);
  EXPECT_EQ(0, play.Stop(0));
  EXPECT_EQ(0, play.Play(picture.data(), length, 0)) << "after Stop";
  EXPECT_FALSE(shown());

  // Start takes a null record too. With the device running again, the missing target alone
  // explains the 0 from Play.
  play.Start(nullptr, 0);
  play.SetTarget(0);
  EXPECT_EQ(0, play.Play(picture.data(), length, 0)) << "started, but no target";
  EXPECT_FALSE(shown());
  EXPECT_EQ(nullptr, play.EnumDevices());
  EXPECT_STREQ("CVideoPlay", play.GetName());
}

TEST(CVideoPlay, FactoryMakesStoppedDevicesAndDescribesItsModule) {
  mevo::CVideoPlayFactory factory;
  EXPECT_STREQ("CVideoPlayFactory", factory.GetName());
  IAVPlayBase* made = factory.CreateInstance(0);
  ASSERT_NE(nullptr, made);
  EXPECT_STREQ("CVideoPlay", made->GetName());
  EXPECT_EQ(0, made->GetTarget());
  int byte = 0;
  EXPECT_EQ(0, made->Play(&byte, 1, 0)) << "made stopped";
  made->Release();

  AVIOModule module;
  EXPECT_EQ(0, mevo::VideoPlayModuleInit(&module));
  EXPECT_EQ(3, module.key[0]);
  EXPECT_EQ(2, module.key[1]);
  EXPECT_EQ(1, module.key[2]);
  EXPECT_EQ(1, module.revision);
  ASSERT_NE(nullptr, module.factory);
  EXPECT_STREQ("CVideoPlayFactory", module.factory->GetName());
  EXPECT_EQ(nullptr, module.extra);
  EXPECT_EQ("Video Play", module.name);
}

}  // namespace
