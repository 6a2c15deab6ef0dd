// The room window's command numbers: the member commands that the slot menu
// and the list panes' menus send to the room window, the send-key commands,
// the buttons of the room window they act through, and the slot menu's
// pictures. The handlers are in RoomCommands.cpp (CIMPTPChatDlg).
#pragma once

#include "platform/wintypes.h"

namespace IMPTPChat {

// Member commands (m_SelectedUin is the member they act on).
constexpr UINT ID_ROOM_FORBIDCHAT = 32777;    // "禁言"
constexpr UINT ID_ROOM_PUBLICSCREEN = 32779;  // "抱下公屏"
constexpr UINT ID_ROOM_SENDMSG = 32799;       // "文字消息"
constexpr UINT ID_ROOM_USERINFO = 32800;      // "用户信息"
constexpr UINT ID_ROOM_ADDFRIEND = 32801;     // "添加好友"
constexpr UINT ID_ROOM_KICKOUT = 32811;       // "踢出会议" / "踢出房间"
constexpr UINT ID_ROOM_MICSWITCH = 32812;     // "给麦开关"
constexpr UINT ID_ROOM_BLACKLIST = 32828;     // "加入黑名单"
constexpr UINT ID_ROOM_SELECTUSER = 32832;    // "选中用户"
// The voice switch (32804) and the video switch (32814) are the media's:
// media::ID_ROOM_VOICESWITCH and media::ID_ROOM_VIDEOSWITCH.

// The send key.
constexpr UINT ID_ROOM_SENDKEY_ENTER = 32815;      // "回车键发送"
constexpr UINT ID_ROOM_SENDKEY_CTRLENTER = 32816;  // "Ctrl+回车键发送"
// The host's option flag that says Enter sends.
constexpr BYTE kEnterSendsOption = 6;

// Buttons of the room window handled with the commands.
constexpr UINT IDC_ROOM_SENDKEY_BUTTON = 352;
constexpr UINT IDC_ROOM_INVITE_BUTTON = 2006;
constexpr UINT IDC_ROOM_FAVOURITE_BUTTON = 2007;
constexpr UINT IDC_ROOM_MANAGE_BUTTON = 2008;
constexpr UINT IDC_ROOM_AUTOMIC_BUTTON = 2038;

// Resources of the module.
constexpr UINT IDR_ROOM_SENDKEY_MENU = 8234;
constexpr UINT IDB_SLOT_MENU = 8191;
constexpr int kSlotMenuPicture = 20;

// The text chat pane's messages carry a room text without this prefix; the
// room's connection carries it with.
constexpr const char* kRoomChatPrefix = "$CHAT$";

}  // namespace IMPTPChat
