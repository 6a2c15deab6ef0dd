#include "avengine/session/CandidateSignal.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "avengine/session/Packet.h"

namespace mevo {

namespace {

// A string field that can be taken as it stands: a count of 0 (nothing
// follows), or counted bytes that fit and end with a zero byte. A count that
// is not there at all reads as an empty text too (a short packet).
bool StringFieldSound(const P2PInPacket& packet) {
  if (packet.Length() <= 0) return true;
  const size_t length = static_cast<size_t>(packet.Length());
  const size_t at = packet.CursorOffset();
  if (at + 2 > length) return true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(packet.Data());
  const size_t count = static_cast<size_t>(bytes[at] << 8 | bytes[at + 1]);
  if (count == 0) return true;
  if (count > length - at - 2) return false;
  return bytes[at + 2 + count - 1] == 0;
}

bool ReadField(P2PInPacket* packet, std::string* out) {
  if (!StringFieldSound(*packet)) return false;
  // The texts are C strings: a zero byte inside the field ends the text.
  const std::string_view field = packet->ReadString();
  *out = std::string(field.substr(0, field.find('\0')));
  return true;
}

bool WriteField(OutPacket* packet, const std::string& text) {
  // Written as a C string: a text never holds a zero byte of its own here,
  // and one that did would be cut where the reader stops anyway.
  const size_t n = std::strlen(text.c_str());
  if (n >= kPacketBytes) return false;
  const size_t before = packet->Length();
  packet->WriteString(text.c_str(), static_cast<uint16_t>(n));
  return packet->Length() == before + n + 3;
}

}  // namespace

bool ReadCandidateSignal(P2PInPacket* packet, Candidate* out) {
  *out = Candidate();
  packet->ReadU16();  // reserved, whatever it holds
  std::string protocol, name, username, password;
  if (!ReadField(packet, &protocol) || !ReadField(packet, &name) || !ReadField(packet, &username) ||
      !ReadField(packet, &password)) {
    return false;
  }
  const uint32_t ip = ntohl(packet->ReadU32());
  const uint16_t port = ntohs(packet->ReadU16());
  const int32_t preference = static_cast<int32_t>(ntohl(packet->ReadU32()));
  const uint32_t generation = ntohl(packet->ReadU32());
  out->set_protocol(protocol);
  out->set_name(name);
  out->set_username(username);
  out->set_password(password);
  out->set_address(talk_base::SocketAddress(ip, port));
  out->set_preference(preference);
  out->set_generation(generation);
  return true;
}

bool WriteCandidateSignal(OutPacket* packet, const Candidate& c) {
  const size_t before = packet->Length();
  packet->WriteU16(0);
  if (!WriteField(packet, c.protocol()) || !WriteField(packet, c.name()) || !WriteField(packet, c.username()) ||
      !WriteField(packet, c.password())) {
    return false;
  }
  const size_t strings = packet->Length() - before;
  packet->WriteU32(htonl(c.address().ip()));
  packet->WriteU16(htons(c.address().port()));
  packet->WriteU32(htonl(static_cast<uint32_t>(c.preference())));
  packet->WriteU32(htonl(c.generation()));
  return packet->Length() == before + strings + 14;
}

}  // namespace mevo
