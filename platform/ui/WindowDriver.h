// The window driver: lets another process drive this program's windows the
// way a user would, for tests of whole programs run headless. It exists only
// when the environment variable TALVO_WINDRIVER names a socket path whose
// folder belongs to the user alone (mode 0700 or stricter); the kit starts it
// with the application, and only processes of the same user may connect.
//
// One UTF-8 command per line, answered by zero or more data lines and a last
// line "ok [VALUE]" or "error REASON". Words are separated by one space; a
// TEXT argument is the rest of the line. In texts, both ways, "\n" stands for
// a line break, "\s" for a space (answers only), "\e" for an empty text
// (answers only) and "\\" for a backslash.
// A window is its handle in hexadecimal, or "HANDLE/ID" for the control of
// that id inside it. Numbers are decimal or 0x-hexadecimal, may be negative.
// Commands act in order: messages posted before a command that sends, types,
// lists, reads or renders are delivered before it.
//
//   list                        a line "window HANDLE PARENT ID VISIBLE WxH CLASS TITLE"
//                               per live window (PARENT 0 for top-level ones;
//                               WxH the size a render of it has)
//   post WND MSG WPARAM LPARAM  queues a message; "ok"
//   send WND MSG WPARAM LPARAM  delivers it now; "ok RESULT"
//   sendtext WND MSG WPARAM TEXT  lParam points to the characters of a CString
//                               holding TEXT (GBK) for the call; "ok RESULT"
//   type WND TEXT               WM_CHAR for each character; a double-byte
//                               character is put in as an input method commits
//                               it (EM_REPLACESEL). For set-up, not for what
//                               a user does.
//   key WND TEXT                the user's keys, into the focus of WND's
//                               top-level window (WND, when a control, must
//                               hold it): "{Return}", "{Ctrl+A}", "{{" ...
//                               (testing/windriver/README.md)
//   click WND X Y [right] [double] [frame]  the user's click at X, Y of
//                               WND's client ("frame": of the whole window,
//                               its frame and caption included)
//   clickitem WND ID [right] [double]  ... at the centre of WND's control ID
//   drag WND X1 Y1 X2 Y2        the user's drag with the left button from
//                               X1, Y1 of WND's client to X2, Y2
//   mouse WND KIND X Y          the user's mouse at X, Y of WND's client:
//                               KIND "down" or "up" (the left button),
//                               "double" (a double click) or "move" (with
//                               the button a "down" left held)
//   focus WND ID                the focus to WND's control ID
//                               The user's input enters through the
//                               toolkit's window-system interface; it is
//                               refused ("error blocked", "disabled",
//                               "hidden", "covered", "outside", "not
//                               focused") where a person could not give it,
//                               and answered before it is delivered, so that
//                               a modal loop it opens serves the next
//                               commands.
//   answer box ID | answer file PATH | answer font FACE POINTS BOLD [COLOR] |
//   answer menu ID              queued for the next prompt of that kind (COLOR
//                               a COLORREF, 0x0000ff red); a
//                               prompt with nothing queued gets its first
//                               button, a cancelled dialog, no menu command
//   boxes                       a line "box CAPTION TEXT" per message box
//                               asked so far, oldest first
//   text WND                    "ok TEXT", the window's text
//   document WND                "ok HTML", an HTML view's document as its DOM
//                               serialises it
//   items WND                   a line "item TEXT..." per row of a list view,
//                               the texts of its columns in order, or per
//                               line of a list box; of a tree, "item TEXT
//                               LEFT TOP RIGHT BOTTOM" per item shown, its
//                               label's rectangle in client coordinates
//   grab PATH                   the screen grab shows that picture as the
//                               desktop behind the windows
//   render WND PATH             the window as a PNG file of its size
//   rect WND                    "ok LEFT TOP RIGHT BOTTOM", the window's
//                               rectangle on the screen as GetWindowRect
//                               gives it, its frame included
//   active                      "ok HANDLE", the active top-level window (the
//                               one a person's input goes to), "ok 0" when none
//   screen WxH                  from now on the screen, and its work area, is
//                               that many pixels wide and high to every window
//                               that asks (a headless screen is small)
//
// UI thread. The driver lives until the process ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Wnd.h"

namespace plat::ui {

// Starts the driver when TALVO_WINDRIVER is set (the kit calls it once the
// application exists); false when it is set but cannot be served (a line on
// stderr says why).
// A "%p" in the variable stands for the program's name (its executable's
// file name), so that programs that start one another each have a socket.
bool StartWindowDriverFromEnvironment();
// `pattern` with each "%p" replaced by `program`.
std::string DriverSocketPath(const std::string& pattern, const std::string& program);
// Listens on `socketPath`; its folder must belong to the user alone, and no
// live program may serve it already (a second instance leaves it to the first).
bool StartWindowDriver(const std::string& socketPath);

// The HTML view library teaches the driver to read its documents: given a
// window, true with the document's markup (GBK) when it is an HTML view.
using DriverDocumentReader = std::function<bool(CWnd*, std::string*)>;
void SetDriverDocumentReader(DriverDocumentReader reader);

// A person's input from inside the program, for tests of its windows that
// run in the test's own process: the driver's real-input verbs, delivered
// before they return (a modal loop the input opens runs inside the call).
// Texts are the program's own encoding; the keys' escapes are the key
// verb's ("{Return}", "{Tab}" ...). The answer is empty once the input is
// delivered, else the reason a person could not give it ("blocked",
// "disabled", "hidden", "covered", "outside", "not focused" ...), and then
// nothing was delivered. UI thread.
std::string UserKey(CWnd* wnd, const char* keys);
std::string UserClick(CWnd* wnd, int x, int y, bool right = false, bool twice = false);
// The same at X, Y of the whole window, its frame and caption included (a
// caption's own buttons).
std::string UserClickFrame(CWnd* wnd, int x, int y, bool right = false, bool twice = false);
std::string UserClickItem(CWnd* parent, int id, bool right = false, bool twice = false);
std::string UserFocus(CWnd* parent, int id);
std::string UserDrag(CWnd* wnd, int x1, int y1, int x2, int y2);
// The mouse moved, no button held, to x, y of `wnd`'s client.
std::string UserMove(CWnd* wnd, int x, int y);
// The mouse moved to x, y of `wnd`'s client and its wheel turned `notches`
// steps (positive away from the person, as scrolling up).
std::string UserWheel(CWnd* wnd, int x, int y, int notches);
// The left button alone at x, y of `wnd`'s client, as the driver's mouse
// verb: "down" presses it and keeps it held, "move" moves with it held, "up"
// moves there and lets it go. For what a window shows while a person holds
// the button.
std::string UserMouse(CWnd* wnd, const char* kind, int x, int y);
// A drag along a path of `wnd`'s client points: the left button goes down at
// the first, the mouse moves to each of the others in turn and the button
// comes up at the last.
std::string UserDragPath(CWnd* wnd, const std::vector<POINT>& points);

}  // namespace plat::ui
