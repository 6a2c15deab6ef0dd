/*
 * Takes over a tree control's painting, hit tests and mouse handling, and leaves the items and
 * their basic geometry to CTreeCtrl. OnPaint draws the rows into a memory bitmap; OffsetTextRect
 * shifts each text rectangle, and the picture, widget and connecting lines are placed from the
 * shifted one. The mouse handlers record the row under the pointer in m_hot and the pressed row in
 * m_clicked, which DrawItem reads to choose its washes. Clicks go to the parent as messages
 * carrying the tree's window handle. Two further messages collapse the rows and later reopen the
 * standard groups.
 */
#include "game/skinui/SkinTreeCtrl.h"

#include <QPainter>
#include <cstring>

#include "game/skinui/TableskinResources.h"
#include "platform/ui/FrameDraw.h"
#include "platform/ui/Input.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/SystemMetrics.h"

namespace {

constexpr QRgb kHoverWash = 0x78CEEBFFu;    // ARGB: the selected row, and every row's separator
constexpr QRgb kClickedWash = 0x7842A6E7u;  // ARGB: the row last pressed
const char* const kRootName = "Xolvane";
const char* const kStandardGroups[] = {"热门活动", "最近玩过的游戏", "热门棋牌", "休闲游戏"};

QColor Argb(QRgb argb) { return QColor::fromRgba(argb); }

}  // namespace

// For the name "休闲游戏", the captions "休闲游戏" and "休闲游戏(12人)" match, while "休闲游戏(人)" and "休闲游戏(1a人)"
// do not.
bool CaptionIsGroup(const CString& caption, const char* name) {
  const std::string c(caption.GetString(), static_cast<size_t>(caption.GetLength()));
  const std::string n(name);
  if (c == n) return true;
  // name "(" digits "人)": the count the lobby appends to its groups.
  const std::string open = n + "(";
  const std::string close = "人)";
  // The size test comes first: it demands at least one character between the brackets and keeps
  // the subtraction below from going under zero.
  if (c.size() <= open.size() + close.size() || c.compare(0, open.size(), open) != 0 ||
      c.compare(c.size() - close.size(), close.size(), close) != 0)
    return false;
  for (size_t i = open.size(); i < c.size() - close.size(); ++i)
    if (c[i] < '0' || c[i] > '9') return false;
  return true;
}

CSkinTreeCtrl::CSkinTreeCtrl() : m_rootTextBack(::GetSysColor(COLOR_WINDOW)) {
  OnMessage(WM_HSCROLL, &CSkinTreeCtrl::OnHScroll);
  OnMessage(OCM_NOTIFY, &CSkinTreeCtrl::OnReflectedNotify);
  OnMessage(WM_SKINTREE_CHANGESCROLL, &CSkinTreeCtrl::OnMessageChangeScroll);
  OnMessage(WM_SKINTREE_RESTORESCROLL, &CSkinTreeCtrl::OnMessageRestoreScroll);
  // The handler answers without calling Default, so the control does not paint its own non-client
  // area.
  OnMessage(WM_NCPAINT, [](WPARAM, LPARAM) -> LRESULT { return 0; });
  // These reflected clicks carry 0 as the item, whereas OnLButtonDown sends WM_SKINTREE_CLICK with
  // the item itself, so the parent's handler has to expect both.
  OnReflect(NM_CLICK, [this] {
    NotifyOwner(WM_SKINTREE_CLICK, 0);
    return TRUE;
  });
  OnReflect(NM_RCLICK, [this] {
    NotifyOwner(WM_SKINTREE_RCLICK, 0);
    return TRUE;
  });
  OnReflect(NM_DBLCLK, [this] {
    NotifyOwner(WM_SKINTREE_DBLCLK, 0);
    return TRUE;
  });
}

CSkinTreeCtrl::~CSkinTreeCtrl() {
  DestroyWidgetIcons();
  m_titleFont.DeleteObject();
  m_secondFont.DeleteObject();
}

int CSkinTreeCtrl::SmallIcon() { return ::GetSystemMetrics(SM_CXSMICON); }

void CSkinTreeCtrl::NotifyOwner(UINT message, LPARAM lParam) {
  // The message is sent, not posted, so the parent's handler has finished before the tree carries
  // on. Without a parent nothing is sent.
  if (CWnd* parent = GetParent()) parent->SendMessage(message, reinterpret_cast<WPARAM>(m_hWnd), lParam);
}

CRect CSkinTreeCtrl::ClientRect() const {
  CRect r;
  GetClientRect(&r);
  return r;
}

BOOL CSkinTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (!CWnd::Create(nullptr, nullptr, dwStyle, rect, pParentWnd, nID)) return FALSE;
  // The rules of the newer systems (major version 6 and above) apply here.
  m_generation = 6;
  return TRUE;
}

BOOL CSkinTreeCtrl::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                               BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision,
                               BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename) {
  // The previous font is deleted first, so this can be called again. DrawItem uses the font for
  // the root and for items whose data is 3 to 10.
  m_titleFont.DeleteObject();
  return m_titleFont.CreateFont(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                                nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename);
}

// There is no visual-styles library to open: the check boxes are drawn
// without it.
void CSkinTreeCtrl::InitTheme() { m_themeInitialised = 1; }

void CSkinTreeCtrl::LoadTreeIcon() {
  // Icons from an earlier call are released before their handles are overwritten.
  DestroyWidgetIcons();
  tableskin::RegisterResources();
  m_collapsedIcon = ::LoadIcon(tableskin::Module(), MAKEINTRESOURCE(IDI_TREE_COLLAPSED));
  m_expandedIcon = ::LoadIcon(tableskin::Module(), MAKEINTRESOURCE(IDI_TREE_EXPANDED));
}

void CSkinTreeCtrl::DestroyWidgetIcons() {
  if (m_collapsedIcon) ::DestroyIcon(m_collapsedIcon);
  if (m_expandedIcon) ::DestroyIcon(m_expandedIcon);
  // Clearing the handles makes a second call harmless, as when the destructor follows an explicit
  // release.
  m_collapsedIcon = m_expandedIcon = nullptr;
}

void CSkinTreeCtrl::SetScrollBar(CSkinScrollBar* pScrollBar) {
  m_scrollBar = pScrollBar;
  if (CSkinMaker::m_spSkinMaker) CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(this, nullptr);
}

BOOL CSkinTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) { return CTreeCtrl::Expand(hItem, nCode); }

LRESULT CSkinTreeCtrl::QuietDefault() {
  SendMessage(WM_SETREDRAW, FALSE, 0);
  // The handle is copied because the default handling can end with the window gone. Members are
  // used again only if the handle still belongs to a window.
  const HWND self = m_hWnd;
  const LRESULT r = Default();
  if (!CWnd::FromHandle(self)) return r;
  SendMessage(WM_SETREDRAW, TRUE, 0);
  // Drawing was off during the default handling, so its intermediate steps stay unseen and the
  // result appears in one repaint.
  RedrawWindow();
  return r;
}

BOOL CSkinTreeCtrl::EnsureVisible(HTREEITEM hItem) {
  SendMessage(WM_SETREDRAW, FALSE, 0);
  const BOOL r = CTreeCtrl::EnsureVisible(hItem);
  SendMessage(WM_SETREDRAW, TRUE, 0);
  RedrawWindow();
  return r;
}

void CSkinTreeCtrl::InvalidateItem(HTREEITEM hItem) {
  CRect r;
  // The full row is invalidated, not just the text, because the washes span the client's width. A
  // null item, or one without a rectangle, is ignored.
  if (hItem && CTreeCtrl::GetItemRect(hItem, &r, FALSE)) InvalidateRect(&r, TRUE);
}

void CSkinTreeCtrl::InvalidateAncestors(HTREEITEM hItem) {
  for (HTREEITEM p = GetParentItem(hItem); p; p = GetParentItem(p)) InvalidateItem(p);
}

BOOL CSkinTreeCtrl::IsGroup(HTREEITEM hItem) { return ItemHasChildren(hItem); }

int CSkinTreeCtrl::GetCheckState(HTREEITEM hItem) { return GetCheck(hItem) ? 1 : 0; }

BOOL CSkinTreeCtrl::HasImage(HTREEITEM hItem) {
  CImageList* images = GetImageList(TVSIL_NORMAL);
  int image = -1, selected = -1;
  // An index outside the list counts as no image, which is the same test DrawItemImage applies
  // before it draws.
  return images && GetItemImage(hItem, image, selected) && image >= 0 && image < images->GetImageCount();
}

COLORREF CSkinTreeCtrl::GetPartColor(TreeColor part) {
  return (part == kGroupWash || part == kBackground) ? ::GetSysColor(COLOR_WINDOW) : ::GetSysColor(COLOR_WINDOWTEXT);
}

// ---- painting ----

void CSkinTreeCtrl::OnPaint() {
  // The paint DC is created before the early returns, so the update region is validated even when
  // nothing is drawn and WM_PAINT does not keep coming back.
  CPaintDC dc(this);
  const CRect client = ClientRect();
  if (client.IsRectEmpty()) return;
  CDC mem;
  CBitmap bitmap;
  if (!mem.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height())) return;
  CBitmap* oldBitmap = mem.SelectObject(&bitmap);
  // A new memory DC does not carry the control's font, so it is selected here. With no font set,
  // the DC keeps its default one.
  CFont* font = CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
  CFont* oldFont = font ? mem.SelectObject(font) : nullptr;
  mem.SetBkMode(TRANSPARENT);
  // This has to follow the font selection, because it measures a space in that font, and precede
  // DrawItems, because the row offsets are built from it.
  CalcHorzSpacer(&mem);
  DrawBackground(&mem, client);
  DrawItems(&mem);
  dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  // The old objects go back in before the locals are destroyed, since a bitmap cannot be deleted
  // while it is selected into a DC.
  if (oldFont) mem.SelectObject(oldFont);
  mem.SelectObject(oldBitmap);
}

void CSkinTreeCtrl::CalcHorzSpacer(CDC* pDC) { m_spacer = pDC->GetTextExtent(" ", 1).cx; }

void CSkinTreeCtrl::DrawBackground(CDC* pDC, const CRect& client) { pDC->FillSolidRect(&client, GetPartColor(kBackground)); }

void CSkinTreeCtrl::DrawItems(CDC* pDC) {
  const CRect client = ClientRect();
  for (HTREEITEM h = GetFirstVisibleItem(); h; h = GetNextVisibleItem(h)) {
    CRect text;
    if (!CTreeCtrl::GetItemRect(h, &text, TRUE)) continue;
    // Rows come from top to bottom, so the first one starting below the client area ends the loop.
    if (text.top >= client.bottom) break;
    OffsetTextRect(h, text);
    DrawItem(pDC, h, text);
  }
}

void CSkinTreeCtrl::OffsetTextRect(HTREEITEM hItem, CRect& text) {
  HTREEITEM root = GetRootItem();
  CRect rootText, rootFull;
  if (!root || !CTreeCtrl::GetItemRect(root, &rootText, TRUE) || !CTreeCtrl::GetItemRect(root, &rootFull, FALSE)) return;
  (void)hItem;
  // The indent is taken relative to the root. With text at 60, the root's text at 20 and its row
  // at 0, it is 40; a spacer of 4 and no scrolling put the text at 44, and an image list with
  // 16-pixel icons moves it on to 64.
  const int indent = text.left - rootText.left + rootFull.left;
  text.left = m_spacer + std::max(indent, 0) - GetScrollPos(SB_HORZ);
  // The room is added for every row once the tree has an image list, so rows without a picture of
  // their own still line up.
  if (GetImageList(TVSIL_NORMAL)) text.left += SmallIcon() + m_spacer;
}

CRect CSkinTreeCtrl::GetWidgetHRange(const CRect* pText) {
  const int s = SmallIcon();
  if (!pText) {
    const CRect c = ClientRect();
    return CRect(c.right - s, c.top, c.right, c.bottom);
  }
  // For text starting at 64 and a small icon of 16, the widget spans 29 to 45, to the left of the
  // picture. It is as tall as the text rectangle and sits 4 pixels higher.
  return CRect(pText->left - 2 * s - 3, pText->top - 4, pText->left - s - 3, pText->bottom - 4);
}

void CSkinTreeCtrl::DrawItem(CDC* pDC, HTREEITEM hItem, const CRect& text) {
  const int s = SmallIcon();
  const CRect client = ClientRect();
  // The selection shows only while the tree has the focus, unless the style asks for it to show at
  // all times.
  const bool selected = (GetItemState(hItem, TVIS_SELECTED) & TVIS_SELECTED) &&
                        (CWnd::GetFocus() == this || (GetStyle() & TVS_SHOWSELALWAYS));
  const DWORD_PTR data = GetItemData(hItem);
  const bool emphasised = (data >= 3 && data <= 10) || hItem == GetRootItem();
  const CRect row(client.left, text.top, client.right, text.bottom);
  // The title may run almost to the client's right edge, beyond the control's own text rectangle.
  // In a client 200 wide, with icons of 16 and a spacer of 4, it ends at 180, or at 164 with check
  // boxes, clear of the box at 168 to 184.
  CRect title(text.left, text.top, client.right - s - m_spacer, text.bottom);
  if (GetStyle() & TVS_CHECKBOXES) title.right -= s;

  // The state stays 0 when the title font does not apply, and it is this 0 that lets the bold case
  // below have its turn.
  const int titleState = (emphasised && m_titleFont.GetSafeHandle()) ? pDC->SaveDC() : 0;
  if (titleState) pDC->SelectObject(&m_titleFont);
  // The rows are painted here, not by the control, so a bold item (the room
  // the player is in) shows bold only when its title is drawn so.
  CFont boldFont;
  int boldState = 0;
  if (!titleState && (GetItemState(hItem, TVIS_BOLD) & TVIS_BOLD)) {
    LOGFONT lf{};
    CFont* current = pDC->GetCurrentFont();
    // A tree without a font of its own draws in the default one.
    if (!current || !current->GetSafeHandle()) current = CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
    if (current && current->GetSafeHandle() && current->GetLogFont(&lf)) {
      lf.lfWeight = FW_BOLD;
      if (boldFont.CreateFontIndirect(&lf)) {
        boldState = pDC->SaveDC();
        pDC->SelectObject(&boldFont);
      }
    }
  }
  if (IsGroup(hItem)) {
    // The wash fills the whole row, so it must come before the picture and the title.
    DrawGroupWash(pDC, hItem, row);
    DrawItemImage(pDC, hItem, text, selected);
    DrawGroupTitle(pDC, hItem, title);
    // The brand's root row opens and closes by no widget.
    if (GetItemText(hItem) != kRootName) {
      const CRect widget = GetWidgetHRange(&text);
      DrawWidget(pDC, hItem, widget, (GetItemState(hItem, TVIS_EXPANDED) & TVIS_EXPANDED) != 0);
    }
  } else {
    DrawItemImage(pDC, hItem, text, selected);
    DrawItemTitle(pDC, hItem, title);
  }
  if (titleState) pDC->RestoreDC(titleState);
  // The DC is restored before boldFont goes out of scope, so it is not left holding a deleted
  // font.
  if (boldState) pDC->RestoreDC(boldState);
  DrawItemLines(pDC, hItem, text);

  if (QPainter* p = pDC->Painter()) {
    const QRect r(row.left, row.top, row.Width(), row.Height());
    // The washes are translucent and go over the finished row. The selection's wash is left out
    // while the pointer is on the pressed row, which then shows the pressed colour alone.
    if (selected && m_clicked != m_hot) p->fillRect(r, Argb(kHoverWash));
    if (hItem == m_clicked) p->fillRect(r, Argb(kClickedWash));
    p->save();
    p->setPen(QPen(Argb(kHoverWash), 3));
    p->drawLine(QPoint(row.left, row.bottom), QPoint(row.right, row.bottom));
    p->restore();
  }
  if (GetStyle() & TVS_CHECKBOXES)
    DrawCheck(pDC, hItem, CRect(client.right - 2 * s, text.top, client.right - s, text.bottom), GetCheckState(hItem));
}

void CSkinTreeCtrl::DrawGroupWash(CDC* pDC, HTREEITEM, const CRect& row) { pDC->FillSolidRect(&row, GetPartColor(kGroupWash)); }

void CSkinTreeCtrl::DrawGroupTitle(CDC* pDC, HTREEITEM hItem, const CRect& title) {
  pDC->SetTextColor(GetPartColor(kGroupText));
  CRect r(title);
  // DT_NOPREFIX shows an ampersand in a caption as it was typed instead of turning it into an
  // underline; captions that are too long end in an ellipsis.
  pDC->DrawText(GetItemText(hItem), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void CSkinTreeCtrl::DrawItemTitle(CDC* pDC, HTREEITEM hItem, const CRect& title) {
  pDC->SetTextColor(GetPartColor(kItemText));
  CRect r(title);
  pDC->DrawText(GetItemText(hItem), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void CSkinTreeCtrl::DrawItemImage(CDC* pDC, HTREEITEM hItem, const CRect& text, BOOL selected) {
  CImageList* images = GetImageList(TVSIL_NORMAL);
  int image = -1, selectedImage = -1;
  if (!images || !GetItemImage(hItem, image, selectedImage)) return;
  const int index = selected ? selectedImage : image;
  // With no valid index nothing is drawn, but the gap that OffsetTextRect reserved remains.
  if (index < 0 || index >= images->GetImageCount()) return;
  images->Draw(pDC, index, CPoint(text.left - m_spacer - SmallIcon(), text.top), ILD_NORMAL);
}

void CSkinTreeCtrl::DrawWidget(CDC* pDC, HTREEITEM, const CRect& widget, BOOL expanded) {
  HICON icon = expanded ? m_expandedIcon : m_collapsedIcon;
  if (icon) pDC->DrawIconEx(widget.left, widget.top, icon, widget.Width(), widget.Height(), 0, nullptr, DI_NORMAL);
}

void CSkinTreeCtrl::DrawCheck(CDC* pDC, HTREEITEM, const CRect& box, int state) {
  CRect r(box);
  UINT flags = DFCS_BUTTONCHECK;
  // 1 draws a tick, 0 an empty box and any other value the third state; GetCheckState answers only
  // 0 or 1.
  if (state == 1) flags |= DFCS_CHECKED;
  else if (state != 0) flags = DFCS_BUTTON3STATE | DFCS_CHECKED;
  ::DrawFrameControl(pDC->GetSafeHdc(), &r, DFC_BUTTON, flags);
}

void CSkinTreeCtrl::DrawItemLines(CDC* pDC, HTREEITEM hItem, const CRect& text) {
  HTREEITEM parent = GetParentItem(hItem);
  // A top-level item has no parent to be connected to.
  if (!(GetStyle() & TVS_HASLINES) || !parent) return;
  const int sp = m_spacer, s = SmallIcon();
  const int saved = pDC->SaveDC();
  CPen pen;
  pen.CreatePen(PS_DOT, 1, GetPartColor(IsGroup(hItem) ? kGroupText : kItemText));
  pDC->SelectObject(&pen);
  // Gives an item's left edge as drawn, which is its picture's edge when it has one, so that the
  // lines stop short of the picture.
  auto moved = [&](HTREEITEM h, CRect* r) {
    if (!CTreeCtrl::GetItemRect(h, r, TRUE)) return false;
    OffsetTextRect(h, *r);
    if (HasImage(h)) r->left -= sp + s;
    return true;
  };
  CRect r(text), p;
  if (HasImage(hItem)) r.left -= sp + s;
  if (moved(parent, &p)) {
    const int m = (r.top + r.bottom) / 2;
    pDC->MoveTo(r.left - sp, m);
    pDC->LineTo(p.left + sp, m);
    // An item with a later sibling gets a vertical line through its full height. The last child
    // continues the horizontal stroke up to the row's top, which forms a corner.
    if (GetNextSiblingItem(hItem)) {
      pDC->MoveTo(p.left + sp, r.bottom + 1);
      pDC->LineTo(p.left + sp, r.top - 1);
    } else {
      pDC->LineTo(p.left + sp, r.top);
    }
  }
  // Columns of outer levels are carried through this row. If C lies under B and B under A, and B
  // has a later sibling, the row of C gets a piece of the line in A's column.
  for (HTREEITEM a = parent; a; a = GetParentItem(a)) {
    HTREEITEM g = GetParentItem(a);
    CRect gr;
    if (!g || !GetNextSiblingItem(a) || !moved(g, &gr)) continue;
    pDC->MoveTo(gr.left + sp, r.bottom + 1);
    pDC->LineTo(gr.left + sp, r.top - 1);
  }
  pDC->RestoreDC(saved);
}

// ---- hit tests ----

HTREEITEM CSkinTreeCtrl::HitTestWidget(CPoint pt) {
  const CRect client = ClientRect();
  const int s = SmallIcon();
  // The row is found by probing every 10 pixels at the pointer's height, and the first item hit
  // decides the answer, so later probes are not needed.
  for (int x = 0; x < client.Width(); x += 10) {
    HTREEITEM h = CTreeCtrl::HitTest(CPoint(x, pt.y));
    if (!h) continue;
    CRect text;
    if (!CTreeCtrl::GetItemRect(h, &text, TRUE)) return nullptr;
    const CRect w = GetWidgetHRange(&text);
    const int x2 = pt.x + s;
    const bool inside = x2 >= w.left && x2 <= w.right && pt.y >= w.top && pt.y <= w.bottom;
    // A row without children has no widget, so a hit there counts as none.
    return inside && IsGroup(h) ? h : nullptr;
  }
  return nullptr;
}

void CSkinTreeCtrl::HiliteWidget(CPoint pt) {
  // OnMouseLeave passes (-1, -1) to clear the highlight.
  HTREEITEM now = (pt.x < 0 && pt.y < 0) ? nullptr : HitTestWidget(pt);
  // Nothing is repainted while the pointer stays on the same widget; on a change only the two rows
  // concerned are.
  if (now == m_hotWidget) return;
  HTREEITEM old = m_hotWidget;
  m_hotWidget = now;
  if (old) InvalidateItem(old);
  if (now) InvalidateItem(now);
}

HTREEITEM CSkinTreeCtrl::HitTestCheckBox(CPoint pt) {
  if (!(GetStyle() & TVS_CHECKBOXES)) return nullptr;
  HTREEITEM h = CTreeCtrl::HitTest(pt);
  if (!h) return nullptr;
  const CRect client = ClientRect();
  const int s = SmallIcon();
  // This is the strip in which DrawItem puts the box: 168 up to but not including 184 for a client
  // 200 wide and icons of 16.
  return (pt.x >= client.right - 2 * s && pt.x < client.right - s) ? h : nullptr;
}

// ---- mouse and keys ----

void CSkinTreeCtrl::OnMouseMove(UINT, CPoint point) {
  SetFocus();
  HTREEITEM h = CTreeCtrl::HitTest(point);
  m_hot = h;
  if (h) {
    SetItemState(h, 0, TVIS_STATEIMAGEMASK);
    // The selection follows the pointer, so the hover wash in DrawItem is in effect the selected
    // row's wash.
    SelectItem(h);
  }
  const HWND self = m_hWnd;
  Default();
  // The default handling may have ended the window, so this is checked before members are used
  // again.
  if (!CWnd::FromHandle(self)) return;
  // Older systems scroll while a held button is dragged over the scroll bar.
  if (m_generation == 5 && m_buttonDown && CWnd::GetCapture() == this) {
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    CPoint screen(point);
    ClientToScreen(&screen);
    CRect clientScreen(client);
    ClientToScreen(&clientScreen);
    if (window.Height() - client.Height() > 2 && screen.x >= clientScreen.right && screen.x <= window.right &&
        screen.y >= clientScreen.top && screen.y <= clientScreen.bottom)
      SendMessage(WM_VSCROLL, point.y < m_press.y ? SB_LINEUP : SB_LINEDOWN, 0);
  }
  HiliteWidget(point);
  TRACKMOUSEEVENT tme;
  // A leave request is used up once it fires, so it is renewed on each move; without it
  // OnMouseLeave would not be called.
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = m_hWnd;
  ::TrackMouseEvent(&tme);
}

void CSkinTreeCtrl::OnMouseLeave() { HiliteWidget(CPoint(-1, -1)); }

void CSkinTreeCtrl::OnLButtonDown(UINT, CPoint point) {
  SetFocus();
  SetCapture();
  m_buttonDown = true;
  m_press = point;
  // Widget and check box are tried before the row, and both return early, so toggling either one
  // neither changes the pressed row nor sends a click to the parent.
  if (HTREEITEM group = HitTestWidget(point)) {
    Expand(group, TVE_TOGGLE);
    return;
  }
  if (HTREEITEM checked = HitTestCheckBox(point)) {
    SetCheck(checked, !GetCheck(checked));
    InvalidateItem(checked);
    return;
  }
  HTREEITEM h = CTreeCtrl::HitTest(point);
  if (!h) {
    Default();
    return;
  }
  HTREEITEM before = m_clicked;
  // Making both equal suppresses the hover wash on the pressed row.
  m_hot = m_clicked = h;
  SelectItem(h);
  if (before) InvalidateItem(before);
  // The parent is told last, so its handler finds the selection and the pressed row already
  // updated.
  NotifyOwner(WM_SKINTREE_CLICK, reinterpret_cast<LPARAM>(h));
}

void CSkinTreeCtrl::OnLButtonUp(UINT, CPoint) {
  // Capture is released only if the tree still holds it; another window may have taken it since
  // the press.
  if (CWnd::GetCapture() == this) ::ReleaseCapture();
  m_buttonDown = false;
  m_press = POINT{0, 0};
  Default();
}

void CSkinTreeCtrl::OnRButtonDown(UINT, CPoint point) {
  SetFocus();
  HTREEITEM h = CTreeCtrl::HitTest(point);
  HTREEITEM before = m_clicked;
  // A right press on empty space stores null, which removes the pressed wash from the earlier row.
  m_clicked = h;
  if (h) SelectItem(h);
  if (before) InvalidateItem(before);
  Default();
}

void CSkinTreeCtrl::OnKeyDown(UINT nChar, UINT, UINT) {
  // With check boxes, the space bar toggles the selected item. The key is consumed even when
  // nothing is selected, and OnKeyUp and OnChar drop the rest of the same keystroke, so the
  // control does not act on it as well.
  if ((GetStyle() & TVS_CHECKBOXES) && nChar == VK_SPACE) {
    if (HTREEITEM h = GetSelectedItem()) {
      SetCheck(h, !GetCheck(h));
      InvalidateItem(h);
    }
    return;
  }
  Default();
}

void CSkinTreeCtrl::OnKeyUp(UINT nChar, UINT, UINT) {
  if ((GetStyle() & TVS_CHECKBOXES) && nChar == VK_SPACE) return;
  Default();
}

void CSkinTreeCtrl::OnChar(UINT nChar, UINT, UINT) {
  if ((GetStyle() & TVS_CHECKBOXES) && nChar == ' ') return;
  Default();
}

BOOL CSkinTreeCtrl::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

// ---- scrolling and size ----

void CSkinTreeCtrl::OnSize(UINT, int, int) { QuietDefault(); }

BOOL CSkinTreeCtrl::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(QuietDefault()); }

// Horizontal scroll requests repaint and leave the view where it is.
LRESULT CSkinTreeCtrl::OnHScroll(WPARAM, LPARAM) {
  SendMessage(WM_SETREDRAW, FALSE, 0);
  SendMessage(WM_SETREDRAW, TRUE, 0);
  RedrawWindow();
  return 0;
}

// ---- notifications reflected to the tree ----

LRESULT CSkinTreeCtrl::OnReflectedNotify(WPARAM, LPARAM lParam) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (!hdr) return Default();
  switch (hdr->code) {
    case NM_CUSTOMDRAW:
      return OnNMCustomdraw(hdr);
    case NM_COOLSB_CUSTOMDRAW:
      return OnCoolSBCustromDraw(hdr);
    default:
      return Default();
  }
}

LRESULT CSkinTreeCtrl::OnNMCustomdraw(NMHDR* pNMHDR) {
  auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(pNMHDR);
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // This answer asks for a notification per item; without it the item stage below would not
      // arrive.
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      // Only items without a parent get the root's text colour.
      if (!GetParentItem(reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec))) {
        cd->clrText = m_rootText;
        cd->clrTextBk = 1;
        return CDRF_NOTIFYPOSTPAINT;
      }
      return CDRF_DODEFAULT;
    default:
      return 0;
  }
}

LRESULT CSkinTreeCtrl::OnCoolSBCustromDraw(NMHDR* pNMHDR) {
  // Left unanswered, the bar paints itself as the skin engine would.
  if (m_noScrollBarDrawing) return 0;
  // The tree's own scroll bar takes precedence over the shared skin maker; with neither, the
  // answer is 0.
  if (m_scrollBar) return m_scrollBar->OnCoolSBCustromDraw(pNMHDR, this);
  if (CSkinMaker::m_spSkinMaker) return CSkinMaker::m_spSkinMaker->OnCoolSBCustromDraw(pNMHDR, this);
  return 0;
}

BOOL CSkinTreeCtrl::OnToolTipText(UINT, NMHDR*, LRESULT* pResult) {
  // No tip text is ever given.
  if (pResult) *pResult = 0;
  return TRUE;
}

// ---- collapse and restore ----

void CSkinTreeCtrl::UnExpandParentItem() {
  HTREEITEM h = GetFirstVisibleItem();
  // The walk is capped at one step more than the number of items, so it ends even though the set
  // of shown rows changes along the way.
  const UINT steps = GetCount() + 1;
  for (UINT i = 0; h && i < steps; ++i) {
    // The step comes before the collapse, so the first visible row stays as it is. Rows hidden by
    // a collapse are no longer shown and are skipped by the next step.
    h = GetNextVisibleItem(h);
    if (h) Expand(h, TVE_COLLAPSE);
  }
}

LRESULT CSkinTreeCtrl::OnMessageChangeScroll(WPARAM, LPARAM) {
  UnExpandParentItem();
  return 0;
}

LRESULT CSkinTreeCtrl::OnMessageRestoreScroll(WPARAM, LPARAM) {
  HTREEITEM h = GetFirstVisibleItem();
  const UINT steps = GetCount() + 1;
  for (UINT i = 0; h && i < steps; ++i) {
    // As in the collapsing walk, the first visible row is passed over. A group opened here shows
    // its children, and these are visited next, so a standard group nested in another is reached
    // too.
    h = GetNextVisibleItem(h);
    if (!h) break;
    const CString caption = GetItemText(h);
    for (const char* name : kStandardGroups) {
      // The captions are compared through CaptionIsGroup because a group may carry its player
      // count, which can differ from the one it had when it was collapsed.
      if (CaptionIsGroup(caption, name)) {
        Expand(h, TVE_EXPAND);
        break;
      }
    }
  }
  return 0;
}
