/*
 * Builds the plain and the extended member record; the extended one passes its common fields to
 * the plain constructor, then prepares the avatar from the same uin and custom-face value.
 */
#include "plugins/chatroom/ChatUserInfo.h"

namespace IMPTPChat {

// A null name is stored as "". m_Received is not a parameter and starts at 0 until the room
// refreshes the member.
CChatUserInfo::CChatUserInfo(DWORD uin, const char* name, BYTE level, WORD face, WORD flag,
                             WORD mode, WORD rank, DWORD status, uint64_t money, BYTE mic, BYTE vip,
                             BYTE richOrder)
    : m_Uin(uin),
      m_Name(name != nullptr ? name : ""),
      m_Flag(flag),
      m_Face(face),
      m_Mode(mode),
      m_Rank(rank),
      m_Status(status),
      m_Money(money),
      m_Level(level),
      m_Mic(mic),
      m_Vip(vip),
      m_RichOrder(richOrder) {}

CChatUserInfo::~CChatUserInfo() = default;

CChatUserInfoEx::CChatUserInfoEx(DWORD uin, const char* name, BYTE level, WORD face, WORD flag,
                                 WORD mode, WORD rank, DWORD status, uint64_t money, BYTE mic,
                                 BYTE vip, BYTE, WORD customFace)
    : CChatUserInfo(uin, name, level, face, flag, mode, rank, status, money, mic, vip, 0),
      m_CustomFace(customFace) {
  m_Avatar.SetCustomfaceValue(Customface(customFace));
  m_Avatar.SetUin(uin);
}

CChatUserInfoEx::~CChatUserInfoEx() = default;

}  // namespace IMPTPChat
