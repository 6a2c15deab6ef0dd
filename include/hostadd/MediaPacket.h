// A room media packet as the host hands it to a plug-in (HostAddin::
// OnRcvMediaData). It keeps its own copy of the data: the buffer it was made
// from is valid only while the connection library's callback runs, and the
// packet is read later on another thread. Made with new by the host; whoever
// holds it last deletes it (a receiver that keeps it nulls the caller's
// pointer).
#pragma once

#include <memory>

#include "platform/wintypes.h"

class MediaPacket {
 public:
  // A packet of `kind` (1 audio, 2 video) for room `roomId` from `uin`, with
  // a copy of `length` bytes at `data` (none when `data` is null).
  MediaPacket(DWORD roomId, DWORD uin, BYTE kind, char* data, DWORD length);
  ~MediaPacket();
  MediaPacket(const MediaPacket&) = delete;
  MediaPacket& operator=(const MediaPacket&) = delete;

  DWORD roomId;
  DWORD uin;
  BYTE kind;
  // The microphone slot the packet is for; the creator sets it where it
  // knows it, 0 otherwise.
  BYTE micIndex = 0;
  char* data;     // the packet's own copy; null when empty
  DWORD length;

 private:
  std::unique_ptr<char[]> m_copy;
};
