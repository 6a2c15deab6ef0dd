// CSendMoneyDlg: gives an amount of the own virtual money to another user.
// It checks the amount against the balance it was opened with, sends one
// transfer request with the transfer password's digest and closes; the
// server's answer goes to the main window, not here.
//
// Modeless, on the desktop, made in the constructor; the object deletes
// itself once its window is gone. UI thread only.
#pragma once

#include "client/chatui/controls/TransparentStatic.h"
#include "client/dialogs/MyDlg.h"
#include "libs/uicontrols/BitmapButton.h"

struct MainRoomOpeners;

constexpr UINT IDD_SEND_MONEY = 550;
constexpr UINT IDC_MONEY_BALANCE = 1201;
constexpr UINT IDC_MONEY_RECEIVER = 1202;
constexpr UINT IDC_MONEY_AMOUNT_LABEL = 1003;
constexpr UINT IDC_MONEY_AMOUNT = 1204;
constexpr UINT IDC_MONEY_UNIT = 1203;
constexpr UINT IDC_MONEY_PASSWORD_LABEL = 1002;
constexpr UINT IDC_MONEY_PASSWORD = 709;

class CSendMoneyDlg : public talvo::CMyDlg {
 public:
  // The balance comes as its low and high 32 bits.
  CSendMoneyDlg(DWORD balanceLow, DWORD balanceHigh, DWORD receiver, const CString& receiverName,
                CWnd* pParentWnd = nullptr);

  static void RegisterTemplate();
  // Makes the main window open this dialog.
  static void InstallOpener(MainRoomOpeners& openers);

  // The request carries 32 bits of amount: anything above is refused here.
  static constexpr ULONGLONG kLargestAmount = 0xFFFFFFFFull;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

 private:
  void Notice(const CString& text);

  ULONGLONG m_balance;
  DWORD m_receiver;
  ULONGLONG m_amount = 0;
  CString m_strBalance;
  CString m_strReceiver;

  CTransparentStatic m_balanceLine;
  CTransparentStatic m_receiverLine;
  CTransparentStatic m_amountLabel;
  CTransparentStatic m_unit;
  CTransparentStatic m_passwordLabel;
  CNormalBitmapButtonEx m_btOK;
  CNormalBitmapButtonEx m_btCancel;
};
