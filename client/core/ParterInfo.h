// The partner settings that the log-in reply carries. The session fills a
// fresh one, the link keeps a copy, and plug-ins read it by pointer, so every
// side compiles this one declaration. Not stored.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The numeric part of the partner settings, packed without alignment as the
// plug-ins expect it. Read and write the fields by value: a reference or
// pointer to one of them may be misaligned.
#pragma pack(push, 1)
struct ParterValues {
  DWORD partnerWord0 = 0;
  BYTE partnerLimits[6] = {0xF4, 0x01, 0x32, 0x14, 0x05, 0x19};
  DWORD partnerAmount = 1000000;
  DWORD partnerValue = 2;  // read by the chat-room plug-in
  BYTE partnerFlag = 1;
  WORD partnerSize1 = 660;
  WORD partnerSize2 = 1020;
  WORD partnerSize3 = 800;
  BYTE partnerBlock1[16] = {};
  BYTE partnerBlock2[16] = {};
  DWORD partnerAmount2 = 100000;
  BYTE partnerByte = 0;
  DWORD partnerValue2 = 0;
  BYTE partnerBits = 0x78;  // bits 3 to 6
  DWORD partnerValue3 = 0x010B1100;
};
#pragma pack(pop)

struct ParterHead {
  virtual ~ParterHead() = default;
  DWORD partnerId = 0;  // 0: the log-in reply carried no partner
  std::string partnerName;
  std::string partnerText1;
  std::string partnerText2;
  std::string partnerText3;
};

struct ParterInfo : ParterHead, ParterValues {};
