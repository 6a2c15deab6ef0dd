#include "client/mainwnd/OutBarCtrl.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"

namespace {

constexpr int kRowInset = 5;     // rows start this far into the item area
constexpr int kButtonInset = 5;  // scroll buttons sit this far inside the area
constexpr COLORREF kHeaderText = RGB(0, 53, 115);

int Upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

}  // namespace

OutBarCtrl::OutBarCtrl() : m_crBackground(RGB(128, 128, 192)) {
  OnMessage(kEndEditMessage, [this](WPARAM commit, LPARAM) -> LRESULT {
    EndEdit(commit != 0);
    return 0;
  });
}

OutBarCtrl::~OutBarCtrl() {
  delete m_pEdit;
  m_pEdit = nullptr;
  RemoveAllFolders();
}

// ---- in-place rename ----

BOOL OutBarEdit::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
    Finish(pMsg->wParam == VK_RETURN);
    return TRUE;
  }
  return CEdit::PreTranslateMessage(pMsg);
}

void OutBarEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == VK_RETURN || nChar == VK_ESCAPE) {
    Finish(nChar == VK_RETURN);
    return;
  }
  CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
}

void OutBarEdit::OnKillFocus(CWnd* pNewWnd) {
  CEdit::OnKillFocus(pNewWnd);
  Finish(true);
}

void OutBarEdit::Finish(bool commit) {
  if (m_finishing || !m_pOwner) return;
  m_finishing = true;
  m_pOwner->PostMessage(OutBarCtrl::kEndEditMessage, commit ? 1 : 0);
}

void OutBarCtrl::PlaceEditor() {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  CRect r;
  if (m_pEdit->m_kind == kFolder) {
    r = GetFolderRect(m_pEdit->m_index);
    r.DeflateRect(2, 2);
  } else {
    r = GetItemRect(m_pEdit->m_index);
    if (m_bLargeIcon) {
      r.top += 32;
      r.DeflateRect(5, 0);
      r.bottom = r.top + 16;
    } else {
      r.left += 23;
    }
  }
  m_pEdit->MoveWindow(&r);
}

void OutBarCtrl::StartEdit() {
  delete m_pEdit;
  m_pEdit = nullptr;
  const int kind = KindOf(m_hot);
  const int index = IndexOf(m_hot);
  std::string name;
  if (kind == kFolder && index < GetFolderCount()) {
    name = m_folders[static_cast<size_t>(index)]->name;
  } else if (kind == kItem && Item(index)) {
    name = Item(index)->name;
  } else {
    return;
  }
  m_pEdit = new OutBarEdit(this, kind, index);
  const DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | (kind == kFolder ? ES_CENTER : WS_BORDER);
  if (!m_pEdit->Create(nullptr, "", style, CRect(0, 0, 10, 10), this, 1)) {
    delete m_pEdit;
    m_pEdit = nullptr;
    return;
  }
  PlaceEditor();
  m_pEdit->SetFont(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
  m_pEdit->SetWindowText(name.c_str());
  m_pEdit->SetSel(0, -1);
  m_pEdit->SetFocus();
}

void OutBarCtrl::EndEdit(bool commit) {
  if (!m_pEdit) return;
  CString text;
  m_pEdit->GetWindowText(text);
  const int kind = m_pEdit->m_kind;
  const int index = m_pEdit->m_index;
  m_pEdit->m_pOwner = nullptr;  // its losing the focus now ends nothing
  delete m_pEdit;
  m_pEdit = nullptr;
  if (!commit) return;
  const std::string value(text);
  if (kind == kFolder) {
    if (index >= GetFolderCount()) return;
    m_folders[static_cast<size_t>(index)]->name = value;
  } else {
    CString trimmed = text;
    trimmed.Trim();
    if (trimmed.GetLength() == 0 || !Item(index)) return;
    Item(index)->name = value;
  }
  Invalidate(FALSE);
  if (m_pListener) m_pListener->OnRenamed(kind, index, value.c_str());
}

void OutBarCtrl::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  PlaceEditor();
}

int OutBarCtrl::GetSelFolder() {
  if (m_selFolder < 0 || m_selFolder >= GetFolderCount()) m_selFolder = 0;
  return m_selFolder;
}

int OutBarCtrl::GetItemCount() {
  if (m_folders.empty()) return 0;
  return static_cast<int>(m_folders[static_cast<size_t>(GetSelFolder())]->items.size());
}

int OutBarCtrl::GetFirstVisible() {
  if (m_folders.empty()) return 0;
  return m_folders[static_cast<size_t>(GetSelFolder())]->firstVisible;
}

OutBarItem* OutBarCtrl::Item(int index) {
  if (m_folders.empty()) return nullptr;
  auto& items = m_folders[static_cast<size_t>(GetSelFolder())]->items;
  if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
  return items[static_cast<size_t>(index)];
}

int OutBarCtrl::AddFolder(const char* name) {
  auto* folder = new OutBarFolder;
  folder->name = name ? name : "";
  m_folders.push_back(folder);
  if (m_hWnd) Invalidate();
  return GetFolderCount() - 1;
}

void OutBarCtrl::RemoveFolder(int index) {
  if (index < 0 || index >= GetFolderCount()) return;
  delete m_folders[static_cast<size_t>(index)];
  m_folders.erase(m_folders.begin() + index);
  m_hot = m_pressed = -1;
  if (m_hWnd) Invalidate();
}

void OutBarCtrl::RemoveAllFolders() {
  for (OutBarFolder* f : m_folders) delete f;
  m_folders.clear();
  m_hot = m_pressed = -1;
}

void OutBarCtrl::RenameFolder(int index, const char* name) {
  if (index < 0 || index >= GetFolderCount()) return;
  m_folders[static_cast<size_t>(index)]->name = name ? name : "";
  if (m_hWnd) Invalidate();
}

void OutBarCtrl::SetSelFolder(int index) {
  if (index < 0 || index >= GetFolderCount() || index == GetSelFolder()) return;
  m_selFolder = index;
  if (m_hWnd) Invalidate();
}

int OutBarCtrl::GetFolderItemCount(int folder) const {
  if (folder < 0 || folder >= GetFolderCount()) return 0;
  return static_cast<int>(m_folders[static_cast<size_t>(folder)]->items.size());
}

void OutBarCtrl::InsertItem(int folder, int position, OutBarItem* item, BYTE level) {
  if (folder < 0 || folder >= GetFolderCount() || !item) return;
  item->level = level;
  auto& items = m_folders[static_cast<size_t>(folder)]->items;
  items.push_back(item);
  const int n = static_cast<int>(items.size());
  if (position >= 0 && position < n - 1) std::rotate(items.begin() + position, items.end() - 1, items.end());
  if (m_hWnd && folder == GetSelFolder()) InvalidateItems();
}

void OutBarCtrl::RemoveItem(int folder, int index) {
  if (folder < 0 || folder >= GetFolderCount()) return;
  auto& items = m_folders[static_cast<size_t>(folder)]->items;
  if (index < 0 || index >= static_cast<int>(items.size())) return;
  delete items[static_cast<size_t>(index)];
  items.erase(items.begin() + index);
  m_hot = -1;
  if (m_hWnd && folder == GetSelFolder()) InvalidateItems();
}

void* OutBarCtrl::GetItemData(int folder, int index) const {
  if (folder < 0 || folder >= GetFolderCount()) return nullptr;
  const auto& items = m_folders[static_cast<size_t>(folder)]->items;
  if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
  return items[static_cast<size_t>(index)]->data;
}

void OutBarCtrl::InvalidateItems() {
  if (!m_hWnd) return;
  const CRect area = GetItemArea();
  InvalidateRect(&area, FALSE);
}

CRect OutBarCtrl::GetItemArea() {
  CRect client;
  GetClientRect(&client);
  const int s = GetSelFolder();
  const int count = GetFolderCount();
  CRect area = client;
  area.top = client.top + kFolderHeight * (s + 1);
  area.bottom = client.bottom - kFolderHeight * (count - s - 1);
  if (count == 0) area.top = client.top;
  return area;
}

CRect OutBarCtrl::GetFolderRect(int folder) {
  CRect client;
  GetClientRect(&client);
  const int s = GetSelFolder();
  const int top = folder <= s ? client.top + kFolderHeight * folder
                              : client.bottom - kFolderHeight * (GetFolderCount() - folder);
  return CRect(client.left, top, client.right, top + kFolderHeight);
}

int OutBarCtrl::GetVisibleCount() { return GetItemArea().Height() / GetItemHeight() + 1; }

int OutBarCtrl::GetLastVisible() {
  return std::min(GetFirstVisible() + GetVisibleCount(), GetItemCount()) - 1;
}

CRect OutBarCtrl::GetItemRect(int index) {
  const CRect area = GetItemArea();
  const int top = area.top + (index - GetFirstVisible()) * GetItemHeight() + kRowInset;
  return CRect(area.left, top, area.right, top + GetItemHeight());
}

CRect OutBarCtrl::GetScrollButtonRect(int which) {
  const CRect area = GetItemArea();
  const int side = ::GetSystemMetrics(SM_CXVSCROLL);
  const int right = area.right - kButtonInset;
  const int top = which == 0 ? area.top + kButtonInset : area.bottom - kButtonInset - side;
  return CRect(right - side, top, right, top + side);
}

bool OutBarCtrl::CanScrollUp() { return GetFirstVisible() > 0; }

bool OutBarCtrl::CanScrollDown() { return GetFirstVisible() + GetVisibleCount() <= GetItemCount(); }

void OutBarCtrl::ScrollUp(int n) {
  if (m_folders.empty()) return;
  OutBarFolder* f = m_folders[static_cast<size_t>(GetSelFolder())];
  f->firstVisible = std::max(0, f->firstVisible - n);
  if (!CanScrollUp()) {
    if (m_hWnd) KillTimer(kScrollTimer);
    m_hot = m_pressed = -1;
  }
  InvalidateItems();
}

void OutBarCtrl::ScrollDown(int n) {
  if (m_folders.empty()) return;
  OutBarFolder* f = m_folders[static_cast<size_t>(GetSelFolder())];
  f->firstVisible += n;
  if (!CanScrollDown()) {
    if (m_hWnd) KillTimer(kScrollTimer);
    m_hot = m_pressed = -1;
  }
  InvalidateItems();
}

int OutBarCtrl::HitTest(CPoint pt) {
  if (m_folders.empty()) return -1;
  CRect client;
  GetClientRect(&client);
  const CRect area = GetItemArea();
  const int s = GetSelFolder();
  if (pt.y < area.top) return pt.y >= 0 ? Code(kFolder, (pt.y - 1) / kFolderHeight) : -1;
  if (pt.y >= area.bottom) {
    if (pt.y < client.bottom - 1) return Code(kFolder, s + 1 + (pt.y - area.bottom) / kFolderHeight);
    return -1;
  }
  for (int b = 0; b < 2; ++b) {
    const bool shown = b == 0 ? CanScrollUp() : CanScrollDown();
    if (shown && GetScrollButtonRect(b).PtInRect(pt)) return Code(kScroll, b);
  }
  const int h = GetItemHeight();
  const int offset = pt.y - area.top - kRowInset;
  if (offset < 0) return -1;
  const int index = GetFirstVisible() + offset / h;
  const int into = offset % h;
  if (index > GetLastVisible() || index >= GetItemCount()) return -1;
  int code = -1;
  const int iconLeft = client.left + (client.Width() - 32) / 2;
  if (m_bLargeIcon) {
    if (pt.x >= iconLeft && pt.x < iconLeft + 32 && into >= 5 && into < 37) code = Code(kItem, index);
  } else if (pt.x < client.right) {
    code = Code(kItem, index);
  }
  bool inSub;
  if (m_bLargeIcon)
    inSub = pt.x >= iconLeft + 29 && pt.x < iconLeft + 45 && into >= 21 && into < 37;
  else
    inSub = pt.x > client.right - 39 && pt.x < client.right - 20;
  OutBarItem* item = Item(index);
  if (inSub && item && item->subImage >= 0) code = Code(kSubIcon, index);
  return code;
}

// ---- drawing ----

void OutBarCtrl::DrawBackground(CDC* pDC, const CRect& rect) { pDC->FillSolidRect(&rect, m_crBackground); }

void OutBarCtrl::DrawFolder(CDC* pDC, int folder, bool pressed, bool hot) {
  CRect r = GetFolderRect(folder);
  pDC->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  if (pressed)
    pDC->Draw3dRect(&r, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
  else
    pDC->Draw3dRect(&r, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
  (void)hot;
  pDC->SetBkMode(TRANSPARENT);
  const COLORREF old = pDC->SetTextColor(kHeaderText);
  pDC->DrawText(m_folders[static_cast<size_t>(folder)]->name.c_str(), -1, &r,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  pDC->SetTextColor(old);
}

void OutBarCtrl::DrawScrollButton(CDC* pDC, int which, bool pressed) {
  const CRect r = GetScrollButtonRect(which);
  pDC->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  if (pressed)
    pDC->Draw3dRect(&r, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
  else
    pDC->Draw3dRect(&r, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
  // The arrow: a small triangle of lines.
  const int cx = r.CenterPoint().x + (pressed ? 1 : 0);
  const int cy = r.CenterPoint().y + (pressed ? 1 : 0);
  for (int i = 0; i < 4; ++i) {
    const int y = which == 0 ? cy - 2 + i : cy + 1 - i;
    pDC->FillSolidRect(cx - i, y, 2 * i + 1, 1, RGB(0, 0, 0));
  }
}

void OutBarCtrl::DrawItemIcon(CDC* pDC, int index, CPoint pt) {
  OutBarItem* item = Item(index);
  CImageList* list = m_bLargeIcon ? m_pLargeImages : m_pSmallImages;
  if (item && list) list->Draw(pDC, item->image, pt, ILD_TRANSPARENT);
}

void OutBarCtrl::DrawItemText(CDC* pDC, int index, COLORREF color) {
  OutBarItem* item = Item(index);
  if (!item) return;
  CRect r = GetItemRect(index);
  pDC->SetBkMode(TRANSPARENT);
  const COLORREF old = pDC->SetTextColor(color);
  if (m_bLargeIcon) {
    r.top += 32;
    pDC->DrawText(item->name.c_str(), -1, &r, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  } else {
    r.left += 23;
    pDC->DrawText(item->name.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  pDC->SetTextColor(old);
}

void OutBarCtrl::PaintTo(CDC* pDC) {
  if (m_folders.empty()) {
    CRect client;
    GetClientRect(&client);
    DrawBackground(pDC, client);
    return;
  }
  const int hotFolder = KindOf(m_hot) == kFolder ? IndexOf(m_hot) : -1;
  const int pressedFolder = KindOf(m_pressed) == kFolder ? IndexOf(m_pressed) : -1;
  for (int f = GetFolderCount() - 1; f >= 0; --f) DrawFolder(pDC, f, f == pressedFolder, f == hotFolder);
  const CRect area = GetItemArea();
  DrawBackground(pDC, area);
  const CRect client = area;
  const bool up = CanScrollUp();
  const bool down = CanScrollDown();
  const int first = GetFirstVisible();
  const int last = GetLastVisible();
  for (int i = first; i <= last; ++i) {
    OutBarItem* item = Item(i);
    if (!item) continue;
    const CRect r = GetItemRect(i);
    const CPoint iconAt = m_bLargeIcon ? CPoint(client.left + (client.Width() - 32) / 2, r.top)
                                       : CPoint(client.left + 2, r.top + (r.Height() - 16) / 2);
    DrawItemIcon(pDC, i, iconAt);
    DrawItemText(pDC, i, m_crText);
    const bool hideSub = !m_bLargeIcon && ((i == first && up) || (i == last && down));
    CPoint subAt = m_bLargeIcon ? CPoint(client.left + (client.Width() - 32) / 2 + 50 - 16, r.top + 16)
                                : CPoint(client.right - 22 - 16, r.top + (r.Height() - 16) / 2);
    if (item->subImage >= 0 && !hideSub && m_pSubImages) m_pSubImages->Draw(pDC, item->subImage, subAt, ILD_TRANSPARENT);
    if (item->level && m_pLevelImages) {
      m_pLevelImages->Draw(pDC, item->level - 1, CPoint(subAt.x + 16 + 2, subAt.y), ILD_TRANSPARENT);
    }
  }
  if (KindOf(m_hot) == kItem && IndexOf(m_hot) >= first && IndexOf(m_hot) <= last) {
    const CRect r = GetItemRect(IndexOf(m_hot));
    CRect frame(client.left + (client.Width() - 32) / 2 - 2, r.top - 2, client.left + (client.Width() - 32) / 2 + 34,
                r.top + 34);
    if (!m_bLargeIcon) frame = CRect(client.left + 1, r.top + (r.Height() - 18) / 2, client.left + 20, r.top + (r.Height() + 18) / 2);
    const bool sunk = m_pressed == m_hot;
    pDC->Draw3dRect(&frame, ::GetSysColor(sunk ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT),
                    ::GetSysColor(sunk ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
  }
  if (up) DrawScrollButton(pDC, 0, m_pressed == Code(kScroll, 0));
  if (down) DrawScrollButton(pDC, 1, m_pressed == Code(kScroll, 1));
}

void OutBarCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
  CBitmap* old = mem.SelectObject(&bmp);
  mem.SelectObject(GetFont());
  PaintTo(&mem);
  dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  mem.SelectObject(old);
}

BOOL OutBarCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

// ---- input ----

void OutBarCtrl::SetHot(int code) {
  if (code == m_hot) return;
  m_hot = code;
  OnHotChange();
  if (m_pEdit) return;  // a running rename keeps the picture still
  if (KindOf(code) == kItem) {
    OnItemHot(IndexOf(code));
    if (m_pListener) m_pListener->OnItemHover(IndexOf(code));
  } else if (KindOf(code) == kSubIcon) {
    OnSubIconHot(IndexOf(code));
  }
  Invalidate(FALSE);
}

void OutBarCtrl::OnMouseMove(UINT, CPoint point) {
  const int code = HitTest(point);
  if (code != m_hot && KindOf(m_hot) == kScroll && m_pressed == m_hot) KillTimer(kScrollTimer);
  SetHot(code);
}

void OutBarCtrl::OnLButtonDown(UINT, CPoint point) {
  SetFocus();
  SetHot(HitTest(point));
  m_pressed = m_hot;
  switch (KindOf(m_pressed)) {
    case kItem:
      m_dragged = IndexOf(m_pressed);
      break;
    case kScroll:
      SetTimer(kScrollTimer, 50);
      break;
    default:
      break;
  }
  Invalidate(FALSE);
}

void OutBarCtrl::OnLButtonUp(UINT nFlags, CPoint point) {
  SetHot(HitTest(point));
  if (m_dragged != -1) {
    const int dragged = m_dragged;
    m_dragged = -1;
    if (KindOf(m_hot) == kFolder && IndexOf(m_hot) != GetSelFolder() && m_pListener)
      m_pListener->OnItemDropped(dragged, IndexOf(m_hot), nFlags, point.x, point.y);
  }
  if (m_hot != -1 && m_hot == m_pressed) {
    const int index = IndexOf(m_hot);
    switch (KindOf(m_hot)) {
      case kFolder:
        if (index != GetSelFolder() && m_pListener) {
          m_pListener->OnFolderChanging(GetSelFolder());
          SwitchFolder(index);
        }
        break;
      case kItem:
        m_clicked = index;
        SetTimer(kItemClickTimer, 300);
        break;
      case kSubIcon:
        m_clicked = index;
        SetTimer(kSubIconClickTimer, 300);
        break;
      case kScroll:
        KillTimer(kScrollTimer);
        break;
      default:
        break;
    }
  }
  m_pressed = -1;
  Invalidate(FALSE);
}

void OutBarCtrl::SwitchFolder(int folder) {
  m_selFolder = folder;
  m_hot = -1;
  Invalidate(FALSE);
}

void OutBarCtrl::OnLButtonDblClk(UINT, CPoint point) {
  SetHot(HitTest(point));
  if (KindOf(m_hot) == kItem) {
    KillTimer(kItemClickTimer);
    if (m_pListener) m_pListener->OnItemDblClick(m_clicked != -1 ? m_clicked : IndexOf(m_hot));
  } else if (KindOf(m_hot) == kSubIcon) {
    KillTimer(kSubIconClickTimer);
    if (m_pListener) m_pListener->OnSubIconDblClick(m_clicked != -1 ? m_clicked : IndexOf(m_hot), 0);
  }
  m_clicked = -1;
}

void OutBarCtrl::OnRButtonDown(UINT, CPoint point) {
  SetHot(HitTest(point));
  if (m_pListener) m_pListener->OnRightClick(KindOf(m_hot), IndexOf(m_hot));
}

BOOL OutBarCtrl::OnMouseWheel(UINT, short zDelta, CPoint) {
  const int n = zDelta / 120;
  if (n < 1) {
    if (CanScrollDown()) ScrollDown(-n);
  } else if (CanScrollUp()) {
    ScrollUp(n);
  }
  return TRUE;
}

void OutBarCtrl::OnKeyDown(UINT nChar, UINT, UINT) {
  const int key = Upper(static_cast<int>(nChar & 0xFF));
  const int count = GetItemCount();
  if (count == 0 || m_folders.empty()) return;
  const int start = KindOf(m_hot) == kItem ? IndexOf(m_hot) + 1 : 0;
  for (int k = 0; k < count; ++k) {
    const int i = (start + k) % count;
    OutBarItem* item = Item(i);
    if (!item || item->name.empty()) continue;
    if (Upper(static_cast<unsigned char>(item->name[0])) == key) {
      m_hot = Code(kItem, i);
      m_folders[static_cast<size_t>(GetSelFolder())]->firstVisible = i;
      InvalidateItems();
      return;
    }
  }
}

void OutBarCtrl::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case kScrollTimer:
      if (m_pressed == Code(kScroll, 0) && m_hot == m_pressed) {
        if (CanScrollUp()) ScrollUp(1);
      } else if (m_pressed == Code(kScroll, 1) && m_hot == m_pressed) {
        if (CanScrollDown()) ScrollDown(1);
      } else {
        KillTimer(kScrollTimer);
      }
      break;
    case kItemClickTimer: {
      KillTimer(kItemClickTimer);
      const int clicked = m_clicked;
      m_clicked = -1;
      if (clicked != -1 && m_hot == Code(kItem, clicked) && m_pListener) m_pListener->OnItemClick(clicked);
      break;
    }
    case kSubIconClickTimer: {
      KillTimer(kSubIconClickTimer);
      const int clicked = m_clicked;
      m_clicked = -1;
      if (clicked != -1 && m_hot == Code(kSubIcon, clicked) && m_pListener) m_pListener->OnSubIconClick(clicked, 0);
      break;
    }
    default:
      CWnd::OnTimer(nIDEvent);
  }
}
