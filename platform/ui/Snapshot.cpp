/*
 * Grabs a window's widget into an image, applies the window's layered attributes to it and can
 * write the result as PNG.
 */
#include "platform/ui/Snapshot.h"

#include <QImageWriter>
#include <QPixmap>

#include "platform/ui/Gdi.h"
#include "platform/ui/OwnerDraw.h"

namespace plat::ui {

QImage RenderToImage(CWnd* wnd) {
  QWidget* w = wnd && wnd->IsWindow() ? wnd->GetWidget() : nullptr;
  if (!w) return QImage();
  w->ensurePolished();
  QImage image = w->grab().toImage();
  ApplyLayeredAttributes(wnd, &image);
  return image;
}

bool RenderToPng(CWnd* wnd, LPCTSTR path) {
  const QImage image = RenderToImage(wnd);
  // A null image ends here, before any file is opened.
  if (image.isNull() || !path) return false;
  QImageWriter writer(FilePath(path), "png");
  return writer.write(image);
}

}  // namespace plat::ui
