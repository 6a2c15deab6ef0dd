/*
 * Moves the 20-byte room header between host-order fields and the packet classes. The statement
 * order in Write is the wire layout, 2+4+4+4+2+2+2 bytes, and must not change.
 */
#include "libs/chatroom/RoomPacketHead.h"

void RoomPacketHead::Write(OutPacket& out) const {
  out.writeWord(version);
  out.writeDword(roomId);
  out.writeDword(userId);
  out.writeDword(session);
  out.writeWord(command);
  out.writeWord(sequence);
  out.writeWord(ackSequence);
}

RoomPacketHead RoomPacketHead::From(const UdpInPacket& in) {
  RoomPacketHead head;
  head.version = in.getVersion();
  head.roomId = in.getReserved();
  head.userId = in.getUin();
  head.session = in.getSessionId();
  head.command = in.getCommand();
  head.sequence = in.getSeq();
  head.ackSequence = in.getCheck();
  return head;
}
