/*
 * Runs the match windows: the full sign-up form, the short anti-cheat sign-up, two revive prompts
 * and the waiting queue. The entry reply kept by the connect-wait dialog is parsed into
 * MatchEntryFacts, which shapes a sign-up window; its request goes out over the room connection, a
 * wait begins, and OnMessage or OnTimeOut ends that wait. Both sign-up windows share SignResult
 * for the server's one-byte answer. The queue window is modeless and driven by server messages and
 * three timers. The lobby reaches these windows through the function table filled by
 * InstallMatchServices.
 */
#include "game/lobby/MatchDlgs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/RoomWindows.h"
#include "game/lobby/WaitConnectRoomDlg.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/LobbyConfig.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinConst.h"

using tavolex::MsgReader;
using tavolex::MsgWriter;

namespace {

// Byte offsets in the entry reply. The title takes 8 to 207, and the three numbers after it start
// at odd offsets, so they are read through MsgReader and not through a struct pointer.
constexpr int kTitleAt = 8, kTitleSize = 200;
constexpr int kPairAt = 209, kFeeAt = 213, kWebAt = 217;
// Sizes of the sign-up request. The short form ends after the partner id at 93 (93 + 4 = 97); the
// long form adds the partner's name, card and phone (97 + 12 + 18 + 15 = 142).
constexpr int kSignShort = 97, kSignLong = 142;
// The anti-cheat request ends with a 32-byte phone field at 42, which gives 74.
constexpr int kSignExSize = 74;
constexpr int kQueueValueAt = 4, kQueueFlagAt = 8;

// The two animation phases shared by every queue window of the process.
int g_queuePhase = 0;
int g_partnerPhase = 0;

// Called from the constructors of the dialogs that use these templates, so a template is known
// before DoModal looks for it. The once flag lets later dialogs call it again at no cost.
void RegisterTemplates() {
  static std::once_flag once;
  std::call_once(once, [] {
    const DWORD edit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
    DlgTemplate sign;
    sign.id = IDD_MATCH_SIGN;
    sign.cx = 420;
    sign.cy = 380;
    sign.style = WS_POPUP;
    // Items get a dummy 10 by 10 rectangle at the origin; CMatchSignDlg::Layout gives them their
    // real places. Partner items start hidden and are shown by TogglePartner.
    auto add = [&](UINT id, const char* cls, const char* text, DWORD style = 0, bool hidden = false) {
      sign.items.push_back({static_cast<int>(id), cls, text, 0, 0, 10, 10, style, 0, hidden});
    };
    add(IDC_MATCH_TITLE, "Static", "");
    add(IDC_MATCH_GROUP, "Button", "请填写真实资料", BS_GROUPBOX);
    add(IDC_MATCH_NAME_LABEL, "Static", "真实姓名：");
    add(IDC_MATCH_NAME, "Edit", "", edit);
    add(IDC_MATCH_CARD_LABEL, "Static", "身份证号：");
    add(IDC_MATCH_CARD, "Edit", "", edit);
    add(IDC_MATCH_PHONE_LABEL, "Static", "电话号码：");
    add(IDC_MATCH_PHONE, "Edit", "", edit);
    add(IDC_MATCH_PROOF, "Static", "以上信息将做为领奖凭证，请认真填写!");
    add(IDC_MATCH_PAIR_HINT, "Static",
        "该比赛需要两个人的配合，请指定您的搭档，若您不指定固定的搭档，则在比赛时系统将自动帮您指定。", 0, true);
    add(IDC_MATCH_PARTNER_HINT, "Static", "请填写您搭档的真实资料：", 0, true);
    add(IDC_MATCH_PARTNER_NAME_LABEL, "Static", "真实姓名：", 0, true);
    add(IDC_MATCH_PARTNER_NAME, "Edit", "", edit, true);
    add(IDC_MATCH_PARTNER_CARD_LABEL, "Static", "身份证号：", 0, true);
    add(IDC_MATCH_PARTNER_CARD, "Edit", "", edit, true);
    add(IDC_MATCH_PARTNER_PHONE_LABEL, "Static", "电话号码：", 0, true);
    add(IDC_MATCH_PARTNER_PHONE, "Edit", "", edit, true);
    add(IDC_MATCH_PARTNER_ID_LABEL, "Static", "搭档ID号：", 0, true);
    add(IDC_MATCH_PARTNER_ID, "Edit", "", edit, true);
    add(IDC_MATCH_ZONE_LABEL, "Static", "赛区选择：");
    add(IDC_MATCH_ZONE, "ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP);
    add(IDC_MATCH_FEE_LABEL, "Static", "报名费：");
    add(IDC_MATCH_FEE, "Edit", "", ES_READONLY | WS_BORDER);
    add(IDC_MATCH_FEE_UNIT, "Static", "两");
    add(IDC_MATCH_PASSWORD_LABEL, "Static", "二级密码：");
    add(IDC_MATCH_PASSWORD, "Edit", "", edit | ES_PASSWORD);
    plat::ui::RegisterDialogTemplate(nullptr, sign);

    DlgTemplate anti;
    anti.id = IDD_ANTI_MATCH_SIGN;
    anti.cx = 310;
    anti.cy = 250;
    anti.style = WS_POPUP;
    plat::ui::RegisterDialogTemplate(nullptr, anti);

    DlgTemplate revive;
    revive.id = IDD_ANTI_MATCH_RESIGN;
    revive.cx = 310;
    revive.cy = 200;
    revive.style = WS_POPUP;
    revive.items = {
        {static_cast<int>(IDC_ANTI_RESIGN_PROMPT), "Static", "请输入二级密码", 40, 110, 120, 16},
        {static_cast<int>(IDC_ANTI_RESIGN_PASSWORD), "Edit", "", 160, 108, 110, 20, edit | ES_PASSWORD},
    };
    plat::ui::RegisterDialogTemplate(nullptr, revive);
  });
}

// Without a skin the folder is empty, and the picture names are then used as they stand.
std::string SkinFolder() { return g_pHallSkin ? g_pHallSkin->GetSkinPath() : std::string(); }

// Creates the font just once: a CFont that already has a handle is left alone, so a second call
// neither leaks nor changes the height.
void MakeFont(CFont& font, int height) {
  if (!font.GetSafeHandle()) font.CreateFont(height, 0, 0, 0, 400, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
}

// A control that does not exist is skipped, so Layout can run whichever controls the dialog has.
void Place(CWnd* dlg, UINT id, int x, int y, int cx, int cy) {
  if (CWnd* item = dlg->GetDlgItem(static_cast<int>(id))) item->MoveWindow(x, y, cx, cy);
}

void Show(CWnd* dlg, UINT id, bool show) {
  if (CWnd* item = dlg->GetDlgItem(static_cast<int>(id))) item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

std::string ItemText(CWnd* dlg, UINT id) {
  CString text;
  dlg->GetDlgItemText(static_cast<int>(id), text);
  return std::string(text);
}

void SetReadOnly(CWnd* dlg, UINT id) {
  if (CWnd* item = dlg->GetDlgItem(static_cast<int>(id)))
    item->SendMessage(EM_SETREADONLY, TRUE, 0);
}

// The room's own player comes first, then the one of the character server connection. 0 means that
// neither is known.
uint32_t OwnUin(CHallRoomInfo* room) {
  if (room && room->GetOwnPlayer()) return room->GetOwnPlayer()->m_info.uin;
  if (g_pCharServerConnection && g_pCharServerConnection->GetOwnPlayer())
    return g_pCharServerConnection->GetOwnPlayer()->m_info.uin;
  return 0;
}

uint32_t MatchId(CHallRoomInfo* room) { return room && room->GetRoom() ? room->GetRoom()->matchId : 0; }

// Checks characters, not length, so an empty string passes. Submit tests for 15 or 18 characters
// before it calls this.
bool ValidCard(const std::string& card) {
  for (char c : card)
    if (!(c >= '0' && c <= '9') && c != 'X' && c != 'x') return false;
  return true;
}

// Overwrites the characters before clearing, because clear() by itself just sets the length to
// zero and leaves the text in memory.
void Wipe(std::string& text) {
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

// The box of a sign-up result, over the dialog.
void SignResultBox(CMessageHandleDlg* dlg, const BYTE* msg, int size) {
  const SignResultText result = SignResult(msg, size);
  // Two results carry Yes and No buttons, code 8 and code 11, so the IDYES test below lets no
  // other code through. The code is taken from a 5-byte message alone, as in SignResult.
  const int answer = dlg->MessageBox(result.text, "", result.type);
  const uint8_t code = size == 5 ? msg[4] : 0;
  if (answer != IDYES) return;
  if (code == 8) {
    const std::string site = tavolex::GetLobbyWebSite();
    if (!site.empty()) CHelperMisc::OpenIE((site + kPayListPage).c_str());
  } else if (code == 11) {
    // Ends the sign-up dialog with IDOK, which the service function returns to its caller as the
    // wish to enter the match now.
    dlg->EndDialog(IDOK);
  }
}

// Gives 0 when the handle has no window, so callers must not treat 0 as a real control id.
int CtrlId(LPARAM control) {
  CWnd* wnd = CWnd::FromHandle(reinterpret_cast<HWND>(control));
  return wnd ? wnd->GetDlgCtrlID() : 0;
}

// Stops the countdown before the wait ends, so that it does not run on once the answer is there.
// EndWait is called even when no wait window exists.
void CloseWaitOf(CMessageHandleDlg* dlg) {
  if (CCommonWaitDlg* wait = dlg->GetWaitDlg(); wait && wait->GetSafeHwnd()) wait->KillTimer(kWaitCountdownTimer);
  dlg->EndWait();
}

}  // namespace

// A field that lies past the end of the reply reads as 0, so a short reply is still usable. With
// 216 bytes the pair value, which ends at 213, is read, while the fee, which would end at 217,
// stays 0.
MatchEntryFacts MatchEntryFacts::Read(const BYTE* reply, size_t size) {
  MatchEntryFacts facts;
  if (!reply) return facts;
  if (size > static_cast<size_t>(kTitleAt))
    facts.title = CWaitConnectRoomDlg::ReplyText(reply + kTitleAt, size - kTitleAt, kTitleSize);
  const MsgReader r(reply, static_cast<int>(size));
  facts.pair = r.Fits(kPairAt, 4) ? r.U32(kPairAt) : 0;
  facts.fee = r.Fits(kFeeAt, 4) ? r.U32(kFeeAt) : 0;
  facts.webOnly = r.Fits(kWebAt, 4) ? r.U32(kWebAt) : 0;
  return facts;
}

// The answer is the 4-byte header and one code byte; another size counts as broken. Codes not
// listed, such as 0, 5 and 6, get the same broken text. A type with MB_YESNO needs a matching
// branch in SignResultBox, or the user's Yes does nothing.
SignResultText SignResult(const BYTE* reply, int size) {
  if (!reply || size != 5) return {kSignBrokenText, MB_ICONERROR};
  switch (reply[4]) {
    case 1:
    case 2:
      return {kSignedUpAlreadyText, MB_ICONERROR};
    case 3:
      return {"请退出当前所在的游戏房间再进行报名！", MB_ICONINFORMATION};
    case 4:
      return {"该比赛的报名截止日期已过！更多的比赛活动请留意官方网站。", MB_ICONERROR};
    case 7:
      return {"搭档ID输入错误！该搭档的ID不存在。", MB_ICONWARNING};
    case 8:
      return {"您保险箱的银两不足！现在是否需要进行充值？", MB_ICONWARNING | MB_YESNO};
    case 9:
      return {"搭档ID输入错误！您不能输入自己的ID做为搭档。", MB_ICONWARNING};
    case 10:
      return {"您输入的密码有误！请核对后重新输入。", MB_ICONWARNING};
    case 11:
      return {"报名成功！是否需要立刻进入比赛？", MB_ICONINFORMATION | MB_YESNO};
    default:
      return {kSignBrokenText, MB_ICONERROR};
  }
}

// ---------------------------------------------------------------- the sign-up form

CMatchSignDlg::CMatchSignDlg(CHallRoomInfo* room, CWnd* parent, CWaitConnectRoomDlg* wait)
    : CMessageHandleDlg(IDD_MATCH_SIGN, parent), m_room(room), m_wait(wait) {
  RegisterTemplates();
}

CMatchSignDlg::~CMatchSignDlg() = default;

BOOL CMatchSignDlg::OnInitDialog() {
  // Without a kept reply there are no facts to build the form from: the dialog opens bare, with no
  // buttons and no registered message.
  if (!m_wait || !m_wait->GetKeptReply()) {
    CMessageHandleDlg::OnInitDialog();
    return TRUE;
  }
  m_facts = MatchEntryFacts::Read(m_wait->GetKeptReply(), m_wait->GetKeptReplySize());
  RegisterMessage(MSG_RS_MATCH_SIGN_ACK);
  LoadPicForBK(CString(""), 0);
  // The pair hint pushes the rows below it down by 40, so a pair match needs the taller window.
  const int height = m_facts.pair ? 450 : 380;
  CRect size(0, 0, 420, height);
  SetDlgSize(size);
  MoveWindow(0, 0, 420, height);
  CMessageHandleDlg::OnInitDialog();
  HideMax();
  MoveBtnMinToBtnMax();
  SetWindowText("比赛报名");
  m_title.SubclassDlgItem(IDC_MATCH_TITLE, this);
  m_group.SubclassDlgItem(IDC_MATCH_GROUP, this);
  SetDlgItemText(IDC_MATCH_TITLE, m_facts.title.c_str());
  Show(this, IDC_MATCH_PAIR_HINT, m_facts.pair != 0);
  // In a free match nothing has to be filled in. The three fields show a filler text instead, and
  // Submit must keep that text out of the request.
  if (m_facts.fee == 0) {
    for (UINT id : {IDC_MATCH_NAME, IDC_MATCH_CARD, IDC_MATCH_PHONE}) {
      SetDlgItemText(id, kNoFieldsNeededText);
      SetReadOnly(this, id);
    }
    SetReadOnly(this, IDC_MATCH_PASSWORD);
  }
  // Nothing fills the zones: the list stays empty and disabled, and the
  // request carries zone 0.
  if (CWnd* zone = GetDlgItem(IDC_MATCH_ZONE)) zone->EnableWindow(FALSE);
  const std::string folder = SkinFolder();
  // Ties a button to its command id and its picture in the skin folder. The order here has no
  // effect on the places; Layout has its own list.
  const std::pair<CBmpButton*, std::pair<UINT, const char*>> buttons[] = {
      {&m_rules, {IDC_MATCH_RULES, "BtnMatchInfo.bmp"}},
      {&m_partner, {IDC_MATCH_PARTNER, "BtnMatchPartner.bmp"}},
      {&m_submit, {IDC_MATCH_SUBMIT, "BtnMatchSign.bmp"}},
      {&m_score, {IDC_MATCH_SCORE, "BtnMatchRank.bmp"}},
  };
  for (const auto& [button, what] : buttons) {
    button->LoadBMP((folder + what.second).c_str());
    button->CreateBtn(this, what.first);
  }
  // This button is the sole way into partner mode, so hiding it keeps a single-player match to the
  // short request.
  if (!m_facts.pair) m_partner.ShowWindow(SW_HIDE);
  ShowFee();
  Layout();
  CenterWindow();
  return TRUE;
}

// Walks down the form with y, so a block that is absent takes no room. With neither pair hint nor
// partner rows the buttons land at y = 327; the hint adds 40 and the partner block 136 (24 for its
// heading and four rows of 28). Must run again whenever m_partnerMode changes.
void CMatchSignDlg::Layout() {
  Place(this, IDC_MATCH_TITLE, 20, 40, 300, 50);
  int y = 95;
  if (m_facts.pair) {
    Place(this, IDC_MATCH_PAIR_HINT, 20, y, 380, 34);
    y += 40;
  }
  // The group box surrounds rows whose number varies, so its top is remembered and its height is
  // set once the last row is placed.
  const int groupTop = y;
  y += 20;
  const UINT own[][2] = {{IDC_MATCH_NAME_LABEL, IDC_MATCH_NAME},
                         {IDC_MATCH_CARD_LABEL, IDC_MATCH_CARD},
                         {IDC_MATCH_PHONE_LABEL, IDC_MATCH_PHONE}};
  for (const auto& row : own) {
    Place(this, row[0], 40, y + 3, 80, 16);
    Place(this, row[1], 125, y, 230, 22);
    y += 28;
  }
  Place(this, IDC_MATCH_PROOF, 40, y + 2, 330, 16);
  y += 24;
  if (m_partnerMode) {
    Place(this, IDC_MATCH_PARTNER_HINT, 40, y + 2, 330, 16);
    y += 24;
    const UINT partner[][2] = {{IDC_MATCH_PARTNER_ID_LABEL, IDC_MATCH_PARTNER_ID},
                               {IDC_MATCH_PARTNER_NAME_LABEL, IDC_MATCH_PARTNER_NAME},
                               {IDC_MATCH_PARTNER_CARD_LABEL, IDC_MATCH_PARTNER_CARD},
                               {IDC_MATCH_PARTNER_PHONE_LABEL, IDC_MATCH_PARTNER_PHONE}};
    for (const auto& row : partner) {
      Place(this, row[0], 40, y + 3, 80, 16);
      Place(this, row[1], 125, y, 230, 22);
      y += 28;
    }
  }
  Place(this, IDC_MATCH_GROUP, 20, groupTop, 380, y - groupTop + 4);
  y += 12;
  Place(this, IDC_MATCH_ZONE_LABEL, 40, y + 3, 80, 16);
  Place(this, IDC_MATCH_ZONE, 125, y, 230, 22);
  y += 28;
  Place(this, IDC_MATCH_FEE_LABEL, 40, y + 3, 80, 16);
  Place(this, IDC_MATCH_FEE, 125, y, 100, 22);
  Place(this, IDC_MATCH_FEE_UNIT, 230, y + 3, 170, 16);
  y += 28;
  Place(this, IDC_MATCH_PASSWORD_LABEL, 40, y + 3, 80, 16);
  Place(this, IDC_MATCH_PASSWORD, 125, y, 230, 22);
  y += 36;
  const CBmpButton* buttons[] = {&m_rules, &m_partner, &m_submit, &m_score};
  int x = 30;
  for (const CBmpButton* b : buttons) {
    auto* button = const_cast<CBmpButton*>(b);
    if (button->GetSafeHwnd()) button->MoveTo(x, y);
    // The step is taken for a hidden or missing button too, so the others keep their places at x =
    // 30, 122, 214 and 306.
    x += 92;
  }
}

// Partner mode charges both players. The doubling is done in 64 bits, so a fee of 3000000000 shows
// as 6000000000 and does not wrap. Submit reads this field back for its question, so the text must
// be current before the user submits.
void CMatchSignDlg::ShowFee() {
  char text[32];
  if (m_facts.fee == 0) {
    SetDlgItemText(IDC_MATCH_FEE, "免费");
  } else {
    const unsigned long long fee = m_partnerMode ? 2ull * m_facts.fee : m_facts.fee;
    std::snprintf(text, sizeof text, "%llu", fee);
    SetDlgItemText(IDC_MATCH_FEE, text);
  }
  SetDlgItemText(IDC_MATCH_FEE_UNIT, m_partnerMode ? "两 （含搭档的报名费）" : "两");
}

// The mode is flipped first because ShowFee and Layout read it. The height changes relative to the
// present window, so two toggles return to the starting size. Text typed into the partner fields
// survives being hidden; Submit ignores it outside partner mode.
void CMatchSignDlg::TogglePartner() {
  m_partnerMode = !m_partnerMode;
  CRect window;
  GetWindowRect(&window);
  const int height = window.Height() + (m_partnerMode ? kPartnerRowsHeight : -kPartnerRowsHeight);
  CRect size(0, 0, window.Width(), height);
  SetDlgSize(size);
  MoveWindow(window.left, window.top, window.Width(), height);
  for (UINT id : {IDC_MATCH_PARTNER_HINT, IDC_MATCH_PARTNER_NAME_LABEL, IDC_MATCH_PARTNER_NAME,
                  IDC_MATCH_PARTNER_CARD_LABEL, IDC_MATCH_PARTNER_CARD, IDC_MATCH_PARTNER_PHONE_LABEL,
                  IDC_MATCH_PARTNER_PHONE, IDC_MATCH_PARTNER_ID_LABEL, IDC_MATCH_PARTNER_ID})
    Show(this, id, m_partnerMode != FALSE);
  ShowFee();
  Layout();
  CenterWindow();
  // The shape follows the new size.
  CRect client;
  GetClientRect(&client);
  CClientDC dc(this);
  OnErasePink(&dc, client);
  Invalidate();
}

BOOL CMatchSignDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const std::string site = tavolex::GetLobbyWebSite();
  char path[64];
  switch (id) {
    case IDC_MATCH_PARTNER:
      TogglePartner();
      return TRUE;
    case IDC_MATCH_SUBMIT:
      Submit();
      return TRUE;
    case IDC_MATCH_RULES:
    case IDC_MATCH_SCORE:
      // The number in the page address is the match id of the room, or 0 without a room. With no
      // web site configured the click does nothing.
      std::snprintf(path, sizeof path, id == IDC_MATCH_RULES ? "/match/rule.aspx?id=%u" : "/match/score.aspx?id=%u",
                    MatchId(m_room));
      if (!site.empty()) CHelperMisc::OpenIE((site + path).c_str());
      return TRUE;
    default:
      return CMessageHandleDlg::OnCommand(wParam, lParam);
  }
}

// Enter in a dialog arrives here as IDOK. It submits the form and does not call the base, which
// would close the window.
void CMatchSignDlg::OnOK() { Submit(); }

COLORREF CMatchSignDlg::LabelColour(UINT labelId) const {
  // 0 stands for no highlighted label. It is excluded because CtrlId also gives 0, for a control
  // it cannot find, and that must not turn white.
  return labelId == m_whiteLabel && labelId != 0 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

LRESULT CMatchSignDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC) {
    CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
    const int id = CtrlId(lParam);
    // A read-only edit also asks for its colours through WM_CTLCOLORSTATIC. The fee field is left
    // to the base class; the other statics are drawn transparent over the skin with a null brush.
    if (dc && id != static_cast<int>(IDC_MATCH_FEE)) {
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(LabelColour(static_cast<UINT>(id)));
      return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
    }
  }
  return CMessageHandleDlg::WindowProc(message, wParam, lParam);
}

// Shows the reason first, since the box takes the focus; after it closes, the label turns white
// and the caret goes to the field. It returns false so that Submit can assign the result straight
// to its ok flag.
bool CMatchSignDlg::Refuse(UINT labelId, UINT editId, const char* text) {
  MessageBox(text, "", MB_OK);
  m_whiteLabel = labelId;
  if (CWnd* label = GetDlgItem(static_cast<int>(labelId))) label->Invalidate();
  if (CWnd* edit = GetDlgItem(static_cast<int>(editId))) edit->SetFocus();
  return false;
}

// Reads the fields, checks them, asks for confirmation, then builds and sends the request. The
// local copies hold personal data and a password, so each way out after they are read must go
// through wipeAll.
void CMatchSignDlg::Submit() {
  if (!GetSafeHwnd()) return;
  std::string name = ItemText(this, IDC_MATCH_NAME), card = ItemText(this, IDC_MATCH_CARD),
              phone = ItemText(this, IDC_MATCH_PHONE), password = ItemText(this, IDC_MATCH_PASSWORD);
  std::string partnerName = ItemText(this, IDC_MATCH_PARTNER_NAME), partnerCard = ItemText(this, IDC_MATCH_PARTNER_CARD),
              partnerPhone = ItemText(this, IDC_MATCH_PARTNER_PHONE), partnerId = ItemText(this, IDC_MATCH_PARTNER_ID);
  // The old highlight is removed before the checks, because Refuse may set a new one. The old
  // label is redrawn so that it asks for its colour again.
  const UINT old = m_whiteLabel;
  m_whiteLabel = 0;
  if (CWnd* label = old ? GetDlgItem(static_cast<int>(old)) : nullptr) label->Invalidate();
  CComboBox* zones = static_cast<CComboBox*>(GetDlgItem(IDC_MATCH_ZONE));
  // OnInitDialog disables the list, so this is false and the zone check, the zone text and the
  // zone lookup are skipped.
  const bool zonesOn = zones && zones->IsWindowEnabled() && zones->GetCount() > 0;
  const bool paid = m_facts.fee != 0;
  auto wipeAll = [&] {
    for (std::string* s : {&name, &card, &phone, &password, &partnerName, &partnerCard, &partnerPhone, &partnerId})
      Wipe(*s);
  };
  // A free match skips these checks, the password's included, since its own fields are read-only.
  if (paid) {
    // Counts bytes, not characters. The upper limits for name, card and phone (12, 18 and 15)
    // equal the widths of their fields in the request, so a value that passes is not cut.
    const auto length = [](const std::string& s, size_t lo, size_t hi) { return s.size() >= lo && s.size() <= hi; };
    bool ok = true;
    // The chain stops at the first field that fails, so the user sees one box at a time and the
    // focus goes to that field.
    if (!length(name, 4, 12)) ok = Refuse(IDC_MATCH_NAME_LABEL, IDC_MATCH_NAME, "您填写的姓名长度不正确。");
    else if (card.size() != 15 && card.size() != 18)
      ok = Refuse(IDC_MATCH_CARD_LABEL, IDC_MATCH_CARD, "您填写的身份证号码长度不正确。");
    else if (!ValidCard(card))
      ok = Refuse(IDC_MATCH_CARD_LABEL, IDC_MATCH_CARD, "您填写的身份证号码错误，必须输入数字或者X。");
    else if (!length(phone, 6, 15)) ok = Refuse(IDC_MATCH_PHONE_LABEL, IDC_MATCH_PHONE, "您填写的电话号码长度不正确。");
    else if (m_partnerMode && !length(partnerName, 4, 12))
      ok = Refuse(IDC_MATCH_PARTNER_NAME_LABEL, IDC_MATCH_PARTNER_NAME, "您填写的搭档姓名长度不正确。");
    else if (m_partnerMode && partnerCard.size() != 15 && partnerCard.size() != 18)
      ok = Refuse(IDC_MATCH_PARTNER_CARD_LABEL, IDC_MATCH_PARTNER_CARD, "您填写的搭档身份证号码长度不正确。");
    else if (m_partnerMode && !ValidCard(partnerCard))
      ok = Refuse(IDC_MATCH_PARTNER_CARD_LABEL, IDC_MATCH_PARTNER_CARD,
                  "您填写的搭档身份证号码错误，必须输入数字或者X。");
    else if (m_partnerMode && !length(partnerPhone, 6, 15))
      ok = Refuse(IDC_MATCH_PARTNER_PHONE_LABEL, IDC_MATCH_PARTNER_PHONE, "您填写的搭档电话号码长度不正确。");
    else if (m_partnerMode && !length(partnerId, 1, 10))
      ok = Refuse(IDC_MATCH_PARTNER_ID_LABEL, IDC_MATCH_PARTNER_ID, "您填写的搭档的ID长度不正确。");
    else if (zonesOn && zones->GetCurSel() < 0)
      ok = Refuse(IDC_MATCH_ZONE_LABEL, IDC_MATCH_ZONE, "请选择您的赛区。");
    else if (!length(password, 6, 16))
      ok = Refuse(IDC_MATCH_PASSWORD_LABEL, IDC_MATCH_PASSWORD, kPasswordLengthText);
    if (!ok) {
      wipeAll();
      return;
    }
  }
  // The record supplies the match name for the question. When it is not found, the form gives up
  // without a message and stays open.
  MatchRecord* match = g_pHallGlobal ? g_pHallGlobal->FindMatchRecord(static_cast<int>(MatchId(m_room))) : nullptr;
  if (!match) {
    wipeAll();
    return;
  }
  std::string ask = "您将报名参加“" + match->Name() + "”";
  if (zonesOn) {
    CString zone;
    if (zones->GetCurSel() >= 0) zones->GetLBText(zones->GetCurSel(), zone);
    ask += "的" + std::string(zone) + "赛区";
  }
  if (paid) {
    ask += "，您的报名信息如下：\n\n\t真实姓名：" + name + "\n\t身份证号码：" + card + "\n\t电话号码：" + phone + "\n";
    if (m_partnerMode) {
      ask += "\n您选择了一个搭档，他的信息如下：\n";
      ask += "\t搭档的ID：" + partnerId + "\n\t搭档的真实姓名：" + partnerName + "\n\t搭档身份证号码：" + partnerCard +
             "\n\t搭档的电话号码：" + partnerPhone + "\n";
    }
    // The amount comes from the fee field as shown, so in partner mode it is already doubled.
    ask += "\n本次比赛报名将从您的保险箱扣除" + ItemText(this, IDC_MATCH_FEE) + "两银子，";
  }
  ask += "请问您是否确认进行报名？\n";
  const int answer = MessageBox(ask.c_str(), "", MB_YESNO);
  // The question repeats the names, card numbers and phone numbers, so it is wiped like the fields
  // it was built from.
  Wipe(ask);
  // The box runs its own message loop, and the dialog can be destroyed meanwhile. Its window is
  // tested again before its controls are used.
  if (answer != IDYES || !GetSafeHwnd()) {
    wipeAll();
    return;
  }
  // These strings hold the filler text from OnInitDialog, which must not reach the server as a
  // name or number. The fields go out as zeros.
  if (!paid) {
    Wipe(name);
    Wipe(card);
    Wipe(phone);
    Wipe(password);
  }
  uint32_t zoneId = 0;
  if (zonesOn && zones->GetCurSel() >= 0) {
    const auto found = m_zoneIds.find(zones->GetCurSel());
    if (found != m_zoneIds.end()) zoneId = found->second;
  }
  const int total = m_partnerMode ? kSignLong : kSignShort;
  // Sized for the long form in both cases: 142 bytes round up to 36 words, or 144 bytes, all zero
  // at first. The words keep the header aligned, while the writer is limited to the size really
  // sent.
  std::vector<uint32_t> buffer((kSignLong + 3) / 4, 0);
  MsgWriter w(buffer.data(), total);
  // The fixed part, the same in both forms. The partner id is parsed as decimal, and text that
  // does not start with a number gives 0, the value also sent when there is no partner.
  w.Header(static_cast<uint16_t>(total), MSG_RS_MATCH_SIGN)
      .U32(4, OwnUin(m_room))
      .U32(8, MatchId(m_room))
      .U32(12, zoneId)
      .Text(16, 12, name)
      .Text(28, 18, card)
      .Text(46, 15, phone)
      .Text(61, 32, password)
      .U32(93, m_partnerMode ? static_cast<uint32_t>(std::strtoul(partnerId.c_str(), nullptr, 10)) : 0);
  // These fields begin at 97, exactly where the short form ends, so they may be written just when
  // total is 142.
  if (m_partnerMode) w.Text(97, 12, partnerName).Text(109, 18, partnerCard).Text(127, 15, partnerPhone);
  wipeAll();
  if (m_room) m_room->SendMessageA(reinterpret_cast<msg_header*>(buffer.data()), MSG_RS_MATCH_SIGN, total);
  // The request still holds the password in plain form, so the buffer is zeroed before it is
  // freed.
  std::memset(buffer.data(), 0, buffer.size() * 4);
  BeginWait(kSignWaitText, 0);
}

// The message id is the 16-bit value at offset 2, which is why at least 4 bytes are needed. The
// wait is closed before the result box opens, so the two do not stand over each other. Except when
// a yes to code 11 ends it, the form stays open for another try.
BOOL CMatchSignDlg::OnMessage(msg_header* msg, int size, int, int) {
  if (!GetSafeHwnd() || !msg || size < 4) return TRUE;
  if (MsgReader(msg, size).U16(2) != MSG_RS_MATCH_SIGN_ACK) return TRUE;
  CloseWaitOf(this);
  SignResultBox(this, reinterpret_cast<const BYTE*>(msg), size);
  return TRUE;
}

// The wait is ended before the message is shown. The form and what was typed remain, so the user
// can submit again.
void CMatchSignDlg::OnTimeOut(DWORD) {
  EndWait();
  CRect rect(0, 0, 200, 100);
  ShowMessageDlg(kSignTimedOutText, rect);
}

void CMatchSignDlg::ClearTyped() {
  for (UINT id : {IDC_MATCH_NAME, IDC_MATCH_CARD, IDC_MATCH_PHONE, IDC_MATCH_PASSWORD, IDC_MATCH_PARTNER_NAME,
                  IDC_MATCH_PARTNER_CARD, IDC_MATCH_PARTNER_PHONE, IDC_MATCH_PARTNER_ID})
    if (GetDlgItem(static_cast<int>(id))) SetDlgItemText(id, "");
}

void CMatchSignDlg::OnDestroy() {
  // The fields are emptied before the base class runs, while the controls still exist.
  ClearTyped();
  CMessageHandleDlg::OnDestroy();
}

void CMatchSignDlg::OnPaint() { CMessageHandleDlg::OnPaint(); }

// ---------------------------------------------------------------- the anti-cheat sign-up

CAntiMatchSignDlg::CAntiMatchSignDlg(CHallRoomInfo* room, CWnd* parent, CWaitConnectRoomDlg* wait)
    : CMessageHandleDlg(IDD_ANTI_MATCH_SIGN, parent), m_room(room), m_wait(wait) {
  RegisterTemplates();
}

CAntiMatchSignDlg::~CAntiMatchSignDlg() = default;

BOOL CAntiMatchSignDlg::OnInitDialog() {
  // Unlike the full form, this window is built in full even without a kept reply; the fee, the web
  // flag and the intro then keep their initial values.
  if (m_wait && m_wait->GetKeptReply()) {
    const MatchEntryFacts facts = MatchEntryFacts::Read(m_wait->GetKeptReply(), m_wait->GetKeptReplySize());
    m_fee = facts.fee;
    m_webOnly = facts.webOnly;
    m_intro = facts.title;
    // A full stop in the server's text marks a line end: "A.B" is drawn as A above B, because
    // DrawText without DT_SINGLELINE breaks at a newline.
    for (char& c : m_intro)
      if (c == '.') c = '\n';
  }
  RegisterMessage(MSG_RS_MATCH_SIGN_ACK);
  LoadPicForBK(CString(""), 0);
  CRect size(0, 0, 310, 250);
  SetDlgSize(size);
  MoveWindow(0, 0, 310, 250);
  CMessageHandleDlg::OnInitDialog();
  HideMin();
  HideMax();
  SetBtnOkInfo(60, 212, true);
  SetBtnCancleInfo(190, 212, true);
  MakeFont(m_titleFont, 13);
  MakeFont(m_introFont, 16);
  return TRUE;
}

BOOL CAntiMatchSignDlg::PreTranslateMessage(MSG* pMsg) {
  // Drops a double click on the dialog's own surface. Clicks on child controls carry another
  // window handle and pass through.
  if (pMsg && pMsg->message == WM_LBUTTONDBLCLK && pMsg->hwnd == GetSafeHwnd()) return TRUE;
  return CMessageHandleDlg::PreTranslateMessage(pMsg);
}

// The caption is drawn together with the background, so it comes back with each erase and needs no
// control of its own.
BOOL CAntiMatchSignDlg::OnEraseBkgnd(CDC* pDC) {
  const BOOL done = CMessageHandleDlg::OnEraseBkgnd(pDC);
  if (!pDC) return done;
  CFont* old = pDC->SelectObject(&m_titleFont);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(RGB(0, 0, 0));
  pDC->TextOut(5, 5, CString("比赛报名表"));
  pDC->SelectObject(old);
  return done;
}

void CAntiMatchSignDlg::OnPaint() {
  // The base class paints first. The intro is then drawn over it through a separate client DC; in
  // the reverse order the base could cover the text.
  CMessageHandleDlg::OnPaint();
  CClientDC dc(this);
  CFont* old = dc.SelectObject(&m_introFont);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  CRect area(30, 50, 290, 190);
  dc.DrawText(CString(m_intro.c_str()), &area, DT_LEFT | DT_TOP);
  dc.SelectObject(old);
}

// The currency word stands before the amount: fee kind 1 with a fee of 500 ends in " 银两500". Other
// kinds than 1 and 2, or a missing room, leave the word out.
std::string CAntiMatchSignDlg::Confirmation() const {
  const RoomRecord* record = m_room ? m_room->GetRoom() : nullptr;
  const BYTE kind = record ? record->feeKind : 0;
  const char* word = kind == 1 ? " 银两" : kind == 2 ? kSecondCurrencyWord : "";
  char text[256];
  std::snprintf(text, sizeof text, "您是否确定报名，报名将要从您的保险箱中扣除%s%u", word, m_fee);
  return text;
}

bool CAntiMatchSignDlg::ProcessBtnOk() {
  // A match that takes sign-ups on the web alone gets an explanation here, and no request is sent.
  if (m_webOnly) {
    MessageBox(kWebSignUpText, "", MB_OK);
    return true;
  }
  if (MessageBox(Confirmation().c_str(), "", MB_YESNO) != IDYES || !GetSafeHwnd()) return true;
  // 74 bytes round up to 19 words, or 76 bytes. The writer is still limited to 74, the size in the
  // header.
  std::vector<uint32_t> buffer((kSignExSize + 3) / 4, 0);
  MsgWriter(buffer.data(), kSignExSize)
      .Header(kSignExSize, MSG_RS_MATCH_SIGN_EX)
      .U32(4, OwnUin(m_room))
      .U32(8, MatchId(m_room))
      .Text(12, 12, m_name)
      .Text(24, 18, m_card)
      .Text(42, 32, m_phone);
  if (m_room) m_room->SendMessageA(reinterpret_cast<msg_header*>(buffer.data()), MSG_RS_MATCH_SIGN_EX, kSignExSize);
  BeginWait(kSignWaitText, 0);
  return true;
}

bool CAntiMatchSignDlg::ProcessBtnCancle() {
  OnCancel();
  return false;
}

// Takes the same path as the full form, through the shared result box, so a yes to code 11 ends
// this dialog with IDOK as well.
BOOL CAntiMatchSignDlg::OnMessage(msg_header* msg, int size, int, int) {
  if (!GetSafeHwnd() || !msg || size < 4) return TRUE;
  if (MsgReader(msg, size).U16(2) != MSG_RS_MATCH_SIGN_ACK) return TRUE;
  CloseWaitOf(this);
  SignResultBox(this, reinterpret_cast<const BYTE*>(msg), size);
  return TRUE;
}

void CAntiMatchSignDlg::OnTimeOut(DWORD) {
  EndWait();
  CRect rect(0, 0, 200, 100);
  ShowMessageDlg(kSignTimedOutText, rect);
}

// ---------------------------------------------------------------- the revive

CMatchReSignDlg::CMatchReSignDlg(CWnd* parent)
    : CMessageHandleDlg(IDD_MATCH_QUEUE, parent),
      m_prompt("  复活费用金额与报名费用一致，将从保险箱中扣除。\n\n  请输入二级密码：") {}

// Covers the case where the caller did not call ClearPassword after DoModal.
CMatchReSignDlg::~CMatchReSignDlg() { Wipe(m_password); }

void CMatchReSignDlg::ClearPassword() { Wipe(m_password); }

BOOL CMatchReSignDlg::OnInitDialog() {
  LoadPicForBK(CString(""), 0);
  CRect size(0, 0, 300, 200);
  SetDlgSize(size);
  MoveWindow(0, 0, 300, 200);
  CMessageHandleDlg::OnInitDialog();
  HideMax();
  MoveBtnMinToBtnMax();
  SetWindowText("复活");
  MakeFont(m_font, 12);
  const std::string folder = SkinFolder();
  m_ok.LoadBMP((folder + "BtnOK.bmp").c_str());
  m_ok.CreateBtn(this, IDOK);
  m_ok.MoveTo(60, 160);
  m_cancel.LoadBMP((folder + "BtnCancel.bmp").c_str());
  m_cancel.CreateBtn(this, IDCANCEL);
  m_cancel.MoveTo(170, 160);
  // The field is created by hand with the id that OnOK reads it by. It must exist before the focus
  // is set below.
  m_edit.Create("Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP,
                CRect(50, 120, 250, 140), this, IDC_RESIGN_PASSWORD);
  m_edit.SetFocus();
  // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the focus
  // to the first control.
  return FALSE;
}

void CMatchReSignDlg::OnPaint() {
  CMessageHandleDlg::OnPaint();
  CClientDC dc(this);
  CFont* old = dc.SelectObject(&m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  CRect area(20, 40, 280, 115);
  dc.DrawText(CString(m_prompt.c_str()), &area, DT_WORDBREAK);
  dc.SelectObject(old);
}

// The password is copied into the member before the edit is emptied, because the window is gone
// when DoModal returns and the caller fetches it from the object. No length is checked here.
void CMatchReSignDlg::OnOK() {
  m_password = ItemText(this, IDC_RESIGN_PASSWORD);
  m_edit.SetWindowText("");
  EndDialog(IDOK);
}

void CMatchReSignDlg::OnDestroy() {
  CMessageHandleDlg::OnDestroy();
  m_font.DeleteObject();
}

CAntiMatchReSignDlg::CAntiMatchReSignDlg(CHallRoomInfo* room, CWnd* parent)
    : CMessageHandleDlg(IDD_ANTI_MATCH_RESIGN, parent), m_room(room) {
  RegisterTemplates();
}

CAntiMatchReSignDlg::~CAntiMatchReSignDlg() = default;

BOOL CAntiMatchReSignDlg::OnInitDialog() {
  LoadPicForBK(CString(""), 0);
  CRect size(0, 0, 310, 200);
  SetDlgSize(size);
  MoveWindow(0, 0, 310, 200);
  CMessageHandleDlg::OnInitDialog();
  HideMin();
  HideMax();
  SetBtnOkInfo(60, 162, true);
  SetBtnCancleInfo(190, 162, true);
  // The prompt is subclassed so that ProcessBtnOk can recolour it after a refused password.
  m_prompt.SubclassDlgItem(IDC_ANTI_RESIGN_PROMPT, this);
  MakeFont(m_font, 12);
  return TRUE;
}

BOOL CAntiMatchReSignDlg::PreTranslateMessage(MSG* pMsg) {
  if (pMsg && pMsg->message == WM_LBUTTONDBLCLK && pMsg->hwnd == GetSafeHwnd()) return TRUE;
  return CMessageHandleDlg::PreTranslateMessage(pMsg);
}

BOOL CAntiMatchReSignDlg::OnEraseBkgnd(CDC* pDC) {
  const BOOL done = CMessageHandleDlg::OnEraseBkgnd(pDC);
  if (!pDC) return done;
  CFont* old = pDC->SelectObject(&m_font);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(RGB(0, 0, 0));
  pDC->TextOut(5, 5, CString("比赛复活对话框"));
  pDC->TextOut(20, 50, CString("复活费用金额与报名费用一致，将从保险箱中扣除。"));
  pDC->SelectObject(old);
  return done;
}

// Draws the prompt over the skin in black, or in white after a refusal. The null brush keeps the
// control from filling its background.
LRESULT CAntiMatchReSignDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC && CtrlId(lParam) == IDC_ANTI_RESIGN_PROMPT) {
    if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) {
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(m_promptWhite ? RGB(255, 255, 255) : RGB(0, 0, 0));
    }
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
  }
  return CMessageHandleDlg::WindowProc(message, wParam, lParam);
}

// Sends the revive request itself and does not hand the password back to the caller. A password
// outside 6 to 16 bytes turns the prompt white and returns the focus to the field. The local copy
// is wiped whether the user confirms, declines or is refused.
bool CAntiMatchReSignDlg::ProcessBtnOk() {
  std::string password = ItemText(this, IDC_ANTI_RESIGN_PASSWORD);
  if (password.size() < 6 || password.size() > 16) {
    Wipe(password);
    MessageBox(kPasswordLengthText, "", MB_OK);
    m_promptWhite = TRUE;
    m_prompt.m_crText = RGB(255, 255, 255);
    // The colour is kept both in m_promptWhite, for WindowProc, and in the label's m_crText; both
    // are set before the redraw.
    m_prompt.Invalidate();
    if (CWnd* edit = GetDlgItem(IDC_ANTI_RESIGN_PASSWORD)) edit->SetFocus();
    return true;
  }
  if (MessageBox("您是否确认复活", "", MB_YESNO) == IDYES && GetSafeHwnd()) {
    // The record has no fixed size: a password of 6 bytes gives 14, and the receiver can tell its
    // length from the header, as no terminator is written. The buffer rounds up to 4 words, or 16
    // bytes.
    const int total = static_cast<int>(password.size()) + 8;
    std::vector<uint32_t> buffer((total + 3) / 4, 0);
    MsgWriter(buffer.data(), total)
        .Header(static_cast<uint16_t>(total), MSG_RS_MATCH_REVIVE_EX)
        .U32(4, OwnUin(m_room))
        .Bytes(8, password.data(), static_cast<int>(password.size()));
    if (m_room) m_room->SendMessageA(reinterpret_cast<msg_header*>(buffer.data()), MSG_RS_MATCH_REVIVE_EX, total);
    std::memset(buffer.data(), 0, buffer.size() * 4);
  }
  Wipe(password);
  return true;
}

bool CAntiMatchReSignDlg::ProcessBtnCancle() {
  OnCancel();
  return true;
}

void CAntiMatchReSignDlg::OnDestroy() {
  // Emptied while the edit still exists, which is no longer certain after the base call.
  if (GetDlgItem(IDC_ANTI_RESIGN_PASSWORD)) SetDlgItemText(IDC_ANTI_RESIGN_PASSWORD, "");
  CMessageHandleDlg::OnDestroy();
}

// ---------------------------------------------------------------- the queue

int CMatchQueueDlg::QueuePhase() { return g_queuePhase; }
int CMatchQueueDlg::PartnerPhase() { return g_partnerPhase; }

CMatchQueueDlg::CMatchQueueDlg(CWnd* parent, CHallRoomInfo* room)
    : CMessageHandleDlg(IDD_MATCH_QUEUE, parent), m_room(room) {}

CMatchQueueDlg::~CMatchQueueDlg() = default;

BOOL CMatchQueueDlg::OnInitDialog() {
  m_status = kQueueStartText;
  LoadPicForBK(CString(""), 0);
  CRect size(0, 0, 420, 200);
  SetDlgSize(size);
  MoveWindow(0, 0, 420, 200);
  CMessageHandleDlg::OnInitDialog();
  SetWindowText("排队等待");
  HideMin();
  HideMax();
  MakeFont(m_font, 14);
  m_cancel.LoadBMP((SkinFolder() + "BtnCancel.bmp").c_str());
  m_cancel.CreateBtn(this, IDC_MATCH_QUEUE_CANCEL);
  CRect button;
  m_cancel.GetWindowRect(&button);
  // Centres the button 12 pixels above the lower edge: one of 80 by 24 goes to x = 170, y = 164.
  m_cancel.MoveTo((420 - button.Width()) / 2, 200 - button.Height() - 12);
  RegisterMessage(MSG_RS_MATCH_QUEUE_STATE);
  RegisterMessage(MSG_RS_MATCH_QUEUE_EXIT_ACK);
  return TRUE;
}

// Reuses the window for another stay in the queue, since LeaveQueue hides it and does not destroy
// it. The countdown is set back to 10 here and not in OnCancel, so skipping this call would leave
// a later cancel with fewer seconds.
void CMatchQueueDlg::Restart(CHallRoomInfo* room, const std::string& text) {
  m_countdown = 10;
  m_room = room;
  m_status = text;
  m_hint.clear();
  m_count.clear();
  if (GetSafeHwnd()) {
    ShowWindow(SW_SHOW);
    Invalidate();
  }
}

void CMatchQueueDlg::OnPaint() {
  CMessageHandleDlg::OnPaint();
  CClientDC dc(this);
  CRect client;
  GetClientRect(&client);
  CFont* old = dc.SelectObject(&m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  // The three strings have fixed bands, so an empty one leaves a gap and the others do not move.
  CRect line1(0, 50, client.Width(), 75);
  dc.DrawText(CString(m_status.c_str()), &line1, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  // The waiting count stands on the window's light background: drawn in
  // dark blue, so it reads and still stands out from the two black lines.
  dc.SetTextColor(RGB(0, 0, 160));
  CRect line2(0, 78, client.Width(), 108);
  dc.DrawText(CString(m_count.c_str()), &line2, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  dc.SetTextColor(RGB(0, 0, 0));
  CRect line3(0, 110, client.Width(), 135);
  dc.DrawText(CString(m_hint.c_str()), &line3, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  dc.SelectObject(old);
}

// Keeps one bit for a timer id in m_running. OnTimer tests the literal masks 1, 2 and 4, so the
// exit, animation and partner timers must keep the ids 0, 1 and 2.
void CMatchQueueDlg::Start(UINT_PTR id) {
  m_running |= 1u << id;
  if (GetSafeHwnd()) SetTimer(id, kQueueTickMs, nullptr);
}

// The bit is cleared as well as the timer killed, because KillTimer does not remove a WM_TIMER
// already in the message queue. OnTimer sees the cleared bit and does not act on such a late tick.
void CMatchQueueDlg::Stop(UINT_PTR id) {
  m_running &= ~(1u << id);
  if (GetSafeHwnd()) KillTimer(id);
}

bool CMatchQueueDlg::Ask(const char* text) { return MessageBox(text, "", MB_YESNO) == IDYES; }

BOOL CMatchQueueDlg::OnMessage(msg_header* msg, int size, int, int) {
  if (!msg || size < 4 || !GetSafeHwnd()) return TRUE;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(msg);
  const uint16_t id = MsgReader(msg, size).U16(2);
  if (id == MSG_RS_MATCH_QUEUE_STATE) OnQueueState(bytes, size);
  else if (id == MSG_RS_MATCH_QUEUE_EXIT_ACK) OnExitAnswer(bytes, size);
  return TRUE;
}

void CMatchQueueDlg::OnQueueState(const BYTE* msg, int size) {
  // Shorter than its value and flag: not read.
  const MsgReader r(msg, size);
  if (!r.Fits(kQueueFlagAt, 1)) return;
  const uint32_t value = r.U32(kQueueValueAt);
  const uint8_t flag = r.U8(kQueueFlagAt);
  // Values below 10000 are the number of people waiting, and the flag is not looked at. From 10000
  // on the value is a code, and it counts just when the flag is not 0.
  if (value < 10000) {
    m_status = "正在比赛排队等待中. 当前线路等待人数";
    const uint32_t needed = m_room && m_room->GetRoom() ? m_room->GetRoom()->chairsPerDesk : 0;
    char hint[64];
    std::snprintf(hint, sizeof hint, "满%u人后开始比赛！", needed);
    // With four chairs at a desk, a value of 3 shows the hint that play starts at four, while a
    // value of 9 says that the match has not begun.
    m_hint = value <= needed ? hint : "尚未开始比赛！";
    m_count = std::to_string(value);
    // Both the animation and the partner timer write m_status, so one is stopped when the other
    // takes over.
    Start(kQueueAnimationTimer);
    Stop(kQueuePartnerTimer);
    Invalidate();
    return;
  }
  if (flag == 0) return;
  if (g_pHallGlobal) g_pHallGlobal->m_nHallState = kHallStateQueueReply;
  // The room and its record are looked up before the questions below, because a yes quits the room
  // that supplies the game and room ids.
  CHallRoomInfo* room = m_room;
  RoomRecord* record = nullptr;
  if (room && room->GetRoom() && g_pCharServerConnection)
    record = g_pCharServerConnection->FindRoom(room->GetRoom()->gameId, room->GetRoom()->roomId);
  if (value == 10000 || value == 10002) {
    // Hides the window and stops the timers but stays in the room while the question is open. Just
    // a yes quits the room and enters the match again, with 0 for signing up after 10000 and 1 for
    // reviving after 10002.
    LeaveQueue(false);
    const bool yes = Ask(value == 10000 ? kSignUpFirstQuestion : kReviveQuestion);
    if (!yes) return;
    if (IRoomWindows* windows = GetRoomWindows()) {
      windows->QuitCurrentRoom();
      if (record) windows->EnterMatchRoom(record, value == 10000 ? 0 : 1);
    }
  } else if (value == 10013) {
    // A no sends a 9-byte queue request and leaves the window as it is. A yes sends nothing: the
    // window changes its text and starts the partner animation.
    if (!Ask("您的搭档并未在排队中，请问您是否要等对方来后一起进入排队？")) {
      if (!GetSafeHwnd()) return;
      alignas(4) BYTE buffer[12] = {};
      MsgWriter(buffer, 9).Header(9, MSG_RS_MATCH_QUEUE).U32(4, 14).U8(8, 0);
      if (m_room) m_room->SendMessageA(reinterpret_cast<msg_header*>(buffer), MSG_RS_MATCH_QUEUE, 9);
      return;
    }
    if (!GetSafeHwnd()) return;
    m_status = "正在等待搭档的加入.";
    Start(kQueuePartnerTimer);
    Invalidate();
  }
}

// Answer 1 leaves the queue and the room. Answer 2 hides the window and stops the timers but quits
// no room here. Other values are ignored, so a countdown begun by OnCancel goes on.
void CMatchQueueDlg::OnExitAnswer(const BYTE* msg, int size) {
  const MsgReader r(msg, size);
  if (!r.Fits(4, 1)) return;
  const uint8_t result = r.U8(4);
  if (result == 1) {
    LeaveQueue(true);
  } else if (result == 2) {
    if (g_pHallGlobal) g_pHallGlobal->m_nHallState = kHallStateQueueReply;
    ShowWindow(SW_HIDE);
    for (UINT_PTR t : {kQueueExitTimer, kQueueAnimationTimer, kQueuePartnerTimer}) Stop(t);
  }
}

// Ends the queue display; the window object lives on for Restart. With leaveRoom the room is quit
// too and m_room is brought in line with the connection that is left.
void CMatchQueueDlg::LeaveQueue(bool leaveRoom) {
  if (g_pHallGlobal) g_pHallGlobal->m_nHallState = kHallStateQueueReply;
  if (GetSafeHwnd()) ShowWindow(SW_HIDE);
  for (UINT_PTR t : {kQueueExitTimer, kQueueAnimationTimer, kQueuePartnerTimer}) Stop(t);
  if (!leaveRoom) return;
  if (IRoomWindows* windows = GetRoomWindows()) windows->QuitCurrentRoom();
  // A connection whose socket went is dropped here; the live one is flagged
  // so that its next use leaves it.
  CHallRoomInfo* current = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
  // Cleared after the deletion, so that the lines below do not touch the deleted connection.
  if (current && !current->IsConnected()) {
    g_pCharServerConnection->DeleteRoomConnection();
    current = nullptr;
  }
  if (current) current->m_keep = 0;
  // With no connection left m_room becomes null, and later code then skips its sends and lookups.
  // When another live connection is current, m_room is left unchanged.
  if (m_room == current || !current) m_room = current;
}

// Does not close the window. It shows the seconds left, starts the countdown and asks the server
// for leave; OnExitAnswer or the end of the countdown finishes the job. A second cancel goes on
// from the number reached.
void CMatchQueueDlg::OnCancel() {
  m_status = "正在等待服务器判定是否允许退出...  剩余";
  m_count = std::to_string(m_countdown);
  m_hint = "秒";
  Invalidate();
  Start(kQueueExitTimer);
  CHallRoomInfo* current = g_pCharServerConnection ? g_pCharServerConnection->PeekRoomConnection() : nullptr;
  if (current) {
    // The request is a bare 4-byte header. It is sent before QuitCurrentRoom, because it travels
    // over that room's connection.
    alignas(4) BYTE buffer[4] = {};
    MsgWriter(buffer, 4).Header(4, MSG_RS_MATCH_QUEUE_EXIT);
    current->SendMessageA(reinterpret_cast<msg_header*>(buffer), MSG_RS_MATCH_QUEUE_EXIT, 4);
  }
  if (IRoomWindows* windows = GetRoomWindows()) windows->QuitCurrentRoom();
}

BOOL CMatchQueueDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_MATCH_QUEUE_CANCEL) {
    OnCancel();
    return TRUE;
  }
  return CMessageHandleDlg::OnCommand(wParam, lParam);
}

void CMatchQueueDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kQueueExitTimer && (m_running & 1u)) {
    // OnCancel shows 10, ten ticks show 9 down to 0, and the eleventh makes the value negative and
    // ends the wait.
    --m_countdown;
    if (m_countdown < 0) {
      // Stopped before the box opens, because the box keeps handling messages and further ticks
      // would open more boxes.
      Stop(kQueueExitTimer);
      MessageBox(kQueueTimedOutText, "", MB_OK);
      if (!GetSafeHwnd()) return;
      LeaveQueue(true);
    } else {
      m_count = std::to_string(m_countdown);
    }
  } else if (nIDEvent == kQueueAnimationTimer && (m_running & 2u)) {
    // Runs through 0, 1 and 2, which gives one to three dots. From phase 0 the first tick shows
    // two dots.
    g_queuePhase = (g_queuePhase + 1) % 3;
    m_status = "正在比赛排队等待中" + std::string(static_cast<size_t>(g_queuePhase + 1), '.') + " 当前线路等待人数";
  } else if (nIDEvent == kQueuePartnerTimer && (m_running & 4u)) {
    g_partnerPhase = (g_partnerPhase + 1) % 3;
    m_status = "正在等待搭档的加入" + std::string(static_cast<size_t>(g_partnerPhase + 1), '.');
  }
  // The window is tested again, since the branches above can open a box or leave the room.
  if (GetSafeHwnd()) Invalidate();
  CMessageHandleDlg::OnTimer(nIDEvent);
}

void CMatchQueueDlg::OnDestroy() {
  CMessageHandleDlg::OnDestroy();
  m_font.DeleteObject();
}

// ---------------------------------------------------------------- the service table

void InstallMatchServices() {
  // Fills the table through which the lobby opens these dialogs without knowing their classes. The
  // lambdas capture nothing, so they hold no state between calls.
  LobbyServices& services = GetLobbyServices();
  services.runMatchSignDlg = [](CHallRoomInfo* room, CWnd* parent, CWnd* waitDlg) -> INT_PTR {
    // The cast gives null when the wait window is of another type or absent, and the form then
    // opens bare.
    CMatchSignDlg dlg(room, parent, dynamic_cast<CWaitConnectRoomDlg*>(waitDlg));
    return dlg.DoModal();
  };
  services.runAntiMatchSignDlg = [](CHallRoomInfo* room, CWnd* parent, CWnd* waitDlg) -> INT_PTR {
    CAntiMatchSignDlg dlg(room, parent, dynamic_cast<CWaitConnectRoomDlg*>(waitDlg));
    return dlg.DoModal();
  };
  services.runMatchReSignDlg = [](CHallRoomInfo*, CWnd* waitDlg, std::string& password) -> INT_PTR {
    CMatchReSignDlg dlg(waitDlg);
    const INT_PTR result = dlg.DoModal();
    // The password is handed over just for IDOK, and the dialog's copy is wiped in either case.
    // From here on the caller's string is the one that has to be cleared.
    if (result == IDOK) password = dlg.Password();
    dlg.ClearPassword();
    return result;
  };
  // The password argument is left untouched, because this dialog sends its request itself.
  services.runAntiMatchReSignDlg = [](CHallRoomInfo* room, CWnd* waitDlg, std::string&) -> INT_PTR {
    CAntiMatchReSignDlg dlg(room, waitDlg);
    return dlg.DoModal();
  };
  // The queue window is modeless, so the caller owns the object and must give it back through
  // deleteMatchQueueDlg. When the window cannot be created the object is deleted here and null is
  // returned.
  services.newMatchQueueDlg = [](CHallRoomInfo* room, CWnd* parent, UINT templateId) -> CMatchQueueDlg* {
    auto* queue = new CMatchQueueDlg(parent, room);
    if (!queue->Create(templateId, parent)) {
      delete queue;
      return nullptr;
    }
    return queue;
  };
  services.restartMatchQueueDlg = [](CMatchQueueDlg* queue, CHallRoomInfo* room, const std::string& text) {
    if (queue) queue->Restart(room, text);
  };
  services.deleteMatchQueueDlg = [](CMatchQueueDlg* queue) {
    if (!queue) return;
    // The window is destroyed while the object is still whole, so that CMatchQueueDlg::OnDestroy
    // runs and frees the font. Once the destructor has begun, the derived handlers would no longer
    // be reached.
    if (queue->GetSafeHwnd()) {
      queue->ShowWindow(SW_HIDE);
      queue->DestroyWindow();
    }
    delete queue;
  };
}
