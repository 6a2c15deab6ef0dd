/*
 * Maps gift ids to one continuous index and looks up prices and names by that index. An id the
 * mapping refuses becomes -1, which the price lookup answers with 0 and the host name lookup with
 * empty text, so both take the result unchecked.
 */
#include "plugins/chatroom/GiftModel.h"

#include "include/hostadd/IMBase.h"

namespace IMPTPChat {

namespace {
// The same ten prices repeat for every kind.
constexpr uint64_t P(int index) {
  const int position = index % kGiftsPerKind;
  if (position <= 4) return 1000;
  if (position <= 6) return 10000;
  if (position == 7) return 100000;
  return 1000000;
}
}  // namespace

const uint64_t GiftPriceTable[kGiftCount] = {
    P(0),  P(1),  P(2),  P(3),  P(4),  P(5),  P(6),  P(7),  P(8),  P(9),  P(10), P(11), P(12), P(13), P(14),
    P(15), P(16), P(17), P(18), P(19), P(20), P(21), P(22), P(23), P(24), P(25), P(26), P(27), P(28), P(29)};

// One source row for each kind: index 12, kind 2 and position 2, is the third name of the second
// row.
const char* const TenGiftNames[kGiftCount] = {
    "鼓掌", "亲吻", "鲜花", "咖啡", "汉堡", "蛋糕", "99",   "钻戒", "999",  "花篮",
    "奖杯", "金币", "手机", "手表", "香水", "电脑", "电视", "摩托", "城堡", "别墅",
    "玫瑰", "香烟", "啤酒", "娃娃", "礼盒", "金猪", "宝箱", "钻石", "跑车", "游轮"};

int GiftIndexOfId(DWORD giftId) {
  // Each base is the kind's first id less ten for each earlier kind, so 2000003 gives 2000003 -
  // 1999991 = 12.
  DWORD base = 0;
  if (giftId < 2000000) {
    base = 1000001;
  } else if (giftId < 3000000) {
    base = 1999991;
  } else if (giftId < 4000000) {
    base = 2999981;
  }
  // Ids below a kind's first gift or past its tenth have no index either.
  if (base == 0 || giftId < base || giftId - base >= static_cast<DWORD>(kGiftCount)) return -1;
  const int index = static_cast<int>(giftId - base);
  const int kind = static_cast<int>(giftId / 1000000);
  // Refuses ids whose index falls into another kind's ten: 1000012 gives index 11, which belongs
  // to kind 2, not 1.
  if (index / kGiftsPerKind + 1 != kind) return -1;
  return index;
}

uint64_t GiftPriceOf(int index) {
  if (index < 0 || index >= kGiftCount) return 0;
  return GiftPriceTable[index];
}

CString GetCurrencyName() { return CString("虚拟币"); }

CString GetHostListText(int index) {
  if (index < 0 || index >= kGiftCount) return CString();
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return CString();
  return host->GetListItemText(index);
}

CString GetServicePageAddress(const char* path) {
  CString host;
  if (IMBase* im = IMBase::GetIMInstance()) host = im->GetServiceHost("www");
  return CString("http://") + host + CString(path);
}

CString GetBankPayPageAddress() { return GetServicePageAddress("/pay/bankpay.aspx"); }

}  // namespace IMPTPChat
