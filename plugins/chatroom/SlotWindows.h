// What the microphone slot windows of a room (the big room's video panels and
// the ten-person room's member video windows) share: the messages they send
// their room window, the narrow view they have of that window, the plug-in's
// video display mode, and drawing one state of a skin picture strip.
//
// UI thread, except where a function says otherwise.
#pragma once

#include "libs/uicontrols/IMImage.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Geometry.h"
#include "platform/wintypes.h"

namespace IMPTPChat {

// Slot window -> room window. Posted: wParam 0 asks for the microphone, 1
// gives it up (microphone button of a member video window).
constexpr UINT WM_ROOM_CONFBUTTON = 1026;
// Sent: wParam 0, lParam the member's uin; the room window opens its member menu.
constexpr UINT WM_ROOM_MEMBERMENU = 2035;
// Sent: wParam 0, lParam the member's uin; the photo icon was clicked.
constexpr UINT WM_ROOM_SLOTPHOTO = 2036;
// Sent: wParam 0, lParam the member's uin; the audio/video adjustment icon.
constexpr UINT WM_ROOM_SLOTCONTROLS = 2037;
// Sent: wParam 0, lParam an AVSwitchParam* valid during the call.
constexpr UINT WM_ROOM_AVSWITCH = 2135;
// Posted: wParam the slot index, lParam 1 take the slot, 0 leave or give up.
constexpr UINT WM_ROOM_MICREQUEST = 2136;

// Kinds of AVSwitchParam.
constexpr BYTE AVSWITCH_SOUND = 0;
constexpr BYTE AVSWITCH_VIDEO = 1;

struct AVSwitchParam {
  DWORD uin = 0;
  BYTE kind = 0;  // AVSWITCH_SOUND or AVSWITCH_VIDEO
  BYTE on = 0;    // 1 on, 0 off
};

// Room types.
constexpr int ROOM_TYPE_TENVIDEO = 1;
constexpr int ROOM_TYPE_BIG = 2;

// What a slot window asks of the room window that made it. The room window
// implements it and outlives its slot windows.
class ISlotWindowOwner {
 public:
  // ROOM_TYPE_TENVIDEO or ROOM_TYPE_BIG; fixed while the room window lives.
  virtual int GetRoomType() const = 0;
  virtual DWORD GetMyUin() const = 0;
  // 2 while the user himself takes part in the room's video chat.
  virtual int GetVideoChatState() const = 0;
  // The room's text chat pane, which takes the chat-target action.
  virtual HWND GetChatPaneWnd() const = 0;

 protected:
  ~ISlotWindowOwner() = default;
};

// The plug-in-wide video display mode: 1 sends the slot pictures of a big
// room to the forward windows instead of the slot windows. Any thread.
int GetVideoDisplayMode();
void SetVideoDisplayMode(int mode);

// The size of one of `frames` equal states laid side by side in `image`.
CSize FrameSize(const CIMImage& image, int frames);
// Draws state `frame` of `frames` of the image at (x, y), leaving the pixels
// of colour `transparent` out.
void DrawImageFrame(CDC* pDC, CIMImage& image, int frame, int frames, int x, int y, COLORREF transparent);

// Cuts a GBK name to at most `maxBytes` bytes followed by "..", never leaving
// half a double-byte character behind; names that fit stay as they are.
std::string CutName(const std::string& name, size_t maxBytes);

}  // namespace IMPTPChat
