#include "platform/ui/DropFiles.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/KitInternal.h"
#include "platform/ui/Wnd.h"

struct HDROP__ {
  std::vector<std::string> files;  // GBK
  POINT pt{0, 0};
  bool inClient = true;
};

namespace {

std::mutex& Mu() {
  static std::mutex mu;
  return mu;
}

std::set<HDROP>& Live() {
  static std::set<HDROP> live;
  return live;
}

bool Known(HDROP h) {
  std::lock_guard<std::mutex> lock(Mu());
  return Live().count(h) != 0;
}

std::vector<std::string> LocalFiles(const QMimeData* mime) {
  std::vector<std::string> files;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    files.push_back(std::string(plat::ui::detail::FromQ(url.toLocalFile())));
  }
  return files;
}

// Lives as a child of the accepting window's widget. Files dropped on any
// widget inside the window (an edit would take them as text) go to the
// window, which is where the windows expect a drop (an edit inside a chat
// window must not swallow a file as its path text); other drags are left to
// the widgets.
class DropTarget : public QObject {
 public:
  DropTarget(QWidget* widget, HWND hwnd) : QObject(widget), widget_(widget), hwnd_(hwnd) {
    setObjectName(QStringLiteral("kit-drop-target"));
    widget->setAcceptDrops(true);
    Watch(widget);
  }
  ~DropTarget() override {
    for (const QPointer<QObject>& o : watched_) {
      if (o) o->removeEventFilter(this);
    }
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(e)->child();
      if (child->isWidgetType()) Watch(static_cast<QWidget*>(child));
      return false;
    }
    const bool drag = e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove;
    if (!drag && e->type() != QEvent::Drop) return false;
    auto* de = static_cast<QDropEvent*>(e);
    auto files = LocalFiles(de->mimeData());
    if (files.empty()) {
      if (o != widget_) return false;  // a text drag for an inner widget
      de->ignore();
      return true;
    }
    de->acceptProposedAction();
    if (drag) return true;
    auto* drop = new HDROP__;
    drop->files = std::move(files);
    const QPoint p = static_cast<QWidget*>(o)->mapTo(widget_, de->position().toPoint());
    drop->pt = POINT{p.x(), p.y()};
    drop->inClient = widget_->rect().contains(p);
    {
      std::lock_guard<std::mutex> lock(Mu());
      Live().insert(drop);
    }
    ::SendMessage(hwnd_, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    DragFinish(drop);  // nothing when the handler freed it already
    return true;
  }

 private:
  void Watch(QWidget* w) {
    w->installEventFilter(this);
    // Inner widgets get file drags offered so that they reach this filter.
    if (w != widget_.data() && !w->acceptDrops()) w->setAcceptDrops(true);
    watched_.push_back(w);
    for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) Watch(c);
  }
  QPointer<QWidget> widget_;
  HWND hwnd_;
  std::vector<QPointer<QObject>> watched_;
};

}  // namespace

void DragAcceptFiles(HWND hWnd, BOOL fAccept) {
  CWnd* wnd = CWnd::FromHandle(hWnd);
  QWidget* w = wnd ? wnd->GetWidget() : nullptr;
  if (!w) return;
  auto* existing = w->findChild<DropTarget*>(QStringLiteral("kit-drop-target"), Qt::FindDirectChildrenOnly);
  if (fAccept) {
    if (!existing) new DropTarget(w, hWnd);
  } else if (existing) {
    delete existing;
    w->setAcceptDrops(false);
  }
}

UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch) {
  if (!Known(hDrop)) return 0;
  if (iFile == 0xFFFFFFFFu) return static_cast<UINT>(hDrop->files.size());
  if (iFile >= hDrop->files.size()) return 0;
  const std::string& f = hDrop->files[iFile];
  if (!lpszFile) return static_cast<UINT>(f.size());
  if (cch == 0) return 0;
  const size_t n = std::min<size_t>(f.size(), cch - 1);
  std::memcpy(lpszFile, f.data(), n);
  lpszFile[n] = '\0';
  return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP hDrop, POINT* ppt) {
  if (!Known(hDrop) || !ppt) return FALSE;
  *ppt = hDrop->pt;
  return hDrop->inClient ? TRUE : FALSE;
}

void DragFinish(HDROP hDrop) {
  {
    std::lock_guard<std::mutex> lock(Mu());
    if (!Live().erase(hDrop)) return;
  }
  delete hDrop;
}

bool plat::ui::IsLiveDrop(HDROP hDrop) { return Known(hDrop); }
