/*
 * Answers how long ago the user last gave input, as a tick value. GetLastInputInfo takes the first
 * source that has an answer: a tick set for tests, then the X server's idle time, then a filter on
 * the application object that notes the tick of the program's own key and mouse events. That
 * filter is created only when a call first gets as far as needing it.
 */
#include "platform/ui/LastInput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>

#include "platform/core/Tick.h"

#if defined(TALVO_HAVE_XSS) && QT_CONFIG(xcb)
#define TALVO_USE_XSS 1
#endif

namespace {

std::optional<DWORD> g_testTick;

// Watches the program's own key and mouse events; installed on first use.
class InputWatch : public QObject {
 public:
  // Starting at the current tick makes input from before the filter existed count as happening
  // now.
  InputWatch() : m_last(plat::TickCount()) {}
  DWORD Last() const { return m_last; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
      case QEvent::Wheel:
        m_last = plat::TickCount();
        break;
      default:
        break;
    }
    // The base class returns false, so the watched events still reach their targets.
    return QObject::eventFilter(watched, event);
  }

 private:
  DWORD m_last;
};

InputWatch* Watch() {
  static InputWatch* watch = nullptr;
  if (!watch && QCoreApplication::instance()) {
    watch = new InputWatch;
    watch->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
  }
  return watch;
}

#if defined(TALVO_USE_XSS)
// The X server's idle time in milliseconds, when the program runs on X11
// (at the end of the file: the X headers' macros clash with Qt's names).
bool ScreenIdle(unsigned long* idle);
#endif

}  // namespace

BOOL GetLastInputInfo(PLASTINPUTINFO plii) {
  // The caller must set cbSize beforehand; on a mismatch nothing is written.
  if (!plii || plii->cbSize != sizeof(LASTINPUTINFO)) return FALSE;
  if (g_testTick) {
    plii->dwTime = *g_testTick;
    return TRUE;
  }
#if defined(TALVO_USE_XSS)
  unsigned long idle = 0;
  if (ScreenIdle(&idle)) {
    // Unsigned subtraction may wrap: tick 100 with idle 300 gives 4294967096, and a caller's DWORD
    // difference from 100 is still 300.
    plii->dwTime = plat::TickCount() - static_cast<DWORD>(idle);
    return TRUE;
  }
#endif
  InputWatch* watch = Watch();
  // Without an application object there is no filter, and the current tick is reported, meaning no
  // idle time.
  plii->dwTime = watch ? watch->Last() : plat::TickCount();
  return TRUE;
}

namespace plat::ui {
// Passing nullopt brings the real sources back.
void SetLastInputTickForTest(std::optional<DWORD> tick) { g_testTick = tick; }
}  // namespace plat::ui

#if defined(TALVO_USE_XSS)
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {
bool ScreenIdle(unsigned long* idle) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return false;
  int eventBase = 0;
  int errorBase = 0;
  // On every failure path *idle stays unwritten and the caller falls back to the event filter.
  if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) return false;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return false;
  const bool ok = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0;
  if (ok) *idle = info->idle;
  XFree(info);
  return ok;
}
}  // namespace
#endif
