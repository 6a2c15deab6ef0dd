/*
 * Turns menu entries into owner-drawn ones and measures and paints them in the skin's colours.
 * MakeOwnerDrawn gives each entry a Line with its text and kind and stores the Line's address as
 * item data; OnMeasureItem and OnDrawItem get that address back and work from it alone. The Lines
 * belong to this object, so it must live as long as the menu is shown.
 */
#include "include/tavolex/SkinMenu.h"

#include <algorithm>

#include "include/tavolex/SkinDraw.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Gdi.h"

namespace {

// The menu's colours when the skin names none.
constexpr COLORREF kMenuFace = RGB(247, 243, 233);
constexpr COLORREF kMenuHot = RGB(255, 220, 150);
constexpr COLORREF kMenuText = RGB(0, 0, 0);
constexpr COLORREF kMenuGrayText = RGB(150, 150, 150);
constexpr COLORREF kMenuSeparator = RGB(200, 190, 170);
// Room left of the text for a check mark, right of it for a sub-menu arrow.
constexpr int kTextLeft = 20;
constexpr int kTextRight = 16;
constexpr int kCharWidth = 7;  // per byte of GBK text, a little wider than the 12-pixel font's half width

COLORREF SkinColour(const char* name, COLORREF fallback) {
  return CSkinMaker::m_spSkinMaker ? CSkinMaker::m_spSkinMaker->GetColor(name, fallback) : fallback;
}

}  // namespace

CSkinMenu::CSkinMenu() = default;
CSkinMenu::~CSkinMenu() = default;

BOOL CSkinMenu::LoadMenuA(UINT id) {
  // The old menu goes before its Lines, since its entries hold pointers to them.
  if (m_hMenu) DestroyMenu();
  m_lines.clear();
  return LoadMenu(id);
}

// With topLevel FALSE the first level stays as it is, and only the sub-menus below it are changed.
void CSkinMenu::MakeOwnerDrawn(BOOL topLevel) {
  if (m_hMenu) MakeOwnerDrawn(m_hMenu, topLevel != FALSE);
}

void CSkinMenu::MakeOwnerDrawn(HMENU menu, bool self) {
  for (auto& item : menu->items) {
    if (item.sub) MakeOwnerDrawn(item.sub, true);
    // A sub-menu's title stays a text line: the kit shows it as the entry
    // that opens the sub-menu.
    if (!self || item.sub || (item.flags & MF_OWNERDRAW)) continue;
    auto line = std::make_unique<Line>();
    line->text = item.text;
    line->separator = (item.flags & MF_SEPARATOR) != 0;
    item.flags |= MF_OWNERDRAW;
    // A plain pointer is enough: m_lines owns the Line, and growing the vector moves the owning
    // pointers but not the Lines themselves.
    item.data = reinterpret_cast<ULONG_PTR>(line.get());
    m_lines.push_back(std::move(line));
  }
}

void CSkinMenu::OnMeasureItem(LPMEASUREITEMSTRUCT measure) {
  if (!measure || measure->CtlType != ODT_MENU) return;
  const auto* line = reinterpret_cast<const Line*>(measure->itemData);
  if (!line) return;
  if (line->separator) {
    measure->itemHeight = kSkinMenuSeparatorHeight;
    measure->itemWidth = kSkinMenuMinWidth;
    return;
  }
  measure->itemHeight = kSkinMenuItemHeight;
  // A text of 20 bytes needs 20 + 16 + 20 * 7 = 176 pixels; the minimum width applies when it is
  // larger.
  measure->itemWidth =
      std::max<UINT>(kSkinMenuMinWidth, static_cast<UINT>(kTextLeft + kTextRight + line->text.GetLength() * kCharWidth));
}

void CSkinMenu::OnDrawItem(LPDRAWITEMSTRUCT draw) {
  if (!draw || draw->CtlType != ODT_MENU || !draw->hDC) return;
  const auto* line = reinterpret_cast<const Line*>(draw->itemData);
  if (!line) return;
  CDC* dc = CDC::FromHandle(draw->hDC);
  CRect r(draw->rcItem);
  const bool grayed = (draw->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  // A greyed entry does not light up, even when the selection is on it.
  const bool hot = (draw->itemState & ODS_SELECTED) != 0 && !grayed;
  dc->FillSolidRect(&r, hot ? SkinColour("MenuHot", kMenuHot) : SkinColour("MenuFace", kMenuFace));
  if (line->separator) {
    const int y = r.top + r.Height() / 2;
    dc->FillSolidRect(r.left + 4, y, r.Width() - 8, 1, SkinColour("MenuSeparator", kMenuSeparator));
    return;
  }
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(grayed ? kMenuGrayText : SkinColour("MenuText", kMenuText));
  if (draw->itemState & ODS_CHECKED) {
    // A 6 by 6 square: in a row from 0 to 20 it runs from 7 to 13, and it ends 12 pixels in, short
    // of the text at 20.
    CRect mark(r.left + 6, r.top + r.Height() / 2 - 3, r.left + 12, r.top + r.Height() / 2 + 3);
    dc->FillSolidRect(&mark, grayed ? kMenuGrayText : kMenuText);
  }
  CRect text = r;
  text.left += kTextLeft;
  dc->DrawText(line->text, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}
