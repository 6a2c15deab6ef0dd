#include "platform/ui/WindowPicture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <mutex>
#include <unordered_map>

#include "platform/ui/KitInternal.h"

namespace plat::ui {
namespace {

struct Entry {
  QSize outer;
  QImage picture;
  bool repaintQueued = false;  // one queued repaint serves any number of pictures
};

struct Table {
  std::mutex mu;
  std::unordered_map<HWND, Entry> entries;
};

Table& Pictures() {
  static Table* t = new Table;  // process lifetime: asked from any thread until the end
  return *t;
}

// UI thread: the queued repaint of a window that was handed a picture.
void Repaint(HWND h) {
  Table& t = Pictures();
  {
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.entries.find(h);
    if (it == t.entries.end()) return;
    it->second.repaintQueued = false;
  }
  CWnd* wnd = detail::LookupLocal(h);
  QWidget* widget = wnd ? wnd->GetWidget() : nullptr;
  if (!widget) {
    // Destroyed between the hand-over and now: nothing is kept for it.
    std::lock_guard<std::mutex> lock(t.mu);
    t.entries.erase(h);
    return;
  }
  widget->update();
}

// Keeps the window's outer size; a picture of another size would cover the
// window wrongly, so it goes and the window paints itself until the next one.
void RecordSize(HWND h, const QSize& outer, bool dropOnChange) {
  Table& t = Pictures();
  std::lock_guard<std::mutex> lock(t.mu);
  Entry& entry = t.entries[h];
  if (dropOnChange && entry.outer != outer) entry.picture = QImage();
  entry.outer = outer;
}

// Lives as a child of the window's widget, on the UI thread: keeps the size
// entry current and draws the held picture after the window's own painting.
class Tracker : public QObject {
 public:
  Tracker(HWND h, QWidget* widget) : QObject(widget), m_hwnd(h), m_widget(widget) {
    Record(/*sizeChanged=*/false);
    widget->installEventFilter(this);
  }

  ~Tracker() override {
    Table& t = Pictures();
    std::lock_guard<std::mutex> lock(t.mu);
    t.entries.erase(m_hwnd);
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != m_widget) return false;
    switch (e->type()) {
      case QEvent::Resize:
        Record(/*sizeChanged=*/true);
        return false;
      case QEvent::Show:
        // A top-level window's frame may come with showing; its client area,
        // where a picture goes, stays as it was.
        Record(/*sizeChanged=*/false);
        return false;
      case QEvent::Paint:
        return PaintOver(e);
      default:
        return false;
    }
  }

 private:
  void Record(bool sizeChanged) { RecordSize(m_hwnd, m_widget->frameGeometry().size(), sizeChanged); }

  // The window paints first (the rest of the filters and the widget get the
  // same event), then the picture goes over it, as a blit onto the window
  // after its own paint would.
  bool PaintOver(QEvent* e) {
    if (m_inPaint) return false;
    const QImage picture = HeldWindowPicture(m_hwnd);
    if (picture.isNull()) return false;
    m_inPaint = true;
    QCoreApplication::sendEvent(m_widget, e);
    m_inPaint = false;
    if (m_widget) {
      QPainter painter(m_widget);
      if (painter.isActive()) painter.drawImage(QPoint(0, 0), picture);
    }
    return true;
  }

  const HWND m_hwnd;
  QPointer<QWidget> m_widget;
  bool m_inPaint = false;
};

}  // namespace

bool GetWindowOuterSize(HWND hWnd, SIZE* size) {
  if (!hWnd || !size || !detail::IsLive(hWnd)) return false;
  // A hidden window gets no resize events until it is shown: on the UI
  // thread the widget itself is asked, and the table brought up to date.
  if (IsUiThread()) {
    CWnd* wnd = detail::LookupLocal(hWnd);
    if (QWidget* widget = wnd ? wnd->GetWidget() : nullptr) {
      RecordSize(hWnd, widget->frameGeometry().size(), /*dropOnChange=*/true);
    }
  }
  Table& t = Pictures();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.entries.find(hWnd);
  if (it == t.entries.end()) return false;
  size->cx = it->second.outer.width();
  size->cy = it->second.outer.height();
  return true;
}

bool ShowWindowPicture(HWND hWnd, const QImage& picture) {
  if (!hWnd || picture.isNull()) return false;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  bool queue = false;
  {
    Table& t = Pictures();
    std::lock_guard<std::mutex> lock(t.mu);
    // Checked under the table's lock: a window whose tracker has already
    // dropped its entry is not given a new one.
    auto it = t.entries.find(hWnd);
    if (it == t.entries.end()) return false;
    if (!detail::IsLive(hWnd)) {
      t.entries.erase(it);  // its widget may linger a moment; its picture does not
      return false;
    }
    it->second.picture = picture;
    queue = !it->second.repaintQueued;
    it->second.repaintQueued = true;
  }
  if (queue) QMetaObject::invokeMethod(app, [hWnd] { Repaint(hWnd); }, Qt::QueuedConnection);
  return true;
}

void ClearWindowPicture(HWND hWnd) {
  bool had = false;
  {
    Table& t = Pictures();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.entries.find(hWnd);
    if (it == t.entries.end() || it->second.picture.isNull()) return;
    it->second.picture = QImage();
    had = !it->second.repaintQueued;
    it->second.repaintQueued = true;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (had && app) QMetaObject::invokeMethod(app, [hWnd] { Repaint(hWnd); }, Qt::QueuedConnection);
}

QImage HeldWindowPicture(HWND hWnd) {
  Table& t = Pictures();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.entries.find(hWnd);
  if (it == t.entries.end()) return QImage();
  if (!detail::IsLive(hWnd)) {
    t.entries.erase(it);
    return QImage();
  }
  return it->second.picture;
}

namespace detail {
void TrackWindow(HWND hWnd, QWidget* widget) {
  if (hWnd && widget) new Tracker(hWnd, widget);  // a child of the widget, deleted with it
}
}  // namespace detail

}  // namespace plat::ui
