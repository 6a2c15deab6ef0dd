// Our Vernizo: the skin held in memory, item handles as numbers naming items.
#include "include/vernizo/Vernizo.h"

#include <QImage>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "outside/vernizo/SkinFile.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

namespace {

struct Handle {
  std::string name;
  unsigned holders = 0;
};

struct State {
  bool started = false;
  vernizo::Skin skin;
  // Live handles by number. Every ask for an item that already has a live
  // handle gets that handle again and counts once more: Widgetry asks on every
  // load of a picture and never releases, so a fresh handle per ask would grow
  // without bound. A handle dies when its last holder releases it, and its
  // number is never handed out again, so a stale handle can never reach
  // another item. A new skin kills every handle.
  std::map<uintptr_t, Handle> handles;
  std::map<std::string, uintptr_t> byName;
  uintptr_t nextHandle = 1;
  std::set<HWND> windows;
};

State& S() {
  static State state;
  return state;
}

const vernizo::SkinItem* ItemOf(HVZITEM item) {
  State& s = S();
  auto h = s.handles.find(reinterpret_cast<uintptr_t>(item));
  if (h == s.handles.end()) return nullptr;
  auto it = s.skin.items.find(h->second.name);
  return it == s.skin.items.end() ? nullptr : &it->second;
}

const vernizo::SkinImage* ImageOf(HVZITEM item, const char* key) {
  const vernizo::SkinItem* i = ItemOf(item);
  if (!i || !key) return nullptr;
  auto it = i->images.find(key);
  return it == i->images.end() ? nullptr : &it->second;
}

// Length of the longest prefix of `text` of at most `cap` bytes that does not
// end inside a double-byte character.
size_t GbkPrefix(const std::string& text, size_t cap) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t step = (static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size()) ? 2 : 1;
    if (i + step > cap) break;
    i += step;
  }
  return i;
}

int Draw(HVZITEM item, const char* key, HDC hdc, const RECT* rect, bool alpha) {
  const vernizo::SkinImage* image = ImageOf(item, key);
  CDC* dc = CDC::FromHandle(hdc);
  if (!image || !dc || !rect || image->picture.isNull()) return 0;
  CBitmap bitmap;
  bitmap.Attach(plat::ui::BitmapFromImage(image->picture));
  CDC source;
  if (!source.CreateCompatibleDC(dc)) return 0;
  CBitmap* old = source.SelectObject(&bitmap);
  const int w = image->picture.width();
  const int h = image->picture.height();
  BOOL done;
  if (alpha) {
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    done = dc->AlphaBlend(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, &source, 0, 0, w,
                          h, blend);
  } else {
    done = dc->StretchBlt(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, &source, 0, 0, w,
                          h, SRCCOPY);
  }
  source.SelectObject(old);
  return done ? 1 : 0;
}

}  // namespace

extern "C" {

int VernizoInit(HINSTANCE, int, int, int) {
  S().started = true;
  return 1;
}

int VernizoLoadSkin(const char* skinFile) {
  State& s = S();
  std::string native;
  if (!s.started || !skinFile || !plat::NativePath(skinFile, native)) return 0;
  vernizo::Skin skin;
  std::string error;
  if (!vernizo::LoadSkinFile(native, skin, error)) return 0;
  s.skin = std::move(skin);
  s.handles.clear();
  s.byName.clear();
  return 1;
}

HVZITEM VernizoGetItem(const char* itemName) {
  State& s = S();
  if (!itemName || !s.skin.items.count(itemName)) return nullptr;
  auto known = s.byName.find(itemName);
  if (known != s.byName.end()) {
    Handle& h = s.handles[known->second];
    if (h.holders < UINT_MAX) ++h.holders;
    return reinterpret_cast<HVZITEM>(known->second);
  }
  const uintptr_t n = s.nextHandle++;
  s.handles[n] = Handle{itemName, 1};
  s.byName[itemName] = n;
  return reinterpret_cast<HVZITEM>(n);
}

int VernizoReleaseItem(HVZITEM item) {
  State& s = S();
  auto h = s.handles.find(reinterpret_cast<uintptr_t>(item));
  if (h == s.handles.end()) return 0;
  if (--h->second.holders == 0) {
    s.byName.erase(h->second.name);
    s.handles.erase(h);
  }
  return 1;
}

int VernizoSkinWindow(HWND hWnd, int) {
  if (!hWnd) return 0;
  S().windows.insert(hWnd);
  return 1;
}

int VernizoUnskinWindow(HWND hWnd) { return S().windows.erase(hWnd) ? 1 : 0; }

int VernizoIsWindowSkinned(HWND hWnd) { return S().windows.count(hWnd) ? 1 : 0; }

int VernizoGetColor(HVZITEM item, const char* key, COLORREF* color) {
  const vernizo::SkinItem* i = ItemOf(item);
  if (!i || !key || !color) return 0;
  auto it = i->colors.find(key);
  if (it == i->colors.end()) return 0;
  *color = it->second;
  return 1;
}

int VernizoGetText(HVZITEM item, const char* key, char* buffer, int* capacity) {
  const vernizo::SkinItem* i = ItemOf(item);
  if (!i || !key || !buffer || !capacity || *capacity < 0) return 0;
  auto it = i->texts.find(key);
  if (it == i->texts.end()) return 0;
  const size_t n = GbkPrefix(it->second, static_cast<size_t>(*capacity));
  std::memcpy(buffer, it->second.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int VernizoGetImageInfo(HVZITEM item, const char* key, int* kind, RECT* image, RECT* margins) {
  const vernizo::SkinImage* i = ImageOf(item, key);
  if (!i) return 0;
  if (kind) *kind = i->picture.hasAlphaChannel() ? VZ_IMAGE_ALPHA : VZ_IMAGE_OPAQUE;
  if (image) *image = RECT{0, 0, i->picture.width(), i->picture.height()};
  if (margins) *margins = i->margins;
  return 1;
}

int VernizoIsAlphaKind(int kind) { return kind == VZ_IMAGE_ALPHA ? 1 : 0; }

int VernizoDrawImage(HVZITEM item, const char* key, HDC hdc, const RECT* rect) {
  return Draw(item, key, hdc, rect, false);
}

int VernizoDrawImageAlpha(HVZITEM item, const char* key, HDC hdc, const RECT* rect) {
  return Draw(item, key, hdc, rect, true);
}

}  // extern "C"
