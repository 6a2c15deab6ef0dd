// Slot and media messages and commands of the room window.
#pragma once

#include "platform/wintypes.h"

namespace IMPTPChat::media {

constexpr UINT WM_ROOM_MICREFRESH = 1639;   // wParam, lParam uin
constexpr UINT WM_ROOM_PHOTO = 1653;
constexpr UINT WM_ROOM_SOUNDSWITCH = 1676;  // wParam 1 sound on, 0 off
constexpr UINT WM_ROOM_AVSETTING = 2044;    // lParam AVSwitchParam*
constexpr UINT ID_ROOM_VOICESWITCH = 32804;
constexpr UINT ID_ROOM_VIDEOSWITCH = 32814;
constexpr UINT IDC_ROOM_SOUND_BUTTON = 2009;

}  // namespace IMPTPChat::media
