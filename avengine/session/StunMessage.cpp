/*
 * Builds, parses and serialises STUN messages. On reading, StunMessage::Read takes the header,
 * then for each attribute asks StunAttribute::Create for an object fitting the type and length and
 * lets that object read its own value. On building, the caller creates an attribute, fills it and
 * hands it to AddAttribute, which keeps the message length in step for Write. The message owns its
 * attributes as raw pointers and deletes them itself.
 */
#include "avengine/session/StunMessage.h"

namespace mevo {

const char STUN_ERROR_REASON_BAD_REQUEST[] = "BAD REQUEST";
const char STUN_ERROR_REASON_UNAUTHORIZED[] = "UNAUTHORIZED";
const char STUN_ERROR_REASON_UNKNOWN_ATTRIBUTE[] = "UNKNOWN ATTRIBUTE";
const char STUN_ERROR_REASON_STALE_CREDENTIALS[] = "STALE CREDENTIALS";
const char STUN_ERROR_REASON_INTEGRITY_CHECK_FAILURE[] = "INTEGRITY CHECK FAILURE";
const char STUN_ERROR_REASON_MISSING_USERNAME[] = "MISSING USERNAME";
const char STUN_ERROR_REASON_USE_TLS[] = "USE TLS";
const char STUN_ERROR_REASON_SERVER_ERROR[] = "SERVER ERROR";
const char STUN_ERROR_REASON_GLOBAL_FAILURE[] = "GLOBAL FAILURE";

namespace {

// Types above this one are optional: a reader that does not know one may
// skip it.
constexpr uint16_t kLastMandatoryType = 0x7FFF;

}  // namespace

int GetStunResponseType(int requestType) {
  switch (requestType) {
    case STUN_SHARED_SECRET_REQUEST: return STUN_SHARED_SECRET_RESPONSE;
    case STUN_ALLOCATE_REQUEST: return STUN_ALLOCATE_RESPONSE;
    case STUN_SEND_REQUEST: return STUN_SEND_RESPONSE;
    default: return STUN_BINDING_RESPONSE;
  }
}

int GetStunErrorResponseType(int requestType) {
  switch (requestType) {
    case STUN_SHARED_SECRET_REQUEST: return STUN_SHARED_SECRET_ERROR_RESPONSE;
    case STUN_ALLOCATE_REQUEST: return STUN_ALLOCATE_ERROR_RESPONSE;
    case STUN_SEND_REQUEST: return STUN_SEND_ERROR_RESPONSE;
    default: return STUN_BINDING_ERROR_RESPONSE;
  }
}

// Create, CreateAddress and GetAddress all consult this list, so a type added here is readable,
// creatable and retrievable at once.
bool StunAddressAttribute::IsAddressType(uint16_t type) {
  switch (type) {
    case STUN_ATTR_MAPPED_ADDRESS:
    case STUN_ATTR_RESPONSE_ADDRESS:
    case STUN_ATTR_SOURCE_ADDRESS:
    case STUN_ATTR_CHANGED_ADDRESS:
    case STUN_ATTR_REFLECTED_FROM:
    case STUN_ATTR_ALTERNATE_SERVER:
    case STUN_ATTR_DESTINATION_ADDRESS:
    case STUN_ATTR_SOURCE_ADDRESS2: return true;
    default: return false;
  }
}

// Create does not consult this list but names the byte string types itself, each with its length
// rule. A new type has to be added in both places.
bool StunByteStringAttribute::IsByteStringType(uint16_t type) {
  switch (type) {
    case STUN_ATTR_USERNAME:
    case STUN_ATTR_PASSWORD:
    case STUN_ATTR_MESSAGE_INTEGRITY:
    case STUN_ATTR_MAGIC_COOKIE:
    case STUN_ATTR_DATA: return true;
    default: return false;
  }
}

StunAttribute* StunAttribute::Create(uint16_t type, uint16_t length) {
  // The 8 bytes are one ignored byte, the family, a 2-byte port and a 4-byte ip.
  if (StunAddressAttribute::IsAddressType(type)) return length == 8 ? new StunAddressAttribute(type) : nullptr;
  switch (type) {
    case STUN_ATTR_CHANGE_REQUEST:
    case STUN_ATTR_LIFETIME:
    case STUN_ATTR_BANDWIDTH:
    case STUN_ATTR_OPTIONS: return length == 4 ? new StunUInt32Attribute(type) : nullptr;
    case STUN_ATTR_USERNAME:
    case STUN_ATTR_PASSWORD:
    case STUN_ATTR_MAGIC_COOKIE: return length % 4 == 0 ? new StunByteStringAttribute(type, length) : nullptr;
    case STUN_ATTR_DATA: return new StunByteStringAttribute(type, length);
    case STUN_ATTR_MESSAGE_INTEGRITY: return length == 20 ? new StunByteStringAttribute(type, length) : nullptr;
    // The 4 bytes are the code word; the class's Read subtracts them from the length to size the
    // reason, which would wrap for anything shorter.
    case STUN_ATTR_ERROR_CODE: return length >= 4 ? new StunErrorCodeAttribute(type, length) : nullptr;
    case STUN_ATTR_UNKNOWN_ATTRIBUTES: return length % 2 == 0 ? new StunUInt16ListAttribute(type, length) : nullptr;
    case STUN_ATTR_TRANSPORT_PREFERENCES:
      // 4 is the flag word alone, 12 the word followed by an 8-byte address value.
      return length == 4 || length == 12 ? new StunTransportPrefsAttribute(type, length) : nullptr;
    default: return nullptr;
  }
}

StunAddressAttribute* StunAttribute::CreateAddress(uint16_t type) {
  return StunAddressAttribute::IsAddressType(type) ? new StunAddressAttribute(type) : nullptr;
}

// Starts with length 0. CopyBytes sets the real length and has to run before AddAttribute, which
// counts the length it finds at that moment.
StunByteStringAttribute* StunAttribute::CreateByteString(uint16_t type) {
  return StunByteStringAttribute::IsByteStringType(type) ? new StunByteStringAttribute(type, 0) : nullptr;
}

StunErrorCodeAttribute* StunAttribute::CreateErrorCode() { return new StunErrorCodeAttribute(STUN_ATTR_ERROR_CODE, 4); }

bool StunAddressAttribute::Read(ByteBuffer* buf) {
  uint8_t ignored = 0;
  return buf->ReadU8(ignored) && buf->ReadU8(m_family) && buf->ReadU16(m_port) && buf->ReadU32(m_ip);
}

void StunAddressAttribute::Write(ByteBuffer* buf) const {
  buf->WriteU8(0);
  buf->WriteU8(m_family);
  buf->WriteU16(m_port);
  buf->WriteU32(m_ip);
}

bool StunByteStringAttribute::Read(ByteBuffer* buf) {
  m_bytes.clear();
  return buf->ReadString(m_bytes, length());
}

void StunByteStringAttribute::Write(ByteBuffer* buf) const { buf->WriteString(m_bytes); }

void StunByteStringAttribute::CopyBytes(const std::string& bytes) {
  m_bytes = bytes;
  // The wire length has 16 bits, so the value must stay within 65535 bytes.
  SetLength(static_cast<uint16_t>(m_bytes.size()));
}

void StunByteStringAttribute::CopyBytes(const void* bytes, size_t n) {
  CopyBytes(std::string(static_cast<const char*>(bytes), n));
}

bool StunErrorCodeAttribute::Read(ByteBuffer* buf) {
  uint32_t word = 0;
  if (!buf->ReadU32(word)) return false;
  // Only the low 11 bits are used: 401 is 0x191, giving class 1 and number 0x91 (145), and 1 << 8
  // | 145 is 401 again. Higher bits are dropped.
  m_class = static_cast<uint8_t>((word >> 8) & 0x7);
  m_number = static_cast<uint8_t>(word & 0xFF);
  m_reason.clear();
  return buf->ReadString(m_reason, length() - 4u);
}

void StunErrorCodeAttribute::Write(ByteBuffer* buf) const {
  buf->WriteU32(static_cast<uint32_t>(m_class) << 8 | m_number);
  buf->WriteString(m_reason);
}

void StunErrorCodeAttribute::SetErrorCode(uint32_t code) {
  m_class = static_cast<uint8_t>((code >> 8) & 0x7);
  m_number = static_cast<uint8_t>(code & 0xFF);
}

// The length covers the code word as well: "USE TLS" has 7 characters and makes it 11. As with
// CopyBytes, call this before the attribute joins a message.
void StunErrorCodeAttribute::SetReason(const std::string& reason) {
  m_reason = reason;
  SetLength(static_cast<uint16_t>(4 + m_reason.size()));
}

bool StunUInt16ListAttribute::Read(ByteBuffer* buf) {
  m_values.clear();
  // Two bytes a value, so a length of 6 gives three values; Create has already refused odd
  // lengths.
  for (uint16_t i = 0; i < length() / 2; ++i) {
    uint16_t v = 0;
    if (!buf->ReadU16(v)) return false;
    m_values.push_back(v);
  }
  return true;
}

void StunUInt16ListAttribute::Write(ByteBuffer* buf) const {
  for (uint16_t v : m_values) buf->WriteU16(v);
}

bool StunTransportPrefsAttribute::Read(ByteBuffer* buf) {
  uint32_t word = 0;
  if (!buf->ReadU32(word)) return false;
  m_preallocate = (word & 0x4) != 0;
  m_preference = static_cast<uint8_t>(word & 0x3);
  m_address.reset();
  // Flag and length must agree: 12 with bit 0x4 set, 4 without it. Otherwise the address would be
  // read from bytes that belong to the next attribute, or its own bytes would be left unread.
  if (m_preallocate != (length() == 12)) return false;
  if (!m_preallocate) return true;
  // The type only satisfies the constructor. The nested address reads and writes just its 8 value
  // bytes, so this type never reaches the wire.
  m_address = std::make_unique<StunAddressAttribute>(STUN_ATTR_SOURCE_ADDRESS);
  return m_address->Read(buf);
}

void StunTransportPrefsAttribute::Write(ByteBuffer* buf) const {
  buf->WriteU32((m_preallocate ? 0x4u : 0u) | m_preference);
  if (m_address) m_address->Write(buf);
}

StunMessage::StunMessage() : m_transactionId("0000000000000000") {}

StunMessage::~StunMessage() { ClearAttributes(); }

void StunMessage::ClearAttributes() {
  for (StunAttribute* a : m_attributes) delete a;
  m_attributes.clear();
}

// The message deletes the attribute later, so it must come from new and belong to no other
// message. The 4 is the type and length header: an address attribute adds 12. A length changed
// afterwards is not noticed here, and the written header would then disagree with the attributes.
void StunMessage::AddAttribute(StunAttribute* attribute) {
  m_attributes.push_back(attribute);
  m_length = static_cast<uint16_t>(m_length + 4 + attribute->length());
}

const StunAttribute* StunMessage::GetAttribute(uint16_t type) const {
  for (const StunAttribute* a : m_attributes)
    if (a->type() == type) return a;
  return nullptr;
}

const StunAddressAttribute* StunMessage::GetAddress(uint16_t type) const {
  if (!StunAddressAttribute::IsAddressType(type)) return nullptr;
  // A missing attribute passes through as null, since dynamic_cast of null gives null.
  return dynamic_cast<const StunAddressAttribute*>(GetAttribute(type));
}

const StunByteStringAttribute* StunMessage::GetByteString(uint16_t type) const {
  if (!StunByteStringAttribute::IsByteStringType(type)) return nullptr;
  return dynamic_cast<const StunByteStringAttribute*>(GetAttribute(type));
}

const StunErrorCodeAttribute* StunMessage::GetErrorCode() const {
  return dynamic_cast<const StunErrorCodeAttribute*>(GetAttribute(STUN_ATTR_ERROR_CODE));
}

bool StunMessage::Read(ByteBuffer* buf) {
  char id[kStunTransactionIdLength];
  if (!buf->ReadU16(m_type) || !buf->ReadU16(m_length) || !buf->ReadBytes(id, sizeof id)) return false;
  m_transactionId.assign(id, sizeof id);
  const uint32_t left = buf->Length();
  // Checked first because the subtraction for rest below is unsigned and would wrap.
  if (m_length > left) return false;
  ClearAttributes();
  // With 50 bytes left and a declared length of 20, rest is 30, and the loop stops once 30 remain.
  const uint32_t rest = left - m_length;  // what must remain once the attributes are read
  while (buf->Length() > rest) {
    uint16_t type = 0, length = 0;
    // With fewer than 4 attribute bytes remaining, this header read runs into the bytes behind the
    // message. The check below catches it: for rest 30 and 2 bytes remaining, 28 are left
    // afterwards, which is less than rest.
    if (!buf->ReadU16(type) || !buf->ReadU16(length)) return false;
    // An attribute never runs past the declared length.
    if (buf->Length() < rest + length) return false;
    StunAttribute* attribute = StunAttribute::Create(type, length);
    if (!attribute) {
      // A known type of the wrong length is damage, not an option.
      if (type <= kLastMandatoryType || type == STUN_ATTR_OPTIONS) return false;
      std::string skipped;
      if (!buf->ReadString(skipped, length)) return false;
      // Takes off header and value: a skipped value of 6 bytes lowers the length by 10. The loop
      // is not affected, as it runs against rest, which was fixed beforehand.
      m_length = static_cast<uint16_t>(m_length - 4 - length);
      continue;
    }
    if (!attribute->Read(buf)) {
      // Not yet in m_attributes, so ClearAttributes would not free it.
      delete attribute;
      return false;
    }
    // Not AddAttribute: the length read from the header already includes this attribute and would
    // be counted twice.
    m_attributes.push_back(attribute);
  }
  return buf->Length() == rest;
}

void StunMessage::Write(ByteBuffer* buf) const {
  buf->WriteU16(m_type);
  buf->WriteU16(m_length);
  std::string id = m_transactionId;
  // Pads a short id with zero bytes and cuts a long one, so the header is always 20 bytes.
  id.resize(kStunTransactionIdLength, '\0');
  buf->WriteString(id);
  for (const StunAttribute* a : m_attributes) {
    buf->WriteU16(a->type());
    buf->WriteU16(a->length());
    a->Write(buf);
  }
}

}  // namespace mevo
