/*
 * Builds Win32-style drawing objects on Qt: a handle points to a struct holding a QImage, QFont,
 * QRegion or colour data, and the wrapper classes create, own and release the drawing handles. A
 * Create or Load call fills an empty wrapper; Detach hands the handle on, and DeleteObject or the
 * destructor frees it. Bitmaps are the exception: one still selected into a device context is
 * parked in a shared set and deleted when the last context releases it. Stock objects come from
 * one locked table and outlive every wrapper. Text arrives as GBK and is decoded before Qt sees
 * it.
 */
#include "platform/ui/Gdi.h"

#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/Resources.h"

namespace plat::ui {

QColor QColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Alpha is dropped, since a COLORREF has three channels; going back through QColorOf gives an
// opaque colour.
COLORREF ColorRefOf(const QColor& c) {
  return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

QString FilePath(LPCTSTR gbkPath) {
  if (!gbkPath) return QString();
  // Decoding first keeps a 0x5C that is the second byte of a character out of
  // the way: only real backslashes are left.
  QString path = plat::GbkToQString(gbkPath);
  if (!path.contains(QLatin1Char('\\'))) return path;
  // A path written the desktop's way: rooted ones (under the data root when
  // they start with a backslash, absolute with a slash) go through the
  // system's one path mapping; relative ones stay relative to the working
  // folder, with slashes for separators.
  if (path.startsWith(QLatin1Char('\\')) || path.startsWith(QLatin1Char('/'))) {
    std::string native;
    // A rooted path that NativePath turns down falls through to the plain replacement of
    // separators below.
    if (plat::NativePath(gbkPath, native)) return QString::fromUtf8(native.c_str());
  }
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return path;
}

namespace {

// Faces the windows ask for that this machine does not have (the classic
// Chinese and Western faces) are matched by the font that carries the
// characters; the CJK face is listed as a substitute so
// that Chinese text never falls to a font without it.
void AddSubstitutes(const QString& family) {
  static const QStringList fallbacks = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                        QStringLiteral("DejaVu Sans")};
  // Qt keeps substitutions per family for the whole application, so the list is added the first
  // time a face is seen. A face that already has substitutes keeps them unchanged.
  if (QFont::substitutes(family).isEmpty()) QFont::insertSubstitutions(family, fallbacks);
}

QFont MakeQFont(const LOGFONT& lf) {
  // The name may fill all 32 bytes with no terminator, so its length is bounded by the array
  // instead of being read up to a zero.
  QString face = plat::GbkToQString(std::string(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof(lf.lfFaceName))));
  if (face.isEmpty()) face = QStringLiteral("WenQuanYi Micro Hei");
  AddSubstitutes(face);
  QFont f(face);
  f.setFamilies({face, QStringLiteral("WenQuanYi Micro Hei")});
  // Zero means no preference and becomes a 12 pixel character height.
  LONG h = lf.lfHeight;
  if (h == 0) h = -12;
  // A positive height is the cell (ascent + descent); a negative one the
  // character height. The difference is the internal leading, about a tenth.
  f.setPixelSize(std::max<LONG>(1, h < 0 ? -h : (h * 9 + 5) / 10));
  // Weight 0 (FW_DONTCARE) is taken as normal; other values use the same 100 to 900 scale as Qt
  // and are clamped to it.
  f.setWeight(lf.lfWeight == 0 ? QFont::Normal : static_cast<QFont::Weight>(std::clamp<LONG>(lf.lfWeight / 1, 100, 900)));
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStrikeOut(lf.lfStrikeOut != 0);
  f.setStyleStrategy(QFont::PreferAntialias);
  // A given width is the average character width: the face is stretched to it.
  if (lf.lfWidth > 0) {
    // The natural width has to be measured after size, weight and style are set, as they all
    // affect it. With a natural average of 6 and a requested width of 8 the stretch is 800 / 6 =
    // 133 percent. Zero or negative widths leave the face unstretched.
    const int natural = QFontMetrics(f).averageCharWidth();
    if (natural > 0) f.setStretch(std::clamp<int>(static_cast<int>(lf.lfWidth * 100 / natural), 1, 4000));
  }
  return f;
}

// The request is stored beside the QFont made from it, so GetLogFont and GetObject can return the
// values asked for and not what Qt settled on.
HFONT NewFont(const LOGFONT& lf) {
  auto* h = new HFONT__;
  h->logFont = lf;
  h->font = MakeQFont(lf);
  return h;
}

// Makes each stock object on first request and hands out the same pointer from then on. An index
// outside the table, or one the switch does not know, gives null and leaves the table unchanged.
HGDIOBJ StockObject(int index) {
  static HGDIOBJ objects[32] = {};
  if (index < 0 || index >= 32) return nullptr;
  // Memory contexts over off-screen pictures draw on other threads too, and
  // each asks for the default font when it starts.
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  if (objects[index]) return objects[index];
  HGDIOBJ made = nullptr;
  auto brush = [](QColor c, bool hollow) {
    auto* b = new HBRUSH__;
    b->color = c;
    b->hollow = hollow;
    return b;
  };
  auto pen = [](QColor c, int style) {
    auto* p = new HPEN__;
    p->color = c;
    p->style = style;
    return p;
  };
  switch (index) {
    case WHITE_BRUSH:
      made = brush(Qt::white, false);
      break;
    case LTGRAY_BRUSH:
      made = brush(QColor(192, 192, 192), false);
      break;
    case GRAY_BRUSH:
      made = brush(QColor(128, 128, 128), false);
      break;
    case DKGRAY_BRUSH:
      made = brush(QColor(64, 64, 64), false);
      break;
    case BLACK_BRUSH:
      made = brush(Qt::black, false);
      break;
    case NULL_BRUSH:
      made = brush(Qt::black, true);
      break;
    case WHITE_PEN:
      made = pen(Qt::white, PS_SOLID);
      break;
    case BLACK_PEN:
      made = pen(Qt::black, PS_SOLID);
      break;
    case NULL_PEN:
      made = pen(Qt::black, PS_NULL);
      break;
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
      LOGFONT lf;
      lf.lfHeight = -12;
      lf.lfWeight = index == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
      lf.lfCharSet = GB2312_CHARSET;
      std::string face;
      plat::Utf8ToGbk("宋体", face);
      // LOGFONT starts zeroed and at most 31 bytes are copied, so the name stays terminated. It
      // has to be GBK because MakeQFont decodes it as such.
      std::strncpy(lf.lfFaceName, face.c_str(), sizeof(lf.lfFaceName) - 1);
      made = NewFont(lf);
      break;
    }
    default:
      return nullptr;
  }
  // The flag must be set before the object is handed out: it is what makes DeleteObject leave the
  // shared object alone when a wrapper holding it is destroyed.
  made->stock = true;
  objects[index] = made;
  return made;
}

}  // namespace

// A null handle draws with the default GUI font, so callers get a usable font without checking
// first.
QFont QFontOf(HFONT h) { return h ? h->font : static_cast<HFONT>(StockObject(DEFAULT_GUI_FONT))->font; }
QImage QImageOf(HICON h) { return h ? h->image : QImage(); }
QRegion QRegionOf(HRGN h) { return h ? h->region : QRegion(); }
void SetRegion(HRGN h, const QRegion& region) {
  if (h) h->region = region;
}

HBITMAP BitmapFromImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  auto* b = new HBITMAP__;
  // One pixel format for all bitmaps lets other code read and write rows as 32-bit QRgb values.
  // The new handle belongs to the caller.
  b->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return b;
}

HICON IconFromImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  auto* i = new HICON__;
  i->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return i;
}

// Scans each row for runs of pixels outside the key range and adds them up as a region. If every
// pixel matches the key, the result is a valid handle with an empty region, not null. The caller
// owns it.
HRGN RegionFromBitmap(HBITMAP bitmap, COLORREF key, COLORREF tolerance) {
  if (!bitmap || bitmap->image.isNull()) return nullptr;
  const int lo[3] = {GetRValue(key), GetGValue(key), GetBValue(key)};
  // The range is inclusive and runs upwards from the key, cut off at 255: a key channel of 250
  // with tolerance 10 matches 250 to 255, and 249 is kept.
  const int hi[3] = {std::min(255, lo[0] + GetRValue(tolerance)), std::min(255, lo[1] + GetGValue(tolerance)),
                     std::min(255, lo[2] + GetBValue(tolerance))};
  // RGB32 has a fixed layout of one QRgb per pixel, which the row cast below relies on.
  const QImage img = bitmap->image.convertToFormat(QImage::Format_RGB32);
  QRegion region;
  // One rectangle per run of kept pixels in a row; rows are merged by QRegion.
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int x = 0;
    while (x < img.width()) {
      auto transparent = [&](int px) {
        const QRgb p = row[px];
        return qRed(p) >= lo[0] && qRed(p) <= hi[0] && qGreen(p) >= lo[1] && qGreen(p) <= hi[1] &&
               qBlue(p) >= lo[2] && qBlue(p) <= hi[2];
      };
      while (x < img.width() && transparent(x)) ++x;
      const int start = x;
      while (x < img.width() && !transparent(x)) ++x;
      // In a row of 8 with key pixels at 0, 1 and 5, this adds x 2 to 4 and then x 6 to 7. When
      // the row ends in key pixels, start equals the width and there is nothing to add.
      if (x > start) region += QRect(start, y, x - start, 1);
    }
  }
  auto* h = new HRGN__;
  h->region = region;
  return h;
}

}  // namespace plat::ui

using namespace plat::ui;

// The body runs before the wrappers member is destroyed, so each wrapper's own destructor finds a
// null handle and does nothing.
HGDIOBJ__::~HGDIOBJ__() {
  // The wrappers handed out by FromHandle must not delete this handle again.
  for (auto& w : wrappers) w->m_hObject = nullptr;
}

// ---------------------------------------------------------------- CGdiObject

namespace {
// Bitmaps whose owner let go while a memory context still drew on them.
// Drawing happens on the window thread only.
std::unordered_set<HBITMAP__*>& OrphanBitmaps() {
  static std::unordered_set<HBITMAP__*> orphans;
  return orphans;
}
}  // namespace

CGdiObject::~CGdiObject() { DeleteObject(); }

// An occupied wrapper refuses the new handle, so the one it owns is not lost. On success the
// wrapper owns the handle and will delete it, unless it is a stock object.
BOOL CGdiObject::Attach(HGDIOBJ h) {
  if (!h || m_hObject) return FALSE;
  m_hObject = h;
  return TRUE;
}

// Ownership passes to the caller, who must now free the handle; the wrapper is empty and can be
// filled again.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  HGDIOBJ h = m_hObject;
  // The member is cleared before the handle is deleted because this wrapper may be one that
  // FromHandle made. Such a wrapper is owned by the handle and dies with it, so nothing here may
  // touch a member after the final call.
  m_hObject = nullptr;
  if (auto* b = dynamic_cast<HBITMAP__*>(h); b && !b->stock && b->selectedInto > 0) {
    // A memory context still draws on it (code that never selects the
    // context's first answer back): the wrapper forgets the handle all the
    // same, so the context deletes it when it lets go.
    OrphanBitmaps().insert(b);
    // FALSE means the bitmap is still alive, yet the wrapper is already empty and ready for
    // another Create or Load.
    return FALSE;
  }
  return ::DeleteObject(h);
}

bool plat::ui::detail::IsOrphanBitmap(HBITMAP__* bitmap) { return OrphanBitmaps().count(bitmap) != 0; }

// Must be called once for each selection counted in selectedInto. With a count of 2 the first call
// leaves 1 and returns; the second reaches 0 and deletes the bitmap if its wrapper has let go,
// otherwise the bitmap stays with its owner.
void plat::ui::detail::ReleaseSelectedBitmap(HBITMAP__* bitmap) {
  if (bitmap == nullptr || --bitmap->selectedInto > 0) return;
  if (OrphanBitmaps().erase(bitmap) != 0) delete bitmap;
}

// The wrapper is kept in the stock object's own list, so the caller must not delete it. An unknown
// index gives null.
CGdiObject* CGdiObject::FromStockObject(int index) { return FromHandle(StockObject(index)); }

BOOL CGdiObject::CreateStockObject(int index) {
  HGDIOBJ h = StockObject(index);
  return h ? Attach(h) : FALSE;
}

BOOL DeleteObject(HGDIOBJ hObject) {
  if (!hObject) return FALSE;
  // Reports success without deleting, so code that tidies up everything it selected can pass stock
  // objects too.
  if (hObject->stock) return TRUE;
  // Unlike the wrapper's DeleteObject, this does not park the bitmap: the caller still owns it and
  // has to call again once no context has it selected.
  if (auto* b = dynamic_cast<HBITMAP__*>(hObject); b && b->selectedInto > 0) return FALSE;  // still drawn on
  delete hObject;
  return TRUE;
}

HGDIOBJ GetStockObject(int index) { return StockObject(index); }

// ---------------------------------------------------------------- pens, brushes, fonts

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
  // The Create and Load methods share this rule: a wrapper that already holds a handle is left
  // untouched and the call fails, so DeleteObject or Detach must come first to reuse it.
  if (m_hObject) return FALSE;
  auto* p = new HPEN__;
  p->style = nPenStyle;
  // Zero and negative widths become one pixel.
  p->width = std::max(1, nWidth);
  p->color = QColorOf(crColor);
  m_hObject = p;
  return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
  if (m_hObject) return FALSE;
  auto* b = new HBRUSH__;
  b->color = QColorOf(crColor);
  m_hObject = b;
  return TRUE;
}

// Packs the arguments into a LOGFONT for CreateFontIndirect. Escapement, orientation, character
// set, precision, quality and pitch are kept for GetLogFont but do not influence the QFont that
// MakeQFont builds.
BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename) {
  LOGFONT lf;
  lf.lfHeight = nHeight;
  lf.lfWidth = nWidth;
  lf.lfEscapement = nEscapement;
  lf.lfOrientation = nOrientation;
  lf.lfWeight = nWeight;
  lf.lfItalic = bItalic;
  lf.lfUnderline = bUnderline;
  lf.lfStrikeOut = cStrikeOut;
  lf.lfCharSet = nCharSet;
  lf.lfOutPrecision = nOutPrecision;
  lf.lfClipPrecision = nClipPrecision;
  lf.lfQuality = nQuality;
  lf.lfPitchAndFamily = nPitchAndFamily;
  if (lpszFacename) std::strncpy(lf.lfFaceName, lpszFacename, sizeof(lf.lfFaceName) - 1);
  return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) {
  if (m_hObject || !lpLogFont) return FALSE;
  m_hObject = NewFont(*lpLogFont);
  return TRUE;
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC*) {
  LOGFONT lf;
  // The size is in tenths of a point, and adding 5 before dividing by 10 rounds to the nearest
  // pixel: 90 (9 points) gives 120, then 125 / 10 = 12, stored as -12 to mean character height.
  lf.lfHeight = -((nPointSize * 96 / 72 + 5) / 10);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  if (lpszFaceName) std::strncpy(lf.lfFaceName, lpszFaceName, sizeof(lf.lfFaceName) - 1);
  return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* pLogFont) const {
  auto* f = static_cast<HFONT>(m_hObject);
  if (!f || !pLogFont) return 0;
  *pLogFont = f->logFont;
  return static_cast<int>(sizeof(LOGFONT));
}

// ---------------------------------------------------------------- bitmaps

BOOL CBitmap::LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCE(nIDResource)); }

BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName) {
  if (m_hObject) return FALSE;
  const QImage image = LoadResourceImage(AfxGetResourceHandle(), ResourceType::Bitmap, lpszResourceName);
  if (image.isNull()) return FALSE;
  m_hObject = BitmapFromImage(image);
  return TRUE;
}

BOOL CBitmap::LoadFromFile(LPCTSTR path) {
  if (m_hObject || !path) return FALSE;
  QImageReader reader(FilePath(path));
  const QImage image = reader.read();
  if (image.isNull()) return FALSE;
  m_hObject = BitmapFromImage(image);
  return TRUE;
}

// The device context is ignored: the result is a 32-bit bitmap that starts out opaque black.
BOOL CBitmap::CreateCompatibleBitmap(CDC*, int nWidth, int nHeight) {
  return CreateBitmap(nWidth, nHeight, 1, 32, nullptr);
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT, UINT nBitcount, const void* lpBits) {
  if (m_hObject || nWidth <= 0 || nHeight <= 0 || nWidth > 32767 || nHeight > 32767) return FALSE;
  auto* b = new HBITMAP__;
  b->image = QImage(nWidth, nHeight, QImage::Format_ARGB32_Premultiplied);
  // QImage reports a failed allocation by being null, so the half-made handle is freed and the
  // wrapper stays empty.
  if (b->image.isNull()) {
    delete b;
    return FALSE;
  }
  // A new QImage has undefined contents, so it is filled even when source pixels follow.
  b->image.fill(Qt::black);
  b->monochrome = nBitcount == 1;
  if (lpBits && !b->monochrome) {
    const auto* src = static_cast<const uint32_t*>(lpBits);
    for (int y = 0; y < nHeight; ++y) {
      auto* row = reinterpret_cast<QRgb*>(b->image.scanLine(y));
      // Source rows are packed with no padding. The top byte is forced to 255 because the image
      // has an alpha channel and 0x00RRGGBB would count as fully transparent: 0x00FF8000 is stored
      // as 0xFFFF8000.
      for (int x = 0; x < nWidth; ++x) row[x] = 0xFF000000u | (src[y * nWidth + x] & 0xFFFFFFu);
    }
  }
  m_hObject = b;
  return TRUE;
}

int CBitmap::GetBitmap(BITMAP* pBitMap) const {
  auto* b = static_cast<HBITMAP>(m_hObject);
  if (!b || !pBitMap) return 0;
  pBitMap->bmType = 0;
  pBitMap->bmWidth = b->image.width();
  pBitMap->bmHeight = b->image.height();
  pBitMap->bmBitsPixel = b->monochrome ? 1 : 32;
  // One-bit rows are reported as padded to 16 bits: width 17 gives (32 / 16) * 2 = 4 bytes. That
  // describes the classic layout, as the QImage itself holds 32 bits per pixel in both cases.
  pBitMap->bmWidthBytes = b->monochrome ? ((b->image.width() + 15) / 16) * 2 : b->image.width() * 4;
  pBitMap->bmPlanes = 1;
  // The pixels are not exposed; callers get the dimensions and format alone.
  pBitMap->bmBits = nullptr;
  return static_cast<int>(sizeof(BITMAP));
}

CSize CBitmap::GetSize() const {
  auto* b = static_cast<HBITMAP>(m_hObject);
  return b ? CSize(b->image.width(), b->image.height()) : CSize();
}

// Finds the kind of object from its dynamic type and fills the matching struct. A buffer smaller
// than that struct gives 0 with nothing written, as do kinds other than bitmaps and fonts.
int GetObject(HGDIOBJ h, int c, LPVOID pv) {
  if (!h || !pv) return 0;
  if (auto* b = dynamic_cast<HBITMAP__*>(h)) {
    if (c < static_cast<int>(sizeof(BITMAP))) return 0;
    CBitmap tmp;
    tmp.m_hObject = b;
    const int n = tmp.GetBitmap(static_cast<BITMAP*>(pv));
    // The temporary wrapper only borrows the handle; without this reset its destructor would
    // delete the caller's bitmap.
    tmp.m_hObject = nullptr;
    return n;
  }
  if (auto* f = dynamic_cast<HFONT__*>(h)) {
    if (c < static_cast<int>(sizeof(LOGFONT))) return 0;
    *static_cast<LOGFONT*>(pv) = f->logFont;
    return static_cast<int>(sizeof(LOGFONT));
  }
  return 0;
}

// ---------------------------------------------------------------- regions

namespace {
HRGN__* R(HGDIOBJ h) { return static_cast<HRGN__*>(h); }
int Complexity(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
// Accepts the corners in either order and treats the larger coordinates as exclusive: (10, 5, 2,
// 9) becomes x 2, y 5, width 8, height 4. It is built from a size because QRect made from two
// points would include the second one.
QRect QRectOf(int x1, int y1, int x2, int y2) {
  return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QSize(std::abs(x2 - x1), std::abs(y2 - y1)));
}
}  // namespace

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) {
  if (m_hObject) return FALSE;
  auto* h = new HRGN__;
  h->region = QRegion(QRectOf(x1, y1, x2, y2));
  m_hObject = h;
  return TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT r) {
  return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : FALSE;
}

BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2) {
  if (m_hObject) return FALSE;
  auto* h = new HRGN__;
  h->region = QRegion(QRectOf(x1, y1, x2, y2), QRegion::Ellipse);
  m_hObject = h;
  return TRUE;
}

BOOL CRgn::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3) {
  if (m_hObject) return FALSE;
  QPainterPath path;
  // x3 and y3 are the full width and height of the corner ellipse, while Qt expects radii, hence
  // the halving.
  path.addRoundedRect(QRectOf(x1, y1, x2, y2), x3 / 2.0, y3 / 2.0);
  auto* h = new HRGN__;
  h->region = QRegion(path.toFillPolygon().toPolygon());
  m_hObject = h;
  return TRUE;
}

// Writes into the region this wrapper already holds, so one of the Create methods must have run
// first; an empty wrapper gives ERROR. CopyRgn has the same requirement.
int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode) {
  return ::CombineRgn(static_cast<HRGN>(m_hObject), pRgn1 ? static_cast<HRGN>(pRgn1->m_hObject) : nullptr,
                      pRgn2 ? static_cast<HRGN>(pRgn2->m_hObject) : nullptr, nCombineMode);
}

int CRgn::CopyRgn(const CRgn* pRgnSrc) { return CombineRgn(pRgnSrc, nullptr, RGN_COPY); }

void CRgn::SetRectRgn(int x1, int y1, int x2, int y2) {
  if (m_hObject) R(m_hObject)->region = QRegion(QRectOf(x1, y1, x2, y2));
}

int CRgn::OffsetRgn(int x, int y) {
  if (!m_hObject) return ERROR;
  R(m_hObject)->region.translate(x, y);
  return Complexity(R(m_hObject)->region);
}

BOOL CRgn::PtInRegion(int x, int y) const { return m_hObject && R(m_hObject)->region.contains(QPoint(x, y)); }

// True as soon as part of the rectangle overlaps the region; it need not lie wholly inside.
BOOL CRgn::RectInRegion(LPCRECT r) const {
  return m_hObject && r && R(m_hObject)->region.intersects(QRectOf(r->left, r->top, r->right, r->bottom));
}

BOOL CRgn::EqualRgn(const CRgn* pRgn) const {
  return m_hObject && pRgn && pRgn->m_hObject && R(m_hObject)->region == R(pRgn->m_hObject)->region;
}

int CRgn::GetRgnBox(LPRECT r) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), r); }

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
  CRgn r;
  r.CreateRectRgn(x1, y1, x2, y2);
  // Detach is what keeps the region alive, since the local wrapper would otherwise delete it on
  // return.
  return static_cast<HRGN>(r.Detach());
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  if (!dst || !a) return ERROR;
  if (mode != RGN_COPY && !b) return ERROR;
  // The result is built apart from the operands and stored at the end, so dst may be the same
  // handle as a or b. An unknown mode leaves dst unchanged.
  QRegion out;
  switch (mode) {
    case RGN_AND:
      out = a->region.intersected(b->region);
      break;
    case RGN_OR:
      out = a->region.united(b->region);
      break;
    case RGN_XOR:
      out = a->region.xored(b->region);
      break;
    case RGN_DIFF:
      out = a->region.subtracted(b->region);
      break;
    case RGN_COPY:
      out = a->region;
      break;
    default:
      return ERROR;
  }
  dst->region = out;
  return Complexity(out);
}

BOOL PtInRegion(HRGN hrgn, int x, int y) { return hrgn && hrgn->region.contains(QPoint(x, y)); }

int GetRgnBox(HRGN hrgn, LPRECT lprc) {
  if (!hrgn || !lprc) return ERROR;
  // QRect's right() and bottom() name the last pixel inside, while a RECT ends one past it, so the
  // far edges are computed from the size: left 2 and width 8 give right 10.
  const QRect b = hrgn->region.boundingRect();
  if (hrgn->region.isEmpty()) {
    *lprc = RECT();
  } else {
    *lprc = CRect(b.left(), b.top(), b.left() + b.width(), b.top() + b.height());
  }
  return Complexity(hrgn->region);
}

// ---------------------------------------------------------------- icons and cursors

namespace {

// Maps the numeric IDs of the system cursors to Qt shapes. Names given as text and unlisted
// numbers give -1, which LoadCursor turns into null.
int StockCursorShape(LPCTSTR name) {
  if (!IS_INTRESOURCE(name)) return -1;
  switch (reinterpret_cast<uintptr_t>(name)) {
    case 32512:
      return Qt::ArrowCursor;
    case 32513:
      return Qt::IBeamCursor;
    case 32514:
      return Qt::WaitCursor;
    case 32515:
      return Qt::CrossCursor;
    case 32642:
      return Qt::SizeFDiagCursor;
    case 32643:
      return Qt::SizeBDiagCursor;
    case 32644:
      return Qt::SizeHorCursor;
    case 32645:
      return Qt::SizeVerCursor;
    case 32646:
      return Qt::SizeAllCursor;
    case 32648:
      return Qt::ForbiddenCursor;
    case 32649:
      return Qt::PointingHandCursor;
    default:
      return -1;
  }
}

}  // namespace

HANDLE LoadImage(HINSTANCE hInst, LPCTSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  QImage image;
  if (fuLoad & LR_LOADFROMFILE) {
    // A small integer passed as a name is a resource number, not a pointer to text, and must not
    // be read as a path.
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    QImageReader reader(FilePath(name));
    image = reader.read();
  } else {
    const ResourceType rt =
        type == IMAGE_BITMAP ? ResourceType::Bitmap : (type == IMAGE_CURSOR ? ResourceType::Cursor : ResourceType::Icon);
    image = LoadResourceImage(hInst, rt, name);
  }
  if (image.isNull()) return nullptr;
  // Scaling needs both sizes: cx 32 with cy 0 keeps the natural size. The aspect ratio is not
  // preserved.
  if (cx > 0 && cy > 0 && (image.width() != cx || image.height() != cy)) {
    image = image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // HANDLE carries no type, so the bitmap is converted to its HGDIOBJ base first; icons and
  // cursors have no such base and are returned as they are.
  if (type == IMAGE_BITMAP) return static_cast<HGDIOBJ>(BitmapFromImage(image));
  HICON icon = IconFromImage(image);
  icon->cursor = type == IMAGE_CURSOR;
  return icon;
}

HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName) {
  return static_cast<HICON>(LoadImage(hInstance, lpIconName, IMAGE_ICON, 0, 0, 0));
}

HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName) {
  if (!hInstance) {
    const int shape = StockCursorShape(lpCursorName);
    if (shape < 0) return nullptr;
    // One static entry per Qt shape, so repeated requests return the same pointer and nothing is
    // allocated. The assignments below write the same values each time.
    static HICON__ stock[Qt::LastCursor + 1];
    stock[shape].cursor = true;
    stock[shape].cursorShape = shape;
    return &stock[shape];
  }
  return static_cast<HCURSOR>(LoadImage(hInstance, lpCursorName, IMAGE_CURSOR, 0, 0, 0));
}

// Gives the caller a separate handle to destroy; the QImage inside shares its pixels with the
// original until one of them is changed.
HICON CopyIcon(HICON hIcon) {
  if (!hIcon) return nullptr;
  auto* c = new HICON__(*hIcon);
  return c;
}

BOOL DestroyIcon(HICON hIcon) {
  if (!hIcon) return FALSE;
  if (hIcon->cursorShape >= 0) return TRUE;  // stock cursors are shared
  delete hIcon;
  return TRUE;
}

BOOL DestroyCursor(HCURSOR hCursor) { return DestroyIcon(hCursor); }

HCURSOR SetCursor(HCURSOR hCursor) {
  static HCURSOR current = nullptr;
  HCURSOR old = current;
  current = hCursor;
  if (QGuiApplication::instance()) {
    // The previous override is removed before a new one is set because Qt stacks them, and
    // repeated calls would otherwise pile up. With a null cursor nothing replaces it, and the
    // cursors set on the windows show again.
    QGuiApplication::restoreOverrideCursor();
    if (hCursor && hCursor->cursorShape >= 0) {
      QGuiApplication::setOverrideCursor(QCursor(static_cast<Qt::CursorShape>(hCursor->cursorShape)));
    } else if (hCursor && !hCursor->image.isNull()) {
      QGuiApplication::setOverrideCursor(QCursor(QPixmap::fromImage(hCursor->image), hCursor->hotSpot.x(), hCursor->hotSpot.y()));
    }
  }
  // The previous handle is returned so a caller can put it back later; ownership of neither cursor
  // changes here.
  return old;
}
