// The gift chooser of a large room, under the gift stage: the five-column
// grid, gift names from the host's gift lists, the balances the server
// reports, the hint to give to the microphone holders, a one-second pause
// after each gift, the last choice kept in the room's settings, and the
// account mode that offers either the signed singers' application or the
// exchange of gift money.
// A child dialog of its room window (see CGiftChooserBase); UI thread only.
#pragma once

#include <cstdint>

#include "plugins/chatroom/GiftChooser.h"

namespace IMPTPChat {

constexpr UINT IDD_GIFTSELECT = 8302;
constexpr UINT IDC_GIFT_KIND1 = 489;
constexpr UINT IDC_GIFT_KIND2 = 490;
constexpr UINT IDC_GIFT_KIND3 = 503;
constexpr UINT IDC_GIFT_RECEIVER_CAPTION = 491;
constexpr UINT IDC_GIFT_RECEIVER = 492;
constexpr UINT IDC_GIFT_NAME_CAPTION = 493;
constexpr UINT IDC_GIFT_NAME = 494;
constexpr UINT IDC_GIFT_COUNT_CAPTION = 495;
constexpr UINT IDC_GIFT_PRICE_CAPTION = 496;
constexpr UINT IDC_GIFT_PRICE = 497;
constexpr UINT IDC_GIFT_MONEY_CAPTION = 498;
constexpr UINT IDC_GIFT_MONEY = 499;
constexpr UINT IDC_GIFT_RECEIVED_CAPTION = 500;
constexpr UINT IDC_GIFT_RECEIVED = 501;
constexpr UINT IDC_GIFT_COUNT = 182;
constexpr UINT IDC_GIFT_GIVE = 502;
constexpr UINT IDC_GIFT_EXCHANGE = 507;
constexpr UINT IDC_GIFT_APPLY = 2032;
// After a gift the give button rests this long.
constexpr UINT_PTR TIMER_GIVE_COOLDOWN = 1;
constexpr UINT kGiveCooldownMs = 1000;

class CGiftSelectDlg : public CGiftChooserBase {
 public:
  CGiftSelectDlg();
  ~CGiftSelectDlg() override;

  // The balances the server reported (a gift notice, an update of money).
  void ShowBalance(uint64_t money, uint64_t received);
  // The own account state: 1 offers the application (unless the own member
  // flags carry 8), 0 and 2 the gift money and its exchange.
  void SetMode(BYTE state);

  // ---- handlers ----
  void OnGive();
  void OnExchange();
  void OnApply();
  void OnTimer(UINT_PTR nIDEvent) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

  CAllGiftDlg m_AllGift;
  BYTE m_byMode = 1;
  bool m_bHinted = false;
  CSize m_GridSize;
  CNormalBitmapButtonEx m_btnExchange;
  CNormalBitmapButtonEx m_btnApply;

 protected:
  BOOL OnInitDialog() override;
  const DlgTemplate& Template() const override;
  CString GiftNameOf(int index) const override;
  CString ReceiverText(const CString& name, DWORD uin) const override;
  void PaintBackground(CDC* pDC, const CRect& client) override;
  void OnSize(UINT nType, int cx, int cy) override;

 private:
  void SaveChoice();
  // Places the grid and the rows under it for a pane of cx x cy.
  void Layout(int cx, int cy);
};

// The pane's dialog template.
const DlgTemplate& GiftSelectTemplate();

}  // namespace IMPTPChat
