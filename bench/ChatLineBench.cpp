// One received chat line through the friend chat window's InsertChatLine
// (name and time in colour, the text, the history file) into a history pane
// that holds 1,000 lines, next to the bare ReplaceSel of the same text at the
// end of a pane of the same size. The paired run reports both rates and
// bare time / line time as "ratio" (1 = as fast as the bare insertion).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/ChatDlg.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinApp.h"

namespace {

constexpr uint32_t kOwn = 10001;
constexpr uint32_t kFriend = 10002;
constexpr int kLines = 1000;
// Panes are refilled once they have grown by this many lines.
constexpr int kRefillAfter = 200;
constexpr char kText[] = "今晚八点老地方见，别忘了带上棋盘 and the dice";

std::string Filler() {
  std::string text;
  for (int i = 0; i < kLines; ++i) text += "Bob(10002) 说(09:05:07): 一行旧的聊天记录 " + std::to_string(i) + "\r\n";
  return text;
}

// A plain dialog with one rich edit of the history pane's size and font.
constexpr UINT IDD_BARE = 9721;
constexpr int IDC_BARE_PANE = 1078;
class BareDlg : public CDialog {
 public:
  BareDlg() : CDialog(IDD_BARE) {
    DlgTemplate t;
    t.id = IDD_BARE;
    t.cx = 420;
    t.cy = 240;
    t.style = WS_POPUP;
    t.items = {{IDC_BARE_PANE, "RichEdit20A", "", 13, 13, 393, 208,
                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 0}};
    plat::ui::RegisterDialogTemplate(nullptr, t);
  }
  CRichEditCtrl pane;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_BARE_PANE, pane); }
};

struct Lobby {
  Lobby() {
    static int argc = 1;
    static char name[] = "chatline_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!QApplication::instance()) new QApplication(argc, argv);
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "chatline_bench";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "Lobby/Skins");
    std::ofstream(root / "Lobby/Skins/Skin.ini") << "[DefaultSkin]\r\nName=Skin0\r\n";
    plat::SetProgramFolder(CHATLINE_BIN);
    plat::SetDataRoot(root.string());
    std::filesystem::current_path(CHATLINE_BIN);
    main = std::make_unique<CCharServerConnection>();
    std::vector<BYTE> player(76, 0), settings(31, 0);
    player[0] = kOwn & 0xFF, player[1] = kOwn >> 8;
    player[16] = 'M', player[17] = 'e';
    main->SetOwnPlayer(player.data(), settings.data(), 0);
    FriendRecord bob;
    bob.uin = kFriend;
    bob.name = "Bob";
    main->AddFriendToGroup(kFriend, bob, "我的好友", 0);
    chat = std::make_unique<CChatDlg>();
    if (!chat->AddMessage(kFriend, nullptr)) std::abort();
    chat->ShowWindow(SW_SHOW);
    if (!bare.Create(IDD_BARE)) std::abort();
    bare.ShowWindow(SW_SHOW);
    Refill();
  }
  void Refill() {
    chat->m_richHistory.SetWindowText(filler.c_str());
    bare.pane.SetWindowText(filler.c_str());
    std::error_code ignored;
    std::filesystem::resize_file(std::filesystem::temp_directory_path() / "chatline_bench" /
                                     "Lobby/Skins/Skin0/ChatDlg/ChatInfo/10002_10001.dat",
                                 0, ignored);
    added = 0;
  }
  void Line() { chat->InsertChatLine(kFriend, kText); }
  void Bare() {
    bare.pane.SetSel(-1, -1);
    bare.pane.ReplaceSel(kText, FALSE);
  }
  CWinApp app{"Ludora"};
  plat::media::RecordingSounds sounds;
  std::string filler = Filler();
  std::unique_ptr<CCharServerConnection> main;
  std::unique_ptr<CChatDlg> chat;
  BareDlg bare;
  int added = 0;
};

Lobby& TheLobby() {
  static Lobby* lobby = new Lobby;
  return *lobby;
}

void KeepSize(benchmark::State& state, Lobby& lobby) {
  if (++lobby.added < kRefillAfter) return;
  state.PauseTiming();
  lobby.Refill();
  state.ResumeTiming();
}

void BM_InsertChatLine(benchmark::State& state) {
  Lobby& lobby = TheLobby();
  lobby.Refill();
  for (auto _ : state) {
    lobby.Line();
    KeepSize(state, lobby);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_InsertChatLine)->Unit(benchmark::kMicrosecond);

void BM_BareReplaceSel(benchmark::State& state) {
  Lobby& lobby = TheLobby();
  lobby.Refill();
  for (auto _ : state) {
    lobby.Bare();
    KeepSize(state, lobby);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BareReplaceSel)->Unit(benchmark::kMicrosecond);

// Both in alternation, so machine noise hits both alike.
void BM_InsertChatLineRatio(benchmark::State& state) {
  Lobby& lobby = TheLobby();
  lobby.Refill();
  using Clock = std::chrono::steady_clock;
  Clock::duration lineTime{}, bareTime{};
  size_t n = 0;
  for (auto _ : state) {
    const bool lineFirst = n++ % 2 == 0;
    const auto t0 = Clock::now();
    lineFirst ? lobby.Line() : lobby.Bare();
    const auto t1 = Clock::now();
    lineFirst ? lobby.Bare() : lobby.Line();
    const auto t2 = Clock::now();
    lineTime += lineFirst ? t1 - t0 : t2 - t1;
    bareTime += lineFirst ? t2 - t1 : t1 - t0;
    KeepSize(state, lobby);
  }
  const double lineS = std::chrono::duration<double>(lineTime).count();
  const double bareS = std::chrono::duration<double>(bareTime).count();
  const double count = static_cast<double>(state.iterations());
  state.counters["line_per_s"] = count / lineS;
  state.counters["bare_per_s"] = count / bareS;
  state.counters["ratio"] = bareS / lineS;
}
BENCHMARK(BM_InsertChatLineRatio)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
