// Helpers of the drawing tests: where renders go, and pixels of a child
// control's inner area within a render of its dialog.
#pragma once

#include <QAbstractScrollArea>
#include <QDir>
#include <QImage>
#include <string>

#include "platform/ui/Snapshot.h"
#include "platform/ui/Wnd.h"

namespace drawtest {

// Renders `wnd` to test-artefacts/<name>.png in the build folder and returns
// the picture as written.
inline QImage RenderKept(CWnd* wnd, const char* name) {
  QDir().mkpath(QString::fromUtf8(KIT_ARTEFACTS));
  const std::string path = std::string(KIT_ARTEFACTS) + "/" + name + ".png";
  if (!plat::ui::RenderToPng(wnd, path.c_str())) return QImage();
  return QImage(QString::fromStdString(path));
}

// A point of `ctl`'s client area (the inner area of a list) in `top`'s coordinates.
inline QPoint InTop(CWnd* ctl, CWnd* top, QPoint p) {
  QWidget* w = ctl->GetWidget();
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) w = area->viewport();
  return w->mapTo(top->GetWidget(), p);
}

}  // namespace drawtest
