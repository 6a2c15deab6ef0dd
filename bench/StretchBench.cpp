// Widgetry's transparent stretch of one 20x24 button state into 40x48, next
// to the window kit's TransparentBlt on the same pixels. The paired run
// reports both rates and kit time / ours as "ratio" (1 = as fast as the kit;
// the target is at least 0.5).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdlib>

#include "libs/uicontrols/AfcDraw.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

namespace {

constexpr COLORREF kKey = RGB(128, 128, 128);

void EnsureApp() {
  static int argc = 1;
  static char name[] = "stretch_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

// A memory context over a bitmap: a 100x24 five-state strip with key pixels
// around each state's edge, or a plain target.
struct Surface {
  Surface(int w, int h, bool strip) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool edge = strip && (x % 20 == 0 || y == 0 || y == h - 1);
        image.setPixel(x, y, edge ? qRgb(128, 128, 128) : qRgb(40 * (x / 20), 100 + y, 200 - x));
      }
    }
    bitmap.Attach(plat::ui::BitmapFromImage(image));
    dc.CreateCompatibleDC(nullptr);
    old = dc.SelectObject(&bitmap);
  }
  ~Surface() { dc.SelectObject(old); }
  CBitmap bitmap;
  CDC dc;
  CBitmap* old = nullptr;
};

void Ours(Surface& target, Surface& strip) { AFCStretchBlt(&target.dc, 0, 0, 40, 48, &strip.dc, 20, 0, 20, 24, kKey); }
void Kit(Surface& target, Surface& strip) { target.dc.TransparentBlt(0, 0, 40, 48, &strip.dc, 20, 0, 20, 24, kKey); }

void BM_AfcStretchBlt(benchmark::State& state) {
  EnsureApp();
  Surface strip(100, 24, true), target(40, 48, false);
  for (auto _ : state) Ours(target, strip);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_AfcStretchBlt)->Unit(benchmark::kMicrosecond);

void BM_KitTransparentBlt(benchmark::State& state) {
  EnsureApp();
  Surface strip(100, 24, true), target(40, 48, false);
  for (auto _ : state) Kit(target, strip);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_KitTransparentBlt)->Unit(benchmark::kMicrosecond);

// Both in alternation on the same surfaces, so machine noise hits both alike.
void BM_StretchRatio(benchmark::State& state) {
  EnsureApp();
  using Clock = std::chrono::steady_clock;
  Surface strip(100, 24, true), target(40, 48, false);
  Clock::duration oursTime{}, kitTime{};
  size_t n = 0;
  for (auto _ : state) {
    const bool oursFirst = n++ % 2 == 0;
    const auto t0 = Clock::now();
    oursFirst ? Ours(target, strip) : Kit(target, strip);
    const auto t1 = Clock::now();
    oursFirst ? Kit(target, strip) : Ours(target, strip);
    const auto t2 = Clock::now();
    oursTime += oursFirst ? t1 - t0 : t2 - t1;
    kitTime += oursFirst ? t2 - t1 : t1 - t0;
  }
  const double oursS = std::chrono::duration<double>(oursTime).count();
  const double kitS = std::chrono::duration<double>(kitTime).count();
  const double count = static_cast<double>(state.iterations());
  state.counters["ours_per_s"] = count / oursS;
  state.counters["kit_per_s"] = count / kitS;
  state.counters["ratio"] = kitS / oursS;
}
BENCHMARK(BM_StretchRatio)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
