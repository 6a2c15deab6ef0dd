// The tests' side of the window driver (platform/ui/WindowDriver.h): connects
// to a program's driver socket and runs commands, one at a time, each with a
// bounded wait for its answer. Texts are UTF-8 here; the escapes of the line
// protocol are applied and removed by this class. One thread at a time.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace windriver {

struct Window {
  std::string handle;  // hexadecimal, as commands take it
  std::string parent;  // "0" for a top-level window
  int id = 0;
  bool visible = false;
  int width = 0;
  int height = 0;
  std::string className;
  std::string title;
};

class WinDriverClient {
 public:
  WinDriverClient() = default;
  ~WinDriverClient();
  WinDriverClient(const WinDriverClient&) = delete;
  WinDriverClient& operator=(const WinDriverClient&) = delete;

  // Tries until the program listens or `timeoutMs` has passed.
  bool Connect(const std::string& socketPath, int timeoutMs);
  void Close();

  // Runs one command line (texts already escaped, see Escape); true on "ok"
  // with its value (unescaped) and the data lines before it. On "error" or
  // when no answer came in time, false with LastError set.
  bool Command(const std::string& line, std::string* value = nullptr, std::vector<std::string>* lines = nullptr,
               int timeoutMs = 30000);
  const std::string& LastError() const { return m_error; }

  std::vector<Window> List();
  // The first window with that title (any, or top-level only); "" when none.
  std::string FindWindow(const std::string& title, bool topLevelOnly = true);
  // The control of `id` under the window (at any depth); "" when none.
  std::string FindControl(const std::string& top, int id);

  bool Post(const std::string& window, unsigned msg, long long wParam, long long lParam);
  bool Send(const std::string& window, unsigned msg, long long wParam, long long lParam, long long* result = nullptr);
  // Sets up a text as a program would (WM_CHAR and EM_REPLACESEL): for what a
  // test prepares, never for what the user does.
  bool Type(const std::string& window, const std::string& text);
  // The user's own input, through the toolkit's input path: keys into the
  // focus of the window ("{Return}", "{Ctrl+A}", "{{" ... see the README),
  // a click in its client coordinates or on the centre of its control, a
  // drag with the left button, and the focus moved to a control. False with the reason ("blocked",
  // "disabled", "hidden" ...) when a person could not do it.
  bool Key(const std::string& window, const std::string& keys);
  bool Click(const std::string& window, int x, int y, bool right = false, bool twice = false);
  bool ClickItem(const std::string& window, int id, bool right = false, bool twice = false);
  bool Focus(const std::string& window, int id);
  bool Drag(const std::string& window, int x1, int y1, int x2, int y2);
  // One step of the mouse at X, Y of the window's client: "down", "up"
  // (the left button), "double" or "move".
  bool Mouse(const std::string& window, const std::string& kind, int x, int y);
  // A click at X, Y of the whole window, its frame and caption included.
  bool ClickFrame(const std::string& window, int x, int y);
  bool Text(const std::string& window, std::string* text);
  bool Document(const std::string& window, std::string* html);
  // The rows of a list view, each the texts of its columns; of a tree, the
  // items shown, each its text and its label's left, top, right and bottom.
  bool Items(const std::string& window, std::vector<std::vector<std::string>>* rows);
  // The message boxes the program asked so far, oldest first: each its
  // caption and its text.
  bool Boxes(std::vector<std::pair<std::string, std::string>>* boxes);
  bool Render(const std::string& window, const std::string& pngPath);
  // The whole window on the screen, its frame included: left, top, right,
  // bottom (right and bottom outside it).
  bool Rect(const std::string& window, int* left, int* top, int* right, int* bottom);
  // The program's active top-level window; "0" when none, "" when the
  // command failed.
  std::string Active();
  // The program's windows see a screen (and work area) of that size.
  bool Screen(int width, int height);

  static std::string Escape(const std::string& text);
  static std::string Unescape(const std::string& text);

 private:
  int m_fd = -1;
  std::string m_in;
  std::string m_error;
};

}  // namespace windriver
