/*
 * Shows a player's silver and second currency at three places each, and sends four kinds of
 * request: a transfer in either currency, an exchange and a gift. OnInitDialog builds the controls
 * and queries both sets of balances; Submit checks the input, packs a request and waits; OnMessage
 * takes the expected reply and updates m_silver and m_second, which feed the digit pictures and
 * the tip text. Announce a reply with ExpectReply before sending, since OnMessage drops
 * unannounced ones. Waits and message boxes may end with the window gone, hence the GetSafeHwnd
 * tests after them.
 */
#include "game/lobby/BankDlg.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/PlayerRecords.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/LobbyConfig.h"
#include "include/tavolex/MD5.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WinConst.h"

using tavolex::MsgReader;
using tavolex::MsgWriter;

namespace {

// Request sizes of the four modes and where their fields lie.
constexpr int kTransferSize = 46;
// The fields of both transfer forms end at 14 + 32 = 46, so this one carries two zero bytes at its
// end. The exchange uses 12 + 32 = 44 of its 46 bytes and the gift 16 + 32 = 48 of 50, also padded
// with zeros.
constexpr int kTransferExSize = 48;
constexpr int kExchangeSize = 46;
constexpr int kGiftSize = 50;
constexpr int kDigestSize = 32;
// Eleven characters allow at most 99,999,999,999, far inside a signed 64-bit number.
constexpr int kEditLimit = 11;
constexpr int kPasswordLimit = 32;

constexpr UINT kCloseTemplateText = 0;
constexpr UINT kModeCount = 4;

inline constexpr char kGame[] = "游戏中";
inline constexpr char kStore[] = "暂存处";
inline constexpr char kFun[] = "娱乐中";
inline constexpr char kSafe[] = "保险箱";
inline constexpr char kOpeningText[] = "正在打开你的保险箱......";
inline constexpr char kNoSilverMoveText[] = "在玩游戏的时候不能划银";
inline constexpr char kNoSecondMoveText[] = "在玩游戏的时候不能划虚拟币";
inline constexpr char kChangedText[] = "您的银行信息中有改动，是否提交";
inline constexpr char kNoPathText[] = "没有选择路径！";

// Indexed by the result byte of both transfer replies. OnMessage drops results above 6 before it
// looks here, so a new result needs an entry in both this table and the next.
const char* const kTransferTexts[7] = {
    "划账成功",
    "你输入的银子数额不正确,请重新输入.\r\n\r\n系统允许的上限值是【2147483640】\r\n请检查本次操作是否会超过这个上限值.",
    "你选择的目的地址不正确.",
    "你输入的密码不正确,请再次核对是否输入正确.\r\n如果你设置有二级密码,请输入你的二级密码\r\n如果你没有设置二级密码,请输入你的登录密码.",
    "您当前的账号存在问题",
    "该房间不允许划银",
    "划账成功。\n为了您的财富更安全请设置二级密码",
};
// String resource numbers parallel to the texts above; 0 means there is none and the built-in text
// is used.
const UINT kTransferStrings[7] = {0, 30505, 30516, 30504, 0, 31032, 0};
// Indexed by the exchange result, 0 to 5; OnMessage checks the upper bound first.
const char* const kExchangeTexts[6] = {"转换成功",          "未设置二级密码，请设置", "保险箱内的银两不足",
                                       "二级密码输入错误", "输入的银两有误",       "该功能暂未开通"};
// Indexed by the gift result, 0 to 7, with the same check before use.
const char* const kGiftTexts[8] = {"赠送成功",     "自己的ID号不存在", "输入的ID号不存在,请查证后再输入",
                                   "未设置二级密码", "保险箱内的虚拟币不足", "二级密码错误",
                                   "赠送的虚拟币数额不足", "该功能暂未开通"};

// A place's position here is also its number in requests and its index in the balance arrays, so
// the order must not change. Index 2 is the safe in both currencies.
const char* const kMode0Places[3] = {kGame, kStore, kSafe};
const char* const kMode1Places[3] = {kGame, kFun, kSafe};
const char* const kModePictures[4] = {"BtnBankMoney.bmp", "BtnBankMoneyEx.bmp", "BtnBankExchange.bmp",
                                      "BtnBankPresent.bmp"};

// Template positions are dialog units; the window is laid out in pixels.
DlgItemTemplate Item(UINT id, const char* cls, const char* text, int x, int y, int w, int h, DWORD style = 0,
                     bool hidden = false) {
  // Multiplying before dividing keeps the precision: 96 pixels become 64 units, and 250 become 166
  // after truncation.
  DlgItemTemplate item{static_cast<int>(id), cls, text, x * 2 / 3, y * 2 / 3, w * 2 / 3, h * 2 / 3, style};
  item.hidden = hidden;
  return item;
}

// The constructor calls this so that the template exists before anyone creates the window.
// call_once keeps later banks from registering it again.
void RegisterBankTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_BANK;
    t.caption = "银行";
    t.cx = kBankWidth * 2 / 3;
    t.cy = kBankHeight * 2 / 3;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    // These styles do not limit typing to digits; DDX_Int64 rejects other text when the fields are
    // read.
    const DWORD number = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
    // The labels for the store and for fun share one spot, and SwitchMode shows the one that fits
    // the currency. The exchange and gift fields start hidden because the bank opens with the
    // transfer form.
    t.items = {
        Item(IDC_BANK_LABEL_GAME, "Static", "游戏中:", 30, 66, 60, 18),
        Item(IDC_BANK_LABEL_STORE, "Static", "暂存处:", 30, 92, 60, 18),
        Item(IDC_BANK_LABEL_FUN, "Static", "娱乐中:", 30, 92, 60, 18),
        Item(IDC_BANK_LABEL_SAFE, "Static", "保险箱:", 30, 118, 60, 18),
        Item(IDC_BANK_BALANCE0, "Static", "", 96, 63, 150, 21),
        Item(IDC_BANK_BALANCE1, "Static", "", 96, 89, 150, 21),
        Item(IDC_BANK_BALANCE2, "Static", "", 96, 115, 150, 21),
        Item(IDC_BANK_LINK_SHOP, "Static", "购物商城", 204, 250, 66, 18),
        Item(IDC_BANK_LINK_PAY, "Static", "在线充值", 294, 250, 66, 18),
        Item(IDC_BANK_LABEL_FROM, "Static", "从", 30, 156, 18, 18),
        Item(IDC_BANK_FROM, "ComboBox", "", 54, 151, 96, 120, CBS_DROPDOWNLIST | WS_TABSTOP),
        Item(IDC_BANK_LABEL_TO, "Static", "到", 174, 156, 18, 18),
        Item(IDC_BANK_TO, "ComboBox", "", 198, 151, 96, 120, CBS_DROPDOWNLIST | WS_TABSTOP),
        Item(IDC_BANK_LABEL_AMOUNT, "Static", "划帐数额：", 30, 190, 78, 18),
        Item(IDC_BANK_AMOUNT, "Edit", "", 114, 186, 150, 21, number),
        Item(IDC_BANK_LABEL_EXCHANGE, "Static", "输入银两数量：", 30, 160, 96, 18, 0, true),
        Item(IDC_BANK_EXCHANGE, "Edit", "", 132, 156, 150, 21, number, true),
        Item(IDC_BANK_LABEL_GIFT_ID, "Static", "赠送玩家ID：", 30, 112, 96, 18, 0, true),
        Item(IDC_BANK_GIFT_ID, "Edit", "", 132, 108, 150, 21, number, true),
        Item(IDC_BANK_LABEL_GIFT_ID_AGAIN, "Static", "重新输入ID：", 30, 142, 96, 18, 0, true),
        Item(IDC_BANK_GIFT_ID_AGAIN, "Edit", "", 132, 138, 150, 21, number, true),
        Item(IDC_BANK_LABEL_GIFT, "Static", "赠送虚拟币数：", 30, 172, 96, 18, 0, true),
        Item(IDC_BANK_GIFT, "Edit", "", 132, 168, 150, 21, number, true),
        Item(IDC_BANK_LABEL_PASSWORD, "Static", "银行密码：", 30, 223, 78, 18),
        Item(IDC_BANK_PASSWORD, "Edit", "", 114, 219, 150, 21, number | ES_PASSWORD),
        Item(IDC_BANK_LINK_PASSWORD, "Static", "设置银行密码", 276, 223, 96, 18),
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

// The digit pictures live in the program folder's res/ludora/ by number.
void RegisterDigitBitmaps() {
  // Registered once, on the first paint. If the folder's path has no GBK form, no picture is
  // registered, and the first failed load makes OnPaint stop after the white background.
  static std::once_flag once;
  std::call_once(once, [] {
    std::string folder;
    if (!plat::Utf8ToGbk(plat::ProgramFolder() + "/res/ludora/", folder)) return;
    for (UINT d = 0; d < 10; ++d)
      plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, IDB_BANK_DIGIT0 + d,
                                     folder + std::to_string(IDB_BANK_DIGIT0 + d) + ".bmp");
  });
}

std::string SkinFolder() { return g_pHallSkin ? g_pHallSkin->GetSkinPath() : std::string(); }

std::string Lower(std::string text) {
  // The cast matters: tolower is undefined for negative values, which a plain char holding a GBK
  // byte can have.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A signed 64-bit number read from an edit; a text that is not one shows the
// class library's message and fails the exchange.
void DDX_Int64(CDataExchange* pDX, int id, int64_t& value) {
  CWnd* w = pDX->m_pDlgWnd->GetDlgItem(id);
  if (!w) return;
  if (!pDX->m_bSaveAndValidate) {
    CString s;
    s.Format("%lld", static_cast<long long>(value));
    w->SetWindowText(s);
    return;
  }
  // Once an earlier field has failed, later ones stay silent, so the player sees one message and
  // not one for each field.
  if (pDX->m_bFailed) return;
  CString s;
  w->GetWindowText(s);
  s.Trim();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long long v = s.IsEmpty() ? 0 : std::strtoll(s.GetString(), &end, 10);
  // The whole text must be one number. "12a" stops at the a and fails, and so do an empty field
  // and a value beyond 64 bits. Hidden fields are read too, so they must hold a number as well.
  if (s.IsEmpty() || !end || *end != '\0' || errno == ERANGE) {
    ::MessageBox(pDX->m_pDlgWnd->GetSafeHwnd(), "请输入一个整数。", nullptr, MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
    return;
  }
  value = v;
}

}  // namespace

// ---------------------------------------------------------------- CCodeStatic

CCodeStatic::CCodeStatic() : m_llValue(std::rand() % 89999 + 10000) {}

void CCodeStatic::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  // rand() % 89999 gives 0 to 89998, so the starting number has five digits, from 10000 to 99998,
  // until SetValue replaces it.
  m_llValue = std::rand() % 89999 + 10000;
}

// May be called before the control has a window; the value is then kept for its first paint.
void CCodeStatic::SetValue(int64_t value) {
  m_llValue = value;
  if (GetSafeHwnd()) Invalidate(TRUE);
}

void CCodeStatic::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, RGB(255, 255, 255));
  RegisterDigitBitmaps();
  CBitmap first;
  // The zero's picture sets the cell size for all digits, so the ten pictures must be equally
  // large.
  if (!first.LoadBitmap(IDB_BANK_DIGIT0)) return;
  BITMAP info{};
  first.GetBitmap(&info);
  const int dw = info.bmWidth, dh = info.bmHeight;
  // The magnitude's digits: the most negative value has one beyond INT64_MAX.
  uint64_t magnitude = m_llValue < 0 ? 0 - static_cast<uint64_t>(m_llValue) : static_cast<uint64_t>(m_llValue);
  const int n = CHelperMisc::CountNumberBase10(m_llValue);
  const int cells = n + (m_llValue < 0 ? 1 : 0);
  int step = dw + 2;
  // x starts at the right edge of the row. With a 150-pixel client, 10-pixel digits and n = 5,
  // step is 12, x is 150 - 50 = 100, and the leading digit lands at 100 - 60 = 40.
  int x = client.right - (client.Width() - n * dw) / 2;
  if (x - cells * step < client.left) {
    // A balance far beyond the server's limits would lose its leading digits
    // and its sign off the left edge: the row is packed closer to fit whole.
    step = std::max(1, client.Width() / cells);
    x = client.right - (client.Width() - cells * step) / 2;
  }
  const int y = client.top + (client.Height() - dh) / 2;
  // Digits are peeled off from the lowest and drawn right to left. The test comes last so that a
  // balance of 0 still draws one digit.
  do {
    const UINT d = static_cast<UINT>(magnitude % 10);
    magnitude /= 10;
    x -= step;
    CBitmap digit;
    if (digit.LoadBitmap(IDB_BANK_DIGIT0 + d)) CHelperMisc::DrawMaskBitmap(&dc, x, y, digit, RGB(255, 255, 255));
  } while (magnitude != 0);
  if (m_llValue < 0) {
    x -= step;
    // The minus sign is a bar two pixels high at mid-height, one cell left of the leading digit
    // and no wider than a packed cell.
    dc.FillSolidRect(x, y + dh / 2 - 1, std::min(dw, step), 2, RGB(0, 0, 0));
  }
}

// ---------------------------------------------------------------- CBankDlg

std::function<CTreeViewEx*()>& CBankDlg::RightPaneFinder() {
  // Returns the finder by reference, so it can be replaced from outside. The default takes pane 1
  // of the main window's splitter and gives null when the window or the pane is of another type.
  static std::function<CTreeViewEx*()> finder = []() -> CTreeViewEx* {
    auto* hall = dynamic_cast<CLudoraDlg*>(AfxGetMainWnd());
    return hall ? dynamic_cast<CTreeViewEx*>(hall->GetSplitter().GetSplitterWndInfo(1)) : nullptr;
  };
  return finder;
}

CBankDlg::CBankDlg(CWnd* parent, BYTE gameState, BYTE fromGame)
    : CMessageHandleDlg(IDD_BANK, parent), m_byGameState(gameState), m_bFromGame(fromGame) {
  RegisterBankTemplate();
  for (UINT i = 0; i < kModeCount; ++i) OnCommand(IDC_BANK_MODE0 + i, [this, i] { SwitchMode(static_cast<int>(i)); });
  OnCommand(IDC_BANK_OK, [this] { Submit(); });
  OnCommand(IDC_BANK_CLOSE, &CBankDlg::OnBnClickedBankClose);
  OnCommand(IDC_BANK_APPLY, &CBankDlg::OnBnClickedBankApply);
  // A new source changes which targets are possible, so the target list is rebuilt before the
  // change is reported. Both lists report through the input message, which enables Apply.
  OnControl(IDC_BANK_FROM, CBN_SELCHANGE, [this] {
    RefillTo();
    SendMessage(WM_SKIN_INPUT_CHANGED, IDC_BANK_FROM, 0);
  });
  OnControl(IDC_BANK_TO, CBN_SELCHANGE, [this] { SendMessage(WM_SKIN_INPUT_CHANGED, IDC_BANK_TO, 0); });
  CWnd::OnMessage(WM_SKIN_INPUT_CHANGED, &CBankDlg::OnInputChanged);
  CWnd::OnMessage(WM_HALL_LINKCLICK, &CBankDlg::OnLinkClicked);
}

CBankDlg::~CBankDlg() { m_strPassword = ""; }

// Turns a list text back into a place number, or -1. The selection index will not do, because
// RefillTo leaves the source out: with the store as source, the target list is game and safe, so
// index 1 means place 2.
int CBankDlg::PlaceOf(const CString& text) const {
  const char* const* places = m_nMode == 1 ? kMode1Places : kMode0Places;
  for (int i = 0; i < 3; ++i)
    if (text == places[i]) return i;
  return -1;
}

BOOL CBankDlg::OnInitDialog() {
  CRect size(0, 0, kBankWidth, kBankHeight);
  SetDlgSize(size);
  SetTitleRect(310, 20);
  LoadPicForBK(CString((SkinFolder() + "BankBackGround.bmp").c_str()), 1);
  MoveWindow(0, 0, kBankWidth, kBankHeight);
  CMessageHandleDlg::OnInitDialog();
  HideMax();
  MoveBtnMinToBtnMax();
  // Replaces the random starting numbers of the digit controls until the server's balances arrive.
  for (CCodeStatic& b : m_balance) b.SetValue(0);
  // The edits' first texts are no change by the player.
  UpdateData(FALSE);

  for (CHyperLinkStatic* link : {&m_linkPassword, &m_linkShop, &m_linkPay}) {
    link->SetFireChild(1);
    link->SetLinkCursor(::LoadCursor(nullptr, IDC_ARROW));
  }
  m_linkPassword.SetLinkColor(RGB(255, 0, 0));
  for (CSkinEdit* e : {&m_amountEdit, &m_exchangeEdit, &m_giftIdEdit, &m_giftIdAgainEdit, &m_giftEdit})
    e->SetLimitText(kEditLimit);

  if (CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr) {
    // A room whose connection is lost is left, then treated as no room, so its rules do not block
    // the bank.
    if (!room->IsConnected()) {
      room->ExitRoom();
      room = nullptr;
    }
    if (room) {
      const RoomRecord* record = room->GetRoom();
      const CRoomPlayer* own = room->GetOwnPlayer();
      const CHallDeskInfo* seat = own ? own->m_pDesk : nullptr;
      // The first matching reason wins. A player seated at a desk is refused when he comes from
      // the lobby, but from the game only while the desk is playing.
      const char* refusal = nullptr;
      if (record && record->matchId != 0)
        refusal = "对不起，您当前所在的房间为比赛房间，无法进行存取银两，请退出房间后再使用保险箱功能。";
      else if (seat && m_bFromGame == 0)
        refusal = "对不起，您当前已坐上桌子，暂无法进行存取银两，请离开桌子再使用保险箱功能。";
      else if (seat && m_bFromGame == 1 && seat->m_playing)
        refusal = "您正在游戏，请等待游戏结束后再打开您的保险箱";
      else if (room->m_trainingRoom)
        refusal = "对不起，您当前所在的房间为训练房间，无法进行存取银两，请退出房间后再使用保险箱功能。";
      else if (room->m_testRoom)
        refusal = "对不起，您当前所在的房间为测试房间，无法进行存取银两，请退出房间后再使用保险箱功能。";
      if (refusal) {
        MessageBox(refusal, kBankCaption, MB_OK | MB_ICONINFORMATION);
        // The close is posted, not done at once, because the window is still being created.
        // Returning here also means that no reply is registered for and no request is sent.
        PostMessage(WM_CLOSE, 0, 0);
        return TRUE;
      }
    }
  }

  const std::string folder = SkinFolder();
  int x = 10;
  for (UINT i = 0; i < kModeCount; ++i) {
    m_mode[i].LoadBMP((folder + kModePictures[i]).c_str());
    m_mode[i].CreateBtn(this, IDC_BANK_MODE0 + i);
    m_mode[i].MoveTo(x, 22);
    m_mode[i].ShowWindow(SW_SHOW);
    x += m_mode[i].GetRect().Width();
    if (i > 0) {
      // Each button is linked to its neighbour in both directions, which makes the four act as one
      // radio group.
      m_mode[i].SetPrevRadioBox(&m_mode[i - 1]);
      m_mode[i - 1].SetNextRadioBox(&m_mode[i]);
    }
  }
  m_mode[0].SetCheck(1);

  CRect client;
  GetClientRect(&client);
  const char* const buttons[3] = {"BtnBankOk.bmp", "BtnBankClose.bmp", "BtnBankApply.bmp"};
  CBmpButton* made[3] = {&m_btnOk, &m_btnClose, &m_btnApply};
  for (int i = 0; i < 3; ++i) {
    made[i]->LoadBMP((folder + buttons[i]).c_str());
    // The ids are counted up from IDC_BANK_OK, so OK, close and apply must have consecutive ids in
    // the order of these arrays.
    made[i]->CreateBtn(this, IDC_BANK_OK + static_cast<UINT>(i));
  }
  const int w = m_btnOk.GetRect().Width();
  // In a 400-pixel client with 80-pixel buttons, g is (400 - 240 + 40) / 3 = 66, which puts the
  // buttons at 66, 166 and 266.
  const int g = (client.Width() - 3 * w + 40) / 3;
  const int top = client.Height() - m_btnOk.GetRect().Height() - 20;
  for (int i = 0; i < 3; ++i) {
    made[i]->MoveTo(client.left + g + i * (w + 20), top);
    made[i]->ShowWindow(SW_SHOW);
  }
  m_btnApply.EnableWindow(FALSE);

  for (CComboBox* list : {&m_from, &m_to}) {
    list->ResetContent();
    for (const char* place : kMode0Places) list->AddString(place);
  }
  GetDlgItem(IDC_BANK_LABEL_FUN)->ShowWindow(SW_HIDE);
  m_from.SetCurSel(0);
  m_to.SetCurSel(1);
  // Both lists were filled with all three places; this takes the source out of the target list and
  // disables the password field, as the source is not the safe.
  RefillTo();
  m_passwordEdit.SetLimitText(kPasswordLimit);
  // Set only after the controls have been filled, because OnInputChanged ignores everything before
  // it. Otherwise the set-up itself could count as an edit.
  m_bReady = true;
  m_bChanged = false;

  // Registration comes before the first query so that its reply has a receiver.
  for (WORD id : {MSG_CS_BANK_QUERY_ACK, MSG_CS_BANK_TRANSFER_ACK, MSG_RS_BANK_QUERY_ACK, MSG_RS_BANK_TRANSFER_ACK,
                  MSG_CS_BANK_INFO_EX, MSG_RS_BANK_INFO_EX_ACK, MSG_RS_BANK_GIVE_ACK, MSG_CS_BANK_GIVE_ACK,
                  MSG_CS_BANK_EXCHANGE_ACK, MSG_RS_BANK_EXCHANGE_ACK, MSG_CS_BANK_SHELLS_ACK, MSG_RS_BANK_SHELLS_ACK})
    RegisterMessage(id);

  const std::string opening = LobbyString(30499, kOpeningText);
  alignas(4) BYTE query[4] = {};
  ExpectReply({MSG_CS_BANK_QUERY_ACK, MSG_RS_BANK_QUERY_ACK});
  SendRequest(reinterpret_cast<msg_header*>(query), 4, MSG_CS_BANK_QUERY, MSG_RS_BANK_QUERY);
  if (GetSafeHwnd()) BeginWait(opening.c_str(), MSG_CS_BANK_QUERY_ACK);
  // The silver reply may already have been handled by now. A refusal has set m_closedAtOpening and
  // ended the dialog, so the second query must not go out.
  if (!GetSafeHwnd() || m_closedAtOpening) return TRUE;
  alignas(4) BYTE info[4] = {};
  ExpectReply({MSG_CS_BANK_INFO_EX, MSG_RS_BANK_INFO_EX_ACK});
  SendRequest(reinterpret_cast<msg_header*>(info), 4, MSG_CS_BANK_INFO_EX_REQ, MSG_RS_BANK_INFO_EX);
  if (GetSafeHwnd()) BeginWait(opening.c_str(), MSG_RS_BANK_INFO_EX_ACK);
  return TRUE;
}

void CBankDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_BANK_BALANCE0, m_balance[0]);
  DDX_Control(pDX, IDC_BANK_BALANCE1, m_balance[1]);
  DDX_Control(pDX, IDC_BANK_BALANCE2, m_balance[2]);
  DDX_Control(pDX, IDC_BANK_FROM, m_from);
  DDX_Control(pDX, IDC_BANK_TO, m_to);
  DDX_Control(pDX, IDC_BANK_AMOUNT, m_amountEdit);
  DDX_Control(pDX, IDC_BANK_PASSWORD, m_passwordEdit);
  DDX_Control(pDX, IDC_BANK_EXCHANGE, m_exchangeEdit);
  DDX_Control(pDX, IDC_BANK_GIFT_ID, m_giftIdEdit);
  DDX_Control(pDX, IDC_BANK_GIFT_ID_AGAIN, m_giftIdAgainEdit);
  DDX_Control(pDX, IDC_BANK_GIFT, m_giftEdit);
  DDX_Control(pDX, IDC_BANK_LINK_PASSWORD, m_linkPassword);
  DDX_Control(pDX, IDC_BANK_LINK_SHOP, m_linkShop);
  DDX_Control(pDX, IDC_BANK_LINK_PAY, m_linkPay);
  DDX_Int64(pDX, IDC_BANK_AMOUNT, m_llAmount);
  DDX_Text(pDX, IDC_BANK_PASSWORD, m_strPassword);
  DDX_Int64(pDX, IDC_BANK_EXCHANGE, m_llExchange);
  // DDX_Int64 checks for an earlier failure itself, but DDX_Text is guarded here so that one bad
  // field does not lead to a second message.
  if (!pDX->m_bFailed) DDX_Text(pDX, IDC_BANK_GIFT_ID, m_dwGiftId);
  if (!pDX->m_bFailed) DDX_Text(pDX, IDC_BANK_GIFT_ID_AGAIN, m_dwGiftIdAgain);
  DDX_Int64(pDX, IDC_BANK_GIFT, m_llGift);
}

// Applies one show state to the controls listed and leaves the rest alone; an id without a control
// is skipped.
void CBankDlg::ShowOnly(const std::initializer_list<UINT>& ids, int show) {
  for (UINT id : ids)
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->ShowWindow(show);
}

void CBankDlg::ShowBalances(const int64_t* values) {
  for (int i = 0; i < 3; ++i) m_balance[i].SetValue(values[i]);
}

// Lists every place but the source, so a transfer cannot name the same place twice. From the safe,
// the choices are the first two places. The password is needed only when money leaves the safe,
// place 2.
void CBankDlg::RefillTo() {
  const int source = m_from.GetCurSel();
  const char* const* places = m_nMode == 1 ? kMode1Places : kMode0Places;
  m_to.ResetContent();
  for (int i = 0; i < 3; ++i)
    if (i != source) m_to.AddString(places[i]);
  m_to.SetCurSel(0);
  m_passwordEdit.EnableWindow(source == 2 ? TRUE : FALSE);
}

void CBankDlg::SwitchMode(int mode) {
  // Choosing the current mode again must not rebuild the lists and lose the selection.
  if (mode == m_nMode) return;
  m_nMode = static_cast<BYTE>(mode);
  CRect client;
  GetClientRect(&client);
  // The tip area ends at a quarter plus a half of the client height plus 30: 75 + 150 + 30 = 255
  // for a height of 300.
  m_rcTip = RECT{30, 30, client.Width(), client.Height() / 4 + client.Height() / 2 + 30};
  const std::initializer_list<UINT> transfer = {IDC_BANK_BALANCE0, IDC_BANK_BALANCE1, IDC_BANK_BALANCE2,
                                                IDC_BANK_LABEL_GAME, IDC_BANK_LABEL_SAFE, IDC_BANK_LABEL_FROM,
                                                IDC_BANK_LABEL_TO,   IDC_BANK_FROM,       IDC_BANK_TO,
                                                IDC_BANK_LABEL_AMOUNT, IDC_BANK_AMOUNT};
  const std::initializer_list<UINT> exchange = {IDC_BANK_LABEL_EXCHANGE, IDC_BANK_EXCHANGE};
  const std::initializer_list<UINT> gift = {IDC_BANK_LABEL_GIFT_ID, IDC_BANK_GIFT_ID, IDC_BANK_LABEL_GIFT_ID_AGAIN,
                                            IDC_BANK_GIFT_ID_AGAIN, IDC_BANK_LABEL_GIFT, IDC_BANK_GIFT};
  // Modes 0 and 1 share the transfer controls and differ in the label of the second place, the
  // list texts and the balances shown.
  if (mode <= 1) {
    ShowOnly(exchange, SW_HIDE);
    ShowOnly(gift, SW_HIDE);
    ShowOnly(transfer, SW_SHOW);
    ShowOnly({IDC_BANK_LABEL_STORE}, mode == 0 ? SW_SHOW : SW_HIDE);
    ShowOnly({IDC_BANK_LABEL_FUN}, mode == 1 ? SW_SHOW : SW_HIDE);
    const char* const* places = mode == 1 ? kMode1Places : kMode0Places;
    m_from.ResetContent();
    for (int i = 0; i < 3; ++i) m_from.AddString(places[i]);
    m_to.ResetContent();
    for (int i = 0; i < 2; ++i) m_to.AddString(places[i]);
    m_from.SetCurSel(0);
    m_to.SetCurSel(1);
    // Shows the amounts already held; changing the mode asks the server nothing.
    ShowBalances(mode == 0 ? m_silver : m_second);
    InvalidateRect(&m_rcTip, TRUE);
  } else {
    ShowOnly(transfer, SW_HIDE);
    ShowOnly({IDC_BANK_LABEL_STORE, IDC_BANK_LABEL_FUN}, SW_HIDE);
    ShowOnly(mode == 2 ? gift : exchange, SW_HIDE);
    ShowOnly(mode == 2 ? exchange : gift, SW_SHOW);
    // Exchange and gift always draw on the safe, so the password is needed whatever the transfer
    // form had set.
    m_passwordEdit.EnableWindow(TRUE);
    Invalidate(TRUE);
  }
  m_bTipPending2 = true;
  m_bTipPending3 = true;
}

BOOL CBankDlg::OnEraseBkgnd(CDC* pDC) {
  // The base class paints the background first; the caption and tips are then written over it with
  // a transparent background.
  CMessageHandleDlg::OnEraseBkgnd(pDC);
  if (!m_font.GetSafeHandle()) m_font.CreatePointFont(100, "宋体", pDC);
  CFont* old = pDC->SelectObject(&m_font);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(RGB(0, 0, 0));
  pDC->TextOut(10, 5, "银行");
  char line[96];
  if (m_nMode == 2) {
    // The rate goes on a line of its own: the whole sentence is wider than
    // the window.
    pDC->TextOut(85, 50, "保险箱内的银两可以兑换成虚拟币，");
    pDC->TextOut(85, 68, "兑换比例：银两×2=虚拟币");
    std::snprintf(line, sizeof line, "保险箱虚拟币：%lld", static_cast<long long>(m_second[2]));
    pDC->TextOut(85, 86, line);
    std::snprintf(line, sizeof line, "保险箱银两：%lld", static_cast<long long>(m_silver[2]));
    pDC->TextOut(85, 104, line);
  } else if (m_nMode == 3) {
    pDC->TextOut(85, 50, "只能赠送虚拟币");
    std::snprintf(line, sizeof line, "保险箱虚拟币：%lld", static_cast<long long>(m_second[2]));
    pDC->TextOut(85, 68, line);
  }
  if (old) pDC->SelectObject(old);
  // Each of these modes gets one more repaint of the tip after a switch. The flag is cleared
  // before the invalidation, since that brings this handler back and would otherwise repeat
  // without end.
  bool& pending = m_nMode == 3 ? m_bTipPending3 : m_bTipPending2;
  if (m_nMode >= 2 && pending) {
    pending = false;
    InvalidateRect(&m_rcTip, FALSE);
  }
  return TRUE;
}

// Everything is drawn during the erase, but the paint DC must still be made: it validates the
// window, and without it WM_PAINT would keep coming.
void CBankDlg::OnPaint() { CPaintDC dc(this); }

void CBankDlg::OnLButtonDown(UINT, CPoint point) {
  if (point.y > m_rcTitle.bottom) return;
  // A click within the title height is passed on as one on the caption, which lets the player drag
  // the window by its drawn title.
  SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  SendMessage(WM_NCPAINT, 1, 0);
}

BOOL CBankDlg::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

LRESULT CBankDlg::OnInputChanged(WPARAM, LPARAM) {
  // Changes made while OnInitDialog fills the controls do not count as edits.
  if (!m_bReady) return 0;
  if (m_btnApply.GetSafeHwnd()) m_btnApply.EnableWindow(TRUE);
  m_bChanged = true;
  return 0;
}

// Must be the last thing a handler does; callers end the dialog first and return straight after.
void CBankDlg::TellClosed() {
  CWnd* main = AfxGetMainWnd();
  const HWND self = GetSafeHwnd();
  // The main window destroys the bank on this: nothing of it is touched after.
  if (main && main->GetSafeHwnd()) main->SendMessage(WM_HALL_BANKCLOSED, reinterpret_cast<WPARAM>(self), 0);
}

void CBankDlg::OnOK() {
  Submit();
  if (!GetSafeHwnd()) return;
  EndDialog(IDOK);
  TellClosed();
}

void CBankDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  // The system uses the low four bits of the command for itself, so they are masked off before the
  // comparison.
  if ((nID & 0xFFF0) == SC_CLOSE) {
    CMessageHandleDlg::OnSysCommand(nID, lParam);
    TellClosed();
    return;
  }
  CMessageHandleDlg::OnSysCommand(nID, lParam);
}

void CBankDlg::OnBnClickedBankClose() {
  // Unsaved input is offered for sending first; answering no closes the bank without a request.
  if (m_bChanged && MessageBox(kChangedText, kBankCaption, MB_YESNO | MB_ICONINFORMATION) == IDYES) Submit();
  if (!GetSafeHwnd()) return;
  EndDialog(IDCANCEL);
  TellClosed();
}

void CBankDlg::OnBnClickedBankApply() {
  m_btnApply.EnableWindow(FALSE);
  m_bKeepOpen = true;
  Submit();
  // Cleared only after Submit, which ends the dialog without sending anything when m_bChanged is
  // false. m_bKeepOpen, set before it, lets a successful reply leave the window open.
  m_bChanged = false;
}

LRESULT CBankDlg::OnLinkClicked(WPARAM wParam, LPARAM) {
  const UINT id = static_cast<UINT>(wParam);
  const char* path = id == IDC_BANK_LINK_SHOP ? "/shop/shop.aspx"
                     : id == IDC_BANK_LINK_PAY ? "/pay/list.htm"
                     : id == IDC_BANK_LINK_PASSWORD ? "/main/user.aspx"
                                                    : nullptr;
  if (!path) return 0;
  // The bank closes before the page opens, and nothing below reads its fields. A link id without a
  // path has already returned, leaving the bank open.
  OnCancel();
  const std::string address = tavolex::GetLobbyWebSite() + path;
  CTreeViewEx* right = RightPaneFinder() ? RightPaneFinder()() : nullptr;
  if (!right) return 0;
  // The payment page opens inside the main window's pane; the shop and the account page go through
  // the call for a separate one.
  if (id == IDC_BANK_LINK_PAY)
    right->NavigateWebInMain(address);
  else
    right->NavigateWebAloneEx(address);
  return 0;
}

void CBankDlg::ShowInfo(UINT) {}

// The flag serves once: the first success after Apply keeps the window open, and the next one
// closes it unless Apply is used again.
void CBankDlg::CloseUnlessApply() {
  if (m_bKeepOpen)
    m_bKeepOpen = false;
  else
    EndDialog(IDOK);
}

void CBankDlg::Submit() {
  // A field that could not be read has already shown its own message, so nothing is added here.
  if (!UpdateData(TRUE)) return;
  // With nothing edited, OK just closes the bank and no request is sent.
  if (!m_bChanged) {
    EndDialog(IDOK);
    return;
  }
  auto refuse = [this](const char* text) { MessageBox(text, kBankCaption, MB_OK | MB_ICONINFORMATION); };
  if (m_nMode <= 1) {
    CString from, to;
    if (m_from.GetCurSel() >= 0) m_from.GetLBText(m_from.GetCurSel(), from);
    if (m_to.GetCurSel() >= 0) m_to.GetLBText(m_to.GetCurSel(), to);
    // Places are looked up by text because the target list has gaps; -1 also covers a list without
    // a selection.
    const int f = PlaceOf(from), t = PlaceOf(to);
    if (f < 0 || t < 0) {
      MessageBox(kNoPathText);
      return;
    }
    m_nFrom = f;
    m_nTo = t;
  }
  if (m_nMode == 2 && m_llExchange <= 0) return refuse("兑换的数额不正确，请重新输入.");
  if (m_nMode == 3) {
    if (m_dwGiftId == 0) return refuse("赠送玩家ID输入有误,请确认之后再重新输入");
    if (m_dwGiftIdAgain == 0) return refuse("重新输入ID输入有误,请确认之后再重新输入");
    if (m_dwGiftId != m_dwGiftIdAgain) return refuse("两次输入的ID不一样,请确认之后再重新输入");
    if (m_llGift <= 0) return refuse("请重新输入银两,此种输入不合法");
  }
  if (m_nMode <= 1 && m_llAmount <= 0) return refuse("划帐的数额不正确，请重新输入.");
  // Money leaving the safe needs the password, as do the exchange and the gift. The length, 6 to
  // 16 bytes, is checked before hashing, as the digest is always 32 characters.
  if ((m_nMode <= 1 && m_nFrom == 2) || m_nMode >= 2) {
    const int length = m_strPassword.GetLength();
    if (length < 6 || length > 16) return refuse("无效的密码！");
  }
  // The server reads the unsalted digest of the lower-cased text, whether
  // or not the move needed a password.
  m_strPassword = MD5(Lower(std::string(m_strPassword))).toString().c_str();
  char digest[kDigestSize] = {};
  // The digest's 32 hex digits fill the field exactly, without a terminating zero. m_strPassword
  // now holds the digest, until the next UpdateData reads the edit again.
  std::memcpy(digest, m_strPassword.GetString(), std::min<size_t>(kDigestSize, m_strPassword.GetLength()));
  // One zeroed buffer, as large as the longest request, serves all modes, so bytes no field covers
  // go out as 0.
  alignas(4) BYTE msg[kGiftSize] = {};
  switch (m_nMode) {
    case 0:
    case 1: {
      // Moving 500 silver from the safe to the game puts 2 in byte 4, 0 in byte 5, 500 in bytes 6
      // to 13 and the digest in 14 to 45.
      const int size = m_nMode == 0 ? kTransferSize : kTransferExSize;
      MsgWriter(msg, size)
          .U8(4, static_cast<uint8_t>(m_nFrom % 3))
          .U8(5, static_cast<uint8_t>(m_nTo % 3))
          .I64(6, m_llAmount)
          .Bytes(14, digest, kDigestSize);
      // Both the character server's and the room's answer are announced, and before sending: a
      // reply that arrives during the send would otherwise be dropped.
      if (m_nMode == 0)
        ExpectReply({MSG_CS_BANK_TRANSFER_ACK, MSG_RS_BANK_TRANSFER_ACK});
      else
        ExpectReply({MSG_CS_BANK_GIVE_ACK, MSG_RS_BANK_GIVE_ACK});
      if (m_nMode == 0)
        SendRequest(reinterpret_cast<msg_header*>(msg), size, MSG_CS_BANK_TRANSFER, MSG_RS_BANK_TRANSFER);
      else
        SendRequest(reinterpret_cast<msg_header*>(msg), size, MSG_CS_BANK_GIVE, MSG_RS_BANK_GIVE);
      break;
    }
    case 2:
      MsgWriter(msg, kExchangeSize).I64(4, m_llExchange).Bytes(12, digest, kDigestSize);
      ExpectReply({MSG_CS_BANK_EXCHANGE_ACK, MSG_RS_BANK_EXCHANGE_ACK});
      SendRequest(reinterpret_cast<msg_header*>(msg), kExchangeSize, MSG_CS_BANK_EXCHANGE, MSG_RS_BANK_EXCHANGE);
      break;
    // Mode 3, the gift: amount at 4, receiver's id at 12, digest at 16. Submit has already checked
    // that both typed ids agree and are not 0.
    default:
      MsgWriter(msg, kGiftSize).I64(4, m_llGift).U32(12, m_dwGiftId).Bytes(16, digest, kDigestSize);
      ExpectReply({MSG_CS_BANK_SHELLS_ACK, MSG_RS_BANK_SHELLS_ACK});
      SendRequest(reinterpret_cast<msg_header*>(msg), kGiftSize, MSG_CS_BANK_SHELLS, MSG_RS_BANK_SHELLS);
      break;
  }
  std::memset(msg, 0, sizeof msg);
  std::memset(digest, 0, sizeof digest);
  BeginWait(nullptr, MSG_RS_BANK_TRANSFER_ACK);
}

BOOL CBankDlg::OnMessage(msg_header* msg, int size, int, int) {
  const MsgReader reader(msg, size);
  // The id lies in the 4-byte header, so a shorter message is dropped before it is read.
  if (!reader.Fits(0, 4)) return TRUE;
  const uint16_t id = reader.Id();
  if (!GetSafeHwnd()) return TRUE;
  // Only the answer to the request this bank has in flight, and only once: a
  // pushed, late or repeated reply would say and subtract what did not happen.
  if (!TakeReply(id)) return FALSE;
  auto tell = [this](const char* text) { MessageBox(text, kBankCaption, MB_OK | MB_ICONINFORMATION); };
  auto places = [&reader](int64_t* out) {
    // The three balances lie at 5, 13 and 21 and end at 29, which is why callers test for 24 bytes
    // from 5 first.
    for (int i = 0; i < 3; ++i) out[i] = reader.I64(5 + 8 * i);
  };
  switch (id) {
    case MSG_CS_BANK_QUERY_ACK:
    case MSG_RS_BANK_QUERY_ACK:
      EndWait();
      // A reply too short for its three balances is taken without effect.
      if (!reader.Fits(5, 24)) return TRUE;
      // A non-zero byte allows the bank and brings balances. Zero is a refusal: the flag tells
      // OnInitDialog not to send its second query.
      if (reader.U8(4) != 0) {
        places(m_silver);
        ShowBalances(m_silver);
      } else {
        m_closedAtOpening = true;
        MessageBox(LobbyString(30518, kNoSilverMoveText).c_str(), kBankCaption, MB_OK);
        EndDialog(IDCANCEL);
      }
      return TRUE;
    case MSG_CS_BANK_INFO_EX:
    case MSG_RS_BANK_INFO_EX_ACK:
      EndWait();
      // This reply must be exactly 29 bytes: header 4, flag 1, balances 24. The wait has ended
      // already, so a bad one does not leave the player waiting.
      if (size != 29 || !reader.Fits(5, 24)) return TRUE;
      if (reader.U8(4) != 0) {
        places(m_second);
        // The amounts are always stored, but shown only in mode 1, since the digit controls
        // otherwise hold silver.
        if (m_nMode == 1) ShowBalances(m_second);
      } else {
        m_closedAtOpening = true;
        MessageBox(kNoSecondMoveText, kBankCaption, MB_OK);
        EndDialog(IDCANCEL);
      }
      return TRUE;
    case MSG_CS_BANK_TRANSFER_ACK:
    case MSG_RS_BANK_TRANSFER_ACK:
    case MSG_CS_BANK_GIVE_ACK:
    case MSG_RS_BANK_GIVE_ACK: {
      EndWait();
      const bool silver = id == MSG_CS_BANK_TRANSFER_ACK || id == MSG_RS_BANK_TRANSFER_ACK;
      if (!silver && size != 29) return TRUE;
      if (!reader.Fits(5, 24)) return TRUE;
      const uint8_t result = reader.U8(4);
      if (result > 6) return TRUE;
      // Results 0 and 6 both mean the transfer went through and bring new balances; 6 also advises
      // setting a second password.
      if (result == 0 || result == 6) {
        if (silver) {
          places(m_silver);
          ShowBalances(m_silver);
        } else {
          places(m_second);
          if (m_nMode == 1) ShowBalances(m_second);
        }
      }
      const std::string text = kTransferStrings[result] ? LobbyString(kTransferStrings[result], kTransferTexts[result])
                                                        : std::string(kTransferTexts[result]);
      tell(text.c_str());
      // The message box runs a message loop, in which the window may have been destroyed.
      if (!GetSafeHwnd()) return TRUE;
      // Success closes the bank unless Apply was used. Results 1 to 3 keep it open so the input
      // can be corrected; 4 and above close it.
      if (result == 0)
        CloseUnlessApply();
      else if (result >= 4)
        EndDialog(IDOK);
      return TRUE;
    }
    case MSG_CS_BANK_EXCHANGE_ACK:
    case MSG_RS_BANK_EXCHANGE_ACK: {
      EndWait();
      if (size != 13 || !reader.Fits(4, 9)) return TRUE;
      const uint8_t result = reader.U8(4);
      if (result > 5) return TRUE;
      if (result == 0) {
        // The 13-byte reply brings only the safe's new amount of the second currency, so the
        // silver side is worked out here: 500 less an exchange of 100 leaves 400.
        m_silver[2] -= m_llExchange;
        m_second[2] = reader.I64(5);
        InvalidateRect(&m_rcTip, TRUE);
      }
      tell(kExchangeTexts[result]);
      if (result == 0 && GetSafeHwnd()) CloseUnlessApply();
      return TRUE;
    }
    case MSG_CS_BANK_SHELLS_ACK:
    case MSG_RS_BANK_SHELLS_ACK: {
      EndWait();
      if (size != 5) return TRUE;
      const uint8_t result = reader.U8(4);
      if (result > 7) return TRUE;
      if (result == 0) {
        // The 5-byte reply carries a result and no balance, so the gift is subtracted here: 1000
        // less 300 leaves 700.
        m_second[2] -= m_llGift;
        InvalidateRect(&m_rcTip, TRUE);
      }
      tell(kGiftTexts[result]);
      if (result == 0 && GetSafeHwnd()) CloseUnlessApply();
      return TRUE;
    }
    default:
      return TRUE;
  }
}

// ---------------------------------------------------------------- the service table

void InstallBankServices() {
  LobbyServices& services = GetLobbyServices();
  // Made without a parent or a window; the real parent comes with openBankDlg.
  services.newBankDlg = [](BYTE gameState, BYTE fromGame) { return new CBankDlg(nullptr, gameState, fromGame); };
  services.openBankDlg = [](CBankDlg* bank, UINT templateId, CWnd* parent) -> BOOL {
    if (!bank->Create(templateId, parent)) return FALSE;
    // Create can succeed and yet leave no window when the bank closed itself during OnInitDialog,
    // so the caller gets FALSE.
    if (!bank->GetSafeHwnd()) return FALSE;
    if (parent) {
      bank->ShowWindow(SW_SHOWNORMAL);
    } else {
      // A place holder that only names the top-most band.
      CWnd topMost;
      topMost.m_hWnd = HWND_TOPMOST;
      // SWP_NOSIZE keeps the size, but the position counts: without a parent the bank goes to the
      // screen's top-left corner.
      bank->SetWindowPos(&topMost, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
      // Cleared so that the place holder's destructor finds no window handle to act on.
      topMost.m_hWnd = nullptr;
      bank->HideMax();
      bank->MoveBtnMinToBtnMax();
    }
    return TRUE;
  };
  services.isBankDlgVisible = [](CBankDlg* bank) { return bank->GetSafeHwnd() && bank->IsWindowVisible() ? TRUE : FALSE; };
  // The bank tells the main window it closed from inside its own handlers:
  // it is hidden now and destroyed once those have returned.
  services.deleteBankDlg = [](CBankDlg* bank) {
    if (bank->GetSafeHwnd()) bank->ShowWindow(SW_HIDE);
    // The deletion waits in the application's event queue, so the caller must give up its pointer
    // now. The window is destroyed before the object because its handlers still use the object's
    // members.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [bank] {
          if (bank->GetSafeHwnd()) bank->DestroyWindow();
          delete bank;
        },
        Qt::QueuedConnection);
  };
}
