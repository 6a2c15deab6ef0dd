// pluginhost: loads one plug-in module into a RecordingHost and drives it
// from commands on standard input, printing one flushed UTF-8 line per host
// call and per message box.
//
//   pluginhost --plugin PATH [--root DIR] [--uin N] [--nick NAME] [--offline]
//              [--screen WxH] [--answer ok|yes|no|cancel] [--skin]
//              [--contact UIN:NICK[:STATUS]]... [--status N] [--servicehost HOST]
//              [--main X,Y,W,H]
// --main makes a hidden window of that place and size that GetMainWnd
// answers (the client's main window, which plug-ins place their windows by);
// without it GetMainWnd answers none.
// --servicehost is the host GetServiceHost answers (for every kind).
// --contact adds a contact (NICK in UTF-8, STATUS 0 online when left out) that
// GetContactInfo answers; --status is the own user's (0 online).
// --skin loads the default skin beside the program and the shared pictures
// taken from it, as the client does at start, so that skinned windows look
// as they do in the client.
// Commands: hostmsg TYPE | vs HEX | vsex FLAG COMMAND HEX | modes ROOM |
//           xml DOCUMENT | windows | snap ROOM FILE | post ROOM MSG WPARAM LPARAM |
//           log ROOM | about | enter ROOM TYPE HOST:PORT | say ROOM TEXT |
//           click ROOM CONTROL [right] [double] | clickmenu ROOM CONTROL LINE |
//           clickslot ROOM SLOT DX | caption ROOM close|max|min |
//           command ROOM ID | child ROOM ID | menu | contactmenu UIN |
//           start UIN | snapwin NAME ID FILE | postwin NAME ID MSG WPARAM LPARAM |
//           textwin NAME ID CONTROL | rectwin NAME ID | clickwin NAME ID CONTROL |
//           clicktop CONTROL TITLE |
//           answerfile PATH | invoke [FID] | destroyfid FID | quit
// A modal dialog prints "dialog TEMPLATE" and takes dlgkey CONTROL TEXT,
// dlgclick CONTROL, dlgrow CONTROL INDEX and dlgdone (PrintingAnswerer);
// a file dialog prints "filedialog filter=..." and chooses the path that
// `answerfile` queued, or is cancelled.
// `invoke` asks the plug-in for its control window as another plug-in does
// (with FID: for that caller id) and prints "invoke HANDLE" (0 for none);
// `destroyfid` prints "destroyfid RESULT".
// `menu`, `contactmenu` and `start` are the plug-in's own menu entry, its
// contact-menu entry and the host's start command for a contact. The *win
// commands act on the first listed plug-in window of NAME and ID (0: any id):
// `snapwin` renders it as a PNG, `postwin` posts it a message, `textwin`
// prints "text CONTROL TEXT" for its descendant with id CONTROL, `rectwin`
// prints "rect X Y W H shown=0|1" (its place on the screen) and `clickwin`
// clicks its descendant CONTROL as a person does (window driver).
// `clicktop` clicks the control CONTROL of this program's shown top-level
// window titled TITLE (UTF-8), for windows no plug-in lists (a call's
// ringing prompt).
// `log` prints the lines of the room's public log, one "log" line each,
// after letting the log take what was posted to it.
// `xml` takes the rest of the line as a room document typed in UTF-8 and
// hands it to the plug-in as GBK, as the client does.
// `enter` opens the room's connection to the room server at HOST:PORT as the
// client does and turns the room's reports into room documents for the
// plug-in, each printed as one "roomxml" line (HostRoomLink::EscapeDocument).
// Events (room packets, timers) run while the host waits for the next line.
// Room commands, as a person gives them through the window driver's input
// (each prints "error VERB REASON" with the driver's reason when a person
// could not): `say ROOM TEXT` clicks into the room's text input, types the
// rest of the line (UTF-8) and clicks its send button; `click ROOM CONTROL`
// clicks the room's first descendant CONTROL (right, twice); `clickmenu ROOM
// CONTROL LINE` clicks CONTROL, prints the lines of the real pop-up menu it
// opens ("popup INDEX TEXT", separators left out) and clicks its line LINE;
// `clickslot ROOM SLOT DX` clicks a ten-person room's slot window SLOT (0
// first) in its icon strip, DX pixels right of the strip's right edge (with
// --skin: the strip is the skin's); `caption ROOM close|max|min` clicks that
// box of the room window's caption (drawn by the skin: with --skin).
// `command ROOM ID` sends the room window WM_COMMAND ID, for commands no
// control offers.
// A room's own skinned controls (the ten-person room's send button, the
// caption's buttons) take their sizes from the skin's pictures: without
// --skin they have none and a person cannot click them ("outside").
// Requests to the shell and to the sound player are printed ("shell ..." and
// "sound ..." lines) instead of being run.
// `child ROOM ID` describes the room's first descendant with control id ID:
// "child ID shown=0|1 X Y W H TEXT" (place within the room window, as `snap`
// renders it), and
// for a list one "row INDEX COLUMN0|COLUMN1|..." line per item.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <unistd.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "include/hostadd/HostAddin.h"
#include "platform/core/GbkText.h"
#include "include/hostadd/IMBase.h"
#include "include/vernizo/Vernizo.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/LoadFileBmp.h"
#include "platform/sys/Path.h"
#include "platform/htmlview/HtmlView.h"
#include "platform/media/PlaySound.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Shell.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Wnd.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowIpc.h"
#include "testing/common/MenuClick.h"
#include "testing/pluginhost/HostRoomLink.h"
#include "testing/pluginhost/PluginModule.h"
#include "testing/pluginhost/RecordingHost.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine behind the room's logs frees some of its own objects through
// a base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

// The chat-room plug-in's slot after the framework's own. Outside the
// unnamed namespace: the compiler must not assume it has no implementation.
class VsMessageExAddin : public HostAddin {
 public:
  virtual void OnRcvVsMessageEx(BYTE flag, WORD command, const char* data, int length) = 0;
};

namespace {

constexpr const char* kChatClass = "CLASS_IM_PTP_CHAT_5/1/2006 1:01";

void PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Utf8(const std::string& gbk) {
  std::string out;
  return plat::GbkToUtf8(gbk, out) ? out : gbk;
}

bool ReadCommand(std::string& line);

// Answers message boxes with the --answer button (else the first), file
// dialogs with the paths queued by `answerfile` (else cancelled), and lets the
// test play every modal dialog from standard input (dlgkey, dlgclick, dlgrow,
// dlgdone), each prompt printed as one line.
class PrintingAnswerer : public plat::ui::PromptAnswerer {
 public:
  explicit PrintingAnswerer(int answer) : m_answer(answer) {}
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override {
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%X", r.type);
    PrintLine("box caption=" + Utf8(std::string(r.caption)) + " text=" + Utf8(std::string(r.text)) +
              " flags=" + flags);
    return m_answer != 0 ? m_answer : plat::ui::FirstAnswer(r.type);
  }
  void QueueFile(const std::string& gbkPath) { m_files.push_back(gbkPath); }
  bool AnswerFileDialog(const plat::ui::FileDialogRequest& r, CString* path) override {
    PrintLine("filedialog filter=" + Utf8(std::string(r.filter)));
    if (m_files.empty() || path == nullptr) return false;
    *path = CString(m_files.front());
    m_files.pop_front();
    return true;
  }
  // The dialog as it stands after OnInitDialog: "dialog TEMPLATE" is printed
  // and commands are read until "dlgdone". `dlgkey CONTROL TEXT` replaces the
  // control's text as typed, `dlgclick CONTROL` clicks it, `dlgrow CONTROL
  // INDEX` clicks a row of a list box.
  bool AnswerDialog(UINT templateId, CDialog* dialog) override {
    PrintLine("dialog " + std::to_string(templateId));
    std::string line;
    while (ReadCommand(line)) {
      std::istringstream in(line);
      std::string cmd;
      in >> cmd;
      if (cmd == "dlgdone") {
        PrintLine("ok dlgdone");
        break;
      }
      int control = 0;
      in >> control;
      std::string failed;
      if (cmd == "dlgkey") {
        std::string text, gbk;
        std::getline(in, text);
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
        if (!plat::Utf8ToGbk(text, gbk)) gbk = text;
        failed = plat::ui::UserFocus(dialog, control);
        if (failed.empty()) failed = plat::ui::UserKey(dialog, ("{Ctrl+A}" + gbk).c_str());
      } else if (cmd == "dlgclick") {
        failed = plat::ui::UserClickItem(dialog, control);
      } else if (cmd == "dlgrow") {
        int index = 0;
        in >> index;
        auto* list = dynamic_cast<CListBox*>(dialog->GetDlgItem(control));
        CRect row;
        if (list == nullptr || list->GetItemRect(index, &row) == LB_ERR)
          failed = "no such row";
        else
          failed = plat::ui::UserClick(list, row.CenterPoint().x, row.CenterPoint().y);
      } else {
        failed = "unknown dialog command " + cmd;
      }
      QApplication::processEvents();
      if (!failed.empty()) PrintLine("error " + failed);
      PrintLine("ok " + cmd);
    }
    return true;
  }

 private:
  int m_answer;
  std::deque<std::string> m_files;
};

bool ParseHex(const std::string& hex, std::string& out) {
  out.clear();
  if (hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = hex.substr(i, 2);
    const long v = std::strtol(pair.c_str(), &end, 16);
    if (end != pair.c_str() + 2) return false;
    out.push_back(static_cast<char>(v));
  }
  return true;
}

// The room's public log (control 340 of its text chat pane), wherever it
// stands among the window's descendants.
CHtmlView* FindPublicLog(CWnd* wnd) {
  for (CWnd* child : wnd->GetChildren()) {
    if (auto* view = dynamic_cast<CHtmlView*>(child); view != nullptr && view->GetDlgCtrlID() == 340) return view;
    if (CHtmlView* found = FindPublicLog(child)) return found;
  }
  return nullptr;
}

std::string LogText(CHtmlView* view) {
  CHtmlDocument* doc = view->GetHtmlDocument();
  if (doc == nullptr) return "";
  return std::string(doc->FindElement("DIV", "OUR_CHAT").GetInnerText().GetString());
}

// Events run until the log's text has stayed the same for a moment (at most
// a few seconds: the page loads in the background).
std::string SettledLogText(CHtmlView* view) {
  QElapsedTimer total, still;
  total.start();
  still.start();
  std::string last = LogText(view);
  while (total.elapsed() < 5000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
    const std::string now = LogText(view);
    if (now != last) {
      last = now;
      still.restart();
    } else if (!now.empty() && still.elapsed() > 400) {
      break;
    }
  }
  return last;
}

// One line of standard input (without its newline); the application's events
// run while it waits. False at the end of input.
bool ReadCommand(std::string& line) {
  static std::string pending;
  static bool ended = false;
  for (;;) {
    const size_t newline = pending.find('\n');
    if (newline != std::string::npos) {
      line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      return true;
    }
    if (ended) {
      if (pending.empty()) return false;
      line.swap(pending);
      pending.clear();
      return true;
    }
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 10) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      pending.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ended = true;
    }
  }
}

// HOST:PORT with a port of 1 to 65535.
bool SplitServer(const std::string& text, std::string& host, unsigned& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
  if (value == 0 || value > 65535) return false;
  host = text.substr(0, colon);
  port = static_cast<unsigned>(value);
  return true;
}

// The room's text chat pane: the descendant that holds both the text input
// (control 172) and the send button (control 204).
CWnd* FindTextPane(CWnd* wnd) {
  for (CWnd* child : wnd->GetChildren()) {
    if (child->GetDlgItem(172) != nullptr && child->GetDlgItem(204) != nullptr) return child;
    if (CWnd* found = FindTextPane(child)) return found;
  }
  return nullptr;
}

// The first descendant of `wnd` with control id `id`.
CWnd* FindChild(CWnd* wnd, int id) {
  for (CWnd* child : wnd->GetChildren()) {
    if (child->GetDlgCtrlID() == id) return child;
    if (CWnd* found = FindChild(child, id)) return found;
  }
  return nullptr;
}

// The slot windows of a ten-person room, in order: the room's descendants
// that hold a slot's microphone button (control 1000).
void FindSlotWindows(CWnd* wnd, std::vector<CWnd*>& slotWindows) {
  for (CWnd* child : wnd->GetChildren()) {
    if (child->GetDlgItem(1000) != nullptr)
      slotWindows.push_back(child);
    else
      FindSlotWindows(child, slotWindows);
  }
}

// Events run until `done` holds, at most `ms`.
bool RunEventsUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() >= ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A person's click on `control` (a descendant of `wnd`) that opens a real
// pop-up menu, and their click on its line `line` (from 0, separators left
// out): the menu's lines are printed ("popup INDEX TEXT"), "" once both
// clicks were given, else why a person could not. No answerer may take the
// menu meanwhile: it shows for real.
std::string ClickMenuLineOf(CWnd* wnd, int control, int line, PrintingAnswerer& answerer) {
  CWnd* child = FindChild(wnd, control);
  if (child == nullptr) return "no child " + std::to_string(control);
  // A menu nobody could click closes instead of holding the host.
  std::string clicked;
  plat::ui::SetPromptAnswerer(nullptr);
  const std::string chosen = testing_support::ClickLineOfMenuOpenedBy(
      [&] { clicked = plat::ui::UserClickItem(child->GetParent(), control); }, line,
      [](QMenu* popup) {
        int n = 0;
        for (QAction* a : popup->actions())
          if (!a->isSeparator() && a->isVisible())
            PrintLine("popup " + std::to_string(n++) + " " + a->text().toStdString());
      });
  plat::ui::SetPromptAnswerer(&answerer);
  QApplication::processEvents();
  return !clicked.empty() ? clicked : chosen;
}

void PrintChild(CWnd* room, CWnd* child) {
  CRect r, frame;
  child->GetWindowRect(&r);
  room->GetWindowRect(&frame);
  r.OffsetRect(-frame.left, -frame.top);
  CString text;
  child->GetWindowText(text);
  PrintLine("child " + std::to_string(child->GetDlgCtrlID()) + " shown=" + (child->IsWindowVisible() ? "1" : "0") +
            " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.Width()) + " " +
            std::to_string(r.Height()) + " " + Utf8(std::string(text)));
  if (auto* list = dynamic_cast<CListCtrl*>(child)) {
    const int columns = std::max(1, list->GetColumnCount());
    for (int i = 0; i < list->GetItemCount(); ++i) {
      std::string row;
      for (int c = 0; c < columns; ++c) row += (c > 0 ? "|" : "") + std::string(list->GetItemText(i, c));
      PrintLine("row " + std::to_string(i) + " " + Utf8(row));
    }
  }
}

// The first listed plug-in window of `name` and `id` (0: any).
CWnd* ListedWindow(const std::string& name, unsigned long id) {
  for (const PluginWindowEntry& e : IMBase::GetPluginWindowList()) {
    // The name as typed (UTF-8) or as the plug-in lists it.
    if ((e.name == name || Utf8(e.name) == name) && (id == 0 || e.id == id)) return CWnd::FromHandle(e.hwnd);
  }
  return nullptr;
}

// "UIN:NICK[:STATUS]" as a valid contact record (nickname in GBK).
bool ParseContact(const std::string& text, IMContact& out) {
  const size_t first = text.find(':');
  if (first == std::string::npos || first == 0) return false;
  // The numbers are read from named copies: `end` points into them.
  char* end = nullptr;
  const std::string uinText = text.substr(0, first);
  const unsigned long uin = std::strtoul(uinText.c_str(), &end, 10);
  if (*end != '\0' || uin == 0 || uin > 0xFFFFFFFFul) return false;
  std::string nick = text.substr(first + 1);
  unsigned long status = 0;
  const size_t second = nick.rfind(':');
  if (second != std::string::npos) {
    const std::string statusText = nick.substr(second + 1);
    status = std::strtoul(statusText.c_str(), &end, 10);
    if (*end != '\0' || statusText.empty()) return false;
    nick.resize(second);
  }
  std::string gbk;
  if (!plat::Utf8ToGbk(nick, gbk)) return false;
  out = IMContact();
  out.number = static_cast<DWORD>(uin);
  out.nickname = gbk;
  out.status = static_cast<DWORD>(status);
  out.setValid(true);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: pluginhost --plugin PATH [--root DIR] [--uin N] [--nick NAME] [--offline] "
               "[--screen WxH] [--answer ok|yes|no|cancel] [--skin] [--contact UIN:NICK[:STATUS]]... "
               "[--status N] [--servicehost HOST] [--main X,Y,W,H]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The room logs' web engine refuses to start its sandbox as root.
  if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  // Qt would take --plugin for itself: it sees only the program name.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  std::string path, root, nick;
  unsigned long uin = 0;
  bool offline = false;
  bool skin = false;
  int answer = 0;
  int screenW = 0, screenH = 0;
  unsigned long status = 0;
  std::string serviceHost;
  std::vector<IMContact> contacts;
  bool hasMain = false;
  RECT mainRect{0, 0, 0, 0};
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--offline") {
      offline = true;
    } else if (a == "--skin") {
      skin = true;
    } else if (!hasValue) {
      return Usage();
    } else if (a == "--plugin") {
      path = args[++i];
    } else if (a == "--root") {
      root = args[++i];
    } else if (a == "--uin") {
      uin = std::strtoul(args[++i].c_str(), nullptr, 10);
    } else if (a == "--nick") {
      nick = args[++i];
    } else if (a == "--screen") {
      if (std::sscanf(args[++i].c_str(), "%dx%d", &screenW, &screenH) != 2) return Usage();
    } else if (a == "--contact") {
      IMContact contact;
      if (!ParseContact(args[++i], contact)) return Usage();
      contacts.push_back(contact);
    } else if (a == "--status") {
      status = std::strtoul(args[++i].c_str(), nullptr, 10);
    } else if (a == "--servicehost") {
      serviceHost = args[++i];
    } else if (a == "--main") {
      int x = 0, y = 0, w = 0, h = 0;
      if (std::sscanf(args[++i].c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0) return Usage();
      mainRect = RECT{x, y, x + w, y + h};
      hasMain = true;
    } else if (a == "--answer") {
      const std::string v = args[++i];
      answer = v == "ok" ? IDOK : v == "yes" ? IDYES : v == "no" ? IDNO : v == "cancel" ? IDCANCEL : -1;
      if (answer < 0) return Usage();
    } else {
      return Usage();
    }
  }
  if (path.empty()) return Usage();

  if (screenW > 0 && screenH > 0) {
    const RECT r{0, 0, screenW, screenH};
    plat::ui::SetScreenForTests(&r, &r);
  }
  if (skin) {
    const std::string skinFile = plat::ProgramFolder() + "\\Vernizos\\im.smf";
    if (VernizoInit(nullptr, 0, 0, 0) == 0 || VernizoLoadSkin(skinFile.c_str()) == 0) {
      std::fprintf(stderr, "pluginhost: cannot load the default skin\n");
      return 1;
    }
    CIMImageLink::InitCommResource(nullptr);
    CIMImageLink::InitPlaceResource(nullptr);
  }
  PrintingAnswerer answerer(answer);
  plat::ui::SetPromptAnswerer(&answerer);
  plat::ui::SetShellHook([](const plat::ui::ShellRequest& r) {
    PrintLine("shell verb=" + Utf8(std::string(r.verb)) + " file=" + Utf8(std::string(r.file)) +
              " parameters=" + Utf8(std::string(r.parameters)) + " directory=" + Utf8(std::string(r.directory)));
    return true;
  });
  plat::media::SetPlaySoundHook([](const plat::media::SoundRequest& r) -> BOOL {
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%X", static_cast<unsigned>(r.flags));
    if (r.stop)
      PrintLine("sound stop");
    else
      PrintLine("sound file=" + Utf8(r.sound) + " target=" + r.target + " flags=" + flags);
    return TRUE;
  });

  int rc = 0;
  {
    RecordingHost host;
    IMContact me;
    me.number = static_cast<DWORD>(uin);
    std::string gbkNick;
    me.nickname = plat::Utf8ToGbk(nick, gbkNick) ? gbkNick : nick;
    me.status = static_cast<DWORD>(status);
    me.setValid(true);
    host.SetMyInfo(me);
    for (const IMContact& contact : contacts) host.AddContact(contact);
    // Channels of the call and transfer plug-ins: this user, on loopback.
    CUDPChannelManager::getInstance().SetMyUin(static_cast<unsigned int>(uin));
    CUDPChannelManager::getInstance().SetInterIP(0x7F000001);
    host.SetLoggedIn(!offline);
    host.SetRootDir(root);
    host.SetServiceHost(serviceHost);
    // The client's main window as the plug-ins see it: never shown.
    CWnd mainWnd;
    if (hasMain) {
      if (!mainWnd.CreateEx(0, nullptr, "Talvo", WS_OVERLAPPED, CRect(mainRect), nullptr, 0)) {
        std::fprintf(stderr, "pluginhost: cannot make the main window\n");
        return 1;
      }
      host.SetMainWnd(mainWnd.GetSafeHwnd());
    }
    host.SetSink([](const std::string& line) { PrintLine("call " + Utf8(line)); });

    LoadedPlugin loaded = LoadPluginModule(path);
    if (loaded.plugin == nullptr) {
      PrintLine("error " + loaded.error);
      rc = 1;
    } else {
      host.AddPlugin(loaded.plugin);
      PrintLine("version " + loaded.version);
      PrintLine("class " + loaded.className);
      PrintLine("name " + Utf8(loaded.name));
      // The rooms entered with `enter`; leaving one destroys its connection.
      auto rooms = std::make_unique<HostRoomLink>(host, PrintLine);
      host.SetRoomLeaver([&rooms](DWORD roomId) {
        if (rooms) rooms->Leave(roomId);
      });
      std::string line;
      while (ReadCommand(line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "quit") break;
        if (cmd == "hostmsg") {
          unsigned type = 0;
          in >> type;
          host.BroadcastHostMessage(type);
        } else if (cmd == "vs") {
          std::string hex, bytes;
          in >> hex;
          if (!ParseHex(hex, bytes)) {
            PrintLine("error bad hex");
            continue;
          }
          loaded.plugin->onRecvVsMessage(bytes.data(), static_cast<int>(bytes.size()));
        } else if (cmd == "vsex") {
          unsigned flag = 0, command = 0;
          std::string hex, bytes;
          in >> flag >> command >> hex;
          if (!ParseHex(hex, bytes) || loaded.className != kChatClass) {
            PrintLine("error bad vsex");
            continue;
          }
          static_cast<VsMessageExAddin*>(loaded.plugin)
              ->OnRcvVsMessageEx(static_cast<BYTE>(flag), static_cast<WORD>(command), bytes.data(),
                                 static_cast<int>(bytes.size()));
        } else if (cmd == "modes") {
          unsigned room = 0;
          in >> room;
          PrintLine("modes " + std::to_string(loaded.plugin->PluginMsgMode(room)) + " " +
                    std::to_string(loaded.plugin->PluginMsgMedia(room)) + " " +
                    std::to_string(loaded.plugin->GetPluginsMode()));
        } else if (cmd == "windows") {
          // Every listed plug-in window: name, id and its text.
          for (const PluginWindowEntry& e : IMBase::GetPluginWindowList()) {
            CString text;
            if (CWnd* w = CWnd::FromHandle(e.hwnd)) w->GetWindowText(text);
            PrintLine("window " + Utf8(e.name) + " " + std::to_string(e.id) + " " + Utf8(std::string(text)));
          }
        } else if (cmd == "log") {
          unsigned room = 0;
          in >> room;
          CWnd* w = CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", room));
          CHtmlView* view = w != nullptr ? FindPublicLog(w) : nullptr;
          if (view == nullptr) {
            PrintLine("error no log " + std::to_string(room));
          } else {
            std::istringstream lines(SettledLogText(view));
            std::string l;
            while (std::getline(lines, l)) {
              if (!l.empty() && l.back() == '\r') l.pop_back();
              if (l.find_first_not_of(" \t") != std::string::npos) PrintLine("log " + Utf8(l));
            }
          }
        } else if (cmd == "snap" || cmd == "post") {
          unsigned room = 0;
          in >> room;
          CWnd* w = CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", room));
          if (w == nullptr) {
            PrintLine("error no room " + std::to_string(room));
          } else if (cmd == "snap") {
            std::string file;
            in >> file;
            if (file.empty() || !plat::ui::RenderToPng(w, file.c_str())) PrintLine("error snap failed");
          } else {
            unsigned long message = 0, wParam = 0;
            long lParam = 0;
            if (!(in >> message >> wParam >> lParam)) {
              PrintLine("error bad post");
            } else {
              w->PostMessage(static_cast<UINT>(message), static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
              QApplication::processEvents();  // delivered before the next command is read
            }
          }
        } else if (cmd == "xml") {
          std::string doc;
          std::getline(in, doc);
          const size_t start = doc.find_first_not_of(' ');
          doc = start == std::string::npos ? "" : doc.substr(start);
          std::string gbk;
          if (!plat::Utf8ToGbk(doc, gbk)) {
            PrintLine("error not gbk");
          } else {
            loaded.plugin->OnRcvXMLMessage(gbk.c_str());
            QApplication::processEvents();
          }
        } else if (cmd == "say" || cmd == "command" || cmd == "click" || cmd == "clickmenu" || cmd == "caption" ||
                   cmd == "clickslot") {
          // Room commands: typed text into the room, a person's clicks on
          // its controls, its menus, its slots and its caption's boxes, and a
          // command to the room window.
          unsigned room = 0;
          in >> room;
          CWnd* w = CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", room));
          if (w == nullptr) {
            PrintLine("error no room " + std::to_string(room));
          } else if (cmd == "say") {
            std::string text;
            std::getline(in, text);
            const size_t start = text.find_first_not_of(' ');
            text = start == std::string::npos ? "" : text.substr(start);
            std::string gbk;
            CWnd* pane = FindTextPane(w);
            if (pane == nullptr) {
              PrintLine("error no text pane " + std::to_string(room));
            } else if (!plat::Utf8ToGbk(text, gbk)) {
              PrintLine("error not gbk");
            } else {
              // As a person: a click into the input box, the text typed,
              // a click on the send button.
              std::string keys;
              for (char c : gbk) keys += c == '{' ? std::string("{{") : std::string(1, c);
              std::string failed = plat::ui::UserClickItem(pane, 172);
              if (failed.empty()) failed = plat::ui::UserKey(pane->GetDlgItem(172), keys.c_str());
              if (failed.empty()) failed = plat::ui::UserClickItem(pane, 204);
              QApplication::processEvents();
              if (!failed.empty()) PrintLine("error say " + failed);
            }
          } else if (cmd == "click") {
            int control = 0;
            std::string how;
            bool right = false, twice = false, usage = !(in >> control);
            while (in >> how) {
              right = right || how == "right";
              twice = twice || how == "double";
              usage = usage || (how != "right" && how != "double");
            }
            CWnd* child = usage ? nullptr : FindChild(w, control);
            if (usage) {
              PrintLine("error bad click");
            } else if (child == nullptr) {
              PrintLine("error no child " + std::to_string(control));
            } else {
              const std::string failed = plat::ui::UserClickItem(child->GetParent(), control, right, twice);
              QApplication::processEvents();
              if (!failed.empty()) PrintLine("error click " + failed);
            }
          } else if (cmd == "clickmenu") {
            int control = 0, line = -1;
            if (!(in >> control >> line) || line < 0) {
              PrintLine("error bad clickmenu");
            } else {
              const std::string failed = ClickMenuLineOf(w, control, line, answerer);
              if (!failed.empty()) PrintLine("error clickmenu " + failed);
            }
          } else if (cmd == "caption") {
            // A box of the skinned caption, once the frame has been drawn (it
            // knows where its boxes are from then on).
            std::string which;
            in >> which;
            auto* frame = dynamic_cast<CLoadFileBmp*>(w);
            const HWND handle = w->GetSafeHwnd();
            const auto box = [&]() -> CRect {
              return which == "close" ? frame->CloseRect() : which == "max" ? frame->MaxRect() : frame->MinRect();
            };
            if (which != "close" && which != "max" && which != "min") {
              PrintLine("error bad caption");
            } else if (frame == nullptr ||
                       !RunEventsUntil([&] { return !::IsWindow(handle) || !box().IsRectEmpty(); }, 10000) ||
                       !::IsWindow(handle)) {
              PrintLine("error caption no " + which + " box");
            } else {
              const CPoint middle = box().CenterPoint();
              const std::string failed = plat::ui::UserClickFrame(w, middle.x, middle.y);
              QApplication::processEvents();
              if (!failed.empty()) PrintLine("error caption " + failed);
            }
          } else if (cmd == "clickslot") {
            // A ten-person room's slot SLOT, clicked in its icon strip DX
            // pixels right of the strip's right edge (the slot draws its
            // icons there from the skin's strip).
            int slot = -1, dx = 0;
            std::vector<CWnd*> slotWindows;
            FindSlotWindows(w, slotWindows);
            const CRect strip = CIMImageLink::m_VideoShowResource.m_rcRect[2];
            if (!(in >> slot >> dx)) {
              PrintLine("error bad clickslot");
            } else if (slot < 0 || slot >= static_cast<int>(slotWindows.size())) {
              PrintLine("error no slot " + std::to_string(slot));
            } else if (strip.IsRectEmpty()) {
              PrintLine("error clickslot no icon strip");
            } else {
              const std::string failed =
                  plat::ui::UserClick(slotWindows[static_cast<size_t>(slot)], strip.right + dx, strip.CenterPoint().y);
              QApplication::processEvents();
              if (!failed.empty()) PrintLine("error clickslot " + failed);
            }
          } else {
            unsigned long id = 0;
            if (!(in >> id)) {
              PrintLine("error bad command");
            } else {
              w->SendMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
              QApplication::processEvents();
            }
          }
        } else if (cmd == "child") {
          unsigned room = 0;
          int id = 0;
          in >> room >> id;
          CWnd* w = CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", room));
          CWnd* child = w != nullptr ? FindChild(w, id) : nullptr;
          if (child == nullptr)
            PrintLine("error no child " + std::to_string(id));
          else
            PrintChild(w, child);
        } else if (cmd == "menu") {
          loaded.plugin->OnMenuCommand();
          QApplication::processEvents();
        } else if (cmd == "contactmenu" || cmd == "start") {
          unsigned long contact = 0;
          if (!(in >> contact)) {
            PrintLine("error bad " + cmd);
          } else {
            if (cmd == "start")
              loaded.plugin->OnStartPlugin(static_cast<DWORD>(contact));
            else
              loaded.plugin->OnContactMenuCommand(static_cast<DWORD>(contact));
            QApplication::processEvents();
          }
        } else if (cmd == "snapwin" || cmd == "postwin" || cmd == "textwin" || cmd == "rectwin" ||
                   cmd == "clickwin") {
          std::string name;
          unsigned long id = 0;
          in >> name >> id;
          CWnd* w = ListedWindow(name, id);
          if (w == nullptr) {
            PrintLine("error no window " + name + " " + std::to_string(id));
          } else if (cmd == "rectwin") {
            QApplication::processEvents();
            CRect r;
            w->GetWindowRect(&r);
            PrintLine("rect " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                      std::to_string(r.Width()) + " " + std::to_string(r.Height()) +
                      " shown=" + (w->IsWindowVisible() ? "1" : "0"));
          } else if (cmd == "clickwin") {
            int control = 0;
            in >> control;
            const std::string failed = plat::ui::UserClickItem(w, control);
            if (!failed.empty()) PrintLine("error click " + failed);
            QApplication::processEvents();
          } else if (cmd == "snapwin") {
            std::string file;
            in >> file;
            QApplication::processEvents();
            if (file.empty() || !plat::ui::RenderToPng(w, file.c_str())) PrintLine("error snap failed");
          } else if (cmd == "postwin") {
            unsigned long message = 0, wParam = 0;
            long lParam = 0;
            if (!(in >> message >> wParam >> lParam)) {
              PrintLine("error bad postwin");
            } else {
              w->PostMessage(static_cast<UINT>(message), static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
              QApplication::processEvents();
            }
          } else {
            int control = 0;
            in >> control;
            CWnd* child = FindChild(w, control);
            if (child == nullptr) {
              PrintLine("error no child " + std::to_string(control));
            } else {
              CString text;
              child->GetWindowText(text);
              PrintLine("text " + std::to_string(control) + " " + Utf8(std::string(text)));
            }
          }
        } else if (cmd == "clicktop") {
          // clicktop CONTROL TITLE: a shown top-level window of this program
          // that no plug-in lists (a prompt of its own), by its title.
          int control = 0;
          std::string title, gbk;
          in >> control;
          std::getline(in, title);
          if (!title.empty() && title[0] == ' ') title.erase(0, 1);
          const HWND handle = plat::Utf8ToGbk(title, gbk) ? ::FindWindow(nullptr, gbk.c_str()) : nullptr;
          // Only this program's own: another program's window of that title
          // is no concern of the host.
          DWORD owner = 0;
          if (handle != nullptr) ::GetWindowThreadProcessId(handle, &owner);
          CWnd* top = handle != nullptr && owner == static_cast<DWORD>(::getpid()) ? CWnd::FromHandle(handle) : nullptr;
          if (top == nullptr || control == 0) {
            PrintLine("error no window " + title);
          } else {
            const std::string failed = plat::ui::UserClickItem(top, control);
            QApplication::processEvents();
            if (!failed.empty()) PrintLine("error click " + failed);
          }
        } else if (cmd == "about") {
          loaded.plugin->ShowAbout();
        } else if (cmd == "invoke") {
          unsigned long fid = 0;
          HWND window = (in >> fid) ? loaded.plugin->InvokeFromFidPlugin(nullptr, static_cast<DWORD>(fid))
                                    : loaded.plugin->InvokeFromPlugin(nullptr);
          QApplication::processEvents();
          PrintLine("invoke " + std::to_string(reinterpret_cast<uintptr_t>(window)));
        } else if (cmd == "destroyfid") {
          unsigned long fid = 0;
          if (!(in >> fid)) {
            PrintLine("error bad destroyfid");
          } else {
            const DWORD result = loaded.plugin->Destroyfid(static_cast<DWORD>(fid));
            QApplication::processEvents();
            PrintLine("destroyfid " + std::to_string(result));
          }
        } else if (cmd == "enter") {
          // enter ROOM TYPE HOST:PORT
          unsigned long room = 0, type = 0;
          std::string server, address, why;
          unsigned port = 0;
          if (!(in >> room >> type >> server) || room == 0 || room > 0xFFFFFFFFul ||
              !SplitServer(server, address, port)) {
            PrintLine("error bad enter");
          } else if (!rooms->Enter(static_cast<DWORD>(room), static_cast<WORD>(type > 0xFFFF ? 0 : type), address,
                                   port, &why)) {
            PrintLine("error enter " + why);
          }
        } else if (cmd == "answerfile") {
          // answerfile PATH: the next file dialog chooses PATH (UTF-8).
          std::string rest, gbk;
          std::getline(in, rest);
          if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
          answerer.QueueFile(plat::Utf8ToGbk(rest, gbk) ? gbk : rest);
        } else if (!cmd.empty()) {
          PrintLine("error unknown command " + cmd);
        }
        PrintLine("ok " + cmd);
      }
      // The connections go (logging out) before the plug-in does.
      host.SetRoomLeaver(nullptr);
      rooms.reset();
      // Then, as the client at its exit: the plug-in object, the devices
      // (their capture threads hand sound and pictures to the plug-in's
      // endpoints) and only then the plug-in's library.
      delete loaded.plugin;
      loaded.plugin = nullptr;
      CAVIODevManager::Release();
      UnloadPluginModule(loaded);
    }
  }
  plat::media::SetPlaySoundHook(nullptr);
  plat::ui::SetShellHook(nullptr);
  plat::ui::SetPromptAnswerer(nullptr);
  if (skin) {
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
  }
  return rc;
}
