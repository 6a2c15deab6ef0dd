// Arbitrary notices from the room server to a game's desk, several per input
// so one can build on another (players sitting down, then named by later
// notices), and the whole input once as a desk state. Each notice is a table
// id chosen by one byte, a body length by the next and that many bytes; the
// window formats every text it is given, so a text passed as a format or a
// read past a notice shows up under the sanitizer.
#include <QApplication>
#include <QEvent>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/tablebase/BaseGameDesk.h"
#include "include/tavolex/DeskState.h"
#include "include/tavolex/GameAskLookPopupDlg.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "testing/deskhost/DeskState.h"

namespace {

const uint16_t kIds[] = {0x3105, 0x3107, 0x3108, 0x3111, 0x3112, 0x3115, 0x3117, 0x3127, 0x3232,
                         0x312A, 0x312C, 0x3137, 0x3141, 0x3142, 0x3143, 0x3150, 0x3201, 0x3203,
                         0x3207, 0x3208, 0x3209, 0x3210, 0x3216, 0x3234, 0x6518, 0x1234};

volatile size_t g_sink = 0;

class Answerer : public plat::ui::PromptAnswerer {
 public:
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override {
    g_sink = g_sink + r.text.GetLength();
    return plat::ui::FirstAnswer(r.type);
  }
};

// Formats a window text as the chat output would.
#define FORMAT(format)                                  \
do {                                                  \
  va_list a;                                          \
  va_start(a, format);                                \
  char buf[4096];                                     \
  std::vsnprintf(buf, sizeof buf, format, a);         \
  va_end(a);                                          \
  Touch(buf);                                         \
} while (0)

class FormattingWindow : public IDeskWindow {
 public:
  BOOL CreateDeskWindow(UINT) override { return TRUE; }
  void DestroyDeskWindow() override {}
  void SetSkinPath(const char*) override {}
  void InsertGameMessage(const char* format, ...) override { FORMAT(format); }
  void InsertSysMessage(const char* format, ...) override { FORMAT(format); }
  void InsertChatMessage(CGamePlayerInfo* p, const char* format, ...) override {
    Touch(p->GetPlayerName().c_str());
    FORMAT(format);
  }
  void InsertBigSpeakerMessage(DWORD, const char* name, const char* format, ...) override {
    Touch(name);
    FORMAT(format);
  }
  void InsertPresentRoseOrEgg(DWORD, DWORD, DWORD, const char* a, DWORD, const char* b) override {
    Touch(a);
    Touch(b);
  }
  void WelcomeVipPlayerJoinRoom(const void* r, int n) override { Bytes(r, n); }
  void WelcomeRichCharmPlayerJoinRoom(const void* r, int n) override { Bytes(r, n); }
  void ShowChatOutput() override {}
  void SetAutoUrlDetect(BOOL) override {}
  void StreamRtfAtEnd(const char* text, int n) override { Bytes(text, n); }
  void UpdatePlayerList(CGamePlayerInfo* p, int) override { Touch(p->GetPlayerName().c_str()); }
  void DeletePlayerListLine(CGamePlayerInfo* p) override { Touch(p->GetPlayerName().c_str()); }
  void InvalidatePlayerInfo(BOOL) override {}
  BOOL IsShowModle() override { return FALSE; }
  RECT GetCurDesk() override { return RECT{0, 0, 10, 10}; }
  RECT GetDeskRect() override { return RECT{0, 0, 10, 10}; }
  void InvalidateDesk(const RECT&, BOOL) override {}
  void OnPlayAnim(int chair, int) override { g_sink = g_sink + static_cast<size_t>(chair); }
  void OnPlaySound(int) override {}
  void SetSignal(DWORD, const void* d, int n) override { Bytes(d, n); }
  void InitAVWindowInQuickStart(int) override {}
  void SetPlayerShow(int, void*, void*) override {}
  HWND GetSafeHwnd() const override { return nullptr; }

 private:
  static void Touch(const char* s) { g_sink = g_sink + std::strlen(s); }
  static void Bytes(const void* d, int n) {
    for (int i = 0; i < n; ++i) g_sink = g_sink + static_cast<const unsigned char*>(d)[i];
  }
};

const std::string& State() {
  static const std::string state = [] {
    deskhost::DeskDescription d;
    d.chairs.resize(4);
    d.self.userId = 1;
    d.self.seated = 1;
    d.self.nickname = "self";
    d.chairs[0].seated = d.self;
    deskhost::DeskPlayer w;
    w.userId = 2;
    w.roomChair = 1;
    d.chairs[1].watchers.push_back(w);
    d.silentClose = 1;
    return deskhost::BuildDeskState(d);
  }();
  return state;
}

void Setup() {
  static bool done = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_desk_notices";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    plat::ui::SetPromptAnswerer(new Answerer);
    plat::ui::SetShellHook([](const plat::ui::ShellRequest&) { return true; });
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  tavolex::DeskState parsed;
  if (tavolex::ReadDeskState(data, static_cast<int>(size), &parsed)) g_sink = g_sink + parsed.chairs.size();

  std::string state = State();
  CBaseGameDesk desk(state.data(), static_cast<int>(state.size()));
  desk.m_pGameDlg = new FormattingWindow;
  size_t pos = 0;
  while (pos + 2 <= size) {
    const uint16_t id = kIds[data[pos] % (sizeof kIds / sizeof kIds[0])];
    if (data[pos] & 0x80) desk.SetInGameStart(data[pos] & 0x40 ? TRUE : FALSE);
    const size_t len = std::min<size_t>(data[pos + 1] * 2u, size - pos - 2);
    pos += 2;
    std::vector<uint32_t> msg((len + 4 + 3) / 4, 0);
    auto* bytes = reinterpret_cast<unsigned char*>(msg.data());
    bytes[0] = static_cast<unsigned char>((len + 4) & 0xFF);
    bytes[1] = static_cast<unsigned char>((len + 4) >> 8);
    bytes[2] = static_cast<unsigned char>(id & 0xFF);
    bytes[3] = static_cast<unsigned char>(id >> 8);
    if (len) std::memcpy(bytes + 4, data + pos, len);
    pos += len;
    desk.ProcessSingleMessage(reinterpret_cast<msg_header*>(msg.data()), static_cast<int>(len + 4));
  }
  // Ends queued by the notices run against a live desk or not at all.
  QCoreApplication::processEvents();
  // Watch questions the notices popped go with the desk they were asked for.
  // A question takes its controls with it, so the list of windows is taken
  // afresh after each one closes.
  for (bool closed = true; closed;) {
    closed = false;
    for (auto& [handle, wnd] : plat::ui::detail::LocalWindows()) {
      (void)handle;
      if (auto* ask = dynamic_cast<CGameAskLookPopupDlg*>(wnd)) {
        g_sink = g_sink + ask->GetAskerId();
        ask->DestroyWindow();
        closed = true;
        break;
      }
    }
  }
  // Closed windows' widgets wait for a deferred delete; let them go now so
  // they do not pile up run after run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
