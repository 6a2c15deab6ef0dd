// What a room window offers the panes it holds: the room's identity and type,
// its members, the three confirmations of a manager's commands, the room's
// connection, the microphone holders, the flags the pane reads, the gift
// stage's log and the ten-person gift chooser. The room window implements it
// beside its window class; a pane reaches it through its room window's
// handle (or its parent), so the pane never keeps a pointer that outlives
// the room window.
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/String.h"
#include "platform/ui/Wnd.h"
#include "platform/wintypes.h"
#include "plugins/chatroom/ChatUserInfo.h"

class ChatConnection;
class CCustomFace;

namespace IMPTPChat {

class CTextChatDlg;

// A broadcast as the composer hands it to the room window: who sends it from
// which room, its colour, its height in twips and its (escaped) text.
struct BroadcastMessage {
  DWORD sender = 0;
  std::string nickname;
  DWORD roomId = 0;
  COLORREF colour = 0;
  DWORD height = 0;
  CString text;
};

// Pane -> room window: WPARAM the receiver, LPARAM the wire text (const char*).
constexpr UINT WM_ROOM_SENDTEXT = 1625;
constexpr UINT WM_ROOM_SENDTEXT_PRIVATE = 1654;
constexpr UINT WM_ROOM_SENDPICTURE = 1655;
constexpr UINT WM_ROOM_SENDPICTURE_PRIVATE = 1656;
constexpr UINT WM_ROOM_SHOWPICTURE = 1657;
constexpr UINT WM_ROOM_SHOWPICTURE_PRIVATE = 1658;

// Room types.
constexpr WORD ROOM_TYPE_TEN = 1;
constexpr WORD ROOM_TYPE_LARGE = 2;

class IRoomWindow {
 public:
  virtual ~IRoomWindow() = default;

  virtual DWORD GetRoomId() const = 0;
  // 1 ten-person room, 2 large room.
  virtual WORD GetRoomType() const = 0;
  virtual CString GetRoomName() const = 0;
  virtual DWORD GetMyUin() const = 0;

  // The member record, null when the room has none for `uin`.
  virtual CChatUserInfo* FindMember(DWORD uin) = 0;
  // 1 with the record in *out, 0 (and null) when the room has none.
  virtual int GetMemberInfo(DWORD uin, CChatUserInfo** out) = 0;
  // The nickname, or the number as "%d" when the room has no record.
  virtual void GetMemberName(DWORD uin, CString& out) = 0;
  // The record's flag bits, 0 without a record.
  virtual WORD GetMemberFlags(DWORD uin) = 0;
  virtual WORD GetMyMemberFlags() = 0;

  // Ask the user, then send the room command.
  virtual void ConfirmBlacklist(DWORD uin) = 0;
  virtual void ConfirmForbidChat(DWORD uin) = 0;
  virtual void ConfirmKickOutOfRoom(DWORD uin, DWORD roomId) = 0;

  // The room's connection, looked up by the room id at each call (null
  // while the room has none): callers never keep it.
  virtual ChatConnection* GetConnection() = 0;

  // Whether `uin` holds one of the microphone slots.
  virtual bool IsMicHolder(DWORD uin) = 0;
  // The member the next microphone command is about.
  virtual void SetMicCommandTarget(DWORD uin) = 0;
  virtual bool GetPublicScreenFlag() = 0;
  // The personal setting that shows members entering and leaving.
  virtual bool GetEnterLeaveFlag() = 0;

  // The gift stage's log view (large rooms), null when there is none.
  virtual CWnd* GetStageLog() = 0;
  // The window of the room's gift chooser, which takes the chat target:
  // the large room's chooser or the ten-person chooser. Null when none.
  virtual CWnd* GetGiftChooser() = 0;
  // Whether the member record carries the flag that keeps the member out of
  // gift giving (false without a record).
  virtual bool IsMemberHidden(DWORD uin) = 0;

  // The ten-person gift chooser is told how many pieces of a gift were shown.
  virtual void OnGiftShown(DWORD receiver, DWORD giftId, int count) = 0;

  // The gift stage's width in pixels (large rooms), 0 when there is none.
  virtual int GetStageWidth() { return 0; }
  // Entries of the gift picture size table (by gift index), and one entry:
  // the picture's size, 130 x 140 when its file is missing.
  virtual int GetGiftSizeCount() { return 0; }
  virtual CSize GetGiftPictureSize(int /*index*/) { return CSize(130, 140); }
  // Whether `uin` holds the first or the second microphone slot.
  virtual bool IsOnFirstMics(DWORD /*uin*/) { return false; }
  // The room's text chat pane (the gift choosers make their receiver its
  // chat target and post their hint to its log), null while there is none.
  virtual CTextChatDlg* GetTextChatPane() { return nullptr; }

  // The room's own dialog open over it (invitations, personal settings):
  // set while one is open, null when it went.
  virtual void SetSideWnd(HWND /*hWnd*/) {}
  // The personal setting that shows members entering and leaving.
  virtual void SetEnterLeaveFlag(bool /*on*/) {}
  // The room's id on the service's web site.
  virtual DWORD GetRoomWebId() const { return 0; }
  // The uins of the members present, in the room's order.
  virtual std::vector<DWORD> GetMemberUins() { return {}; }

  // Sends a broadcast on the room's connection: the connection's result
  // (1282 sent, 1550 no channel), 0 without a connection.
  virtual int SendGlobalMessage(const BroadcastMessage& message);

  // A system line in the room's text chat, shown whatever the user's
  // setting for enter/leave lines (the audio/video panel's time-outs).
  virtual void AddChatSystemLine(const CString& /*text*/) {}
  // The room's video switch (the audio/video panel's button in ten-person
  // rooms).
  virtual void OnVideoSwitch() {}

  // What the member panes read of the room: the avatar holder of a member
  // (null without one), whether a member is in the conference set, and the
  // room's number of video seats.
  virtual CCustomFace* GetMemberFace(DWORD /*uin*/) { return nullptr; }
  virtual bool IsConfMember(DWORD /*uin*/) const { return false; }
  virtual WORD GetMaxConfUser() const { return 0; }

  // The token that ties a room's current-member observers together.
  const void* RoomKey() const { return this; }
};

// The room window behind a window handle, null when the window is gone or is
// no room window.
IRoomWindow* RoomWindowFromHandle(HWND hWnd);

}  // namespace IMPTPChat
