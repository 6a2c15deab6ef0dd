// The session of a headless client in a test: signing in through the log-in
// dialog and watching the running session step by step on the UI thread.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "client/app/TalvoApp.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/dialogs/IMPlaceDlg.h"
#include "client/dialogs/LoginDlg.h"
#include "client/mainwnd/MainRoomEx.h"
#include "libs/avatars/tests/BmpBytes.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowDriver.h"

namespace talvo_test {

// The built program folder at `prog`, entry by entry (links), leaving out
// the entries named in `leaveOut`, with stock faces of our own in
// face\small\ in place of the build's: each face a 32 x 32 picture of one
// colour with a black pattern, the normal one red, the offline one grey, the
// third blue.
inline void BuildProgramFolder(const std::string& prog, const std::set<std::string>& leaveOut) {
  namespace fs = std::filesystem;
  const std::string bin = plat::ProgramFolder();
  fs::create_directories(prog + "/face/small");
  for (const auto& entry : fs::directory_iterator(bin)) {
    const std::string name = entry.path().filename().string();
    if (name != "face" && leaveOut.count(name) == 0) fs::create_symlink(entry.path(), prog + "/" + name);
  }
  for (const auto& entry : fs::directory_iterator(bin + "/face"))
    if (entry.path().filename() != "small")
      fs::create_symlink(entry.path(), prog + "/face/" + entry.path().filename().string());
  const uint32_t colours[3] = {0xE03020, 0x808080, 0x2040E0};
  for (int v = 1; v <= 3; ++v)
    for (int f = 1; f <= 84; ++f) {
      const uint32_t c = colours[v - 1];
      const bmptest::Bytes bmp = bmptest::Bmp24(32, 32, [c](int x, int y) {
        return (x + y) % 8 == 0 ? 0x000000u : c;  // a pattern, so a face is more than a blot
      });
      std::ofstream out(prog + "/face/small/" + std::to_string(f) + "-" + std::to_string(v) + ".bmp",
                        std::ios::binary);
      out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    }
}

// Signs in as a person does it: the number and the password typed into
// their boxes and OK clicked, through the toolkit's input path. Empty once
// done, else the step a person could not take and why.
inline std::string TypeSignIn(CDialog* dlg, const char* number, const char* password) {
  const std::pair<const char*, std::function<std::string()>> steps[] = {
      {"focus number", [&] { return plat::ui::UserFocus(dlg, IDC_LOGIN_ACCOUNT); }},
      {"type number", [&] { return plat::ui::UserKey(dlg, (std::string("{Ctrl+A}{Backspace}") + number).c_str()); }},
      {"focus password", [&] { return plat::ui::UserFocus(dlg, IDC_LOGIN_PASSWORD); }},
      {"type password", [&] { return plat::ui::UserKey(dlg, (std::string("{Ctrl+A}{Backspace}") + password).c_str()); }},
      {"click OK", [&] { return plat::ui::UserClickItem(dlg, IDOK); }},
  };
  for (const auto& [what, act] : steps) {
    const std::string why = act();
    if (!why.empty()) return std::string(what) + ": " + why;
  }
  return std::string();
}

inline void LetTheFrameRun(plat::ui::RecordingAnswerer& answers) {
  answers.QueueDialog([](CDialog*) {});
}

// Runs `step` every 20 ms on the UI thread until it returns true or the
// limit passes; then ends the session.
class SessionWatch {
 public:
  SessionWatch(CTalvoApp& app, std::function<bool()> step, int limitMs = 60000) : app_(app), step_(std::move(step)) {
    deadline_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this, limitMs] {
      if (done_) return;
      const bool finished = step_();
      if (finished || deadline_.elapsed() > limitMs) {
        done_ = true;
        timedOut_ = !finished;
        // Posted: the harness, not a person, ends the session (the chat font is saved on the way).
        if (g_pMainRoom)
          g_pMainRoom->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
        else if (app_.m_pMainWnd)
          app_.m_pMainWnd->PostMessage(WM_IM_CLOSESESSION, 0, 0);
      }
    });
    timer_.start(20);
  }
  bool timedOut() const { return timedOut_; }

 private:
  CTalvoApp& app_;
  std::function<bool()> step_;
  QTimer timer_;
  QElapsedTimer deadline_;
  bool done_ = false;
  bool timedOut_ = false;
};

}  // namespace talvo_test
