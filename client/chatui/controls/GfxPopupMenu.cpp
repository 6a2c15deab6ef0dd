/*
 * Turns plain menu items into owner-drawn ones with an icon, a tick and a shortcut text. The
 * append methods first add an ordinary item, then ConvertItem copies its text into a record and
 * stores the record's address as the item's data. When the menu opens, MeasureItem and DrawItem
 * get that address back and work from the record. Records belong to m_records and stay until the
 * menu object is destroyed; pictures sit in m_images, with caches that keep a repeated picture
 * from being added twice.
 */
#include "client/chatui/controls/GfxPopupMenu.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "platform/ui/SystemMetrics.h"

namespace {

// Pixels of this grey become transparent in bitmaps added by SetItemBitmap.
constexpr COLORREF kTransparent = RGB(192, 192, 192);

// The longest prefix of at most 127 bytes that does not split a double-byte
// character, so a cut text still reads as GBK.
size_t CutLength(const char* text, size_t length) {
  // Walks whole characters: after 126 single bytes a double-byte character would end at 128, so
  // the cut stays at 126. A lead byte at the very end counts as one byte, which avoids reading
  // past the text.
  size_t at = 0;
  while (at < length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t step = (lead >= 0x81 && lead <= 0xFE && at + 1 < length) ? 2 : 1;
    if (at + step > 127) break;
    at += step;
  }
  return at;
}

// GetTabbedTextExtent with the default tab stops (eight average characters).
CSize TabbedExtent(CDC& dc, const CString& text) {
  TEXTMETRIC tm;
  dc.GetTextMetrics(&tm);
  // At least 1, because the stop is a divisor below.
  const int stop = std::max<int>(1, 8 * tm.tmAveCharWidth);
  const std::string& s = text.str();
  int width = 0;
  // A sample word gives the line height, so an empty text is still one line high.
  int height = dc.GetTextExtent(CString("dummy")).cy;
  size_t from = 0;
  for (;;) {
    const size_t tab = s.find('\t', from);
    const std::string part = s.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
    const CSize e = dc.GetTextExtent(part.c_str(), static_cast<int>(part.size()));
    width += e.cx;
    height = std::max<int>(height, e.cy);
    if (tab == std::string::npos) break;
    // Moves on to the next stop, even from a position exactly on one. With stops every 48 pixels,
    // a width of 30 becomes 48 and a width of 48 becomes 96.
    width = (width / stop + 1) * stop;
    from = tab + 1;
  }
  return CSize(width, height);
}

// DrawState of a disabled icon: the icon's shape embossed, highlight one
// pixel down-right under shadow.
void DrawDisabledIcon(CDC* dc, const QImage& icon, int x, int y) {
  QPainter* p = dc->Painter();
  if (!p || icon.isNull()) return;
  // Makes a one-colour silhouette: pixels with an alpha of 128 or more take the colour and the
  // others stay clear, so soft edges turn hard.
  auto shape = [&icon](COLORREF c) {
    QImage out(icon.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QColor colour = plat::ui::QColorOf(c);
    const QImage src = icon.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < src.height(); ++row) {
      for (int col = 0; col < src.width(); ++col) {
        if (qAlpha(src.pixel(col, row)) > 127) out.setPixelColor(col, row, colour);
      }
    }
    return out;
  };
  p->drawImage(x + 1, y + 1, shape(GetSysColor(COLOR_BTNHILIGHT)));
  p->drawImage(x, y, shape(GetSysColor(COLOR_BTNSHADOW)));
}

}  // namespace

CGfxPopupMenu::CGfxPopupMenu()
    : m_textColor(GetSysColor(COLOR_MENUTEXT)),
      m_backColor(RGB(239, 243, 249)),
      m_selectedTextColor(GetSysColor(COLOR_HIGHLIGHT)),
      m_hilight(GetSysColor(COLOR_BTNHILIGHT)),
      m_shadow(GetSysColor(COLOR_BTNSHADOW)),
      m_grayText(GetSysColor(COLOR_GRAYTEXT)) {
  // Both fonts come from the stock GUI font and differ in weight alone; the bold one serves
  // default items.
  LOGFONT lf;
  ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  m_menuFont.CreateFontIndirect(&lf);
  lf.lfWeight = 700;
  m_boldFont.CreateFontIndirect(&lf);
  m_images.Create(m_iconWidth, m_iconHeight, ILC_MASK | ILC_COLOR8, 5, 15);
  // Starts empty, and DrawItem draws no tick while it has no image.
  m_checkImages.Create(m_iconWidth, m_iconHeight, ILC_MASK | ILC_COLOR8, 0, 1);
}

CGfxPopupMenu::~CGfxPopupMenu() {
  // The menu items hold these records as bare addresses and do not free them.
  for (GfxMenuItemData* r : m_records) delete r;
  m_records.clear();
  DestroyMenu();
}

// Takes over the handle, so the caller must not delete it; the previous bitmap is deleted here.
// Null removes the side strip. The cleared flag lets the new bitmap be painted.
void CGfxPopupMenu::SetSideBitmap(HBITMAP bitmap) {
  m_sideBitmap.DeleteObject();
  if (bitmap) m_sideBitmap.Attach(bitmap);
  m_sideDrawn = false;
}

// Makes the record for one item and keeps it in m_records, which owns it; the caller must not
// delete it. The text is cut by CutLength to at most 127 bytes plus the terminator.
GfxMenuItemData* CGfxPopupMenu::AddItemData(const CString& text, int commandId) {
  auto* r = new GfxMenuItemData;
  const std::string& s = text.str();
  const size_t n = CutLength(s.data(), s.size());
  std::memcpy(r->text, s.data(), n);
  r->text[n] = '\0';
  r->commandId = commandId;
  if (commandId >= 0) {
    for (const auto& [image, command] : m_commandImages) {
      if (command == commandId) {
        r->iconIndex = image;
        break;
      }
    }
  } else {
    // A negative id doubles as the icon index, which DrawItem reads as no icon.
    r->iconIndex = commandId;
  }
  m_records.push_back(r);
  return r;
}

// Translates a picture number of the source list into an index of m_images, copying the picture on
// first use. Without a source list, for a negative number or when the icon cannot be had it
// returns -1, which the callers pass on as no icon.
int CGfxPopupMenu::SourceImage(int index) {
  if (!m_pSourceImages || index < 0) return -1;
  if (auto it = m_numberCache.find(index); it != m_numberCache.end()) return it->second;
  HICON icon = m_pSourceImages->ExtractIcon(index);
  if (!icon) return -1;
  const int at = m_images.Add(icon);
  ::DestroyIcon(icon);
  // A failed addition is not remembered, so the next request tries again.
  if (at >= 0) m_numberCache[index] = at;
  return at;
}

// Rewrites an existing item as owner-drawn, found by command id or by position. The kind is told
// by the id: -1 is a sub-menu, 0 a separator, anything else a command. The text must be fetched
// before ModifyMenu, which replaces it with the record's address.
BOOL CGfxPopupMenu::ConvertItem(UINT item, int iconIndex, BOOL byCommand) {
  const UINT byFlag = byCommand ? MF_BYCOMMAND : MF_BYPOSITION;
  const UINT state = GetMenuState(item, byFlag);
  if (state == static_cast<UINT>(-1)) return FALSE;
  // An item converted before is refused, so it does not get a second record.
  if (state & (MF_OWNERDRAW | MF_BITMAP)) return FALSE;
  // ModifyMenu replaces the flags as a whole; without these an item that was greyed or checked
  // would lose that state.
  const UINT keep = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
  CString text;
  if (byCommand) {
    GetMenuString(item, text, MF_BYCOMMAND);
    GfxMenuItemData* r = AddItemData(text, static_cast<int>(item));
    r->iconIndex = iconIndex;
    return ModifyMenu(item, MF_BYCOMMAND | MF_OWNERDRAW | keep, item, reinterpret_cast<LPCTSTR>(r));
  }
  const UINT id = GetMenuItemID(static_cast<int>(item));
  GetMenuString(item, text, MF_BYPOSITION);
  if (id == static_cast<UINT>(-1)) {
    // A sub-menu item without text has nothing to draw; it stays plain.
    if (text.IsEmpty()) return FALSE;
    GfxMenuItemData* r = AddItemData(text, GfxMenuItemData::kPopup);
    r->iconIndex = iconIndex;
    // For a sub-menu ModifyMenu expects its handle in place of the id, so the present one is read
    // and passed back to keep it attached.
    HMENU sub = m_hMenu->items[item].sub;
    return ModifyMenu(item, MF_BYPOSITION | MF_OWNERDRAW | MF_POPUP | keep, reinterpret_cast<UINT_PTR>(sub),
                      reinterpret_cast<LPCTSTR>(r));
  }
  if (id != 0) {
    GfxMenuItemData* r = AddItemData(text, static_cast<int>(id));
    r->iconIndex = iconIndex;
    return ModifyMenu(item, MF_BYPOSITION | MF_OWNERDRAW | keep, id, reinterpret_cast<LPCTSTR>(r));
  }
  // The text is a filler and is not drawn: MeasureItem and DrawItem test for a separator before
  // they look at it.
  GfxMenuItemData* r = AddItemData(CString("--"), GfxMenuItemData::kSeparator);
  return ModifyMenu(item, MF_BYPOSITION | MF_OWNERDRAW | MF_SEPARATOR, 0, reinterpret_cast<LPCTSTR>(r));
}

BOOL CGfxPopupMenu::AppendIconItem(UINT nID, LPCTSTR text, int sourceImage) {
  if (!AppendMenu(MF_STRING, nID, text)) return FALSE;
  return ConvertItem(nID, SourceImage(sourceImage), TRUE);
}

BOOL CGfxPopupMenu::AppendPopup(HMENU sub, LPCTSTR text, int sourceImage) {
  if (!AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text)) return FALSE;
  // A sub-menu has no command id, so the new item is addressed by position, as the last one.
  return ConvertItem(static_cast<UINT>(GetMenuItemCount() - 1), SourceImage(sourceImage), FALSE);
}

BOOL CGfxPopupMenu::AppendImageItem(UINT nID, HICON icon, LPCTSTR text) {
  if (!AppendMenu(MF_STRING, nID, text)) return FALSE;
  int image = -1;
  if (icon) {
    // Keyed by the handle: items appended with the same icon share one image.
    if (auto it = m_iconCache.find(icon); it != m_iconCache.end()) {
      image = it->second;
    } else {
      image = m_images.Add(icon);
      if (image >= 0) m_iconCache[icon] = image;
    }
  }
  return ConvertItem(nID, image, TRUE);
}

// Converts an existing item with a bitmap from the resources. If the bitmap does not load, the
// item is still converted, without a picture.
BOOL CGfxPopupMenu::SetItemBitmap(UINT item, UINT bitmapId, BOOL byCommand) {
  int image = -1;
  if (auto it = m_numberCache.find(static_cast<int>(bitmapId)); it != m_numberCache.end()) {
    image = it->second;
  } else {
    CBitmap bitmap;
    if (bitmap.LoadBitmap(bitmapId)) {
      image = m_images.Add(&bitmap, kTransparent);
      if (image >= 0) m_numberCache[static_cast<int>(bitmapId)] = image;
    }
  }
  return ConvertItem(item, image, byCommand);
}

BOOL CGfxPopupMenu::AppendSeparator() {
  if (!AppendMenu(MF_SEPARATOR)) return FALSE;
  return ConvertItem(static_cast<UINT>(GetMenuItemCount() - 1), -1, FALSE);
}

// Reports the size DrawItem will work with. An item without a record keeps the size it came with.
void CGfxPopupMenu::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  auto* r = reinterpret_cast<GfxMenuItemData*>(mis->itemData);
  if (!r) return;
  if (r->commandId == GfxMenuItemData::kSeparator) {
    mis->itemWidth = 10;
    mis->itemHeight = 6;
  } else if (r->text[0] == '\0') {
    mis->itemHeight = static_cast<UINT>(m_iconHeight + 5);
    mis->itemWidth = 100;
  } else {
    HDC screen = ::GetDC(nullptr);
    CDC* dc = CDC::FromHandle(screen);
    CFont* old = dc->SelectObject(m_pCustomFont ? m_pCustomFont : &m_menuFont);
    const CSize size = TabbedExtent(*dc, CString(r->text));
    dc->SelectObject(old);
    ::ReleaseDC(nullptr, screen);
    // The tallest of icon, text and the set item height wins. With 16 x 16 icons, text 60 x 14 and
    // no larger set height this gives 21, and a width of 60 + 17 + 21 = 98, the last part being
    // the icon square.
    const int height = std::max({m_iconHeight + 5, static_cast<int>(size.cy), m_itemHeight});
    mis->itemHeight = static_cast<UINT>(height);
    mis->itemWidth = static_cast<UINT>(size.cx + 17 + std::max(height, m_iconWidth));
  }
  // Added for separators and empty items too, because DrawItem takes the same width off the left
  // of each item.
  if (m_sideBitmap.GetSafeHandle()) {
    BITMAP bm;
    m_sideBitmap.GetBitmap(&bm);
    mis->itemWidth += static_cast<UINT>(bm.bmWidth);
  }
}

// Paints one item from the back forward: side strip, background, then either a separator line or
// frame, icon and text. The device context is shared with the other items, so what is selected
// into it is put back at the end.
void CGfxPopupMenu::DrawItem(LPDRAWITEMSTRUCT dis) {
  auto* r = reinterpret_cast<GfxMenuItemData*>(dis->itemData);
  if (!r) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  const bool enabled = !(dis->itemState & ODS_DISABLED);
  const bool isDefault = (dis->itemState & ODS_DEFAULT) != 0;
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  const bool checked = (dis->itemState & ODS_CHECKED) != 0;
  CFont* font = isDefault ? &m_boldFont : (m_pCustomFont ? m_pCustomFont : &m_menuFont);

  CRect item(dis->rcItem);
  if (m_sideBitmap.GetSafeHandle()) {
    BITMAP bm;
    m_sideBitmap.GetBitmap(&bm);
    if (!m_sideDrawn && (dis->itemAction & ODA_DRAWENTIRE)) {
      CRect clip;
      dc->GetClipBox(&clip);
      CDC mem;
      mem.CreateCompatibleDC(dc);
      CBitmap* oldBmp = mem.SelectObject(&m_sideBitmap);
      // Aligned to the bottom of the bitmap: with a height of 200 and a clip box 150 high, rows 50
      // to 199 are copied.
      dc->BitBlt(0, clip.top, bm.bmWidth, clip.Height(), &mem, 0, bm.bmHeight - clip.Height(), SRCCOPY);
      mem.SelectObject(oldBmp);
      m_sideDrawn = true;
    }
    item.left += bm.bmWidth;
  }

  // The icon area is a square as wide as the item is high, and the text starts one pixel to its
  // right.
  CRect iconRect(item.left, item.top, item.left + item.Height(), item.bottom);
  CRect textRect(iconRect.right + 1, item.top, item.right, item.bottom);
  dc->FillSolidRect(&item, m_backColor);

  if (r->commandId == GfxMenuItemData::kSeparator) {
    CPen shadow(PS_SOLID, 1, m_shadow);
    CPen hilight(PS_SOLID, 1, m_hilight);
    CPen* oldPen = dc->SelectObject(&shadow);
    dc->MoveTo(item.left + 2, item.top + 2);
    dc->LineTo(item.right - 2, item.top + 2);
    dc->SelectObject(&hilight);
    dc->MoveTo(item.left + 2, item.top + 3);
    dc->LineTo(item.right - 2, item.top + 3);
    // The pens are local, so the old one must be back before they are destroyed. Returning here is
    // fine because font and text colour have not been changed yet.
    dc->SelectObject(oldPen);
    return;
  }

  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldText = dc->GetTextColor();
  CFont* oldFont = dc->SelectObject(font);
  const bool hasIcon = r->iconIndex >= 0;
  // Without an icon or a tick the selection frame spans the whole item; otherwise it leaves the
  // icon square out.
  const CRect area = (!hasIcon && !checked) ? item : textRect;
  if (!selected) {
    dc->FillSolidRect(&area, m_backColor);
    dc->SetTextColor(m_textColor);
  } else {
    dc->Draw3dRect(&area, m_shadow, m_hilight);
    dc->SetTextColor(m_selectedTextColor);
  }
  if (hasIcon) {
    const int x = iconRect.left + (iconRect.Width() - m_iconWidth) / 2;
    const int y = iconRect.top + (iconRect.Height() - m_iconHeight) / 2;
    if (selected && enabled) {
      dc->Draw3dRect(&iconRect, m_hilight, m_shadow);
    } else {
      dc->Draw3dRect(&iconRect, m_backColor, m_backColor);
    }
    if (enabled) {
      m_images.Draw(dc, r->iconIndex, CPoint(x, y), ILD_NORMAL);
    } else {
      DrawDisabledIcon(dc, m_images.Image(r->iconIndex), x, y);
    }
  } else if (checked && m_checkImages.GetImageCount() > 0) {
    const int x = iconRect.left + (iconRect.Width() - m_iconWidth) / 2;
    const int y = iconRect.top + (iconRect.Height() - m_iconHeight) / 2 - 2;
    m_checkImages.Draw(dc, 0, CPoint(x, y), ILD_NORMAL);
  }

  const int textHeight = dc->GetTextExtent(CString("dummy")).cy;
  // Centres one line of text: in an item 21 high with text 13 high it starts 4 pixels down. The 15
  // pixels on the right stay free.
  CRect rect(textRect.left + 2, textRect.top + (textRect.Height() - textHeight) / 2, textRect.right - 15, 0);
  rect.bottom = rect.top + textHeight;
  const std::string text = r->text;
  const size_t tab = text.find('\t');
  // Splits the text at its first tab: "Copy\tCtrl+C" puts "Copy" at the left and "Ctrl+C" against
  // the right edge of the same box. The box is reset between the two because DrawText works on the
  // copy.
  auto draw = [&](const CRect& at) {
    CRect box(at);
    if (tab == std::string::npos) {
      dc->DrawText(text.c_str(), static_cast<int>(text.size()), &box, DT_VCENTER | DT_EXPANDTABS);
    } else {
      dc->DrawText(text.c_str(), static_cast<int>(tab), &box, DT_VCENTER);
      box = at;
      const std::string right = text.substr(tab + 1);
      dc->DrawText(right.c_str(), static_cast<int>(right.size()), &box, DT_VCENTER | DT_RIGHT);
    }
  };
  // The light copy has to come first so that the grey text lies over it. A selected disabled item
  // skips this and is drawn once in the selection colour.
  if (!enabled && !selected) {
    dc->SetTextColor(m_hilight);
    CRect shifted(rect);
    shifted.DeflateRect(1, 1);
    // Shrinking keeps the vertical centre; the embossed copy sits one pixel
    // right of the grey text.
    draw(shifted);
    dc->SetTextColor(m_grayText);
  }
  draw(rect);

  dc->SetTextColor(oldText);
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}
