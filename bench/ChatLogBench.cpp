// 1,000 lines into a room chat log that keeps 20 (so it rewrites itself every
// 20 lines), next to inserting the same fragments one by one at the end of a
// page's lines container, in the same run. Each pass ends with a read of the
// page, so both count the engine's work and not only the queueing of it.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/ui/Controls.h"
#include "plugins/chatroom/HTMLCtrl.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr int kLines = 1000;
// Seconds per pass of the log, kept for the ratio the second benchmark shows.
double g_logSeconds = 0;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Fragment(int n) {
  return "<div style='line-height:2pt'>&nbsp;</div><div style=\"font:9.0pt '宋体';color:#0080FF\">"
         "【系统消息(12:00:00)第" + std::to_string(n) + "行】</div>";
}

struct Page {
  CWnd parent;
  CStatic placeholder;
  IMPTPChat::CHTMLCtrl log;
  bool Open() {
    if (!parent.CreateEx(0, nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, 480, 300), nullptr, 0)) return false;
    placeholder.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 480, 300), &parent, 2016);
    if (!log.CreateFromStatic(&parent, 2016)) return false;
    log.m_nKeepLimit = 20;
    log.m_nScroll = 1;
    return testing_support::WaitFor([&] { return log.m_bDocumentReady != 0; }, 30000);
  }
  ~Page() {
    log.DestroyWindow();
    parent.DestroyWindow();
  }
};

void BM_ChatLogKeep20(benchmark::State& state) {
  Page page;
  if (!page.Open()) {
    state.SkipWithError("the page did not load");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kLines; ++n) {
      auto* item = new IMPTPChat::ChatLogItem;
      item->kind = IMPTPChat::CHATLOG_SYSTEM;
      item->time = "12:00:00";
      item->text = ("第" + std::to_string(n) + "行").c_str();
      page.log.SendMessage(IMPTPChat::WM_CHATLOG_ADDLINE, reinterpret_cast<WPARAM>(item), 0);
    }
    benchmark::DoNotOptimize(page.log.GetLinesText().GetLength());
    total += Since(start);
  }
  g_logSeconds = total / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_InsertAdjacentHtmlOnly(benchmark::State& state) {
  Page page;
  if (!page.Open()) {
    state.SkipWithError("the page did not load");
    return;
  }
  CHtmlDocument* doc = page.log.GetHtmlDocument();
  double total = 0;
  for (auto _ : state) {
    page.log.SendMessage(IMPTPChat::WM_CHATLOG_CLEAR, 0, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kLines; ++n)
      doc->FindElement("DIV", "OUR_CHAT").InsertAdjacentHTML("BeforeEnd", Fragment(n).c_str());
    benchmark::DoNotOptimize(page.log.GetLinesText().GetLength());
    total += Since(start);
  }
  const double insertSeconds = total / static_cast<double>(state.iterations());
  if (g_logSeconds > 0 && insertSeconds > 0) state.counters["log_to_insert_ratio"] = g_logSeconds / insertSeconds;
  state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_ChatLogKeep20)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertAdjacentHtmlOnly)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (geteuid() == 0 && !getenv("QTWEBENGINE_DISABLE_SANDBOX")) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  QApplication app(argc, argv);
  // The log's blank page is named after the plug-in module's file.
  void* module = dlopen(SALLIVO_MODULE, RTLD_NOW | RTLD_LOCAL);
  IMPTPChat::IMPTPChatPlugin plugin;
  plugin.SetModulHandle(static_cast<HINSTANCE>(module));
  IMPTPChat::g_pPlugin = &plugin;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  IMPTPChat::g_pPlugin = nullptr;
  return 0;
}
