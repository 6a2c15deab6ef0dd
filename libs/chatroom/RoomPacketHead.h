// The 20-byte header in front of every chat-room datagram, both directions,
// big-endian on the wire. Values here are host order; the wire form is always
// written and read field by field through the packet classes.
#pragma once

#include "client/core/Packet.h"
#include "platform/wintypes.h"

class RoomPacketHead {
 public:
  static constexpr UINT SIZE = 20;

  WORD version = 0;      // 2 on the command channel, 1 on the media channel
  DWORD roomId = 0;
  DWORD userId = 0;      // the own user, 0 before the first log-on
  DWORD session = 0;     // random per channel open, never 0
  WORD command = 0;
  WORD sequence = 0;     // 1..65535 for reliable packets, 0 otherwise
  WORD ackSequence = 0;  // acknowledged sequence; media index in media packets

  // Appends the 20 header bytes at the packet's cursor.
  void Write(OutPacket& out) const;

  // The header of a received datagram, as the packet parsed it (all fields 0
  // for a datagram shorter than the header). The room protocol places room id,
  // user id and acknowledged sequence where the IM header has its reserved,
  // uin and check fields.
  static RoomPacketHead From(const UdpInPacket& in);
};
