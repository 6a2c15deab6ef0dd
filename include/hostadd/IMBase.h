// The host services of the plug-in framework: what the client offers to its
// plug-ins and to the suite's libraries (the UDP channel library, the device
// library). The client's main window implements it and registers itself with
// SetIMInstance before the first plug-in loads; every user reaches it through
// GetIMInstance, which is null while no host is registered.
//
// Slot 0 is the virtual destructor; the other operations keep the host
// interface's slot order. Only the slots the suite's code calls so far are
// declared. Threads: the UDP channel library calls slots 14-17 from the
// endpoint's thread, the UI thread and the channel's own threads; the host
// takes no lock of its own.
#pragma once

#include "include/hostadd/IMContact.h"
#include "platform/wintypes.h"

class IMBase {
 public:
  // Slot 0.
  virtual ~IMBase();

  // Slot 14: sends `text` as an IM message of `type` to `uin`; the sequence
  // number of the sent packet, 0 when nothing was sent.
  virtual WORD SendTextMessage(BYTE type, DWORD uin, const char* text) = 0;
  // Slot 15: the dotted address of the IM server the session uses; "" without
  // a session. Valid until the next call.
  virtual const char* GetServerAddress() = 0;
  // Slot 16: the 16-bit field of the last login reply, as decoded big-endian:
  // the IM server's NAT-help port.
  virtual WORD GetLoginInfoWord() = 0;
  // Slot 17: fills `out` and marks it valid when `uin` is a contact; else
  // leaves it untouched.
  virtual void GetContactInfo(DWORD uin, IMContact* out) = 0;

  // The registered host object, or null.
  static IMBase* GetIMInstance();
  // Registers (or, with null, withdraws) the host object. The caller keeps
  // ownership and withdraws it before destroying it.
  static void SetIMInstance(IMBase* host);
};
