#include "platform/ui/Wnd.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QAbstractScrollArea>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimerEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/ui/SendFlags.h"
#include "platform/core/GbkText.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Diagnostics.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NonClient.h"
#include "platform/sys/Thread.h"
#include "platform/sys/WaitService.h"

namespace plat::ui::detail {

// ---------------------------------------------------------------- handles

namespace {

struct Entry {
  CWnd* wnd = nullptr;
  std::shared_ptr<const RemoteWindow> remote;
};

// A handle number holds the process id above bit 32, so that a number handed
// to another program names one window of one process there too.
struct Table {
  std::mutex mu;
  std::unordered_map<uintptr_t, Entry> entries;
  uintptr_t next = (static_cast<uintptr_t>(::getpid()) << kHandlePidShift) + 0x10000;
};

Table& Handles() {
  static Table* t = new Table;  // lives as long as the process: handles are used from any thread
  return *t;
}

uintptr_t Num(HWND h) { return reinterpret_cast<uintptr_t>(h); }
HWND FromNum(uintptr_t n) { return reinterpret_cast<HWND>(n); }

}  // namespace

HWND RegisterLocal(CWnd* wnd) {
  Table& t = Handles();
  std::lock_guard<std::mutex> lock(t.mu);
  const uintptr_t n = t.next;
  t.next += 4;
  t.entries[n].wnd = wnd;
  return FromNum(n);
}

void Rebind(HWND h, CWnd* wnd) {
  Table& t = Handles();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.entries.find(Num(h));
  if (it != t.entries.end()) it->second.wnd = wnd;
}

void Unregister(HWND h) {
  Table& t = Handles();
  std::lock_guard<std::mutex> lock(t.mu);
  t.entries.erase(Num(h));
}

CWnd* LookupLocal(HWND h) {
  Table& t = Handles();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.entries.find(Num(h));
  return it == t.entries.end() ? nullptr : it->second.wnd;
}

bool IsLive(HWND h) {
  Table& t = Handles();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.entries.find(Num(h));
  return it != t.entries.end() && it->second.wnd != nullptr;
}

std::shared_ptr<const RemoteWindow> LookupRemote(HWND h) {
  Table& t = Handles();
  {
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.entries.find(Num(h));
    if (it != t.entries.end()) return it->second.remote;
  }
  // A number another program handed over: its process is asked, without the
  // table's lock, and a window it has is kept under that same number.
  const uint64_t pid = static_cast<uint64_t>(Num(h)) >> kHandlePidShift;
  if (pid == 0 || pid == static_cast<uint64_t>(::getpid()) || pid > kMaxHandlePid) return nullptr;
  RemoteWindow found;
  if (!FindRemoteByNumber(static_cast<uint32_t>(pid), static_cast<uint64_t>(Num(h)), &found)) return nullptr;
  std::lock_guard<std::mutex> lock(t.mu);
  Entry& e = t.entries[Num(h)];
  if (!e.wnd && !e.remote) e.remote = std::make_shared<const RemoteWindow>(found);
  return e.remote;
}

HWND HandleForRemote(const RemoteWindow& remote) {
  Table& t = Handles();
  std::lock_guard<std::mutex> lock(t.mu);
  for (auto& [n, e] : t.entries) {
    if (e.remote && e.remote->socketPath == remote.socketPath && e.remote->id == remote.id) return FromNum(n);
  }
  const uintptr_t n = t.next;
  t.next += 4;
  t.entries[n].remote = std::make_shared<const RemoteWindow>(remote);
  return FromNum(n);
}

std::vector<std::pair<HWND, CWnd*>> LocalWindows() {
  Table& t = Handles();
  std::lock_guard<std::mutex> lock(t.mu);
  std::vector<std::pair<HWND, CWnd*>> out;
  for (auto& [n, e] : t.entries) {
    if (e.wnd) out.emplace_back(FromNum(n), e.wnd);
  }
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return Num(a.first) < Num(b.first); });
  return out;
}

uint64_t HandleNumber(HWND h) { return Num(h); }

namespace {
const char kHwndProperty[] = "talvoHwnd";
}

CWnd* WndFromWidget(const QWidget* w) {
  if (!w) return nullptr;
  const QVariant v = w->property(kHwndProperty);
  if (!v.isValid()) return nullptr;
  return LookupLocal(FromNum(v.value<quintptr>()));
}

CWnd* NearestWnd(const QWidget* w) {
  for (; w; w = w->parentWidget()) {
    if (CWnd* wnd = WndFromWidget(w)) return wnd;
  }
  return nullptr;
}

QString ToQ(LPCTSTR gbk) { return gbk ? plat::GbkToQString(gbk) : QString(); }
CString FromQ(const QString& s) { return CString(plat::QStringToGbk(s)); }

// ---------------------------------------------------------------- dispatch

namespace {
thread_local Dispatch* tCurrent = nullptr;
}

Dispatch::Dispatch(CWnd* w, UINT m, WPARAM wp, LPARAM lp) : wnd(w), msg(m), wParam(wp), lParam(lp), prev(tCurrent) {
  tCurrent = this;
}

Dispatch::~Dispatch() { tCurrent = prev; }

LRESULT Dispatch::Run() { return wnd->WindowProc(msg, wParam, lParam); }

Dispatch* Dispatch::Current() { return tCurrent; }

namespace {

// Runs one message on the UI thread; the window may be gone afterwards.
LRESULT Deliver(CWnd* wnd, UINT msg, WPARAM w, LPARAM l, bool* defaulted = nullptr) {
  Dispatch d(wnd, msg, w, l);
  const LRESULT r = d.Run();
  if (defaulted) *defaulted = d.defaulted;
  return r;
}

// A message sent from another thread, or a call to run on the UI thread,
// waiting for the UI thread. Queued items are served in order, ahead of posted
// messages, by the pump and by blocking waits on the UI thread; the sender may
// withdraw an item that has not started (time-out, stop request) and the
// window's destruction withdraws the items sent to it, so nothing sent is
// delivered after its sender gave up.
struct PendingSend {
  enum State { kQueued, kRunning, kDone };
  HWND hwnd = nullptr;  // null: `call` instead of a message
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<void()> call;
  // The sender waits for a handler that started, whatever the time-out.
  bool waitIfStarted = false;
  std::mutex mu;
  std::condition_variable cv;
  State state = kQueued;
  LRESULT result = 0;

  bool Claim() {
    std::lock_guard<std::mutex> lock(mu);
    if (state != kQueued) return false;
    state = kRunning;
    return true;
  }
  void Complete(LRESULT r) {
    std::lock_guard<std::mutex> lock(mu);
    if (state == kDone) return;
    result = r;
    state = kDone;
    cv.notify_all();
  }
  // Ends an item that never started, with 0; false once it runs or ran.
  bool Withdraw() {
    std::lock_guard<std::mutex> lock(mu);
    if (state != kQueued) return false;
    state = kDone;
    result = 0;
    cv.notify_all();
    return true;
  }
};

struct SendQueue {
  std::mutex mu;
  std::deque<std::shared_ptr<PendingSend>> items;
};

SendQueue& Sends() {
  static SendQueue* q = new SendQueue;  // process lifetime, like the handle table
  return *q;
}

void Enqueue(const std::shared_ptr<PendingSend>& p) {
  SendQueue& q = Sends();
  std::lock_guard<std::mutex> lock(q.mu);
  q.items.push_back(p);
}

// Runs every queued item on the UI thread; handlers may serve again inside.
void ServeSends() {
  for (;;) {
    std::shared_ptr<PendingSend> p;
    {
      SendQueue& q = Sends();
      std::lock_guard<std::mutex> lock(q.mu);
      if (q.items.empty()) return;
      p = std::move(q.items.front());
      q.items.pop_front();
    }
    if (!p->Claim()) continue;
    LRESULT r = 0;
    if (p->call) {
      p->call();
    } else if (CWnd* wnd = LookupLocal(p->hwnd)) {
      r = Deliver(wnd, p->msg, p->wParam, p->lParam, nullptr);
    }
    p->Complete(r);
  }
}

// Releases the senders still waiting for a window that is going away.
void WithdrawSendsTo(HWND h) {
  std::vector<std::shared_ptr<PendingSend>> gone;
  {
    SendQueue& q = Sends();
    std::lock_guard<std::mutex> lock(q.mu);
    for (auto it = q.items.begin(); it != q.items.end();) {
      if ((*it)->hwnd == h) {
        gone.push_back(std::move(*it));
        it = q.items.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& p : gone) p->Withdraw();
}

enum class WaitEnd { kDone, kTimedOut, kStopped };

// The sender's side: waits for the item, giving up at the time-out or when
// the sending thread is asked to stop. An item given up before it started is
// withdrawn and never delivered.
WaitEnd WaitForSend(PendingSend& p, UINT timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
  std::unique_lock<std::mutex> lock(p.mu);
  for (;;) {
    if (p.state == PendingSend::kDone) return WaitEnd::kDone;
    const bool stop = plat::CurrentThreadStopRequested();
    const bool late = timeoutMs != INFINITE && Clock::now() >= deadline;
    const bool started = p.state == PendingSend::kRunning;
    if ((stop || late) && !(started && p.waitIfStarted)) {
      if (p.state == PendingSend::kQueued) {
        p.state = PendingSend::kDone;  // the UI thread skips it
        p.result = 0;
      }
      return stop ? WaitEnd::kStopped : WaitEnd::kTimedOut;
    }
    // The stop flag has no wake-up of its own: look at it every few ms.
    auto until = Clock::now() + std::chrono::milliseconds(10);
    if (timeoutMs != INFINITE && !late && deadline < until) until = deadline;
    p.cv.wait_until(lock, until);
  }
}

const QEvent::Type kPostedType = static_cast<QEvent::Type>(QEvent::User + 0x3A1);
const QEvent::Type kSentType = static_cast<QEvent::Type>(QEvent::User + 0x3A2);

struct PostedEvent : QEvent {
  PostedEvent(HWND h, UINT m, WPARAM w, LPARAM l) : QEvent(kPostedType), hwnd(h), msg(m), wParam(w), lParam(l) {}
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Wakes the pump for one queued item.
struct SentEvent : QEvent {
  explicit SentEvent(std::shared_ptr<PendingSend> p) : QEvent(kSentType), pending(std::move(p)) {}
  // An event dropped unhandled (the application went away) releases its sender.
  ~SentEvent() override { pending->Withdraw(); }
  std::shared_ptr<PendingSend> pending;
};

// The one receiver of messages posted to windows; it lives on the UI thread
// and outlives every window, so posting never touches a window object.
class Pump : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == kPostedType) {
      ServeSends();
      auto* p = static_cast<PostedEvent*>(e);
      if (CWnd* wnd = LookupLocal(p->hwnd)) Deliver(wnd, p->msg, p->wParam, p->lParam, nullptr);
      return true;
    }
    if (e->type() == kSentType) {
      ServeSends();
      return true;
    }
    return QObject::event(e);
  }
};

Pump* GetPump() {
  static std::once_flag once;
  static Pump* pump = nullptr;
  if (!QCoreApplication::instance()) return nullptr;
  std::call_once(once, [] {
    pump = new Pump;  // kept for the life of the process, like the handle table
    if (pump->thread() != QCoreApplication::instance()->thread()) {
      pump->moveToThread(QCoreApplication::instance()->thread());
    }
    plat::SetWaitService([] { return IsUiThread() != FALSE; }, [] { ServeSends(); });
  });
  return pump;
}

// Queues `p` for the UI thread and waits as WaitForSend does.
WaitEnd SendToUi(const std::shared_ptr<PendingSend>& p, UINT timeoutMs) {
  Pump* pump = GetPump();
  if (!pump) return WaitEnd::kTimedOut;
  Enqueue(p);
  // A window destroyed between the caller's check and the queueing must not
  // leave its sender waiting.
  if (p->hwnd && !IsLive(p->hwnd)) WithdrawSendsTo(p->hwnd);
  QCoreApplication::postEvent(pump, new SentEvent(p));
  return WaitForSend(*p, timeoutMs);
}

}  // namespace

bool ReadPostedMessage(const QEvent* e, HWND* hWnd, UINT* message, WPARAM* wParam, LPARAM* lParam) {
  if (!e || e->type() != kPostedType) return false;
  const auto* p = static_cast<const PostedEvent*>(e);
  *hWnd = p->hwnd;
  *message = p->msg;
  *wParam = p->wParam;
  *lParam = p->lParam;
  return true;
}

void RunOnUiThread(const std::function<void()>& fn) {
  if (IsUiThread()) {
    fn();
    return;
  }
  auto p = std::make_shared<PendingSend>();
  p->call = fn;
  // A call is not withdrawn by a stop request once it runs: `fn` refers to the
  // caller's frame, so the caller waits for it to finish.
  if (SendToUi(p, INFINITE) == WaitEnd::kStopped) {
    std::unique_lock<std::mutex> lock(p->mu);
    p->cv.wait(lock, [&] { return p->state == PendingSend::kDone; });
  }
}

// ---------------------------------------------------------------- hook

namespace {

LPARAM PointParam(const QPoint& p) {
  return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(p.x())), static_cast<WORD>(static_cast<int16_t>(p.y())));
}

}  // namespace

bool PreTranslateInput(CWnd* target, MSG& msg) {
  HWND h = target->m_hWnd;
  while (h) {
    CWnd* w = LookupLocal(h);
    if (!w) return true;  // destroyed by an earlier handler: the input has no target left
    // The walk stops at the top-level window, as a modal loop's does.
    const HWND parent = (w->GetWidget() && w->GetWidget()->isWindow()) ? nullptr : ::GetParent(h);
    if (w->PreTranslateMessage(&msg)) return true;
    h = parent;
  }
  return false;
}

LRESULT DeliverMessage(CWnd* wnd, UINT msg, WPARAM w, LPARAM l, bool* defaulted) {
  return Deliver(wnd, msg, w, l, defaulted);
}

LRESULT DeliverInputMessage(CWnd* wnd, UINT msg, WPARAM w, LPARAM l, bool* defaulted) {
  Dispatch d(wnd, msg, w, l);
  d.fromInput = true;
  const LRESULT r = d.Run();
  if (defaulted) *defaulted = d.defaulted;
  return r;
}

// ---------------------------------------------------------------- modality

namespace {

// How many modal loops hold each top-level window now.
std::map<const QWidget*, int>& HeldWindows() {
  static auto* held = new std::map<const QWidget*, int>;  // process lifetime; UI thread
  return *held;
}

QWidget* OwnerOf(QWidget* window) {
  QWidget* parent = window->parentWidget();
  return parent ? parent->window() : nullptr;
}

}  // namespace

namespace {

struct ReleaseWatches {
  uint64_t next = 1;
  std::map<uint64_t, std::pair<HWND, std::function<void()>>> byId;
};

ReleaseWatches& Watches() {
  static auto* w = new ReleaseWatches;  // process lifetime; UI thread
  return *w;
}

}  // namespace

ReleaseWatch::ReleaseWatch(HWND h, std::function<void()> gone) {
  if (!h || !IsLive(h) || !gone) return;
  id_ = Watches().next++;
  Watches().byId.emplace(id_, std::make_pair(h, std::move(gone)));
}

ReleaseWatch::~ReleaseWatch() {
  if (id_) Watches().byId.erase(id_);
}

void WindowReleased(HWND h) {
  // Taken out first: a call may end other watches or start new ones.
  std::vector<std::function<void()>> calls;
  auto& all = Watches().byId;
  for (auto it = all.begin(); it != all.end();) {
    if (it->second.first == h) {
      calls.push_back(std::move(it->second.second));
      it = all.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& call : calls) call();
}

static void (*g_modalLoopHook)() = nullptr;

struct ModalScope::Held {
  QPointer<QWidget> window;
  const QWidget* key = nullptr;  // its entry among the held windows
  QPointer<QWidget> focus;  // disabling drops it; the window gets it back
};

ModalScope::ModalScope(QWidget* owner, QWidget* modal) : modal_(modal) {
  for (QWidget* w = owner ? owner->window() : nullptr; w; w = OwnerOf(w)) {
    if (w == modal || w->testAttribute(Qt::WA_Disabled)) continue;
    // The toolkit disables a window's owned windows with it; on the desktop
    // they keep taking input.
    std::vector<QWidget*> owned;
    for (QWidget* c : w->findChildren<QWidget*>()) {
      if (c->isWindow() && !c->testAttribute(Qt::WA_Disabled)) owned.push_back(c);
    }
    auto h = std::make_unique<Held>();
    h->window = w;
    h->key = w;
    h->focus = w->focusWidget();
    w->setEnabled(false);
    for (QWidget* c : owned) c->setEnabled(true);
    ++HeldWindows()[w];
    held_.push_back(std::move(h));
  }
  if (modal) modal->setEnabled(true);
}

void SetModalLoopHook(void (*hook)()) { g_modalLoopHook = hook; }

void ModalLoopBegins() {
  if (g_modalLoopHook) g_modalLoopHook();
}

void ModalScope::SetModal(QWidget* modal) {
  modal_ = modal;
  if (modal) modal->setEnabled(true);
}

ModalScope::~ModalScope() {
  const bool modalWasActive = !modal_ || !QApplication::activeWindow() || QApplication::activeWindow() == modal_;
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
    Held& h = **it;
    auto count = HeldWindows().find(h.key);
    if (count != HeldWindows().end() && --count->second <= 0) HeldWindows().erase(count);
    if (!h.window) continue;
    h.window->setEnabled(true);
    if (h.focus && !h.window->focusWidget() && h.focus->isEnabled()) h.focus->setFocus(Qt::OtherFocusReason);
  }
  // The owner takes over as the active window, as when a modal box goes.
  if (modalWasActive && !held_.empty() && held_.front()->window && held_.front()->window->isVisible()) {
    held_.front()->window->activateWindow();
  }
}

bool IsHeldByModalLoop(const QWidget* window) {
  return window && window->testAttribute(Qt::WA_Disabled) && HeldWindows().count(window) > 0;
}

namespace {

// Whether the next paint of a widget erases its background first
// (WM_ERASEBKGND). As on the desktop, a paint erases unless every
// invalidation since the last paint asked it not to (Invalidate(FALSE)).
constexpr char kEraseState[] = "talvoEraseState";
enum EraseState { kErasePending = 0, kEraseSkipped = 1, kEraseAsked = 2 };

void SetEraseState(QWidget* w, int state) {
  if (w->property(kEraseState).toInt() != state) w->setProperty(kEraseState, state == kErasePending ? QVariant() : QVariant(state));
}

// WM_ERASEBKGND with a client context, unless the invalidations left it out.
// The toolkit has already laid the window's own background; what the handler
// draws goes over it, before WM_PAINT.
void EraseBackground(CWnd* wnd, QWidget* widget) {
  const bool skip = widget->property(kEraseState).toInt() == kEraseSkipped;
  SetEraseState(widget, kErasePending);
  if (skip) return;
  CClientDC dc(wnd);
  // As a paint context, the erase clips to the part being repainted, so a
  // handler that draws by its clip box draws that part only: a child that
  // repaints a strip many times a second must not cost the parent's whole
  // background each time.
  QRect part = PaintRegion(widget).boundingRect();
  if (!part.isEmpty()) {
    if (HasOwnFrame(widget)) part.translate(-ClientOrigin(widget));
    dc.IntersectClipRect(part.left(), part.top(), part.left() + part.width(), part.top() + part.height());
  }
  Deliver(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
}

// The size a window reports in WM_SIZE was told early for a hidden window
// (MoveWindow on a hidden child): the toolkit's own resize event for the same
// size when it shows is not told again.
constexpr char kSizeTold[] = "talvoSizeTold";

void DeliverSize(CWnd* wnd, QWidget* widget, QSize size) {
  const WPARAM kind = widget->isMinimized() ? SIZE_MINIMIZED : (widget->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED);
  QSize client = size;
  if (HasOwnFrame(widget)) {
    const HWND h = wnd->m_hWnd;
    RecalcOwnFrame(wnd);
    if (!IsLive(h)) return;
    const RECT b = OwnFrameBand(widget);
    client = QSize(std::max<int>(0, client.width() - b.left - b.right), std::max<int>(0, client.height() - b.top - b.bottom));
  }
  Deliver(wnd, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(client.width()), static_cast<WORD>(client.height())));
}

// As the desktop's dialog manager: focus that a dialog moves to an edit
// (its first focus, Tab, coming back to the window) selects the whole text,
// so that typing replaces it. A click keeps its caret.
void SelectOnDialogFocus(QObject* o, const QFocusEvent* fe) {
  const Qt::FocusReason r = fe->reason();

  if (r != Qt::TabFocusReason && r != Qt::BacktabFocusReason && r != Qt::ActiveWindowFocusReason &&
      r != Qt::ShortcutFocusReason)
    return;
  QLineEdit* line = qobject_cast<QLineEdit*>(o);
  if (auto* combo = qobject_cast<QComboBox*>(o)) line = combo->lineEdit();
  if (!line || line->text().isEmpty()) return;
  if (!dynamic_cast<CDialog*>(NearestWnd(line->window()))) return;
  line->selectAll();
}

}  // namespace

WndHook::WndHook(CWnd* w, QWidget* wid) : QObject(wid), wnd(w), widget(wid) { Watch(wid); }

WndHook::~WndHook() {
  // The widget is going away without DestroyWindow (its parent widget or the
  // application went first): the window object forgets it.
  if (wnd) {
    CWnd* w = wnd;
    wnd = nullptr;
    w->m_hook = nullptr;
    w->ReleaseWindow();
  }
}

namespace {
// The widgets inside `w` that belong to it: not a window of its own made
// over it (a picker, a box or a menu the toolkit shows for it), which takes
// its keys and clicks itself, as a separate window does.
void WatchInside(QWidget* w, QObject* filter) {
  for (QObject* o : w->children()) {
    if (!o->isWidgetType()) continue;
    auto* child = static_cast<QWidget*>(o);
    if (child->isWindow()) continue;
    if (!child->property(kHwndProperty).isValid()) {
      child->installEventFilter(filter);
      child->setMouseTracking(true);
    }
    WatchInside(child, filter);
  }
}
}  // namespace

// Every window hears the mouse move over it with no button held, as on the
// desktop: a control that lights up under the pointer (a hover button, a
// link, a tip over a picture) must see the pointer arrive.
void WndHook::Watch(QWidget* w) {
  w->installEventFilter(this);
  w->setMouseTracking(true);
  WatchInside(w, this);
}

bool WndHook::eventFilter(QObject* o, QEvent* e) {
  if (!wnd) return false;
  const QEvent::Type type = e->type();
  // Keys, mouse and the frame's commands (Input.cpp).
  bool filtered = false;
  if (InputEvent(o, e, &filtered)) return filtered;
  if (type == QEvent::ChildAdded) {
    auto* ce = static_cast<QChildEvent*>(e);
    if (ce->child()->isWidgetType()) {
      auto* cw = static_cast<QWidget*>(ce->child());
      if (!cw->isWindow() && !cw->property(kHwndProperty).isValid()) Watch(cw);
    }
    return false;
  }
  if (type == QEvent::FocusIn) SelectOnDialogFocus(o, static_cast<QFocusEvent*>(e));
  if (o != widget) return false;
  bool defaulted = true;
  switch (type) {
    case QEvent::Paint: {
      // What was drawn on the window directly since the last invalidation
      // stays; otherwise the frame (a window with the kit's own), then the
      // client.
      const QImage kept = RetainedDrawing(widget);
      if (!kept.isNull()) {
        QPainter painter(widget);
        painter.drawImage(0, 0, kept);
        return true;
      }
      // A control whose client area is its inner scrolled area paints
      // there; its frame is the toolkit's.
      if (widget->property("kitViewportClient").toBool()) return false;
      const HWND h = wnd->m_hWnd;
      // The part to repaint, for the paint context's clip box.
      const PaintRegionScope paintRegion(widget, static_cast<QPaintEvent*>(e)->region());
      if (!HasOwnFrame(widget)) {
        EraseBackground(wnd, widget);
        CWnd* again = LookupLocal(h);
        if (!again) return true;
        Deliver(again, WM_PAINT, 0, 0, &defaulted);
        return !defaulted;
      }
      Deliver(wnd, WM_NCPAINT, 1, 0);
      CWnd* framed = LookupLocal(h);
      if (!framed) return true;
      EraseBackground(framed, widget);
      CWnd* again = LookupLocal(h);
      if (!again) return true;
      Deliver(again, WM_PAINT, 0, 0, &defaulted);
      return !defaulted;
    }
    case QEvent::Resize: {
      auto* re = static_cast<QResizeEvent*>(e);
      if (widget->property("kitViewportClient").toBool()) {
        // The inner area is the client area: it takes its new size first,
        // then the window hears of it.
        DropRetainedDrawing(widget);
        const HWND h = wnd->m_hWnd;
        static_cast<QObject*>(widget)->event(e);
        if (!IsLive(h) || !wnd) return true;
        CRect client;
        wnd->GetClientRect(&client);
        Deliver(wnd, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(static_cast<WORD>(client.Width()), static_cast<WORD>(client.Height())));
        return true;
      }
      DropRetainedDrawing(widget);
      if (re->oldSize().isValid() && re->oldSize() != re->size()) SetEraseState(widget, kEraseAsked);
      const QVariant told = widget->property(kSizeTold);
      if (told.isValid()) {
        widget->setProperty(kSizeTold, QVariant());
        if (told.toSize() == re->size()) {
          if (HasOwnFrame(widget)) RecalcOwnFrame(wnd);
          return false;
        }
      }
      DeliverSize(wnd, widget, re->size());
      return false;
    }
    case QEvent::Move:
      // A child reports its place in its parent's client area.
      Deliver(wnd, WM_MOVE, 0,
              PointParam(widget->isWindow() ? widget->pos() : widget->pos() - ClientOrigin(widget->parentWidget())));
      return false;
    case QEvent::Show:
    case QEvent::Hide:
      if (type == QEvent::Show) DropRetainedDrawing(widget);
      // A child that hides uncovers its parent, which paints that part anew
      // as on the desktop: what was drawn on the parent directly holds the
      // child's old pixels and goes.
      if (type == QEvent::Hide && !widget->isWindow()) {
        if (QWidget* parent = widget->parentWidget(); parent && !RetainedDrawing(parent).isNull()) {
          DropRetainedDrawing(parent);
          SetEraseState(parent, kEraseAsked);
          parent->update();
        }
      }
      if (!e->spontaneous()) Deliver(wnd, WM_SHOWWINDOW, type == QEvent::Show, 0);
      return false;
    case QEvent::FocusIn:
      Deliver(wnd, WM_SETFOCUS, 0, 0);
      return false;
    case QEvent::FocusOut:
      Deliver(wnd, WM_KILLFOCUS, 0, 0);
      return false;
    default:
      return false;
  }
}

void WndHook::timerEvent(QTimerEvent* e) {
  if (!wnd) return;
  for (auto& [id, qtId] : wnd->m_timers) {
    if (qtId == e->timerId()) {
      Deliver(wnd, WM_TIMER, id, 0);
      return;
    }
  }
}

}  // namespace plat::ui::detail

using namespace plat::ui::detail;

// ---------------------------------------------------------------- CRect

BOOL CRect::IntersectRect(const RECT& a, const RECT& b) {
  CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
  if (r.IsRectEmpty()) {
    SetRectEmpty();
    return FALSE;
  }
  *this = r;
  return TRUE;
}

BOOL CRect::UnionRect(const RECT& a, const RECT& b) {
  const CRect ra(a), rb(b);
  if (ra.IsRectEmpty()) {
    *this = rb;
  } else if (rb.IsRectEmpty()) {
    *this = ra;
  } else {
    *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom));
  }
  return !IsRectEmpty();
}

// ---------------------------------------------------------------- CWnd

CWnd::CWnd() = default;

CWnd::~CWnd() {
  m_bAutoDelete = false;
  if (m_hWnd) DestroyWindow();
  if (m_rgn) ::DeleteObject(m_rgn);
}

CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!IsUiThread()) return nullptr;
  return LookupLocal(hWnd);
}

QWidget* CWnd::CreateWidget(QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setMouseTracking(true);
  return w;
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID) {
  if (m_hWnd || !IsUiThread() || !QApplication::instance()) return FALSE;
  const bool child = (dwStyle & WS_CHILD) && pParentWnd && pParentWnd->GetWidget();
  if ((dwStyle & WS_CHILD) && !child) return FALSE;
  QWidget* parentWidget = pParentWnd ? pParentWnd->GetWidget() : nullptr;
  m_dwStyle = dwStyle;
  m_dwExStyle = dwExStyle;
  QWidget* w = CreateWidget(parentWidget);
  if (!w) return FALSE;
  if (!child) w->setWindowFlags(w->windowFlags() | Qt::Window);
  CRect r(rect);
  if (child) r.OffsetRect(ClientOrigin(parentWidget).x(), ClientOrigin(parentWidget).y());
  w->setGeometry(r.left, r.top, std::max<LONG>(0, r.Width()), std::max<LONG>(0, r.Height()));
  if (lpszWindowName) w->setWindowTitle(ToQ(lpszWindowName));
  if (!AttachWidget(w, pParentWnd, nID, dwStyle, dwExStyle, lpszClassName)) {
    delete w;
    return FALSE;
  }
  if (lpszWindowName) SetWindowText(lpszWindowName);
  const HWND h = m_hWnd;
  // As a class library window made by Create: this object's own set-up runs
  // on the new window before its first message.
  PreSubclassWindow();
  if (!::IsWindow(h)) return FALSE;
  if (SendMessage(WM_CREATE) == static_cast<LRESULT>(-1)) {
    if (::IsWindow(h)) DestroyWindow();
    return FALSE;
  }
  if (!::IsWindow(h)) return FALSE;
  if (dwStyle & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

// A top-level window with WS_EX_TOOLWINDOW is a tool window: the desktop
// gives it no task-bar button. A shown window is shown again after the change
// (changing the kind of a window hides it).
static void ApplyToolWindow(QWidget* w, bool tool) {
  if (!w || !w->isWindow() || tool == (w->windowType() == Qt::Tool)) return;
  const bool visible = w->isVisible();
  w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | (tool ? Qt::Tool : Qt::Window));
  if (visible) w->show();
}

BOOL CWnd::AttachWidget(QWidget* widget, CWnd* pParent, UINT nID, DWORD dwStyle, DWORD dwExStyle, LPCTSTR className) {
  if (m_hWnd || !widget) return FALSE;
  (void)pParent;
  m_dwStyle = dwStyle;
  m_dwExStyle = dwExStyle;
  m_nID = nID;
  m_className = className && !IS_INTRESOURCE(className) ? className : "";
  m_widget = widget;
  m_hWnd = RegisterLocal(this);
  GetPump();  // from the first window on, waits on this thread serve sends
  widget->setProperty("talvoHwnd", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(m_hWnd)));
  m_hook = new WndHook(this, widget);
  // Other threads may ask its size and hand it pictures (WindowPicture.h).
  plat::ui::detail::TrackWindow(m_hWnd, widget);
  if (dwStyle & WS_DISABLED) widget->setEnabled(false);
  // On the desktop a new child window goes to the bottom of its siblings'
  // order, and one that clips its siblings draws under every sibling above
  // it and leaves them the clicks there. The toolkit stacks a new child on
  // top, which is how the others draw here (a later sibling without the
  // style paints over an earlier one, as on the desktop); one with the style
  // goes under the siblings it finds, for its drawing and its input alike.
  if (!widget->isWindow() && (dwStyle & WS_CLIPSIBLINGS)) widget->lower();
  if (dwExStyle & WS_EX_TOPMOST) widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (dwExStyle & WS_EX_TOOLWINDOW) ApplyToolWindow(widget, true);
  if (widget->isWindow()) ClassWindowsChanged();
  // A window drawing its own frame says how wide it is before anything else.
  if (HasOwnFrame(widget)) RecalcOwnFrame(this);
  return TRUE;
}

void CWnd::ReleaseChildren() {
  if (!m_widget) return;
  for (QWidget* c : m_widget->findChildren<QWidget*>()) {
    if (CWnd* w = WndFromWidget(c)) w->DestroyWindow();
  }
}

void CWnd::ReleaseWindow() {
  if (!m_hWnd) return;
  const bool wasWindow = m_widget && m_widget->isWindow();
  if (m_hook) {
    for (auto& [id, qtId] : m_timers) m_hook->killTimer(qtId);
    m_hook->wnd = nullptr;
    m_hook = nullptr;
  }
  m_timers.clear();
  const HWND released = m_hWnd;
  Unregister(m_hWnd);
  WithdrawSendsTo(m_hWnd);
  ForgetInputState(m_hWnd);
  m_hWnd = nullptr;
  m_widget = nullptr;
  if (wasWindow) ClassWindowsChanged();
  // Nested loops run for the window end before its object hears of it.
  WindowReleased(released);
  OnWindowReleased();
  PostNcDestroy();  // may delete this
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd || !IsUiThread()) return FALSE;
  const HWND h = m_hWnd;
  SendMessage(WM_DESTROY);
  if (!IsLive(h) || m_hWnd != h) return TRUE;
  ReleaseChildren();
  QPointer<QWidget> w = m_widget;
  if (w) {
    // The widget lives on until it is deleted later: holding the capture
    // still, it would take the mouse from every window meanwhile.
    if (QWidget::mouseGrabber() == w) w->releaseMouse();
    w->removeEventFilter(m_hook);
    w->hide();
    w->setProperty("talvoHwnd", QVariant());
  }
  ReleaseWindow();  // `this` may be gone from here on
  if (w) w->deleteLater();
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  if (!pParent) return FALSE;
  CWnd* item = pParent->GetDlgItem(static_cast<int>(nID));
  return item ? SubclassWindow(item->m_hWnd) : FALSE;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  CWnd* old = FromHandle(hWnd);
  if (m_hWnd || !old || old == this) return FALSE;
  // The handle, widget and state move to this object; the kit's placeholder
  // object is retired.
  m_hWnd = old->m_hWnd;
  m_widget = old->m_widget;
  m_hook = old->m_hook;
  m_hook->wnd = this;
  m_dwStyle = old->m_dwStyle;
  m_dwExStyle = old->m_dwExStyle;
  m_nID = old->m_nID;
  m_className = old->m_className;
  m_userData = old->m_userData;
  m_font = old->m_font;
  m_timers.swap(old->m_timers);
  Rebind(m_hWnd, this);
  old->m_hWnd = nullptr;
  old->m_hook = nullptr;
  old->m_widget = nullptr;
  if (old->m_bAutoDelete) delete old;
  PreSubclassWindow();
  return TRUE;
}

void CWnd::PreSubclassWindow() {}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = m_messageMap.find(message);
  if (it != m_messageMap.end()) {
    auto handler = it->second;  // a handler may change the map
    return handler(wParam, lParam);
  }
  return DispatchBuiltin(message, wParam, lParam);
}

LRESULT CWnd::DispatchBuiltin(UINT message, WPARAM wParam, LPARAM lParam) {
  const CPoint pt(static_cast<int16_t>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                  static_cast<int16_t>(HIWORD(static_cast<DWORD_PTR>(lParam))));
  const UINT keys = static_cast<UINT>(wParam);
  switch (message) {
    case WM_CREATE:
      return OnCreate();
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_TIMER:
      OnTimer(wParam);
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
    case WM_SIZE:
      OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
      return 0;
    case WM_SHOWWINDOW:
      OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
      return 0;
    case WM_COMMAND:
      return OnCommand(wParam, lParam) ? 0 : Default();
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (OnNotify(wParam, lParam, &result)) return result;
      return Default();
    }
    case WM_LBUTTONDOWN:
      OnLButtonDown(keys, pt);
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(keys, pt);
      return 0;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(keys, pt);
      return 0;
    case WM_RBUTTONDOWN:
      OnRButtonDown(keys, pt);
      return 0;
    case WM_RBUTTONUP:
      OnRButtonUp(keys, pt);
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(keys, pt);
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      return 0;
    default:
      return DispatchInput(message, wParam, lParam);
  }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (Dispatch* d = Dispatch::Current(); d && d->wnd == this && d->msg == message) d->defaulted = true;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    case WM_SETTEXT:
      SetWindowText(reinterpret_cast<LPCTSTR>(lParam));
      return TRUE;
    case WM_GETTEXT: {
      if (!lParam) return 0;
      return GetWindowText(reinterpret_cast<LPTSTR>(lParam), static_cast<int>(wParam));
    }
    case WM_GETTEXTLENGTH:
      return GetWindowTextLength();
    case WM_SETFONT:
      SetFont(reinterpret_cast<CFont*>(CFont::FromHandle(reinterpret_cast<HFONT>(wParam))), static_cast<BOOL>(lParam));
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(m_font ? static_cast<HFONT>(m_font->GetSafeHandle()) : nullptr);
    case WM_SETICON:
      return reinterpret_cast<LRESULT>(SetIcon(reinterpret_cast<HICON>(lParam), wParam != 0));
    case WM_QUERYDRAGICON:
      return reinterpret_cast<LRESULT>(m_icons[1]);
    case WM_ERASEBKGND:
      return TRUE;  // the toolkit lays the window's background itself
    default: {
      LRESULT result = 0;
      if (DefaultInput(message, wParam, lParam, &result)) return result;
      plat::ui::CheckUnhandledMessage(m_className.IsEmpty() ? plat::ui::ControlClassOf(this) : m_className.GetString(),
                                      message);
      return 0;
    }
  }
}

LRESULT CWnd::Default() {
  Dispatch* d = Dispatch::Current();
  if (!d || d->wnd != this) return 0;
  d->defaulted = true;
  return DefWindowProc(d->msg, d->wParam, d->lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

int CWnd::OnCreate() { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}
void CWnd::OnClose() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  auto it = m_commandMap.find(Key(id, code));
  if (it == m_commandMap.end()) return FALSE;
  auto handler = it->second;
  handler();
  return TRUE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (!hdr) return FALSE;
  auto it = m_notifyMap.find(Key(static_cast<UINT>(hdr->idFrom), hdr->code));
  if (it == m_notifyMap.end()) return FALSE;
  auto handler = it->second;
  handler(hdr, pResult);
  return TRUE;
}

void CWnd::NotifyParentCommand(UINT code) {
  const HWND self = m_hWnd;
  auto it = m_reflectMap.find(code);
  if (it != m_reflectMap.end()) {
    auto handler = it->second;
    if (handler()) return;
  }
  if (!IsLive(self)) return;
  CWnd* parent = GetParent();
  if (parent) parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_nID), static_cast<WORD>(code)),
                                  reinterpret_cast<LPARAM>(self));
}

LRESULT CWnd::NotifyParent(UINT code, NMHDR* hdr) {
  NMHDR local;
  if (!hdr) hdr = &local;
  hdr->hwndFrom = m_hWnd;
  hdr->idFrom = m_nID;
  hdr->code = code;
  auto it = m_reflectMap.find(code);
  if (it != m_reflectMap.end()) {
    auto handler = it->second;
    if (handler()) return 0;
  }
  CWnd* parent = GetParent();
  return parent ? parent->SendMessage(WM_NOTIFY, m_nID, reinterpret_cast<LPARAM>(hdr)) : 0;
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void*) {
  UINT_PTR result = 0;
  RunOnUiThread([&] {
    if (!m_hWnd || !m_hook) return;
    auto it = m_timers.find(nIDEvent);
    if (it != m_timers.end()) m_hook->killTimer(it->second);
    // Like the platform the windows were written for, intervals below 10 ms
    // are raised to 10 ms.
    const int qtId = m_hook->startTimer(std::max<UINT>(nElapse, 10), Qt::PreciseTimer);
    if (qtId == 0) {
      m_timers.erase(nIDEvent);
      return;
    }
    m_timers[nIDEvent] = qtId;
    result = nIDEvent == 0 ? 1 : nIDEvent;
  });
  return result;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
  BOOL result = FALSE;
  RunOnUiThread([&] {
    auto it = m_timers.find(nIDEvent);
    if (!m_hWnd || !m_hook || it == m_timers.end()) return;
    m_hook->killTimer(it->second);
    m_timers.erase(it);
    result = TRUE;
  });
  return result;
}

BOOL CWnd::ShowWindow(int nCmdShow) {
  if (!m_widget) return FALSE;
  const BOOL wasVisible = m_widget->isVisible();
  switch (nCmdShow) {
    case SW_HIDE:
      m_widget->hide();
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      if (m_widget->isWindow()) {
        m_widget->showMinimized();
      } else {
        m_widget->show();
      }
      break;
    case SW_SHOWMAXIMIZED:
      if (m_widget->isWindow()) {
        m_widget->showMaximized();
      } else {
        m_widget->show();
      }
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      if (m_widget->isWindow()) {
        m_widget->showNormal();
      } else {
        m_widget->show();
      }
      break;
    default:
      m_widget->show();
      break;
  }
  if (m_widget) {
    if (m_widget->isVisible()) {
      m_dwStyle |= WS_VISIBLE;
    } else {
      m_dwStyle &= ~static_cast<DWORD>(WS_VISIBLE);
    }
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_widget && m_widget->isVisible(); }
BOOL CWnd::IsIconic() const { return m_widget && m_widget->isMinimized(); }

namespace {
// A child's place in its parent's client area, as its widget's place.
QPoint InParentWidget(const QWidget* w, int x, int y) {
  return w->isWindow() ? QPoint(x, y) : QPoint(x, y) + ClientOrigin(w->parentWidget());
}

// A hidden window moved to a new size hears WM_SIZE at once, as on the
// desktop; the toolkit would tell it only when it shows.
void TellHiddenSize(CWnd* wnd, QSize before) {
  QWidget* w = wnd->GetWidget();
  if (!w || w->isVisible() || w->size() == before) return;
  w->setProperty(kSizeTold, w->size());
  DropRetainedDrawing(w);
  DeliverSize(wnd, w, w->size());
}

void NoteInvalidation(QWidget* w, BOOL erase) {
  const int now = w->property(kEraseState).toInt();
  if (erase) {
    SetEraseState(w, kEraseAsked);
  } else if (now == kErasePending) {
    SetEraseState(w, kEraseSkipped);
  }
}
}  // namespace

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL) {
  if (!m_widget) return;
  const QPoint at = InParentWidget(m_widget, x, y);
  const QSize before = m_widget->size();
  m_widget->setGeometry(at.x(), at.y(), std::max(0, nWidth), std::max(0, nHeight));
  TellHiddenSize(this, before);
}

void CWnd::MoveWindow(LPCRECT r, BOOL bRepaint) {
  if (r) MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  if (!m_widget) return FALSE;
  const HWND after = pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr;
  if (!(nFlags & SWP_NOZORDER) && m_widget->isWindow()) {
    if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
      const bool visible = m_widget->isVisible();
      m_widget->setWindowFlag(Qt::WindowStaysOnTopHint, after == HWND_TOPMOST);
      if (after == HWND_TOPMOST) {
        m_dwExStyle |= WS_EX_TOPMOST;
      } else {
        m_dwExStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
      }
      if (visible) m_widget->show();  // changing window flags hides a window
    }
  }
  if (!(nFlags & SWP_NOZORDER) && !m_widget->isWindow()) {
    // A sibling named as the place goes above this window: it is placed
    // just under that sibling.
    CWnd* sibling = after == HWND_TOP || after == HWND_BOTTOM || after == HWND_TOPMOST || after == HWND_NOTOPMOST
                        ? nullptr
                        : FromHandle(after);
    QWidget* under = sibling ? sibling->GetWidget() : nullptr;
    if (after == HWND_BOTTOM) {
      m_widget->lower();
    } else if (under && under != m_widget && under->parentWidget() == m_widget->parentWidget()) {
      m_widget->stackUnder(under);
    } else {
      m_widget->raise();
    }
  }
  if (!(nFlags & SWP_NOMOVE)) m_widget->move(InParentWidget(m_widget, x, y));
  if (!(nFlags & SWP_NOSIZE)) {
    const QSize before = m_widget->size();
    m_widget->resize(std::max(0, cx), std::max(0, cy));
    TellHiddenSize(this, before);
    if (!m_widget) return TRUE;  // the handler destroyed the window
  }
  if (nFlags & SWP_SHOWWINDOW) ShowWindow(SW_SHOW);
  if (nFlags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  return TRUE;
}

BOOL CWnd::IsTopmost() const { return m_widget && (m_widget->windowFlags() & Qt::WindowStaysOnTopHint); }

void CWnd::GetWindowRect(LPRECT r) const {
  if (!r) return;
  if (!m_widget) {
    *r = RECT();
    return;
  }
  const QRect g = m_widget->frameGeometry();
  const QPoint tl = m_widget->isWindow() ? g.topLeft() : m_widget->mapToGlobal(QPoint(0, 0));
  *r = CRect(tl.x(), tl.y(), tl.x() + g.width(), tl.y() + g.height());
}

void CWnd::GetClientRect(LPRECT r) const {
  if (!r) return;
  if (!m_widget) {
    *r = CRect();
    return;
  }
  if (m_widget->property("kitViewportClient").toBool()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(m_widget.data())) {
      *r = CRect(0, 0, area->viewport()->width(), area->viewport()->height());
      return;
    }
  }
  const RECT b = OwnFrameBand(m_widget);
  *r = CRect(0, 0, std::max<LONG>(0, m_widget->width() - b.left - b.right),
             std::max<LONG>(0, m_widget->height() - b.top - b.bottom));
}

void CWnd::ScreenToClient(LPPOINT p) const {
  if (!p || !m_widget) return;
  const QPoint q = m_widget->mapFromGlobal(QPoint(p->x, p->y)) - ClientOrigin(m_widget);
  p->x = q.x();
  p->y = q.y();
}

void CWnd::ScreenToClient(LPRECT r) const {
  if (!r) return;
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ScreenToClient(&a);
  ScreenToClient(&b);
  *r = CRect(a.x, a.y, b.x, b.y);
}

void CWnd::ClientToScreen(LPPOINT p) const {
  if (!p || !m_widget) return;
  const QPoint q = m_widget->mapToGlobal(QPoint(p->x, p->y) + ClientOrigin(m_widget));
  p->x = q.x();
  p->y = q.y();
}

void CWnd::ClientToScreen(LPRECT r) const {
  if (!r) return;
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ClientToScreen(&a);
  ClientToScreen(&b);
  *r = CRect(a.x, a.y, b.x, b.y);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  if (!m_widget) return;
  QRect area;
  QWidget* owner = pAlternateOwner ? pAlternateOwner->GetWidget() : m_widget->parentWidget();
  if (owner && m_widget->isWindow()) {
    area = QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
  } else if (owner) {
    area = owner->rect();
  } else if (QScreen* s = QGuiApplication::primaryScreen()) {
    area = s->availableGeometry();
  }
  if (area.isValid()) m_widget->move(area.center() - QPoint(m_widget->width() / 2, m_widget->height() / 2));
}

void CWnd::SetWidgetText(const QString& text) {
  m_widget->setWindowTitle(text);
  m_widget->setProperty("talvoText", text);
}

QString CWnd::WidgetText() const {
  const QVariant v = m_widget->property("talvoText");
  return v.isValid() ? v.toString() : m_widget->windowTitle();
}

void CWnd::SetWindowText(LPCTSTR lpszString) {
  if (!m_widget) return;
  SetWidgetText(ToQ(lpszString));
  if (m_widget && m_widget->isWindow()) ClassWindowsChanged();
}

void CWnd::GetWindowText(CString& rString) const {
  rString.Empty();
  if (!m_widget) return;
  rString = FromQ(WidgetText());
}

int CWnd::GetWindowText(LPTSTR buf, int nMaxCount) const {
  if (!buf || nMaxCount <= 0) return 0;
  CString s;
  GetWindowText(s);
  const int n = std::min(s.GetLength(), nMaxCount - 1);
  std::memcpy(buf, s.GetString(), static_cast<size_t>(n));
  buf[n] = '\0';
  return n;
}

int CWnd::GetWindowTextLength() const {
  CString s;
  GetWindowText(s);
  return s.GetLength();
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
  if (!m_widget) return FALSE;
  const BOOL wasDisabled = !m_widget->isEnabled();
  m_widget->setEnabled(bEnable != FALSE);
  if (bEnable) {
    m_dwStyle &= ~static_cast<DWORD>(WS_DISABLED);
  } else {
    m_dwStyle |= WS_DISABLED;
  }
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_widget && m_widget->isEnabled(); }

CWnd* CWnd::SetFocus() {
  CWnd* old = GetFocus();
  if (m_widget) m_widget->setFocus(Qt::OtherFocusReason);
  return old;
}

CWnd* CWnd::GetFocus() { return NearestWnd(QApplication::focusWidget()); }

BOOL CWnd::SetForegroundWindow() {
  if (!m_widget) return FALSE;
  m_widget->window()->raise();
  m_widget->window()->activateWindow();
  return TRUE;
}

BOOL CWnd::IsWindow() const { return m_hWnd && IsLive(m_hWnd); }

void CWnd::Invalidate(BOOL bErase) {
  if (!m_widget) return;
  DropRetainedDrawing(m_widget);
  NoteInvalidation(m_widget, bErase);
  m_widget->update();
}

void CWnd::InvalidateRect(LPCRECT r, BOOL bErase) {
  if (!m_widget) return;
  DropRetainedDrawing(m_widget);
  NoteInvalidation(m_widget, bErase);
  if (r) {
    const QPoint o = ClientOrigin(m_widget);
    m_widget->update(QRect(r->left + o.x(), r->top + o.y(), r->right - r->left, r->bottom - r->top));
  } else {
    m_widget->update();
  }
}

void CWnd::UpdateWindow() {
  if (m_widget) m_widget->repaint();
}

void CWnd::RedrawWindow() { UpdateWindow(); }

void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
  m_font = pFont;
  if (m_widget && pFont && pFont->GetSafeHandle()) {
    m_widget->setFont(plat::ui::QFontOf(static_cast<HFONT>(pFont->GetSafeHandle())));
    if (bRedraw) m_widget->update();
  }
}

CFont* CWnd::GetFont() const { return m_font; }

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  HICON old = m_icons[bBigIcon ? 1 : 0];
  m_icons[bBigIcon ? 1 : 0] = hIcon;
  if (m_widget && hIcon && m_widget->isWindow()) m_widget->setWindowIcon(QIcon(QPixmap::fromImage(plat::ui::QImageOf(hIcon))));
  return old;
}

HICON CWnd::GetIcon(BOOL bBigIcon) const { return m_icons[bBigIcon ? 1 : 0]; }

int CWnd::SetWindowRgn(HRGN hRgn, BOOL bRedraw) {
  if (!m_widget) return 0;
  if (m_rgn) ::DeleteObject(m_rgn);
  m_rgn = hRgn;
  if (hRgn) {
    m_widget->setMask(plat::ui::QRegionOf(hRgn));
  } else {
    m_widget->clearMask();
  }
  if (bRedraw) m_widget->update();
  return 1;
}

int CWnd::GetWindowRgn(HRGN hRgn) const {
  if (!m_rgn || !hRgn) return 0;  // ERROR: no region set
  plat::ui::SetRegion(hRgn, plat::ui::QRegionOf(m_rgn));
  return 2;  // SIMPLEREGION or more; callers only test for ERROR
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT) {
  const DWORD old = m_dwStyle;
  m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
  if (m_widget && ((old ^ m_dwStyle) & WS_DISABLED)) m_widget->setEnabled(!(m_dwStyle & WS_DISABLED));
  return old != m_dwStyle;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT) {
  const DWORD old = m_dwExStyle;
  m_dwExStyle = (m_dwExStyle & ~dwRemove) | dwAdd;
  if ((old ^ m_dwExStyle) & WS_EX_TOOLWINDOW) ApplyToolWindow(m_widget, (m_dwExStyle & WS_EX_TOOLWINDOW) != 0);
  return old != m_dwExStyle;
}

LONG_PTR CWnd::GetWindowLong(int nIndex) const {
  switch (nIndex) {
    case GWL_STYLE:
      return static_cast<LONG_PTR>(m_dwStyle);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(m_dwExStyle);
    case GWL_ID:
      return static_cast<LONG_PTR>(m_nID);
    case GWL_USERDATA:
      return m_userData;
    default:
      return 0;
  }
}

LONG_PTR CWnd::SetWindowLong(int nIndex, LONG_PTR value) {
  const LONG_PTR old = GetWindowLong(nIndex);
  switch (nIndex) {
    case GWL_STYLE:
      ModifyStyle(0xFFFFFFFFu, static_cast<DWORD>(value));
      break;
    case GWL_EXSTYLE:
      m_dwExStyle = static_cast<DWORD>(value);
      break;
    case GWL_ID:
      m_nID = static_cast<UINT>(value);
      break;
    case GWL_USERDATA:
      m_userData = value;
      break;
    default:
      return 0;
  }
  return old;
}

int CWnd::SetDlgCtrlID(int nID) {
  const int old = static_cast<int>(m_nID);
  m_nID = static_cast<UINT>(nID);
  return old;
}

CWnd* CWnd::GetParent() const {
  if (!m_widget) return nullptr;
  return NearestWnd(m_widget->parentWidget());
}

CWnd* CWnd::GetTopLevelParent() const {
  if (!m_widget) return nullptr;
  CWnd* w = NearestWnd(m_widget->window());
  QWidget* top = m_widget->window();
  while (top->parentWidget()) {
    top = top->parentWidget()->window();
    if (CWnd* c = WndFromWidget(top)) w = c;
  }
  return w;
}

std::vector<CWnd*> CWnd::GetChildren() const {
  std::vector<CWnd*> out;
  if (!m_widget) return out;
  for (QWidget* c : m_widget->findChildren<QWidget*>()) {
    CWnd* w = WndFromWidget(c);
    if (w && !c->isWindow() && w->GetParent() == this) out.push_back(w);
  }
  return out;
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent) {
  if (!m_widget || !IsUiThread()) return nullptr;
  QWidget* to = pWndNewParent ? pWndNewParent->GetWidget() : nullptr;
  if (pWndNewParent && !to) return nullptr;
  if (to == m_widget || (to && m_widget->isAncestorOf(to))) return nullptr;
  CWnd* old = GetParent();
  // The place in the old parent's client area is kept in the new one's, and
  // a shown window stays shown (the toolkit hides a widget it re-parents).
  const QPoint place = m_widget->isWindow() ? m_widget->pos() : m_widget->pos() - ClientOrigin(m_widget->parentWidget());
  const bool shown = !m_widget->isHidden();
  const Qt::WindowFlags kind = to ? Qt::Widget : Qt::Window;
  m_widget->setParent(to, (m_widget->windowFlags() & ~Qt::WindowType_Mask) | kind);
  m_widget->move(to ? place + ClientOrigin(to) : place);
  if (shown) m_widget->show();
  ClassWindowsChanged();
  return old;
}

void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
    if (CWnd* button = GetDlgItem(id)) button->SendMessage(BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
  }
}

CWnd* CWnd::GetDlgItem(int nID) const {
  for (CWnd* c : GetChildren()) {
    if (static_cast<int>(c->m_nID) == nID) return c;
  }
  return nullptr;
}

BOOL CWnd::IsChild(const CWnd* pWnd) const {
  if (!pWnd || !pWnd->m_widget || !m_widget) return FALSE;
  for (QWidget* w = pWnd->m_widget->parentWidget(); w; w = w->parentWidget()) {
    if (w == m_widget) return TRUE;
    if (w->isWindow()) return FALSE;
  }
  return FALSE;
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString) {
  if (CWnd* c = GetDlgItem(nID)) c->SetWindowText(lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  rString.Empty();
  if (CWnd* c = GetDlgItem(nID)) c->GetWindowText(rString);
  return rString.GetLength();
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
  CString s;
  const bool found = GetDlgItem(nID) != nullptr;
  GetDlgItemText(nID, s);
  s.Trim();
  char* end = nullptr;
  const long long v = std::strtoll(s.GetString(), &end, 10);
  const bool ok = found && !s.IsEmpty() && end && *end == '\0' && (bSigned || v >= 0);
  if (lpTrans) *lpTrans = ok;
  return ok ? static_cast<UINT>(v) : 0;
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
  CString s;
  if (bSigned) {
    s.Format("%d", static_cast<int>(nValue));
  } else {
    s.Format("%u", nValue);
  }
  SetDlgItemText(nID, s);
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { SendDlgItemMessage(nIDButton, BM_SETCHECK, nCheck, 0); }

UINT CWnd::IsDlgButtonChecked(int nIDButton) const {
  CWnd* c = GetDlgItem(nIDButton);
  return c ? static_cast<UINT>(c->SendMessage(BM_GETCHECK)) : 0;
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* c = GetDlgItem(nID);
  return c ? c->SendMessage(message, wParam, lParam) : 0;
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
  return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
  if (bRevert) {
    m_sysMenu.reset();
    return nullptr;
  }
  if (!m_sysMenu) {
    m_sysMenu = std::make_unique<CMenu>();
    m_sysMenu->CreatePopupMenu();
  }
  return m_sysMenu.get();
}

// ---------------------------------------------------------------- free functions

BOOL IsUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hWnd) return FALSE;
  if (auto remote = LookupRemote(hWnd)) return RemotePost(*remote, message, wParam, lParam) ? TRUE : FALSE;
  if (!IsLive(hWnd)) return FALSE;
  Pump* pump = GetPump();
  if (!pump) return FALSE;
  QCoreApplication::postEvent(pump, new PostedEvent(hWnd, message, wParam, lParam));
  return TRUE;
}

namespace {

// Sends to a window of this process; false when it is gone or the wait ran out
// (or the sending thread was asked to stop).
bool SendLocal(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs, LRESULT* result,
               bool waitIfStarted = false) {
  *result = 0;
  if (IsUiThread()) {
    CWnd* wnd = LookupLocal(hWnd);
    if (!wnd) return false;
    *result = Deliver(wnd, message, wParam, lParam);
    return true;
  }
  if (!IsLive(hWnd)) return false;
  auto p = std::make_shared<PendingSend>();
  p->hwnd = hWnd;
  p->msg = message;
  p->wParam = wParam;
  p->lParam = lParam;
  p->waitIfStarted = waitIfStarted;
  if (SendToUi(p, timeoutMs) != WaitEnd::kDone) return false;
  std::lock_guard<std::mutex> lock(p->mu);
  *result = p->result;
  return true;
}

}  // namespace

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hWnd) return 0;
  LRESULT result = 0;
  if (auto remote = LookupRemote(hWnd)) {
    RemoteSend(*remote, nullptr, message, wParam, lParam, INFINITE, &result);
    return result;
  }
  SendLocal(hWnd, message, wParam, lParam, INFINITE, &result);
  return result;
}

LRESULT SendMessageTimeout(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                           DWORD_PTR* lpdwResult) {
  LRESULT result = 0;
  bool ok = false;
  if (hWnd) {
    if (auto remote = LookupRemote(hWnd)) {
      ok = RemoteSend(*remote, nullptr, message, wParam, lParam, uTimeout, &result);
    } else {
      ok = SendLocal(hWnd, message, wParam, lParam, uTimeout, &result, (fuFlags & SMTO_WAITIFSTARTED) != 0);
    }
  }
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(result);
  return ok ? TRUE : FALSE;
}

BOOL IsWindow(HWND hWnd) {
  if (!hWnd) return FALSE;
  if (auto remote = LookupRemote(hWnd)) return RemoteIsWindow(*remote) ? TRUE : FALSE;
  return IsLive(hWnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
  if (auto remote = LookupRemote(hWnd)) {
    bool visible = false;
    return RemoteWindowInfo(*remote, &visible, nullptr) && visible ? TRUE : FALSE;
  }
  CWnd* w = CWnd::FromHandle(hWnd);
  return w ? w->IsWindowVisible() : FALSE;
}

BOOL DestroyWindow(HWND hWnd) {
  CWnd* w = CWnd::FromHandle(hWnd);
  return w ? w->DestroyWindow() : FALSE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  CWnd* w = CWnd::FromHandle(hWnd);
  return w ? w->ShowWindow(nCmdShow) : FALSE;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, void* lpTimerFunc) {
  UINT_PTR result = 0;
  RunOnUiThread([&] {
    if (CWnd* w = LookupLocal(hWnd)) result = w->SetTimer(nIDEvent, uElapse, lpTimerFunc);
  });
  return result;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  BOOL result = FALSE;
  RunOnUiThread([&] {
    if (CWnd* w = LookupLocal(hWnd)) result = w->KillTimer(uIDEvent);
  });
  return result;
}

BOOL SetWindowText(HWND hWnd, LPCTSTR lpString) {
  CWnd* w = CWnd::FromHandle(hWnd);
  if (!w) return FALSE;
  w->SetWindowText(lpString);
  return TRUE;
}

int GetWindowText(HWND hWnd, LPTSTR lpString, int nMaxCount) {
  if (auto remote = LookupRemote(hWnd)) {
    std::string title;
    if (!RemoteWindowInfo(*remote, nullptr, &title)) title.clear();
    if (!lpString || nMaxCount <= 0) return 0;
    const size_t n = std::min(title.size(), static_cast<size_t>(nMaxCount - 1));
    std::memcpy(lpString, title.data(), n);
    lpString[n] = '\0';
    return static_cast<int>(n);
  }
  CWnd* w = CWnd::FromHandle(hWnd);
  if (!w) {
    if (lpString && nMaxCount > 0) lpString[0] = '\0';
    return 0;
  }
  return w->GetWindowText(lpString, nMaxCount);
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
  CWnd* w = CWnd::FromHandle(hDlg);
  CWnd* c = w ? w->GetDlgItem(nIDDlgItem) : nullptr;
  return c ? c->m_hWnd : nullptr;
}

HWND GetParent(HWND hWnd) {
  CWnd* w = LookupLocal(hWnd);
  CWnd* p = w ? w->GetParent() : nullptr;
  return p ? p->m_hWnd : nullptr;
}
