// A windowed program for the uploader's tests of closing a crashed process:
//   crashpost_target agree|refuse|linger
// shows one window of the class "CrashpostTarget" and prints "ready". Asked
// whether the session may end it prints "query" and answers TRUE (agree,
// linger) or FALSE (refuse); on WM_CLOSE it prints "close" and ends with 0,
// except "linger", which stays. Every line is flushed at once.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "platform/ui/WindowIpc.h"

namespace {

class Target : public CWnd {
 public:
  explicit Target(const char* mode) : m_mode(mode) {
    OnMessage(WM_QUERYENDSESSION, [this](WPARAM, LPARAM) -> LRESULT {
      Say("query");
      return m_mode == "refuse" ? FALSE : TRUE;
    });
    OnMessage(WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
      Say("close");
      if (m_mode != "linger") QCoreApplication::exit(0);
      return 0;
    });
  }
  static void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
  }

 private:
  std::string m_mode;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  QApplication app(argc, argv);
  if (!RegisterWindowClass("CrashpostTarget")) return 3;
  Target target(argv[1]);
  if (!target.CreateEx(0, "CrashpostTarget", "crash target", WS_OVERLAPPED, CRect(0, 0, 80, 60), nullptr, 0))
    return 4;
  target.ShowWindow(SW_SHOW);
  Target::Say("ready");
  const int code = app.exec();
  target.DestroyWindow();
  return code;
}
