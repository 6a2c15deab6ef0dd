// The block a device class answers when asked for its devices: the count,
// a word the devices leave alone (the device tuning puts the configured
// default index there before handing the block on), then one 512-byte slot
// per device with its NUL-terminated name, in device-index order. Each
// device class keeps one such block for the process and fills it again on
// every request.
#pragma once

#include <cstdint>

namespace mevo {

constexpr int kDeviceListSlots = 12;
constexpr int kDeviceNameSlotSize = 512;

struct AVDeviceListBlock {
  int32_t count = 0;
  int32_t reserved = 0;
  char names[kDeviceListSlots][kDeviceNameSlotSize] = {};
};

}  // namespace mevo
