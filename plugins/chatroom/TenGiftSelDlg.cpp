/*
 * Runs the gift pane of a ten-person room on top of CGiftChooserBase, to which it supplies control
 * ids, template, gift names and grid. OnInitDialog fills the controls, makes the grid and then
 * lays everything out through OnSize. A gift goes round in two halves: OnGive sends it and leaves
 * the button disabled, and ChargeGift later takes the price from the host's money and can enable
 * the button again. OnGiftShown books the own user's earnings in the host as pictures appear.
 */
#include "plugins/chatroom/TenGiftSelDlg.h"

#include <algorithm>

#include "include/hostadd/IMBase.h"
#include "libs/chatroom/ChatRoomCodes.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/TextChatDlg.h"

namespace IMPTPChat {

namespace {

constexpr COLORREF kLinkColour = RGB(0, 118, 236);
// The own user keeps 70 per cent of a gift's value, a member with flags
// exactly 8 another 5 per cent of every gift shown.
constexpr double kReceiverShare = 0.7;
constexpr double kFlaggedShare = 0.05;
constexpr WORD kSharingFlags = 8;
// The bottom of the pane under the grid: the labels and the two buttons.
constexpr int kBottomArea = 108;

// Filled by position, so the order here must be that of the fields of GiftChooserIds. OnSize
// places the kind buttons through it as well.
const GiftChooserIds kIds = {{IDC_TENGIFT_KIND1, IDC_TENGIFT_KIND2, IDC_TENGIFT_KIND3},
                             IDC_TENGIFT_RECEIVER,
                             IDC_TENGIFT_NAME,
                             IDC_TENGIFT_PRICE,
                             IDC_TENGIFT_MONEY,
                             IDC_TENGIFT_RECEIVED,
                             IDC_TENGIFT_COUNT,
                             IDC_TENGIFT_GIVE,
                             IDC_TENGIFT_RECEIVED_CAPTION,
                             WM_TENGIFT_SETRECEIVER};

// Turns pixels into dialog units at 1.5 pixels a unit, rounded to the nearest: 50 gives 101 / 3 =
// 33 and 17 gives 35 / 3 = 11.
int Du(int px) { return (px * 2 + 1) / 3; }
DlgItemTemplate Item(UINT id, const char* cls, const char* text, int x, int y, int cx, int cy, DWORD style = 0) {
  return {static_cast<int>(id), cls, text, Du(x), Du(y), Du(cx), Du(cy), style, 0, false};
}

// The rows of labels under the grid, top to bottom: caption, value.
struct Row {
  UINT caption;
  UINT value;
};
// The place in this array sets the line on the screen. OnSize puts the two buttons at fixed
// offsets beside the rows at index 2 and 5, so a row added or moved here means new offsets there.
constexpr Row kRows[] = {{IDC_TENGIFT_RECEIVER_CAPTION, IDC_TENGIFT_RECEIVER},
                         {IDC_TENGIFT_NAME_CAPTION, IDC_TENGIFT_NAME},
                         {IDC_TENGIFT_COUNT_CAPTION, IDC_TENGIFT_COUNT},
                         {IDC_TENGIFT_PRICE_CAPTION, IDC_TENGIFT_PRICE},
                         {IDC_TENGIFT_MONEY_CAPTION, IDC_TENGIFT_MONEY},
                         {IDC_TENGIFT_RECEIVED_CAPTION, IDC_TENGIFT_RECEIVED}};

}  // namespace

const DlgTemplate& TenGiftSelectTemplate() {
  static const DlgTemplate t = [] {
    DlgTemplate d;
    d.id = IDD_TENGIFTSELECT;
    d.cx = Du(200);
    d.cy = Du(340);
    d.style = WS_CHILD | WS_CLIPCHILDREN;
    d.fontFace = "宋体";
    d.pointSize = 9;
    const DWORD label = SS_LEFT;
    // Places below are those of the usual size; OnSize keeps the bottom rows
    // at the bottom whatever the size.
    d.items = {
        Item(IDC_TENGIFT_KIND1, "Button", "情感", 2, 0, 50, 17, BS_PUSHBUTTON),
        Item(IDC_TENGIFT_KIND2, "Button", "财富", 54, 0, 50, 17, BS_PUSHBUTTON),
        Item(IDC_TENGIFT_KIND3, "Button", "礼物", 106, 0, 50, 17, BS_PUSHBUTTON),
        Item(IDC_TENGIFT_RECEIVER_CAPTION, "Static", "赠给:", 4, 234, 34, 14, label),
        Item(IDC_TENGIFT_RECEIVER, "Static", "", 40, 234, 150, 14, label),
        Item(IDC_TENGIFT_NAME_CAPTION, "Static", "礼物:", 4, 251, 34, 14, label),
        Item(IDC_TENGIFT_NAME, "Static", "", 40, 251, 90, 14, label),
        Item(IDC_TENGIFT_COUNT_CAPTION, "Static", "数量:", 4, 268, 34, 14, label),
        Item(IDC_TENGIFT_COUNT, "Edit", "", 40, 266, 50, 17, ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER),
        Item(IDC_TENGIFT_PRICE_CAPTION, "Static", "价格:", 4, 285, 34, 14, label),
        Item(IDC_TENGIFT_PRICE, "Static", "", 40, 285, 90, 14, label),
        Item(IDC_TENGIFT_MONEY_CAPTION, "Static", "拥有:", 4, 302, 34, 14, label),
        Item(IDC_TENGIFT_MONEY, "Static", "", 40, 302, 90, 14, label),
        Item(IDC_TENGIFT_RECEIVED_CAPTION, "Static", "礼金:", 4, 319, 34, 14, label),
        Item(IDC_TENGIFT_RECEIVED, "Static", "", 40, 319, 90, 14, label),
        Item(IDC_TENGIFT_GIVE, "Button", "赠送", 138, 266, 56, 22, BS_PUSHBUTTON),
        Item(IDC_TENGIFT_EXCHANGE, "Button", "兑换", 138, 316, 56, 18, BS_PUSHBUTTON),
    };
    return d;
  }();
  return t;
}

// The base is handed m_AllGift before that member is constructed, so the base constructor may bind
// to it but must not use it.
CTenGiftSelDlg::CTenGiftSelDlg() : CGiftChooserBase(IDD_TENGIFTSELECT, kIds, m_AllGift) {
  OnCommand(IDC_TENGIFT_GIVE, &CTenGiftSelDlg::OnGive);
  OnCommand(IDC_TENGIFT_EXCHANGE, &CTenGiftSelDlg::OnExchange);
}

CTenGiftSelDlg::~CTenGiftSelDlg() {
  // The window goes while the object is still whole: in the base destructor the members and
  // overrides of this class would be gone.
  if (GetSafeHwnd()) DestroyWindow();
}

const DlgTemplate& CTenGiftSelDlg::Template() const { return TenGiftSelectTemplate(); }

CString CTenGiftSelDlg::GiftNameOf(int index) const {
  // An index outside the table gives an empty name instead of a read past its end.
  return index >= 0 && index < kGiftCount ? CString(TenGiftNames[index]) : CString();
}

CString CTenGiftSelDlg::ReceiverText(const CString& name, DWORD) const { return name; }

BOOL CTenGiftSelDlg::OnInitDialog() {
  m_nCount = 0;
  m_nSelected = -1;
  CGiftChooserBase::OnInitDialog();
  m_btnExchange.SubclassDlgItem(IDC_TENGIFT_EXCHANGE, this);
  m_btnExchange.LoadButtonBitmap(&CIMImageLink::m_TabResource.m_BackPic, true);
  m_btnExchange.SetTextColor(kLinkColour, true);
  m_btnExchange.SetUnderline(true);
  RedrawKinds();
  IMBase* host = IMBase::GetIMInstance();
  m_nReceived = host ? host->GetMyReceived() : 0;
  ShowReceived(m_nReceived);
  m_AllGift.Create(this, KindImages(m_byKind));
  CRect client;
  GetClientRect(&client);
  // A size message that came before the grid was made could not place it, so the layout is run
  // once by hand.
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
  m_AllGift.ShowWindow(SW_SHOW);
  return TRUE;
}

void CTenGiftSelDlg::OnSize(UINT nType, int cx, int cy) {
  CGiftChooserBase::OnSize(nType, cx, cy);
  if (m_AllGift.GetSafeHwnd()) m_AllGift.MoveWindow(1, 20, std::max(cx - 3, 0), std::max(cy - 130, 0));
  // The rows under the grid keep their places from the bottom.
  const int top = cy - kBottomArea + 2;
  // With cy 340 top is 234, and at 17 pixels a row the count row, index 2, starts at 268 and the
  // last one at 319.
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const int y = top + static_cast<int>(i) * 17;
    if (CWnd* caption = GetDlgItem(static_cast<int>(kRows[i].caption))) caption->MoveWindow(4, y + 2, 34, 14);
    const bool edit = kRows[i].value == IDC_TENGIFT_COUNT;
    // Only the count and gift money rows share their line with a button.
    const bool shared = kRows[i].value == IDC_TENGIFT_COUNT || kRows[i].value == IDC_TENGIFT_RECEIVED;
    // A shared row must end before the button at cx - 62: with cx 200 its value may run from 40 to
    // 130, and the button starts at 138. The other rows get 156 pixels.
    const int width = shared ? std::max(cx - 110, 40) : std::max(cx - 44, 0);
    if (CWnd* value = GetDlgItem(static_cast<int>(kRows[i].value)))
      value->MoveWindow(40, edit ? y : y + 2, edit ? 50 : width, edit ? 17 : 14);
  }
  // The buttons on the rows they serve, no higher than a row.
  if (CWnd* give = GetDlgItem(IDC_TENGIFT_GIVE)) give->MoveWindow(cx - 62, top + 34, 56, 18);
  if (CWnd* exchange = GetDlgItem(IDC_TENGIFT_EXCHANGE)) exchange->MoveWindow(cx - 62, top + 87, 56, 16);
  // The kind buttons share the pane's width.
  const int kindWidth = std::min(50, std::max((cx - 8) / kGiftKinds, 0));
  // At cx 200 the width stays at its cap of 50; at 128, with three kinds, it is 120 / 3 = 40 and
  // the buttons start at 2, 44 and 86.
  for (int i = 0; i < kGiftKinds; ++i)
    if (CWnd* kind = GetDlgItem(static_cast<int>(kIds.kinds[i]))) kind->MoveWindow(2 + i * (kindWidth + 2), 0, kindWidth, 17);
  Invalidate();
}

void CTenGiftSelDlg::PaintBackground(CDC* pDC, const CRect& client) {
  CIMImageHelper tab(&CIMImageLink::m_TabResource.m_BackPic);
  if (tab.GetWidth() > 0) {
    tab.StretchBlt(pDC, 0, 0, client.Width(), client.Height());
  } else {
    pDC->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  }
  // The frame is painted after the background and closes round the grid with two pixels above and
  // below: in a pane 340 high it spans 18 to 232 and the grid 20 to 230.
  CIMImage& frame = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_ROOM_UINT_FRAME];
  CIMImageHelper picture(&frame);
  if (picture.GetWidth() > 0)
    picture.MarginsBlt(pDC, CRect(client.left, client.top + 18, client.right, client.bottom - kBottomArea),
                       frame.GetSkinRect(), frame.GetSkinMargins());
}

void CTenGiftSelDlg::OnGive() {
  if (!CheckGive(nullptr, "你的%s不够支付礼物!")) return;
  CWnd* give = GetDlgItem(IDC_TENGIFT_GIVE);
  // Disabled before the send, so a second click cannot give the gift again before the notice
  // comes.
  if (give) give->EnableWindow(FALSE);
  // The button waits for the room's notice of this gift; a gift that never
  // left would leave it waiting for ever.
  if (SendGift() != CHAT_RESULT_SENT && give) give->EnableWindow(TRUE);
}

void CTenGiftSelDlg::OnExchange() {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  // The service's page signs the user in with the session key it carries:
  // the address is handed to the opener only, never logged or shown.
  CString address;
  address.Format("http://%s/userselfservice/index.asp?myuin=%d&myskey=%s&pos=ljdh",
                 host->GetServiceHost("www").GetString(), static_cast<int>(MyUin()),
                 host->GetSessionKey().GetString());
  ShellExecute(GetSafeHwnd(), "open", address.GetString(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void CTenGiftSelDlg::ChargeGift(DWORD giftId, DWORD count, int enable) {
  // A gift outside the three kinds has no price: nothing is charged.
  const uint64_t total = GiftPriceOf(GiftIndexOfId(giftId)) * static_cast<uint64_t>(count);
  if (IMBase* host = IMBase::GetIMInstance()) {
    // The host keeps the amount and the label is read back from it, so both agree after the
    // charge.
    host->AdjustMyMoney(total, false);
    ShowMoney(host->GetMyMoney());
  }
  m_nSelected = -1;
  m_strGiftName.Empty();
  SetLabel(IDC_TENGIFT_NAME, CString());
  ShowPrice();
  // The count stays what the user typed.
  OnCountChanged();
  if (enable)
    if (CWnd* give = GetDlgItem(IDC_TENGIFT_GIVE)) give->EnableWindow(TRUE);
}

void CTenGiftSelDlg::OnGiftShown(DWORD receiver, DWORD giftId, int pictures) {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr || pictures <= 0) return;
  const uint64_t value = GiftPriceOf(GiftIndexOfId(giftId)) * static_cast<uint64_t>(pictures);
  if (receiver != 0 && receiver == MyUin()) {
    // The cast drops the fraction for each batch by itself: a value of 15 gives 10.5 and books 10.
    const auto income = static_cast<uint64_t>(static_cast<double>(value) * kReceiverShare);
    m_nReceived = host->GetMyReceived() + income;
    host->AdjustMyReceived(income, true);
    ShowReceived(m_nReceived);
  }
  IRoomWindow* room = Room();
  // An exact match, not a bit test: flags 9 earn nothing here. This share comes on top of the
  // receiver's, so a value of 100 given to such a user books 70 and then 5.
  if (room && static_cast<WORD>(room->GetMyMemberFlags()) == kSharingFlags) {
    const auto income = static_cast<uint64_t>(static_cast<double>(value) * kFlaggedShare);
    host->AdjustMyReceived(income, true);
    ShowReceived(host->GetMyReceived());
  }
}

BOOL CTenGiftSelDlg::PreTranslateMessage(MSG* pMsg) {
  // TRUE marks the key as handled, so neither the base nor the control with the focus gets Enter
  // or F5.
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_F5)) return TRUE;
  return CGiftChooserBase::PreTranslateMessage(pMsg);
}

}  // namespace IMPTPChat
