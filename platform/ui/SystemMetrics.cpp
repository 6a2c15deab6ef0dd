/*
 * Answers questions about screen size, furniture sizes, system colours and the work area.
 * Everything that depends on the screen goes through ScreenRect, which prefers the rectangles set
 * by SetScreenForTests, then asks Qt on the UI thread, and otherwise falls back to a fixed size.
 * The remaining metrics and the colours are constants. The overrides and the brush cache are
 * shared between threads, each behind its own mutex.
 */
#include "platform/ui/SystemMetrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <array>
#include <mutex>
#include <optional>

#include "platform/ui/Gdi.h"
#include "platform/ui/KitInternal.h"

namespace plat::ui {

namespace {

struct ScreenOverride {
  std::mutex mu;
  std::optional<CRect> screen;
  std::optional<CRect> work;
};

ScreenOverride& Override() {
  // Never deleted, so the mutex and rectangles stay usable for calls made while static objects are
  // being destroyed at exit.
  static ScreenOverride* o = new ScreenOverride;  // process lifetime
  return *o;
}

// The primary screen's geometry (work: without the task bar and panels).
CRect ScreenRect(bool work) {
  {
    // The lock covers only this block. Holding it across RunOnUiThread below could deadlock if the
    // UI thread were itself waiting here for the same mutex.
    ScreenOverride& o = Override();
    std::lock_guard<std::mutex> lock(o.mu);
    if (work && o.work) return *o.work;
    if (!work && o.screen) return *o.screen;
    // With only a screen set, the work area is that whole screen: an override of 800 x 600 and no
    // work area gives 800 x 600 for both. The reverse does not hold; a work area alone leaves the
    // screen as Qt reports it.
    if (work && o.screen) return *o.screen;
  }
  QRect r(0, 0, 1024, 768);  // without a screen, the size the windows were laid out for
  if (QGuiApplication::instance()) {
    // Filled in by the lambda and read straight after the call, so this relies on RunOnUiThread
    // returning only once the lambda has run.
    std::optional<QRect> got;
    detail::RunOnUiThread([&] {
      if (QScreen* s = QGuiApplication::primaryScreen()) got = work ? s->availableGeometry() : s->geometry();
    });
    if (got && got->isValid()) r = *got;
  }
  // Adds the width to the left edge instead of using QRect::right(), which names the last pixel
  // inside. For a screen 1920 wide at 0 that would be 1919, while a CRect needs 1920.
  return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

}  // namespace

void SetScreenForTests(const RECT* screen, const RECT* workArea) {
  ScreenOverride& o = Override();
  std::lock_guard<std::mutex> lock(o.mu);
  // A null pointer clears that override, so passing null for both restores the real screen. Both
  // change under one lock, so ScreenRect never sees a new screen with an old work area.
  o.screen = screen ? std::optional<CRect>(CRect(*screen)) : std::nullopt;
  o.work = workArea ? std::optional<CRect>(CRect(*workArea)) : std::nullopt;
}

}  // namespace plat::ui

int GetSystemMetrics(int nIndex) {
  using plat::ui::ScreenRect;
  switch (nIndex) {
    case SM_CXSCREEN:
      return ScreenRect(false).Width();
    case SM_CYSCREEN:
      return ScreenRect(false).Height();
    // The virtual screen is the primary one, in keeping with the single monitor reported for
    // SM_CMONITORS.
    case SM_CXVIRTUALSCREEN:
      return ScreenRect(false).Width();
    case SM_CYVIRTUALSCREEN:
      return ScreenRect(false).Height();
    case SM_CXFULLSCREEN:
      return ScreenRect(true).Width();
    case SM_CYFULLSCREEN:
      return ScreenRect(true).Height() - 19;  // the work area less a caption
    case SM_CXMAXIMIZED:
      // A maximized window reaches beyond the work area by its frame on both sides: a width of
      // 1024 gives 1032. The 4 is the value answered for SM_CXFRAME, so the two must change
      // together.
      return ScreenRect(true).Width() + 2 * 4;
    case SM_CYMAXIMIZED:
      return ScreenRect(true).Height() + 2 * 4;
    case SM_CXMAXTRACK:
      return ScreenRect(false).Width() + 2 * 4 + 4;
    case SM_CYMAXTRACK:
      return ScreenRect(false).Height() + 2 * 4 + 4;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return 16;
    case SM_CYCAPTION:
    case SM_CYMENU:
      return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYSMCAPTION:
      return 15;
    case SM_CXSIZE:
    case SM_CYSIZE:
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
      return 18;
    case SM_CXMIN:
      return 112;
    case SM_CYMIN:
      return 27;
    case SM_CXMINTRACK:
      return 112;
    case SM_CYMINTRACK:
      return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 13;
    case SM_MOUSEPRESENT:
    case SM_CMONITORS:
      return 1;
    case SM_SWAPBUTTON:
      return 0;
    default:
      // An unknown index answers 0, which a caller cannot tell from a real 0 such as that of
      // SM_SWAPBUTTON.
      return 0;
  }
}

// Looks the colour up by position, so the order of the table must follow the COLOR_ values. The
// unused entry at 25 has to stay, as it keeps COLOR_HOTLIGHT at 26 and those after it in place. An
// index outside the table gives 0, which is also black.
COLORREF GetSysColor(int nIndex) {
  // The classic desktop colours.
  static const std::array<COLORREF, 31> kColors = {
      RGB(212, 208, 200),  // COLOR_SCROLLBAR
      RGB(58, 110, 165),   // COLOR_BACKGROUND
      RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
      RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
      RGB(212, 208, 200),  // COLOR_MENU
      RGB(255, 255, 255),  // COLOR_WINDOW
      RGB(0, 0, 0),        // COLOR_WINDOWFRAME
      RGB(0, 0, 0),        // COLOR_MENUTEXT
      RGB(0, 0, 0),        // COLOR_WINDOWTEXT
      RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
      RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
      RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
      RGB(128, 128, 128),  // COLOR_APPWORKSPACE
      RGB(10, 36, 106),    // COLOR_HIGHLIGHT
      RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
      RGB(212, 208, 200),  // COLOR_BTNFACE
      RGB(128, 128, 128),  // COLOR_BTNSHADOW
      RGB(128, 128, 128),  // COLOR_GRAYTEXT
      RGB(0, 0, 0),        // COLOR_BTNTEXT
      RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
      RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
      RGB(64, 64, 64),     // COLOR_3DDKSHADOW
      RGB(212, 208, 200),  // COLOR_3DLIGHT
      RGB(0, 0, 0),        // COLOR_INFOTEXT
      RGB(255, 255, 225),  // COLOR_INFOBK
      RGB(181, 181, 181),  // (unused)
      RGB(0, 0, 128),      // COLOR_HOTLIGHT
      RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
      RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
      RGB(10, 36, 106),    // COLOR_MENUHILIGHT
      RGB(212, 208, 200),  // COLOR_MENUBAR
  };
  if (nIndex < 0 || nIndex >= static_cast<int>(kColors.size())) return 0;
  return kColors[static_cast<size_t>(nIndex)];
}

// Makes each brush at its first request and hands out the same handle from then on, so callers
// share it and must not change it. An index out of range gives null.
HBRUSH GetSysColorBrush(int nIndex) {
  if (nIndex < 0 || nIndex > COLOR_MENUBAR) return nullptr;
  static std::mutex mu;
  static std::array<HBRUSH, COLOR_MENUBAR + 1> brushes{};
  // Held through the lookup and the creation, so two threads asking for a new colour at once
  // cannot each make a brush.
  std::lock_guard<std::mutex> lock(mu);
  HBRUSH& b = brushes[static_cast<size_t>(nIndex)];
  if (!b) {
    b = new HBRUSH__;  // kept for the life of the process, like the stock objects
    b->color = plat::ui::QColorOf(GetSysColor(nIndex));
    b->stock = true;
  }
  return b;
}

BOOL SystemParametersInfo(UINT uiAction, UINT, LPVOID pvParam, UINT) {
  // A null pvParam is answered with FALSE, like an action that is not handled.
  if (uiAction == SPI_GETWORKAREA && pvParam) {
    *static_cast<RECT*>(pvParam) = plat::ui::ScreenRect(true);
    return TRUE;
  }
  return FALSE;
}
