/*
 * Shows a modeless dialog for giving part of the user's balance to another user. The opener hands
 * over the balance and the receiver, the constructor turns them into display texts and creates the
 * window, and OnInitDialog fills the controls. OnOK checks the amount against the balance passed
 * at opening and then sends the request through the main window's UDP session. The dialog owns
 * itself: destroying its window deletes the object.
 */
#include "client/dialogs/SendMoneyDlg.h"

#include <cerrno>
#include <cstdlib>

#include "client/chatui/MsgDlg.h"
#include "client/core/MD5.h"
#include "client/core/UdpSession.h"
#include "client/core/UpdateCheck.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "client/mainwnd/ProtocolEvents.h"
#include "platform/ui/Dialog.h"

namespace {

// The amount as typed: digits only (the edit takes nothing else); empty is
// 0, and a number past 64 bits reads as the largest, which no balance holds.
ULONGLONG ParseAmount(const CString& text) {
  const std::string digits = text.str();
  if (digits.empty()) return 0;
  // strtoull sets errno on overflow but does not clear it on success, so a leftover ERANGE from an
  // earlier call would otherwise be taken for a failure here.
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(digits.c_str(), &end, 10);
  if (errno == ERANGE) return ~0ull;
  return value;
}

}  // namespace

// Balance, receiver, caption and unit are placeholders that OnInitDialog overwrites, because they
// depend on the transfer and on the configured name of the money.
void CSendMoneyDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_SEND_MONEY;
  t.caption = "赠送";
  t.cx = 196;
  t.cy = 116;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.items = {
      {static_cast<int>(IDC_MONEY_BALANCE), "Static", "", 12, 10, 172, 12, SS_LEFT},
      {static_cast<int>(IDC_MONEY_RECEIVER), "Static", "", 12, 26, 172, 12, SS_LEFT},
      {static_cast<int>(IDC_MONEY_AMOUNT_LABEL), "Static", "转帐金额:", 12, 46, 44, 12, SS_LEFT},
      {static_cast<int>(IDC_MONEY_AMOUNT), "Edit", "", 58, 44, 90, 14,
       ES_NUMBER | ES_RIGHT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
      {static_cast<int>(IDC_MONEY_UNIT), "Static", "币", 152, 46, 36, 12, SS_LEFT},
      {static_cast<int>(IDC_MONEY_PASSWORD_LABEL), "Static", "转帐密码:", 12, 68, 44, 12, SS_LEFT},
      {static_cast<int>(IDC_MONEY_PASSWORD), "Edit", "", 58, 66, 90, 14,
       ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
      {IDOK, "Button", "确定", 78, 94, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", "取消", 134, 94, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

void CSendMoneyDlg::InstallOpener(MainRoomOpeners& openers) {
  openers.sendMoney = [](ULONGLONG balance, DWORD uin, const std::string& name, CWnd* parent) {
    // The 64-bit balance travels as two 32-bit halves and is joined again in the constructor. A
    // balance of 5000000000 becomes high 1 and low 705032704.
    auto* dlg = new CSendMoneyDlg(static_cast<DWORD>(balance), static_cast<DWORD>(balance >> 32), uin,
                                  CString(name), parent);
    // Without a window nothing would ever delete it.
    if (!dlg->GetSafeHwnd()) delete dlg;
  };
}

CSendMoneyDlg::CSendMoneyDlg(DWORD balanceLow, DWORD balanceHigh, DWORD receiver, const CString& receiverName,
                             CWnd*)
    : talvo::CMyDlg(IDD_SEND_MONEY, nullptr),
      m_balance(static_cast<ULONGLONG>(balanceHigh) << 32 | balanceLow),
      m_receiver(receiver) {
  const std::string unit = GetMoneyUnitName();
  // Both lines are formatted before Create, because OnInitDialog runs inside it and puts them into
  // the controls.
  m_strBalance.Format("你现在有%llu%s", static_cast<unsigned long long>(m_balance), unit.c_str());
  m_strReceiver.Format("赠与用户%s(%lu)", static_cast<const char*>(receiverName),
                       static_cast<unsigned long>(receiver));
  RegisterTemplate();
  Create(IDD_SEND_MONEY, nullptr);
}

BOOL CSendMoneyDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  m_balanceLine.SubclassDlgItem(IDC_MONEY_BALANCE, this);
  m_receiverLine.SubclassDlgItem(IDC_MONEY_RECEIVER, this);
  m_amountLabel.SubclassDlgItem(IDC_MONEY_AMOUNT_LABEL, this);
  m_unit.SubclassDlgItem(IDC_MONEY_UNIT, this);
  m_passwordLabel.SubclassDlgItem(IDC_MONEY_PASSWORD_LABEL, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);

  const std::string unit = GetMoneyUnitName();
  CString caption;
  caption.Format("赠送%s", unit.c_str());
  SetWindowText(caption);
  m_unit.SetWindowText(unit.c_str());
  m_balanceLine.SetWindowText(m_strBalance);
  m_receiverLine.SetWindowText(m_strReceiver);
  SetDlgItemText(IDC_MONEY_AMOUNT, "0");
  CenterWindow();
  ShowWindow(SW_SHOW);
  return TRUE;
}

// The pointer to the message window is not kept, so this dialog cannot close or change a notice
// later.
void CSendMoneyDlg::Notice(const CString& text) { new CMsgDlg(GetBrandCaption(), text, MB_OK, nullptr, nullptr); }

// Each failed check shows a notice and returns with the dialog still open, so the user can correct
// the entry.
void CSendMoneyDlg::OnOK() {
  CString typed;
  GetDlgItemText(IDC_MONEY_AMOUNT, typed);
  m_amount = ParseAmount(typed);
  if (m_amount == 0) {
    Notice("赠与金额不能等于0!");
    return;
  }
  if (m_amount > m_balance) {
    CString text;
    text.Format("赠与金额不能大于你拥有的%s", GetMoneyUnitName().c_str());
    Notice(text);
    return;
  }
  // Reached when the balance itself exceeds 32 bits. With a balance of 5000000000, an amount of
  // 4500000000 passes the test above, but the cast below would turn it into 205032704.
  if (m_amount > kLargestAmount) {
    // The request has room for 32 bits only; cutting the amount would give
    // away something other than what was typed.
    Notice("赠与金额过大!");
    return;
  }
  CString password;
  GetDlgItemText(IDC_MONEY_PASSWORD, password);
  if (UdpSession* session = CMainRoomEx::GetUdpSession()) {
    // What goes out is the digest text of the password, not the password as typed. The cast loses
    // nothing because of the limit checked above.
    session->sendMoney(m_receiver, static_cast<DWORD>(m_amount), PasswordDigestText(password));
  }
  // Has to be the last statement: the object is deleted in PostNcDestroy before this call returns.
  // The dialog does not wait for an answer to the request.
  DestroyWindow();
}

void CSendMoneyDlg::OnCancel() { DestroyWindow(); }

void CSendMoneyDlg::PostNcDestroy() {
  talvo::CMyDlg::PostNcDestroy();
  // The object is created with new and nobody keeps a pointer to it, so it is released here, after
  // the base class has finished with the window.
  delete this;
}
