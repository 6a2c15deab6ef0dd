/*
 * Loads pictures from a stream or a file and draws them into device contexts. Both loaders set up
 * an image reader and pass it to Decode, which reads the image and wraps it in a reference-counted
 * Picture. The picture reports its size in HIMETRIC, and Render turns such units back into pixels
 * of the decoded image, using the same fixed dpi in both directions.
 */
#include "platform/ui/OlePicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <limits>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

namespace {

constexpr int kScreenDpi = 96;

class Picture final : public IPicture {
 public:
  explicit Picture(QImage image) : m_image(std::move(image)) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return m_ref.Add(); }
  ULONG Release() override {
    // The count is copied out first, because `m_ref` is gone once the object is deleted.
    const ULONG left = m_ref.Drop();
    if (left == 0) delete this;
    return left;
  }

  HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
    if (!width) return E_POINTER;
    *width = PixelsToHimetric(m_image.width(), kScreenDpi);
    return S_OK;
  }
  HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
    if (!height) return E_POINTER;
    *height = PixelsToHimetric(m_image.height(), kScreenDpi);
    return S_OK;
  }

  HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                 OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT) override {
    CDC* dc = CDC::FromHandle(hdc);
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter) return E_INVALIDARG;
    if (cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0) return S_OK;
    LONG hmHeight = 0;
    get_Height(&hmHeight);
    // Source edges in pixel rows and columns, top-down: HIMETRIC y counts up
    // from the bottom edge.
    const int left = HimetricToPixels(xSrc, kScreenDpi);
    // Edges are rounded one by one, not the width, so neighbouring source strips meet at the same
    // pixel.
    const int right = HimetricToPixels(xSrc + cxSrc, kScreenDpi);
    // For a picture 48 pixels high `hmHeight` is 1270. A source with ySrc 1270 and cySrc -1270
    // gives top 0 and bottom 48, so it is drawn upright; ySrc 0 with cySrc 1270 gives 48 and 0,
    // which mirrors it.
    const int top = HimetricToPixels(hmHeight - ySrc, kScreenDpi);
    const int bottom = HimetricToPixels(hmHeight - (ySrc + cySrc), kScreenDpi);
    bool mirrorX = right < left, mirrorY = bottom < top;
    const QRect source(QPoint(std::min(left, right), std::min(top, bottom)),
                       QSize(std::abs(right - left), std::abs(bottom - top)));
    // A source can round away to nothing: 13 units from 0 are 0.49 pixels, so 0. That draws
    // nothing and still succeeds.
    if (source.isEmpty()) return S_OK;
    // A negative destination size flips the mirroring again, so a negative width on both sides
    // cancels out.
    if (cx < 0) mirrorX = !mirrorX;
    if (cy < 0) mirrorY = !mirrorY;
    QImage part = m_image.copy(source);
    if (mirrorX || mirrorY) part = part.mirrored(mirrorX, mirrorY);
    // With x 10 and cx -4 the target starts at 6 and is 4 wide.
    const QRect target(QPoint(std::min(x, x + cx), std::min(y, y + cy)), QSize(std::abs(cx), std::abs(cy)));
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(target, part);
    painter->restore();
    return S_OK;
  }

 private:
  ~Picture() = default;
  plat::RefCount m_ref;
  QImage m_image;
};

// Leaves `picture` alone on failure; both loaders have set it to null before they call.
HRESULT Decode(QImageReader& reader, IPicture** picture) {
  QImage image = reader.read();
  if (image.isNull()) return E_FAIL;
  *picture = new Picture(std::move(image));
  return S_OK;
}

}  // namespace

int HimetricToPixels(LONG himetric, int dpi) {
  // There are 2540 units to an inch. Halves round away from zero.
  return static_cast<int>(std::lround(static_cast<double>(himetric) * dpi / 2540.0));
}

LONG PixelsToHimetric(int pixels, int dpi) {
  return dpi > 0 ? static_cast<LONG>(std::lround(static_cast<double>(pixels) * 2540.0 / dpi)) : 0;
}

HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL, IPicture** picture) {
  if (!picture) return E_POINTER;
  *picture = nullptr;
  if (!stream) return E_POINTER;
  QByteArray bytes;
  if (size > 0) {
    bytes.resize(size);
    ULONG read = 0;
    if (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(size), &read))) return E_FAIL;
    // The stream may deliver less than was asked for; the unread tail is cut off before decoding.
    bytes.resize(static_cast<qsizetype>(read));
  } else {
    char chunk[16384];
    for (;;) {
      ULONG read = 0;
      if (FAILED(stream->Read(chunk, sizeof chunk, &read))) return E_FAIL;
      // Only a successful read of zero bytes ends the loop; a short read just goes round again.
      if (read == 0) break;
      bytes.append(chunk, static_cast<qsizetype>(read));
    }
  }
  // The buffer reads from `bytes` without copying, so `bytes` has to stay alive until Decode
  // returns.
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return E_FAIL;
  QImageReader reader(&buffer);
  return Decode(reader, picture);
}

HRESULT OleLoadPicturePath(LPCTSTR path, IPicture** picture) {
  if (!picture) return E_POINTER;
  *picture = nullptr;
  if (!path || !*path) return E_FAIL;
  QImageReader reader(plat::ui::FilePath(path));
  return Decode(reader, picture);
}
