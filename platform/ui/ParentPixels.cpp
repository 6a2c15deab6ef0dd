#include "platform/ui/ParentPixels.h"

#include <QPainter>
#include <QWidget>

namespace plat::ui {

QImage ParentPixelsUnder(CWnd* child) {
  QWidget* cw = child && child->IsWindow() ? child->GetWidget() : nullptr;
  QWidget* pw = cw ? cw->parentWidget() : nullptr;
  if (!pw || cw->width() <= 0 || cw->height() <= 0) return QImage();
  const QRect area(cw->mapTo(pw, QPoint(0, 0)), cw->size());
  QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
  // Where the parent paints nothing, its window colour stands, as on screen.
  image.fill(pw->palette().color(pw->backgroundRole()));
  // Without DrawChildren: neither the child itself nor its siblings, only
  // what the parent draws. Rendered onto the image itself rather than through
  // a painter of ours, so the parent's own painters open on it one by one.
  pw->render(&image, QPoint(0, 0), QRegion(area), QWidget::DrawWindowBackground);
  return image;
}

BOOL DrawParentPixelsUnder(CWnd* child, CDC* dc, int x, int y) {
  QPainter* p = dc ? dc->Painter() : nullptr;
  if (!p) return FALSE;
  const QImage image = ParentPixelsUnder(child);
  if (image.isNull()) return FALSE;
  p->save();
  p->setCompositionMode(QPainter::CompositionMode_Source);
  p->drawImage(QPoint(x, y), image);
  p->restore();
  return TRUE;
}

}  // namespace plat::ui
