// Our Vernizo: the skin held in memory, item handles as numbered itemNames.
#include "include/vernizo/Vernizo.h"

#include <QImage>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "outside/vernizo/SkinFile.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

namespace {

struct State {
  bool started = false;
  vernizo::Skin skin;
  // Slot i answers for handle i + 1; a released slot stays empty so that a
  // stale handle can never reach another item. A slot names its item, and a
  // new skin empties every slot.
  std::vector<std::string> itemNames;
  std::vector<bool> live;
  std::set<HWND> windows;
};

State& S() {
  static State state;
  return state;
}

const vernizo::SkinItem* ItemOf(HVZITEM item) {
  const auto n = reinterpret_cast<uintptr_t>(item);
  State& s = S();
  if (n == 0 || n > s.itemNames.size() || !s.live[n - 1]) return nullptr;
  auto it = s.skin.items.find(s.itemNames[n - 1]);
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
  s.itemNames.clear();
  s.live.clear();
  return 1;
}

HVZITEM VernizoGetItem(const char* itemName) {
  State& s = S();
  if (!itemName || !s.skin.items.count(itemName)) return nullptr;
  s.itemNames.emplace_back(itemName);
  s.live.push_back(true);
  return reinterpret_cast<HVZITEM>(static_cast<uintptr_t>(s.itemNames.size()));
}

int VernizoReleaseItem(HVZITEM item) {
  if (!ItemOf(item)) return 0;
  S().live[reinterpret_cast<uintptr_t>(item) - 1] = false;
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
