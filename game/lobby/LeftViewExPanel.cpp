// The left pane's two faces: in the hall the banner with the number of
// players online above the tree; in a room the small web page about the
// room's game, the panel of item buttons and the player list. The skin's
// pictures and places, the layout, the painting, the switch between the
// faces, the item announcements and the purchase they open.
#include <cstdio>
#include <string>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/ItemShop.h"
#include "game/lobby/LeftViewEx.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/WebUIController.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/LobbyConfig.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NonClient.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/WinConst.h"

namespace {

// The item buttons made in this run, over every view: an item gets its
// button once.
int g_itemButtonsCreated = 0;

// The page's path is appended to the lobby web site's address with the game id of the current
// room, so game 12 asks for /client/leftlobby.aspx?id=12.
constexpr const char* kLeftPage = "/client/leftlobby.aspx?id=%d";
constexpr const char* kOnlineCountText = "在线人数：%d";
// Where the count is written, from the client's top left corner.
constexpr int kCountX = 70;
constexpr int kCountY = 15;
constexpr COLORREF kPaneGround = RGB(233, 244, 252);
constexpr COLORREF kMagentaMask = RGB(255, 0, 255);
// The count font's family: proportional, without serifs.
constexpr BYTE kSwissFamily = 0x20;

std::string SkinIni() { return g_pHallSkin ? g_pHallSkin->GetSkinIniPath() : std::string("skin.ini"); }

// Reads one skin value as text. The buffer holds 255 characters and the closing zero, so a longer
// value is cut. Callers parse the text with sscanf and check how many numbers matched or rely on
// the values set before.
std::string SkinValue(const char* section, const char* key) {
  char text[256] = {};
  ::GetPrivateProfileStringA(section, key, "", text, sizeof text, SkinIni().c_str());
  return text;
}

// A given skin file's path as the picture loaders take it.
std::string SkinPicture(const char* name) {
  const std::string file = g_pHallSkin ? g_pHallSkin->GetSkinFilePath(name) : std::string(name);
  std::string native, gbk;
  // The picture loaders get the native path in GBK. When either conversion fails, the unconverted
  // path is tried instead of giving up.
  if (!plat::NativePath(file, native) || !plat::Utf8ToGbk(native, gbk)) return file;
  return gbk;
}

// Null without a main-server connection, so callers test the result before they look at the room.
CHallRoomInfo* RoomConnection() { return g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr; }

}  // namespace

QWidget* CLeftWebPage::CreateWidget(QWidget* parent) {
  QWidget* w = CIEWrapper::CreateWidget(parent);
  // PanelCorner takes the page's client height as the top of the panel, so a border counted into
  // the client area would shift the panel, the frames and new buttons.
  plat::ui::UseOwnFrame(w, m_dwStyle);
  return w;
}

// ---- skin ----

void CLeftViewEx::LoadSkinPictures() {
  // The old bitmaps are released first, so the method can run again for another skin. Painting and
  // layout test the handles and do without a picture that is not there.
  m_banner.DeleteObject();
  m_panel.DeleteObject();
  m_banner.LoadFromFile(SkinPicture("LeftViewTop.png").c_str());
  m_panel.LoadFromFile(SkinPicture("ItemBk.png").c_str());
  // Magenta pixels of the frame are the transparent ones when PaintRoom draws it.
  m_buttonFrame.LoadFromFile(SkinPicture("ItemBkFrame.bmp").c_str(), kMagentaMask);
}

void CLeftViewEx::LoadFonts() {
  m_countFont.DeleteObject();
  m_countFont.CreateFont(14, 0, 0, 0, 500, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, kSwissFamily, "Verdana");
  int a = 0, r = 0, g = 0, b = 0;
  // The colour is written as four numbers with alpha first, and alpha is dropped: "255,10,20,30"
  // gives RGB(10, 20, 30). A value with only three numbers matches 3, not 4, and leaves the colour
  // as it was.
  if (std::sscanf(SkinValue("PlayerNumTime", "PlayerNumColor").c_str(), "%d,%d,%d,%d", &a, &r, &g, &b) == 4)
    m_countColour = RGB(r, g, b);
}

void CLeftViewEx::LoadPanelLayout() {
  // The numbers are left, top, right and bottom. Those that do not parse keep their former value,
  // zero at first. The right edge matters only for creating the page, since OnSize stretches it to
  // the pane's edge.
  std::sscanf(SkinValue("QOADs", "AD_LeftIn2ndHallRect").c_str(), "%d,%d,%d,%d", &m_webRect[0], &m_webRect[1],
              &m_webRect[2], &m_webRect[3]);
  if (!m_web.GetSafeHwnd()) {
    // The window is created at least one pixel wide and high: a rectangle of 0,0,0,0 becomes
    // 0,0,1,1.
    m_web.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER,
                 CRect(m_webRect[0], m_webRect[1], std::max(m_webRect[0] + 1, m_webRect[2]),
                       std::max(m_webRect[1] + 1, m_webRect[3])),
                 this, IDC_LEFTVIEW_WEB);
  }
  // The page stays hidden until OnShowRoom shows the room's face.
  m_web.ShowWindow(SW_HIDE);
  for (int i = 0; i < kMaxItemButtons; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "ItemBtnPos%d", i);
    int x = -1000, y = -1000;
    // Both numbers must parse. "20" alone sets x to 20 but matches 1, so both go back to -1000,
    // which keeps that button and its frame outside the visible pane.
    if (std::sscanf(SkinValue("LeftResIn2ndHall", key).c_str(), "%d,%d", &x, &y) != 2) x = y = -1000;
    m_buttonPos[i] = CPoint(x, y);
  }
}

// ---- layout ----

void CLeftViewEx::OnSize(UINT nType, int cx, int cy) {
  // Runs for real size changes and is also called directly by OnShowRoom. Each run inside a room
  // with a web site configured loads the page again, so extra calls are not free.
  CLeftView::OnSize(nType, cx, cy);
  CRect client;
  GetClientRect(&client);
  if (m_web.GetSafeHwnd()) {
    const int x = client.left + m_webRect[0];
    const int y = client.top + m_webRect[1];
    // The height is the skin's bottom minus its top and the width reaches the pane's right edge.
    // With 0,5,200,105 in a pane 240 wide, the page is placed at 0,5 and is 240 wide and 100 high.
    m_web.MoveWindow(x, y, std::max<int>(0, client.right - x), std::max<int>(0, client.top + m_webRect[3] - y));
    // A fresh controller for the page's next document, as the right pane's.
    auto* controller = new CWebUIController();
    // This reference keeps the controller alive while it is handed to the skin and given its
    // browser. It is dropped below, after which only the references others took hold it.
    controller->AddRef();
    controller->m_b3DBorder = 0;
    if (g_pHallSkin) g_pHallSkin->AddController(static_cast<IDispatch*>(controller));
    IUnknown* unknown = m_web.GetControlUnknown();
    IWebBrowser2* browser = nullptr;
    if (unknown && SUCCEEDED(unknown->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) && browser) {
      // QueryInterface returned a counted reference, so it is released once the controller has
      // been given the browser.
      controller->SetWebBrowser(browser);
      browser->Release();
    }
    if (unknown) unknown->Release();
    controller->Release();
    // The page is about the room's game; outside a room, or with no web site
    // configured, there is nothing to show (a bare path is no address).
    CHallRoomInfo* room = RoomConnection();
    if (room && room->GetRoom() && !tavolex::GetLobbyWebSite().empty()) {
      char path[64];
      std::snprintf(path, sizeof path, kLeftPage, static_cast<int>(room->GetRoom()->gameId));
      m_leftPage = CString((tavolex::GetLobbyWebSite() + path).c_str());
      m_web.Navigate(m_leftPage);
    }
  }
  if (m_playerList.GetSafeHwnd()) {
    // The margins are left, top, right and bottom, and the panel's height is added to the top one.
    // With margins 4,110,4,6, a panel 90 high and a pane of 200 x 600, the list starts at 4,200
    // and measures 192 x 394. The top margin must therefore cover the web page above the panel.
    const int panel = m_panel.GetSafeHandle() ? m_panel.GetSize().cy : 0;
    m_playerList.MoveWindow(client.left + m_listMargins[0], client.top + m_listMargins[1] + panel,
                            std::max<int>(0, client.Width() - m_listMargins[2] - m_listMargins[0]),
                            std::max<int>(0, client.Height() - m_listMargins[3] - (m_listMargins[1] + panel)));
  }
}

// PaintRoom places the panel and the frames from this corner and OnItemInfo places the buttons
// from it, so a button lands on its frame. Without a page window the corner is the client's own.
CPoint CLeftViewEx::PanelCorner(const CRect& client) {
  CRect page(0, 0, 0, 0);
  if (m_web.GetSafeHwnd()) m_web.GetClientRect(&page);
  return CPoint(client.left, client.top + page.Height());
}

// ---- painting ----

void CLeftViewEx::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // Everything is drawn off screen and copied to the window when mem is destroyed, which happens
  // before dc because it is declared later. This avoids flicker.
  CMemDC mem(&dc, &client);
  mem.FillSolidRect(&client, kPaneGround);
  if (m_mode == 0)
    PaintHall(mem, client);
  else
    PaintRoom(mem, client);
}

void CLeftViewEx::PaintHall(CDC& dc, const CRect& client) {
  if (m_banner.GetSafeHandle()) {
    CDC pictures;
    pictures.CreateCompatibleDC(&dc);
    CBitmap* old = pictures.SelectObject(&m_banner);
    const CSize size = m_banner.GetSize();
    // Only the width is stretched; the banner keeps its own height.
    dc.StretchBlt(client.left, client.top, client.Width(), size.cy, &pictures, 0, 0, size.cx, size.cy, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so it is taken out before
    // LoadSkinPictures may have to replace it.
    pictures.SelectObject(old);
  }
  char text[64];
  std::snprintf(text, sizeof text, kOnlineCountText, static_cast<int>(GetOnlineCount()));
  CFont* oldFont = m_countFont.GetSafeHandle() ? dc.SelectObject(&m_countFont) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_countColour);
  dc.TextOut(client.left + kCountX, client.top + kCountY, text);
  // Measured while the count font is still selected; after the old font is restored the extent
  // would belong to other letters.
  const CSize extent = dc.GetTextExtent(CString(text));
  if (oldFont) dc.SelectObject(oldFont);
  if (CaptionsChanged()) {
    // A new count: the text's place is painted again.
    CRect place(client.left + kCountX, client.top + kCountY, client.left + kCountX + extent.cx + 40,
                client.top + kCountY + extent.cy);
    // Invalidating here causes one more paint. The flag has to be cleared with it, or every paint
    // would ask for the next one without end.
    InvalidateRect(&place, TRUE);
    ClearCaptionsChanged();
  }
}

void CLeftViewEx::PaintRoom(CDC& dc, const CRect& client) {
  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->PeekRoomConnection() : nullptr;
  // Without a room, or in a room of the anti-cheat kind, only the ground colour is shown, matching
  // OnShowRoom, which keeps the room's face hidden there.
  if (!room || room->m_roomKind == kAntiCheatRoomKind) return;
  const CPoint corner = PanelCorner(client);
  if (m_panel.GetSafeHandle()) {
    CDC pictures;
    pictures.CreateCompatibleDC(&dc);
    CBitmap* old = pictures.SelectObject(&m_panel);
    const CSize size = m_panel.GetSize();
    dc.StretchBlt(corner.x, corner.y, client.Width(), size.cy, &pictures, 0, 0, size.cx, size.cy, SRCCOPY);
    pictures.SelectObject(old);
  }
  if (!m_buttonFrame.IsLoaded()) return;
  // A frame is drawn for each of the eight places, whether or not its button exists yet.
  for (const CPoint& at : m_buttonPos) m_buttonFrame.DrawTransparent(&dc, corner.x + at.x, corner.y + at.y);
}

// ---- hall and room ----

void CLeftViewEx::ShowRoomFace(int show) {
  m_playerList.ShowWindow(show);
  if (m_web.GetSafeHwnd()) m_web.ShowWindow(show);
  for (CWnd* button : m_itemButtons)
    if (button && button->GetSafeHwnd()) button->ShowWindow(show);
}

LRESULT CLeftViewEx::OnShowRoom(WPARAM, LPARAM) {
  // The mode is set first because OnPaint picks the face by it and OnItemInfo decides by it
  // whether a new button is visible. The room connection must already exist when this message
  // arrives, or the face stays hidden.
  m_mode = 1;
  HideTreeCtrl(SW_HIDE);
  CHallRoomInfo* room = RoomConnection();
  const bool shown = room && room->m_roomKind != kAntiCheatRoomKind;
  ShowRoomFace(shown ? SW_SHOW : SW_HIDE);
  if (shown) {
    // Laid out again for the room, so that the page loads the room's game page.
    CRect client;
    GetClientRect(&client);
    // Called directly, since the pane itself has not changed size and no size message would come.
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
  }
  Invalidate(TRUE);
  return 0;
}

LRESULT CLeftViewEx::OnShowHall(WPARAM, LPARAM) {
  m_mode = 0;
  ShowRoomFace(SW_HIDE);
  HideTreeCtrl(SW_SHOW);
  // Posted rather than sent, so the tree handles both after this handler has returned and the tree
  // is shown again.
  GetSkinTree().PostMessage(WM_SIZE, 0, 0);
  GetSkinTree().PostMessage(WM_VSCROLL, 0, 0);
  Invalidate(TRUE);
  return 0;
}

// ---- items ----

int CLeftViewEx::CreatedItemButtons() { return g_itemButtonsCreated; }

CWnd* CLeftViewEx::GetItemButton(int index) const {
  return index >= 0 && index < kMaxItemButtons ? m_itemButtons[index] : nullptr;
}

// Takes one item announcement, whose length must be exactly the 4-byte header and one record; the
// record begins with the item's id. An id already on file is ignored, so a repeated announcement
// makes no second button.
void CLeftViewEx::OnItemInfo(msg_header* msg, int size) {
  const tavolex::MsgReader r(msg, size);
  if (size != 4 + ItemRecord::kSize || r.Size() != size || !g_pHallGlobal) return;
  const uint32_t id = r.U32(4);
  if (g_pHallGlobal->FindItemRecord(static_cast<int>(id))) return;
  ItemRecord record;
  r.Bytes(4, record.bytes.data(), ItemRecord::kSize);
  // The record is kept before the button limits are checked, so OnBuyItem also finds items that
  // get no button.
  g_pHallGlobal->AddItemRecord(record);
  if (g_itemButtonsCreated >= kMaxItemButtons) return;
  int slot = 0;
  while (slot < kMaxItemButtons && m_itemButtons[slot]) ++slot;
  const LobbyServices& services = GetLobbyServices();
  if (slot >= kMaxItemButtons || !services.createItemButton) return;
  CRect client;
  GetClientRect(&client);
  const CPoint corner = PanelCorner(client);
  const CPoint at = m_buttonPos[slot];
  // The button sits two pixels inside its frame: a corner at 0,100 and a place of 10,8 put the
  // frame at 10,108 and the button at 12,110. Its command is the item id plus 4, which OnBuyItem
  // takes off again.
  CWnd* button = services.createItemButton(record, this, id + kItemCommandOffset, corner.x + at.x + 2, corner.y + at.y + 2);
  if (!button) return;
  // The slot and the count are taken only once a button really exists.
  m_itemButtons[slot] = button;
  ++g_itemButtonsCreated;
  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->PeekRoomConnection() : nullptr;
  const bool shown = m_mode == 1 && room && room->m_roomKind != kAntiCheatRoomKind;
  button->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

void CLeftViewEx::OnBuyItem(UINT command) {
  // Commands below 4 are refused before the subtraction, which is unsigned and would wrap to a
  // huge number. Command 5 stands for item 1.
  if (!g_pHallGlobal || command < kItemCommandOffset) return;
  ItemRecord* item = g_pHallGlobal->FindItemRecord(static_cast<int>(command - kItemCommandOffset));
  if (!item) return;
  if (g_bItemDlgOpened) {
    ::MessageBox(GetSafeHwnd(), kItemDlgOpenText, kItemDlgOpenCaption, MB_OK);
    return;
  }
  const LobbyServices& services = GetLobbyServices();
  if (!services.openItemBuyDlg) return;
  // The dialog gets a copy because messages can still arrive while it is open and OnItemInfo may
  // add records to the store that item points into. For the same reason g_pHallGlobal is tested
  // again after the dialog returns.
  const ItemRecord copy = *item;
  if (services.openItemBuyDlg(copy, this) == IDOK && g_pHallGlobal) g_pHallGlobal->OpenMyItemDlg();
}
