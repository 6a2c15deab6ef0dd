#include "platform/ui/DropFiles.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QObject>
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

// Lives as a child of the accepting window's widget.
class DropTarget : public QObject {
 public:
  DropTarget(QWidget* widget, HWND hwnd) : QObject(widget), widget_(widget), hwnd_(hwnd) {
    setObjectName(QStringLiteral("kit-drop-target"));
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
  }
  ~DropTarget() override {
    if (widget_) widget_->removeEventFilter(this);
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != widget_) return false;
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
      auto* de = static_cast<QDropEvent*>(e);
      if (LocalFiles(de->mimeData()).empty()) {
        de->ignore();
      } else {
        de->acceptProposedAction();
      }
      return true;
    }
    if (e->type() == QEvent::Drop) {
      auto* de = static_cast<QDropEvent*>(e);
      auto files = LocalFiles(de->mimeData());
      if (files.empty()) {
        de->ignore();
        return true;
      }
      de->acceptProposedAction();
      auto* drop = new HDROP__;
      drop->files = std::move(files);
      const QPoint p = de->position().toPoint();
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
    return false;
  }

 private:
  QWidget* widget_;
  HWND hwnd_;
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
