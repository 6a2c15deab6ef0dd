// Shared pieces of Tableskin's tests: renders kept under test-artefacts/
// tableskin/, a parent window painted one colour, strips drawn to order.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <string>

#include "platform/ui/Dc.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Wnd.h"
#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"

namespace skintest {

// Renders the window and keeps the picture as test-artefacts/tableskin/<name>.
inline QImage RenderAndKeep(CWnd* wnd, const char* name) {
  const QImage image = plat::ui::RenderToImage(wnd);
  const std::string path = testing_support::ArtefactPath("tableskin", name);
  if (!path.empty()) image.save(QString::fromStdString(path));
  return image;
}

inline QRgb Rgb(QRgb p) { return p & 0xFFFFFF; }

// A top-level window whose client area is one colour.
class PaintedWnd : public CWnd {
 public:
  explicit PaintedWnd(COLORREF colour) : m_colour(colour) {}

 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, m_colour);
  }

 private:
  COLORREF m_colour;
};

// A strip of five frames of w x h, frame i filled with colours[i], with the
// top-left 4 x 4 pixels of every frame magenta. Saved as BMP at `path`.
inline bool WriteStrip(const std::string& path, int w, int h, const QRgb colours[5]) {
  QImage img(w * 5, h, QImage::Format_RGB32);
  for (int i = 0; i < 5; ++i)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.setPixel(i * w + x, y, (x < 4 && y < 4) ? 0xFFFF00FF : colours[i]);
  return img.save(QString::fromStdString(path), "BMP");
}

}  // namespace skintest
