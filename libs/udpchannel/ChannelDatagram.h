// The fixed layouts a channel puts on the wire, each read and written field by
// field: the 12-byte header of every direct datagram (PackageHead), the
// 16-byte command to the IM server's NAT-help port (NAT_CMD) and the 20-byte
// header of every datagram to and from a relay server (RelayHead). Plain
// values, no threads; the channel, its tests and the test doubles share them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace channelwire {

inline void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t GetBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline uint32_t GetLE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

}  // namespace channelwire

// Header of every direct datagram: keep-alive (kind 1) or data (kind 2).
struct PackageHead {
  static constexpr size_t SIZE = 12;
  static constexpr uint8_t KIND_KEEPALIVE = 1;
  static constexpr uint8_t KIND_DATA = 2;

  uint8_t kind = KIND_KEEPALIVE;
  uint8_t one = 1;
  uint8_t heard = 0;  // keep-alive: the sender has heard this peer
  uint8_t zero = 0;
  uint32_t sender = 0;
  uint32_t receiver = 0;

  void Write(uint8_t* out) const {
    out[0] = kind;
    out[1] = one;
    out[2] = heard;
    out[3] = zero;
    channelwire::PutBE32(out + 4, sender);
    channelwire::PutBE32(out + 8, receiver);
  }
  // False when fewer than SIZE bytes are given.
  bool Read(const uint8_t* in, size_t len) {
    if (len < SIZE) return false;
    kind = in[0];
    one = in[1];
    heard = in[2];
    zero = in[3];
    sender = channelwire::GetBE32(in + 4);
    receiver = channelwire::GetBE32(in + 8);
    return true;
  }
};

// The command a channel sends to the IM server's NAT-help port. The uins
// travel little-endian.
struct NAT_CMD {
  static constexpr size_t SIZE = 16;
  static constexpr uint8_t MAGIC0 = 0x33;
  static constexpr uint8_t MAGIC1 = 0x31;
  static constexpr uint8_t TRAILER = 0x66;
  static constexpr uint8_t VERSION = 1;
  static constexpr uint8_t VERSION_GATE_STATUS = 5;
  // Commands to the server, and the codes of its notices.
  static constexpr uint8_t CALL_GATE = 100;
  static constexpr uint8_t ACCEPT_GATE = 201;
  static constexpr uint8_t ACCEPT_GATE_RET = 202;
  static constexpr uint8_t RELAY_ADDRESS = 210;  // notice only
  static constexpr uint8_t GATE_STATUS = 211;

  uint8_t version = VERSION;
  uint8_t command = 0;
  uint32_t ownUin = 0;
  uint32_t peerUin = 0;
  uint8_t ownSession = 0;
  uint8_t peerSession = 0;
  uint8_t status = 0;

  void Write(uint8_t* out) const {
    out[0] = MAGIC0;
    out[1] = MAGIC1;
    out[2] = version;
    out[3] = command;
    channelwire::PutLE32(out + 4, ownUin);
    channelwire::PutLE32(out + 8, peerUin);
    out[12] = ownSession;
    out[13] = peerSession;
    out[14] = status;
    out[15] = TRAILER;
  }
  // False when the length or the fixed bytes are wrong.
  bool Read(const uint8_t* in, size_t len) {
    if (len != SIZE || in[0] != MAGIC0 || in[1] != MAGIC1 || in[15] != TRAILER) return false;
    version = in[2];
    command = in[3];
    ownUin = channelwire::GetLE32(in + 4);
    peerUin = channelwire::GetLE32(in + 8);
    ownSession = in[12];
    peerSession = in[13];
    status = in[14];
    return true;
  }
};

// Header of every datagram between a channel and a relay server.
struct RelayHead {
  static constexpr size_t SIZE = 20;
  static constexpr uint8_t CMD_KEEPALIVE = 1;
  static constexpr uint8_t CMD_ACK = 2;
  static constexpr uint8_t CMD_CREATE = 3;
  static constexpr uint8_t CMD_DESTROY = 4;
  static constexpr uint8_t CMD_SUCCESS = 5;  // + u16 data port, network order
  static constexpr uint8_t CMD_FAIL = 6;
  static constexpr uint8_t CMD_BREAK = 7;
  static constexpr uint8_t CMD_DATA = 8;

  uint16_t version = 1;
  uint32_t ownUin = 0;
  uint32_t peerUin = 0;
  uint32_t session = 0;  // the caller's session id
  uint16_t seq = 0;
  uint8_t command = CMD_KEEPALIVE;
  uint8_t one = 1;
  uint16_t zero = 0;

  void Write(uint8_t* out) const {
    channelwire::PutBE16(out, version);
    channelwire::PutBE32(out + 2, ownUin);
    channelwire::PutBE32(out + 6, peerUin);
    channelwire::PutBE32(out + 10, session);
    channelwire::PutBE16(out + 14, seq);
    out[16] = command;
    out[17] = one;
    channelwire::PutBE16(out + 18, zero);
  }
  // False when fewer than SIZE bytes are given.
  bool Read(const uint8_t* in, size_t len) {
    if (len < SIZE) return false;
    version = channelwire::GetBE16(in);
    ownUin = channelwire::GetBE32(in + 2);
    peerUin = channelwire::GetBE32(in + 6);
    session = channelwire::GetBE32(in + 10);
    seq = channelwire::GetBE16(in + 14);
    command = in[16];
    one = in[17];
    zero = channelwire::GetBE16(in + 18);
    return true;
  }
};
