// The lobby's bank, called the safe box in its texts: CBankDlg moves the
// player's silver and second currency between the server's three places,
// exchanges safe-box silver into second currency and gives second currency
// to another player; CCodeStatic shows a balance with the digit pictures.
//
// The window is modeless and lives on the UI thread. Its opener (the main
// window or the desk server) owns it and destroys it; it tells the main
// window when it closed through Close, Enter or the system menu.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "game/lobby/MessageHandleDlg.h"
#include "game/skinui/BmpButton.h"
#include "include/tavolex/GradientProcessCtrl.h"
#include "include/tavolex/HyperLinkStatic.h"
#include "include/tavolex/SkinDraw.h"

class CTreeViewEx;

constexpr UINT IDD_BANK = 30510;
constexpr UINT IDC_BANK_BALANCE0 = 30513;
constexpr UINT IDC_BANK_BALANCE1 = 30512;
constexpr UINT IDC_BANK_BALANCE2 = 30511;
constexpr UINT IDC_BANK_LABEL_GAME = 1024;
constexpr UINT IDC_BANK_LABEL_STORE = 1025;
constexpr UINT IDC_BANK_LABEL_FUN = 1008;
constexpr UINT IDC_BANK_LABEL_SAFE = 1026;
constexpr UINT IDC_BANK_LABEL_FROM = 1027;
constexpr UINT IDC_BANK_LABEL_TO = 1028;
constexpr UINT IDC_BANK_FROM = 30514;
constexpr UINT IDC_BANK_TO = 30515;
constexpr UINT IDC_BANK_LABEL_AMOUNT = 1029;
constexpr UINT IDC_BANK_AMOUNT = 30498;
constexpr UINT IDC_BANK_LABEL_PASSWORD = 1030;
constexpr UINT IDC_BANK_PASSWORD = 30098;
constexpr UINT IDC_BANK_LINK_PASSWORD = 30507;
constexpr UINT IDC_BANK_LABEL_EXCHANGE = 1148;
constexpr UINT IDC_BANK_EXCHANGE = 1149;
constexpr UINT IDC_BANK_LABEL_GIFT_ID = 1150;
constexpr UINT IDC_BANK_GIFT_ID = 1151;
constexpr UINT IDC_BANK_LABEL_GIFT_ID_AGAIN = 1152;
constexpr UINT IDC_BANK_GIFT_ID_AGAIN = 1153;
constexpr UINT IDC_BANK_LABEL_GIFT = 1154;
constexpr UINT IDC_BANK_GIFT = 1155;
constexpr UINT IDC_BANK_LINK_SHOP = 1156;
constexpr UINT IDC_BANK_LINK_PAY = 1157;
constexpr UINT IDC_BANK_MODE0 = 14464;
constexpr UINT IDC_BANK_OK = 14468;
constexpr UINT IDC_BANK_CLOSE = 14469;
constexpr UINT IDC_BANK_APPLY = 14470;
// The digit pictures 0-9 of the balances.
constexpr UINT IDB_BANK_DIGIT0 = 30002;

constexpr int kBankWidth = 400;
constexpr int kBankHeight = 320;

inline constexpr char kBankCaption[] = "Xolvane - 提示";

// A signed 64-bit number drawn with the digit pictures, centred, the digits
// 2 pixels apart; a negative number has a bar of one digit's width before
// its magnitude's digits.
class CCodeStatic : public CStatic {
 public:
  CCodeStatic();

  void SetValue(int64_t value);
  int64_t GetValue() const { return m_llValue; }

 protected:
  void PreSubclassWindow() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

 private:
  int64_t m_llValue = 0;
};

class CBankDlg : public CMessageHandleDlg {
 public:
  // `gameState` and `fromGame` are bytes 8 and 9 of the game's open request
  // (0 when the main window opens the bank).
  CBankDlg(CWnd* parent = nullptr, BYTE gameState = 0, BYTE fromGame = 0);
  ~CBankDlg() override;

  BOOL OnMessage(msg_header* msg, int size, int a, int b) override;

  // Where the links open their pages; by default the main window's right
  // pane. Tests put a recorder here.
  static std::function<CTreeViewEx*()>& RightPaneFinder();

  int Mode() const { return m_nMode; }
  bool Changed() const { return m_bChanged; }
  const int64_t* Silver() const { return m_silver; }
  const int64_t* Second() const { return m_second; }
  CCodeStatic& Balance(int place) { return m_balance[place]; }
  // The place a text names in the current mode (-1: none).
  int PlaceOf(const CString& text) const;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnSysCommand(UINT nID, LPARAM lParam) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT, CPoint) override {}
  BOOL OnSetCursor(CWnd*, UINT, UINT) override;

 private:
  void SwitchMode(int mode);
  void RefillTo();
  void Submit();
  void TellClosed();
  void ShowBalances(const int64_t* values);
  void ShowInfo(UINT text);
  void CloseUnlessApply();
  LRESULT OnInputChanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnLinkClicked(WPARAM wParam, LPARAM lParam);
  void OnBnClickedBankClose();
  void OnBnClickedBankApply();
  void ShowOnly(const std::initializer_list<UINT>& ids, int show);

  int m_nFrom = 0, m_nTo = 1;
  int64_t m_llAmount = 0;
  CString m_strPassword;
  int64_t m_silver[3] = {0, 0, 0};
  int64_t m_second[3] = {0, 0, 0};
  BYTE m_byGameState = 0;
  BYTE m_bFromGame = 0;
  int64_t m_llExchange = 0;
  bool m_bTipPending2 = true;
  RECT m_rcTip{0, 0, 0, 0};
  UINT m_dwGiftId = 0, m_dwGiftIdAgain = 0;
  int64_t m_llGift = 0;
  bool m_bTipPending3 = true;
  BYTE m_nMode = 0;
  bool m_bChanged = false;
  bool m_bKeepOpen = false;
  // False until the window is laid out: the edits' first texts are no change.
  bool m_bReady = false;
  // A query reply refused the bank: the other query is not sent.
  bool m_closedAtOpening = false;

  CCodeStatic m_balance[3];
  CComboBox m_from, m_to;
  CSkinEdit m_amountEdit, m_passwordEdit, m_exchangeEdit, m_giftIdEdit, m_giftIdAgainEdit, m_giftEdit;
  CHyperLinkStatic m_linkPassword, m_linkShop, m_linkPay;
  CBmpRadioBox m_mode[4];
  CBmpButton m_btnOk, m_btnClose, m_btnApply;
  CGradientProcessCtrl m_progress;
  CFont m_font;
};

// Puts the bank into the lobby's service table.
void InstallBankServices();
