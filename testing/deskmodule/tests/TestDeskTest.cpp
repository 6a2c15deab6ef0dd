// The drawing module of the lobby's tests: its exports per variant, its
// geometry, its colours on a bitmap and the calls it records.
#include <gtest/gtest.h>

#include <string>

#include "include/tavolex/GameModule.h"
#include "platform/sys/Module.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "testing/deskmodule/TestDesk.h"

namespace {

using namespace testdesk;

// The folder and the library share the variant's name; the path is given with the .dll ending that
// the lobby's modules use.
HMODULE Load(const std::string& variant) {
  return ::LoadLibraryA((std::string(TESTDESK_FOLDER) + "/" + variant + "/" + variant + ".dll").c_str());
}

TEST(TestDesk, EachVariantLacksOnlyItsExport) {
  const char* all[] = {tavolex::kGetChairRect,      tavolex::kGetGameDeskRect,  tavolex::kDrawChair,
                       tavolex::kDrawDeskPlayerInfo, tavolex::kDrawLobbyAllDesk, tavolex::kDrawLobbyDesk,
                       tavolex::kDrawUnNormalDesk,  tavolex::kDrawAntiChair,    tavolex::kDrawAntiCheating,
                       tavolex::kDrawAntiCheatingTip, tavolex::kLoadMessageBitmap, tavolex::kGetFilePath};
  struct Case {
    const char* variant;
    std::string missing;
  };
  // An empty name matches no export, so the full module must have all twelve.
  for (const Case& c : {Case{"TestDesk", ""}, Case{"TestDeskNoInfo", tavolex::kDrawDeskPlayerInfo},
                        Case{"TestDeskNoLobbyDesk", tavolex::kDrawLobbyDesk}}) {
    SCOPED_TRACE(c.variant);
    HMODULE m = Load(c.variant);
    ASSERT_NE(m, nullptr) << plat::LastLoadError();
    // Checks both directions at once: the export must be absent exactly when its name is the
    // missing one, so a variant that lost another function fails too.
    for (const char* name : all) EXPECT_EQ(::GetProcAddress(m, name) != nullptr, c.missing != name) << name;
    EXPECT_EQ(::GetProcAddress(m, tavolex::kCreateGameDesk), nullptr) << "no game in it";
    ::FreeLibrary(m);
  }
}

TEST(TestDesk, DrawsKnownColoursAtItsGeometryAndRecordsTheCalls) {
  HMODULE m = Load("TestDesk");
  ASSERT_NE(m, nullptr);
  auto calls = reinterpret_cast<TestDeskCallsFn>(::GetProcAddress(m, "TestDeskCalls"));
  auto clear = reinterpret_cast<TestDeskClearCallsFn>(::GetProcAddress(m, "TestDeskClearCalls"));
  auto chairRect = reinterpret_cast<tavolex::GetChairRectFn>(::GetProcAddress(m, tavolex::kGetChairRect));
  auto drawChair = reinterpret_cast<tavolex::DrawChairFn>(::GetProcAddress(m, tavolex::kDrawChair));
  auto drawDesk = reinterpret_cast<tavolex::DrawLobbyAllDeskFn>(::GetProcAddress(m, tavolex::kDrawLobbyAllDesk));
  // The pointers are checked together before use, since a missing export would otherwise be called
  // as null.
  ASSERT_TRUE(calls && clear && chairRect && drawChair && drawDesk);
  // Empties the log so that the exact comparison at the end covers this test's calls alone.
  clear();
  DWORD chair = 1;
  const RECT* r = chairRect(&chair, 0);
  // Chair 1 lies at 136, 48, so left is 136 and bottom is 48 + 24 = 72.
  EXPECT_EQ(r->left, kChairX[1]);
  EXPECT_EQ(r->bottom, kChairY[1] + kChairSize);

  CDC screen;
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 400, 300));
  dc.SelectObject(&bitmap);
  // The white ground makes untouched pixels recognisable.
  dc.FillSolidRect(0, 0, 400, 300, 0x00FFFFFF);
  BYTE desk = 3;
  // The cell is 160 by 120, the module's own desk size, and the playing flag selects the second
  // desk colour.
  drawDesk(&dc, RECT{10, 10, 170, 130}, 1, RECT{0, 0, 400, 300}, &desk);
  int x = 200, y = 100;
  BYTE c = 2;
  drawChair(&dc, &x, &y, &c, 0);
  EXPECT_EQ(dc.GetPixel(20, 20), kPlayingDeskColour);
  // Chair 2 is painted from 200 + 68 = 268 across and 100 + 96 = 196 down; five pixels further in
  // avoids its edge.
  EXPECT_EQ(dc.GetPixel(200 + kChairX[2] + 5, 100 + kChairY[2] + 5), kChairColour);
  // This pixel lies outside both rectangles and must still be white.
  EXPECT_EQ(dc.GetPixel(399, 5), 0x00FFFFFFu);
  // The log proves order and arguments, down to the desk index 3 read through its pointer.
  EXPECT_EQ(std::string(calls()),
            "GetChairRect 1 0\nDrawLobbyAllDesk 10 10 170 130 1 0 0 400 300 3\nDrawChair 200 100 2\n");
  ::FreeLibrary(m);
}

}  // namespace
