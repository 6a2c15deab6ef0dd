/*
 * Turns an ordinary menu into one drawn by the program. ChangeToOwnerDraw replaces each item with
 * an owner-drawn one whose item data points to a MenuItem record, and does the same for nested
 * menus through wrappers of their own. Windows hands that pointer back when it asks for sizes and
 * drawing, so MeasureItem and DrawItem work from the record alone. Both share the static metrics,
 * and measuring may change the text offset that drawing then uses.
 */
#include "game/tablebase/ColorMenu.h"

#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Wnd.h"

int CColorMenu::s_pictureWidth = 16;
int CColorMenu::s_pictureHeight = 16;
int CColorMenu::s_gapX = 3;
int CColorMenu::s_gapY = 3;
int CColorMenu::s_textGap = 5;
int CColorMenu::s_textOffsetY = 3;

namespace {

// The skin engine's numbered colours of the menu.
enum {
  kColourBack = 4,
  kColourText = 7,
  kColourSelected = 13,
  kColourGrayText = 17,
  kColourSeparator = 30,
  kColourPictureColumn = 31,
};

COLORREF Colour(int n) {
  // Without a skin engine the built-in default of the same number is used, so the menu can be
  // drawn either way.
  return CSkinMaker::m_spSkinMaker ? CSkinMaker::m_spSkinMaker->GetColor(n) : CSkinMaker::DefaultColor(n);
}

constexpr int kPictureColumn = 24;
constexpr int kTextIndent = 27;

}  // namespace

CColorMenu::CColorMenu(CWnd* owner) : m_pOwner(owner) {
  // MeasureItem raises s_textOffsetY, so the shared metrics go back to their starting values for
  // each new menu; otherwise the offset of an earlier menu would carry over.
  s_pictureWidth = 16;
  s_pictureHeight = 16;
  s_gapX = 3;
  s_gapY = 3;
  s_textGap = 5;
  s_textOffsetY = 3;
}

CColorMenu::~CColorMenu() {
  for (CColorMenu* sub : m_subMenus) {
    // The sub-menu belongs to its parent item; only the wrapper goes here.
    sub->Detach();
    delete sub;
  }
  // The menu's item data points at these records, so the object has to outlive the tracking of the
  // menu.
  for (MenuItem* item : m_items) delete item;
  DestroyMenu();
}

void CColorMenu::ChangeToOwnerDraw() {
  const int count = GetMenuItemCount();
  for (int pos = 0; pos < count; ++pos) {
    auto* item = new MenuItem;
    // The text is copied before ModifyMenu, which puts the record's pointer where the item's
    // string was.
    GetMenuString(static_cast<UINT>(pos), item->text, MF_BYPOSITION);
    CMenu* sub = GetSubMenu(pos);
    const UINT id = sub ? 0 : GetMenuItemID(pos);
    item->id = id == static_cast<UINT>(-1) ? 0 : id;
    // ModifyMenu replaces all of an item's flags, so the greyed, disabled and checked bits are
    // read first and passed back in.
    const UINT state = GetMenuState(static_cast<UINT>(pos), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (sub) {
      const HMENU subHandle = sub->GetSafeHmenu();
      ModifyMenu(static_cast<UINT>(pos), MF_BYPOSITION | MF_OWNERDRAW | MF_POPUP | state,
                 reinterpret_cast<UINT_PTR>(subHandle), reinterpret_cast<LPCTSTR>(item));
      auto* colour = new CColorMenu(m_pOwner);
      colour->Attach(subHandle);
      // The nested menu converts its own items in turn, to whatever depth the menu has.
      colour->ChangeToOwnerDraw();
      m_subMenus.push_back(colour);
    } else {
      ModifyMenu(static_cast<UINT>(pos), MF_BYPOSITION | MF_OWNERDRAW | state, item->id,
                 reinterpret_cast<LPCTSTR>(item));
    }
    m_items.push_back(item);
  }
}

void CColorMenu::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  if (!mis) return;
  const auto* item = reinterpret_cast<const MenuItem*>(mis->itemData);
  CSize text(0, 0);
  if (item && m_pOwner) {
    CClientDC dc(m_pOwner);
    CFont* font = m_pOwner->GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    text = dc.GetTextExtent(item->text);
    if (old) dc.SelectObject(old);
  }
  // A text 60 pixels wide gives 60 + 16 + 2 * (3 + 5) = 92.
  mis->itemWidth = static_cast<UINT>(text.cx + s_pictureWidth + 2 * (s_gapX + s_textGap));
  if (!item || item->id == 0) {
    // With the starting offset of 3 this is 7 pixels.
    mis->itemHeight = static_cast<UINT>(2 * s_textOffsetY + 1);
    return;
  }
  const int height = s_pictureHeight + 2 * s_gapY;
  mis->itemHeight = static_cast<UINT>(height);
  // Centres text that is lower than the item. At height 22, a text of 12 takes 12 + 6 = 18, so the
  // offset grows by 2 to 5. The next text of that height then fills 12 + 10 = 22 and changes
  // nothing.
  if (text.cy + 2 * s_textOffsetY < height) s_textOffsetY += (height - (text.cy + 2 * s_textOffsetY)) / 2;
}

void CColorMenu::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!dis) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  const auto* item = reinterpret_cast<const MenuItem*>(dis->itemData);
  if (!dc || !item) return;
  const CRect rc(dis->rcItem);
  const CRect column(rc.left, rc.top, rc.left + kPictureColumn, rc.bottom);
  const CRect box(rc.left + s_gapX, rc.top + s_gapY, rc.left + s_gapX + s_pictureWidth,
                  rc.top + s_gapY + s_pictureHeight);
  CRect textRect(rc);
  textRect.left += kTextIndent;
  textRect.top += s_textOffsetY;

  if (item->id == 0) {
    dc->FillSolidRect(&rc, Colour(kColourBack));
    // A one-pixel solid line across the item at half its height.
    dc->FillSolidRect(rc.left, rc.top + rc.Height() / 2, rc.Width(), 1, Colour(kColourSeparator));
    // Painted last, so the picture column covers the left end of the separator line.
    dc->FillSolidRect(&column, Colour(kColourPictureColumn));
    return;
  }

  dc->SetTextColor(Colour((dis->itemState & ODS_GRAYED) ? kColourGrayText : kColourText));
  if ((dis->itemState & ODS_SELECTED) && (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    // The highlight runs over the picture column too; when the selection moves on, the other
    // branch repaints both areas.
    dc->FillSolidRect(&rc, Colour(kColourSelected));
  } else {
    dc->FillSolidRect(&rc, Colour(kColourBack));
    dc->FillSolidRect(&column, Colour(kColourPictureColumn));
  }
  if (dis->itemState & ODS_CHECKED) {
    // The system's check mark, centred in the picture box one pixel right.
    CPen pen(PS_SOLID, 2, Colour(kColourText));
    CPen* old = dc->SelectObject(&pen);
    CPoint c = box.CenterPoint();
    c.x += 1;
    // For an item at 0,0 the box spans 3 to 19 and its centre, moved right, is 12,11. The strokes
    // run from 8,11 to 11,14 and up to 16,8.
    dc->MoveTo(c.x - 4, c.y);
    dc->LineTo(c.x - 1, c.y + 3);
    dc->LineTo(c.x + 4, c.y - 3);
    // The context may have had no pen of its own: never leave it holding
    // this one, which goes at the end of the block.
    if (old) dc->SelectObject(old);
    else dc->SelectStockObject(BLACK_PEN);
  }
  // Transparent mode keeps the fill just painted visible behind the letters; the old mode and font
  // are put back afterwards.
  const int mode = dc->SetBkMode(TRANSPARENT);
  CFont* font = m_pOwner ? m_pOwner->GetFont() : nullptr;
  CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
  dc->DrawText(item->text, &textRect, DT_EXPANDTABS | DT_VCENTER);
  if (oldFont) dc->SelectObject(oldFont);
  dc->SetBkMode(mode);
}
