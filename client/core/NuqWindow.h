// The base of every window that sends a request and waits for its outcome.
// A window registers itself with the link (theLink) when it is constructed
// and unregisters when it is destroyed, so the link never keeps a dead one.
// The link never deletes a window: whoever made it does (a modeless window
// itself). When the user a window belongs to goes (sign-off, a contact
// removed), the link takes the window off its list and tells it with
// onUserGone. UI thread only.
#pragma once

#include "platform/wintypes.h"

// Window kinds that wait for replies.
constexpr DWORD NW_SEND_MSG = 0;
constexpr DWORD NW_VIEW_PERSON = 2;
constexpr DWORD NW_PERSONAL_SETTINGS = 3;
constexpr DWORD NW_SEARCH_WIZARD = 4;
constexpr DWORD NW_REG_WIZARD = 5;
constexpr DWORD NW_SYS_MSG = 6;
constexpr DWORD NW_SYS_HISTORY = 8;
constexpr DWORD NW_SYS_MSG2 = 9;
constexpr DWORD NW_DEL_FRIEND = 10;
constexpr DWORD NW_ENTER_MINI_ROOM = 21;
constexpr DWORD NW_ENTER_BIG_ROOM = 22;
constexpr DWORD NW_SYS_DIALOG = 23;

class NuqWindow {
 public:
  // Registers with theLink (which must exist).
  NuqWindow(DWORD type, DWORD uin);
  NuqWindow(const NuqWindow&) = delete;
  NuqWindow& operator=(const NuqWindow&) = delete;

  virtual ~NuqWindow();
  virtual bool isSeq(DWORD seq) { return this->seq == seq; }
  // The server acknowledged the request with that seq.
  virtual void onAck(DWORD seq);
  // The request with that seq was given up after its resends.
  virtual void onSendError(DWORD seq);
  // The user (or contact) the window is about is gone; the window is no
  // longer registered. A window that shows only that user's data closes
  // itself here; the default leaves the window to its owner.
  virtual void onUserGone();

  DWORD type;
  DWORD uin;      // the user the window is about, 0 for none
  DWORD seq = 0;  // the request the window waits for
};
