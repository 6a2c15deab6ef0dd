// A host message: what the host broadcasts to the plug-ins that registered
// for its type (HostAddin::OnHostMessage). The host constructs it on its own
// stack or heap, fills what the type carries and destroys it after the
// broadcast returns; a plug-in must not keep the pointer. The text and the
// pointer are the sender's and are not copied.
#pragma once

#include "platform/wintypes.h"

class IMMessage {
 public:
  IMMessage(UINT type, long p1, long p2, long p3, void* ptr, const char* text, UINT len);
  virtual ~IMMessage();

  UINT GetType() const { return type; }

  UINT type;
  long p1;
  long p2;
  long p3;
  void* ptr;
  const char* text;
  UINT len;
};
