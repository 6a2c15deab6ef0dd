/*
 * Runs the gift pane: the choice of kind, gift, count and receiver, and the sending of the gift.
 * Clicks on kind buttons and grid cells, edits of the count and member choices in the room's lists
 * each change part of the state, and the labels are rewritten from it. Choosing a gift or a count
 * ends in ShowPrice. CheckGive has to succeed before SendGift, which repeats none of its checks.
 * The room and the host are looked up at each use, and either may be absent.
 */
#include "plugins/chatroom/GiftChooser.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ChatRoomCodes.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinConst.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/TextChatDlg.h"

namespace IMPTPChat {

namespace {
constexpr UINT kMaxCount = 999;
constexpr COLORREF kNameColour = RGB(255, 53, 53);
}  // namespace

// ---------------------------------------------------------------- kind button

void CGiftKindButton::SetDown(bool down) {
  // An unchanged state causes no repaint, so RedrawKinds can call this on every button.
  if (m_bDown == down) return;
  m_bDown = down;
  if (GetSafeHwnd()) Invalidate();
}

void CGiftKindButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  // Works on a copy, so the caller's structure keeps its real state while the base class draws a
  // chosen kind as selected.
  DRAWITEMSTRUCT item = *lpDrawItemStruct;
  if (m_bDown) item.itemState |= ODS_SELECTED;
  CNormalBitmapButtonEx::DrawItem(&item);
}

// ---------------------------------------------------------------- chooser

CGiftChooserBase::CGiftChooserBase(UINT templateId, const GiftChooserIds& ids, CGiftGridDlg& grid)
    : CDialog(templateId), m_Grid(grid), m_Ids(ids), m_nTemplate(templateId) {
  // Kinds count from 1 and the id array from 0, hence k + 1; cell positions below count from 0.
  for (int k = 0; k < kGiftKinds; ++k) OnCommand(m_Ids.kinds[k], [this, k] { OnKind(k + 1); });
  for (UINT id = ID_GIFT_CELL_FIRST; id <= ID_GIFT_CELL_LAST; ++id)
    OnCommand(id, [this, id] { OnSelectPosition(static_cast<int>(id - ID_GIFT_CELL_FIRST)); });
  OnControl(m_Ids.count, EN_CHANGE, &CGiftChooserBase::OnCountChanged);
  OnMessage(m_Ids.setReceiverMessage, &CGiftChooserBase::OnSetReceiverMessage);
  OnMessage(WM_CTLCOLORSTATIC, &CGiftChooserBase::OnCtlColorStatic);
}

CGiftChooserBase::~CGiftChooserBase() {
  // The room window takes its room's observers off the list when it closes;
  // a chooser that goes first must not stay on it.
  if (m_bObserving) CCurrentUser::Instance()->RemoveObservers(m_RoomKey);
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CGiftChooserBase::Create(CWnd* pRoomWindow) {
  // Set before the dialog is created, because OnInitDialog runs during creation and needs Room()
  // for the room key. A handle already held is kept.
  if (pRoomWindow && !m_hRoomWnd) m_hRoomWnd = pRoomWindow->GetSafeHwnd();
  return CreateIndirect(Template(), pRoomWindow);
}

IRoomWindow* CGiftChooserBase::Room() const {
  // The stored handle is tried first; the parent serves only when that yields no room. Callers
  // must handle null.
  if (m_hRoomWnd)
    if (IRoomWindow* room = RoomWindowFromHandle(m_hRoomWnd)) return room;
  CWnd* parent = GetParent();
  return parent ? dynamic_cast<IRoomWindow*>(parent) : nullptr;
}

DWORD CGiftChooserBase::MyUin() const {
  if (IMBase* host = IMBase::GetIMInstance()) {
    IMContact info;
    host->GetMyInfo(&info);
    return info.number;
  }
  return g_pPlugin ? g_pPlugin->m_MyUin : 0;
}

CImageList* CGiftChooserBase::KindImages(int kind) {
  IMBase* host = IMBase::GetIMInstance();
  return host ? host->GetGiftImageList(kind) : nullptr;
}

BOOL CGiftChooserBase::OnInitDialog() {
  CDialog::OnInitDialog();
  // The pane follows the member chosen in its own room's lists.
  if (!m_bObserving) {
    IRoomWindow* room = Room();
    m_RoomKey = room ? room->RoomKey() : nullptr;
    CCurrentUser::Instance()->AddObserver(this);
    m_bObserving = true;
  }
  for (int k = 0; k < kGiftKinds; ++k) {
    m_btnKinds[k].SubclassDlgItem(static_cast<int>(m_Ids.kinds[k]), this);
    m_btnKinds[k].LoadButtonBitmap(&CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_ROOM_TAB], true);
    m_btnKinds[k].SetTextColor(RGB(0, 0, 0), false);
  }
  SetLabel(m_Ids.receiver, CString());
  SetLabel(m_Ids.giftName, CString());
  SetLabel(m_Ids.price, CString());
  if (IMBase* host = IMBase::GetIMInstance()) ShowMoney(host->GetMyMoney());
  return TRUE;
}

void CGiftChooserBase::SetLabel(UINT id, const CString& text) {
  if (CWnd* label = GetDlgItem(static_cast<int>(id))) {
    label->SetWindowText(text);
    label->Invalidate();
  }
}

LRESULT CGiftChooserBase::OnCtlColorStatic(WPARAM wParam, LPARAM lParam) {
  // Every label is drawn on the pane's skin picture; the receiver and the
  // gift stand out in red.
  CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
  if (dc) {
    dc->SetBkMode(TRANSPARENT);
    const HWND control = reinterpret_cast<HWND>(lParam);
    CWnd* receiver = GetDlgItem(static_cast<int>(m_Ids.receiver));
    CWnd* gift = GetDlgItem(static_cast<int>(m_Ids.giftName));
    const bool red = (receiver && receiver->GetSafeHwnd() == control) || (gift && gift->GetSafeHwnd() == control);
    dc->SetTextColor(red ? kNameColour : RGB(0, 0, 0));
  }
  return 0;
}

BOOL CGiftChooserBase::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  PaintBackground(pDC, client);
  return TRUE;
}

void CGiftChooserBase::OnPaint() {
  // The window kit paints without a separate erase step.
  CPaintDC dc(this);
  OnEraseBkgnd(&dc);
}

CString CGiftChooserBase::PriceText() const {
  CString text;
  // A negative m_nSelected means no gift chosen yet. With a gift priced 10 and a count of 3, the
  // other branch shows 30 and the currency name.
  if (m_nSelected < 0 || m_nCount == 0) {
    text.Format("0%s", GetCurrencyName().GetString());
  } else {
    text.Format("%llu%s", static_cast<unsigned long long>(GiftPriceOf(m_nSelected) * m_nCount),
                GetCurrencyName().GetString());
  }
  return text;
}

void CGiftChooserBase::ShowPrice() { SetLabel(m_Ids.price, PriceText()); }

void CGiftChooserBase::ShowMoney(uint64_t money) {
  CString text;
  text.Format("%llu%s", static_cast<unsigned long long>(money), GetCurrencyName().GetString());
  SetLabel(m_Ids.money, text);
}

void CGiftChooserBase::ShowReceived(uint64_t received) {
  CString text;
  text.Format("%llu礼金", static_cast<unsigned long long>(received));
  SetLabel(m_Ids.received, text);
}

void CGiftChooserBase::RedrawKinds() {
  // With m_byKind at 2, only the button at k = 1 stays down.
  for (int k = 0; k < kGiftKinds; ++k) m_btnKinds[k].SetDown(k + 1 == m_byKind);
}

void CGiftChooserBase::OnKind(int kind) {
  if (kind < 1 || kind > kGiftKinds) return;
  if (kind != m_byKind) {
    // The kind has to change before OnSelectPosition, which derives the gift index from it.
    // Selecting cell 0 also keeps m_nSelected from pointing at a gift of the previous kind.
    // Clicking the current kind again leaves the selected gift alone.
    m_byKind = static_cast<BYTE>(kind);
    m_Grid.SetImageList(KindImages(kind));
    OnSelectPosition(0);
  }
  RedrawKinds();
}

void CGiftChooserBase::OnSelectPosition(int position) {
  // The grid has ten cells; anything past them names no gift of this kind.
  if (position < 0 || position >= kGiftsPerKind) return;
  const int index = GiftIndexOf(m_byKind, position);
  m_strGiftName = GiftNameOf(index);
  SetLabel(m_Ids.giftName, m_strGiftName);
  // Stored before ShowPrice, which computes from m_nSelected.
  m_nSelected = index;
  ShowPrice();
}

void CGiftChooserBase::OnCountChanged() {
  // SetDlgItemText below raises EN_CHANGE again before it returns; the flag makes that nested call
  // end here.
  if (m_bWritingCount) return;
  CString text;
  GetDlgItemText(static_cast<int>(m_Ids.count), text);
  // An empty edit is not rewritten, so the user can clear it and type; m_nCount and the price
  // label stay as they were.
  if (text.IsEmpty()) return;
  const std::string digits = text.str();
  // The edit takes digits only; text put there otherwise is no count.
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return;
  // Long runs of digits are just very large: they stop at the most.
  const unsigned long long value = digits.size() > 9 ? kMaxCount + 1ull : std::strtoull(digits.c_str(), nullptr, 10);
  m_nCount = value > kMaxCount ? kMaxCount : static_cast<UINT>(value);
  CString written;
  written.Format("%u", m_nCount);
  // Puts the accepted count back when the text differs: "1500" becomes "999" and "007" becomes
  // "7".
  if (written != text) {
    m_bWritingCount = true;
    SetDlgItemText(static_cast<int>(m_Ids.count), written);
    m_bWritingCount = false;
  }
  ShowPrice();
}

void CGiftChooserBase::SetReceiver(DWORD uin) {
  // Nobody can be their own receiver: 0 or the user's own uin clears the choice, and CheckGive
  // then refuses to go on.
  if (uin == 0 || uin == MyUin()) {
    m_dwReceiver = 0;
    m_strReceiver.Empty();
    SetLabel(m_Ids.receiver, CString());
    return;
  }
  m_dwReceiver = uin;
  if (IRoomWindow* room = Room()) {
    // The name is kept as well as shown, since SendGift hands it to the text chat pane.
    room->GetMemberName(uin, m_strReceiver);
  } else {
    m_strReceiver.Format("%d", static_cast<int>(uin));
  }
  SetLabel(m_Ids.receiver, ReceiverText(m_strReceiver, uin));
}

void CGiftChooserBase::OnCurrentUserChanged(CWnd*, DWORD uin) { SetReceiver(uin); }

LRESULT CGiftChooserBase::OnSetReceiverMessage(WPARAM, LPARAM lParam) {
  SetReceiver(static_cast<DWORD>(lParam));
  return 0;
}

// Reports only the first problem found, in the order receiver, gift, count, money. moneyFormat
// must hold exactly one %s, for the currency name. Without a host the money counts as 0.
bool CGiftChooserBase::CheckGive(const char* caption, const char* moneyFormat) {
  IMBase* host = IMBase::GetIMInstance();
  const uint64_t money = host ? host->GetMyMoney() : 0;
  CString problem;
  if (m_dwReceiver == 0) {
    problem = "请选择赠送的人!";
  } else if (m_nSelected < 0) {
    problem = "请选择赠送的礼物!";
  } else if (m_nCount == 0) {
    problem = "请写明赠送礼物数量!";
  } else if (GiftPriceOf(m_nSelected) * m_nCount > money) {
    problem.Format(moneyFormat, GetCurrencyName().GetString());
  }
  if (problem.IsEmpty()) return true;
  MessageBox(problem, caption, MB_OK);
  return false;
}

// Needs a receiver, a gift and a count already checked by CheckGive. Returns 0 when there is no
// room or connection, otherwise the result of SendUseGift.
int CGiftChooserBase::SendGift() {
  IRoomWindow* room = Room();
  if (room == nullptr) return 0;
  // Happens before the connection is looked up, so the pane's recent target is updated even when
  // nothing can be sent.
  if (CTextChatDlg* pane = room->GetTextChatPane(); pane && pane->GetSafeHwnd())
    pane->UpdateRecentTarget(m_dwReceiver, m_strReceiver, true);
  ChatConnection* connection = room->GetConnection();
  if (connection == nullptr) return 0;
  // The remainder turns the overall gift index back into a cell position: with ten gifts per kind,
  // index 23 gives 3. It fits m_byKind because OnKind selects a new gift whenever the kind
  // changes.
  return connection->SendUseGift(m_dwReceiver, GiftIdOf(m_byKind, m_nSelected % kGiftsPerKind), m_nCount);
}

}  // namespace IMPTPChat
