// What the room window's gift, prize and broadcast handling shares with its
// tests: the mapping of a gift id to the host's gift list as the room's
// notices use it, and the file names of the gift pictures whose sizes the
// gift stage reads.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/String.h"
#include "platform/wintypes.h"

namespace IMPTPChat {

// The size a gift picture gets when its file is missing or unreadable.
constexpr int kGiftPictureWidth = 130;
constexpr int kGiftPictureHeight = 140;
// Pictures 1 to 30 have their size read.
constexpr int kGiftPictureFiles = 30;

// The index of a gift id in the host's gift list: the id less the base of its
// range (ids up to 1,999,999 base 1,000,001, up to 2,999,999 base 1,999,991,
// up to 3,999,999 base 2,999,981, larger ids base 0). Negative for an id
// below its base.
int64_t RoomGiftIndex(DWORD giftId);
// The gift's name from the host's gift list; empty for an index outside the
// list, a negative one included.
CString RoomGiftName(DWORD giftId);
// The file of gift picture `number` (1 to 30) under "face\Gift\": "Gift00%d.gif"
// up to 8, "Gift0%d.gif" from 9 on.
std::string GiftPictureFileName(int number);

}  // namespace IMPTPChat
