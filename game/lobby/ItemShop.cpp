/*
 * Shows the lobby's items and lets the user buy them or give them to another player. Catalogue
 * records are read into ItemInfo and MyItemInfo; OpenItemBuyDialog hands one to the modal buy
 * dialog, which checks the input, sends the request with a password digest and waits until
 * OnMessage gets the reply. A gift first asks for the receiver in a second dialog. The item button
 * shows a hover pop-up, run by four timers, and both the pop-up and the buy dialog embed the same
 * scrolling description view. Positions in the buy dialog come from the hall skin's ini file, so
 * g_pHallSkin must be set before it opens.
 */
#include "game/lobby/ItemShop.h"

#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/skinui/TableskinResources.h"
#include "include/tavolex/MD5.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinConst.h"

using tavolex::MsgReader;
using tavolex::MsgWriter;

// True from OpenItemBuyDialog until the CItemDlg destructor runs; it keeps a second buy dialog
// from opening over the first.
bool g_bItemDlgOpened = false;

namespace {

// The catalogue entry's fields.
constexpr int kInfoId = 0;
// The fields follow each other without gaps: the name fills bytes 4 to 19, the introduction 20 to
// 219, then come four 32-bit numbers up to byte 235. An owned item adds its count at 236 and its
// expiry at 240.
constexpr int kInfoName = 4;
constexpr int kInfoNameSize = 16;
constexpr int kInfoIntro = 20;
constexpr int kInfoIntroSize = 200;
constexpr int kInfoListPrice = 220;
constexpr int kInfoCurPrice = 224;
constexpr int kInfoMemberPrice = 228;
constexpr int kInfoDays = 232;
constexpr int kMyCount = 236;
constexpr int kMyExpiry = 240;
// The requests' and the replies' fields.
constexpr int kBuySize = 44;
// A gift request is the buy request with the receiver's number added: the digest fills bytes 12 to
// 43, so the receiver starts at 44 and the message ends at 48.
constexpr int kPresentSize = 48;
constexpr int kReqItem = 4;
constexpr int kReqCount = 8;
constexpr int kReqDigest = 12;
constexpr int kReqReceiver = 44;
constexpr int kReplyResult = 4;
constexpr int kDigestSize = 32;
constexpr int kMaxPassword = 32;
// Must match the font height of 14 that CItemIntroView creates, as scrolling moves by whole text
// lines.
constexpr int kIntroLineHeight = 14;
// At the view font's width of 7 a line of 16 single-byte characters takes 112 pixels, which fits
// the pop-up's 124-pixel view.
constexpr int kBytesPerLine = 16;

constexpr int kItemDlgWidth = 420;
constexpr int kItemDlgHeight = 360;
constexpr int kInfoDlgWidth = 140;
constexpr int kInfoDlgHeight = 354;

inline constexpr char kBuyOk[] = "购买道具成功！";
inline constexpr char kPresentOk[] = "赠送道具成功！";
inline constexpr char kNoSilver[] = "您的保险箱内银两不足，请尽快充值！";
inline constexpr char kWrongPassword[] = "您输入的密码存在错误，请确认后重新输入。";
inline constexpr char kNoReceiver[] = "您输入的赠送玩家ID不存在,请重新输入.";
inline constexpr char kSystemFault[] = "当前道具购买系统存在问题，请联系客服人员。";

// `size` may not exceed the 200 bytes of the buffer. strnlen stops at `size`, so a name that fills
// all 16 bytes without a closing zero is still read correctly.
std::string Field(const MsgReader& reader, int offset, int size) {
  char buffer[kInfoIntroSize] = {};
  reader.Bytes(offset, buffer, size);
  return std::string(buffer, strnlen(buffer, static_cast<size_t>(size)));
}

std::string Format(const char* format, unsigned long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void RegisterTemplates() {
  // Each dialog constructor calls this, and the first call registers all three templates. They
  // have to be known before a dialog window is created from its id.
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate buy;
    buy.id = IDD_ITEM_DLG;
    buy.caption = "购买窗口";
    buy.cx = 280;
    buy.cy = 240;
    buy.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    buy.items = {
        {1062, "Static", "类        别：", 100, 10, 50, 10},
        {1079, "Static", "商品名称：", 100, 24, 50, 10},
        {1081, "Static", "原        价：", 100, 38, 50, 10},
        {1088, "Static", "现        价：", 100, 52, 50, 10},
        {1082, "Static", "会员特价：", 100, 66, 50, 10},
        {2039, "Static", "有  效  期：", 100, 80, 50, 10},
        {1080, "Static", "数        量：", 100, 150, 50, 10},
        {static_cast<int>(IDC_ITEM_COUNT), "Edit", "", 150, 148, 40, 12, ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
        {1085, "Static", "二级密码：", 100, 168, 50, 10},
        {static_cast<int>(IDC_ITEM_PASSWORD), "Edit", "", 150, 166, 80, 12,
         ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    };
    plat::ui::RegisterDialogTemplate(nullptr, buy);

    DlgTemplate info;
    info.id = IDD_ITEM_INFO;
    info.cx = 93;
    info.cy = 236;
    info.style = WS_POPUP;
    plat::ui::RegisterDialogTemplate(nullptr, info);

    DlgTemplate ask;
    ask.id = IDD_ASK_USER_ID;
    ask.caption = "赠送";
    ask.cx = 200;
    ask.cy = 100;
    ask.style = WS_POPUP | WS_CAPTION;
    ask.items = {
        {1122, "Static", "请输入玩家ID号：", 12, 30, 70, 10},
        {static_cast<int>(IDC_ASK_ID_FIRST), "Edit", "", 86, 28, 90, 12, ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
        {1123, "Static", "请再次输入ID号：", 12, 50, 70, 10},
        {static_cast<int>(IDC_ASK_ID_SECOND), "Edit", "", 86, 48, 90, 12, ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
        {IDOK, "Button", "确定", 40, 74, 50, 16, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {IDCANCEL, "Button", "取消", 110, 74, 50, 16, WS_TABSTOP},
    };
    plat::ui::RegisterDialogTemplate(nullptr, ask);
  });
}

std::string SkinFolder() { return g_pHallSkin ? g_pHallSkin->GetSkinPath() : std::string(); }

// Creates the font only once, so calling it again for the same font changes nothing, even with
// another size.
void MakeFont(CFont& font, int height, int width) {
  if (!font.GetSafeHandle()) font.CreateFont(height, width, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
}

void DrawAt(CDC& dc, POINT at, const std::string& text) { dc.TextOut(at.x, at.y, CString(text.c_str())); }

}  // namespace

// Prices and periods are unsigned on the wire and in the catalogue: a large one
// stays the positive number it is.
std::string ItemPriceText(uint32_t value) { return Format("%lu两", value); }
std::string ItemDaysText(uint32_t days) { return days ? Format(" %lu 天", days) : std::string(" -- "); }

// ---------------------------------------------------------------- entries

bool ItemInfo::Read(const MsgReader& reader, int offset) {
  // The fields are filled before the size is checked. A caller that can get a short record must
  // look at the result before it uses them.
  id = reader.U32(offset + kInfoId);
  name = Field(reader, offset + kInfoName, kInfoNameSize);
  intro = Field(reader, offset + kInfoIntro, kInfoIntroSize);
  listPrice = reader.U32(offset + kInfoListPrice);
  curPrice = reader.U32(offset + kInfoCurPrice);
  memberPrice = reader.U32(offset + kInfoMemberPrice);
  days = reader.U32(offset + kInfoDays);
  return reader.Fits(offset, kSize);
}

ItemInfo ItemInfo::FromRecord(const ItemRecord& record) {
  ItemInfo info;
  info.Read(MsgReader(record.bytes.data(), ItemRecord::kSize), 0);
  return info;
}

void ItemInfo::Write(uint8_t* out) const {
  // `out` must hold kSize bytes. Clearing them first pads short texts with zeros; longer ones are
  // cut at 16 and 200 bytes, counted in bytes and not in characters, and then have no closing
  // zero. Field can read both forms.
  std::memset(out, 0, kSize);
  MsgWriter w(out, kSize);
  w.U32(kInfoId, id).U32(kInfoListPrice, listPrice).U32(kInfoCurPrice, curPrice);
  w.U32(kInfoMemberPrice, memberPrice).U32(kInfoDays, days);
  w.Bytes(kInfoName, name.data(), static_cast<int>(std::min<size_t>(name.size(), kInfoNameSize)));
  w.Bytes(kInfoIntro, intro.data(), static_cast<int>(std::min<size_t>(intro.size(), kInfoIntroSize)));
}

bool MyItemInfo::Read(const MsgReader& reader, int offset) {
  const bool inside = item.Read(reader, offset);
  count = reader.U32(offset + kMyCount);
  expiry = reader.U32(offset + kMyExpiry);
  return inside && reader.Fits(offset, kSize);
}

void MyItemInfo::Write(uint8_t* out) const {
  // The item part goes first because its Write clears its bytes before filling them; the count and
  // expiry are added afterwards.
  item.Write(out);
  MsgWriter(out, kSize).U32(kMyCount, count).U32(kMyExpiry, expiry);
}

// What stands for an item whose picture is missing or unreadable: a framed
// question mark the size of the item pictures, so the square never shows
// empty and a missing file is plain to see.
static QImage MissingItemImage() {
  QImage image(60, 60, QImage::Format_RGB32);
  image.fill(QColor(236, 236, 236));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(110, 110, 110), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(3, 3, 54, 54));
  QFont font;
  font.setFamilies({"DejaVu Sans"});
  font.setPixelSize(36);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(90, 90, 90));
  p.drawText(QRectF(0, 0, 60, 60), Qt::AlignCenter, QStringLiteral("?"));
  p.end();
  return image;
}

// Never returns a null image: a missing file and one that fails to load both give the question
// mark, so callers can draw the result directly.
QImage LoadItemImage(uint32_t itemId) {
  char path[96];
  std::snprintf(path, sizeof path, "lobby/Skins/ShareInHall/Items/Item%u.png", itemId);
  const std::string file = tableskin::GivenFile(path);
  QImage image;
  if (!file.empty()) image.load(QString::fromLocal8Bit(file.c_str()));
  return image.isNull() ? MissingItemImage() : image;
}

INT_PTR OpenItemBuyDialog(const MyItemInfo& item, CWnd* parent) {
  if (g_bItemDlgOpened) {
    ::MessageBox(parent ? parent->GetSafeHwnd() : nullptr, kItemDlgOpenText, kItemDlgOpenCaption, MB_OK);
    return -1;
  }
  // Set before the dialog exists and cleared by its destructor, which runs when `dlg` goes out of
  // scope after DoModal. The item is loaded before DoModal because OnInitDialog builds the
  // description view from it.
  g_bItemDlgOpened = true;
  CItemDlg dlg(parent);
  dlg.LoadItemPicture(item);
  return dlg.DoModal();
}

// ---------------------------------------------------------------- description view

CItemIntroView::CItemIntroView() {
  if (g_pHallSkin) {
    char value[16] = {};
    if (::GetPrivateProfileStringA("ItemDlg", "BKColor", "", value, sizeof value, g_pHallSkin->GetSkinIniPath().c_str()) >
        0) {
      unsigned colour = 0;
      // The hex number is used as a COLORREF without swapping channels, so the lowest byte is red:
      // "0000FF" gives red.
      if (std::sscanf(value, "%X", &colour) == 1) m_background = colour;
    }
  }
  MakeFont(m_font, 14, 7);
}

CItemIntroView::~CItemIntroView() = default;

void CItemIntroView::SetItem(const ItemInfo* item) {
  // The text is copied, so the view does not depend on the item afterwards. The line count is an
  // estimate from the byte length, rounded down: 200 bytes give 12 lines, 127 give 7.
  m_text = item ? item->intro : std::string();
  m_offset = 0;
  m_lines = static_cast<int>(m_text.size()) / kBytesPerLine;
  Layout();
  if (m_hWnd) Invalidate();
}

void CItemIntroView::Layout() {
  // Without a window there is nothing to place; MakeIntroView therefore calls SetItem again after
  // creating it.
  if (!m_hWnd) return;
  if (m_lines <= m_lineLimit) {
    if (m_up && m_up->m_hWnd) m_up->ShowWindow(SW_HIDE);
    if (m_down && m_down->m_hWnd) m_down->ShowWindow(SW_HIDE);
    return;
  }
  const std::string folder = SkinFolder();
  // The buttons are made the first time a text exceeds the limit and are then kept, hidden or
  // shown, for later items.
  if (!m_up) {
    m_up = std::make_unique<CBmpButton>();
    m_up->LoadBMP((folder + "BtnItemInfoUp.bmp").c_str());
    m_up->CreateBtn(this, IDC_INTRO_UP);
  }
  if (!m_down) {
    m_down = std::make_unique<CBmpButton>();
    m_down->LoadBMP((folder + "BtnItemInfoDown.bmp").c_str());
    m_down->CreateBtn(this, IDC_INTRO_DOWN);
  }
  CRect client;
  CWnd::GetClientRect(&client);
  const CRect up = m_up->GetRect(), down = m_down->GetRect();
  m_down->MoveTo(client.Width() - down.Width() - 3, client.Height() - down.Height());
  // The up button sits right above the down button. With both 16 high in a view of height 139,
  // down starts at 123 and up at 106, which leaves one pixel between them.
  m_up->MoveTo(client.Width() - up.Width() - 3, client.Height() - 2 * up.Height() - 1);
  // Matches the offset of 0 that SetItem has just set: at the top only scrolling down is possible.
  m_up->EnableWindow(FALSE);
  m_down->EnableWindow(TRUE);
  m_up->ShowWindow(SW_SHOW);
  m_down->ShowWindow(SW_SHOW);
}

void CItemIntroView::ScrollUp() {
  if (m_down) m_down->EnableWindow(TRUE);
  // Moving up always makes room below, so the down button is enabled first; reaching the top
  // clamps the offset to 0 and disables the up button.
  m_offset -= kIntroLineHeight;
  if (m_offset <= 0) {
    m_offset = 0;
    if (m_up) m_up->EnableWindow(FALSE);
  }
  Invalidate();
}

void CItemIntroView::ScrollDown() {
  if (m_up) m_up->EnableWindow(TRUE);
  m_offset += kIntroLineHeight;
  CRect client;
  CWnd::GetClientRect(&client);
  const int upHeight = m_up ? m_up->GetRect().Height() : 0;
  // The furthest offset leaves room below the text for both buttons plus a margin of 19. With 12
  // lines, buttons 16 high and a view of height 139 it is 168 + 32 + 19 - 139 = 80, so the sixth
  // click goes from 70 to 80 instead of 84.
  const int limit = kIntroLineHeight * m_lines + 2 * upHeight + 19 - client.Height();
  if (m_offset >= limit) {
    m_offset = limit;
    if (m_down) m_down->EnableWindow(FALSE);
  }
  Invalidate();
}

void CItemIntroView::OnDraw(CDC* pDC) {
  CRect client;
  CWnd::GetClientRect(&client);
  CFont* old = pDC->SelectObject(&m_font);
  pDC->SetBkMode(TRANSPARENT);
  pDC->FillSolidRect(&client, m_background);
  // Once the up button has been made, the text area ends above the button pair, so the text does
  // not run under the buttons.
  const int bottom = m_up ? client.Height() - (2 * m_up->GetRect().Height() + 5) : client.Height();
  // A negative top shifts the text up by the scrolled distance while the bottom edge stays in
  // place.
  CRect text(0, -m_offset, client.Width(), bottom);
  pDC->DrawText(CString(m_text.c_str()), &text, DT_WORDBREAK);
  pDC->SelectObject(old);
}

LRESULT CItemIntroView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The scroll buttons are children of this view, so their clicks arrive here and not at the
  // dialog.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    if (LOWORD(wParam) == IDC_INTRO_UP) {
      ScrollUp();
      return 0;
    }
    if (LOWORD(wParam) == IDC_INTRO_DOWN) {
      ScrollDown();
      return 0;
    }
  }
  if (message == WM_MOUSEWHEEL) {
    const UINT keys = LOWORD(wParam);
    if (keys & (MK_SHIFT | MK_CONTROL)) return 0;
    // The wheel distance is the signed high word: 0xFF88 has to become -120, not 65416. Returning
    // 0 keeps the base class from handling the same turn again.
    DoMouseWheel(keys, static_cast<short>(HIWORD(wParam)), CPoint(0, 0));
    return 0;
  }
  return CScrollView::WindowProc(message, wParam, lParam);
}

namespace {

// Creates a description view as a borderless child of `parent` at `rect`.
CItemIntroView* MakeIntroView(CWnd* parent, const RECT& rect, const ItemInfo* item, int lineLimit) {
  auto* view = new CItemIntroView();
  // The limit has to be set before SetItem, because Layout compares the line count with it.
  view->SetLineLimit(lineLimit);
  view->SetItem(item);
  // On failure the view is deleted here and the caller gets null. On success the dialog owns it,
  // and its destructor destroys the window and then the object.
  if (!view->Create(nullptr, nullptr, WS_CHILD, rect, parent, kIntroViewId)) {
    delete view;
    return nullptr;
  }
  view->SetScrollSizes(MM_TEXT, CSize(0, 0));
  view->MoveWindow(&rect);
  view->ShowWindow(SW_SHOW);
  // The first SetItem ran without a window and only stored the text. This one places the scroll
  // buttons, now that the view has its final size.
  view->SetItem(item);
  return view;
}

}  // namespace

// ---------------------------------------------------------------- the buy dialog

CItemDlg::CItemDlg(CWnd* parent) : CMessageHandleDlg(IDD_ITEM_DLG, parent) {
  RegisterTemplates();
  // The buy button shares the OK handler, which is overridden to send the request and does not
  // close the dialog itself.
  OnCommand(IDC_ITEM_BUY, &CItemDlg::OnOK);
  OnCommand(IDC_ITEM_PRESENT, &CItemDlg::OnBtnPresent);
}

CItemDlg::~CItemDlg() {
  if (m_view && m_view->GetSafeHwnd()) m_view->DestroyWindow();
  delete m_view;
  // Lets OpenItemBuyDialog open the next dialog, however this one ended.
  g_bItemDlgOpened = false;
}

void CItemDlg::LoadItemPicture(MyItemInfo item) {
  // Works before and after the window exists: before, it only stores the item and picture for
  // OnInitDialog and OnPaint; after, it also updates the description and repaints.
  m_item = std::move(item);
  if (m_view) m_view->SetItem(&m_item.item);
  m_picture = LoadItemImage(m_item.item.id);
  if (m_hWnd) Invalidate();
}

// Reads "x,y" from the skin's ItemDlg section. A missing or malformed entry gives 0,0, so that
// text or button lands in the top left corner.
POINT CItemDlg::Pos(const char* key) const {
  POINT at{0, 0};
  if (!g_pHallSkin) return at;
  char value[32] = {};
  if (::GetPrivateProfileStringA("ItemDlg", key, "", value, sizeof value, g_pHallSkin->GetSkinIniPath().c_str()) > 0) {
    int x = 0, y = 0;
    if (std::sscanf(value, "%d,%d", &x, &y) == 2) at = POINT{x, y};
  }
  return at;
}

// Unlike Pos, a missing or malformed entry leaves the control where the template put it. The skin
// sets only the position; the control keeps its size.
void CItemDlg::Move(UINT id, const char* key) {
  char value[32] = {};
  if (!g_pHallSkin ||
      ::GetPrivateProfileStringA("ItemDlg", key, "", value, sizeof value, g_pHallSkin->GetSkinIniPath().c_str()) == 0)
    return;
  int x = 0, y = 0;
  CWnd* item = GetDlgItem(static_cast<int>(id));
  if (!item || std::sscanf(value, "%d,%d", &x, &y) != 2) return;
  CRect rect;
  item->GetWindowRect(&rect);
  ScreenToClient(&rect);
  item->MoveWindow(x, y, rect.Width(), rect.Height());
}

BOOL CItemDlg::OnInitDialog() {
  // Everything below needs the skin. Without it the set-up ends here, with no description view, no
  // buttons and no replies registered.
  if (!g_pHallSkin) return TRUE;
  LoadPicForBK(CString((SkinFolder() + "NewItemBackGround.bmp").c_str()), 1);
  CRect size(0, 0, kItemDlgWidth, kItemDlgHeight);
  SetDlgSize(size);
  MoveWindow(0, 0, kItemDlgWidth, kItemDlgHeight);
  CMessageHandleDlg::OnInitDialog();
  HideMax();
  MoveBtnMinToBtnMax();

  RECT view{0, 0, 0, 0};
  char value[32] = {};
  if (::GetPrivateProfileStringA("ItemDlg", "rcView", "", value, sizeof value, g_pHallSkin->GetSkinIniPath().c_str()) > 0) {
    int l = 0, t = 0, r = 0, b = 0;
    if (std::sscanf(value, "%d,%d,%d,%d", &l, &t, &r, &b) == 4) view = RECT{l, t, r, b};
  }
  // With a limit of 11 the scroll buttons appear from 12 estimated lines, that is from 192 bytes
  // of text.
  m_view = MakeIntroView(this, view, &m_item.item, 11);

  const std::pair<UINT, const char*> moves[] = {
      {1062, "staticType"},         {1079, "staticName"},       {1080, "staticNum"},
      {1081, "staticPrice"},        {1088, "staticCurPrice"},   {1082, "staticMemPrice"},
      {2039, "staticValidatedate"}, {1085, "staticSenPassword"}, {IDC_ITEM_PASSWORD, "editPwd"},
      {IDC_ITEM_COUNT, "editNumber"}};
  for (const auto& [id, key] : moves) Move(id, key);

  const std::string folder = SkinFolder();
  m_btnBuy.LoadBMP((folder + "BtnBuy.bmp").c_str());
  m_btnBuy.CreateBtn(this, IDC_ITEM_BUY);
  const POINT buy = Pos("btnBuy");
  m_btnBuy.MoveTo(buy.x, buy.y);
  m_btnBuy.ShowWindow(SW_SHOW);
  m_btnPresent.LoadBMP((folder + "BtnPresent.bmp").c_str());
  m_btnPresent.CreateBtn(this, IDC_ITEM_PRESENT);
  const POINT present = Pos("btnPresent");
  m_btnPresent.MoveTo(present.x, present.y);
  m_btnPresent.ShowWindow(SW_SHOW);

  // UpdateData(FALSE) copies the members into the edits, so the default count of 1 must be set
  // before it.
  m_count = "1";
  UpdateData(FALSE);
  MakeFont(m_font, 12, 6);
  // A request goes through the room connection if there is one and through g_pCharServerConnection
  // otherwise, and either id of a pair is accepted as its answer. All four must be registered for
  // OnMessage to serve both routes.
  RegisterMessage(MSG_RS_ITEM_BUY_ACK);
  RegisterMessage(MSG_CS_ITEM_BUY_ACK);
  RegisterMessage(MSG_RS_ITEM_PRESENT_ACK);
  RegisterMessage(MSG_CS_ITEM_PRESENT_ACK);
  return TRUE;
}

void CItemDlg::DoDataExchange(CDataExchange* pDX) {
  // The edits are bound to their members first; CheckInput relies on that when it sets the focus.
  DDX_Control(pDX, IDC_ITEM_COUNT, m_countEdit);
  DDX_Control(pDX, IDC_ITEM_PASSWORD, m_passwordEdit);
  DDX_Text(pDX, IDC_ITEM_COUNT, m_count);
  DDX_Text(pDX, IDC_ITEM_PASSWORD, m_password);
}

void CItemDlg::OnPaint() {
  CPaintDC dc(this);
  if (!m_picture.isNull()) {
    const POINT at = Pos("ImgPos");
    if (QPainter* p = dc.Painter()) p->drawImage(at.x, at.y, m_picture);
  }
  CFont* old = dc.SelectObject(&m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  const ItemInfo& item = m_item.item;
  DrawAt(dc, Pos("textTypePos"), "道具");
  DrawAt(dc, Pos("textNamePosLeft"), item.name);
  DrawAt(dc, Pos("textNamePos"), item.name);
  const POINT price = Pos("textPricePos");
  DrawAt(dc, price, ItemPriceText(item.listPrice));
  // A row of dashes drawn 5 pixels to the left and 1 down strikes out the list price.
  DrawAt(dc, POINT{price.x - 5, price.y + 1}, "---------");
  DrawAt(dc, Pos("textCurPricePos"), ItemPriceText(item.curPrice));
  dc.SetTextColor(RGB(255, 0, 0));
  DrawAt(dc, Pos("textMenPricePos"), ItemPriceText(item.memberPrice));
  dc.SetTextColor(RGB(0, 0, 0));
  DrawAt(dc, Pos("textValidDatePos"), ItemDaysText(item.days));
  DrawAt(dc, Pos("textSubmitPos1"), "购买该物品需要保险箱里的银两支");
  DrawAt(dc, Pos("textSubmitPos2"), "付，购买之前请在保险箱内存入足");
  DrawAt(dc, Pos("textSubmitPos3"), "够的银两。");
  dc.SelectObject(old);
}

BOOL CItemDlg::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

std::string CItemDlg::GetPasswordDigest(const std::string& password) {
  std::string lower = password;
  // Lower-casing makes the digest independent of case: "AbC1" and "abc1" give the same 32 hex
  // digits. The cast to unsigned char is needed because tolower is undefined for negative values,
  // which bytes above 127 can be.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return MD5(lower).toString();
}

bool CItemDlg::CheckInput() {
  // Fetches the edits into m_count and m_password, which the callers use afterwards. Each refusal
  // names the problem and puts the focus into the field concerned.
  UpdateData(TRUE);
  if (m_count.IsEmpty()) {
    MessageBox("请输入需要购买的道具数量。");
    m_countEdit.SetFocus();
    return false;
  }
  // Only the length is checked here, which caps the number at 99. "0" and "00" pass, and the
  // callers drop them after atoi without sending anything.
  if (m_count.GetLength() > 2) {
    MessageBox("请输入正确的数量（1~99）。");
    m_count = "";
    UpdateData(FALSE);
    m_countEdit.SetFocus();
    return false;
  }
  if (m_password.IsEmpty()) {
    MessageBox("请输入二级密码，若没有设置二级密码，请输入登录密码。");
    m_passwordEdit.SetFocus();
    return false;
  }
  if (m_password.GetLength() > kMaxPassword) {
    MessageBox("密码长度过长，请确认后重新输入。");
    m_password = "";
    UpdateData(FALSE);
    m_passwordEdit.SetFocus();
    return false;
  }
  return true;
}

void CItemDlg::OnOK() {
  if (!CheckInput()) return;
  // The extra byte keeps a closing zero after the 32 digits.
  BYTE digest[kDigestSize + 1] = {};
  const std::string text = GetPasswordDigest(std::string(m_password));
  std::memcpy(digest, text.data(), std::min<size_t>(text.size(), kDigestSize));
  const int count = std::atoi(m_count);
  if (count <= 0) return;
  // Kept for OnMessage, which reports the number actually requested to the item view.
  m_countSent = static_cast<uint32_t>(count);
  // Announced before sending, since OnMessage passes over any reply that TakeReply does not know
  // as expected.
  ExpectReply({MSG_CS_ITEM_BUY_ACK, MSG_RS_ITEM_BUY_ACK});
  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
  if (room) {
    room->SendItemBuy(m_item.item.id, m_countSent, digest);
  } else if (g_pCharServerConnection) {
    // Aligned because it is passed on as a msg_header. The fields written here start at byte 4,
    // behind the header.
    alignas(4) BYTE msg[kBuySize] = {};
    MsgWriter(msg, kBuySize).U32(kReqItem, m_item.item.id).U32(kReqCount, m_countSent).Bytes(kReqDigest, digest, kDigestSize);
    g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(msg), MSG_CS_ITEM_BUY, kBuySize);
    std::memset(msg, 0, sizeof msg);
  }
  std::memset(digest, 0, sizeof digest);
  BeginWait(nullptr, 0);
  // Has to come after BeginWait: a reply with result 4 sets m_focusPassword, and the end of the
  // wait would take the focus away again.
  FocusAfterWait();
}

void CItemDlg::OnBtnPresent() {
  if (!CheckInput()) return;
  const uint32_t id = m_item.item.id;
  // For roses and eggs the user must first agree that a gift made here only adds to the receiver's
  // items and leaves their charm value as it is. Cancel ends the gift before a receiver is asked
  // for.
  if (id == kRoseItem || id == kEggItem) {
    const std::string text = id == kRoseItem ? "温馨提示：此处赠送只能增加对方道具箱中玫瑰花道具的数量，\n"
                                               "赠送后不改变对方的魅力值，您确定要赠送玫瑰花道具吗？"
                                             : "温馨提示：此处赠送只能增加对方道具箱中鸡蛋道具的数量，\n"
                                               "赠送后不改变对方的魅力值，您确定要赠送鸡蛋道具吗？";
    if (MessageBox(text.c_str(), nullptr, MB_OKCANCEL) == IDCANCEL) return;
  }
  CMyAskUserIdDlg ask(this);
  ask.DoModal();
  // The receiver dialog lives on this stack frame, so its m_confirmed and m_userId can still be
  // read after its window has closed.
  if (!ask.m_confirmed) return;
  BYTE digest[kDigestSize + 1] = {};
  const std::string text = GetPasswordDigest(std::string(m_password));
  std::memcpy(digest, text.data(), std::min<size_t>(text.size(), kDigestSize));
  const int count = std::atoi(m_count);
  if (count <= 0) return;
  m_countSent = static_cast<uint32_t>(count);
  ExpectReply({MSG_CS_ITEM_PRESENT_ACK, MSG_RS_ITEM_PRESENT_ACK});
  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
  if (room) {
    room->SendItemPresent(id, m_countSent, digest, ask.m_userId);
  } else if (g_pCharServerConnection) {
    alignas(4) BYTE msg[kPresentSize] = {};
    MsgWriter(msg, kPresentSize)
        .U32(kReqItem, id)
        .U32(kReqCount, m_countSent)
        .Bytes(kReqDigest, digest, kDigestSize)
        .U32(kReqReceiver, ask.m_userId);
    g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(msg), MSG_CS_ITEM_PRESENT, kPresentSize);
    std::memset(msg, 0, sizeof msg);
  }
  std::memset(digest, 0, sizeof digest);
  BeginWait(nullptr, 0);
  FocusAfterWait();
}

void CItemDlg::FocusAfterWait() {
  // The flag works once and is only used up while the dialog still has a window.
  if (!m_focusPassword || !GetSafeHwnd()) return;
  m_focusPassword = false;
  m_passwordEdit.SetFocus();
}

BOOL CItemDlg::OnMessage(msg_header* msg, int size, int, int) {
  // A reply too short for its result is taken without effect.
  const MsgReader reader(msg, size);
  if (!reader.Fits(kReplyResult, 1)) return TRUE;
  const uint8_t result = reader.U8(kReplyResult);
  const uint16_t id = reader.Id();
  if (!GetSafeHwnd()) return TRUE;
  // Only the answer to this dialog's own buy or present, and only once.
  if (!TakeReply(id)) return FALSE;
  // The countdown and the wait end before the message boxes below, which stay open until the user
  // answers them.
  if (CCommonWaitDlg* wait = GetWaitDlg(); wait && wait->GetSafeHwnd()) wait->KillTimer(kWaitCountdownTimer);
  EndWait();
  const bool buy = id == MSG_CS_ITEM_BUY_ACK || id == MSG_RS_ITEM_BUY_ACK;
  switch (result) {
    case 1:
      MessageBox(buy ? kBuyOk : kPresentOk);
      // Only a purchase changes the user's own items; a gift goes to the receiver, so the view is
      // not refreshed for it.
      if (buy && g_pHallGlobal)
        g_pHallGlobal->RefreshMyItemView(static_cast<int>(m_item.item.id), static_cast<int>(m_countSent),
                                         static_cast<int>(m_item.item.days));
      // Only result 1 closes the dialog. After the others it stays open, and the user can correct
      // the input and send again.
      EndDialog(IDOK);
      break;
    case 3:
      MessageBox(kNoSilver);
      break;
    case 4:
      MessageBox(kWrongPassword);
      // Member and edit are both emptied, so the old password cannot come back through a later
      // UpdateData.
      m_password = "";
      SetDlgItemText(IDC_ITEM_PASSWORD, "");
      m_passwordEdit.SetFocus();
      // Ending the wait gives the focus back to where it was: set it again then.
      m_focusPassword = true;
      break;
    case 5:
      MessageBox(kNoReceiver);
      break;
    default:
      MessageBox(kSystemFault);
      break;
  }
  return TRUE;
}

// ---------------------------------------------------------------- the hover pop-up

CItemInfoDlg::CItemInfoDlg(CWnd* parent) : CBaseHallDialog(IDD_ITEM_INFO, parent) { RegisterTemplates(); }

CItemInfoDlg::~CItemInfoDlg() {
  if (m_view && m_view->GetSafeHwnd()) m_view->DestroyWindow();
  delete m_view;
}

void CItemInfoDlg::SetItem(const ItemInfo& item) {
  // May run before the pop-up has a window: the item is stored here, and OnInitDialog builds the
  // description from it later.
  m_item = item;
  m_picture = LoadItemImage(item.id);
  if (m_view) m_view->SetItem(&m_item);
}

BOOL CItemInfoDlg::OnInitDialog() {
  LoadPicForBK(CString((SkinFolder() + "ItemInfo.bmp").c_str()), 1);
  CRect size(0, 0, kInfoDlgWidth, kInfoDlgHeight);
  SetDlgSize(size);
  CBaseHallDialog::OnInitDialog();
  // The limit of 7 lines brings the scroll buttons from 128 bytes of text on.
  m_view = MakeIntroView(this, RECT{8, 211, 132, 350}, &m_item, 7);
  if (GetSafeMinBtnHwnd() && GetSafeMaxBtnHwnd()) {
    HideMax();
    MoveBtnMinToBtnMax();
  }
  SetSizeMaxBtn(0);
  MakeFont(m_font, 12, 6);
  return TRUE;
}

void CItemInfoDlg::OnPaint() {
  CPaintDC dc(this);
  if (!m_picture.isNull())
    if (QPainter* p = dc.Painter()) p->drawImage(35, 13, m_picture);
  CFont* old = dc.SelectObject(&m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  DrawAt(dc, POINT{53, 90}, m_item.name);
  DrawAt(dc, POINT{70, 114}, ItemPriceText(m_item.listPrice));
  DrawAt(dc, POINT{70, 134}, ItemPriceText(m_item.curPrice));
  dc.SetTextColor(RGB(255, 0, 0));
  DrawAt(dc, POINT{70, 152}, ItemPriceText(m_item.memberPrice));
  dc.SetTextColor(RGB(0, 0, 0));
  DrawAt(dc, POINT{70, 168}, ItemDaysText(m_item.days));
  DrawAt(dc, POINT{10, 188}, m_item.name);
  dc.SelectObject(old);
}

// ---------------------------------------------------------------- the item button

CItemInfoBtn::CItemInfoBtn() : m_popup(nullptr) {}

CItemInfoBtn::~CItemInfoBtn() {
  if (m_popup.GetSafeHwnd()) m_popup.DestroyWindow();
}

void CItemInfoBtn::LoadItemPicture(const ItemInfo& item) { m_popup.SetItem(item); }

void CItemInfoBtn::OnMouseMove(UINT nFlags, CPoint point) {
  CBmpButton::OnMouseMove(nFlags, point);
  OnTrackMouse(nFlags, point);
}

void CItemInfoBtn::OnTrackMouse(UINT, CPoint point) {
  m_current = point;
  // Only a real change of position counts. Setting a running timer again restarts it, so the
  // pop-up appears 500 ms after the pointer last moved. m_mayShow is false while the pop-up is up,
  // which keeps moves from starting the cycle again.
  if (m_current != m_previous && m_mayShow) {
    SetTimer(kHoverLeaveTimer, 20, nullptr);
    SetTimer(kHoverShowTimer, 500, nullptr);
  }
  m_previous = m_current;
}

BOOL CItemInfoBtn::IsMouseOut(CWnd* wnd) {
  // A missing window counts as left, so the timers never wait for a pop-up that was not created.
  // Cursor and rectangle are both in screen coordinates.
  if (!wnd || !wnd->GetSafeHwnd()) return TRUE;
  POINT cursor{0, 0};
  ::GetCursorPos(&cursor);
  CRect rect;
  wnd->GetWindowRect(&rect);
  return rect.PtInRect(cursor) ? FALSE : TRUE;
}

void CItemInfoBtn::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case kHoverShowTimer: {
      // The window is created at the first hover and reused from then on. The offset of 177 is
      // half the pop-up's height of 354, so its middle is level with the button's top edge.
      if (!m_popup.GetSafeHwnd()) {
        m_popup.Create(IDD_ITEM_INFO, this);
        CRect button;
        GetWindowRect(&button);
        m_popup.MoveWindow(button.right + 5, button.top - 177, kInfoDlgWidth, kInfoDlgHeight);
      }
      m_popup.ShowWindow(SW_SHOW);
      m_mayShow = false;
      KillTimer(kHoverShowTimer);
      break;
    }
    case kHoverLeaveTimer:
      // Polled every 20 ms. Leaving within the first 500 ms cancels the pending pop-up; if its
      // window exists, the hide timer gives the user 500 ms to move across into it.
      if (IsMouseOut(this)) {
        KillTimer(kHoverLeaveTimer);
        KillTimer(kHoverShowTimer);
        if (m_popup.GetSafeHwnd()) SetTimer(kHoverHideTimer, 500, nullptr);
      }
      break;
    case kHoverHideTimer:
      // With the pointer inside the pop-up, it stays open and the inside timer watches for the
      // pointer to leave; otherwise it is hidden and may be shown again. Either way this timer
      // fires once.
      if (!IsMouseOut(&m_popup)) {
        SetTimer(kHoverInsideTimer, 20, nullptr);
      } else {
        if (m_popup.GetSafeHwnd()) m_popup.ShowWindow(SW_HIDE);
        m_mayShow = true;
      }
      KillTimer(kHoverHideTimer);
      break;
    case kHoverInsideTimer:
      if (IsMouseOut(&m_popup)) {
        if (m_popup.GetSafeHwnd()) m_popup.ShowWindow(SW_HIDE);
        m_mayShow = true;
        KillTimer(kHoverInsideTimer);
      }
      break;
    default:
      CBmpButton::OnTimer(nIDEvent);
  }
}

// ---------------------------------------------------------------- the receiver dialog

CMyAskUserIdDlg::CMyAskUserIdDlg(CWnd* parent) : CBaseHallDialog(IDD_ASK_USER_ID, parent) { RegisterTemplates(); }

CMyAskUserIdDlg::~CMyAskUserIdDlg() = default;

BOOL CMyAskUserIdDlg::OnInitDialog() {
  CRect size(0, 0, 300, 150);
  SetDlgSize(size);
  MoveWindow(0, 0, 300, 150);
  CBaseHallDialog::OnInitDialog();
  HideMax();
  HideMin();
  return TRUE;
}

BOOL CMyAskUserIdDlg::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

void CMyAskUserIdDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  // Dragged by its caption band.
  if (point.y <= m_rcTitle.Height()) {
    // Reporting the press as one on the caption lets the window manager start its normal move.
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
    return;
  }
  CBaseHallDialog::OnLButtonDown(nFlags, point);
}

void CMyAskUserIdDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_ASK_ID_FIRST, m_first);
  DDX_Text(pDX, IDC_ASK_ID_SECOND, m_second);
}

void CMyAskUserIdDlg::OnOK() {
  UpdateData(TRUE);
  if (m_first.IsEmpty() || m_second.IsEmpty()) {
    MessageBox("  ID号不能为空!  ");
    return;
  }
  // The two entries are compared as text, so "0123" and "123" count as different although they are
  // the same number.
  if (m_first != m_second) {
    MessageBox("两次输入的ID号不一致，请重新输入.");
    return;
  }
  // Both results are stored before the dialog closes, because OnBtnPresent reads them as soon as
  // DoModal returns.
  m_confirmed = TRUE;
  m_userId = static_cast<uint32_t>(std::strtoul(m_second, nullptr, 10));
  CDialog::OnOK();
}

void CMyAskUserIdDlg::OnCancel() {
  m_confirmed = FALSE;
  CDialog::OnCancel();
}
