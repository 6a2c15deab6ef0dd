// A second program for the between-programs tests:
//   plat_ui_peer send CLASS TITLE|- HEXBYTES
// finds the window and sends it WM_COPYDATA (dwData 0x1234). Exit codes:
// 0 sent and answered 0x55, 2 window not found, 3 send failed, 4 other answer.
//   plat_ui_peer info CLASS
// finds the window and prints "<visible 0|1> <title>" as ::IsWindowVisible
// and ::GetWindowText see it; exit 0, or 2 when not found.
//   plat_ui_peer sendto NUMBER HEXBYTES
// sends WM_COPYDATA to the window of that decimal handle number, dwData the
// byte count (as the game lobby sends its reports) and prints the answer;
// exit 0 sent, 2 no such window, 3 send failed.
//   plat_ui_peer enum CLASS
// prints "<pid> <visible 0|1> <title>" per top-level window of the class
// across programs, as EnumClassWindows lists them; exit 0.
//   plat_ui_peer enumpid PID
// prints "<visible 0|1> <title>" per top-level window of that process, as
// EnumProcessWindows lists them; exit 0.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/WindowIpc.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) {
    const HWND h = ::FindWindow(argv[2], nullptr);
    if (!h) return 2;
    char title[256];
    ::GetWindowText(h, title, sizeof title);
    std::printf("%d %s\n", ::IsWindowVisible(h) ? 1 : 0, title);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "enum") == 0) {
    for (const ClassWindowInfo& w : EnumClassWindows(argv[2]))
      std::printf("%lu %d %s\n", static_cast<unsigned long>(w.processId), w.visible ? 1 : 0, w.title.c_str());
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "enumpid") == 0) {
    for (const ClassWindowInfo& w : EnumProcessWindows(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10))))
      std::printf("%d %s\n", w.visible ? 1 : 0, w.title.c_str());
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "sendto") == 0) {
    const HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
    if (!::IsWindow(h)) return 2;
    std::string bytes;
    const std::string hex = argv[3];
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    COPYDATASTRUCT cds;
    cds.dwData = bytes.size();
    cds.cbData = static_cast<DWORD>(bytes.size());
    cds.lpData = bytes.data();
    DWORD_PTR result = 0;
    if (!::SendMessageTimeout(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &result)) return 3;
    std::printf("%llu\n", static_cast<unsigned long long>(result));
    return 0;
  }
  if (argc != 5 || std::strcmp(argv[1], "send") != 0) return 64;
  const char* title = std::strcmp(argv[3], "-") == 0 ? nullptr : argv[3];
  const HWND h = ::FindWindow(argv[2], title);
  if (!h) return 2;
  std::string bytes;
  const std::string hex = argv[4];
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  COPYDATASTRUCT cds;
  cds.dwData = 0x1234;
  cds.cbData = static_cast<DWORD>(bytes.size());
  cds.lpData = bytes.data();
  DWORD_PTR result = 0;
  if (!::SendMessageTimeout(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &result)) return 3;
  return result == 0x55 ? 0 : 4;
}
