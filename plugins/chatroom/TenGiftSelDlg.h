// The gift chooser of a ten-person room, beside the room's text chat: the
// four-column grid, its own gift names, the own money charged when the
// room's notice reports a gift of the own user, and the gift money earned as
// gift pictures to the own user are shown, kept here and in the host.
// A child dialog of its room window (see CGiftChooserBase); UI thread only.
#pragma once

#include <cstdint>

#include "plugins/chatroom/GiftChooser.h"

namespace IMPTPChat {

constexpr UINT IDD_TENGIFTSELECT = 8305;
constexpr UINT IDC_TENGIFT_KIND1 = 511;
constexpr UINT IDC_TENGIFT_KIND2 = 512;
constexpr UINT IDC_TENGIFT_KIND3 = 513;
constexpr UINT IDC_TENGIFT_GIVE = 514;
constexpr UINT IDC_TENGIFT_EXCHANGE = 515;
constexpr UINT IDC_TENGIFT_RECEIVED_CAPTION = 516;
constexpr UINT IDC_TENGIFT_RECEIVED = 517;
constexpr UINT IDC_TENGIFT_MONEY_CAPTION = 518;
constexpr UINT IDC_TENGIFT_MONEY = 519;
constexpr UINT IDC_TENGIFT_PRICE_CAPTION = 520;
constexpr UINT IDC_TENGIFT_PRICE = 521;
constexpr UINT IDC_TENGIFT_COUNT_CAPTION = 522;
constexpr UINT IDC_TENGIFT_COUNT = 523;
constexpr UINT IDC_TENGIFT_NAME_CAPTION = 524;
constexpr UINT IDC_TENGIFT_NAME = 525;
constexpr UINT IDC_TENGIFT_RECEIVER_CAPTION = 526;
constexpr UINT IDC_TENGIFT_RECEIVER = 527;

class CTenGiftSelDlg : public CGiftChooserBase {
 public:
  CTenGiftSelDlg();
  ~CTenGiftSelDlg() override;

  // The room's notice of a gift the own user gave: its price is taken from
  // the own money, the choice is cleared, and (enable) the give button works
  // again.
  void ChargeGift(DWORD giftId, DWORD count, int enable);
  // The text chat pane showed `pictures` pictures of a gift: the own user's
  // gift money grows when it is the receiver, and by a share when its own
  // member flags are exactly 8.
  void OnGiftShown(DWORD receiver, DWORD giftId, int pictures);

  // ---- handlers ----
  void OnGive();
  void OnExchange();
  BOOL PreTranslateMessage(MSG* pMsg) override;

  CTenAllGiftDlg m_AllGift;
  uint64_t m_nReceived = 0;  // the gift money shown
  CNormalBitmapButtonEx m_btnExchange;

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT nType, int cx, int cy) override;
  const DlgTemplate& Template() const override;
  CString GiftNameOf(int index) const override;
  CString ReceiverText(const CString& name, DWORD uin) const override;
  void PaintBackground(CDC* pDC, const CRect& client) override;
};

// The pane's dialog template.
const DlgTemplate& TenGiftSelectTemplate();

}  // namespace IMPTPChat
