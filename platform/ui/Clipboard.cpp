/*
 * Emulates a handle-based clipboard on top of Qt's. Writes are copied into a single shared State
 * and published as one MIME object; reads take what the desktop's clipboard holds now, whichever
 * program put it there. The usual order is open, empty, set or get, close, and the functions that
 * set, get or empty refuse to work while it is not open.
 */
#include "platform/ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>
#include <vector>

#include "platform/ui/Gdi.h"
#include "platform/ui/KitInternal.h"

namespace {

struct Held {
  UINT format;
  HANDLE handle;
};

struct State {
  bool open = false;
  HWND owner = nullptr;
  // The handles handed out by GetClipboardData; freed on empty and close.
  // (What SetClipboardData is given is copied at once and freed then.)
  std::vector<Held> handedOut;
  // The content set so far through SetClipboardData, kept so that a later format can be published
  // along with an earlier one.
  QString text;
  QImage image;
  bool hasText = false;
  bool hasImage = false;
};

State& S() {
  static State s;
  return s;
}

void Free(const Held& h) {
  // The format decides how a handle is released, so it must be recorded with the handle.
  if (h.format == CF_BITMAP) {
    DeleteObject(static_cast<HGDIOBJ>(h.handle));
  } else {
    GlobalFree(h.handle);
  }
}

void FreeAll(std::vector<Held>& v) {
  for (const Held& h : v) Free(h);
  v.clear();
}

QClipboard* Board() { return qGuiApp ? QGuiApplication::clipboard() : nullptr; }

bool IsText(UINT f) { return f == CF_TEXT || f == CF_OEMTEXT; }

void Publish() {
  QClipboard* board = Board();
  if (!board) return;
  State& s = S();
  // setMimeData replaces the whole content and takes ownership of the object. Each call therefore
  // builds a new one with both formats; otherwise setting a bitmap after a text would drop the
  // text.
  auto* mime = new QMimeData;
  if (s.hasText) mime->setText(s.text);
  if (s.hasImage) mime->setImageData(s.image);
  board->setMimeData(mime);
}

}  // namespace

BOOL OpenClipboard(HWND hWndNewOwner) {
  State& s = S();
  // The same owner may open again, but opens are not counted: one CloseClipboard ends them all.
  if (s.open && s.owner != hWndNewOwner) return FALSE;
  if (!Board()) return FALSE;
  s.open = true;
  s.owner = hWndNewOwner;
  return TRUE;
}

BOOL CloseClipboard() {
  State& s = S();
  if (!s.open) return FALSE;
  FreeAll(s.handedOut);
  s.open = false;
  s.owner = nullptr;
  return TRUE;
}

HWND GetOpenClipboardWindow() { return S().open ? S().owner : nullptr; }

BOOL EmptyClipboard() {
  State& s = S();
  if (!s.open) return FALSE;
  FreeAll(s.handedOut);
  // The kept copies must go too, or the next Publish would bring the old content back.
  s.hasText = s.hasImage = false;
  s.text.clear();
  s.image = QImage();
  if (QClipboard* board = Board()) board->clear();
  return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
  State& s = S();
  if (!s.open || !hMem) return nullptr;
  if (IsText(uFormat)) {
    const size_t size = GlobalSize(hMem);
    const char* p = static_cast<const char*>(GlobalLock(hMem));
    if (!p) return nullptr;
    // The text ends at its NUL, or at the end of the block without one.
    const size_t len = strnlen(p, size);
    s.text = plat::ui::detail::ToQ(std::string(p, len).c_str());
    GlobalUnlock(hMem);
    s.hasText = true;
  } else if (uFormat == CF_BITMAP) {
    // The handle must point to a GDI object; one that is not a bitmap is refused and stays with
    // the caller.
    auto* bmp = dynamic_cast<HBITMAP__*>(static_cast<HGDIOBJ__*>(hMem));
    if (!bmp || bmp->image.isNull()) return nullptr;
    s.image = bmp->image.convertToFormat(QImage::Format_RGB32);
    s.hasImage = true;
  } else {
    return nullptr;
  }
  Publish();
  // Reached only on success, after the content was copied. The returned handle is then just a sign
  // of success and must not be used again.
  Free({uFormat, hMem});
  return hMem;
}

HANDLE GetClipboardData(UINT uFormat) {
  State& s = S();
  QClipboard* board = Board();
  if (!s.open || !board) return nullptr;
  const QMimeData* mime = board->mimeData();
  if (!mime) return nullptr;
  HANDLE h = nullptr;
  if (IsText(uFormat)) {
    if (!mime->hasText()) return nullptr;
    const CString gbk = plat::ui::detail::FromQ(mime->text());
    const std::string bytes(gbk);
    h = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
    if (!h) return nullptr;
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
  } else if (uFormat == CF_BITMAP) {
    if (!mime->hasImage()) return nullptr;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) return nullptr;
    h = plat::ui::BitmapFromImage(image);
  } else {
    return nullptr;
  }
  // Each call makes a new handle, so two reads give two handles, both freed on close or empty.
  if (h) s.handedOut.push_back({uFormat, h});
  return h;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  QClipboard* board = Board();
  const QMimeData* mime = board ? board->mimeData() : nullptr;
  if (!mime) return FALSE;
  if (IsText(format)) return mime->hasText() ? TRUE : FALSE;
  if (format == CF_BITMAP) return mime->hasImage() ? TRUE : FALSE;
  return FALSE;
}
