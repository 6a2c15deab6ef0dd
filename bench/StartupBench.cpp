// From starting the client program to its log-in dialog being findable by
// another program (class "QOIM#32770", its title), next to the same for the
// smallest kit program with one dialog. The counter "extra_ms" is the
// client's time over the yardstick's; the target is under 300 ms. On a
// shared, busy machine the means wander with the load: the fastest run of
// each ("talvo_min_ms", "minimal_min_ms", their difference "extra_min_ms")
// shows what the programs themselves take.
//
// Each run starts on a fresh data root with no detected servers, so no probe
// waits; the dialog is cancelled at once and the program's end awaited.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "platform/ui/WindowIpc.h"

namespace {

// Milliseconds from start to the window, or -1.
double StartAndFind(const QString& program, const char* cls, const char* title) {
  QProcess p;
  QElapsedTimer clock;
  clock.start();
  p.start(program, {});
  if (!p.waitForStarted(10000)) return -1;
  HWND h = nullptr;
  while (!(h = ::FindWindow(cls, title)) && clock.elapsed() < 20000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double ms = clock.nsecsElapsed() / 1e6;
  if (h) ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished(2000);
  }
  return h ? ms : -1;
}

void BM_StartToLoginDialog(benchmark::State& state) {
  const QString bin = QCoreApplication::applicationDirPath();
  double talvo = 0, minimal = 0;
  double talvoMin = std::numeric_limits<double>::max(), minimalMin = std::numeric_limits<double>::max();
  int runs = 0;
  for (auto _ : state) {
    // Everything the client writes (its data, the registry store, the
    // desktop's scheme handlers) goes into a scratch folder.
    QTemporaryDir data;
    const QByteArray root = data.path().toUtf8();
    setenv("TALVO_DATA_ROOT", root.constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/xdg-data").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/xdg-config").constData(), 1);
    setenv("TALVO_REGISTRY_ROOT", (root + "/registry").constData(), 1);
    const double t = StartAndFind(bin + "/Talvo", "QOIM#32770", "Xolva用户登录");
    const double m = StartAndFind(bin + "/bench_one_dialog", "BENCH#32770", "bench");
    if (t < 0 || m < 0) {
      state.SkipWithError("a window never showed");
      return;
    }
    talvo += t;
    minimal += m;
    talvoMin = std::min(talvoMin, t);
    minimalMin = std::min(minimalMin, m);
    ++runs;
    state.SetIterationTime((t + m) / 1000.0);
  }
  if (runs) {
    state.counters["talvo_ms"] = talvo / runs;
    state.counters["minimal_ms"] = minimal / runs;
    state.counters["extra_ms"] = (talvo - minimal) / runs;
    state.counters["talvo_min_ms"] = talvoMin;
    state.counters["minimal_min_ms"] = minimalMin;
    state.counters["extra_min_ms"] = talvoMin - minimalMin;
  }
}
BENCHMARK(BM_StartToLoginDialog)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TALVO_CAMERA", "none", 1);
  setenv("TALVO_SOUND", "null", 1);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
