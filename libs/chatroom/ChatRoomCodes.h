// The vocabulary of the chat-room protocol as Roomlink speaks it: the command
// codes carried in the room header, the results of the request operations and
// the room messages handed to IChatConnectionListen::OnRoomMessage.
// The three tables are separate namespaces that share numbers (1537 is both a
// command and a room message, 1282 both a command and a result), so each name
// says which table it belongs to.
#pragma once

#include "platform/wintypes.h"

// ---- Command codes (the command field of RoomPacketHead) ----
// Channel-level, consumed by ChatChannel and never delivered.
constexpr WORD CHAT_CMD_KEEP_ALIVE = 1;
constexpr WORD CHAT_CMD_ACK = 2;
constexpr WORD CHAT_CMD_SERVER_PROBE = 3;
// Room membership.
constexpr WORD CHAT_CMD_LOGON_ROOM = 256;
constexpr WORD CHAT_CMD_LOGOUT_ROOM = 257;
constexpr WORD CHAT_CMD_KICKOUT_ROOM = 258;
constexpr WORD CHAT_CMD_ROOM_VISITOR = 259;
constexpr WORD CHAT_CMD_FORBID_CHAT = 260;
// Room management.
constexpr WORD CHAT_CMD_MODIFY_INFO = 512;
constexpr WORD CHAT_CMD_MODIFY_PASS = 514;
constexpr WORD CHAT_CMD_ROOM_OPEN = 515;
constexpr WORD CHAT_CMD_ROOM_CLOSE = 516;
// Conference (microphone) seats and the wait list.
constexpr WORD CHAT_CMD_JOIN_CONF = 592;
constexpr WORD CHAT_CMD_EXIT_CONF = 593;
constexpr WORD CHAT_CMD_KICKOUT_CONF = 594;
constexpr WORD CHAT_CMD_CONF_DRAGIN = 595;
constexpr WORD CHAT_CMD_CANCEL_CFWAIT = 596;
constexpr WORD CHAT_CMD_CFWAIT_LIST = 598;
constexpr WORD CHAT_CMD_AUTOMIC_STATUS = 599;
constexpr WORD CHAT_CMD_ADJUST_CFWAIT = 600;
// Text, gifts and media.
constexpr WORD CHAT_CMD_CHAT_TEXT = 768;
constexpr WORD CHAT_CMD_USE_GIFT = 769;
constexpr WORD CHAT_CMD_CHAT_AUDIO = 770;  // media channel, unsequenced
constexpr WORD CHAT_CMD_CHAT_VIDEO = 771;  // media channel, unsequenced
constexpr WORD CHAT_CMD_GLOBLE_MSG = 772;
// Server notices.
constexpr WORD CHAT_CMD_USER_ONLINE = 1024;
constexpr WORD CHAT_CMD_USER_OFFLINE = 1025;
constexpr WORD CHAT_CMD_KICKOUT_NOTICE = 1026;
constexpr WORD CHAT_CMD_CONF_JOIN_NOTICE = 1280;
constexpr WORD CHAT_CMD_CONF_EXIT_NOTICE = 1281;
constexpr WORD CHAT_CMD_CONF_KICKOUT_NOTICE = 1282;
constexpr WORD CHAT_CMD_ADD_CFWAIT_NOTICE = 1283;
constexpr WORD CHAT_CMD_REMOVE_CFWAIT_NOTICE = 1284;
constexpr WORD CHAT_CMD_AUTOMIC_CHANGE_NOTICE = 1285;
constexpr WORD CHAT_CMD_ROOM_INFO = 1536;
constexpr WORD CHAT_CMD_ROOM_BROADCAST = 1537;
constexpr WORD CHAT_CMD_ROOM_OPENED = 1538;
constexpr WORD CHAT_CMD_ROOM_CLOSED = 1539;
constexpr WORD CHAT_CMD_GIFT_NOTICE = 1792;
constexpr WORD CHAT_CMD_NOTIFY_MSG = 1793;
constexpr WORD CHAT_CMD_GLOBLE_MSG_NOTICE = 1794;
constexpr WORD CHAT_CMD_PRIZE = 1795;
constexpr WORD CHAT_CMD_GREAT_GIFT_MSG = 1796;

// ---- Results of the request operations of ChatConnection ----
// Values 1..65535 are the sequence of the packet sent; -1 and 0 mean no
// command channel (or a failed send) as each request says.
constexpr int CHAT_RESULT_BUILD_FAILED = 1280;
constexpr int CHAT_RESULT_MEDIA_NOT_READY = 1281;
constexpr int CHAT_RESULT_SENT = 1282;
constexpr int CHAT_RESULT_LOGGING_IN = 1284;
constexpr int CHAT_RESULT_BAD_STATE = 1538;
constexpr int CHAT_RESULT_NOT_IN_ROOM = 1543;
constexpr int CHAT_RESULT_ALREADY_IN_ROOM = 1544;
constexpr int CHAT_RESULT_NO_CMD_CHANNEL = 1550;
constexpr int CHAT_RESULT_NO_MEDIA_CHANNEL = 1551;
constexpr int CHAT_RESULT_NO_VIDEO_CHANNEL = 1552;

// ---- Room messages (second argument of IChatConnectionListen::OnRoomMessage) ----
// Any other code is a server result other than 1, passed on as it came.
constexpr UINT CHAT_MSG_LOGGED_OUT = 1283;
constexpr UINT CHAT_MSG_VERSION_MISMATCH = 1537;
constexpr UINT CHAT_MSG_LOGON_FAILED = 1541;
constexpr UINT CHAT_MSG_CONNECTION_LOST = 1542;

// ---- Connection status ----
enum CHAT_CONN_STATUS {
  CHAT_CONN_OFFLINE = 0,
  CHAT_CONN_LOGGING_IN = 1,
  CHAT_CONN_IN_ROOM = 2,
};

// ---- Channel kinds and header versions ----
constexpr DWORD CHAT_CHANNEL_CMD = 1;
constexpr DWORD CHAT_CHANNEL_MEDIA = 2;
constexpr WORD CHAT_CMD_CHANNEL_VERSION = 2;
constexpr WORD CHAT_MEDIA_CHANNEL_VERSION = 1;

// ---- Window message ----
// Posted to the client's main window once per queued command packet: wParam
// the room id, lParam the channel kind. It carries no packet; the handler
// calls ConnectionManager::GetConnetion(wParam)->ProcessPacket(lParam).
constexpr UINT WM_IM_CHATPACKET = 2035;
