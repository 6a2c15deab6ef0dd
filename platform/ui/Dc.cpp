/*
 * Gives device contexts their drawing behaviour on top of QPainter. Each context owns a handle
 * record that holds the selected objects, colours, position and viewport origin, plus the painter
 * to draw with. That painter works on a live widget paint, a borrowed painter, a selected bitmap
 * or a private scratch image, and the record is what binding, selecting and deleting change. Pens,
 * brushes and text colours are kept in the record and applied at each draw call, whereas fonts,
 * clips and the origin are also pushed to the painter. The handle functions find the owning object
 * through the record and forward to its methods.
 */
#include "platform/ui/Dc.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "platform/ui/Dib.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/ScreenGrab.h"
#include "platform/ui/Wnd.h"

using plat::ui::ColorRefOf;
using plat::ui::QColorOf;
using plat::ui::detail::ToQ;

// The state behind a handle. The painter is declared before the scratch image, so plain
// destruction would free the image first; DeleteDC therefore resets the painter before it deletes
// the record.
struct HDC__ {
  // Lets FromHandle get from a bare handle back to its object, which ReleaseDC needs in order to
  // delete it.
  CDC* owner = nullptr;
  std::unique_ptr<QPainter> painter;
  QPainter* borrowed = nullptr;   // a painter of someone else's (PainterDC)
  QPoint origin;                  // the viewport origin
  QImage scratch;                 // surface of a context with nothing else to draw on
  QPointer<QWidget> retainTo;     // a window with its own frame keeps `scratch` when done
  HBITMAP bitmap = nullptr;       // selected into a memory context
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  QFont base;                     // used while no font is selected, when set
  bool hasBase = false;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  QPoint pos;
  bool memory = false;
  int stretchMode = 1;  // BLACKONWHITE
  // One level of SaveDC. The selected bitmap and the stretch mode are not part of it, so RestoreDC
  // leaves both as they are.
  struct Saved {
    HPEN pen;
    HBRUSH brush;
    HFONT font;
    COLORREF text, bk;
    int mode;
    QPoint pos;
    QPoint origin;
  };
  std::vector<Saved> saved;

  // A selected bitmap wins over the scratch image. The result is null when drawing goes straight
  // to a widget or a borrowed painter; such a context has no pixels to read, so it cannot be a
  // blit source and GetPixel fails on it.
  QImage* Surface() {
    if (bitmap) return &bitmap->image;
    if (!scratch.isNull()) return &scratch;
    return nullptr;
  }
  // Opens the painter on whatever the context draws on now.
  void Open() {
    // The old painter has to end first, because Qt allows one active painter per image. The new
    // one starts with default settings, so the origin is applied again here and callers set the
    // font again afterwards.
    painter.reset();
    QImage* s = Surface();
    if (s && !s->isNull()) painter = std::make_unique<QPainter>(s);
    if (painter && !origin.isNull()) painter->translate(origin);
  }
  // A borrowed painter takes precedence, and it stays the property of whoever lent it.
  QPainter* Active() const { return borrowed ? borrowed : painter.get(); }
};

namespace {

// Picks the selected font, then the borrowed painter's own font, then the stock GUI font. The
// result is a reference into the font object or the record, so it must not be kept past a change
// of selection.
const QFont& FontOf(const HDC__* d) {
  if (d->font) return d->font->font;
  if (d->hasBase) return d->base;
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))->font;
}

// The right and bottom edges of the input are exclusive. For 10,20,110,70 the result is 100 by 50,
// and its right() is 109, not 110, since QRect counts the last pixel inside.
QRect QRectOf(LPCRECT r) { return QRect(r->left, r->top, r->right - r->left, r->bottom - r->top); }

// No selected pen means a solid black line one pixel wide. Styles other than null, dash and dot
// are drawn solid.
QPen QPenOf(HPEN p) {
  if (!p) return QPen(Qt::black, 1);
  if (p->style == PS_NULL) return QPen(Qt::NoPen);
  QPen pen(p->color, p->width);
  if (p->style == PS_DASH) pen.setStyle(Qt::DashLine);
  if (p->style == PS_DOT) pen.setStyle(Qt::DotLine);
  return pen;
}

// No brush object means white, while a hollow brush means no fill at all; the two must not be
// confused.
QBrush QBrushOf(HBRUSH b) {
  if (!b) return QBrush(Qt::white);
  if (b->hollow) return QBrush(Qt::NoBrush);
  return QBrush(b->color);
}

// Strips '&' prefixes ("&&" keeps one).
QString StripPrefix(const QString& s) {
  QString out;
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] != QLatin1Char('&')) {
      out += s[i];
    } else if (i + 1 < s.size()) {
      out += s[++i];
    }
  }
  return out;
}

// The source pixels of a blit, converted for a monochrome destination or from
// a monochrome source the way the colour rules of the vocabulary say.
QImage SourcePart(HDC__* src, HDC__* dst, int xs, int ys, int ws, int hs) {
  QImage* s = src->Surface();
  if (!s) return QImage();
  // The source point is logical: the source's viewport origin moves it.
  QImage part = s->copy(xs + src->origin.x(), ys + src->origin.y(), ws, hs).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Only a difference in depth triggers a conversion. Two monochrome or two colour surfaces pass
  // their pixels through unchanged.
  const bool srcMono = src->bitmap && src->bitmap->monochrome;
  const bool dstMono = dst->bitmap && dst->bitmap->monochrome;
  if (!srcMono && dstMono) {
    // Pixels of the source's background colour become white, the rest black.
    const QRgb key = QColorOf(src->bkColor).rgb() & 0xFFFFFFu;
    for (int y = 0; y < part.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(part.scanLine(y));
      for (int x = 0; x < part.width(); ++x) row[x] = ((row[x] & 0xFFFFFFu) == key) ? 0xFFFFFFFFu : 0xFF000000u;
    }
  } else if (srcMono && !dstMono) {
    // White becomes the destination's background colour, black its text colour.
    const QRgb bk = QColorOf(dst->bkColor).rgba();
    const QRgb fg = QColorOf(dst->textColor).rgba();
    for (int y = 0; y < part.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(part.scanLine(y));
      for (int x = 0; x < part.width(); ++x) row[x] = ((row[x] & 0xFFFFFFu) == 0xFFFFFFu) ? bk : fg;
    }
  }
  return part;
}

// Maps the raster codes that combine a source with the destination. For any other code it returns
// false and leaves the output unset, so callers must check the result before using the mode.
bool ModeOf(DWORD rop, QPainter::CompositionMode* mode) {
  switch (rop) {
    case SRCCOPY:
      *mode = QPainter::CompositionMode_Source;
      return true;
    case SRCAND:
      *mode = QPainter::RasterOp_SourceAndDestination;
      return true;
    case SRCPAINT:
      *mode = QPainter::RasterOp_SourceOrDestination;
      return true;
    case SRCINVERT:
      *mode = QPainter::RasterOp_SourceXorDestination;
      return true;
    case SRCERASE:
      *mode = QPainter::RasterOp_SourceAndNotDestination;
      return true;
    case NOTSRCCOPY:
      *mode = QPainter::RasterOp_NotSource;
      return true;
    case MERGEPAINT:
      *mode = QPainter::RasterOp_NotSourceOrDestination;
      return true;
    default:
      return false;
  }
}

// Raster operations work on all four bytes; the alpha of an opaque surface
// must stay opaque afterwards.
void MakeOpaque(QImage* img, const QRect& r) {
  if (!img) return;
  // Clamping to the image keeps the row access in bounds when a blit reaches past an edge. Both
  // loops include the last index because bottom() and right() name the last pixel inside; an empty
  // intersection runs no iterations.
  const QRect area = r.intersected(img->rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img->scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) row[x] |= 0xFF000000u;
  }
}

}  // namespace

// The record exists from construction on, so derived contexts can bind it straight away. It has no
// painter yet, and the drawing calls check for that.
CDC::CDC() {
  m_hDC = new HDC__;
  m_hDC->owner = this;
}

CDC::~CDC() { DeleteDC(); }

CDC* CDC::FromHandle(HDC h) { return h ? h->owner : nullptr; }

QPainter* CDC::Painter() const { return m_hDC ? m_hDC->Active() : nullptr; }

// The context passed in is ignored, because these surfaces share one 32-bit format. Setting the
// memory flag is what later allows a bitmap to be selected.
BOOL CDC::CreateCompatibleDC(CDC*) {
  if (!m_hDC) {
    m_hDC = new HDC__;
    m_hDC->owner = this;
  }
  m_hDC->memory = true;
  // Until a bitmap is selected the context holds a one-pixel surface, as a
  // memory context does.
  m_hDC->scratch = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
  m_hDC->scratch.fill(Qt::black);
  m_hDC->Open();
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // The painter must finish before its image is handed on or freed. This also ends drawing on the
  // selected bitmap before that bitmap is released below.
  m_hDC->painter.reset();
  // The guarded pointer reads as null if the window was destroyed while the context was open, and
  // the drawing is then dropped with the record.
  if (QWidget* w = m_hDC->retainTo) {
    // Drawn on the window outside its paint: it shows until the window is
    // invalidated.
    plat::ui::detail::RetainDrawing(w, m_hDC->scratch);
    w->update();
  }
  plat::ui::detail::ReleaseSelectedBitmap(m_hDC->bitmap);
  delete m_hDC;
  // Clearing the pointer makes a second call return FALSE, so the destructor can follow an
  // explicit DeleteDC.
  m_hDC = nullptr;
  return TRUE;
}

namespace {

// Binds a window's context to its widget: the client area (`whole` false)
// or the whole window with its frame.
void BindToWidget(HDC__* d, CWnd* pWnd, bool whole) {
  QWidget* w = pWnd ? pWnd->GetWidget() : nullptr;
  const bool ownFrame = plat::ui::detail::HasOwnFrame(w);
  // A client context of a window with its own frame starts at the client
  // area and cannot draw on the frame.
  const auto toClient = [&](QPainter* p) {
    if (!ownFrame || whole || !p) return;
    const QPoint o = plat::ui::detail::ClientOrigin(w);
    CRect client;
    pWnd->GetClientRect(&client);
    p->translate(o);
    p->setClipRect(QRect(0, 0, client.Width(), client.Height()));
  };
  // A control whose client area is its inner scrolled area paints there.
  if (w && !whole && w->property("kitViewportClient").toBool()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    // A widget can be painted on only during its own paint event, so the inner area is used just
    // while that event runs.
    if (area && area->viewport()->testAttribute(Qt::WA_WState_InPaintEvent)) {
      d->painter = std::make_unique<QPainter>(area->viewport());
      if (d->painter->isActive()) {
        d->painter->setFont(FontOf(d));
        return;
      }
      // A painter that could not start is discarded so the next way can be tried; the same applies
      // to the direct widget painter below.
      d->painter.reset();
    }
  }
  if (w && w->testAttribute(Qt::WA_WState_InPaintEvent)) {
    d->painter = std::make_unique<QPainter>(w);
    if (d->painter->isActive()) {
      d->painter->setFont(FontOf(d));
      toClient(d->painter.get());
      return;
    }
    d->painter.reset();
  }
  // A window grabbed for its pixels paints itself and its children, and a
  // child's paint may ask for its parent's pixels in turn: inside a grab, a
  // window without the kit's frame is not grabbed again (that would never
  // end) and draws on a blank surface as before.
  static thread_local bool grabbing = false;
  if (w && w->isVisible() && (ownFrame || !grabbing)) {
    // Outside a paint the drawing lands on what the window shows now and is
    // kept (see DeleteDC), with the kit's frame or without.
    QImage now = plat::ui::detail::RetainedDrawing(w);
    // An earlier retained drawing is reused while the size still matches, so successive contexts
    // add to each other. After a resize, or with nothing retained, the window is rendered afresh.
    if (now.isNull() || now.size() != w->size()) {
      // Remembers whether this call began the grab. A nested grab leaves the flag set, since
      // clearing it would let the outer render start grabbing again.
      const bool outer = !grabbing;
      grabbing = true;
      // The window's own surface: its children draw over it themselves,
      // and their pixels kept here would show through a see-through child
      // once it draws something smaller.
      now = QImage(w->size(), QImage::Format_ARGB32_Premultiplied);
      now.fill(Qt::transparent);
      w->render(&now, QPoint(), QRegion(), QWidget::DrawWindowBackground);
      if (outer) grabbing = false;
    }
    d->scratch = now.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Marks the window to receive the scratch image in DeleteDC. It is set in this branch only, so
    // other contexts leave nothing behind on the window.
    d->retainTo = w;
    d->Open();
    if (d->painter) d->painter->setFont(FontOf(d));
    toClient(d->painter.get());
    return;
  }
  // Last resort for no window, a hidden one or a nested grab. The size is at least 1 by 1 because
  // a painter cannot open on an empty image. What is drawn here is discarded with the context.
  const QSize size = w ? w->size().expandedTo(QSize(1, 1)) : QSize(1, 1);
  d->scratch = QImage(size, QImage::Format_ARGB32_Premultiplied);
  d->scratch.fill(Qt::white);
  d->Open();
}

}  // namespace

void CDC::BeginOnWidget(CWnd* pWnd) { BindToWidget(m_hDC, pWnd, false); }

// Wraps a painter that must outlive this object. Its state is saved before anything changes, and
// its own font is recorded as the fallback, so text still matches the painter once no font is
// selected.
plat::ui::PainterDC::PainterDC(QPainter* painter, HFONT font) {
  m_hDC->borrowed = painter;
  if (painter) painter->save();
  m_hDC->font = font;
  if (painter) {
    m_hDC->base = painter->font();
    m_hDC->hasBase = true;
  }
  if (painter) painter->setFont(FontOf(m_hDC));
}

plat::ui::PainterDC::~PainterDC() {
  if (m_hDC && m_hDC->borrowed) {
    // Saves made through this context and not restored are undone first.
    for (size_t i = 0; i < m_hDC->saved.size(); ++i) m_hDC->borrowed->restore();
    m_hDC->borrowed->restore();
    // Runs before the base destructor, so DeleteDC no longer has any link to the painter.
    m_hDC->borrowed = nullptr;
  }
}

CPoint CDC::SetViewportOrg(int x, int y) {
  const QPoint old = m_hDC->origin;
  m_hDC->origin = QPoint(x, y);
  // The painter already carries the old origin, so only the difference is applied. Going from 10,5
  // to 30,5 moves it by 20,0; translating by the full new origin would add the two together.
  if (QPainter* p = Painter()) p->translate(m_hDC->origin - old);
  return CPoint(old.x(), old.y());
}

CPoint CDC::GetViewportOrg() const { return CPoint(m_hDC->origin.x(), m_hDC->origin.y()); }

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight) {
  return SetViewportOrg(m_hDC->origin.x() + nWidth, m_hDC->origin.y() + nHeight);
}

// Only the origin separates the two coordinate systems; there is no scaling. With an origin of
// 10,5, device point 15,9 is logical 5,4. A null array or a count of zero or less does nothing.
void CDC::DPtoLP(LPPOINT pts, int n) const {
  for (int i = 0; pts && i < n; ++i) {
    pts[i].x -= m_hDC->origin.x();
    pts[i].y -= m_hDC->origin.y();
  }
}

void CDC::DPtoLP(LPRECT r) const {
  if (!r) return;
  POINT pts[2] = {{r->left, r->top}, {r->right, r->bottom}};
  DPtoLP(pts, 2);
  *r = CRect(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
}

void CDC::LPtoDP(LPPOINT pts, int n) const {
  for (int i = 0; pts && i < n; ++i) {
    pts[i].x += m_hDC->origin.x();
    pts[i].y += m_hDC->origin.y();
  }
}

// Converts the two corners as points, so rectangles follow the same rule as the array version and
// keep their size.
void CDC::LPtoDP(LPRECT r) const {
  if (!r) return;
  POINT pts[2] = {{r->left, r->top}, {r->right, r->bottom}};
  LPtoDP(pts, 2);
  *r = CRect(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
}

CPaintDC::CPaintDC(CWnd* pWnd) {
  BeginOnWidget(pWnd);
  m_ps.hdc = m_hDC;
  // The whole client area is the default answer. It stands when there is no painter, no paint
  // region, or when the painter is open on something other than the window itself.
  if (pWnd) pWnd->GetClientRect(&m_ps.rcPaint);
  // Only the part being repainted: the clip box tells the window what to draw.
  QWidget* w = pWnd ? pWnd->GetWidget() : nullptr;
  QPainter* p = Painter();
  const QRegion region = plat::ui::detail::PaintRegion(w);
  if (!p || region.isEmpty() || p->device() != w) return;
  QRegion client = region;
  // The region is measured from the window's corner while the painter now starts at the client
  // area, so it is shifted back by the client origin before it is used.
  if (plat::ui::detail::HasOwnFrame(w)) client.translate(-plat::ui::detail::ClientOrigin(w));
  // Intersecting preserves the client clip set while binding, which keeps drawing off the frame.
  p->setClipRegion(client, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  const QRect box = p->clipBoundingRect().toAlignedRect();
  // Right and bottom are computed from the width and height, since this rectangle's edges are
  // exclusive and QRect's right() would be one short.
  m_ps.rcPaint = CRect(box.left(), box.top(), box.left() + box.width(), box.top() + box.height());
}

// Client drawing starts at the client area, whereas a window context covers the frame too; the
// flag passed to BindToWidget makes the difference.
CClientDC::CClientDC(CWnd* pWnd) { BeginOnWidget(pWnd); }
CWindowDC::CWindowDC(CWnd* pWnd) { BindToWidget(m_hDC, pWnd, true); }

HDC GetDC(HWND hWnd) {
  // The object lives on the heap and only its handle is returned. The caller must give that handle
  // to ReleaseDC, which deletes the object and so hands any drawing to the window.
  auto* dc = new CClientDC(CWnd::FromHandle(hWnd));
  return dc->m_hDC;
}

HDC GetWindowDC(HWND hWnd) {
  auto* dc = new CWindowDC(CWnd::FromHandle(hWnd));
  return dc->m_hDC;
}

int ReleaseDC(HWND, HDC hDC) {
  CDC* dc = CDC::FromHandle(hDC);
  if (!dc) return 0;
  delete dc;
  return 1;
}

// ---------------------------------------------------------------- objects

CPen* CDC::SelectObject(CPen* pPen) {
  // Nothing is sent to the painter, because the shape methods build their pen from the record at
  // each call. The first selection returns null.
  HPEN old = m_hDC->pen;
  m_hDC->pen = pPen ? static_cast<HPEN>(pPen->m_hObject) : nullptr;
  return old ? CPen::FromHandle(old) : nullptr;
}

CBrush* CDC::SelectObject(CBrush* pBrush) {
  HBRUSH old = m_hDC->brush;
  m_hDC->brush = pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr;
  return old ? CBrush::FromHandle(old) : nullptr;
}

CFont* CDC::SelectObject(CFont* pFont) {
  HFONT old = m_hDC->font;
  m_hDC->font = pFont ? static_cast<HFONT>(pFont->m_hObject) : nullptr;
  // Fonts are also set on the painter at once, so code that draws through Painter() directly gets
  // the selected font.
  if (QPainter* p = Painter()) p->setFont(FontOf(m_hDC));
  return old ? CFont::FromHandle(old) : nullptr;
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
  HBITMAP next = pBitmap ? static_cast<HBITMAP>(pBitmap->m_hObject) : nullptr;
  HBITMAP old = m_hDC->bitmap;
  // Only memory contexts accept a bitmap; elsewhere the call changes nothing.
  if (!m_hDC->memory) return old ? CBitmap::FromHandle(old) : nullptr;
  if (!next) {
    // Selecting back the "nothing" a fresh memory context answered lets the
    // bitmap go: the context holds its one-pixel surface again, and the
    // bitmap can be deleted or selected elsewhere.
    if (!old) return nullptr;
    m_hDC->painter.reset();
    m_hDC->bitmap = nullptr;
    // Looked up before the release below, since releasing may delete an orphaned bitmap.
    CBitmap* previous = !plat::ui::detail::IsOrphanBitmap(old) ? CBitmap::FromHandle(old) : nullptr;
    plat::ui::detail::ReleaseSelectedBitmap(old);
    m_hDC->scratch = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    m_hDC->scratch.fill(Qt::black);
    // Images kept in statics let their bitmaps go at process exit, after the
    // application object is gone: no painter can be made then, nor is needed.
    if (QCoreApplication::instance()) {
      m_hDC->Open();
      if (m_hDC->painter) m_hDC->painter->setFont(FontOf(m_hDC));
    }
    return previous;
  }
  // The painter is closed before the surface changes, so it is no longer open on the old bitmap
  // when that is released.
  m_hDC->painter.reset();
  m_hDC->bitmap = next;
  ++next->selectedInto;
  // An orphaned bitmap is deleted as it is let go: nothing to hand back.
  CBitmap* previous = old && !plat::ui::detail::IsOrphanBitmap(old) ? CBitmap::FromHandle(old) : nullptr;
  // Released after the new one is counted: selecting the same bitmap again
  // must not delete it.
  if (old) plat::ui::detail::ReleaseSelectedBitmap(old);
  m_hDC->Open();
  // The reopened painter starts with a default font, so the selected one is applied again.
  if (m_hDC->painter) m_hDC->painter->setFont(FontOf(m_hDC));
  return previous;
}

int CDC::SelectObject(CRgn* pRgn) { return SelectClipRgn(pRgn); }

namespace {
// What a fresh memory context answers, by handle, when a bitmap is first
// selected into it: a handle (never deleted) that lets the bitmap go again
// when selected back, as a context's own first bitmap does. A null handle
// could not: code that saves the answer and selects it back would leave its
// bitmap selected, and deleting it would then fail and leak it.
HBITMAP__* NoBitmap() {
  static HBITMAP__* const none = [] {
    auto* b = new HBITMAP__;
    b->stock = true;
    return b;
  }();
  return none;
}
}  // namespace

// The dynamic type of the handle decides what is selected. In a fresh memory context, selecting A
// answers the placeholder, selecting B then answers A, and selecting the placeholder answers B and
// brings back the one-pixel surface. A null handle, or one of another type, changes nothing.
HGDIOBJ CDC::SelectObject(HGDIOBJ h) {
  if (auto* b = dynamic_cast<HBITMAP__*>(h)) {
    if (b == NoBitmap()) {
      CBitmap* old = SelectObject(static_cast<CBitmap*>(nullptr));
      return old ? old->m_hObject : nullptr;
    }
    CBitmap* old = SelectObject(CBitmap::FromHandle(b));
    if (old) return old->m_hObject;
    // No previous bitmap to report: a memory context hands out the placeholder, so the usual save
    // and select-back sequence frees the bitmap. Other contexts took nothing and answer null.
    return m_hDC->memory ? NoBitmap() : nullptr;
  }
  if (auto* f = dynamic_cast<HFONT__*>(h)) {
    HFONT old = m_hDC->font;
    // Goes through the font overload so the painter is updated too; pens and brushes need only the
    // record.
    SelectObject(CFont::FromHandle(f));
    return old;
  }
  if (auto* p = dynamic_cast<HPEN__*>(h)) {
    HPEN old = m_hDC->pen;
    m_hDC->pen = p;
    return old;
  }
  if (auto* b = dynamic_cast<HBRUSH__*>(h)) {
    HBRUSH old = m_hDC->brush;
    m_hDC->brush = b;
    return old;
  }
  return nullptr;
}

// Returns null both when the stock object does not exist and when nothing was selected before, so
// null alone does not mean failure.
CGdiObject* CDC::SelectStockObject(int nIndex) {
  HGDIOBJ h = GetStockObject(nIndex);
  if (!h) return nullptr;
  HGDIOBJ old = SelectObject(h);
  return old ? CGdiObject::FromHandle(old) : nullptr;
}

CFont* CDC::GetCurrentFont() const { return m_hDC->font ? CFont::FromHandle(m_hDC->font) : nullptr; }
CBitmap* CDC::GetCurrentBitmap() const { return m_hDC->bitmap ? CBitmap::FromHandle(m_hDC->bitmap) : nullptr; }

// Takes effect at the next text call and in blits from a monochrome source, which read it from the
// destination. The painter itself is not touched.
COLORREF CDC::SetTextColor(COLORREF c) {
  const COLORREF old = m_hDC->textColor;
  m_hDC->textColor = c;
  return old;
}
COLORREF CDC::GetTextColor() const { return m_hDC->textColor; }
// Used behind opaque text and in blits between monochrome and colour, where the source's value
// picks out white and the destination's value replaces white.
COLORREF CDC::SetBkColor(COLORREF c) {
  const COLORREF old = m_hDC->bkColor;
  m_hDC->bkColor = c;
  return old;
}
COLORREF CDC::GetBkColor() const { return m_hDC->bkColor; }
int CDC::SetBkMode(int nBkMode) {
  const int old = m_hDC->bkMode;
  m_hDC->bkMode = nBkMode;
  return old;
}
int CDC::GetBkMode() const { return m_hDC->bkMode; }

// ---------------------------------------------------------------- blits

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
  return StretchBlt(x, y, nWidth, nHeight, pSrcDC, xSrc, ySrc, nWidth, nHeight, dwRop);
}

BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) {
  QPainter* p = Painter();
  if (!p) return FALSE;
  const QRect r(x, y, nWidth, nHeight);
  p->save();
  switch (dwRop) {
    case BLACKNESS:
      // Source mode overwrites the destination, alpha included, instead of blending with what was
      // there.
      p->setCompositionMode(QPainter::CompositionMode_Source);
      p->fillRect(r, Qt::black);
      break;
    case WHITENESS:
      p->setCompositionMode(QPainter::CompositionMode_Source);
      p->fillRect(r, Qt::white);
      break;
    case DSTINVERT:
      p->setCompositionMode(QPainter::RasterOp_NotDestination);
      // The operation inverts the destination and ignores the source colour; black only marks
      // which pixels are covered.
      p->fillRect(r, Qt::black);
      break;
    case PATINVERT:
      p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p->fillRect(r, QBrushOf(m_hDC->brush));
      break;
    // PATCOPY arrives here, as does any code not listed above, and is filled with the selected
    // brush.
    default:
      p->setCompositionMode(QPainter::CompositionMode_Source);
      p->fillRect(r, QBrushOf(m_hDC->brush));
      break;
  }
  p->restore();
  if (dwRop == DSTINVERT || dwRop == PATINVERT) MakeOpaque(m_hDC->Surface(), r);
  return TRUE;
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop) {
  QPainter* p = Painter();
  if (!p) return FALSE;
  // These codes use no source, so they are handled before the source is checked and work with a
  // null source context.
  if (dwRop == BLACKNESS || dwRop == WHITENESS || dwRop == DSTINVERT || dwRop == PATCOPY || dwRop == PATINVERT) {
    return PatBlt(x, y, nWidth, nHeight, dwRop);
  }
  if (!pSrcDC || !pSrcDC->m_hDC || nWidth == 0 || nHeight == 0 || nSrcWidth <= 0 || nSrcHeight <= 0) return FALSE;
  QPainter::CompositionMode mode;
  if (!ModeOf(dwRop, &mode)) return FALSE;
  QImage part = SourcePart(pSrcDC->m_hDC, m_hDC, xSrc, ySrc, nSrcWidth, nSrcHeight);
  if (part.isNull()) return FALSE;
  const QRect dst(x, y, nWidth, nHeight);
  p->save();
  p->setCompositionMode(mode);
  p->setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Scaling comes before drawing, so the raster operation combines the final pixels one to one.
  // HALFTONE smooths, while the other modes pick the nearest pixel and add no new colours.
  if (part.size() != dst.size()) {
    part = part.scaled(dst.size(), Qt::IgnoreAspectRatio,
                       m_hDC->stretchMode == HALFTONE ? Qt::SmoothTransformation : Qt::FastTransformation);
  }
  p->drawImage(dst.topLeft(), part);
  p->restore();
  // A plain copy is left out because it takes over the source's alpha as it is.
  if (dwRop != SRCCOPY) MakeOpaque(m_hDC->Surface(), dst);
  return TRUE;
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                         int nSrcWidth, int nSrcHeight, UINT crTransparent) {
  QPainter* p = Painter();
  if (!p || !pSrcDC || !pSrcDC->m_hDC || nDestWidth <= 0 || nDestHeight <= 0 || nSrcWidth <= 0 || nSrcHeight <= 0) {
    return FALSE;
  }
  QImage part = SourcePart(pSrcDC->m_hDC, m_hDC, xSrc, ySrc, nSrcWidth, nSrcHeight);
  if (part.isNull()) return FALSE;
  if (part.width() != nDestWidth || part.height() != nDestHeight) {
    // Scaled before the key test and without smoothing. Blended edge pixels would no longer equal
    // the key colour and would show up as a fringe.
    part = part.scaled(nDestWidth, nDestHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  // Key pixels become fully transparent, so the destination keeps its own.
  const QRgb key = QColorOf(crTransparent).rgb() & 0xFFFFFFu;
  for (int y = 0; y < part.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(part.scanLine(y));
    for (int x = 0; x < part.width(); ++x) {
      // A transparent premultiplied pixel must be zero in its colour bytes as well, or it would
      // add light to the destination. The remaining pixels are made fully opaque.
      row[x] = ((row[x] & 0xFFFFFFu) == key) ? 0u : (row[x] | 0xFF000000u);
    }
  }
  p->save();
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p->drawImage(QPoint(xDest, yDest), part);
  p->restore();
  return TRUE;
}

BOOL CDC::AlphaBlend(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                     int nSrcWidth, int nSrcHeight, BLENDFUNCTION blend) {
  QPainter* p = Painter();
  if (!p || !pSrcDC || !pSrcDC->m_hDC || nDestWidth <= 0 || nDestHeight <= 0 || nSrcWidth <= 0 || nSrcHeight <= 0) {
    return FALSE;
  }
  QImage part = SourcePart(pSrcDC->m_hDC, m_hDC, xSrc, ySrc, nSrcWidth, nSrcHeight);
  if (part.isNull()) return FALSE;
  // Without per-pixel alpha the source counts as opaque.
  if (!(blend.AlphaFormat & AC_SRC_ALPHA)) {
    // The detour through a format without alpha discards the stored alpha, and the pixels come
    // back fully opaque.
    part = part.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  p->save();
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  // The constant alpha applies on top of any per-pixel alpha: 255 leaves the source as it is, 128
  // gives about half strength and 0 draws nothing visible.
  p->setOpacity(blend.SourceConstantAlpha / 255.0);
  p->setRenderHint(QPainter::SmoothPixmapTransform, true);
  p->drawImage(QRect(xDest, yDest, nDestWidth, nDestHeight), part);
  p->restore();
  return TRUE;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  CDC* d = CDC::FromHandle(hdc);
  // A null source handle is passed on as a null context, which is enough for codes that need no
  // source.
  return d ? d->BitBlt(x, y, cx, cy, CDC::FromHandle(hdcSrc), x1, y1, rop) : FALSE;
}

BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                    int hSrc, UINT crTransparent) {
  CDC* d = CDC::FromHandle(hdcDest);
  return d ? d->TransparentBlt(xDest, yDest, wDest, hDest, CDC::FromHandle(hdcSrc), xSrc, ySrc, wSrc, hSrc,
                               crTransparent)
           : FALSE;
}

// ---------------------------------------------------------------- shapes

void CDC::FillSolidRect(LPCRECT r, COLORREF clr) {
  if (r) FillSolidRect(r->left, r->top, r->right - r->left, r->bottom - r->top, clr);
}

// The background colour changes even when there is no painter, so later opaque text is backed by
// this colour until it is set again.
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
  if (QPainter* p = Painter()) p->fillRect(QRect(x, y, cx, cy), QColorOf(clr));
  m_hDC->bkColor = clr;  // as the platform does: the fill colour becomes the background colour
}

void CDC::FillRect(LPCRECT r, CBrush* pBrush) {
  QPainter* p = Painter();
  // A brush object without a handle fills with white, by the rule in QBrushOf; a null brush
  // pointer draws nothing.
  if (p && r && pBrush) p->fillRect(QRectOf(r), QBrushOf(static_cast<HBRUSH>(pBrush->m_hObject)));
}

void CDC::FrameRect(LPCRECT r, CBrush* pBrush) {
  QPainter* p = Painter();
  if (!p || !r || !pBrush) return;
  const QBrush b = QBrushOf(static_cast<HBRUSH>(pBrush->m_hObject));
  const QRect q = QRectOf(r);
  if (q.width() <= 0 || q.height() <= 0) return;
  // Draws four strips one pixel thick, all inside the rectangle. For 0,0,10,5 the last row is 4
  // and the last column is 9. The border comes from the brush, so the selected pen plays no part.
  p->fillRect(QRect(q.left(), q.top(), q.width(), 1), b);
  p->fillRect(QRect(q.left(), q.bottom(), q.width(), 1), b);
  p->fillRect(QRect(q.left(), q.top(), 1, q.height()), b);
  p->fillRect(QRect(q.right(), q.top(), 1, q.height()), b);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF tl, COLORREF br) {
  if (r) Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, tl, br);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br) {
  QPainter* p = Painter();
  if (!p || cx <= 0 || cy <= 0) return;
  // The first two strips stop one pixel short, leaving the top right and bottom left corners to
  // the second colour. For 10 by 5 at 0,0, the top covers columns 0 to 8, and the right column 9
  // covers rows 0 to 4.
  p->fillRect(QRect(x, y, cx - 1, 1), QColorOf(tl));
  p->fillRect(QRect(x, y, 1, cy - 1), QColorOf(tl));
  p->fillRect(QRect(x + cx - 1, y, 1, cy), QColorOf(br));
  p->fillRect(QRect(x, y + cy - 1, cx, 1), QColorOf(br));
}

void CDC::DrawFocusRect(LPCRECT r) {
  QPainter* p = Painter();
  if (!p || !r) return;
  p->save();
  p->setPen(QPen(Qt::black, 1, Qt::DotLine));
  p->setBrush(Qt::NoBrush);
  // Qt's outline with a one-pixel pen reaches one pixel beyond the given width and height, so both
  // are reduced to keep it inside the exclusive edges.
  p->drawRect(QRectOf(r).adjusted(0, 0, -1, -1));
  p->restore();
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
  QPainter* p = Painter();
  if (!p) return FALSE;
  p->save();
  p->setPen(QPenOf(m_hDC->pen));
  p->setBrush(QBrushOf(m_hDC->brush));
  // The far corner is exclusive and the outline adds a pixel, hence the minus one. For 0,0,10,10 a
  // one-pixel pen touches columns and rows 0 to 9. RoundRect and Ellipse use the same sizing.
  p->drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
  p->restore();
  return TRUE;
}

BOOL CDC::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  QPainter* p = Painter();
  if (!p) return FALSE;
  p->save();
  p->setPen(QPenOf(m_hDC->pen));
  p->setBrush(QBrushOf(m_hDC->brush));
  // The last two arguments are the full width and height of the corner ellipse, while Qt wants
  // radii; a width of 9 gives 4.5.
  p->drawRoundedRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1), x3 / 2.0, y3 / 2.0);
  p->restore();
  return TRUE;
}

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) {
  QPainter* p = Painter();
  if (!p) return FALSE;
  p->save();
  p->setPen(QPenOf(m_hDC->pen));
  p->setBrush(QBrushOf(m_hDC->brush));
  p->drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
  p->restore();
  return TRUE;
}

// Only records the point where the next LineTo starts, so it works without a painter.
CPoint CDC::MoveTo(int x, int y) {
  const CPoint old(m_hDC->pos.x(), m_hDC->pos.y());
  m_hDC->pos = QPoint(x, y);
  return old;
}

BOOL CDC::LineTo(int x, int y) {
  QPainter* p = Painter();
  if (!p) return FALSE;
  p->save();
  p->setPen(QPenOf(m_hDC->pen));
  p->drawLine(m_hDC->pos, QPoint(x, y));
  p->restore();
  // The end point becomes the next start, so repeated calls draw a connected line. On failure the
  // position stays where it was.
  m_hDC->pos = QPoint(x, y);
  return TRUE;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF c) {
  QPainter* p = Painter();
  if (!p) return CLR_INVALID;
  // Filling a one-pixel square goes through the painter, so the origin and the clip apply. The
  // requested colour is returned even if the clip hides the pixel.
  p->fillRect(QRect(x, y, 1, 1), QColorOf(c));
  return c;
}

COLORREF CDC::GetPixel(int x, int y) const {
  // Pixels can be read only from an image, so a context painting directly on a widget answers
  // CLR_INVALID, as does a point outside the image.
  QImage* s = m_hDC ? m_hDC->Surface() : nullptr;
  if (!s) return CLR_INVALID;
  // Logical, as SetPixel's: the viewport origin moves it.
  x += m_hDC->origin.x();
  y += m_hDC->origin.y();
  if (!s->valid(x, y)) return CLR_INVALID;
  return ColorRefOf(QColor::fromRgba(s->pixel(x, y)));
}

BOOL CDC::GradientFill(TRIVERTEX* v, ULONG nVertices, void* pMesh, ULONG nMesh, DWORD mode) {
  QPainter* p = Painter();
  if (!p || !v || !pMesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) return FALSE;
  auto* rects = static_cast<GRADIENT_RECT*>(pMesh);
  // Vertex channels are 16 bits wide and the high byte holds the 8-bit value: 0xFF00 gives 255 and
  // 0x8000 gives 128.
  auto colour = [](const TRIVERTEX& t) { return QColor(t.Red >> 8, t.Green >> 8, t.Blue >> 8); };
  for (ULONG i = 0; i < nMesh; ++i) {
    // Indices are checked one rectangle at a time, so a bad one stops the call with the earlier
    // rectangles already drawn.
    if (rects[i].UpperLeft >= nVertices || rects[i].LowerRight >= nVertices) return FALSE;
    const TRIVERTEX& a = v[rects[i].UpperLeft];
    const TRIVERTEX& b = v[rects[i].LowerRight];
    // The two vertices may come in either order, so the area is sorted while the gradient still
    // runs from the first to the second and each colour stays at its own corner. Between x 0 and
    // 100 the fill covers columns 0 to 99.
    const QRect r(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)), QPoint(std::max(a.x, b.x) - 1, std::max(a.y, b.y) - 1));
    QLinearGradient g(QPointF(a.x, a.y), mode == GRADIENT_FILL_RECT_H ? QPointF(b.x, a.y) : QPointF(a.x, b.y));
    g.setColorAt(0, colour(a));
    g.setColorAt(1, colour(b));
    p->fillRect(r, g);
  }
  return TRUE;
}

// ---------------------------------------------------------------- text

BOOL CDC::TextOut(int x, int y, const CString& str) { return TextOut(x, y, str.GetString(), str.GetLength()); }

BOOL CDC::TextOut(int x, int y, LPCTSTR s, int nCount) {
  QPainter* p = Painter();
  if (!p || !s || nCount < 0) return FALSE;
  const QString text = ToQ(CString(s, nCount));
  const QFont& font = FontOf(m_hDC);
  const QFontMetrics fm(font);
  p->save();
  p->setFont(font);
  // The origin moves to the text position first, so a rotation turns about that point, and the
  // background box turns along with the text.
  p->translate(x, y);
  // The escapement is in tenths of a degree counterclockwise, while Qt turns clockwise for
  // positive angles: 900 becomes -90 degrees.
  if (m_hDC->font && m_hDC->font->logFont.lfEscapement != 0) p->rotate(-m_hDC->font->logFont.lfEscapement / 10.0);
  const QRect box(0, 0, fm.horizontalAdvance(text), fm.height());
  if (m_hDC->bkMode == OPAQUE) p->fillRect(box, QColorOf(m_hDC->bkColor));
  p->setPen(QColorOf(m_hDC->textColor));
  // Qt places text by its baseline, so adding the ascent makes the given y the top of the line.
  p->drawText(QPoint(0, fm.ascent()), text);
  p->restore();
  return TRUE;
}

int CDC::DrawText(const CString& str, LPRECT r, UINT nFormat) {
  return DrawText(str.GetString(), str.GetLength(), r, nFormat);
}

int CDC::DrawText(LPCTSTR s, int nCount, LPRECT r, UINT fmt) {
  if (!s || !r) return 0;
  // A negative count means the text ends at its terminating zero.
  if (nCount < 0) nCount = static_cast<int>(std::strlen(s));
  QString text = ToQ(CString(s, nCount));
  if (!(fmt & DT_NOPREFIX)) text = StripPrefix(text);
  const QFont& font = FontOf(m_hDC);
  const QFontMetrics fm(font);
  int flags = 0;
  flags |= (fmt & DT_CENTER) ? Qt::AlignHCenter : ((fmt & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft);
  // Vertical centring and bottom alignment count only for single-line text, and word wrapping only
  // for the rest.
  if (fmt & DT_SINGLELINE) {
    flags |= (fmt & DT_VCENTER) ? Qt::AlignVCenter : ((fmt & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop);
  } else {
    flags |= Qt::AlignTop;
    if (fmt & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  }
  if (fmt & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
  QRect rect = QRectOf(r);
  if (fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
    // Shortened before it is measured, so the returned height and the background box fit the text
    // really drawn. The path flag puts the gap in the middle and takes priority over the other
    // two.
    text = fm.elidedText(text, (fmt & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight, rect.width());
  }
  if (fmt & DT_SINGLELINE) text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
  // When only measuring, the limits are made huge so the rectangle does not constrain the text.
  // With word breaking the caller's width is kept, because it decides where lines wrap.
  const QRect bound = fm.boundingRect(fmt & DT_CALCRECT ? QRect(rect.left(), rect.top(), (fmt & DT_WORDBREAK) ? rect.width() : 100000, 100000) : rect,
                                      flags, text);
  // Measuring moves just the right and bottom edges and returns before a painter is asked for, so
  // it also works in a context that cannot draw.
  if (fmt & DT_CALCRECT) {
    r->right = r->left + bound.width();
    r->bottom = r->top + bound.height();
    return bound.height();
  }
  QPainter* p = Painter();
  if (!p) return 0;
  p->save();
  p->setFont(font);
  // Narrows the clip that is already set, and the restore below brings the old one back.
  if (!(fmt & DT_NOCLIP)) p->setClipRect(rect, Qt::IntersectClip);
  if (m_hDC->bkMode == OPAQUE) p->fillRect(bound.intersected(rect), QColorOf(m_hDC->bkColor));
  p->setPen(QColorOf(m_hDC->textColor));
  p->drawText(rect, flags, text);
  p->restore();
  return bound.height();
}

CSize CDC::GetTextExtent(const CString& str) const { return GetTextExtent(str.GetString(), str.GetLength()); }

// Uses the same font choice and metrics as TextOut, so the size equals the background box drawn
// there. Null text or a negative count gives an empty size.
CSize CDC::GetTextExtent(LPCTSTR s, int nCount) const {
  if (!s || nCount < 0) return CSize();
  const QFontMetrics fm(FontOf(m_hDC));
  return CSize(fm.horizontalAdvance(ToQ(CString(s, nCount))), fm.height());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const {
  if (!tm) return FALSE;
  const QFont& font = FontOf(m_hDC);
  const QFontMetrics fm(font);
  tm->tmHeight = fm.height();
  tm->tmAscent = fm.ascent();
  tm->tmDescent = fm.descent();
  // The part of the line height beyond the font's pixel size, held at zero or more; a height of 16
  // with a pixel size of 13 gives 3.
  tm->tmInternalLeading = std::max(0, fm.height() - font.pixelSize());
  tm->tmExternalLeading = fm.leading();
  tm->tmAveCharWidth = fm.averageCharWidth();
  tm->tmMaxCharWidth = fm.maxWidth();
  // Only a selected font object carries a weight to report; the fallback fonts are reported as
  // normal.
  tm->tmWeight = m_hDC->font ? m_hDC->font->logFont.lfWeight : FW_NORMAL;
  return TRUE;
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
  if (!hIcon) return FALSE;
  return DrawIconEx(x, y, hIcon, hIcon->image.width(), hIcon->image.height());
}

BOOL CDC::DrawIconEx(int x, int y, HICON hIcon, int cx, int cy, UINT, HBRUSH hbr, UINT) {
  QPainter* p = Painter();
  if (!p || !hIcon || hIcon->image.isNull()) return FALSE;
  // A size of zero or less means the icon's own size, decided separately for width and height. The
  // image is stretched to any other size.
  if (cx <= 0) cx = hIcon->image.width();
  if (cy <= 0) cy = hIcon->image.height();
  // Painted before the icon, so the brush shows through its transparent pixels.
  if (hbr) p->fillRect(QRect(x, y, cx, cy), QBrushOf(hbr));
  p->drawImage(QRect(x, y, cx, cy), hIcon->image);
  return TRUE;
}

// ---------------------------------------------------------------- clipping and state

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
  QPainter* p = Painter();
  if (!p) return ERROR;
  // With no clip active the rectangle becomes the clip; otherwise the clip can only shrink. The
  // answer is then read back from the painter.
  p->setClipRect(QRect(x1, y1, x2 - x1, y2 - y1), p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  return p->clipRegion().rectCount() > 1 ? COMPLEXREGION : (p->clipRegion().isEmpty() ? NULLREGION : SIMPLEREGION);
}

int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2) {
  QPainter* p = Painter();
  if (!p) return ERROR;
  // With no clip active there is nothing to subtract from, so a rectangle the size of the drawing
  // surface is used as the start.
  QRegion base = p->hasClipping() ? p->clipRegion() : QRegion(p->device() ? QRect(0, 0, p->device()->width(), p->device()->height()) : QRect());
  p->setClipRegion(base.subtracted(QRegion(x1, y1, x2 - x1, y2 - y1)));
  return p->clipRegion().isEmpty() ? NULLREGION : COMPLEXREGION;
}

int CDC::SelectClipRgn(CRgn* pRgn) {
  QPainter* p = Painter();
  if (!p) return ERROR;
  // A null region removes the clip altogether, which differs from an empty region, where nothing
  // can be drawn. A given region replaces the current clip.
  if (!pRgn || !pRgn->m_hObject) {
    p->setClipping(false);
    return SIMPLEREGION;
  }
  p->setClipRegion(static_cast<HRGN>(pRgn->m_hObject)->region);
  return p->clipRegion().rectCount() > 1 ? COMPLEXREGION : (p->clipRegion().isEmpty() ? NULLREGION : SIMPLEREGION);
}

int CDC::GetClipBox(LPRECT r) const {
  QPainter* p = Painter();
  if (!p || !r) return ERROR;
  // Without a clip the box is the full size of the surface, or empty if the painter has no device.
  QRect b = p->hasClipping() ? p->clipBoundingRect().toAlignedRect()
                             : QRect(0, 0, p->device() ? p->device()->width() : 0, p->device() ? p->device()->height() : 0);
  *r = CRect(b.left(), b.top(), b.left() + b.width(), b.top() + b.height());
  return b.isEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::SaveDC() {
  // The painter and the record are saved together. The painter's state holds the clip, the
  // transform and the font, so every entry must be matched by one painter restore.
  if (QPainter* p = Painter()) p->save();
  m_hDC->saved.push_back(
      {m_hDC->pen, m_hDC->brush, m_hDC->font, m_hDC->textColor, m_hDC->bkColor, m_hDC->bkMode, m_hDC->pos, m_hDC->origin});
  return static_cast<int>(m_hDC->saved.size());
}

BOOL CDC::RestoreDC(int nSavedDC) {
  // Negative numbers count back from the newest level. With three levels saved, -1 gives 3 and
  // undoes one, while 1 undoes all three. Zero and numbers beyond the depth are refused before
  // anything changes.
  int target = nSavedDC < 0 ? static_cast<int>(m_hDC->saved.size()) + nSavedDC + 1 : nSavedDC;
  if (target < 1 || target > static_cast<int>(m_hDC->saved.size())) return FALSE;
  // Levels are undone one at a time so the painter's stack stays in step. Each pass overwrites the
  // fields, so the values left are those of the target level.
  while (static_cast<int>(m_hDC->saved.size()) >= target) {
    const auto s = m_hDC->saved.back();
    m_hDC->saved.pop_back();
    if (QPainter* p = Painter()) p->restore();
    m_hDC->pen = s.pen;
    m_hDC->brush = s.brush;
    m_hDC->font = s.font;
    m_hDC->textColor = s.text;
    m_hDC->bkColor = s.bk;
    m_hDC->bkMode = s.mode;
    m_hDC->pos = s.pos;
    m_hDC->origin = s.origin;
  }
  return TRUE;
}

// ---------------------------------------------------------------- stretching, DIBs and the display

int CDC::SetStretchBltMode(int nStretchMode) {
  // An unknown mode is refused and the current one kept; 0 signals the failure.
  if (!m_hDC || nStretchMode < BLACKONWHITE || nStretchMode > HALFTONE) return 0;
  const int old = m_hDC->stretchMode;
  m_hDC->stretchMode = nStretchMode;
  return old;
}

int CDC::GetStretchBltMode() const { return m_hDC ? m_hDC->stretchMode : 0; }

int CDC::StretchDIBits(int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc, int nSrcWidth,
                       int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage, DWORD dwRop) {
  QPainter* p = Painter();
  if (!p || iUsage != DIB_RGB_COLORS || nDestWidth == 0 || nDestHeight == 0 || nSrcWidth <= 0 || nSrcHeight <= 0) {
    return 0;
  }
  QPainter::CompositionMode mode;
  if (!ModeOf(dwRop, &mode)) return 0;
  const QImage whole = plat::ui::ImageFromDib(lpBitsInfo, lpBits);
  if (whole.isNull()) return 0;
  // The source rectangle of a bottom-up picture counts from its lower edge.
  const int top = lpBitsInfo->bmiHeader.biHeight > 0 ? whole.height() - ySrc - nSrcHeight : ySrc;
  QImage part = whole.copy(xSrc, top, nSrcWidth, nSrcHeight);
  // A negative destination size means a mirrored picture. The pixels are flipped here and the
  // rectangle is normalized next, so scaling sees positive sizes.
  if (nDestWidth < 0 || nDestHeight < 0) part = part.mirrored(nDestWidth < 0, nDestHeight < 0);
  const QRect dst = QRect(xDest, yDest, nDestWidth, nDestHeight).normalized();
  if (part.size() != dst.size()) {
    part = part.scaled(dst.size(), Qt::IgnoreAspectRatio,
                       m_hDC->stretchMode == HALFTONE ? Qt::SmoothTransformation : Qt::FastTransformation);
  }
  p->save();
  p->setCompositionMode(mode);
  p->drawImage(dst.topLeft(), part);
  p->restore();
  if (dwRop != SRCCOPY) MakeOpaque(m_hDC->Surface(), dst);
  return nSrcHeight;
}

// Accepts only the name DISPLAY, in any letter case. The context works on a picture of the desktop
// taken at this moment, so drawing changes the copy and later screen changes do not appear in it.
BOOL CDC::CreateDC(LPCTSTR lpszDriverName, LPCTSTR, LPCTSTR, const void*) {
  if (!lpszDriverName || QString::fromLatin1(lpszDriverName).compare(QLatin1String("DISPLAY"), Qt::CaseInsensitive) != 0) {
    return FALSE;
  }
  const QImage screen = plat::ui::GrabDesktop();
  if (screen.isNull()) return FALSE;
  if (!m_hDC) {
    m_hDC = new HDC__;
    m_hDC->owner = this;
  }
  // Closed before the image it may be drawing on is replaced.
  m_hDC->painter.reset();
  m_hDC->scratch = screen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  m_hDC->Open();
  return TRUE;
}

int CDC::GetDeviceCaps(int nIndex) const {
  const QSize screen = plat::ui::DesktopSize();
  switch (nIndex) {
    case HORZRES:
      return screen.width();
    case VERTRES:
      return screen.height();
    case HORZSIZE:
      // Multiplying first keeps the precision in whole numbers: 1920 pixels give 1920 * 254 / 960
      // = 508 millimetres, which is 20 inches.
      return screen.width() * 254 / 960;  // millimetres at 96 dots per inch
    case VERTSIZE:
      return screen.height() * 254 / 960;
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    case LOGPIXELSX:
    case LOGPIXELSY:
      // Matches the resolution used for the millimetre sizes above; changing one without the other
      // would make them disagree.
      return 96;
    default:
      return 0;
  }
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc, int nSrcWidth,
                  int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage, DWORD dwRop) {
  // A null handle yields 0, the same answer the method gives when nothing is drawn.
  CDC* dc = CDC::FromHandle(hdc);
  return dc ? dc->StretchDIBits(xDest, yDest, nDestWidth, nDestHeight, xSrc, ySrc, nSrcWidth, nSrcHeight, lpBits,
                                lpBitsInfo, iUsage, dwRop)
            : 0;
}

int SetStretchBltMode(HDC hdc, int mode) {
  CDC* dc = CDC::FromHandle(hdc);
  return dc ? dc->SetStretchBltMode(mode) : 0;
}

int GetDeviceCaps(HDC hdc, int index) {
  CDC* dc = CDC::FromHandle(hdc);
  return dc ? dc->GetDeviceCaps(index) : 0;
}
