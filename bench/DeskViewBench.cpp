// Painting a 1000 x 700 client of the desk view (30 desks drawn by the
// drawing test module into the desk picture) through its OnDraw, next to a
// raw QPainter::drawImage of the same rectangle between two images of the
// same size. The paired run reports both rates and raw time / view time as
// "ratio" (1 = as fast as the raw copy).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/DeskView.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/skinui/BaseHallDialog.h"
#include "platform/sys/Path.h"
#include "platform/ui/WinApp.h"

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 700;
constexpr int kDesks = 30;
constexpr BYTE kGame = 7;

class View : public CDeskView {
 public:
  using CDeskView::OnDraw;
  using CDeskView::OnPrepareDC;
};

// The lobby as far as the view needs it: skin, game table, main-server
// connection, a room of kDesks desks, a main window and the view itself.
struct Lobby {
  Lobby() {
    static int argc = 1;
    static char name[] = "deskview_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!QApplication::instance()) new QApplication(argc, argv);
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "deskview_bench";
    std::filesystem::create_directories(root / "Lobby");
    std::ofstream(root / "Lobby" / "game.ini") << "[GameInfo]\r\n0=7,Dice,TestDesk,1,0\r\n";
    plat::SetProgramFolder(DESKVIEW_BIN);
    plat::SetDataRoot(root.string());
    app.m_pMainWnd = &hall;
    skin = std::make_unique<CHallSkin>();
    global = std::make_unique<CHallGlobal>();
    global->LoadGameInfo();
    main = std::make_unique<CCharServerConnection>();
    record.gameId = kGame;
    record.deskCount = kDesks;
    record.chairsPerDesk = 4;
    main->SetRoomConnection(new CHallRoomInfo(1, &record));
    view = std::make_unique<View>();
    view->SetCellSize(300, 185);
    if (!view->CreateEx(0, nullptr, "desks", WS_OVERLAPPED, CRect(0, 0, kWidth, kHeight), nullptr, 0)) std::abort();
    view->ShowWindow(SW_SHOW);
    view->InitDeskView();
    view->SetLayoutPending(true);
    view->RecalcLayout();
    if (!view->GetDeskPicture()) std::abort();
  }
  ~Lobby() {
    view.reset();
    main.reset();
    app.m_pMainWnd = nullptr;
  }
  CWinApp app{"Ludora"};
  CBaseHallDialog hall;
  std::unique_ptr<CHallSkin> skin;
  std::unique_ptr<CHallGlobal> global;
  std::unique_ptr<CCharServerConnection> main;
  RoomRecord record;
  std::unique_ptr<View> view;
};

Lobby& TheLobby() {
  static Lobby* lobby = new Lobby;
  return *lobby;
}

// A memory context of the client's size, as a paint would give.
struct Target {
  Target() {
    CDC screen;
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&screen, kWidth, kHeight);
    old = dc.SelectObject(&bitmap);
  }
  ~Target() { dc.SelectObject(old); }
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
};

void PaintView(View& view, Target& target) {
  target.dc.SetViewportOrg(0, 0);
  view.OnPrepareDC(&target.dc);
  view.OnDraw(&target.dc);
}

struct RawPair {
  RawPair() : source(kWidth, 3 * kHeight, QImage::Format_RGB32), target(kWidth, kHeight, QImage::Format_RGB32) {
    source.fill(QColor(188, 170, 120));
  }
  void Copy() {
    QPainter p(&target);
    p.drawImage(QRect(0, 0, kWidth, kHeight), source, QRect(0, 0, kWidth, kHeight));
  }
  QImage source, target;
};

void BM_DeskViewPaint(benchmark::State& state) {
  Lobby& lobby = TheLobby();
  Target target;
  for (auto _ : state) PaintView(*lobby.view, target);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DeskViewPaint)->Unit(benchmark::kMicrosecond);

void BM_RawDrawImage(benchmark::State& state) {
  TheLobby();
  RawPair raw;
  for (auto _ : state) raw.Copy();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RawDrawImage)->Unit(benchmark::kMicrosecond);

// Both in alternation, so machine noise hits both alike.
void BM_DeskViewPaintRatio(benchmark::State& state) {
  Lobby& lobby = TheLobby();
  using Clock = std::chrono::steady_clock;
  Target target;
  RawPair raw;
  Clock::duration viewTime{}, rawTime{};
  size_t n = 0;
  for (auto _ : state) {
    const bool viewFirst = n++ % 2 == 0;
    const auto t0 = Clock::now();
    viewFirst ? PaintView(*lobby.view, target) : raw.Copy();
    const auto t1 = Clock::now();
    viewFirst ? raw.Copy() : PaintView(*lobby.view, target);
    const auto t2 = Clock::now();
    viewTime += viewFirst ? t1 - t0 : t2 - t1;
    rawTime += viewFirst ? t2 - t1 : t1 - t0;
  }
  const double viewS = std::chrono::duration<double>(viewTime).count();
  const double rawS = std::chrono::duration<double>(rawTime).count();
  const double count = static_cast<double>(state.iterations());
  state.counters["view_per_s"] = count / viewS;
  state.counters["raw_per_s"] = count / rawS;
  state.counters["ratio"] = rawS / viewS;
}
BENCHMARK(BM_DeskViewPaintRatio)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
