// Renders of the plug-in's control tests: kept under test-artefacts/ in the
// build folder, so a person can look at them.
#pragma once

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <functional>
#include <string>

#include "platform/ui/Snapshot.h"

namespace sallivo_test {

inline QImage RenderKept(CWnd* wnd, const char* name) {
  QDir().mkpath(QString::fromUtf8(SALLIVO_ARTEFACTS));
  const std::string path = std::string(SALLIVO_ARTEFACTS) + "/" + name + ".png";
  if (!plat::ui::RenderToPng(wnd, path.c_str())) return QImage();
  return QImage(QString::fromStdString(path));
}

inline std::string ArtefactPath(const char* name) { return std::string(SALLIVO_ARTEFACTS) + "/" + name; }

// Runs `look` when the next event of `type` reaches a widget, before anyone
// hears it: what a person's gesture shows half way (a button still held, a
// key still down). Once only; UI thread.
class BeforeEvent : public QObject {
 public:
  BeforeEvent(QEvent::Type type, std::function<void()> look) : BeforeEvent([type](const QEvent* e) { return e->type() == type; }, std::move(look)) {}
  // The same for the first event `match` accepts.
  BeforeEvent(std::function<bool(const QEvent*)> match, std::function<void()> look)
      : match_(std::move(match)), look_(std::move(look)) {
    qApp->installEventFilter(this);
  }
  ~BeforeEvent() override { qApp->removeEventFilter(this); }
  bool Seen() const { return !look_; }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (look_ && match_(e)) {
      auto look = std::move(look_);
      look_ = nullptr;
      look();
    }
    return false;
  }

 private:
  std::function<bool(const QEvent*)> match_;
  std::function<void()> look_;
};

}  // namespace sallivo_test
