// The room's gifts: three kinds of ten, each with an id on the wire, an index
// into the host's gift lists and a price in the service currency; the names
// the ten-person chooser carries itself; the currency's name.
#pragma once

#include <cstdint>

#include "platform/ui/String.h"
#include "platform/wintypes.h"

namespace IMPTPChat {

constexpr int kGiftKinds = 3;
constexpr int kGiftsPerKind = 10;
constexpr int kGiftCount = kGiftKinds * kGiftsPerKind;

// Index (0-29) of kind 1-3 and position 0-9.
constexpr int GiftIndexOf(int kind, int position) { return (kind - 1) * kGiftsPerKind + position; }
// The id on the wire and in the host's notices.
constexpr DWORD GiftIdOf(int kind, int position) {
  return static_cast<DWORD>(kind) * 1000000u + static_cast<DWORD>(position) + 1u;
}
// The index of a gift id, -1 for an id outside the three kinds' ranges.
int GiftIndexOfId(DWORD giftId);

// Prices by gift index.
extern const uint64_t GiftPriceTable[kGiftCount];
// The price of an index, 0 outside 0-29 (such a gift costs and earns nothing).
uint64_t GiftPriceOf(int index);
// The ten-person chooser's own gift names by gift index.
extern const char* const TenGiftNames[kGiftCount];

// The name printed after money values.
CString GetCurrencyName();
// The gift name of an index through the host's gift lists; empty without a
// host or for an index outside 0-29.
CString GetHostListText(int index);
// "http://" + the service's web host + path.
CString GetServicePageAddress(const char* path);
CString GetBankPayPageAddress();

}  // namespace IMPTPChat
