// The base of every window that sends a request and waits for its outcome.
// A window registers itself with the link (theLink) when it is constructed
// and unregisters when it is destroyed, so the link never keeps a dead one.
// UI thread only; the window's owner deletes it (or NuqLink::destroyUser /
// destroyWindowsOfUser do, through the virtual destructor).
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

  DWORD type;
  DWORD uin;      // the user the window is about, 0 for none
  DWORD seq = 0;  // the request the window waits for
};
