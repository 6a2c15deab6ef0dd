// STUN messages and attributes as the peer-to-peer stack speaks them: the
// classic binding exchange plus the attribute set of the relay server's early
// TURN dialect. Shared by the connectivity checks, the STUN port and the
// relay port; reads from and appends to a ByteBuffer, no input or output of
// its own.
//
// Wire layout, all numbers big-endian, no padding anywhere: type (2), length
// of the attributes (2), transaction id (16), then attributes back to back as
// type (2), value length (2), value. ERROR-CODE travels as the plain number
// class << 8 | number (400 as 00 00 01 90), which peers of this engine rely on.
//
// Reading refuses a message that holds an attribute of a known type with a
// length its class does not accept, or one of type 0x0000 or 0x0014-0x7FFF;
// attributes above 0x7FFF that are not known are optional and skipped (their
// bytes are taken off the message's length, so what was read writes back
// readable). Messages are owned by one thread at a time (the P2P worker).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avengine/session/ByteBuffer.h"

namespace mevo {

enum StunMessageType : uint16_t {
  STUN_BINDING_REQUEST = 0x0001,
  STUN_BINDING_RESPONSE = 0x0101,
  STUN_BINDING_ERROR_RESPONSE = 0x0111,
  STUN_SHARED_SECRET_REQUEST = 0x0002,
  STUN_SHARED_SECRET_RESPONSE = 0x0102,
  STUN_SHARED_SECRET_ERROR_RESPONSE = 0x0112,
  STUN_ALLOCATE_REQUEST = 0x0003,
  STUN_ALLOCATE_RESPONSE = 0x0103,
  STUN_ALLOCATE_ERROR_RESPONSE = 0x0113,
  STUN_SEND_REQUEST = 0x0004,
  STUN_SEND_RESPONSE = 0x0104,
  STUN_SEND_ERROR_RESPONSE = 0x0114,
};

enum StunAttributeType : uint16_t {
  STUN_ATTR_MAPPED_ADDRESS = 0x0001,
  STUN_ATTR_RESPONSE_ADDRESS = 0x0002,
  STUN_ATTR_CHANGE_REQUEST = 0x0003,
  STUN_ATTR_SOURCE_ADDRESS = 0x0004,
  STUN_ATTR_CHANGED_ADDRESS = 0x0005,
  STUN_ATTR_USERNAME = 0x0006,
  STUN_ATTR_PASSWORD = 0x0007,
  STUN_ATTR_MESSAGE_INTEGRITY = 0x0008,
  STUN_ATTR_ERROR_CODE = 0x0009,
  STUN_ATTR_UNKNOWN_ATTRIBUTES = 0x000A,
  STUN_ATTR_REFLECTED_FROM = 0x000B,
  STUN_ATTR_TRANSPORT_PREFERENCES = 0x000C,
  STUN_ATTR_LIFETIME = 0x000D,
  STUN_ATTR_ALTERNATE_SERVER = 0x000E,
  STUN_ATTR_MAGIC_COOKIE = 0x000F,
  STUN_ATTR_BANDWIDTH = 0x0010,
  STUN_ATTR_DESTINATION_ADDRESS = 0x0011,
  STUN_ATTR_SOURCE_ADDRESS2 = 0x0012,
  STUN_ATTR_DATA = 0x0013,
  STUN_ATTR_OPTIONS = 0x8001,
};

enum StunErrorCode {
  STUN_ERROR_BAD_REQUEST = 400,
  STUN_ERROR_UNAUTHORIZED = 401,
  STUN_ERROR_UNKNOWN_ATTRIBUTE = 420,
  STUN_ERROR_STALE_CREDENTIALS = 430,
  STUN_ERROR_INTEGRITY_CHECK_FAILURE = 431,
  STUN_ERROR_MISSING_USERNAME = 432,
  STUN_ERROR_USE_TLS = 433,
  STUN_ERROR_SERVER_ERROR = 500,
  STUN_ERROR_GLOBAL_FAILURE = 600,
};

extern const char STUN_ERROR_REASON_BAD_REQUEST[];
extern const char STUN_ERROR_REASON_UNAUTHORIZED[];
extern const char STUN_ERROR_REASON_UNKNOWN_ATTRIBUTE[];
extern const char STUN_ERROR_REASON_STALE_CREDENTIALS[];
extern const char STUN_ERROR_REASON_INTEGRITY_CHECK_FAILURE[];
extern const char STUN_ERROR_REASON_MISSING_USERNAME[];
extern const char STUN_ERROR_REASON_USE_TLS[];
extern const char STUN_ERROR_REASON_SERVER_ERROR[];
extern const char STUN_ERROR_REASON_GLOBAL_FAILURE[];

constexpr size_t kStunHeaderSize = 20;
constexpr size_t kStunTransactionIdLength = 16;
constexpr uint8_t kStunAddressFamilyIPv4 = 1;

// The types that answer a request type: 0x0102/0x0112 for 0x0002,
// 0x0103/0x0113 for 0x0003, 0x0104/0x0114 for 0x0004, else 0x0101/0x0111.
int GetStunResponseType(int requestType);
int GetStunErrorResponseType(int requestType);

class StunAddressAttribute;
class StunByteStringAttribute;
class StunErrorCodeAttribute;

class StunAttribute {
 public:
  virtual ~StunAttribute() = default;
  StunAttribute(const StunAttribute&) = delete;
  StunAttribute& operator=(const StunAttribute&) = delete;

  // Reads the value (length bytes); false when short or invalid.
  virtual bool Read(ByteBuffer* buf) = 0;
  virtual void Write(ByteBuffer* buf) const = 0;

  uint16_t type() const { return m_type; }
  uint16_t length() const { return m_length; }

  // The attribute of a known type with a length its class accepts; null
  // otherwise (the message is then unreadable).
  static StunAttribute* Create(uint16_t type, uint16_t length);
  // For building messages: null when the type belongs to another class.
  static StunAddressAttribute* CreateAddress(uint16_t type);
  static StunByteStringAttribute* CreateByteString(uint16_t type);
  static StunErrorCodeAttribute* CreateErrorCode();

 protected:
  StunAttribute(uint16_t type, uint16_t length) : m_type(type), m_length(length) {}
  void SetLength(uint16_t length) { m_length = length; }

 private:
  uint16_t m_type;
  uint16_t m_length;
};

class StunAddressAttribute : public StunAttribute {
 public:
  explicit StunAddressAttribute(uint16_t type) : StunAttribute(type, 8) {}
  bool Read(ByteBuffer* buf) override;
  void Write(ByteBuffer* buf) const override;

  uint8_t family() const { return m_family; }
  uint16_t port() const { return m_port; }
  uint32_t ip() const { return m_ip; }  // host order
  void SetFamily(uint8_t family) { m_family = family; }
  void SetPort(uint16_t port) { m_port = port; }
  void SetIP(uint32_t ip) { m_ip = ip; }

  static bool IsAddressType(uint16_t type);

 private:
  uint8_t m_family = 0;
  uint16_t m_port = 0;
  uint32_t m_ip = 0;
};

class StunUInt32Attribute : public StunAttribute {
 public:
  explicit StunUInt32Attribute(uint16_t type) : StunAttribute(type, 4) {}
  bool Read(ByteBuffer* buf) override { return buf->ReadU32(m_value); }
  void Write(ByteBuffer* buf) const override { buf->WriteU32(m_value); }
  uint32_t value() const { return m_value; }
  void SetValue(uint32_t value) { m_value = value; }

 private:
  uint32_t m_value = 0;
};

class StunByteStringAttribute : public StunAttribute {
 public:
  StunByteStringAttribute(uint16_t type, uint16_t length) : StunAttribute(type, length) {}
  bool Read(ByteBuffer* buf) override;
  void Write(ByteBuffer* buf) const override;

  const std::string& bytes() const { return m_bytes; }
  // Copies the bytes; the length becomes their count.
  void CopyBytes(const std::string& bytes);
  void CopyBytes(const void* bytes, size_t n);

  static bool IsByteStringType(uint16_t type);

 private:
  std::string m_bytes;
};

class StunErrorCodeAttribute : public StunAttribute {
 public:
  StunErrorCodeAttribute(uint16_t type, uint16_t length) : StunAttribute(type, length) {}
  bool Read(ByteBuffer* buf) override;
  void Write(ByteBuffer* buf) const override;

  // class << 8 | number: codes up to 2047 come back as they went.
  uint32_t error_code() const { return static_cast<uint32_t>(m_class) << 8 | m_number; }
  void SetErrorCode(uint32_t code);
  const std::string& reason() const { return m_reason; }
  void SetReason(const std::string& reason);

 private:
  uint8_t m_class = 0;
  uint8_t m_number = 0;
  std::string m_reason;
};

class StunUInt16ListAttribute : public StunAttribute {
 public:
  StunUInt16ListAttribute(uint16_t type, uint16_t length) : StunAttribute(type, length) {}
  bool Read(ByteBuffer* buf) override;
  void Write(ByteBuffer* buf) const override;
  const std::vector<uint16_t>& values() const { return m_values; }

 private:
  std::vector<uint16_t> m_values;
};

class StunTransportPrefsAttribute : public StunAttribute {
 public:
  StunTransportPrefsAttribute(uint16_t type, uint16_t length) : StunAttribute(type, length) {}
  bool Read(ByteBuffer* buf) override;
  void Write(ByteBuffer* buf) const override;
  bool preallocate() const { return m_preallocate; }
  uint8_t preference() const { return m_preference; }
  // Present exactly when preallocate is set.
  const StunAddressAttribute* address() const { return m_address.get(); }

 private:
  bool m_preallocate = false;
  uint8_t m_preference = 0;
  std::unique_ptr<StunAddressAttribute> m_address;
};

class StunMessage {
 public:
  StunMessage();
  ~StunMessage();
  StunMessage(const StunMessage&) = delete;
  StunMessage& operator=(const StunMessage&) = delete;

  uint16_t type() const { return m_type; }
  uint16_t length() const { return m_length; }
  const std::string& transaction_id() const { return m_transactionId; }
  const std::vector<StunAttribute*>& attributes() const { return m_attributes; }

  void SetType(uint16_t type) { m_type = type; }
  void SetTransactionID(const std::string& id) { m_transactionId = id; }

  // Takes the attribute and adds 4 + its length to the message's length.
  void AddAttribute(StunAttribute* attribute);

  // The first attribute of the type; null when there is none, or (typed
  // forms) when the type belongs to another class.
  const StunAttribute* GetAttribute(uint16_t type) const;
  const StunAddressAttribute* GetAddress(uint16_t type) const;
  const StunByteStringAttribute* GetByteString(uint16_t type) const;
  const StunErrorCodeAttribute* GetErrorCode() const;

  // Reads one message from the buffer's position: the attributes must end
  // exactly at the declared length; bytes behind it stay in the buffer. On
  // false the message is left partly filled and is to be discarded.
  bool Read(ByteBuffer* buf);
  void Write(ByteBuffer* buf) const;

 private:
  void ClearAttributes();

  uint16_t m_type = 0;
  uint16_t m_length = 0;
  std::string m_transactionId;
  std::vector<StunAttribute*> m_attributes;
};

}  // namespace mevo
