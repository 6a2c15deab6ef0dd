// Numbers of the room window's conference and microphone control: its
// microphone buttons, the queue command, its two request timers and the
// operator the server names for itself.
#pragma once

#include "platform/wintypes.h"

namespace IMPTPChat::conference {

// Buttons of a large room: take a microphone, give it up, leave the queue,
// and switch the server's automatic queue.
constexpr UINT IDC_ROOM_TAKEMIC = 2005;
constexpr UINT IDC_ROOM_GIVEUPMIC = 2040;
constexpr UINT IDC_ROOM_LEAVEQUEUE = 2041;
constexpr UINT IDC_ROOM_AUTOMIC = 2038;
// The microphone queue's "move up" (the member chosen last).
constexpr UINT ID_ROOM_ADJUSTWAIT = 32775;

// A take request (3) or a leave request (4) got no answer in time.
constexpr UINT_PTR TIMER_ROOM_TAKEMIC = 3;
constexpr UINT_PTR TIMER_ROOM_LEAVEMIC = 4;
constexpr UINT kMicRequestMs = 30000;

// The uin the server acts under.
constexpr DWORD kSystemUin = 10000;
// AUTOMICSTATECHANGEREPLY: automatic queueing is not allowed at this hour.
constexpr WORD kAutoMicOutOfHours = 4613;

}  // namespace IMPTPChat::conference
