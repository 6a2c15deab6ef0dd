// The dice module as the lobby's room views load it: by its ".dll" name in a
// process that already holds the skinned UI library, every export found by
// name, its desk geometry, and its chairs and players drawn into a bitmap.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "include/tavolex/GameModule.h"
#include "platform/sys/Module.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"
#include "testing/gamemodule/GameDice.h"

namespace {

using namespace gamedice;

// COLORREF keeps red in its lowest byte and QRgb keeps blue there, so the channels are repacked:
// RGB(140, 90, 40) is 0x00285A8C and comes out as 0xFF8C5A28. qRgb sets the alpha byte, which the
// comparisons below mask off with 0xFFFFFF.
QRgb Qrgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Loads the UI library and the module for each test and releases both afterwards, so a test gets
// its exports from module_ without loading anything itself.
class GameDiceExports : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lobby links the skinned UI library: it is in before the game.
    skin_ = ::dlopen(TABLESKIN_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(skin_, nullptr) << ::dlerror();
    module_ = ::LoadLibraryA((std::string(GAMEDICE_FOLDER) + "/GameDice/GameDice.dll").c_str());
    ASSERT_NE(module_, nullptr) << plat::LastLoadError();
  }
  // Runs even when an ASSERT ended SetUp early, hence the null checks. The module goes first,
  // while the UI library it was loaded on top of is still held.
  void TearDown() override {
    if (module_) ::FreeLibrary(module_);
    if (skin_) ::dlclose(skin_);
  }
  // F has to be the pointer type of the export called `name`; the cast checks nothing. A name that
  // is not found gives a null pointer.
  template <typename F>
  F Export(const char* name) {
    return reinterpret_cast<F>(::GetProcAddress(module_, name));
  }
  void* skin_ = nullptr;
  HMODULE module_ = nullptr;
};

TEST_F(GameDiceExports, AllTwelveAndTheGameAreFound) {
  for (const char* name : {tavolex::kGetChairRect, tavolex::kGetGameDeskRect, tavolex::kDrawChair,
                           tavolex::kDrawDeskPlayerInfo, tavolex::kDrawLobbyAllDesk, tavolex::kDrawLobbyDesk,
                           tavolex::kDrawUnNormalDesk, tavolex::kDrawAntiChair, tavolex::kDrawAntiCheating,
                           tavolex::kDrawAntiCheatingTip, tavolex::kLoadMessageBitmap, tavolex::kGetFilePath,
                           tavolex::kCreateGameDesk})
    EXPECT_NE(::GetProcAddress(module_, name), nullptr) << name;
  char path[1024] = {};
  Export<tavolex::GetFilePathFn>(tavolex::kGetFilePath)(path);
  EXPECT_STREQ(path, "Share/image/BaseGame/Skin1/");
}

TEST_F(GameDiceExports, FourChairsLieInsideTheDesk) {
  const RECT desk = Export<tavolex::GetGameDeskRectFn>(tavolex::kGetGameDeskRect)(RECT{0, 0, 0, 0}, 0);
  EXPECT_EQ(desk.right - desk.left, 200);
  EXPECT_EQ(desk.bottom - desk.top, 160);
  auto chairRect = Export<tavolex::GetChairRectFn>(tavolex::kGetChairRect);
  RECT seen[4];
  for (DWORD c = 0; c < 4; ++c) {
    // The export takes the chair by pointer, so it gets a copy and cannot disturb the loop
    // counter.
    DWORD chair = c;
    // Copied out at once: the later overlap checks then do not depend on what the returned pointer
    // refers to after another call.
    const RECT r = *chairRect(&chair, 0);
    EXPECT_GE(r.left, desk.left) << c;
    EXPECT_GE(r.top, desk.top) << c;
    EXPECT_LE(r.right, desk.right) << c;
    EXPECT_LE(r.bottom, desk.bottom) << c;
    EXPECT_GT(r.right - r.left, 0) << c;
    EXPECT_GT(r.bottom - r.top, 0) << c;
    seen[c] = r;
    // Compares each pair once. Right and bottom edges are exclusive, so chairs that merely touch
    // pass. With kChairRect, chair 1 starts at x 160 and chair 0 ends at 120, so they are apart.
    for (DWORD o = 0; o < c; ++o)
      EXPECT_FALSE(r.left < seen[o].right && seen[o].left < r.right && r.top < seen[o].bottom &&
                   seen[o].top < r.bottom)
          << "chairs " << o << " and " << c << " overlap";
  }
}

TEST_F(GameDiceExports, ChairsAndAPlayersNameAreDrawn) {
  auto chairRect = Export<tavolex::GetChairRectFn>(tavolex::kGetChairRect);
  auto drawChair = Export<tavolex::DrawChairFn>(tavolex::kDrawChair);
  auto drawInfo = Export<tavolex::DrawDeskPlayerInfoFn>(tavolex::kDrawDeskPlayerInfo);
  ASSERT_TRUE(chairRect && drawChair && drawInfo);

  CDC screen;
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap bitmap;
  // Made compatible with the screen, because a new memory DC in GDI starts with a monochrome
  // bitmap and would pass that format on.
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 320, 240));
  CBitmap* old = dc.SelectObject(&bitmap);
  dc.FillSolidRect(0, 0, 320, 240, RGB(255, 255, 255));
  // A desk at (60, 40): chairs 0, 1 and 3 empty, Bob in chair 2.
  int x = 60, y = 40;
  for (BYTE c : {0, 1, 3}) drawChair(&dc, &x, &y, &c, 0);
  DWORD bob = 2;
  const RECT rel = *chairRect(&bob, 0);
  // The chair's rectangle is relative to the desk, the drawing call wants bitmap coordinates: {80,
  // 120, 120, 160} becomes {140, 160, 180, 200}.
  RECT bobRect{rel.left + x, rel.top + y, rel.right + x, rel.bottom + y};
  drawInfo(&dc, &bobRect, 2, x, y, CString("1200"), CString("Bob"), RGB(0, 0, 160), 0);
  // The bitmap is taken out of the DC before its pixels are read and before it is destroyed.
  dc.SelectObject(old);
  const QImage img = static_cast<HBITMAP>(bitmap)->image.convertToFormat(QImage::Format_RGB32);
  const std::string png = testing_support::ArtefactPath("gamedice", "lobby-desk.png");
  if (!png.empty()) img.save(QString::fromStdString(png));

  for (BYTE c : {0, 1, 3}) {
    const RECT r = kChairRect[c];
    // Samples the chair's centre: chair 0 is {80, 0, 120, 40}, so (100, 20) in the desk and (160,
    // 60) in the bitmap.
    EXPECT_EQ(img.pixel(x + (r.left + r.right) / 2, y + (r.top + r.bottom) / 2) & 0xFFFFFF,
              Qrgb(kChairColour) & 0xFFFFFF)
        << "chair " << +c;
  }
  // Chair 2 is not drawn as empty; Bob's name in his colour lies over it.
  const RECT r2 = kChairRect[2];
  EXPECT_NE(img.pixel(x + (r2.left + r2.right) / 2, y + (r2.top + r2.bottom) / 2) & 0xFFFFFF,
            Qrgb(kChairColour) & 0xFFFFFF);
  // Three chair widths, centred on the chair (x 100 to 219), since a name may be wider than the
  // chair.
  const QRect nameBand(bobRect.left - 40, bobRect.top, 120, 20);
  EXPECT_GT(testing_support::PixelsNear(img, nameBand, Qrgb(RGB(0, 0, 160)), 60), 10);
  // Nothing beyond the desk.
  EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
