// Requests a room raises for a member or a contact: inviting contacts into
// the room (the host sends the invitation) and putting a member out of the
// room (after a question, through the room's connection). Both find the room
// window through the host by ("IMPTPCHAT", room id) and end silently when it
// is gone. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace IMPTPChat {

class IMPTPChatPlugin;

// The invitation document: declaration (GB2312) and CR LF, then ROOMINVITE
// with ROOMID and FACEKIND.
std::string BuildRoomInvitation(DWORD roomId, WORD roomType);

// Asks the host about the first contact and invites them all.
void InviteContactsToRoom(IMPTPChatPlugin* plugin, DWORD roomId, std::vector<DWORD> uins, WORD roomType);
void SendRoomInvitation(IMPTPChatPlugin* plugin, const std::vector<DWORD>& uins, const char* invitation,
                        const char* question);

// "将用户%s[%d]请出房间[%d]?"; Yes sends the kick-out (action 0).
void ConfirmKickOutOfRoom(DWORD roomId, DWORD uin);

}  // namespace IMPTPChat
