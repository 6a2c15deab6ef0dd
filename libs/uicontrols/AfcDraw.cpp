/*
 * Draws pictures onto device contexts with one colour left out, cuts window regions from bitmaps,
 * and plays sound resources. Both AFCStretchImage overloads put their bitmap into a memory context
 * and pass it to AFCStretchBlt, which gets the stretched source from ColourImage, clears the key
 * pixels and paints the rest through the target's painter. AFCBmpToRgn works on the bitmap's
 * pixels directly and hands a new region to its caller. No state is kept between calls, so bitmaps
 * selected into a context here are taken out again before returning.
 */
#include "libs/uicontrols/AfcDraw.h"

#include <QImage>
#include <QRegion>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/media/PlaySound.h"
#include "platform/core/GbkText.h"
#include "platform/ui/Dib.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"

int AFCMessage(UINT stringId, HINSTANCE module, LPCTSTR caption, UINT type, HWND parent) {
  std::string text;
  plat::ui::LoadStringResource(module, stringId, text);
  return ::MessageBox(parent, text.c_str(), caption, type);
}

int AFCMessage(LPCTSTR text, LPCTSTR caption, UINT type, HWND parent) {
  return ::MessageBox(parent, text, caption, type);
}

namespace {

// The source part as a colour image of width x height, stretched pixel for
// pixel (no smoothing, so the key colour survives the stretch). A memory
// context is read straight from its bitmap; any other context is copied
// through the kit.
QImage ColourImage(CDC* target, int width, int height, CDC* source, int srcX, int srcY, int srcWidth,
                   int srcHeight) {
  // A null image is the one failure signal of this helper; AFCStretchBlt then paints nothing.
  if (!source || !source->GetSafeHdc() || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) {
    return QImage();
  }
  CBitmap* selected = source->GetCurrentBitmap();
  HBITMAP bitmap = selected ? static_cast<HBITMAP>(*selected) : nullptr;
  const CPoint origin = source->GetViewportOrg();
  // The direct read takes srcX and srcY as bitmap coordinates, which holds only while the source's
  // viewport origin is (0, 0). A shifted origin or a monochrome bitmap goes through StretchBlt
  // below instead.
  if (bitmap && !bitmap->monochrome && origin.x == 0 && origin.y == 0) {
    QImage part = bitmap->image.copy(srcX, srcY, srcWidth, srcHeight);
    if (part.size() != QSize(width, height)) {
      part = part.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    return part.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  CDC work;
  work.CreateCompatibleDC(target);
  CBitmap colour;
  if (!colour.CreateBitmap(width, height, 1, 32, nullptr)) return QImage();
  CBitmap* old = work.SelectObject(&colour);
  work.SetStretchBltMode(COLORONCOLOR);
  const bool copied = work.StretchBlt(0, 0, width, height, source, srcX, srcY, srcWidth, srcHeight, SRCCOPY);
  // The bitmap has to leave the context before it is read and destroyed: `colour` is declared
  // after `work`, so it is destroyed first.
  work.SelectObject(old);
  if (!copied) return QImage();
  return static_cast<HBITMAP>(colour)->image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

// A missing target, an empty rectangle or an unreadable source is not reported: the result is true
// on every path. With a valid target the background colour still turns white even when nothing was
// painted.
bool AFCStretchBlt(CDC* target, int x, int y, int width, int height, CDC* source, int srcX, int srcY,
                   int srcWidth, int srcHeight, COLORREF transparent) {
  if (!target || !target->GetSafeHdc()) return true;
  QImage part = ColourImage(target, width, height, source, srcX, srcY, srcWidth, srcHeight);
  if (!part.isNull()) {
    // Key pixels let the target show through; every other pixel replaces the
    // target's, whatever alpha the source carried.
    const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent)) & 0xFFFFFFu;
    for (int row = 0; row < part.height(); ++row) {
      auto* px = reinterpret_cast<QRgb*>(part.scanLine(row));
      for (int col = 0; col < part.width(); ++col) {
        // With the key RGB(255, 0, 255), the pixel 0xFFFF00FF becomes 0, which is fully
        // transparent in premultiplied form, and 0x80402010 becomes 0xFF402010, fully opaque.
        // SourceOver then skips the first and overwrites the target with the second.
        px[col] = ((px[col] & 0xFFFFFFu) == key) ? 0u : (px[col] | 0xFF000000u);
      }
    }
    if (QPainter* p = target->Painter()) {
      p->save();
      p->setCompositionMode(QPainter::CompositionMode_SourceOver);
      p->drawImage(QPoint(x, y), part);
      p->restore();
    }
  }
  // The masks leave the target with a white background; its text colour is
  // restored after the black one they use.
  const COLORREF text = target->GetTextColor();
  target->SetBkColor(RGB(255, 255, 255));
  target->SetTextColor(text);
  return true;
}

bool AFCStretchImage(CDC* target, int x, int y, int width, int height, HBITMAP bitmap, int srcX, int srcY,
                     int srcWidth, int srcHeight, COLORREF transparent) {
  CDC memory;
  memory.CreateCompatibleDC(target);
  CBitmap* old = memory.SelectObject(CBitmap::FromHandle(bitmap));
  const bool result =
      AFCStretchBlt(target, x, y, width, height, &memory, srcX, srcY, srcWidth, srcHeight, transparent);
  // The caller's bitmap is deselected before the memory context goes out of scope; the caller
  // keeps ownership of it.
  memory.SelectObject(old);
  return result;
}

bool AFCStretchImage(CDC* target, int x, int y, int width, int height, ATL::CImage* image, int srcX, int srcY,
                     int srcWidth, int srcHeight, COLORREF transparent, bool /*flag*/) {
  // A missing picture counts as success, and the result of the stretch is not passed on either.
  if (!image || image->IsNull()) return true;
  HDC dc = image->GetDC();
  AFCStretchBlt(target, x, y, width, height, CDC::FromHandle(dc), srcX, srcY, srcWidth, srcHeight, transparent);
  // Pairs with the GetDC above; without it the image would keep its cached context, with the
  // bitmap selected, until Destroy.
  image->ReleaseDC();
  return true;
}

// Finds the file behind the resource, reads it whole and passes the bytes on as an in-memory
// sound. True means the bytes were handed over; the result of PlaySound itself is not looked at.
bool AFCPlaySound(HINSTANCE module, LPCTSTR name) {
  if (!name) return false;
  std::string path;
  if (!plat::ui::FindResourceFile(module, plat::ui::ResourceType::Sound, name, path)) return false;
  std::string native;
  // The path is GBK text and has to become UTF-8 before the stream opens it.
  if (!plat::GbkToUtf8(path, native)) return false;
  std::ifstream in(native, std::ios::binary);
  if (!in) return false;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return false;
  // The sound layer copies the image before it returns.
  PlaySound(bytes.data(), nullptr, SND_MEMORY | SND_ASYNC);
  return true;
}

// Scans the bitmap row by row, collects the runs of pixels outside the key range as rectangles one
// pixel high, and merges them into a region in batches. The caller owns the result. A bitmap made
// up wholly of key pixels gives an empty region, not null.
HRGN AFCBmpToRgn(HBITMAP bitmap, COLORREF colour, COLORREF tolerance) {
  if (!bitmap) return nullptr;
  const int lo[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
  // The cap keeps the upper bound inside a byte: a channel of 250 with tolerance 10 matches 250 to
  // 255.
  const int hi[3] = {std::min(255, lo[0] + GetRValue(tolerance)), std::min(255, lo[1] + GetGValue(tolerance)),
                     std::min(255, lo[2] + GetBValue(tolerance))};
  const QImage image = bitmap->image.convertToFormat(QImage::Format_RGB32);
  // Each channel of the pixel is compared with the same channel of the key.
  auto transparent = [&](QRgb p) {
    return qRed(p) >= lo[0] && qRed(p) <= hi[0] && qGreen(p) >= lo[1] && qGreen(p) <= hi[1] && qBlue(p) >= lo[2] &&
           qBlue(p) <= hi[2];
  };
  QRegion result;
  std::vector<QRect> runs;
  runs.reserve(2000);
  auto flush = [&] {
    if (runs.empty()) return;
    QRegion part;
    // QRegion::setRects needs rectangles that do not overlap, sorted by top and then left. The
    // scan below yields them in that order, so keep it if the loops change.
    part.setRects(runs.data(), static_cast<int>(runs.size()));
    result += part;
    runs.clear();
  };
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int x = 0;
    while (x < image.width()) {
      while (x < image.width() && transparent(row[x])) ++x;
      const int start = x;
      while (x < image.width() && !transparent(row[x])) ++x;
      // In a row of 10 pixels with keys at 0 to 2 and 7 to 9, start is 3 and x stops at 7, giving
      // a run 4 wide. The next pass skips the trailing keys to the row's end, where x equals start
      // and nothing is added.
      if (x > start) runs.emplace_back(start, y, x - start, 1);
      if (runs.size() == 2000) flush();
    }
  }
  // Adds the last batch, which is normally short of 2000 runs.
  flush();
  auto* region = new HRGN__;
  region->region = result;
  return region;
}

int AFCIsVistaOrWin7() { return 0; }
