/*
 * Builds and runs the large room's gift pane on top of the shared chooser. Initialisation restores
 * the room's last choice, creates the grid for that kind, lays the pane out and then selects the
 * gift. OnGive runs the shared checks, starts the pause, sends the gift and stores the choice
 * again. The account mode decides which of the overlapping controls in the last row are shown and
 * which of their clicks have an effect. The room id has to be set before the window is made, since
 * the settings are read and written by it.
 */
#include "plugins/chatroom/GiftSelectDlg.h"

#include <algorithm>
#include <ctime>

#include "include/hostadd/IMBase.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/RoomSettingsRecord.h"
#include "plugins/chatroom/TextChatDlg.h"

namespace IMPTPChat {

namespace {

constexpr COLORREF kLinkColour = RGB(0, 118, 236);
constexpr const char* kHint = "对麦上的人刷礼物,中奖机会更大!!!";

// Below the grid: six rows of labels, the left column the captions.
constexpr int kGridTop = 23;
constexpr int kRowCount = 6;
constexpr int kRowStep = 20;
constexpr int kValueLeft = 42;

const GiftChooserIds kIds = {{IDC_GIFT_KIND1, IDC_GIFT_KIND2, IDC_GIFT_KIND3},
                             IDC_GIFT_RECEIVER,
                             IDC_GIFT_NAME,
                             IDC_GIFT_PRICE,
                             IDC_GIFT_MONEY,
                             IDC_GIFT_RECEIVED,
                             IDC_GIFT_COUNT,
                             IDC_GIFT_GIVE,
                             IDC_GIFT_RECEIVED_CAPTION,
                             WM_GIFT_SETRECEIVER};

// Template rows are given in pixels of the pane's usual size and kept in
// dialog units, as the template table wants them.
int Du(int px) { return (px * 2 + 1) / 3; }
DlgItemTemplate Item(UINT id, const char* cls, const char* text, int x, int y, int cx, int cy, DWORD style = 0,
                     bool hidden = false) {
  return {static_cast<int>(id), cls, text, Du(x), Du(y), Du(cx), Du(cy), style, 0, hidden};
}

}  // namespace

const DlgTemplate& GiftSelectTemplate() {
  // Built once on first use. Only the kind buttons keep these positions: Layout moves the other
  // controls, which start to the right of the 200 pixel pane, into rows under the grid.
  static const DlgTemplate t = [] {
    DlgTemplate d;
    d.id = IDD_GIFTSELECT;
    d.cx = Du(200);
    d.cy = Du(295);
    d.style = WS_CHILD | WS_CLIPCHILDREN;
    d.fontFace = "宋体";
    d.pointSize = 9;
    const DWORD label = SS_LEFT;
    const int cx = 206, vx = 244;
    d.items = {
        Item(IDC_GIFT_KIND1, "Button", "情感", 2, 0, 50, 17, BS_PUSHBUTTON),
        Item(IDC_GIFT_KIND2, "Button", "财富", 54, 0, 50, 17, BS_PUSHBUTTON),
        Item(IDC_GIFT_KIND3, "Button", "礼物", 106, 0, 50, 17, BS_PUSHBUTTON),
        Item(IDC_GIFT_RECEIVER_CAPTION, "Static", "赠给:", cx, 26, 36, 14, label),
        Item(IDC_GIFT_RECEIVER, "Static", "", vx, 26, 170, 14, label),
        Item(IDC_GIFT_NAME_CAPTION, "Static", "礼物:", cx, 46, 36, 14, label),
        Item(IDC_GIFT_NAME, "Static", "", vx, 46, 170, 14, label),
        Item(IDC_GIFT_COUNT_CAPTION, "Static", "数量:", cx, 68, 36, 14, label),
        Item(IDC_GIFT_COUNT, "Edit", "", vx, 64, 60, 20, ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER),
        Item(IDC_GIFT_GIVE, "Button", "赠送", 314, 63, 60, 22, BS_PUSHBUTTON),
        Item(IDC_GIFT_PRICE_CAPTION, "Static", "价格:", cx, 92, 36, 14, label),
        Item(IDC_GIFT_PRICE, "Static", "", vx, 92, 170, 14, label),
        Item(IDC_GIFT_MONEY_CAPTION, "Static", "拥有:", cx, 114, 36, 14, label),
        Item(IDC_GIFT_MONEY, "Static", "", vx, 114, 170, 14, label),
        Item(IDC_GIFT_RECEIVED_CAPTION, "Static", "礼金:", cx, 136, 36, 14, label),
        Item(IDC_GIFT_RECEIVED, "Static", "", vx, 136, 90, 14, label),
        Item(IDC_GIFT_EXCHANGE, "Button", "兑换礼金", 336, 133, 64, 20, BS_PUSHBUTTON),
        Item(IDC_GIFT_APPLY, "Button", "非签约歌手，立即申请", vx, 133, 150, 20, BS_PUSHBUTTON),
    };
    return d;
  }();
  return t;
}

// The base receives m_AllGift before that member is constructed, so the base constructor may keep
// the reference but must not use the grid.
CGiftSelectDlg::CGiftSelectDlg() : CGiftChooserBase(IDD_GIFTSELECT, kIds, m_AllGift) {
  OnCommand(IDC_GIFT_GIVE, &CGiftSelectDlg::OnGive);
  OnCommand(IDC_GIFT_EXCHANGE, &CGiftSelectDlg::OnExchange);
  OnCommand(IDC_GIFT_APPLY, &CGiftSelectDlg::OnApply);
}

CGiftSelectDlg::~CGiftSelectDlg() {
  // Destroyed here, while the grid and the buttons still exist and virtual calls still reach this
  // class; the members go after this body.
  if (GetSafeHwnd()) DestroyWindow();
}

const DlgTemplate& CGiftSelectDlg::Template() const { return GiftSelectTemplate(); }

CString CGiftSelectDlg::GiftNameOf(int index) const { return GetHostListText(index); }

CString CGiftSelectDlg::ReceiverText(const CString& name, DWORD uin) const {
  CString text;
  text.Format("%s(%d)", name.GetString(), static_cast<int>(uin));
  return text;
}

BOOL CGiftSelectDlg::OnInitDialog() {
  CGiftChooserBase::OnInitDialog();
  for (CNormalBitmapButtonEx* link : {&m_btnExchange, &m_btnApply}) {
    link->SubclassDlgItem(link == &m_btnExchange ? IDC_GIFT_EXCHANGE : IDC_GIFT_APPLY, this);
    link->LoadButtonBitmap(&CIMImageLink::m_TabResource.m_BackPic, true);
    link->SetTextColor(kLinkColour, true);
    link->SetUnderline(true);
  }
  IMBase* host = IMBase::GetIMInstance();
  ShowReceived(host ? host->GetMyReceived() : 0);

  // The last choice in this room.
  m_nCount = 1;
  int position = 0;
  if (g_pPlugin) {
    RoomSettingsRecord record;
    // Read before the grid is created, because the stored kind decides which image list the grid
    // gets.
    g_pPlugin->GetRoomSettings(m_dwRoomId, &record);
    const DWORD index = record.giftChoice;
    // A stored index that names no gift starts at the first gift.
    if (index < static_cast<DWORD>(kGiftCount)) {
      // Index 17 gives kind 2 and position 7, the reverse of GiftIndexOf.
      m_byKind = static_cast<BYTE>(index / kGiftsPerKind + 1);
      position = static_cast<int>(index % kGiftsPerKind);
    } else {
      m_byKind = 1;
    }
    m_nCount = record.giftCount > 999 ? 999 : record.giftCount;
  }
  RedrawKinds();
  // Layout returns at once while the grid has no window, so the grid is created before the first
  // layout.
  m_AllGift.Create(this, KindImages(m_byKind));
  CRect client;
  GetClientRect(&client);
  Layout(client.Width(), client.Height());
  m_AllGift.ShowWindow(SW_SHOW);
  // Needs the restored kind in m_byKind, as a position alone does not say which of the thirty
  // gifts is meant.
  OnSelectPosition(position);
  SetMode(1);
  CString count;
  count.Format("%u", m_nCount);
  SetDlgItemText(IDC_GIFT_COUNT, count);
  return TRUE;
}

void CGiftSelectDlg::OnSize(UINT nType, int cx, int cy) {
  CGiftChooserBase::OnSize(nType, cx, cy);
  Layout(cx, cy);
}

void CGiftSelectDlg::Layout(int cx, int cy) {
  // Size messages can arrive before OnInitDialog has created the grid.
  if (!m_AllGift.GetSafeHwnd()) return;
  // The grid at its place above, as wide as the pane allows; the rows of
  // labels, the count with the give button and the balances below it. A
  // pane too low for both keeps the rows and lets the grid scroll.
  const CSize picture = GiftPictureSize(KindImages(0));
  // Five cells, each a picture plus 6 pixels of padding; this has to agree with the grid's column
  // count and kCellPadding.
  const int gridWidth = std::min(5 * picture.cx + 30, std::max(cx - 2, 0));
  const int rowsHeight = kRowCount * kRowStep + 4;
  // Two rows of pictures at most, less when the pane is low. With pictures 40 high, a pane of 295
  // gives min(98, 148) = 98, while a pane of 200 leaves 200 - 23 - 124 = 53 and the grid scrolls.
  const int gridHeight = std::max(0, std::min(2 * picture.cy + 18, cy - kGridTop - rowsHeight));
  m_AllGift.MoveWindow(1, kGridTop, gridWidth, gridHeight);
  // PaintBackground draws the frame around the grid from this size, so it has to follow each move.
  m_GridSize = CSize(gridWidth, gridHeight);
  int y = kGridTop + gridHeight + 6;
  const auto place = [this](UINT id, int x, int top, int w, int h) {
    // Widths can turn negative in a narrow pane: at 100 pixels the received label would get 54 -
    // 70 = -16, which becomes 0.
    if (CWnd* item = GetDlgItem(static_cast<int>(id))) item->MoveWindow(x, top, std::max(w, 0), h);
  };
  const int valueWidth = cx - kValueLeft - 4;
  const UINT rows[kRowCount][2] = {{IDC_GIFT_RECEIVER_CAPTION, IDC_GIFT_RECEIVER},
                                   {IDC_GIFT_NAME_CAPTION, IDC_GIFT_NAME},
                                   {IDC_GIFT_COUNT_CAPTION, IDC_GIFT_COUNT},
                                   {IDC_GIFT_PRICE_CAPTION, IDC_GIFT_PRICE},
                                   {IDC_GIFT_MONEY_CAPTION, IDC_GIFT_MONEY},
                                   {IDC_GIFT_RECEIVED_CAPTION, IDC_GIFT_RECEIVED}};
  for (const auto& row : rows) {
    place(row[0], 4, y, kValueLeft - 6, 14);
    if (row[1] == IDC_GIFT_COUNT) {
      place(IDC_GIFT_COUNT, kValueLeft, y - 3, 56, 19);
      place(IDC_GIFT_GIVE, cx - 64, y - 4, 60, 21);
    } else if (row[1] == IDC_GIFT_RECEIVED) {
      place(IDC_GIFT_RECEIVED, kValueLeft, y, valueWidth - 70, 14);
      place(IDC_GIFT_EXCHANGE, cx - 68, y - 3, 64, 19);
      // Lies over the received label and the exchange button on purpose; SetMode shows either this
      // button or those two.
      place(IDC_GIFT_APPLY, kValueLeft, y - 3, valueWidth, 19);
    } else {
      place(row[1], kValueLeft, y, valueWidth, 14);
    }
    y += kRowStep;
  }
  Invalidate();
}

void CGiftSelectDlg::PaintBackground(CDC* pDC, const CRect& client) {
  CIMImageHelper tab(&CIMImageLink::m_TabResource.m_BackPic);
  if (tab.GetWidth() > 0) {
    tab.StretchBlt(pDC, 0, 0, client.Width(), client.Height());
  } else {
    pDC->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  }
  CIMImage& frame = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_ROOM_UINT_FRAME];
  CIMImageHelper picture(&frame);
  // The frame starts 6 pixels above the grid, which begins at kGridTop, and ends 2 pixels below
  // it.
  if (picture.GetWidth() > 0)
    picture.MarginsBlt(pDC, CRect(0, 17, m_GridSize.cx + 6, m_GridSize.cy + 25), frame.GetSkinRect(),
                       frame.GetSkinMargins());
}

void CGiftSelectDlg::ShowBalance(uint64_t money, uint64_t received) {
  ShowMoney(money);
  ShowReceived(received);
}

void CGiftSelectDlg::SetMode(BYTE state) {
  // Stored before any button changes, because OnApply and OnExchange test the mode and not what is
  // visible.
  m_byMode = state;
  const auto show = [this](UINT id, bool visible) {
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->ShowWindow(visible ? SW_SHOW : SW_HIDE);
  };
  if (state == 1) {
    IRoomWindow* room = Room();
    const WORD flags = room ? room->GetMyMemberFlags() : 0;
    // With this flag set the three controls stay as they were, although the mode is already 1.
    if (flags & 8) return;
    show(IDC_GIFT_APPLY, true);
    show(IDC_GIFT_RECEIVED, false);
    show(IDC_GIFT_EXCHANGE, false);
  } else if (state == 0 || state == 2) {
    show(IDC_GIFT_APPLY, false);
    show(IDC_GIFT_RECEIVED, true);
    show(IDC_GIFT_EXCHANGE, true);
  }
}

void CGiftSelectDlg::OnApply() {
  if (m_byMode != 1) return;
  if (IMBase* host = IMBase::GetIMInstance()) host->OpenURL(GetServicePageAddress("/coowork/index-2.htm"));
}

void CGiftSelectDlg::OnExchange() {
  // Mode 0 shows the same button, but only mode 2 opens the page.
  if (m_byMode != 2) return;
  if (IMBase* host = IMBase::GetIMInstance()) host->OpenUserWebPage(2);
}

void CGiftSelectDlg::OnGive() {
  // A failed check skips the hint, the pause and the sending, but the choice is still saved below.
  if (CheckGive("提示", "你的%s不够支付礼物")) {
    IRoomWindow* room = Room();
    // Once per pane: giving to the microphone holders wins more often.
    if (!m_bHinted && (!room || room->GetRoomType() != ROOM_TYPE_LARGE || !room->IsOnFirstMics(m_dwReceiver))) {
      m_bHinted = true;
      if (CTextChatDlg* pane = room ? room->GetTextChatPane() : nullptr)
        PostNoticeLine(CString(kHint), &pane->m_PublicLog, static_cast<int64_t>(std::time(nullptr)));
    }
    // Disabled before sending, so a second click cannot send another gift until OnTimer enables
    // the button again. That happens whatever SendGift returns.
    if (CWnd* give = GetDlgItem(IDC_GIFT_GIVE)) give->EnableWindow(FALSE);
    SetTimer(TIMER_GIVE_COOLDOWN, kGiveCooldownMs);
    // The server's notice carries what is left: nothing is taken here.
    SendGift();
  }
  SaveChoice();
}

void CGiftSelectDlg::SaveChoice() {
  if (g_pPlugin == nullptr) return;
  RoomSettingsRecord record;
  // Read first and then changed, so that the room's other settings survive the save.
  g_pPlugin->GetRoomSettings(m_dwRoomId, &record);
  // No selection, -1, is stored as the largest DWORD, which OnInitDialog treats as naming no gift
  // and replaces with the first one.
  record.giftChoice = static_cast<DWORD>(m_nSelected);
  record.giftCount = m_nCount;
  g_pPlugin->SaveRoomSettings(m_dwRoomId, record);
}

void CGiftSelectDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_GIVE_COOLDOWN) {
    CGiftChooserBase::OnTimer(nIDEvent);
    return;
  }
  // The timer would repeat; stopping it makes the pause happen once for each gift.
  KillTimer(TIMER_GIVE_COOLDOWN);
  if (CWnd* give = GetDlgItem(IDC_GIFT_GIVE)) give->EnableWindow(TRUE);
}

BOOL CGiftSelectDlg::PreTranslateMessage(MSG* pMsg) {
  // Swallowed for whichever control has the focus, the count edit included, so Return does not
  // give a gift and Escape does not reach the dialog.
  if (pMsg->message == WM_KEYDOWN &&
      (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_F5))
    return TRUE;
  return CGiftChooserBase::PreTranslateMessage(pMsg);
}

}  // namespace IMPTPChat
