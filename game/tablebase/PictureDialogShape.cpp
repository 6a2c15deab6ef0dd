/*
 * Loads a skin picture as 32-bit RGB, paints it as a window's background and cuts the window's
 * shape from the same pixels. The functions share no state: the caller keeps the loaded picture,
 * hands it to the other two and deletes it when done.
 */
#include "game/tablebase/PictureDialogShape.h"

#include <QPainter>

#include "platform/core/GbkText.h"
#include "platform/ui/Gdi.h"

namespace tablekit {

namespace {
constexpr int kCornerSquare = 20;
constexpr QRgb kMagenta = 0xFF00FF;
}  // namespace

QImage* LoadSkinPicture(const std::string& path) {
  auto* img = new QImage;
  if (!img->load(plat::GbkToQString(path))) {
    delete img;
    return nullptr;
  }
  *img = img->convertToFormat(QImage::Format_RGB32);
  return img;
}

void DrawPictureBackground(CDC* dc, const QImage& picture) {
  if (!dc || picture.isNull()) return;
  // Composed off-screen at the picture's size, then copied in one piece.
  CDC mem;
  CBitmap bmp;
  if (!mem.CreateCompatibleDC(dc) || !bmp.CreateCompatibleBitmap(dc, picture.width(), picture.height())) return;
  CBitmap* old = mem.SelectObject(&bmp);
  if (QPainter* p = mem.Painter()) p->drawImage(0, 0, picture);
  dc->BitBlt(0, 0, picture.width(), picture.height(), &mem, 0, 0, SRCCOPY);
  mem.SelectObject(old);
}

void CutMagentaCorners(CWnd* wnd, const QImage& picture) {
  if (!wnd || picture.isNull()) return;
  // A picture under 20 pixels wide or high gives corner squares that overlap or start below zero;
  // the intersection with the picture's rectangle keeps pixel() inside the image.
  const int w = picture.width(), h = picture.height();
  CRgn rgn;
  rgn.CreateRectRgn(0, 0, w, h);
  const QRect corners[4] = {QRect(0, 0, kCornerSquare, kCornerSquare), QRect(w - kCornerSquare, 0, kCornerSquare, kCornerSquare),
                            QRect(0, h - kCornerSquare, kCornerSquare, kCornerSquare),
                            QRect(w - kCornerSquare, h - kCornerSquare, kCornerSquare, kCornerSquare)};
  for (const QRect& c : corners) {
    const QRect area = c.intersected(picture.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
      int x = area.left();
      while (x <= area.right()) {
        // The mask drops the alpha byte, which pixel() returns as 0xFF for RGB32.
        if ((picture.pixel(x, y) & 0xFFFFFF) != kMagenta) {
          ++x;
          continue;
        }
        const int start = x;
        while (x <= area.right() && (picture.pixel(x, y) & 0xFFFFFF) == kMagenta) ++x;
        CRgn run;
        // The right and bottom edges are exclusive: magenta at x 0 to 4 in row 2 becomes the
        // rectangle (0, 2, 5, 3).
        run.CreateRectRgn(start, y, x, y + 1);
        rgn.CombineRgn(&rgn, &run, RGN_DIFF);
      }
    }
  }
  // The window owns the region after this call, so Detach keeps rgn's destructor from deleting it.
  wnd->SetWindowRgn(static_cast<HRGN>(rgn.Detach()), TRUE);
}

}  // namespace tablekit
