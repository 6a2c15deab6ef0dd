/*
 * Runs a rose or egg present in two modal steps, from the count to the server's answer. The count
 * dialog accepts 1 to 9999 and hands count, kind, receiver and room flag to the password dialog,
 * which it runs from its own OnOK. That dialog packs password and name into fixed fields,
 * announces the reply it expects, sends through the current room connection and waits. OnMessage
 * then takes the matching reply, ends the wait and reports the result. The charm figures shown are
 * computed here from count and room flag, not read from the reply.
 */
#include "game/lobby/PresentDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/ItemShop.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinConst.h"

using tavolex::MsgReader;

namespace {

// Offset of the one-byte result in the reply.
constexpr int kReplyResult = 4;
constexpr int kMaxPassword = 32;
// Room for 13 name bytes and a closing zero.
constexpr int kNameField = 14;
constexpr int kMaxCount = 9999;

// Both constructors call this, so the templates exist before either dialog is opened; call_once
// keeps later dialogs from registering them again. The item positions here are replaced in
// OnInitDialog, but the sizes remain, because MoveItem keeps width and height.
void RegisterTemplates() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate num;
    num.id = IDD_ASK_PRESENT_NUM;
    num.cx = 250;
    num.cy = 127;
    num.style = WS_POPUP;
    num.items = {{static_cast<int>(IDC_PRESENT_COUNT), "Edit", "1", 43, 67, 160, 12,
                  ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP}};
    plat::ui::RegisterDialogTemplate(nullptr, num);

    DlgTemplate pwd;
    pwd.id = IDD_PRESENT_PASSWORD;
    pwd.cx = 249;
    pwd.cy = 155;
    pwd.style = WS_POPUP;
    pwd.items = {
        {static_cast<int>(IDC_PRESENT_PASSWORD_LABEL), "Static", "二级密码：", 27, 101, 45, 10},
        {static_cast<int>(IDC_PRESENT_PASSWORD), "Edit", "", 73, 97, 110, 12,
         ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    };
    plat::ui::RegisterDialogTemplate(nullptr, pwd);
  });
}

// File names are appended directly, so the skin path has to bring its own trailing separator.
std::string SkinFolder() { return g_pHallSkin ? g_pHallSkin->GetSkinPath() : std::string(); }

// Creates the font only once, so a second call leaves an existing font untouched.
void MakeFont(CFont& font, int height) {
  if (!font.GetSafeHandle()) font.CreateFont(height, 0, 0, 0, 400, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
}

// GetWindowRect returns screen coordinates, but only the width and height are used, so no
// conversion to client coordinates is needed.
void MoveItem(CWnd* dlg, UINT id, int x, int y) {
  CWnd* item = dlg->GetDlgItem(static_cast<int>(id));
  if (!item) return;
  CRect rect;
  item->GetWindowRect(&rect);
  item->MoveWindow(x, y, rect.Width(), rect.Height());
}

// The window region: the background without its pink pixels.
void CutPink(CBaseHallDialog* dlg) {
  // Works on the current client area, so the dialog must already have its final size.
  CRect client;
  dlg->GetClientRect(&client);
  CClientDC dc(dlg);
  dlg->OnErasePink(&dc, client);
}

// The ids IDOK and IDCANCEL tie the bitmap buttons to the dialog's standard OK and Cancel
// handling.
void Buttons(CWnd* dlg, CBmpButton& ok, CBmpButton& cancel, POINT okAt, POINT cancelAt) {
  const std::string folder = SkinFolder();
  ok.LoadBMP((folder + "BtnOK.bmp").c_str());
  ok.CreateBtn(dlg, IDOK);
  ok.MoveTo(okAt.x, okAt.y);
  cancel.LoadBMP((folder + "BtnCancel.bmp").c_str());
  cancel.CreateBtn(dlg, IDCANCEL);
  cancel.MoveTo(cancelAt.x, cancelAt.y);
}

}  // namespace

// ---------------------------------------------------------------- the count

CAskPresentNum::CAskPresentNum(BOOL roomFlag, uint32_t kind, uint32_t receiverId, const std::string& receiverName,
                               CWnd* parent)
    : CBaseHallDialog(IDD_ASK_PRESENT_NUM, parent),
      m_roomFlag(roomFlag),
      m_kind(kind),
      m_receiverId(receiverId),
      m_receiverName(receiverName) {
  RegisterTemplates();
}

CAskPresentNum::~CAskPresentNum() = default;

// The size is set before CutPink, which shapes the window from its client area. The buttons and
// the edit box are then placed in pixels to suit the 375 x 190 background.
BOOL CAskPresentNum::OnInitDialog() {
  LoadPicForBK(CString(""), 0);
  CRect size(0, 0, 375, 190);
  SetDlgSize(size);
  MoveWindow(0, 0, 375, 190);
  CBaseHallDialog::OnInitDialog();
  HideMax();
  MoveBtnMinToBtnMax();
  CutPink(this);
  Buttons(this, m_ok, m_cancel, POINT{75, 140}, POINT{240, 140});
  MoveItem(this, IDC_PRESENT_COUNT, 65, 100);
  MakeFont(m_font, 14);
  return TRUE;
}

void CAskPresentNum::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_PRESENT_COUNT, m_edit);
  // The count is exchanged as text, so OnOK does the range check and words the refusals itself.
  DDX_Text(pDX, IDC_PRESENT_COUNT, m_count);
}

void CAskPresentNum::OnPaint() {
  CPaintDC dc(this);
  // The previous font is selected back before the DC goes, so m_font is not left selected in it. A
  // kind other than rose or egg paints no text.
  CFont* old = dc.SelectObject(&m_font);
  dc.SetBkMode(TRANSPARENT);
  if (m_kind == kRoseItem) {
    dc.TextOut(125, 50, CString("更多花语，惊喜连连~"));
    dc.TextOut(105, 70, CString("请输入要赠送玫瑰花的数量:"));
  } else if (m_kind == kEggItem) {
    dc.TextOut(125, 50, CString("用鸡蛋糗死他/（她）~"));
    dc.TextOut(105, 70, CString("请输入要扔的鸡蛋数量:"));
  }
  dc.SelectObject(old);
}

// Refused input leaves the dialog open, because CDialog::OnOK is reached only with a valid count.
// An empty box converts to 0 and is refused as incorrect, 10000 as too large. Length is judged
// before value, so ten digits such as 0000000005 are also too large.
void CAskPresentNum::OnOK() {
  UpdateData(TRUE);
  // Digits only; a count past the int range is far too many.
  const long long count = m_count.GetLength() > 9 ? kMaxCount + 1LL : std::atoll(m_count);
  const char* refusal = nullptr;
  if (count < 1) refusal = "您输入的数量不正确，请重新输入。";
  else if (count > kMaxCount) refusal = "您输入的数量太大，请重新输入。";
  if (refusal) {
    MessageBox(refusal);
    // UpdateData(FALSE) is what carries the emptied string back into the edit box.
    m_count = "";
    UpdateData(FALSE);
    m_edit.SetFocus();
    return;
  }
  CPresentRoseAskUserPassWord ask(m_roomFlag, m_kind, static_cast<uint32_t>(count), m_receiverId, m_receiverName, this);
  // The result of the password dialog is not looked at: the count dialog closes with OK even if
  // the password was cancelled or the present refused.
  ask.DoModal();
  CDialog::OnOK();
}

// ---------------------------------------------------------------- the password

CPresentRoseAskUserPassWord::CPresentRoseAskUserPassWord(BOOL roomFlag, uint32_t kind, uint32_t count,
                                                         uint32_t receiverId, const std::string& receiverName,
                                                         CWnd* parent)
    : CMessageHandleDlg(IDD_PRESENT_PASSWORD, parent),
      m_roomFlag(roomFlag),
      m_kind(kind),
      m_count(count),
      m_receiverId(receiverId),
      m_receiverName(receiverName) {
  RegisterTemplates();
}

CPresentRoseAskUserPassWord::~CPresentRoseAskUserPassWord() = default;

BOOL CPresentRoseAskUserPassWord::OnInitDialog() {
  LoadPicForBK(CString(""), 0);
  CRect size(0, 0, 373, 233);
  SetDlgSize(size);
  MoveWindow(0, 0, 373, 233);
  CMessageHandleDlg::OnInitDialog();
  HideMax();
  MoveBtnMinToBtnMax();
  CutPink(this);
  Buttons(this, m_ok, m_cancel, POINT{57, 193}, POINT{273, 193});
  MoveItem(this, IDC_PRESENT_PASSWORD_LABEL, 40, 151);
  MoveItem(this, IDC_PRESENT_PASSWORD, 110, 146);
  // Registered while the dialog opens, so it is in place before OnOK can send anything.
  RegisterMessage(MSG_RS_PRESENT_ROSE_ACK);
  MakeFont(m_font, 13);
  MakeFont(m_titleFont, 13);
  return TRUE;
}

void CPresentRoseAskUserPassWord::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_PRESENT_PASSWORD, m_edit);
  DDX_Text(pDX, IDC_PRESENT_PASSWORD, m_password);
}

// The run of spaces is a gap for the receiver's name, which OnPaint draws over it at NameX;
// changing the text or the font means adjusting NameX too. The price shown is per piece, not the
// total. Other kinds give an empty line.
std::string CPresentRoseAskUserPassWord::FirstLine() const {
  char text[160] = {};
  if (m_kind == kRoseItem)
    std::snprintf(text, sizeof text, "您将赠送给玩家             %d朵玫瑰(%d两/朵)，", static_cast<int>(m_count),
                  static_cast<int>(kPresentPrice));
  else if (m_kind == kEggItem)
    std::snprintf(text, sizeof text, "您将扔玩家             %d个鸡蛋(%d两/个)，", static_cast<int>(m_count),
                  static_cast<int>(kPresentPrice));
  return text;
}

std::string CPresentRoseAskUserPassWord::SecondLine() const {
  char change[64] = {};
  // Widened before multiplying, so the product is signed 64-bit: 3 roses with the room flag set
  // give 33, without it 30.
  const long long charm = static_cast<long long>(m_count) * CharmPerPresent(m_roomFlag);
  std::snprintf(change, sizeof change, m_kind == kRoseItem ? "增加%lld，" : "降低%lld，", charm);
  return std::string("其魅力值将") + change + "并收获意想不到的效果！";
}

// Moves the start left as the name grows, so that it stays around the middle of the gap: 7 pixels
// for each two bytes, and 4 back to the right for an odd length. A rose for a 6-byte name starts
// at 152 - 21 = 131, for a 5-byte name at 152 - 14 + 4 = 142. Lengths above 13 count as 13.
int CPresentRoseAskUserPassWord::NameX() const {
  const int length = static_cast<int>(std::min<size_t>(m_receiverName.size(), kNameField - 1));
  return (m_kind == kRoseItem ? 152 : 124) - 7 * (length / 2) + (length % 2 ? 4 : 0);
}

void CPresentRoseAskUserPassWord::OnPaint() {
  CPaintDC dc(this);
  dc.SetBkMode(TRANSPARENT);
  CFont* old = dc.SelectObject(&m_titleFont);
  dc.SetTextColor(RGB(255, 255, 255));
  dc.TextOut(8, 5, CString(m_kind == kRoseItem ? "赠送玫瑰" : m_kind == kEggItem ? "扔鸡蛋" : "赠送"));
  dc.SelectObject(&m_font);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.TextOut(15, 45, CString(FirstLine().c_str()));
  dc.TextOut(15, 68, CString(SecondLine().c_str()));
  dc.SetTextColor(RGB(255, 255, 255));
  // Drawn after the first line, in white, into the gap left there; the colour then goes back to
  // black for the remaining hint lines.
  dc.TextOut(NameX(), 44, CString(m_receiverName.c_str()));
  dc.SetTextColor(RGB(0, 0, 0));
  dc.TextOut(15, 91, CString((std::string("温馨提示：本次赠送将首先扣除您物品箱中的") +
                              (m_kind == kRoseItem ? "玫瑰数量。" : "鸡蛋数量。"))
                                 .c_str()));
  dc.TextOut(15, 114, CString("若不足则扣除多出银两。"));
  dc.SelectObject(old);
}

void CPresentRoseAskUserPassWord::OnOK() {
  UpdateData(TRUE);
  if (m_password.IsEmpty()) {
    MessageBox("请输入二级密码，若没有设置二级密码，请输入登录密码。");
    m_edit.SetFocus();
    return;
  }
  // This limit is also what keeps the copy below inside its buffer; 32 bytes still leave the
  // closing zero.
  if (m_password.GetLength() > kMaxPassword) {
    MessageBox("密码长度过长，请确认后重新输入。");
    m_password = "";
    UpdateData(FALSE);
    m_edit.SetFocus();
    return;
  }
  BYTE password[kMaxPassword + 1] = {};
  std::memcpy(password, static_cast<const char*>(m_password), static_cast<size_t>(m_password.GetLength()));
  // Zero-filled and cut to 13 bytes, so the name sent always ends in a zero.
  BYTE name[kNameField] = {};
  std::memcpy(name, m_receiverName.data(), std::min<size_t>(m_receiverName.size(), kNameField - 1));
  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
  if (room) {
    // Announced before sending, so that OnMessage can match the answer through TakeReply as soon
    // as it comes.
    ExpectReply({MSG_RS_PRESENT_ROSE_ACK});
    room->SendPresentRose(m_kind, m_count, password, m_receiverId, name);
    // The typed password is not kept once it has gone.
    std::memset(password, 0, sizeof password);
    m_password = "";
    BeginWait(nullptr, 0);
  }
  // Reached both after the wait and when there is no room connection, in which case nothing was
  // sent.
  std::memset(password, 0, sizeof password);
  m_password = "";
  // The success branch of OnMessage may already have ended the dialog, so the window is checked
  // before closing.
  if (GetSafeHwnd()) CDialog::OnOK();
}

BOOL CPresentRoseAskUserPassWord::OnMessage(msg_header* msg, int size, int, int) {
  // A reply too short for its result is taken without effect.
  const MsgReader reader(msg, size);
  // Tested before TakeReply, so a short message does not use up the expected reply.
  if (!reader.Fits(kReplyResult, 1)) return TRUE;
  const uint8_t result = reader.U8(kReplyResult);
  if (!GetSafeHwnd()) return TRUE;
  // Only the answer to this dialog's own present, and only once.
  if (!TakeReply(reader.Id())) return FALSE;
  // Stops the countdown while the wait window still exists, before EndWait; either the dialog or
  // its window may be missing.
  if (CCommonWaitDlg* wait = GetWaitDlg(); wait && wait->GetSafeHwnd()) wait->KillTimer(kWaitCountdownTimer);
  EndWait();
  char text[256] = {};
  // Same formula as SecondLine, so the result message names the change announced before sending.
  const long long charm = static_cast<long long>(m_count) * CharmPerPresent(m_roomFlag);
  switch (result) {
    case 1:
      if (m_kind == kRoseItem)
        std::snprintf(text, sizeof text, "赠送成功！【%s】害羞的收下了玫瑰，魅力值增加%lld。", m_receiverName.c_str(), charm);
      else
        std::snprintf(text, sizeof text, "砸中了！【%s】的魅力值降低%lld。", m_receiverName.c_str(), charm);
      break;
    case 3:
      std::snprintf(text, sizeof text, "%s", "您的保险箱内银两不足，请尽快充值！");
      break;
    case 4:
      std::snprintf(text, sizeof text, "%s", "您输入的密码存在错误，请确认后重新输入。");
      break;
    case 5:
      std::snprintf(text, sizeof text, "%s", "您输入的赠送玩家ID不存在,请重新输入.");
      break;
    // Takes every other result, 0 and 2 included.
    default:
      std::snprintf(text, sizeof text, "%s", "当前道具购买系统存在问题，请联系客服人员。");
  }
  MessageBox(text);
  // Only success ends the dialog from here, and only after the message box, which has this dialog
  // as its owner, has been dismissed.
  if (result == 1) EndDialog(IDOK);
  return TRUE;
}
