/*
 * Shows the player's items in a grid and lets him use, buy or discard them. OnInitDialog builds
 * the grid and the description view, registers for the list answer and sends the request;
 * OnMessage then turns each answer into an AddItem call. Entries live in a vector, pictures are
 * keyed by item id and buttons by cell index, so taking an entry out means laying all cells out
 * again. Selection changes go back through the owner's OnSelChanged, which refreshes the picture,
 * name and description. The rest of the lobby reaches the box through the functions set in
 * InstallMyItemServices, where creation has to come first.
 */
#include "game/lobby/MyItemDlg.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "game/lobby/BonusDlg.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/PlayerRecords.h"
#include "game/skinui/TableskinResources.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/LobbyConfig.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/Tick.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/WinConst.h"

using tavolex::MsgReader;
using tavolex::MsgWriter;

namespace {

// Message sizes in bytes, each counting the 4 header bytes: a discard adds a 32-bit item id (4 +
// 4), a use request adds a single byte (4 + 1).
constexpr int kListAckSize = 4 + MyItemInfo::kSize;
constexpr int kDiscardSize = 8;
constexpr int kUseItemSize = 5;
constexpr int kPictureSize = 70;
constexpr int64_t kSecondsPerDay = 86400;
// Gaps of the grid around and between the cells.
constexpr int kCellGap = 8;
constexpr int kLeftMargin = 12;
constexpr int kRightMargin = 13;

// Each box constructor calls this, and the flag lets just the first call register the template. It
// has to run before Create looks the template id up.
void RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate box;
    box.id = IDD_MY_ITEM_DLG;
    box.caption = "道具箱";
    box.cx = 280;
    box.cy = 200;
    box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    plat::ui::RegisterDialogTemplate(nullptr, box);
  });
}

// Without a skin the folder is empty, and the paths built from it shrink to bare file names.
std::string SkinFolder() { return g_pHallSkin ? g_pHallSkin->GetSkinPath() : std::string(); }

// A font that already has a handle is kept, so a repeated call creates nothing.
void MakeFont(CFont& font, int height, int width) {
  if (!font.GetSafeHandle()) font.CreateFont(height, width, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
}

// A time moved on by count x days whole days; a sum past what the 32-bit
// field holds stays at its largest value rather than wrapping into the past.
uint32_t AddDays(int64_t from, int64_t count, int64_t days) {
  // All operands are 64-bit, so the product cannot overflow for 32-bit inputs: 2 units of 30 days
  // add 2 * 30 * 86400 = 5184000 seconds.
  const int64_t sum = from + count * days * kSecondsPerDay;
  if (sum > 0xFFFFFFFFLL) return 0xFFFFFFFFu;
  return sum < 0 ? 0u : static_cast<uint32_t>(sum);
}

}  // namespace

// The tm fields count years from 1900 and months from 0, hence the two corrections: an expiry of
// 86400 reads 1970-1-2.
std::string MyItemExpiryText(const MyItemInfo& item) {
  if (item.item.days == 0) return "过期时间： --";
  const std::time_t when = static_cast<std::time_t>(item.expiry);
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "过期时间：%d-%d-%d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  return text;
}

std::string MyItemCountText(const MyItemInfo& item) {
  if (item.item.id == kMemberItem) return "数量： -- ";
  char text[48];
  std::snprintf(text, sizeof text, "数量：%lu", static_cast<unsigned long>(item.count));
  return text;
}

namespace {

// The pointer is tested first, so callers may dereference g_pCharServerConnection once this
// returns true.
bool MainConnected() { return g_pCharServerConnection && g_pCharServerConnection->IsConnected(); }

}  // namespace

// ---------------------------------------------------------------- the grid

CMyItemView::CMyItemView() { MakeFont(m_font, 12, 6); }

CMyItemView::~CMyItemView() { ClearItems(); }

// Must run before the first AddItem: button positions come from the cell size, and that is the
// size of the selected background loaded here.
void CMyItemView::OnInitialUpdate() {
  m_selection = 0;
  const std::string folder = SkinFolder();
  // Skin paths are relative to the program folder, as given files are.
  m_selectedBack.LoadFromFile(tableskin::GivenFile(folder + "ChickedItemBackGround.bmp").c_str(), RGB(255, 0, 255));
  m_otherBack.LoadFromFile(tableskin::GivenFile(folder + "UnChickedItemBackGround.bmp").c_str(), RGB(255, 0, 255));
  CView::OnInitialUpdate();
}

// The selected background sets the size of each cell, whichever background the cell is drawn with.
// Until it is loaded the size is 0.
int CMyItemView::CellWidth() const { return m_selectedBack.IsLoaded() ? m_selectedBack.GetWidth() : 0; }
int CMyItemView::CellHeight() const { return m_selectedBack.IsLoaded() ? m_selectedBack.GetHeight() : 0; }

int CMyItemView::ClientWidth() const {
  if (!m_hWnd) return 0;
  CRect client;
  const_cast<CMyItemView*>(this)->GetClientRect(&client);
  return client.Width();
}

// Top left corner of a cell, two cells to a row; the right column is measured from the right edge,
// so a wider window widens the middle gap. With a client width of 500 and cells of 220 x 80, index
// 3 is column 1, row 1: x = 500 - 220 - 13 = 267, y = 88 * 1 + 8 = 96.
POINT CMyItemView::CellOrigin(int index) const {
  const int col = index % 2, row = index / 2;
  const int x = col == 0 ? kLeftMargin : ClientWidth() - CellWidth() - kRightMargin;
  return POINT{x, (CellHeight() + kCellGap) * row + kCellGap};
}

// The strip is half the window wide and starts 4 pixels above its cell and ends 4 below, so the
// 8-pixel gap is shared evenly and neighbouring strips touch without overlapping.
CRect CMyItemView::CellStrip(int index) const {
  const int col = index % 2, row = index / 2;
  const int half = ClientWidth() / 2, step = CellHeight() + kCellGap;
  return CRect(half * col, step * row + 4, half * (col + 1), step * (row + 1) + 4);
}

// The inverse of CellStrip. With half = 250 and step = 88, the point (300, 100) gives column 1 and
// row 96 / 88 = 1, so index 3. The early -1 keeps a missing or very narrow window from causing a
// division by zero. Callers must compare the result with the number of items.
int CMyItemView::IndexAt(POINT point) const {
  const int half = ClientWidth() / 2, step = CellHeight() + kCellGap;
  if (half <= 0 || step <= 0) return -1;
  const int col = (point.x / half) % 2;
  const int row = (point.y - 4) / step;
  return col + 2 * row;
}

// Narrower than the strip used for clicks: 12 pixels are cut at either side and 4 at the bottom.
// The top 4 pixels of the window also fail here, although IndexAt's division counts them as row 0.
bool CMyItemView::IsHandAt(POINT point) const {
  const int index = IndexAt(point);
  if (index < 0 || index >= static_cast<int>(m_items.size())) return false;
  const CRect strip = CellStrip(index);
  const CRect inner(strip.left + kLeftMargin, strip.top, strip.right - kLeftMargin, strip.bottom - 4);
  return inner.PtInRect(point) != FALSE;
}

// Action 0 is Use, 1 is Buy or Renew, anything else Discard. The grid keeps ownership, so the
// pointer dies with the next ClearItems or with a new button for the same cell.
CBmpButton* CMyItemView::CellButton(int index, int action) {
  auto& map = action == 0 ? m_useButtons : action == 1 ? m_buyButtons : m_discardButtons;
  auto it = map.find(index);
  return it == map.end() ? nullptr : it->second.get();
}

// The index must already be in m_items, because the entry decides between the Buy and the Renew
// picture. Without a window the buttons are still stored, but get no window of their own.
void CMyItemView::MakeButtons(int index) {
  const POINT at = CellOrigin(index);
  const std::string folder = SkinFolder();
  const bool member = m_items[static_cast<size_t>(index)].item.id == kMemberItem;
  const char* pictures[3] = {"BtnItemUse.bmp", member ? "BtnItemRenew.bmp" : "BtnItemBuy.bmp", "BtnItemChuck.bmp"};
  std::map<int, std::unique_ptr<CBmpButton>>* maps[3] = {&m_useButtons, &m_buyButtons, &m_discardButtons};
  for (int action = 0; action < 3; ++action) {
    auto button = std::make_unique<CBmpButton>();
    button->LoadBMP((folder + pictures[action]).c_str());
    if (m_hWnd) {
      // The id packs cell and action, and OnCommand unpacks it: Discard in cell 2 is 100001 + 3 *
      // 2 + 2 = 100009.
      button->CreateBtn(this, kFirstCellButton + 3 * static_cast<UINT>(index) + static_cast<UINT>(action));
      button->MoveTo(at.x + 78 + 50 * action, at.y + 56);
      button->ShowWindow(SW_SHOW);
    }
    auto& slot = (*maps[action])[index];
    // A button left in this slot loses its window before the assignment below frees the object
    // behind it.
    if (slot && slot->GetSafeHwnd()) slot->DestroyWindow();
    slot = std::move(button);
  }
}

// Appends without looking for an entry of the same id; merging is done in ShowNewItems. Entries
// with equal ids share one picture, and an item whose picture fails to load has none in the map,
// which the drawing code accepts.
void CMyItemView::AddItem(MyItemInfo item) {
  m_items.push_back(std::move(item));
  const int index = static_cast<int>(m_items.size()) - 1;
  // Read back from the list, since the parameter has been moved from.
  const uint32_t id = m_items.back().item.id;
  QImage picture = LoadItemImage(id);
  if (picture.isNull())
    m_pictures.erase(id);
  else
    m_pictures[id] = std::make_unique<QImage>(std::move(picture));
  MakeButtons(index);
  if (m_hWnd) Invalidate();
  if (m_owner) m_owner->OnSelChanged();
}

// Also repairs the selection: one that lies outside the list is moved to the last entry, so 5 with
// three items becomes 2. The pointer leads into the vector and is good until entries are added or
// removed.
MyItemInfo* CMyItemView::GetSelectedItem() {
  if (m_items.empty()) return nullptr;
  if (m_selection < 0 || m_selection >= static_cast<int>(m_items.size())) m_selection = static_cast<int>(m_items.size()) - 1;
  return &m_items[static_cast<size_t>(m_selection)];
}

const QImage* CMyItemView::GetSelectedPicture() {
  const MyItemInfo* item = GetSelectedItem();
  if (!item) return nullptr;
  auto it = m_pictures.find(item->item.id);
  return it == m_pictures.end() ? nullptr : it->second.get();
}

// Drops pictures and buttons but leaves m_items alone, so the caller has to empty or rebuild the
// entries as well. Button windows are destroyed before their objects are freed.
void CMyItemView::ClearItems() {
  m_pictures.clear();
  for (auto* map : {&m_useButtons, &m_buyButtons, &m_discardButtons}) {
    for (auto& [index, button] : *map)
      if (button && button->GetSafeHwnd()) button->DestroyWindow();
    map->clear();
  }
}

// Forgets the entries but not their buttons or the selection index; GetSelectedItem brings the
// index back into range later.
void CMyItemView::EmptyList() {
  m_items.clear();
  if (m_hWnd) Invalidate();
}

void CMyItemView::RemoveAt(int index) {
  // Laying the rest out again passes through shorter lists, which would pull
  // the selection back: it is kept as it was.
  const int selection = m_selection;
  // Everything goes, not just one cell: buttons are keyed by cell index and carry it in their ids,
  // and each entry after the removed one moves up by one.
  ClearItems();
  std::vector<MyItemInfo> rest = std::move(m_items);
  // A moved-from vector has no guaranteed content; clearing it makes AddItem number the cells from
  // 0 again.
  m_items.clear();
  rest.erase(rest.begin() + index);
  for (MyItemInfo& item : rest) AddItem(std::move(item));
  m_selection = selection;
  // Now the full list is in place, and the owner's query pulls a selection past the end back: with
  // the last of three entries selected and removed, 2 becomes 1.
  if (m_owner) m_owner->OnSelChanged();
  if (m_hWnd) Invalidate();
}

void CMyItemView::RepaintStrip(int index) {
  if (!m_hWnd) return;
  const CRect strip = CellStrip(index);
  InvalidateRect(&strip);
}

// An item already in the grid is extended in place; a new one is built from its record. An id
// without a record changes nothing.
void CMyItemView::ShowNewItems(int itemId, int count, int days) {
  for (size_t i = 0; i < m_items.size(); ++i) {
    MyItemInfo& item = m_items[i];
    if (item.item.id != static_cast<uint32_t>(itemId)) continue;
    // The bought days are added to the stored expiry, not to the present time, so the remaining
    // days are kept.
    if (item.item.days != 0) item.expiry = AddDays(item.expiry, count, days);
    // A count of 0 marks an entry that is not counted in units, and it stays 0. Other sums are
    // taken in 64 bits and stop at the largest 32-bit value.
    if (item.count != 0) item.count = static_cast<uint32_t>(std::min<int64_t>(int64_t{item.count} + count, 0xFFFFFFFFLL));
    RepaintStrip(static_cast<int>(i));
    return;
  }
  const ItemRecord* record = g_pHallGlobal ? g_pHallGlobal->FindItemRecord(itemId) : nullptr;
  if (!record) return;
  MyItemInfo item;
  item.item = ItemInfo::FromRecord(*record);
  item.count = static_cast<uint32_t>(count);
  // A purchase reported with count 0 still gets one period: with 30 days it expires 30 days from
  // now, not at once.
  item.expiry = AddDays(static_cast<int64_t>(plat::Now()), std::max(count, 1), days);
  AddItem(std::move(item));
}

// Affects the first entry with this id: an uncounted one stays as it is, the last unit takes the
// cell away, otherwise the count falls by one.
void CMyItemView::ReloadItems(int itemId) {
  for (size_t i = 0; i < m_items.size(); ++i) {
    MyItemInfo& item = m_items[i];
    if (item.item.id != static_cast<uint32_t>(itemId)) continue;
    if (item.count == 0) return;
    if (item.count == 1) {
      // The list is rebuilt in here, which leaves the reference above dangling, so the loop must
      // end right after.
      RemoveAt(static_cast<int>(i));
      return;
    }
    --item.count;
    RepaintStrip(static_cast<int>(i));
    return;
  }
}

// Draws backgrounds, pictures and text from the entries; the buttons are child windows and not
// painted here. The previous font is selected back at the end so that the DC does not keep m_font.
void CMyItemView::OnDraw(CDC* pDC) {
  CFont* old = pDC->SelectObject(&m_font);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(RGB(0, 0, 0));
  for (size_t i = 0; i < m_items.size(); ++i) {
    const MyItemInfo& item = m_items[i];
    const POINT at = CellOrigin(static_cast<int>(i));
    CMaskBitmap& back = static_cast<int>(i) == m_selection ? m_selectedBack : m_otherBack;
    if (back.IsLoaded()) back.DrawTransparent(pDC, at.x, at.y);
    auto picture = m_pictures.find(item.item.id);
    if (picture != m_pictures.end())
      if (QPainter* p = pDC->Painter())
        p->drawImage(QRect(at.x + 4, at.y + 4, kPictureSize, kPictureSize), *picture->second);
    pDC->TextOut(at.x + 127, at.y + 7, CString(item.item.name.c_str()));
    pDC->TextOut(at.x + 90, at.y + 21, CString(MyItemCountText(item).c_str()));
    pDC->TextOut(at.x + 90, at.y + 35, CString(MyItemExpiryText(item).c_str()));
  }
  pDC->SelectObject(old);
}

// The gaps around a cell count as part of it, because the index comes from the strips. A click on
// the selected cell or past the last item changes nothing.
void CMyItemView::OnLButtonDown(UINT nFlags, CPoint point) {
  const int index = IndexAt(point);
  if (index >= 0 && index < static_cast<int>(m_items.size()) && index != m_selection) {
    // The old strip must be marked before m_selection changes, or the formerly selected cell would
    // keep its highlighted background.
    RepaintStrip(m_selection);
    RepaintStrip(index);
    m_selection = index;
    if (m_owner) m_owner->OnSelChanged();
  }
  CView::OnLButtonDown(nFlags, point);
}

// The cursor position is in screen coordinates and has to be converted before the hit test.
// Returning TRUE stops further processing, which could put another cursor in place.
BOOL CMyItemView::OnSetCursor(CWnd*, UINT, UINT) {
  POINT cursor{0, 0};
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  ::SetCursor(::LoadCursor(nullptr, IsHandAt(cursor) ? IDC_HAND : IDC_ARROW));
  return TRUE;
}

// The buttons go while the grid's window still exists. The destructor clears again, which then
// finds empty maps.
void CMyItemView::OnDestroy() {
  if (m_font.GetSafeHandle()) m_font.DeleteObject();
  ClearItems();
  CView::OnDestroy();
}

BOOL CMyItemView::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The message carries 16 bits of the id; the sender itself tells the whole.
  UINT full = LOWORD(wParam);
  // Cell ids lie above 65535, so the 16-bit form is not enough: 100001 arrives as 34465 and would
  // fail the test below.
  if (CWnd* sender = CWnd::FromHandle(reinterpret_cast<HWND>(lParam))) full = static_cast<UINT>(sender->GetDlgCtrlID());
  if (full < kFirstCellButton) return CView::OnCommand(wParam, lParam);
  // Undoes the numbering of MakeButtons: id 100009 gives k = 8, so cell 2 and action 2, Discard.
  const int k = static_cast<int>(full - kFirstCellButton);
  const int index = k / 3, action = k % 3;
  // A click for a cell that no longer exists is swallowed.
  if (index >= static_cast<int>(m_items.size())) return TRUE;
  if (action == 0)
    UseItem(index);
  else if (action == 1)
    OpenBuyDialog(index);
  else
    DiscardItem(index);
  return TRUE;
}

// Raises the box if there is one, otherwise the grid itself.
void CMyItemView::ToTop() {
  CWnd* box = m_owner ? static_cast<CWnd*>(m_owner) : this;
  if (box->GetSafeHwnd()) box->SetForegroundWindow();
}

void CMyItemView::Refused(const char* text) {
  MessageBox(text);
  ToTop();
}

// Starts the effect of an item but leaves its count alone; lowering it is left to ReloadItems. Ids
// without a case here are refused with the item's name in the text.
void CMyItemView::UseItem(int index) {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return;
  // A copy, because the dialogs opened below let other messages through, and those may change the
  // list.
  const MyItemInfo item = m_items[static_cast<size_t>(index)];
  switch (item.item.id) {
    case kSpeakerItem:
      if (const auto& open = GetLobbyServices().openChatMessageDlg) open(kAllPlayers, TRUE);
      return;
    case kScoreResetItem: {
      CBonusDlg dlg(nullptr);
      dlg.DoModal();
      return;
    }
    case kDoubleScoreItem: {
      if (!MainConnected()) return;
      const CRoomPlayer* own = g_pCharServerConnection->GetOwnPlayer();
      // The tests run from the player to the room: a card already running, no room, a wealth area
      // room, a match room. Each has its own text, and the first that applies ends the attempt.
      if (own && own->m_itemState != 0) return Refused(kDoubleScoreRunningText);
      CHallRoomInfo* room = g_pCharServerConnection->GetRoomConnection();
      if (!room) return Refused(kDoubleScoreNoRoomText);
      const RoomRecord* record = room->GetRoom();
      if (record && record->wealthArea == 1) return Refused(kDoubleScoreWealthText);
      if (record && record->matchId != 0) return Refused(kDoubleScoreMatchText);
      // Aligned because the bytes are passed on as a msg_header; the payload starts behind its 4
      // bytes. It holds the low eight bits of the count, so 5 is sent as 5 and 300 as 44.
      alignas(4) BYTE msg[kUseItemSize] = {};
      MsgWriter(msg, kUseItemSize).U8(4, static_cast<uint8_t>(item.count & 0xFF));
      room->SendMessageA(reinterpret_cast<msg_header*>(msg), MSG_RS_USE_ITEM, kUseItemSize);
      return;
    }
    case kDoubleScoreOnItem:
      if (!MainConnected()) return Refused(kRetryOnText);
      g_pCharServerConnection->SendDoubleScoreOn(static_cast<BYTE>(kDoubleScoreOnItem));
      return;
    case kDoubleScoreOffItem:
      if (!MainConnected()) return Refused(kRetryOffText);
      g_pCharServerConnection->SendDoubleScoreOff(static_cast<BYTE>(kDoubleScoreOffItem));
      return;
    default: {
      const std::string text = "道具 " + item.item.name + " 不能在这里使用";
      Refused(text.c_str());
      return;
    }
  }
}

void CMyItemView::OpenBuyDialog(int index) {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return;
  // A copy: the purchase's refresh may lay the grid out anew under the dialog.
  const MyItemInfo item = m_items[static_cast<size_t>(index)];
  OpenItemBuyDialog(item, this);
}

// The entry leaves the grid at once, without waiting for an answer from the server.
void CMyItemView::DiscardItem(int index) {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return;
  const MyItemInfo item = m_items[static_cast<size_t>(index)];
  std::string text = "你确认要把";
  if (item.count != 0) text += "所有 ";
  text += item.item.name + " 丢弃掉吗？";
  if (MessageBox(text.c_str(), nullptr, MB_OKCANCEL) == IDOK) {
    // Looked up again by id: the list may have changed while the question was open, and the old
    // index could then name another item. If the item is gone, nothing is sent.
    auto found = std::find_if(m_items.begin(), m_items.end(),
                              [&](const MyItemInfo& entry) { return entry.item.id == item.item.id; });
    if (found != m_items.end()) {
      if (g_pCharServerConnection) {
        alignas(4) BYTE msg[kDiscardSize] = {};
        MsgWriter(msg, kDiscardSize).U32(4, item.item.id);
        g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(msg), MSG_CS_ITEM_DISCARD, kDiscardSize);
      }
      // Set before the removal, since RemoveAt restores whatever selection it finds; the first
      // remaining item ends up selected.
      m_selection = 0;
      RemoveAt(static_cast<int>(found - m_items.begin()));
    }
    if (m_hWnd) Invalidate();
  }
  ToTop();
}

// ---------------------------------------------------------------- the box

CMyItemDlg::CMyItemDlg(CWnd* parent) : CMessageHandleDlg(IDD_MY_ITEM_DLG, parent) {
  // Comes before any Create call, which needs the template to be registered.
  RegisterTemplate();
  OnCommand(IDC_MYITEM_SHOP, &CMyItemDlg::OnShop);
  OnCommand(IDC_MYITEM_EXIT, &CMyItemDlg::OnCancel);
  // The two radio buttons have handlers that do nothing, as a click on them changes nothing else
  // in the box.
  OnCommand(IDC_MYITEM_SHOW, std::function<void()>([] {}));
  OnCommand(IDC_MYITEM_ITEMS, std::function<void()>([] {}));
}

// Messages are unregistered first, so that none is delivered to a box already losing its views.
// Each view's window is destroyed before its object; either pointer may be null if the view was
// not created.
CMyItemDlg::~CMyItemDlg() {
  UnregisterAll();
  for (CWnd* view : {static_cast<CWnd*>(m_view), static_cast<CWnd*>(m_introView)})
    if (view && view->GetSafeHwnd()) view->DestroyWindow();
  delete m_view;
  delete m_introView;
}

// Reads four comma-separated edges from the skin's ini file: "10,20,110,220" is 100 wide and 200
// high. On a missing or malformed value the rectangle is left untouched, so the caller's default
// stands.
bool CMyItemDlg::ReadRect(const char* key, CRect& rect) const {
  if (!g_pHallSkin) return false;
  char value[32] = {};
  if (::GetPrivateProfileStringA("MyItemDlg", key, "", value, sizeof value, g_pHallSkin->GetSkinIniPath().c_str()) == 0)
    return false;
  int l = 0, t = 0, r = 0, b = 0;
  if (std::sscanf(value, "%d,%d,%d,%d", &l, &t, &r, &b) != 4) return false;
  rect = CRect(l, t, r, b);
  return true;
}

bool CMyItemDlg::ReadPoint(const char* key, POINT& point) const {
  if (!g_pHallSkin) return false;
  char value[32] = {};
  if (::GetPrivateProfileStringA("MyItemDlg", key, "", value, sizeof value, g_pHallSkin->GetSkinIniPath().c_str()) == 0)
    return false;
  int x = 0, y = 0;
  if (std::sscanf(value, "%d,%d", &x, &y) != 2) return false;
  point = POINT{x, y};
  return true;
}

BOOL CMyItemDlg::OnInitDialog() {
  MakeFont(m_font, 14, 7);
  // Without a skin the box stays bare: both views remain null, which the other methods test for,
  // and no list is requested.
  if (!g_pHallSkin) return TRUE;
  POINT cloth{0, 0}, items{0, 0}, shop{0, 0}, out{0, 0};
  CRect small(0, 0, 0, 0), big(0, 0, 0, 0), size(0, 0, 0, 0);
  ReadPoint("btnCloth", cloth);
  ReadPoint("btnItem", items);
  ReadPoint("btnGameShop", shop);
  ReadPoint("btnOut", out);
  ReadRect("rectSmallView", small);
  ReadRect("rectBigView", big);
  ReadRect("rcDlgSize", size);
  ReadRect("rcValid", m_rcValid);
  ReadPoint("ImgPos", m_imgPos);
  ReadPoint("TextPos", m_textPos);

  m_view = new CMyItemView();
  m_view->SetOwner(this);
  // A grid whose window cannot be made is dropped, and the null pointer tells the rest of the box
  // to do without it.
  if (!m_view->Create(nullptr, nullptr, WS_CHILD, big, this, kMyItemViewId)) {
    delete m_view;
    m_view = nullptr;
  } else {
    // The grid's mouse moves stay its own: passed on, they would reach the
    // box, whose arrow would replace the grid's hand.
    if (QWidget* widget = m_view->GetWidget()) widget->setAttribute(Qt::WA_NoMousePropagation);
    m_view->ShowWindow(SW_SHOW);
    m_view->MoveWindow(&big);
    // The cells are laid out by the background's size: known before any entry.
    m_view->OnInitialUpdate();
  }

  const std::string folder = SkinFolder();
  LoadPicForBK(CString((folder + "NewMyItemBackGround.bmp").c_str()), 1);
  SetDlgSize(size);
  MoveWindow(size.left, size.top, size.Width(), size.Height());
  CMessageHandleDlg::OnInitDialog();
  // With both buttons present, Maximize is hidden and Minimize takes its place, leaving no hole in
  // the caption.
  if (GetSafeMinBtnHwnd() && GetSafeMaxBtnHwnd()) {
    HideMax();
    MoveBtnMinToBtnMax();
  }
  SetSizeMaxBtn(0);
  SetWindowText("道具箱");

  m_introView = new CItemIntroView();
  m_introView->SetLineLimit(11);
  if (!m_introView->Create(nullptr, nullptr, WS_CHILD, small, this, kIntroViewId)) {
    delete m_introView;
    m_introView = nullptr;
  } else {
    m_introView->SetScrollSizes(MM_TEXT, CSize(0, 0));
    m_introView->ShowWindow(SW_SHOW);
    m_introView->MoveWindow(&small);
  }

  m_btnShop.LoadBMP((folder + "BtnShop.bmp").c_str());
  m_btnShop.CreateBtn(this, IDC_MYITEM_SHOP);
  m_btnShop.MoveTo(shop.x, shop.y);
  m_btnShop.ShowWindow(SW_SHOW);
  m_btnExit.LoadBMP((folder + "BtnExit.bmp").c_str());
  m_btnExit.CreateBtn(this, IDC_MYITEM_EXIT);
  m_btnExit.MoveTo(out.x, out.y);
  m_btnExit.ShowWindow(SW_SHOW);
  m_btnItems.LoadBMP((folder + "BtnItem.bmp").c_str());
  m_btnItems.CreateBtn(this, IDC_MYITEM_ITEMS);
  m_btnItems.MoveTo(items.x, items.y);
  m_btnItems.SetCheck(1);
  m_btnItems.ShowWindow(SW_SHOW);
  m_btnShow.LoadBMP((folder + "BtnShow.bmp").c_str());
  m_btnShow.CreateBtn(this, IDC_MYITEM_SHOW);
  m_btnShow.MoveTo(cloth.x, cloth.y);
  // The radio buttons are linked in both directions, so that checking one can clear the other.
  m_btnShow.SetNextRadioBox(&m_btnItems);
  m_btnItems.SetPrevRadioBox(&m_btnShow);
  m_btnShow.EnableWindow(FALSE);
  m_btnShow.ShowWindow(SW_SHOW);

  // Registered before the request is sent, so that the first answer already finds its receiver.
  RegisterMessage(MSG_CS_ITEM_LIST_ACK);
  if (g_pCharServerConnection) {
    // The request has no payload; the 4 bytes are the header alone.
    alignas(4) BYTE msg[4] = {};
    g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(msg), MSG_CS_ITEM_LIST, 4);
  }
  return TRUE;
}

// Both calls are needed: one drops buttons and pictures, the other the entries. Otherwise the
// answers would be appended behind the old items, as AddItem does not look for duplicates.
void CMyItemDlg::RequestItemList() {
  if (m_view) {
    m_view->ClearItems();
    m_view->EmptyList();
  }
  OnSelChanged();
  if (g_pCharServerConnection) {
    alignas(4) BYTE msg[4] = {};
    g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(msg), MSG_CS_ITEM_LIST, 4);
  }
}

void CMyItemDlg::OnSelChanged() {
  if (GetSafeHwnd()) InvalidateRect(&m_rcValid);
  if (!m_introView) return;
  const MyItemInfo* item = m_view ? m_view->GetSelectedItem() : nullptr;
  // The address points into the grid's vector or at the empty m_noItem. Adding or removing an
  // entry can move it, which is why AddItem, RemoveAt and RequestItemList come back here after
  // changing the list.
  m_introView->SetItem(item ? &item->item : &m_noItem);
}

BOOL CMyItemDlg::OnMessage(msg_header* msg, int size, int, int) {
  const MsgReader reader(msg, size);
  // One entry per message, of exactly its size: anything else is not an entry.
  if (reader.Id() != MSG_CS_ITEM_LIST_ACK || size != kListAckSize || !m_view) return TRUE;
  MyItemInfo item;
  // The entry starts right behind the 4-byte header; one that cannot be read is dropped.
  if (item.Read(reader, 4)) m_view->AddItem(std::move(item));
  return TRUE;
}

void CMyItemDlg::OnPaint() {
  // Created before the early return below: it validates the painted area, and without it an empty
  // box would keep receiving paint messages.
  CPaintDC dc(this);
  const QImage* picture = m_view ? m_view->GetSelectedPicture() : nullptr;
  const MyItemInfo* item = m_view ? m_view->GetSelectedItem() : nullptr;
  if (!item) return;
  if (picture)
    if (QPainter* p = dc.Painter()) p->drawImage(m_imgPos.x, m_imgPos.y, *picture);
  CFont* old = dc.SelectObject(&m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.TextOut(m_textPos.x, m_textPos.y, CString(item->item.name.c_str()));
  dc.SelectObject(old);
}

void CMyItemDlg::OnDestroy() {
  CMessageHandleDlg::OnDestroy();
  if (m_font.GetSafeHandle()) m_font.DeleteObject();
}

BOOL CMyItemDlg::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

void CMyItemDlg::OnCancel() { ShowWindow(SW_HIDE); }

void CMyItemDlg::OnShop() {
  const std::string site = tavolex::GetLobbyWebSite();
  // Without a configured site there is no page to open, and the click has no effect.
  if (site.empty()) return;
  CHelperMisc::OpenIE((site + kShopPagePath).c_str());
}

// ---------------------------------------------------------------- the services' table

void InstallMyItemServices() {
  LobbyServices& services = GetLobbyServices();
  // A box whose window cannot be created is deleted here, so the caller gets either a working box
  // or null. The functions below use the pointer unchecked and must not be given that null.
  services.createMyItemDlg = [](UINT templateId, CWnd* parent) -> CMyItemDlg* {
    auto* box = new CMyItemDlg(parent);
    if (!box->Create(templateId, parent)) {
      delete box;
      return nullptr;
    }
    return box;
  };
  services.requestItemList = [](CMyItemDlg* box) { box->RequestItemList(); };
  services.showMyItemDlg = [](CMyItemDlg* box, int showCommand) {
    box->ShowWindow(showCommand);
    box->SetForegroundWindow();
  };
  services.showNewItems = [](CMyItemDlg* box, int itemId, int count, int days) {
    // The grid is null when the skin was missing or its window failed, and the purchase is then
    // not shown.
    if (CMyItemView* view = box->GetView()) view->ShowNewItems(itemId, count, days);
  };
  services.reloadItems = [](CMyItemDlg* box, int itemId) {
    if (CMyItemView* view = box->GetView()) view->ReloadItems(itemId);
  };
  services.deleteMyItemDlg = [](CMyItemDlg* box) {
    // The window goes first, while the object that handles its messages is still whole. The
    // caller's pointer is dead afterwards.
    if (box->GetSafeHwnd()) box->DestroyWindow();
    delete box;
  };
}
