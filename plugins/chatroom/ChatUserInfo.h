// The record of one person in an entered room. The room window keeps one
// extended record per member in its member map and owns it; each list pane
// keeps a plain record of its own as the data of every row and deletes it
// with the row, so a row's record and the member map's record of the same
// member are separate objects. UI thread only.
#pragma once

#include <cstdint>

#include "libs/avatars/CustomFace.h"
#include "platform/ui/String.h"
#include "platform/wintypes.h"
#include "plugins/chatroom/PlgPacket.h"

namespace IMPTPChat {

// Role bits of m_Rank.
constexpr WORD RANK_MANAGER = 4;
constexpr WORD RANK_OWNER = 8;

class SALLIVO_EXPORT CChatUserInfo {
 public:
  CChatUserInfo(DWORD uin, const char* name, BYTE level, WORD face, WORD flag, WORD mode, WORD rank,
                DWORD status, uint64_t money, BYTE mic, BYTE vip, BYTE richOrder);
  virtual ~CChatUserInfo();

  DWORD m_Uin;
  CString m_Name;
  WORD m_Flag;         // 4: holds a conference microphone; 2: a further state icon
  WORD m_Face;         // stock face (member map); face + status * 84 in list rows
  WORD m_Mode;         // 2: inside the conference
  WORD m_Rank;         // RANK_MANAGER, RANK_OWNER
  DWORD m_Status;      // 0 normal
  uint64_t m_Money;
  BYTE m_Level;        // 1..3 member levels, 0 none
  uint64_t m_Received = 0;  // gift income, set when the room refreshes the member
  BYTE m_Mic;          // low two bits of the microphone info (member map only)
  BYTE m_Vip;          // member map only
  BYTE m_RichOrder;    // 1..10 among the richest, 0 none (list rows only)
};

class SALLIVO_EXPORT CChatUserInfoEx : public CChatUserInfo {
 public:
  // The rich order is not kept in the member map: it is stored as 0.
  CChatUserInfoEx(DWORD uin, const char* name, BYTE level, WORD face, WORD flag, WORD mode,
                  WORD rank, DWORD status, uint64_t money, BYTE mic, BYTE vip, BYTE richOrder,
                  WORD customFace);
  ~CChatUserInfoEx() override;

  CCustomFace m_Avatar;  // the member's face, by uin and custom-face value
  WORD m_CustomFace;     // bit 0 custom face, bits 1-15 its version
};

}  // namespace IMPTPChat
