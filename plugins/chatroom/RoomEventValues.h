// The values a room event carries to the room window's handlers.
#pragma once

#include <cstdint>

#include "platform/ui/String.h"
#include "platform/wintypes.h"

namespace IMPTPChat {

// One member or visitor as the host describes it. Values the event does not
// carry stay 0.
struct MemberEntry {
  DWORD uin = 0;
  DWORD status = 0;
  CString name;
  WORD face = 0;
  WORD rank = 0;
  WORD flag = 0;
  BYTE mode = 0;
  uint64_t money = 0;
  BYTE level = 0;
  uint64_t received = 0;
  BYTE mic = 0;       // the low two bits of the microphone info
  WORD micRest = 0;   // the microphone info shifted right by two
  BYTE vip = 0;
  WORD customFace = 0;
  BYTE richOrder = 0;
};

// The room's information as the host sends it.
struct RoomInfoValues {
  CString name;
  CString description;
  BYTE confStatus = 0;
  BYTE isPublic = 0;
  BYTE age = 0;
  BYTE income = 0;
  BYTE auth = 0;
  WORD roomSize = 0;
  WORD maxConfUser = 0;
  CString advert;
  DWORD pfid = 0;
  bool autoMic = false;
};

// A broadcast line as the host sends it.
struct BroadcastTextValues {
  CString text;
  CString nickname;
  DWORD uin = 0;
  DWORD roomId = 0;
  int color = 0;
  BYTE actionType = 0;
  BYTE bold = 0;
  BYTE italic = 0;
  int fontSize = 0;
};

// A gift announced to every room.
struct GreatGiftValues {
  DWORD roomId = 0;
  CString roomName;
  DWORD sender = 0;
  CString senderName;
  DWORD receiver = 0;
  CString receiverName;
  DWORD giftId = 0;
  DWORD amount = 0;
};

}  // namespace IMPTPChat
