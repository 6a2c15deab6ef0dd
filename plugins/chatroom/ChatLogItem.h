// One line of a room's HTML log and the messages around it: the sender
// allocates the record and posts it in wParam of WM_CHATLOG_ADDLINE; the log
// deletes it. A click on a user link comes back to the log's parent as a
// UserActionParam, which the receiver deletes.
#pragma once

#include "platform/ui/String.h"
#include "platform/wintypes.h"
#include "plugins/chatroom/ChatTextFormat.h"

class CWnd;

namespace IMPTPChat {

// Log -> parent: a user link was clicked (LPARAM UserActionParam*).
constexpr UINT WM_CHATLOG_ACTION = 2325;
// -> log: WPARAM ChatLogItem*, LPARAM 0.
constexpr UINT WM_CHATLOG_ADDLINE = 2326;
// -> log: empties it.
constexpr UINT WM_CHATLOG_CLEAR = 2327;
// Broadcast view -> its pane: WPARAM room id, LPARAM room type or -1.
constexpr UINT WM_BROADCAST_ENTERROOM = 2329;

// Kinds of log lines.
enum ChatLogKind : int {
  CHATLOG_CHAT = 0,
  CHATLOG_SYSTEM = 1,
  CHATLOG_IMPORTANT = 2,
  CHATLOG_STAR = 3,
  CHATLOG_PLAYER_DOWNLOAD = 4,
  CHATLOG_STAGE_CHAT = 5,
  CHATLOG_GIFT = 6,
  CHATLOG_GIFT_PICTURES = 7,
  CHATLOG_NOTICE = 8,
  CHATLOG_BROADCAST = 9,
  CHATLOG_VIP = 10,
  CHATLOG_PRIZE = 11,
  CHATLOG_GIFT_LINK = 12,
};

struct ChatLogItem {
  int kind = 0;
  int userId = 0;    // the line's subject; the gift number of kind 7
  int targetId = 0;  // the receiver (kind 12)
  CString name;
  CString time;  // "%H:%M:%S"
  CString text;
  ChatTextFormat format;  // kinds 0 and 5; kind 7: sender carries the running total
  int pictureCount = 0;
  CString targetName;
  int giftCount = 0;
  CString giftName;
  int sourceRoomId = 0;
  BYTE vipLevel = 0;
  BYTE richLevel = 0;
};

// Posts a line to a log, which owns it from here on: also when the log goes
// before the message arrives (it frees what was posted to it and never
// delivered). False, and the line freed, when there is no log.
bool PostChatLogLine(::CWnd* log, ChatLogItem* item);

struct UserActionParam {
  int uin = 0;
  int sourceRoomId = 0;
  CString nickname;
};

}  // namespace IMPTPChat
