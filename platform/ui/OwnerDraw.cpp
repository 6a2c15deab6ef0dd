/*
 * Routes the drawing, measuring, colour and notify messages of controls between the control and
 * its parent, and handles layered windows. Owner-draw and colour messages go to the parent first
 * and fall back to the control, while notifications go to the control first. Since any handler may
 * destroy the control, its handle is kept and checked before the control is used again. Layered
 * attributes are stored as widget properties, which ApplyLayeredAttributes later applies to a
 * drawn image.
 */
#include "platform/ui/OwnerDraw.h"

#include <QBitmap>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>

#include "platform/ui/KitInternal.h"

using plat::ui::detail::Dispatch;
using plat::ui::detail::IsLive;

namespace plat::ui {

namespace {

// Runs `msg` through `wnd`'s message map and virtuals; false when the window
// left it to the default handling.
bool Answered(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Dispatch is run directly because a result of 0 alone could not tell a handler that answered 0
  // from no handler at all.
  Dispatch d(wnd, msg, wParam, lParam);
  *result = d.Run();
  return !d.defaulted;
}

}  // namespace

// Fills in the control's handle and id, so the caller supplies the other fields. `reflected` runs
// only when the parent left the message to the default handling.
void OwnerDrawItem(CWnd* control, DRAWITEMSTRUCT* dis, const std::function<void(DRAWITEMSTRUCT*)>& reflected) {
  if (!control || !dis) return;
  const HWND self = control->m_hWnd;
  dis->hwndItem = self;
  dis->CtlID = static_cast<UINT>(control->GetDlgCtrlID());
  LRESULT r = 0;
  if (CWnd* parent = control->GetParent();
      parent && Answered(parent, WM_DRAWITEM, dis->CtlID, reinterpret_cast<LPARAM>(dis), &r)) {
    return;
  }
  if (IsLive(self) && reflected) reflected(dis);
}

// Same order as OwnerDrawItem, but the struct has no window handle to fill: the parent knows the
// control by CtlID. The answer is left in `mis`.
void OwnerMeasureItem(CWnd* control, MEASUREITEMSTRUCT* mis,
                      const std::function<void(MEASUREITEMSTRUCT*)>& reflected) {
  if (!control || !mis) return;
  const HWND self = control->m_hWnd;
  mis->CtlID = static_cast<UINT>(control->GetDlgCtrlID());
  LRESULT r = 0;
  if (CWnd* parent = control->GetParent();
      parent && Answered(parent, WM_MEASUREITEM, mis->CtlID, reinterpret_cast<LPARAM>(mis), &r)) {
    return;
  }
  if (IsLive(self) && reflected) reflected(mis);
}

// True means a handler answered and may have set colours on `dc`. The brush can still be null
// then, as a parent's answer counts even without one.
bool QueryCtlColor(CWnd* control, UINT kind, CDC* dc, HBRUSH* brush) {
  *brush = nullptr;
  if (!control || !dc) return false;
  const HWND self = control->m_hWnd;
  const WPARAM w = reinterpret_cast<WPARAM>(dc->GetSafeHdc());
  const LPARAM l = reinterpret_cast<LPARAM>(self);
  // A brush comes back as a handle in the result; anything that is not a
  // brush handle paints no background.
  auto brushOf = [](LRESULT r) -> HBRUSH {
    return r ? dynamic_cast<HBRUSH>(reinterpret_cast<HGDIOBJ>(r)) : nullptr;
  };
  LRESULT r = 0;
  if (CWnd* parent = control->GetParent(); parent && Answered(parent, kind, w, l, &r)) {
    *brush = brushOf(r);
    return true;
  }
  // The control's own colours count only with a brush, so that a reflected
  // handler that returns null leaves the default colours.
  if (IsLive(self) && Answered(control, OCM__BASE + kind, w, l, &r) && r) {
    *brush = brushOf(r);
    return true;
  }
  return false;
}

LRESULT NotifyWithReflection(CWnd* control, UINT code, NMHDR* hdr) {
  if (!control || !hdr) return 0;
  const HWND self = control->m_hWnd;
  hdr->hwndFrom = self;
  hdr->idFrom = static_cast<UINT_PTR>(control->GetDlgCtrlID());
  hdr->code = code;
  LRESULT r = 0;
  // An answer from the control ends the notification, even when it is 0; the parent then never
  // hears of it.
  if (Answered(control, OCM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr), &r)) return r;
  if (!IsLive(self)) return 0;
  CWnd* parent = control->GetParent();
  // The parent gets an ordinary SendMessage, since its result is returned whether it handled the
  // message or not.
  return parent ? parent->SendMessage(WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
}

namespace {
// The widget is the watcher's parent object, so Qt deletes the two together and nobody else has to
// hold the pointer.
class PaintWatcher : public QObject {
 public:
  PaintWatcher(QWidget* w, std::function<void()> fn) : QObject(w), m_fn(std::move(fn)) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) m_fn();
    // False lets the paint event go on to the widget, so `m_fn` runs before the widget paints and
    // does not replace it.
    return false;
  }

 private:
  std::function<void()> m_fn;
};
}  // namespace

// Each call adds one more watcher; there is no way here to take one off again.
void BeforePaint(QWidget* w, std::function<void()> before) {
  if (w) new PaintWatcher(w, std::move(before));
}

// ---------------------------------------------------------------- layered windows

namespace {
// SetLayeredWindowAttributes and GetLayeredWindowAttributes spell these names out as literals, so
// a rename has to reach them too.
const char kLayerFlags[] = "talvoLayerFlags";
const char kLayerKey[] = "talvoLayerKey";
const char kLayerAlpha[] = "talvoLayerAlpha";

bool OnScreen() {
  const QString p = QGuiApplication::platformName();
  return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}
}  // namespace

// Replaces the image by a copy with the colour key cut out and the alpha applied. The image stays
// as it is when the window is not layered or neither flag is set.
void ApplyLayeredAttributes(CWnd* wnd, QImage* image) {
  QWidget* w = wnd ? wnd->GetWidget() : nullptr;
  if (!w || !image || image->isNull() || !(wnd->GetExStyle() & WS_EX_LAYERED)) return;
  const DWORD flags = w->property(kLayerFlags).value<uint>();
  if (!(flags & (LWA_ALPHA | LWA_COLORKEY))) return;
  // The top byte of a QRgb is alpha. It is masked off here and in the pixel test, so the key
  // matches whatever alpha a pixel has.
  const QRgb key = QColorOf(static_cast<COLORREF>(w->property(kLayerKey).value<uint>())).rgb() & 0xFFFFFFu;
  const int alpha = (flags & LWA_ALPHA) ? static_cast<int>(w->property(kLayerAlpha).value<uint>()) : 255;
  QImage out = image->convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb px = row[x];
      if ((flags & LWA_COLORKEY) && (px & 0xFFFFFFu) == key) {
        row[x] = 0;
      } else {
        // Scales the alpha the pixel already has: 200 with a window alpha of 128 becomes 200 * 128
        // / 255 = 100. Without LWA_ALPHA the factor is 255 and nothing changes.
        row[x] = qRgba(qRed(px), qGreen(px), qBlue(px), qAlpha(px) * alpha / 255);
      }
    }
  }
  *image = out;
}

}  // namespace plat::ui

// Works only on a top-level window with WS_EX_LAYERED. All three values are stored whatever the
// flags say; the flags decide which of them take effect.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags) {
  CWnd* wnd = CWnd::FromHandle(hwnd);
  QWidget* w = wnd ? wnd->GetWidget() : nullptr;
  if (!w || !w->isWindow() || !(wnd->GetExStyle() & WS_EX_LAYERED)) return FALSE;
  w->setProperty("talvoLayerFlags", static_cast<uint>(dwFlags));
  w->setProperty("talvoLayerKey", static_cast<uint>(crKey));
  w->setProperty("talvoLayerAlpha", static_cast<uint>(bAlpha));
  // Without LWA_ALPHA the opacity goes back to full, which undoes an earlier call. An alpha of 128
  // gives about 0.5.
  w->setWindowOpacity((dwFlags & LWA_ALPHA) ? bAlpha / 255.0 : 1.0);
  if (plat::ui::OnScreen()) {
    if (dwFlags & LWA_COLORKEY) {
      // The mask is cut from the window as it draws itself at this moment: pixels in the key
      // colour fall outside it.
      const QImage face = w->grab().toImage();
      w->setMask(QBitmap::fromImage(face.createMaskFromColor(plat::ui::QColorOf(crKey).rgb(), Qt::MaskOutColor)));
    } else {
      w->clearMask();
    }
  }
  w->update();
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* pcrKey, BYTE* pbAlpha, DWORD* pdwFlags) {
  CWnd* wnd = CWnd::FromHandle(hwnd);
  QWidget* w = wnd ? wnd->GetWidget() : nullptr;
  // Fails until SetLayeredWindowAttributes has succeeded once on this window. Each out pointer may
  // be null when its value is not wanted.
  if (!w || !(wnd->GetExStyle() & WS_EX_LAYERED) || !w->property("talvoLayerFlags").isValid()) return FALSE;
  if (pcrKey) *pcrKey = static_cast<COLORREF>(w->property("talvoLayerKey").value<uint>());
  if (pbAlpha) *pbAlpha = static_cast<BYTE>(w->property("talvoLayerAlpha").value<uint>());
  if (pdwFlags) *pdwFlags = static_cast<DWORD>(w->property("talvoLayerFlags").value<uint>());
  return TRUE;
}
