/*
 * Shows a tree of game groups below a coloured band. OnInitialUpdate creates the tree control,
 * fills the image list and then adds the fixed items, in that order, because items name their
 * icons by index. Rooms, service entries and web activities are inserted later through their own
 * methods. Each item's data packs a kind in the low byte, or a game and room id in the next two,
 * and the find methods read it back. A selection change gathers the captions of the selected
 * subtree into m_selectionText.
 */
#include "game/skinui/LeftView.h"

#include <QImage>
#include <QPainter>

#include "game/skinui/TableskinResources.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Gdi.h"

IMPLEMENT_DYNCREATE(CLeftView, CObject)

namespace {

// The library's icons in image-list order: 0 the root, 1 the groups, 10 the
// rooms, 14 and 15 the account service items.
constexpr WORD kGameIcons[] = {2029, 2030, 2032, 2033, 2035, 2037, 2038, 2040, 2041,
                               2042, 2043, 2044, 2045, 2048, 2049, 2050, 2051, 2052};
// These are positions in kGameIcons: 10 is icon 2043 and 1 is icon 2030. Reordering that list
// changes what the items show.
constexpr int kRoomImage = 10;
constexpr int kGroupImage = 1;
constexpr int kWebActivityKind = 22;

constexpr DWORD kTreeStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | TVS_HASBUTTONS | TVS_LINESATROOT |
                             TVS_DISABLEDRAGDROP | TVS_FULLROWSELECT | TVS_NONEVENHEIGHT;

}  // namespace

// ---- CTreeViewIterator ----

int CTreeViewIterator::ApplyFunction(CLeftView* view, HTREEITEM start, int (*fn)(CLeftView*, HTREEITEM)) {
  // Visits `start` and everything below it, parents before children. The result is 0 for a null
  // argument or when `fn` stops the walk; after a full walk it is 1 if `start` has a parent and -1
  // if it is a top item.
  if (!view || !start || !fn) return 0;
  CTreeCtrl& tree = view->GetSkinTree();
  HTREEITEM h = start;
  while (h) {
    // The item is still needed to find the next one, so `fn` must not delete it.
    if (!fn(view, h)) return 0;
    HTREEITEM next = tree.GetChildItem(h);
    // No child: the next sibling, else that of the nearest ancestor, but
    // never beyond `start`'s own subtree.
    for (HTREEITEM up = h; !next && up && up != start; up = tree.GetParentItem(up)) next = tree.GetNextSiblingItem(up);
    // With A holding B and D, and B holding C, the order is A, B, C, D: C has neither child nor
    // sibling, so the climb to B finds D. From D the climb reaches A and ends.
    h = next;
  }
  return tree.GetParentItem(start) ? 1 : -1;
}

int CLeftView::AppendItemText(CLeftView* view, HTREEITEM item) {
  view->m_selectionText += view->m_tree.GetItemText(item);
  view->m_selectionText += "\r\n";
  // A non-zero result keeps the walk going.
  return 1;
}

// ---- CLeftView ----

CLeftView::CLeftView() {
  OnNotify(IDC_LEFTVIEW_TREE, TVN_SELCHANGED, &CLeftView::OnSelchanged);
  // The view's own tree, as a tree view has it (it holds no items here).
  OnReflect(TVN_SELCHANGED, [this] {
    LRESULT r = 0;
    NMHDR hdr;
    OnSelchanged(&hdr, &r);
    return TRUE;
  });
  OnMessage(WM_LEFTVIEW_SETSCROLLBAR, &CLeftView::OnMessageSetScorllBar);
  OnMessage(WM_LEFTVIEW_SETSCROLLBARRESTORE, &CLeftView::OnMessageSetScorllBarRestore);
}

CLeftView::~CLeftView() {
  delete m_owned;
  m_owned = nullptr;
  // The tree window goes before the image list it draws from.
  if (m_tree.m_hWnd) m_tree.DestroyWindow();
  m_images.DeleteImageList();
}

BOOL CLeftView::PreCreateWindow(CREATESTRUCT& cs) { return CTreeView::PreCreateWindow(cs); }

void CLeftView::OnDraw(CDC*) {}

void CLeftView::HideTreeCtrl(int nCmdShow) { m_tree.ShowWindow(nCmdShow); }

void CLeftView::OnInitialUpdate() {
  CRect client;
  GetClientRect(&client);
  m_tree.Create(kTreeStyle,
                CRect(client.left, client.top + kLeftViewBandHeight, client.right,
                      std::max<LONG>(client.top + kLeftViewBandHeight, client.bottom)),
                this, IDC_LEFTVIEW_TREE);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  m_tree.SetScrollInfo(SB_VERT, &si);
  CTreeView::OnInitialUpdate();
  // The newer systems' title font (major version 6 and above).
  m_tree.CreateFont(15, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0x20, "黑体");
  m_tree.LoadTreeIcon();
  AddGameIcon();
  m_tree.SetItemHeight(20);
  m_tree.SetImageList(&m_images, TVSIL_NORMAL);
  // The tree is emptied before GameListInfo adds the fixed items, so they are not mixed with
  // earlier ones.
  m_tree.DeleteAllItems();
  m_tree.ShowWindow(SW_SHOW);
  GameListInfo();
}

HICON CLeftView::LoadICON(WORD id) {
  tableskin::RegisterResources();
  return ::LoadIcon(tableskin::Module(), MAKEINTRESOURCE(id));
}

int& CLeftView::AddIconInImageList(HICON hIcon, int& index) {
  // The count before adding is the new icon's position: after the 18 fixed icons the first added
  // one gets 18. The icon handle is not destroyed here.
  index = m_images.GetImageCount();
  m_images.Add(hIcon);
  return index;
}

void CLeftView::AddGameIcon() {
  m_images.DeleteImageList();
  m_images.Create(16, 16, ILC_COLOR16 | ILC_MASK, 18, 4);
  m_images.SetBkColor(CLR_NONE);
  for (WORD id : kGameIcons) {
    HICON icon = LoadICON(id);
    if (!icon) {
      // A missing icon keeps its place, empty.
      QImage empty(16, 16, QImage::Format_ARGB32);
      // A new QImage has undefined pixels, so it must be cleared. Skipping a missing icon instead
      // would shift the later ones, and index 10 would show 2044 in place of 2043.
      empty.fill(Qt::transparent);
      icon = plat::ui::IconFromImage(empty);
    }
    m_images.Add(icon);
    ::DestroyIcon(icon);
  }
}

HTREEITEM CLeftView::AddFixed(HTREEITEM parent, const char* caption, int data, int image, bool withCount) {
  CString text(caption);
  if (withCount) {
    CString count;
    // The count starts at zero, so a group reads for example "热门棋牌(0人)".
    count.Format("(%d人)", 0);
    text += count;
  }
  HTREEITEM h = m_tree.InsertItem(text, image, image, parent, TVI_LAST);
  m_tree.SetItemData(h, static_cast<DWORD_PTR>(data));
  m_tree.SetItemState(h, TVIS_BOLD, TVIS_BOLD);
  return h;
}

// The low data byte tells the fixed items apart: 0 for the root and 3 to 9 for the groups. The
// account services use 12 to 21 and web activities 22, so a new kind needs a free number.
void CLeftView::GameListInfo() {
  m_root = AddFixed(TVI_ROOT, "Xolvane", 0, 0, false);
  m_hotActivity = AddFixed(m_root, "热门活动", 3, kGroupImage, false);
  m_tree.Expand(m_hotActivity, TVE_EXPAND);
  m_ktv = AddFixed(m_root, "在线KTV", 4, kGroupImage, false);
  m_tree.Expand(m_ktv, TVE_EXPAND);
  m_recent = AddFixed(m_root, "最近玩过的游戏", 5, kGroupImage, true);
  m_tree.Expand(m_recent, TVE_EXPAND);
  m_hotGames = AddFixed(m_root, "热门棋牌", 6, kGroupImage, true);
  m_tree.Expand(m_hotGames, TVE_EXPAND);
  m_casual = AddFixed(m_root, "休闲游戏", 7, kGroupImage, true);
  m_tree.Expand(m_casual, TVE_EXPAND);
  m_regional = AddFixed(m_root, "Velmora游戏", 8, kGroupImage, true);
  m_tree.Expand(m_regional, TVE_COLLAPSE);
  m_match = AddFixed(m_root, "比赛专区", 9, kGroupImage, true);
  m_tree.Expand(m_root, TVE_EXPAND);
}

HTREEITEM CLeftView::AddItemInTreeCtrl(CSkinTreeCtrl* tree, HTREEITEM parent, const int& data, CString caption,
                                       const int& image) {
  if (!tree) return nullptr;
  HTREEITEM h = tree->InsertItem(caption, image, image, parent, TVI_LAST);
  // Only the low byte is stored: 300 would become 44.
  if (h) tree->SetItemData(h, static_cast<DWORD_PTR>(data & 0xFF));
  return h;
}

void CLeftView::AddUserServerInfo(HTREEITEM parent) {
  struct Service {
    const char* caption;
    int data;
    int image;
  };
  static const Service kServices[] = {
      {"查看账号信息", 12, 14}, {"修改密码", 13, 14},     {"修改昵称", 14, 14},
      {"修改电子邮箱", 15, 14}, {"锁定/解锁账号", 16, 14}, {"修改二级密码", 17, 14},
      {"修改证件信息", 18, 14}, {"领取奖品", 19, 14},     {"锁定账号在本机使用", 20, 15},
      {"解除账号绑定", 21, 15}};
  for (const Service& s : kServices) AddItemInTreeCtrl(&m_tree, parent, s.data, s.caption, s.image);
}

HTREEITEM CLeftView::InsertTreeItemNetActivityInfo(const CString& caption, const int& key, HICON icon,
                                                   HTREEITEM parent) {
  int index = 0;
  AddIconInImageList(icon, index);
  HTREEITEM h = m_tree.InsertItem(caption, index, index, parent, TVI_FIRST);
  // The key sits above the low 24 bits: key 2 gives 0x02000016. The cast to DWORD stops a negative
  // key from being sign-extended into a wider DWORD_PTR.
  if (h) m_tree.SetItemData(h, (static_cast<DWORD_PTR>(static_cast<DWORD>(key)) << 24) | kWebActivityKind);
  return h;
}

HTREEITEM CLeftView::InsertTreeItemRoom(CSkinTreeCtrl* tree, BYTE gameId, BYTE roomId, CString caption,
                                        HTREEITEM parent) {
  if (!tree) return nullptr;
  HTREEITEM after = TVI_FIRST;
  for (HTREEITEM c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c)) {
    // Remembers the last child whose room id is not above the new one, which keeps rooms in rising
    // order: 4 goes between 3 and 5, and an equal id goes after the existing one. With no such
    // child the room becomes the first.
    if (((tree->GetItemData(c) >> 16) & 0xFF) <= roomId) after = c;
  }
  HTREEITEM h = tree->InsertItem(caption, kRoomImage, kRoomImage, parent, after);
  // Game 2, room 5 is stored as 0x00050200, with the kind byte left 0.
  if (h) tree->SetItemData(h, (static_cast<DWORD_PTR>(roomId) << 16) | (static_cast<DWORD_PTR>(gameId) << 8));
  return h;
}

HTREEITEM CLeftView::FindTreeItemRoom(BYTE gameId, BYTE roomId, HTREEITEM parent) {
  // Looks only at direct children of `parent` and compares just the two id bytes.
  for (HTREEITEM c = m_tree.GetChildItem(parent); c; c = m_tree.GetNextSiblingItem(c)) {
    const DWORD_PTR data = m_tree.GetItemData(c);
    if (((data >> 8) & 0xFF) == gameId && ((data >> 16) & 0xFF) == roomId) return c;
  }
  return nullptr;
}

// Compares the whole data value, so a room is found only by its packed form, not by its room id
// alone.
HTREEITEM CLeftView::FindItem(long data) {
  for (HTREEITEM h = m_tree.GetRootItem(); h; h = m_tree.GetNextVisibleItem(h)) {
    // GetNextVisibleItem skips the children of collapsed items, so each item is expanded before
    // moving on. The search therefore leaves the tree open as far as it went.
    m_tree.Expand(h, TVE_EXPAND);
    if (m_tree.GetItemData(h) == static_cast<DWORD_PTR>(data)) return h;
  }
  return nullptr;
}

void CLeftView::OnSelchanged(NMHDR* pNMHDR, LRESULT* pResult) {
  m_selectionText.Empty();
  auto* nm = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
  // Only a real TVN_SELCHANGED has the larger NMTREEVIEW behind the pointer; otherwise itemNew
  // must not be read and the tree is asked for its selection.
  HTREEITEM selected = nm && nm->hdr.code == TVN_SELCHANGED ? nm->itemNew.hItem : m_tree.GetSelectedItem();
  if (selected && m_tree.IsValid(selected)) CTreeViewIterator::ApplyFunction(this, selected, &CLeftView::AppendItemText);
  if (pResult) *pResult = 0;
}

void CLeftView::OnSize(UINT nType, int cx, int cy) {
  CTreeView::OnSize(nType, cx, cy);
  // A size message can come before OnInitialUpdate has created the tree.
  if (!m_tree.m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  m_tree.MoveWindow(client.left, client.top + kLeftViewBandHeight, client.Width(),
                    std::max<LONG>(0, client.Height() - kLeftViewBandHeight));
}

void CLeftView::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // Declared after `dc`, so it is destroyed first, while the paint DC it was built on still
  // exists.
  CMemDC mem(&dc, &client);
  if (QPainter* p = mem.Painter())
    p->fillRect(QRect(client.left, client.top, client.Width(), client.Height()), QColor::fromRgba(m_bandColour));
}

BOOL CLeftView::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  // TRUE ends the cursor handling here, so the arrow stays.
  return TRUE;
}

LRESULT CLeftView::OnMessageSetScorllBar(WPARAM, LPARAM) {
  // The tree gets this view's handle in wParam. SendMessage waits, so the tree has handled the
  // change when this returns.
  m_tree.SendMessage(WM_SKINTREE_CHANGESCROLL, reinterpret_cast<WPARAM>(m_hWnd), 0);
  return 0;
}

LRESULT CLeftView::OnMessageSetScorllBarRestore(WPARAM, LPARAM) {
  m_tree.SendMessage(WM_SKINTREE_RESTORESCROLL, reinterpret_cast<WPARAM>(m_hWnd), 0);
  return 0;
}
