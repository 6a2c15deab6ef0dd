// Inside the window kit only: the handle table, the message pump hooks and the
// links between the parts of the kit. Not for use outside platform/ui.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Wnd.h"

class QDialog;

namespace plat::ui::detail {

// A window of another program, found through its class socket.
struct RemoteWindow {
  std::string socketPath;
  uint64_t id = 0;  // the window's handle number in its own process
  uint32_t pid = 0;
};

// The process-wide handle table. Handles are never reused, so a stale handle
// can never reach a newer window. Lookups of live windows are for the UI
// thread; IsLive may be asked from any thread.
HWND RegisterLocal(CWnd* wnd);
void Rebind(HWND h, CWnd* wnd);
void Unregister(HWND h);
CWnd* LookupLocal(HWND h);
bool IsLive(HWND h);
// A handle this process does not know whose number names another live
// process is looked up there (FindRemoteByNumber).
std::shared_ptr<const RemoteWindow> LookupRemote(HWND h);
// Handle numbers carry their process id from this bit on.
constexpr int kHandlePidShift = 32;
constexpr uint64_t kMaxHandlePid = 4194304;  // the largest process id the system hands out
HWND HandleForRemote(const RemoteWindow& remote);
std::vector<std::pair<HWND, CWnd*>> LocalWindows();
uint64_t HandleNumber(HWND h);

// A message queued by PostMessage, as the event that carries it to its
// window; false for every other event.
bool ReadPostedMessage(const QEvent* e, HWND* hWnd, UINT* message, WPARAM* wParam, LPARAM* lParam);

CWnd* WndFromWidget(const QWidget* w);
// The nearest kit window at or above `w`.
CWnd* NearestWnd(const QWidget* w);

// The dispatch of one message to one window; lets Default() know what to
// pass on and whether the kit's own handling should run.
struct Dispatch {
  CWnd* wnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool defaulted = false;
  // The message comes from the user's keyboard or mouse through a Qt widget,
  // which acts on it itself when the window leaves it to the default: the
  // kit's emulation of that default (typing a WM_CHAR into an edit) must not
  // act a second time.
  bool fromInput = false;
  Dispatch* prev;
  Dispatch(CWnd* w, UINT m, WPARAM wp, LPARAM lp);
  ~Dispatch();
  // Runs WindowProc; `defaulted` tells afterwards whether it fell through.
  LRESULT Run();
  static Dispatch* Current();
};

// Event filter and timer owner of one window (a child object of its widget).
class WndHook : public QObject {
 public:
  WndHook(CWnd* wnd, QWidget* widget);
  ~WndHook() override;
  CWnd* wnd;
  QWidget* widget;
  void Watch(QWidget* w);
  bool eventFilter(QObject* o, QEvent* e) override;
  // Keyboard, mouse and frame events (Input.cpp): true when the event was
  // taken, with eventFilter's answer in *filtered.
  bool InputEvent(QObject* o, QEvent* e, bool* filtered);
  // A TrackMouseEvent(TME_LEAVE) request waits for the mouse to leave.
  bool trackLeave = false;

 protected:
  void timerEvent(QTimerEvent* e) override;
};

// Runs one message on the UI thread; the window may be gone afterwards.
// `defaulted` tells whether it fell through to the kit's own handling.
LRESULT DeliverMessage(CWnd* wnd, UINT msg, WPARAM w, LPARAM l, bool* defaulted = nullptr);
// The same for a message made from a user's key or mouse event (Dispatch::fromInput).
LRESULT DeliverInputMessage(CWnd* wnd, UINT msg, WPARAM w, LPARAM l, bool* defaulted);
// Offers an input message to the target window and its parents'
// PreTranslateMessage; true when one of them took it (or the target is gone).
bool PreTranslateInput(CWnd* target, MSG& msg);
// Forgets what the input code keeps about a window that is going away.
void ForgetInputState(HWND h);

// Runs `fn` on the UI thread and waits for it.
void RunOnUiThread(const std::function<void()>& fn);

// Between programs (WindowIpc.cpp).
bool RemotePost(const RemoteWindow& w, UINT msg, WPARAM wParam, LPARAM lParam);
bool RemoteSend(const RemoteWindow& w, HWND from, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs,
                LRESULT* result);
bool RemoteIsWindow(const RemoteWindow& w);
// Whether process `pid` has a live window numbered `number`, asked through
// any of its class sockets; `out` then names it.
bool FindRemoteByNumber(uint32_t pid, uint64_t number, RemoteWindow* out);
// Visibility and title of a live remote window; false when it is gone.
bool RemoteWindowInfo(const RemoteWindow& w, bool* visible, std::string* title);
// A top-level window of a registered class appeared or changed.
void ClassWindowsChanged();

// The virtual key of a Qt key (keypad: the key came from the number pad); 0
// for keys without one. Every control that reports keys uses this one table.
UINT VirtualKey(int key, bool keypad);

// A modal loop's hold on its owners, as on the desktop: for its lifetime the
// owner's top-level window and that window's owners refuse input (the
// toolkit's disabled state), and nothing else does. The modal window itself
// and the other windows those owners own stay usable. On the way out it
// enables again exactly the windows it disabled, so nested loops undo their
// own part only. An owner of null blocks nothing. UI thread.
class ModalScope {
 public:
  ModalScope(QWidget* owner, QWidget* modal);
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
  // The modal window, once it exists (a box made after the scope began).
  void SetModal(QWidget* modal);

 private:
  struct Held;
  std::vector<std::unique_ptr<Held>> held_;
  QPointer<QWidget> modal_;
};
// A modal loop is about to run; the hook hears of it (the window driver
// serves its commands inside the loop).
void ModalLoopBegins();
void SetModalLoopHook(void (*hook)());
// Whether a modal loop holds this top-level window now.
bool IsHeldByModalLoop(const QWidget* window);

// Calls `gone` once when window `h` is released (destroyed, or its widget
// deleted under it), before the window's object hears of it, so that a
// nested loop run for the window (its pop-up menu, a box it owns) can end
// before anything of the window is freed. The watch ends with the object; a
// watch on a handle already gone never calls. UI thread.
class ReleaseWatch {
 public:
  ReleaseWatch(HWND h, std::function<void()> gone);
  ~ReleaseWatch();
  ReleaseWatch(const ReleaseWatch&) = delete;
  ReleaseWatch& operator=(const ReleaseWatch&) = delete;

 private:
  uint64_t id_ = 0;
};
// Tells the watches of `h`; the kit calls it as the window is released.
void WindowReleased(HWND h);

// Loads the toolkit's own Chinese texts (its standard dialogs' buttons,
// labels and questions), once; the kit does it as the program starts and
// before a standard dialog shows. UI thread.
void EnsureToolkitTranslations();

// The toolkit's standard pickers (file, folder, font, colour). The widget
// a picker for `owner` is made under (its top-level window), with the
// toolkit's texts loaded; the folder a picker opens in when its caller names
// none (the one used last, else the home folder, or for saving the
// downloads folder where there is one); and the one to remember after a
// pick (an empty one forgets). RunPicker shows the made picker modal to its owner alone and runs
// it; true when it was accepted. The picker may be gone afterwards (its
// owner destroyed). UI thread.
QWidget* PickerOwner(HWND owner);
QString PickerStartFolder(bool forSaving);
void RememberPickerFolder(const QString& folder);
bool RunPicker(QDialog* made, HWND owner);

// Rendering helpers shared by controls and the device context.
QString ToQ(LPCTSTR gbk);
CString FromQ(const QString& s);

// A memory context stops drawing on a bitmap; the last one deletes it when
// its owner has already let go of it.
void ReleaseSelectedBitmap(HBITMAP__* bitmap);
bool IsOrphanBitmap(HBITMAP__* bitmap);

}  // namespace plat::ui::detail
