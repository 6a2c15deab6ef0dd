#include "platform/ui/WindowDriver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/GbkText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/ScreenGrab.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"

namespace plat::ui {

namespace {

constexpr size_t kMaxLine = 1 << 20;
constexpr int kWriteTimeoutMs = 5000;

DriverDocumentReader& DocumentReader() {
  static DriverDocumentReader* reader = new DriverDocumentReader;  // process lifetime
  return *reader;
}

// Prompts go to the driver's queues; what nobody queued gets the harmless
// default, so a headless program never waits on a box nobody sees.
RecordingAnswerer* g_answerer = nullptr;

// An empty text is "\e", so that every field of a line is a word.
std::string Escape(const std::string& utf8) {
  if (utf8.empty()) return "\\e";
  std::string out;
  for (char c : utf8) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == ' ') out += "\\s";
    else out += c;
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    if (next == 'n') out += '\n';
    else if (next == 'r') out += '\r';
    else if (next == 's') out += ' ';
    else if (next != 'e') out += next;
  }
  return out;
}

std::string GbkToUtf8Text(const std::string& gbk) {
  std::string out;
  return plat::GbkToUtf8(gbk, out) ? out : gbk;
}

bool ReadNumber(const std::string& word, long long* value) {
  if (word.empty()) return false;
  const char* text = word.c_str();
  const bool negative = *text == '-';
  if (negative) ++text;
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  if (*text == 0) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, base);
  if (errno != 0 || *end != 0) return false;
  *value = negative ? -static_cast<long long>(n) : static_cast<long long>(n);
  return true;
}

std::string HandleText(HWND h) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(detail::HandleNumber(h)));
  return text;
}

// "HANDLE" or "HANDLE/ID".
CWnd* ResolveWindow(const std::string& word) {
  const size_t slash = word.find('/');
  const std::string handle = word.substr(0, slash);
  char* end = nullptr;
  const unsigned long long number = std::strtoull(handle.c_str(), &end, 16);
  if (handle.empty() || *end != 0) return nullptr;
  CWnd* wnd = detail::LookupLocal(reinterpret_cast<HWND>(static_cast<uintptr_t>(number)));
  if (!wnd || slash == std::string::npos) return wnd;
  long long id = 0;
  if (!ReadNumber(word.substr(slash + 1), &id)) return nullptr;
  return wnd->GetDlgItem(static_cast<int>(id));
}

bool IsTopLevel(CWnd* w) { return w->GetWidget() && w->GetWidget()->isWindow(); }

// Splits off `count` words; the rest of the line, if asked for, is the last.
std::vector<std::string> Words(const std::string& line, size_t count, bool rest) {
  std::vector<std::string> out;
  size_t at = 0;
  while (out.size() < count && at <= line.size()) {
    const size_t space = line.find(' ', at);
    if (space == std::string::npos) {
      out.push_back(line.substr(at));
      at = line.size() + 1;
      break;
    }
    out.push_back(line.substr(at, space - at));
    at = space + 1;
  }
  if (rest && at <= line.size()) out.push_back(line.substr(at));
  return out;
}


// ---------------------------------------------------------------- real input
//
// A person's keys and clicks enter through the window-system interface of the
// target's top-level window, as the platform plug-in delivers them: the
// toolkit then applies focus, hit-testing, the disabled state, modal loops,
// shortcuts, and the kit its PreTranslateMessage and key messages.

using Sync = QWindowSystemInterface::SynchronousDelivery;

// Why real input cannot reach `w` now; empty when it can.
std::string Unreachable(CWnd* wnd) {
  QWidget* w = wnd ? wnd->GetWidget() : nullptr;
  if (!w) return "no such window";
  QWidget* top = w->window();
  if (!top->isVisible() || !w->isVisible()) return "hidden";
  // A minimised window shows only as its task-bar button, none of itself.
  if (top->isMinimized()) return "hidden";
  if (detail::IsHeldByModalLoop(top)) return "blocked";
  if (!w->isEnabled()) return "disabled";
  if (!top->windowHandle()) return "hidden";
  return std::string();
}

// The time stamps of the events made here: separate verbs lie further apart
// than a double-click, the steps of one verb close together.
ulong NextInputTime(ulong step) {
  static ulong clock = 1000000;
  clock += step;
  return clock;
}

// The window manager's part: the window a person types into or clicks on
// becomes the active one.
bool Activate(QWidget* top) {
  QWindow* window = top->windowHandle();
  if (!window) return false;
  if (QGuiApplication::focusWindow() == window) return true;
  top->activateWindow();
  QWindowSystemInterface::flushWindowSystemEvents();
  QElapsedTimer waited;
  waited.start();
  while (QGuiApplication::focusWindow() != window && waited.elapsed() < 2000) {
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers, 20);
    QWindowSystemInterface::flushWindowSystemEvents();
  }
  // A display without a window manager may leave it to the program.
  if (QGuiApplication::focusWindow() != window)
    QWindowSystemInterface::handleWindowActivated<Sync>(window, Qt::ActiveWindowFocusReason);
  return QGuiApplication::focusWindow() == window;
}

bool HoldsFocus(QWidget* w) {
  QWidget* f = QApplication::focusWidget();
  return f && (f == w || w->isAncestorOf(f));
}

struct Stroke {
  int key = 0;
  Qt::KeyboardModifiers mods;
  QString text;
  QString commit;  // text an input method commits instead of a key
};

bool NamedKey(const QString& name, int* key, QString* text) {
  static const std::map<QString, std::pair<int, const char*>> names = {
      {"Return", {Qt::Key_Return, "\r"}}, {"Enter", {Qt::Key_Return, "\r"}},  {"Tab", {Qt::Key_Tab, "\t"}},
      {"Escape", {Qt::Key_Escape, "\x1b"}}, {"Esc", {Qt::Key_Escape, "\x1b"}}, {"Backspace", {Qt::Key_Backspace, "\b"}},
      {"Delete", {Qt::Key_Delete, ""}},    {"Left", {Qt::Key_Left, ""}},      {"Right", {Qt::Key_Right, ""}},
      {"Up", {Qt::Key_Up, ""}},            {"Down", {Qt::Key_Down, ""}},      {"Home", {Qt::Key_Home, ""}},
      {"End", {Qt::Key_End, ""}},          {"PageUp", {Qt::Key_PageUp, ""}},  {"PageDown", {Qt::Key_PageDown, ""}},
      {"Space", {Qt::Key_Space, " "}},
  };
  auto it = names.find(name);
  if (it != names.end()) {
    *key = it->second.first;
    *text = QString::fromLatin1(it->second.second);
    return true;
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == QLatin1Char('F')) {
    bool ok = false;
    const int n = name.mid(1).toInt(&ok);
    if (!ok || n < 1 || n > 12) return false;
    *key = Qt::Key_F1 + n - 1;
    text->clear();
    return true;
  }
  if (name.size() == 1 && name[0].unicode() > 0x20 && name[0].unicode() < 0x7F) {
    *key = name[0].toUpper().unicode();
    *text = name;
    return true;
  }
  return false;
}

// TEXT of the key verb: characters as typed, "{Name}" or "{Ctrl+Shift+Name}"
// for a key, "{{" for a brace; a line break is Return.
bool ParseKeys(const QString& in, std::vector<Stroke>* out) {
  for (int i = 0; i < in.size(); ++i) {
    const QChar c = in[i];
    Stroke s;
    if (c == QLatin1Char('{') && i + 1 < in.size() && in[i + 1] == QLatin1Char('{')) {
      ++i;
      s.key = '{';
      s.text = QStringLiteral("{");
      s.mods = Qt::ShiftModifier;
    } else if (c == QLatin1Char('{')) {
      const int end = in.indexOf(QLatin1Char('}'), i + 1);
      if (end < 0) return false;
      QStringList parts = in.mid(i + 1, end - i - 1).split(QLatin1Char('+'));
      i = end;
      // "{Ctrl++}": the last part is the key, even "+".
      if (parts.size() >= 2 && parts.back().isEmpty()) {
        parts.removeLast();
        parts.back() = QStringLiteral("+");
      }
      for (int p = 0; p + 1 < parts.size(); ++p) {
        if (parts[p] == QLatin1String("Ctrl")) s.mods |= Qt::ControlModifier;
        else if (parts[p] == QLatin1String("Alt")) s.mods |= Qt::AltModifier;
        else if (parts[p] == QLatin1String("Shift")) s.mods |= Qt::ShiftModifier;
        else return false;
      }
      if (!NamedKey(parts.back(), &s.key, &s.text)) return false;
      if (s.key >= Qt::Key_A && s.key <= Qt::Key_Z) {
        const QChar letter(static_cast<char16_t>(s.key));
        s.text = (s.mods & Qt::ShiftModifier) ? QString(letter) : QString(letter.toLower());
      }
      if (s.mods & Qt::ControlModifier) {
        // Control with a letter types its control character, as a keyboard does.
        s.text = (s.key >= Qt::Key_A && s.key <= Qt::Key_Z) ? QString(QChar(static_cast<char16_t>(s.key & 0x1F)))
                                                           : QString();
      }
      if (s.key == Qt::Key_Tab && (s.mods & Qt::ShiftModifier)) {
        s.key = Qt::Key_Backtab;
        s.text.clear();
      }
    } else if (c == QLatin1Char('\n')) {
      s.key = Qt::Key_Return;
      s.text = QStringLiteral("\r");
    } else if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
      s.key = c.toUpper().unicode();
      s.text = c;
      if (c.isUpper() || QStringLiteral("~!@#$%^&*()_+{}|:\"<>?").contains(c)) s.mods = Qt::ShiftModifier;
    } else if (c.unicode() >= 0x80) {
      // A run of such characters is one commit of the input method.
      int end = i;
      while (end < in.size() && in[end].unicode() >= 0x80) ++end;
      s.commit = in.mid(i, end - i);
      i = end - 1;
    } else {
      return false;
    }
    out->push_back(s);
  }
  return true;
}

void SendKey(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text) {
  QWindowSystemInterface::handleKeyEvent<Sync>(window, NextInputTime(5), type, key, mods, text);
}

// Types the strokes into the focus of `top`, one after the other; stops when
// the window goes, is hidden, or a modal loop takes it.
void TypeStrokes(QPointer<QWidget> top, const std::vector<Stroke>& strokes) {
  NextInputTime(1000);
  for (const Stroke& s : strokes) {
    if (!top || !top->isVisible() || !top->isEnabled() || !top->windowHandle()) return;
    QWindow* window = top->windowHandle();
    if (!s.commit.isEmpty()) {
      QObject* focus = QGuiApplication::focusObject();
      if (!focus) continue;
      QInputMethodQueryEvent query(Qt::ImEnabled);
      QCoreApplication::sendEvent(focus, &query);
      if (query.value(Qt::ImEnabled).toBool()) {
        QInputMethodEvent commit;
        commit.setCommitString(s.commit);
        QCoreApplication::sendEvent(focus, &commit);
      } else {
        // A window that reads characters gets them as keys that type them.
        for (const QChar c : s.commit) {
          SendKey(window, QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
          SendKey(window, QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        }
      }
      continue;
    }
    // Modifiers go down first and come up last, as on a keyboard.
    Qt::KeyboardModifiers held;
    const std::pair<Qt::KeyboardModifier, int> modifiers[] = {
        {Qt::ControlModifier, Qt::Key_Control}, {Qt::AltModifier, Qt::Key_Alt}, {Qt::ShiftModifier, Qt::Key_Shift}};
    for (auto [mod, key] : modifiers) {
      if (!(s.mods & mod)) continue;
      held |= mod;
      SendKey(window, QEvent::KeyPress, key, held, QString());
    }
    SendKey(window, QEvent::KeyPress, s.key, s.mods, s.text);
    if (!top || !top->windowHandle()) return;
    window = top->windowHandle();
    SendKey(window, QEvent::KeyRelease, s.key, s.mods, s.text);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) {
      if (!(s.mods & it->first) || !top || !top->windowHandle()) continue;
      held &= ~it->first;
      SendKey(top->windowHandle(), QEvent::KeyRelease, it->second, held, QString());
    }
  }
}

// Mouse events as the platform plug-in queues them. A press may run a loop
// of its own (a tracker's drag, a menu) that takes the events behind it from
// the queue, as it takes a person's; so the whole gesture is queued first and
// then delivered in order.
struct MouseStep {
  QEvent::Type type;
  QPoint local;
  Qt::MouseButtons state;
  Qt::MouseButton button;
  ulong gap;  // time since the step before
};

void DeliverMouse(QPointer<QWidget> top, const std::vector<MouseStep>& steps) {
  NextInputTime(1000);
  if (!top || !top->windowHandle() || !top->isVisible() || !top->isEnabled()) return;
  QPointer<QWindow> window = top->windowHandle();
  for (const MouseStep& s : steps) {
    const QPointF global = window->mapToGlobal(QPointF(s.local));
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, NextInputTime(s.gap), QPointF(s.local), global, s.state, s.button, s.type);
  }
  QWindowSystemInterface::flushWindowSystemEvents();
}

// A click (or two) at `local`, a point of `top`'s window.
void ClickAt(QPointer<QWidget> top, QPoint local, bool right, bool twice) {
  const Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
  std::vector<MouseStep> steps;
  for (int n = 0; n < (twice ? 2 : 1); ++n) {
    steps.push_back({QEvent::MouseMove, local, Qt::NoButton, Qt::NoButton, 20});
    steps.push_back({QEvent::MouseButtonPress, local, button, button, 20});
    steps.push_back({QEvent::MouseButtonRelease, local, Qt::NoButton, button, 20});
  }
  DeliverMouse(top, steps);
}

// A drag with the left button from `from` to `to`, points of `top`'s window,
// in a few moves.
void DragAt(QPointer<QWidget> top, QPoint from, QPoint to) {
  constexpr int kMoves = 4;
  std::vector<MouseStep> steps;
  steps.push_back({QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton, 20});
  steps.push_back({QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, 20});
  for (int i = 1; i <= kMoves; ++i)
    steps.push_back({QEvent::MouseMove, from + (to - from) * i / kMoves, Qt::LeftButton, Qt::NoButton, 30});
  steps.push_back({QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::LeftButton, 30});
  DeliverMouse(top, steps);
}

// The left button as the mouse verb left it: a move after "down" drags.
Qt::MouseButtons& HeldButtons() {
  static Qt::MouseButtons held;  // UI thread
  return held;
}

// One step of the mouse verb at `local`, a point of `top`'s window: the
// button down or up, a double click (the second press the toolkit turns into
// the double-click message), or a move with what the verb left held.
void MouseAt(QPointer<QWidget> top, QPoint local, const std::string& kind) {
  const Qt::MouseButton left = Qt::LeftButton;
  std::vector<MouseStep> steps;
  steps.push_back({QEvent::MouseMove, local, HeldButtons(), Qt::NoButton, 20});
  if (kind == "down") {
    steps.push_back({QEvent::MouseButtonPress, local, left, left, 20});
    HeldButtons() = left;
  } else if (kind == "up") {
    steps.push_back({QEvent::MouseButtonRelease, local, Qt::NoButton, left, 20});
    HeldButtons() = Qt::NoButton;
  } else if (kind == "double") {
    for (int n = 0; n < 2; ++n) {
      steps.push_back({QEvent::MouseButtonPress, local, left, left, 20});
      steps.push_back({QEvent::MouseButtonRelease, local, Qt::NoButton, left, 20});
    }
    HeldButtons() = Qt::NoButton;
  }
  DeliverMouse(top, steps);
}

// "right", "double" and "frame", in any order, after the required words.
bool ClickOptions(const std::vector<std::string>& words, size_t from, bool* right, bool* twice, bool* frame) {
  *right = *twice = *frame = false;
  for (size_t i = from; i < words.size(); ++i) {
    if (words[i] == "right") *right = true;
    else if (words[i] == "double") *twice = true;
    else if (words[i] == "frame") *frame = true;
    else return false;
  }
  return true;
}

// The control of `id` inside `parent`, at any depth.
CWnd* ControlOf(CWnd* parent, long long id) {
  if (CWnd* direct = parent->GetDlgItem(static_cast<int>(id))) return direct;
  for (auto& [h, w] : detail::LocalWindows()) {
    if (!w || !w->GetWidget() || w == parent || w->GetDlgCtrlID() != id) continue;
    if (parent->GetWidget() && parent->GetWidget()->isAncestorOf(w->GetWidget()) && !IsTopLevel(w)) return w;
  }
  return nullptr;
}

std::vector<std::string> AllWords(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= line.size()) {
    const size_t space = line.find(' ', at);
    out.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  return out;
}

// The verbs of real input. Each answers first and delivers after (`after`),
// since what it delivers may run a modal loop in which the next commands run.
bool RunRealInput(const std::string& verb, const std::string& line, std::string& out, std::function<void()>* after) {
  auto fail = [&out](const std::string& why) {
    out += "error " + why + "\n";
    return true;
  };
  if (verb == "key") {
    const std::vector<std::string> w = Words(line, 2, true);
    if (w.size() != 3) return fail("usage");
    std::vector<Stroke> strokes;
    if (!ParseKeys(QString::fromUtf8(Unescape(w[2])), &strokes)) return fail("usage");
    CWnd* wnd = ResolveWindow(w[1]);
    if (!wnd) return fail("no such window");
    const std::string why = Unreachable(wnd);
    if (!why.empty()) return fail(why);
    QWidget* top = wnd->GetWidget()->window();
    if (!Activate(top)) return fail("not active");
    if (!IsTopLevel(wnd) && !HoldsFocus(wnd->GetWidget())) return fail("not focused");
    QPointer<QWidget> keep(top);
    *after = [keep, strokes] { TypeStrokes(keep, strokes); };
    out += "ok\n";
    return true;
  }
  if (verb == "drag") {
    const std::vector<std::string> w = AllWords(line);
    long long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (w.size() != 6 || !ReadNumber(w[2], &x1) || !ReadNumber(w[3], &y1) || !ReadNumber(w[4], &x2) ||
        !ReadNumber(w[5], &y2))
      return fail("usage");
    CWnd* wnd = ResolveWindow(w[1]);
    if (!wnd) return fail("no such window");
    const std::string why = Unreachable(wnd);
    if (!why.empty()) return fail(why);
    QWidget* widget = wnd->GetWidget();
    QWidget* top = widget->window();
    const QPoint origin = detail::ClientOrigin(widget);
    const QPoint from = origin + QPoint(static_cast<int>(x1), static_cast<int>(y1));
    const QPoint to = origin + QPoint(static_cast<int>(x2), static_cast<int>(y2));
    // Where the button goes down must be the window's; the drag may leave it.
    if (!widget->rect().contains(from)) return fail("outside");
    const QPoint local = widget->mapTo(top, from);
    QWidget* hit = top->childAt(local);
    if (!hit) hit = top;
    if (hit != widget && !widget->isAncestorOf(hit)) return fail("covered");
    if (!Activate(top)) return fail("not active");
    QPointer<QWidget> keep(top);
    const QPoint end = widget->mapTo(top, to);
    *after = [keep, local, end] { DragAt(keep, local, end); };
    out += "ok\n";
    return true;
  }
  if (verb == "click" || verb == "clickitem") {
    const std::vector<std::string> w = AllWords(line);
    const bool item = verb == "clickitem";
    const size_t required = item ? 3 : 4;
    bool right = false, twice = false, frame = false;
    long long x = 0, y = 0, id = 0;
    if (w.size() < required || !ClickOptions(w, required, &right, &twice, &frame) || (item && frame))
      return fail("usage");
    if (item ? !ReadNumber(w[2], &id) : (!ReadNumber(w[2], &x) || !ReadNumber(w[3], &y))) return fail("usage");
    CWnd* wnd = ResolveWindow(w[1]);
    if (wnd && item) wnd = ControlOf(wnd, id);
    if (!wnd) return fail("no such window");
    const std::string why = Unreachable(wnd);
    if (!why.empty()) return fail(why);
    QWidget* widget = wnd->GetWidget();
    QWidget* top = widget->window();
    // "frame": the point counts from the window's own corner, its frame and
    // caption included, as a person aims at a caption's buttons.
    const QPoint at = item    ? widget->rect().center()
                      : frame ? QPoint(static_cast<int>(x), static_cast<int>(y))
                              : detail::ClientOrigin(widget) + QPoint(static_cast<int>(x), static_cast<int>(y));
    if (!widget->rect().contains(at)) return fail("outside");
    const QPoint local = widget->mapTo(top, at);
    QWidget* hit = top->childAt(local);
    if (!hit) hit = top;
    if (hit != widget && !widget->isAncestorOf(hit)) return fail("covered");
    if (!Activate(top)) return fail("not active");
    QPointer<QWidget> keep(top);
    *after = [keep, local, right, twice] { ClickAt(keep, local, right, twice); };
    out += "ok\n";
    return true;
  }
  if (verb == "mouse") {
    const std::vector<std::string> w = AllWords(line);
    long long x = 0, y = 0;
    if (w.size() != 5 || !ReadNumber(w[3], &x) || !ReadNumber(w[4], &y)) return fail("usage");
    const std::string& kind = w[2];
    if (kind != "down" && kind != "up" && kind != "double" && kind != "move") return fail("usage");
    CWnd* wnd = ResolveWindow(w[1]);
    if (!wnd) return fail("no such window");
    const std::string why = Unreachable(wnd);
    if (!why.empty()) return fail(why);
    QWidget* widget = wnd->GetWidget();
    QWidget* top = widget->window();
    const QPoint at = detail::ClientOrigin(widget) + QPoint(static_cast<int>(x), static_cast<int>(y));
    if (!widget->rect().contains(at)) return fail("outside");
    const QPoint local = widget->mapTo(top, at);
    QWidget* hit = top->childAt(local);
    if (!hit) hit = top;
    if (hit != widget && !widget->isAncestorOf(hit)) return fail("covered");
    if (!Activate(top)) return fail("not active");
    QPointer<QWidget> keep(top);
    *after = [keep, local, kind] { MouseAt(keep, local, kind); };
    out += "ok\n";
    return true;
  }
  if (verb == "focus") {
    const std::vector<std::string> w = Words(line, 3, false);
    long long id = 0;
    if (w.size() != 3 || !ReadNumber(w[2], &id)) return fail("usage");
    CWnd* wnd = ResolveWindow(w[1]);
    if (wnd) wnd = ControlOf(wnd, id);
    if (!wnd) return fail("no such window");
    const std::string why = Unreachable(wnd);
    if (!why.empty()) return fail(why);
    if (!Activate(wnd->GetWidget()->window())) return fail("not active");
    wnd->GetWidget()->setFocus(Qt::OtherFocusReason);
    if (!HoldsFocus(wnd->GetWidget())) return fail("takes no focus");
    out += "ok\n";
    return true;
  }
  return false;
}

// One command, its answer lines appended to `out`; what it leaves to do once
// answered in `after`.
void Run(const std::string& line, std::string& out, std::function<void()>* after) {
  auto fail = [&out](const char* why) { out += std::string("error ") + why + "\n"; };
  const std::string verb = line.substr(0, line.find(' '));
  // What was posted before a command that acts at once or reads is
  // delivered first, as a user's queued clicks come before the next key.
  if (verb != "post" && verb != "answer" && verb != "grab" && verb != "screen") QCoreApplication::sendPostedEvents();
  if (RunRealInput(verb, line, out, after)) return;
  if (verb == "list") {
    for (auto& [h, w] : detail::LocalWindows()) {
      if (!w || !w->GetWidget()) continue;
      CWnd* parent = IsTopLevel(w) ? nullptr : w->GetParent();
      CString title;
      w->GetWindowText(title);
      const QSize size = w->GetWidget()->size();
      out += "window " + HandleText(h) + " " + (parent ? HandleText(parent->m_hWnd) : std::string("0")) + " " +
             std::to_string(w->GetDlgCtrlID()) + " " + (w->IsWindowVisible() ? "1" : "0") + " " +
             std::to_string(size.width()) + "x" + std::to_string(size.height()) + " " +
             Escape(GbkToUtf8Text(w->GetClassName().str())) + " " + Escape(GbkToUtf8Text(title.str())) + "\n";
    }
    out += "ok\n";
    return;
  }
  if (verb == "post" || verb == "send" || verb == "sendtext") {
    const bool text = verb == "sendtext";
    const std::vector<std::string> w = Words(line, text ? 4 : 5, text);
    long long msg = 0, wParam = 0, lParam = 0;
    if (w.size() != 5 || !ReadNumber(w[2], &msg) || !ReadNumber(w[3], &wParam) ||
        (!text && !ReadNumber(w[4], &lParam)))
      return fail("usage");
    CWnd* wnd = ResolveWindow(w[1]);
    if (!wnd) return fail("no such window");
    const HWND h = wnd->m_hWnd;
    if (verb == "post") {
      out += ::PostMessage(h, static_cast<UINT>(msg), static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam))
                 ? "ok\n"
                 : "error not posted\n";
      return;
    }
    CString argument;
    if (text) {
      std::string gbk;
      if (!plat::Utf8ToGbk(Unescape(w[4]), gbk)) return fail("text is not UTF-8");
      argument = CString(gbk);
      lParam = reinterpret_cast<LPARAM>(argument.GetString());
    }
    const LRESULT result = ::SendMessage(h, static_cast<UINT>(msg), static_cast<WPARAM>(wParam),
                                         static_cast<LPARAM>(lParam));
    out += "ok " + std::to_string(static_cast<long long>(result)) + "\n";
    return;
  }
  if (verb == "type") {
    const std::vector<std::string> w = Words(line, 2, true);
    std::string gbk;
    if (w.size() != 3 || !plat::Utf8ToGbk(Unescape(w[2]), gbk)) return fail("usage");
    CWnd* wnd = ResolveWindow(w[1]);
    if (!wnd) return fail("no such window");
    const HWND h = wnd->m_hWnd;
    for (size_t i = 0; i < gbk.size() && detail::IsLive(h); ++i) {
      const auto c = static_cast<unsigned char>(gbk[i]);
      if (c < 0x80) {
        ::SendMessage(h, WM_CHAR, c == '\n' ? VK_RETURN : c, 1);
      } else if (i + 1 < gbk.size()) {
        const char pair[3] = {gbk[i], gbk[i + 1], 0};
        ::SendMessage(h, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pair));
        ++i;
      }
    }
    out += "ok\n";
    return;
  }
  if (verb == "answer") {
    const std::vector<std::string> w = Words(line, 2, true);
    if (w.size() != 3) return fail("usage");
    long long id = 0;
    if (w[1] == "box" && ReadNumber(w[2], &id)) {
      g_answerer->QueueAnswer(static_cast<int>(id));
    } else if (w[1] == "menu" && ReadNumber(w[2], &id)) {
      g_answerer->QueueMenuCommand(static_cast<UINT>(id));
    } else if (w[1] == "file") {
      std::string gbk;
      if (!plat::Utf8ToGbk(Unescape(w[2]), gbk)) return fail("usage");
      g_answerer->QueueFile(CString(gbk));
    } else if (w[1] == "font") {
      const std::vector<std::string> f = Words(w[2], 4, false);
      long long points = 0, bold = 0, colour = -1;
      std::string face;
      if ((f.size() != 3 && f.size() != 4) || !ReadNumber(f[1], &points) || !ReadNumber(f[2], &bold) ||
          points <= 0 || !plat::Utf8ToGbk(Unescape(f[0]), face) || face.size() >= sizeof(LOGFONT::lfFaceName) ||
          (f.size() == 4 && (!ReadNumber(f[3], &colour) || colour < 0 || colour > 0xFFFFFF)))
        return fail("usage");
      LOGFONT font;
      font.lfHeight = -static_cast<LONG>((points * 96 + 36) / 72);
      font.lfWeight = bold ? 700 : 400;
      std::memcpy(font.lfFaceName, face.data(), face.size());
      if (colour >= 0) {
        g_answerer->QueueFont(font, static_cast<COLORREF>(colour));
      } else {
        g_answerer->QueueFont(font);
      }
    } else {
      return fail("usage");
    }
    out += "ok\n";
    return;
  }
  if (verb == "boxes") {
    // The message boxes asked so far (each answered from the queue or with
    // its first button), oldest first: what a person would have read.
    for (const MessageBoxRequest& box : g_answerer->MessageBoxes())
      out += "box " + Escape(GbkToUtf8Text(box.caption.str())) + " " + Escape(GbkToUtf8Text(box.text.str())) + "\n";
    out += "ok\n";
    return;
  }
  if (verb == "text" || verb == "document") {
    const std::vector<std::string> w = Words(line, 2, false);
    CWnd* wnd = w.size() == 2 ? ResolveWindow(w[1]) : nullptr;
    if (!wnd) return fail("no such window");
    std::string gbk;
    if (verb == "text") {
      CString text;
      wnd->GetWindowText(text);
      gbk = text.str();
    } else if (!DocumentReader() || !DocumentReader()(wnd, &gbk)) {
      return fail("not an HTML view");
    }
    out += "ok " + Escape(GbkToUtf8Text(gbk)) + "\n";
    return;
  }
  if (verb == "rect") {
    const std::vector<std::string> w = Words(line, 2, false);
    CWnd* wnd = w.size() == 2 ? ResolveWindow(w[1]) : nullptr;
    if (!wnd) return fail("no such window");
    CRect r;
    wnd->GetWindowRect(&r);
    out += "ok " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom) + "\n";
    return;
  }
  if (verb == "active") {
    const HWND active = ::GetActiveWindow();
    out += "ok " + (active ? HandleText(active) : std::string("0")) + "\n";
    return;
  }
  if (verb == "items") {
    const std::vector<std::string> w = Words(line, 2, false);
    CWnd* wnd = w.size() == 2 ? ResolveWindow(w[1]) : nullptr;
    if (!wnd) return fail("no such window");
    if (auto* box = dynamic_cast<CListBox*>(wnd)) {
      for (int i = 0; i < box->GetCount(); ++i) {
        CString text;
        box->GetText(i, text);
        out += "item " + Escape(GbkToUtf8Text(text.str())) + "\n";
      }
      out += "ok\n";
      return;
    }
    if (auto* tree = dynamic_cast<CTreeCtrl*>(wnd)) {
      // The items a person sees, from the top row down to the client's
      // bottom, with their labels' rectangles in client coordinates (a tree
      // that draws itself keeps the kit's rows for its hit tests).
      CRect client;
      tree->GetClientRect(&client);
      for (HTREEITEM h = tree->GetFirstVisibleItem(); h; h = tree->GetNextVisibleItem(h)) {
        CRect r;
        if (!tree->GetItemRect(h, &r, TRUE)) continue;
        if (r.top >= client.bottom) break;
        out += "item " + Escape(GbkToUtf8Text(tree->GetItemText(h).str())) + " " + std::to_string(r.left) + " " +
               std::to_string(r.top) + " " + std::to_string(r.right) + " " + std::to_string(r.bottom) + "\n";
      }
      out += "ok\n";
      return;
    }
    auto* list = dynamic_cast<CListCtrl*>(wnd);
    if (!list) return fail("not a list view");
    const int columns = std::max(1, list->GetColumnCount());
    for (int i = 0; i < list->GetItemCount(); ++i) {
      std::string row = "item";
      for (int c = 0; c < columns; ++c) row += " " + Escape(GbkToUtf8Text(list->GetItemText(i, c).str()));
      out += row + "\n";
    }
    out += "ok\n";
    return;
  }
  if (verb == "grab") {
    const std::vector<std::string> w = Words(line, 1, true);
    const QImage picture(QString::fromStdString(w.size() == 2 ? Unescape(w[1]) : std::string()));
    if (picture.isNull()) return fail("no picture");
    SetDesktopSource([picture] { return picture; });
    out += "ok\n";
    return;
  }
  if (verb == "render") {
    const std::vector<std::string> w = Words(line, 2, true);
    std::string gbk;
    CWnd* wnd = w.size() == 3 ? ResolveWindow(w[1]) : nullptr;
    if (!wnd) return fail("no such window");
    if (!plat::Utf8ToGbk(Unescape(w[2]), gbk) || !RenderToPng(wnd, gbk.c_str())) return fail("not written");
    out += "ok\n";
    return;
  }
  if (verb == "screen") {
    const std::vector<std::string> w = Words(line, 2, false);
    long long width = 0, height = 0;
    const size_t x = w.size() == 2 ? w[1].find('x') : std::string::npos;
    auto decimal = [](const std::string& digits, long long* value) {
      return !digits.empty() && digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string::npos &&
             ReadNumber(digits, value);
    };
    if (x == std::string::npos || !decimal(w[1].substr(0, x), &width) || !decimal(w[1].substr(x + 1), &height) ||
        width <= 0 || height <= 0 || width > 32767 || height > 32767)
      return fail("usage");
    const RECT screen = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    SetScreenForTests(&screen, &screen);
    out += "ok\n";
    return;
  }
  fail("unknown command");
}

struct Connection {
  int fd = -1;
  std::unique_ptr<QSocketNotifier> notifier;
  std::string in;
  bool busy = false;
  bool closed = false;
};

std::map<int, std::shared_ptr<Connection>>& Connections() {
  static auto* connections = new std::map<int, std::shared_ptr<Connection>>;  // process lifetime
  return *connections;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, kWriteTimeoutMs) <= 0) return false;
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void Close(const std::shared_ptr<Connection>& c) {
  if (c->closed) return;
  c->closed = true;
  c->notifier->setEnabled(false);
  ::close(c->fd);
  // The notifier may be the sender of the running slot: dropped later.
  QSocketNotifier* notifier = c->notifier.release();
  notifier->deleteLater();
  Connections().erase(c->fd);
}

void RunLines(const std::shared_ptr<Connection>& c);

// The connection whose real input is being delivered now.
std::weak_ptr<Connection>& Delivering() {
  static auto* c = new std::weak_ptr<Connection>;  // process lifetime; UI thread
  return *c;
}

// A modal loop begins while input is delivered: its commands after the one
// that started it run inside the loop.
void OnModalLoop() {
  std::shared_ptr<Connection> c = Delivering().lock();
  if (!c || c->closed) return;
  c->busy = false;
  Delivering().reset();
  std::weak_ptr<Connection> weak = c;
  QTimer::singleShot(0, c->notifier.get(), [weak] {
    if (auto live = weak.lock()) RunLines(live);
  });
}

void OnReadable(const std::shared_ptr<Connection>& c) {
  char chunk[65536];
  while (!c->closed) {
    const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      c->in.append(chunk, static_cast<size_t>(n));
      if (c->in.size() > kMaxLine && c->in.find('\n') == std::string::npos) return Close(c);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // The peer left; what it sent before still runs.
    c->notifier->setEnabled(false);
    break;
  }
  RunLines(c);
}

void RunLines(const std::shared_ptr<Connection>& c) {
  // A command may run a nested loop; the commands after it wait their turn.
  if (c->busy || c->closed) return;
  c->busy = true;
  size_t eol;
  while (!c->closed && (eol = c->in.find('\n')) != std::string::npos) {
    std::string line = c->in.substr(0, eol);
    c->in.erase(0, eol + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string out;
    std::function<void()> after;
    Run(line, out, &after);
    if (!WriteAll(c->fd, out)) return Close(c);
    if (after) {
      // Answered already: a modal loop the input starts serves the next
      // commands (OnModalLoop), as a person goes on in the window it opened.
      std::weak_ptr<Connection> outer = Delivering();
      Delivering() = c;
      after();
      Delivering() = outer;
      if (c->closed) return;
      c->busy = true;
    }
  }
  c->busy = false;
  if (!c->closed && !c->notifier->isEnabled()) Close(c);
}

void OnAccept(int listenFd) {
  const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
    ::close(fd);
    return;
  }
  auto c = std::make_shared<Connection>();
  c->fd = fd;
  c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  std::weak_ptr<Connection> weak = c;
  QObject::connect(c->notifier.get(), &QSocketNotifier::activated, c->notifier.get(), [weak] {
    if (auto live = weak.lock()) OnReadable(live);
  });
  Connections()[fd] = c;
}

}  // namespace

void SetDriverDocumentReader(DriverDocumentReader reader) { DocumentReader() = std::move(reader); }

namespace {

// One real-input verb on `wnd`, delivered before it returns.
std::string RunUserInput(const std::string& verb, CWnd* wnd, const std::string& rest) {
  if (!wnd || !wnd->m_hWnd) return "no such window";
  const std::string line = verb + " " + HandleText(wnd->m_hWnd) + " " + rest;
  std::string out;
  std::function<void()> after;
  QCoreApplication::sendPostedEvents();
  if (!RunRealInput(verb, line, out, &after)) return "usage";
  if (out.rfind("error ", 0) == 0) return out.substr(6, out.size() - 7);
  if (after) after();
  return std::string();
}

std::string ClickWordsOf(bool right, bool twice) {
  return std::string(right ? " right" : "") + (twice ? " double" : "");
}

}  // namespace

std::string UserKey(CWnd* wnd, const char* keys) {
  return RunUserInput("key", wnd, Escape(GbkToUtf8Text(keys ? keys : "")));
}

std::string UserClick(CWnd* wnd, int x, int y, bool right, bool twice) {
  return RunUserInput("click", wnd, std::to_string(x) + " " + std::to_string(y) + ClickWordsOf(right, twice));
}

std::string UserClickFrame(CWnd* wnd, int x, int y, bool right, bool twice) {
  return RunUserInput("click", wnd, std::to_string(x) + " " + std::to_string(y) + ClickWordsOf(right, twice) + " frame");
}

std::string UserClickItem(CWnd* parent, int id, bool right, bool twice) {
  return RunUserInput("clickitem", parent, std::to_string(id) + ClickWordsOf(right, twice));
}

std::string UserFocus(CWnd* parent, int id) { return RunUserInput("focus", parent, std::to_string(id)); }

std::string UserDrag(CWnd* wnd, int x1, int y1, int x2, int y2) {
  return RunUserInput("drag", wnd,
                      std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " + std::to_string(y2));
}

std::string UserMouse(CWnd* wnd, const char* kind, int x, int y) {
  return RunUserInput("mouse", wnd, std::string(kind ? kind : "") + " " + std::to_string(x) + " " + std::to_string(y));
}

namespace {

// Where a person could put the mouse down at `at` (a point of `wnd`'s
// client): empty with `top` and the point in its terms, else the reason.
std::string ReachPoint(CWnd* wnd, QPoint at, QPointer<QWidget>* top, QPoint* local) {
  if (!wnd || !wnd->m_hWnd) return "no such window";
  QCoreApplication::sendPostedEvents();
  const std::string why = Unreachable(wnd);
  if (!why.empty()) return why;
  QWidget* widget = wnd->GetWidget();
  const QPoint p = detail::ClientOrigin(widget) + at;
  if (!widget->rect().contains(p)) return "outside";
  QWidget* window = widget->window();
  *local = widget->mapTo(window, p);
  QWidget* hit = window->childAt(*local);
  if (!hit) hit = window;
  if (hit != widget && !widget->isAncestorOf(hit)) return "covered";
  if (!Activate(window)) return "not active";
  *top = window;
  return std::string();
}

}  // namespace

std::string UserMove(CWnd* wnd, int x, int y) {
  QPointer<QWidget> top;
  QPoint local;
  const std::string why = ReachPoint(wnd, QPoint(x, y), &top, &local);
  if (!why.empty()) return why;
  DeliverMouse(top, {{QEvent::MouseMove, local, Qt::NoButton, Qt::NoButton, 20}});
  return std::string();
}

std::string UserWheel(CWnd* wnd, int x, int y, int notches) {
  QPointer<QWidget> top;
  QPoint local;
  const std::string why = ReachPoint(wnd, QPoint(x, y), &top, &local);
  if (!why.empty()) return why;
  DeliverMouse(top, {{QEvent::MouseMove, local, Qt::NoButton, Qt::NoButton, 20}});
  if (!top || !top->windowHandle()) return "hidden";
  QWindow* window = top->windowHandle();
  const QPointF global = window->mapToGlobal(QPointF(local));
  QWindowSystemInterface::handleWheelEvent(window, NextInputTime(20), QPointF(local), global, QPoint(),
                                           QPoint(0, notches * 120));
  QWindowSystemInterface::flushWindowSystemEvents();
  return std::string();
}

std::string UserDragPath(CWnd* wnd, const std::vector<POINT>& points) {
  if (points.empty()) return "usage";
  QPointer<QWidget> top;
  QPoint local;
  const std::string why = ReachPoint(wnd, QPoint(points[0].x, points[0].y), &top, &local);
  if (!why.empty()) return why;
  QWidget* widget = wnd->GetWidget();
  const QPoint origin = detail::ClientOrigin(widget);
  std::vector<MouseStep> steps;
  steps.push_back({QEvent::MouseMove, local, Qt::NoButton, Qt::NoButton, 20});
  steps.push_back({QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton, 20});
  QPoint last = local;
  for (size_t i = 1; i < points.size(); ++i) {
    last = widget->mapTo(top, origin + QPoint(points[i].x, points[i].y));
    steps.push_back({QEvent::MouseMove, last, Qt::LeftButton, Qt::NoButton, 30});
  }
  steps.push_back({QEvent::MouseButtonRelease, last, Qt::NoButton, Qt::LeftButton, 30});
  DeliverMouse(top, steps);
  return std::string();
}

bool StartWindowDriver(const std::string& socketPath) {
  static bool started = false;
  if (started) return true;
  const size_t slash = socketPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : socketPath.substr(0, slash);
  struct stat st{};
  // Whoever can reach the socket can drive the program: the folder must be
  // the user's alone, and no link standing in for it.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077)) {
    std::fprintf(stderr, "window driver: %s is not a folder of this user alone; not started\n", folder.c_str());
    return false;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "window driver: socket path too long\n");
    return false;
  }
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
  // A second instance of a program (one that finds the first running and
  // leaves) must not take the socket of the one that stays.
  if (const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); probe >= 0) {
    const bool served = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(probe);
    if (served) {
      std::fprintf(stderr, "window driver: another program serves %s; not started\n", socketPath.c_str());
      return false;
    }
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  ::unlink(socketPath.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    std::fprintf(stderr, "window driver: cannot listen on %s\n", socketPath.c_str());
    ::close(fd);
    return false;
  }
  ::chmod(socketPath.c_str(), 0600);
  g_answerer = new RecordingAnswerer;  // installs itself for the process's life
  detail::SetModalLoopHook(&OnModalLoop);
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);  // process lifetime
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] { OnAccept(fd); });
  started = true;
  return true;
}

std::string DriverSocketPath(const std::string& pattern, const std::string& program) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "%p") == 0) {
      out += program;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

bool StartWindowDriverFromEnvironment() {
  const char* path = std::getenv("TALVO_WINDRIVER");
  if (!path || !*path) return true;
  // A program started by another inherits its variable: with "%p" each
  // listens on its own socket, named after its executable.
  std::string program = program_invocation_short_name ? program_invocation_short_name : "";
  char exe[4096];
  if (const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1); n > 0) {
    exe[n] = 0;
    const char* slash = std::strrchr(exe, '/');
    program = slash ? slash + 1 : exe;
  }
  return StartWindowDriver(DriverSocketPath(path, program));
}

}  // namespace plat::ui
