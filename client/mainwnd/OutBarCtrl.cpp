/*
 * Implements a bar of folder headers in which only the selected folder's items are shown, between
 * the headers above and below them. Mouse handlers turn a point into a code of kind and index
 * through HitTest, keep it in m_hot and m_pressed, and report clicks, drops and renames to the
 * listener. Geometry is computed afresh from the client size, the selected folder and its first
 * visible row, so drawing and hit testing follow the same state. Changes only mark what is stale;
 * OnPaint brings a back buffer up to date and copies it to the screen. Codes hold indexes, so
 * removing folders or items resets them.
 */
#include "client/mainwnd/OutBarCtrl.h"

#include <algorithm>
#include <cctype>

#include "client/mainwnd/TalvoResources.h"
#include "platform/ui/FrameDraw.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"

namespace {

constexpr int kRowInset = 5;     // rows start this far into the item area
constexpr int kButtonInset = 5;  // scroll buttons sit this far inside the area
constexpr COLORREF kHeaderText = RGB(0, 53, 115);

// Folds ASCII letters only; other bytes, such as those of multibyte names, pass unchanged.
int Upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

}  // namespace

// The end of a rename arrives as a posted message, because EndEdit deletes the editor and must not
// do so while one of the editor's own handlers is still running.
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
  EndSlide();
  // The bitmap is selected out before the members are destroyed, since GDI does not delete a
  // bitmap that is still selected into a device context.
  if (m_pBackOld) m_backDc.SelectObject(m_pBackOld);
  for (HCURSOR c : {m_hFolderCursor, m_hDragCursor, m_hDropCursor}) {
    if (c) DestroyCursor(c);
  }
}

// ---- in-place rename ----

BOOL OutBarEdit::PreTranslateMessage(MSG* pMsg) {
  // Return and Escape are taken here, before the keyboard handling of a surrounding dialog can use
  // them as its default and cancel keys. OnKeyDown makes the same test for key messages that reach
  // the window without this step.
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

// Leaving the editor counts as accepting the text. After Escape the loss of focus also comes
// through here, but m_finishing is already set by then, so the cancel stands.
void OutBarEdit::OnKillFocus(CWnd* pNewWnd) {
  CEdit::OnKillFocus(pNewWnd);
  Finish(true);
}

// Only the first call posts a message: Return, Escape and the loss of focus can follow one another
// for the same rename. The editor stays alive until the owner handles the message.
void OutBarEdit::Finish(bool commit) {
  if (m_finishing || !m_pOwner) return;
  m_finishing = true;
  m_pOwner->PostMessage(OutBarCtrl::kEndEditMessage, commit ? 1 : 0);
}

// Lays the editor over the name it replaces, with the offsets DrawItemText uses. With large icons,
// an item rectangle from x 0 to 90 with its top at 100 gives an editor from (5, 132) to (85, 148).
// Called again on a resize, so the editor follows its header or item.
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

// Renames whatever m_hot names, a folder header or an item of the selected folder; for anything
// else no editor is made. Callers that want a certain folder edited set m_hot first, as
// InsertFolderAfterSelected does.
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
  // The size given here is a placeholder; PlaceEditor sets the real one once the window exists.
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

// Text, kind and index are copied out before the editor is deleted. The index is then checked
// again, because folders and items can be removed while the editor is open. A folder may end up
// with an empty name, but an item keeps its old one when the text is blank. The trimmed copy
// serves only that test: the text is stored as typed.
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
  RedrawAll();
  if (m_pListener) m_pListener->OnRenamed(kind, index, value.c_str());
}

void OutBarCtrl::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // The slide's pictures and distances were taken at the old size, so the slide is ended rather
  // than continued.
  EndSlide();
  RedrawAll();
  PlaceEditor();
}

// Corrects a selection left out of range, for instance by RemoveFolder, which is why it is not
// const. It returns 0 even without folders, so code that indexes m_folders with the result has to
// test for an empty list first.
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

OutBarItem* OutBarCtrl::ItemIn(int folder, int index) const {
  if (folder < 0 || folder >= GetFolderCount()) return nullptr;
  const std::vector<OutBarItem*>& items = m_folders[static_cast<size_t>(folder)]->items;
  if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
  return items[static_cast<size_t>(index)];
}

// Looks in the selected folder only and gives null for an index out of range; ItemIn does the same
// for a folder of the caller's choice.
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
  RedrawAll();
  return GetFolderCount() - 1;
}

// The new folder has no name yet, so its header is made the hot one and the rename starts at once.
// The selection stays where it was; in an empty bar the folder goes to position 0.
void OutBarCtrl::InsertFolderAfterSelected() {
  const int at = m_folders.empty() ? 0 : GetSelFolder() + 1;
  m_folders.insert(m_folders.begin() + at, new OutBarFolder);
  m_hot = Code(kFolder, at);
  RedrawAll();
  StartEdit();
}

void OutBarCtrl::RemoveFolder(int index) {
  if (index < 0 || index >= GetFolderCount()) return;
  delete m_folders[static_cast<size_t>(index)];
  m_folders.erase(m_folders.begin() + index);
  // Both codes carry folder or item indexes, which may now name something else or nothing.
  m_hot = m_pressed = -1;
  RedrawAll();
}

void OutBarCtrl::RemoveAllFolders() {
  for (OutBarFolder* f : m_folders) delete f;
  m_folders.clear();
  m_hot = m_pressed = -1;
  RedrawAll();
}

void OutBarCtrl::RenameFolder(int index, const char* name) {
  if (index < 0 || index >= GetFolderCount()) return;
  m_folders[static_cast<size_t>(index)]->name = name ? name : "";
  RedrawAll();
}

void OutBarCtrl::SetSelFolder(int index) {
  if (index < 0 || index >= GetFolderCount() || index == GetSelFolder()) return;
  m_selFolder = index;
  RedrawAll();
}

int OutBarCtrl::GetFolderItemCount(int folder) const {
  if (folder < 0 || folder >= GetFolderCount()) return 0;
  return static_cast<int>(m_folders[static_cast<size_t>(folder)]->items.size());
}

// Takes ownership of the item, which RemoveItem later deletes. If the folder does not exist the
// item is not taken and stays the caller's. A negative position, or one past the end, appends.
void OutBarCtrl::InsertItem(int folder, int position, OutBarItem* item, BYTE level) {
  if (folder < 0 || folder >= GetFolderCount() || !item) return;
  item->level = level;
  auto& items = m_folders[static_cast<size_t>(folder)]->items;
  items.push_back(item);
  const int n = static_cast<int>(items.size());
  // The new item is already last, and the rotation moves it into place without disturbing the
  // order of the others: D put at position 1 of A B C gives A D B C.
  if (position >= 0 && position < n - 1) std::rotate(items.begin() + position, items.end() - 1, items.end());
  if (m_hWnd && folder == GetSelFolder()) InvalidateItems();
}

void OutBarCtrl::RemoveItem(int folder, int index) {
  if (folder < 0 || folder >= GetFolderCount()) return;
  auto& items = m_folders[static_cast<size_t>(folder)]->items;
  if (index < 0 || index >= static_cast<int>(items.size())) return;
  delete items[static_cast<size_t>(index)];
  items.erase(items.begin() + index);
  // The items behind the removed one move down by one, so a remembered index could name the wrong
  // item.
  m_hot = -1;
  if (m_hWnd && folder == GetSelFolder()) InvalidateItems();
}

void* OutBarCtrl::GetItemData(int folder, int index) const {
  if (folder < 0 || folder >= GetFolderCount()) return nullptr;
  const auto& items = m_folders[static_cast<size_t>(folder)]->items;
  if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
  return items[static_cast<size_t>(index)]->data;
}

// Only the item area is invalidated, but the back buffer is marked for a full repaint, since
// scrolling or a changed list moves whole rows. Pending hover redraws are dropped because the full
// repaint covers them. The mark is set even without a window, so the first paint is complete.
void OutBarCtrl::InvalidateItems() {
  m_bFullPending = true;
  m_hoverRedraw.clear();
  if (!m_hWnd) return;
  const CRect area = GetItemArea();
  InvalidateRect(&area, FALSE);
}

void OutBarCtrl::RedrawAll() {
  m_bFullPending = true;
  m_hoverRedraw.clear();
  if (m_hWnd) Invalidate(FALSE);
}

CRect OutBarCtrl::IconArea(int index) {
  const CRect r = GetItemRect(index);
  const CRect area = GetItemArea();
  if (m_bLargeIcon) {
    // The 32-pixel icon and the one-pixel frame round it; the name below
    // starts on the frame's last row, which its font leaves blank.
    const int left = area.left + (area.Width() - 32) / 2;
    return CRect(left - 1, r.top - 1, left + 33, r.top + 33);
  }
  // The 16-pixel icon with a one-pixel frame round it, centred in the row: a row 20 pixels high
  // leaves one pixel above and one below.
  const int top = r.top + (r.Height() - 18) / 2;
  return CRect(area.left + 1, top, area.left + 19, top + 18);
}

CRect OutBarCtrl::SubIconArea(int index) {
  const CRect r = GetItemRect(index);
  const CRect area = GetItemArea();
  // With small icons and the area's right edge at 200, the sub-icon spans 162 to 178 and the level
  // overlay 180 to 196.
  const CPoint at = m_bLargeIcon ? CPoint(area.left + (area.Width() - 32) / 2 + 50 - 16, r.top + 16)
                                 : CPoint(area.right - 22 - 16, r.top + (r.Height() - 16) / 2);
  // The sub-icon and, 2 pixels right of it, the level overlay.
  return CRect(at.x, at.y, at.x + 16 + 2 + 16, at.y + 16);
}

// Repaints as little as possible when the mouse moves between items. The cheap way works only if
// both codes are an item, a sub-icon or nothing, and no full repaint is waiting; headers and
// scroll buttons are not drawn by the hover path of OnPaint, so they need RedrawAll. Pass -1 as
// the old code to refresh one item alone.
void OutBarCtrl::RedrawHover(int oldCode, int newCode) {
  auto partial = [](int code) { return code == -1 || KindOf(code) == kItem || KindOf(code) == kSubIcon; };
  if (!m_hWnd) return;
  if (m_bFullPending || !partial(oldCode) || !partial(newCode)) {
    RedrawAll();
    return;
  }
  for (int code : {oldCode, newCode}) {
    if (code == -1) continue;
    const int index = IndexOf(code);
    m_hoverRedraw.push_back(index);
    CRect r = IconArea(index);
    InvalidateRect(&r, FALSE);
    r = SubIconArea(index);
    InvalidateRect(&r, FALSE);
  }
}

// The headers up to and including the selected one stand above the area, the rest below it. With 4
// folders and folder 1 selected, two header heights are taken off the top and two off the bottom.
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
  // Headers up to the selected one are counted from the top, later ones from the bottom. With 4
  // folders and folder 1 selected, header 2 begins two header heights above the bottom edge.
  const int top = folder <= s ? client.top + kFolderHeight * folder
                              : client.bottom - kFolderHeight * (GetFolderCount() - folder);
  return CRect(client.left, top, client.right, top + kFolderHeight);
}

// The added one counts the row that is cut off at the bottom: an area 200 pixels high with
// 40-pixel rows gives 6.
int OutBarCtrl::GetVisibleCount() { return GetItemArea().Height() / GetItemHeight() + 1; }

int OutBarCtrl::GetLastVisible() {
  // Clamped to the end of the list: from row 2 with 6 visible rows and 7 items, the last is min(8,
  // 7) - 1 = 6. An empty list scrolled to 0 gives -1, so loops from first to last do not run.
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

// The visible count includes the cut-off row, so equality still allows scrolling: 6 items and a
// count of 6 leave the last item partly hidden.
bool OutBarCtrl::CanScrollDown() { return GetFirstVisible() + GetVisibleCount() <= GetItemCount(); }

void OutBarCtrl::ScrollUp(int n) {
  if (m_folders.empty()) return;
  OutBarFolder* f = m_folders[static_cast<size_t>(GetSelFolder())];
  f->firstVisible = std::max(0, f->firstVisible - n);
  // At the top the up button disappears, so its repeat timer is stopped and no code may go on
  // naming it as hot or pressed. ScrollDown does the same for the down button at the other end.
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

// Returns the code of what lies under the point, or -1 for nothing. Headers are tested first, then
// the scroll buttons, which are drawn over the rows and so must win against them, and the rows
// last.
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
  // Points in the inset above the first row have to be turned away before the division, since -3 /
  // h truncates to 0 and would hit the first row.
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
  // Tested after the item, so the sub-icon wins where the two overlap. An item with a negative
  // subImage has none and stays a plain item hit.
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
  CRect r = GetScrollButtonRect(which);
  ::DrawFrameControl(pDC->GetSafeHdc(), &r, DFC_SCROLL,
                     (which == 0 ? DFCS_SCROLLUP : DFCS_SCROLLDOWN) | (pressed ? DFCS_PUSHED : 0));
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

// Draws the complete picture into the given context, which is either the back buffer or one of the
// slide's two pictures. The order matters: the background would cover rows drawn before it, and
// the scroll buttons have to lie on top of the rows.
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
  const int first = GetFirstVisible();
  const int last = GetLastVisible();
  // The last row is partly hidden: it must not draw over the headers below.
  const int saved = pDC->SaveDC();
  pDC->IntersectClipRect(&area);
  for (int i = first; i <= last; ++i) {
    if (!Item(i)) continue;
    PaintItemIcons(pDC, i);
    DrawItemText(pDC, i, m_crText);
  }
  pDC->RestoreDC(saved);
  const bool up = CanScrollUp();
  const bool down = CanScrollDown();
  if (up) DrawScrollButton(pDC, 0, m_pressed == Code(kScroll, 0));
  if (down) DrawScrollButton(pDC, 1, m_pressed == Code(kScroll, 1));
}

// The icon, sub-icon, level overlay and hot frame of one item: what a hover
// change redraws (the name is drawn apart).
void OutBarCtrl::PaintItemIcons(CDC* pDC, int i) {
  OutBarItem* item = Item(i);
  if (!item) return;
  const CRect area = GetItemArea();
  const CRect r = GetItemRect(i);
  const CPoint iconAt = m_bLargeIcon ? CPoint(area.left + (area.Width() - 32) / 2, r.top)
                                     : CPoint(area.left + 2, r.top + (r.Height() - 16) / 2);
  DrawItemIcon(pDC, i, iconAt);
  const int first = GetFirstVisible();
  const int last = GetLastVisible();
  // With small icons, the rows level with a visible scroll button go without their sub-icon: the
  // first row while scrolling up is possible, the last while scrolling down is.
  const bool hideSub = !m_bLargeIcon && ((i == first && CanScrollUp()) || (i == last && CanScrollDown()));
  const CRect sub = SubIconArea(i);
  if (item->subImage >= 0 && !hideSub && m_pSubImages) m_pSubImages->Draw(pDC, item->subImage, sub.TopLeft(), ILD_TRANSPARENT);
  // Level 0 means no overlay; levels count from 1 and images from 0, so level 3 draws image 2.
  if (item->level && m_pLevelImages) {
    m_pLevelImages->Draw(pDC, item->level - 1, CPoint(sub.left + 16 + 2, sub.top), ILD_TRANSPARENT);
  }
  if (m_hot == Code(kItem, i) || m_hot == Code(kSubIcon, i)) {
    CRect frame = m_hot == Code(kItem, i) ? IconArea(i) : CRect(sub.left - 1, sub.top - 1, sub.left + 17, sub.top + 17);
    // The frame is sunken only while the pressed item is also the hot one; with the mouse
    // elsewhere the item loses its frame.
    const bool sunk = m_pressed == m_hot;
    ::DrawEdge(pDC->GetSafeHdc(), &frame, sunk ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  }
}

// Keeps the buffer while the client size is unchanged. Otherwise the old bitmap is selected out
// first, because it could not be deleted while selected. When creation fails OnPaint draws
// nothing, and the next paint tries again.
bool OutBarCtrl::EnsureBackBuffer(const CRect& client) {
  const CSize size(client.Width(), client.Height());
  if (m_backBmp.GetSafeHandle() && size == m_backSize) return true;
  if (m_pBackOld) m_backDc.SelectObject(m_pBackOld);
  m_pBackOld = nullptr;
  m_backBmp.DeleteObject();
  m_backDc.CreateCompatibleDC(nullptr);
  if (!m_backBmp.CreateBitmap(size.cx, size.cy, 1, 32, nullptr)) return false;
  m_pBackOld = m_backDc.SelectObject(&m_backBmp);
  m_backSize = size;
  // The new bitmap holds no picture yet, so redrawing hovered icons alone would not do.
  m_bFullPending = true;
  return true;
}

void OutBarCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The paint context above is made before this test, so the window counts as painted even when
  // nothing is drawn and Windows does not keep asking.
  if (client.IsRectEmpty() || !EnsureBackBuffer(client)) return;
  if (m_slide.active) {
    PaintSlideFrame();
  } else if (m_bFullPending || m_hoverRedraw.empty()) {
    // Anything but a hover change of this control's own (an exposure, a
    // repaint asked for from outside) paints the whole picture.
    if (CFont* font = GetFont()) m_backDc.SelectObject(font);
    PaintTo(&m_backDc);
  } else {
    const CRect area = GetItemArea();
    const int saved = m_backDc.SaveDC();
    m_backDc.IntersectClipRect(&area);
    // A row can have been left out of view since it was recorded. The background goes first to
    // wipe the old frame; names are not touched, so no font is selected here.
    for (int index : m_hoverRedraw) {
      if (index < GetFirstVisible() || index > GetLastVisible()) continue;
      DrawBackground(&m_backDc, IconArea(index));
      DrawBackground(&m_backDc, SubIconArea(index));
      PaintItemIcons(&m_backDc, index);
    }
    m_backDc.RestoreDC(saved);
  }
  m_bFullPending = false;
  m_hoverRedraw.clear();
  dc.BitBlt(0, 0, client.Width(), client.Height(), &m_backDc, 0, 0, SRCCOPY);
}

// ---- folder switch slide ----

void OutBarCtrl::SwitchFolder(int folder) {
  // Switches at once and lets a slide between two finished pictures hide the jump. The old picture
  // has to be painted before m_selFolder changes, because PaintTo and the geometry read it.
  // Without a visible window, or for the folder already selected, there is no slide.
  const int old = GetSelFolder();
  CRect client;
  if (m_hWnd) GetClientRect(&client);
  const bool show = m_hWnd && IsWindowVisible() && !client.IsRectEmpty() && folder != old;
  CSize size(client.Width(), client.Height());
  if (show) {
    EndSlide();
    // The picture before the switch ...
    m_slide.oldDc.CreateCompatibleDC(nullptr);
    m_slide.oldBmp.CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
    m_slide.oldPrev = m_slide.oldDc.SelectObject(&m_slide.oldBmp);
    if (CFont* font = GetFont()) m_slide.oldDc.SelectObject(font);
    PaintTo(&m_slide.oldDc);
  }
  const int oldAreaHeight = GetItemArea().Height();
  m_selFolder = folder;
  m_hot = -1;
  RedrawAll();
  if (!show) return;
  // ... and after it.
  m_slide.newDc.CreateCompatibleDC(nullptr);
  m_slide.newBmp.CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
  m_slide.newPrev = m_slide.newDc.SelectObject(&m_slide.newBmp);
  if (CFont* font = GetFont()) m_slide.newDc.SelectObject(font);
  PaintTo(&m_slide.newDc);
  const int count = GetFolderCount();
  m_slide.later = folder > old;
  if (m_slide.later) {
    // The headers between rise from the bottom and uncover the new items.
    m_slide.top = client.top + kFolderHeight * (old + 1);
    m_slide.bottom = client.bottom - kFolderHeight * (count - folder - 1);
    m_slide.distance = oldAreaHeight;
  } else {
    // The headers between slide down from under the new folder's header.
    m_slide.top = client.top + kFolderHeight * (folder + 1);
    m_slide.bottom = client.bottom - kFolderHeight * (count - old - 1);
    m_slide.distance = GetItemArea().Height();
  }
  // With headers filling the whole height there is nothing to travel. The RedrawAll above has
  // already asked for the new state, so the pictures can go.
  if (m_slide.distance <= 0) {
    EndSlide();
    return;
  }
  m_slide.done = 0;
  m_slide.active = true;
  SetTimer(kSlideTimer, kSlideInterval);
}

// Each frame starts again from the old picture and lays the moving band over it. For an earlier
// folder with a band of 240, a distance of 200 and 50 done, 150 are left to travel, so the lowest
// 90 rows of the new band appear at the band's top.
void OutBarCtrl::PaintSlideFrame() {
  const int w = m_backSize.cx;
  m_backDc.BitBlt(0, 0, w, m_backSize.cy, &m_slide.oldDc, 0, 0, SRCCOPY);
  const int left = m_slide.distance - m_slide.done;  // still to travel
  const int band = m_slide.bottom - m_slide.top;
  if (m_slide.later) {
    // The new band, lowered by what is left to travel, cut at the band's bottom.
    const int y = m_slide.top + left;
    if (y < m_slide.bottom) m_backDc.BitBlt(0, y, w, m_slide.bottom - y, &m_slide.newDc, 0, m_slide.top, SRCCOPY);
  } else {
    // The new band, raised by what is left to travel, cut at the band's top.
    const int shown = band - left;
    if (shown > 0) m_backDc.BitBlt(0, m_slide.top, w, shown, &m_slide.newDc, 0, m_slide.top + left, SRCCOPY);
  }
}

// Can be called with no slide running: the saved bitmaps are then null and are skipped. Both
// pictures are selected out before they are deleted.
void OutBarCtrl::EndSlide() {
  if (m_slide.active && m_hWnd) KillTimer(kSlideTimer);
  m_slide.active = false;
  if (m_slide.oldPrev) m_slide.oldDc.SelectObject(m_slide.oldPrev);
  if (m_slide.newPrev) m_slide.newDc.SelectObject(m_slide.newPrev);
  m_slide.oldPrev = m_slide.newPrev = nullptr;
  m_slide.oldBmp.DeleteObject();
  m_slide.newBmp.DeleteObject();
}

// ---- cursors ----

void OutBarCtrl::LoadCursors() {
  if (m_hFolderCursor || m_hDragCursor || m_hDropCursor) return;
  RegisterTalvoResources();
  HINSTANCE program = AfxGetInstanceHandle();
  auto load = [program](UINT id) {
    // Loaded without LR_SHARED, so the control owns these cursors and its destructor destroys
    // them.
    return static_cast<HCURSOR>(::LoadImage(program, MAKEINTRESOURCE(id), IMAGE_CURSOR, 0, 0, 0));
  };
  m_hFolderCursor = load(IDC_OUTBAR_FOLDER);
  m_hDragCursor = load(IDC_OUTBAR_DRAG);
  m_hDropCursor = load(IDC_OUTBAR_DROP);
}

// Reads m_hot, so it is called after SetHot. During a drag the drop cursor appears over the header
// of another folder, the same condition under which OnLButtonUp reports a drop.
void OutBarCtrl::UpdateCursor() {
  LoadCursors();
  const bool overFolder = KindOf(m_hot) == kFolder;
  if (m_dragged != -1) {
    m_hCursor = overFolder && IndexOf(m_hot) != GetSelFolder() ? m_hDropCursor : m_hDragCursor;
  } else {
    m_hCursor = overFolder ? m_hFolderCursor : nullptr;
  }
  ::SetCursor(m_hCursor ? m_hCursor : ::LoadCursor(nullptr, IDC_ARROW));
}

BOOL OutBarCtrl::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  // Windows asks for the cursor again as the mouse moves; without the TRUE here the default
  // handling would put the window's own cursor back.
  if (m_hCursor) {
    ::SetCursor(m_hCursor);
    return TRUE;
  }
  return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

// Claims the erasing as done: OnPaint covers the client area from the back buffer, and erasing
// first would flicker.
BOOL OutBarCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

// ---- input ----

void OutBarCtrl::SetHot(int code) {
  if (code == m_hot) return;
  const int old = m_hot;
  m_hot = code;
  // Runs after m_hot has its new value, and also during a rename, when the redraw and the hover
  // calls below are left out.
  OnHotChange();
  if (m_pEdit) return;  // a running rename keeps the picture still
  RedrawHover(old, code);
  if (KindOf(code) == kItem) {
    OnItemHot(IndexOf(code));
    if (m_pListener) m_pListener->OnItemHover(IndexOf(code));
  } else if (KindOf(code) == kSubIcon) {
    OnSubIconHot(IndexOf(code));
  }
}

void OutBarCtrl::OnMouseMove(UINT, CPoint point) {
  const int code = HitTest(point);
  // Compared before SetHot overwrites the old code: leaving the pressed scroll button stops its
  // repeat.
  if (code != m_hot && KindOf(m_hot) == kScroll && m_pressed == m_hot) KillTimer(kScrollTimer);
  SetHot(code);
  UpdateCursor();
}

void OutBarCtrl::OnLButtonDown(UINT, CPoint point) {
  // Taking the focus from a running rename makes it commit, but the editor goes only when its
  // posted message is handled.
  SetFocus();
  SetHot(HitTest(point));
  m_pressed = m_hot;
  switch (KindOf(m_pressed)) {
    case kItem:
      // A press on an item may become a drag; the release decides, by whether it lands on the
      // header of another folder.
      m_dragged = IndexOf(m_pressed);
      break;
    case kScroll:
      SetTimer(kScrollTimer, 50);
      break;
    default:
      break;
  }
  if (KindOf(m_pressed) == kItem || KindOf(m_pressed) == kSubIcon) {
    RedrawHover(-1, m_pressed);  // framed sunken
  } else {
    RedrawAll();
  }
}

void OutBarCtrl::OnLButtonUp(UINT nFlags, CPoint point) {
  SetHot(HitTest(point));
  if (m_dragged != -1) {
    const int dragged = m_dragged;
    m_dragged = -1;
    if (KindOf(m_hot) == kFolder && IndexOf(m_hot) != GetSelFolder() && m_pListener)
      m_pListener->OnItemDropped(dragged, IndexOf(m_hot), nFlags, point.x, point.y);
  }
  // A click needs press and release on the same thing, so a drop on a header is not also a click.
  if (m_hot != -1 && m_hot == m_pressed) {
    const int index = IndexOf(m_hot);
    switch (KindOf(m_hot)) {
      case kFolder:
        if (index != GetSelFolder() && m_pListener) {
          // The listener hears of the folder being left while it is still selected.
          m_pListener->OnFolderChanging(GetSelFolder());
          SwitchFolder(index);
        }
        break;
      case kItem:
        m_clicked = index;
        // The click is held back for 300 ms so that a double click can cancel it; OnTimer reports
        // it otherwise.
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
  const int released = m_pressed;
  m_pressed = -1;
  if (KindOf(released) == kItem || KindOf(released) == kSubIcon) {
    RedrawHover(-1, released);
  } else {
    RedrawAll();
  }
  UpdateCursor();
}

void OutBarCtrl::OnLButtonDblClk(UINT, CPoint point) {
  SetHot(HitTest(point));
  if (KindOf(m_hot) == kItem) {
    KillTimer(kItemClickTimer);
    // The item of the first click is preferred. If the click timer has already fired, m_clicked is
    // -1 and the item under the mouse is used. m_pressed is not set here, so the release that
    // follows is not taken for another click.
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
  // One wheel notch is 120: a delta of -240 gives -2 and scrolls down two rows, a delta of 120
  // scrolls up one.
  const int n = zDelta / 120;
  if (n < 1) {
    if (CanScrollDown()) ScrollDown(-n);
  } else if (CanScrollUp()) {
    ScrollUp(n);
  }
  return TRUE;
}

// Jumps to the next item whose name begins with the typed key and puts it in the top row. The
// search starts behind the hot item and wraps, so repeating a key steps through the matches: with
// 5 items and item 3 hot, the order is 4, 0, 1, 2, 3. The comparison works because the virtual key
// codes of letters and digits equal their ASCII capitals and digits.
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
      // Set directly rather than through SetHot, so no hover hook or listener call follows.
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
      // Scrolls a row per tick while the button is held with the mouse on it. Release, leaving the
      // button or reaching the end breaks the condition, and the timer then stops itself.
      if (m_pressed == Code(kScroll, 0) && m_hot == m_pressed) {
        if (CanScrollUp()) ScrollUp(1);
      } else if (m_pressed == Code(kScroll, 1) && m_hot == m_pressed) {
        if (CanScrollDown()) ScrollDown(1);
      } else {
        KillTimer(kScrollTimer);
      }
      break;
    case kItemClickTimer: {
      // Windows timers repeat, so this one is stopped at its first tick. The click counts only if
      // the mouse is still on the item, and m_clicked is cleared before the listener is called.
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
    case kSlideTimer:
      m_slide.done += kSlideStep;
      if (!m_slide.active || m_slide.done >= m_slide.distance) {
        // The last step shows the new state itself.
        EndSlide();
        // The back buffer still holds the last slide frame, so the finished state has to be
        // painted in full.
        RedrawAll();
      } else {
        Invalidate(FALSE);
      }
      break;
    default:
      CWnd::OnTimer(nIDEvent);
  }
}
