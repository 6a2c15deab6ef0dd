/*
 * Checks reading and writing of STUN messages against bytes written out in hex, passing them
 * through a ByteBuffer with the helpers Written and ReadAll. A message is a 20-byte header of
 * type, length and transaction id, followed by attributes of type, length and value with no
 * padding between them. One table holds input that must fail, another input that must read with
 * unknown parts skipped, and what was read there is written and read again to show that the result
 * is stable.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "avengine/session/StunMessage.h"
#include "avengine/session/tests/StunHex.h"

namespace {

using mevo::ByteBuffer;
using mevo::StunMessage;
using stun_test::Hex;
using stun_test::kId;
using stun_test::kIdHex;

std::string Written(const StunMessage& m) {
  ByteBuffer buf;
  m.Write(&buf);
  return std::string(buf.Data(), buf.Length());
}

// `left` receives the number of bytes still unread, also after a failure. A message is read up to
// its declared length, so bytes behind that stay in the buffer.
bool ReadAll(const std::string& bytes, StunMessage& m, uint32_t* left = nullptr) {
  ByteBuffer buf(bytes.data(), static_cast<uint32_t>(bytes.size()));
  const bool ok = m.Read(&buf);
  if (left) *left = buf.Length();
  return ok;
}

const std::string kUser32 = "0123456789abcdefFEDCBA9876543210";
const std::string kUser32Hex = "30313233343536373839616263646566 46454443424139383736353433323130";

TEST(StunMessage, BindingErrorResponseHasNoPaddingAndCodeAsPlainNumber) {
  StunMessage m;
  m.SetType(mevo::STUN_BINDING_ERROR_RESPONSE);
  m.SetTransactionID(kId);
  auto* user = mevo::StunAttribute::CreateByteString(mevo::STUN_ATTR_USERNAME);
  user->CopyBytes(kUser32);
  m.AddAttribute(user);
  auto* err = mevo::StunAttribute::CreateErrorCode();
  err->SetErrorCode(400);
  err->SetReason(mevo::STUN_ERROR_REASON_BAD_REQUEST);
  m.AddAttribute(err);

  const std::string want = Hex("0111 0037" + kIdHex + "0006 0020" + kUser32Hex + "0009 000f 00000190 \"BAD REQUEST\"");
  // USERNAME takes 4 + 32 bytes and ERROR-CODE 4 + 4 + 11, the 11 being the reason text, so the
  // length is 36 + 19 = 55, or 0x37. With the 20-byte header that is 75, which is not a multiple
  // of 4.
  ASSERT_EQ(want.size(), 75u);
  EXPECT_EQ(m.length(), 55);
  EXPECT_EQ(Written(m), want);

  StunMessage back;
  ASSERT_TRUE(ReadAll(want, back));
  EXPECT_EQ(back.type(), mevo::STUN_BINDING_ERROR_RESPONSE);
  EXPECT_EQ(back.transaction_id(), kId);
  ASSERT_NE(back.GetErrorCode(), nullptr);
  EXPECT_EQ(back.GetErrorCode()->error_code(), 400u);
  EXPECT_EQ(back.GetErrorCode()->reason(), "BAD REQUEST");
  EXPECT_EQ(back.GetByteString(mevo::STUN_ATTR_USERNAME)->bytes(), kUser32);
  EXPECT_EQ(back.GetByteString(mevo::STUN_ATTR_ERROR_CODE), nullptr) << "wrong class for the type";
  EXPECT_EQ(back.GetAddress(mevo::STUN_ATTR_USERNAME), nullptr);
}

TEST(StunMessage, ErrorCodesTravelAsClassTimes256PlusNumber) {
  struct Case {
    uint32_t code;
    const char* hex;
  };
  // The class is the code divided by 256 and the number is the rest: 400 is 1 * 256 + 144 and is
  // written 01 90. 2047 is 7 * 256 + 255; 2048 would need class 8 and comes out as 0.
  const Case cases[] = {{400, "00000190"}, {500, "000001f4"}, {2047, "000007ff"}, {2048, "00000000"}};
  for (const Case& c : cases) {
    StunMessage m;
    auto* err = mevo::StunAttribute::CreateErrorCode();
    err->SetErrorCode(c.code);
    m.AddAttribute(err);
    EXPECT_EQ(Written(m), Hex("0000 0008 3030303030303030 3030303030303030 0009 0004") + Hex(c.hex)) << c.code;
  }
}

TEST(StunMessage, BareHeaderAndRepeatedAttributes) {
  StunMessage fresh;
  // A new message has type 0, length 0 and an id of sixteen '0' characters, byte 0x30, not zero
  // bytes.
  EXPECT_EQ(Written(fresh), Hex("0000 0000") + "0000000000000000");

  const std::string bare = Hex("0001 0000" + kIdHex);
  StunMessage m;
  ASSERT_TRUE(ReadAll(bare, m));
  EXPECT_TRUE(m.attributes().empty());
  EXPECT_EQ(Written(m), bare);

  const std::string two = Hex("0101 0010" + kIdHex + "0006 0004 61616161 0006 0004 62626262");
  StunMessage t;
  ASSERT_TRUE(ReadAll(two, t));
  ASSERT_EQ(t.attributes().size(), 2u);
  // Both USERNAMEs are kept and written back in order, while the lookup by type returns the first.
  EXPECT_EQ(t.GetByteString(mevo::STUN_ATTR_USERNAME)->bytes(), "aaaa");
  EXPECT_EQ(Written(t), two);

  const std::string shortError = Hex("0111 0008" + kIdHex + "0009 0004 000001f4");
  StunMessage e;
  ASSERT_TRUE(ReadAll(shortError, e));
  EXPECT_EQ(e.GetErrorCode()->error_code(), 500u);
  EXPECT_EQ(e.GetErrorCode()->reason(), "");
}

TEST(StunMessage, UnreadableMessages) {
  struct Case {
    const char* what;
    std::string attributes;  // hex behind the header; the length is counted here
  };
  // For TRANSPORT-PREFERENCES the bit of value 4 decides the size: when it is set an address must
  // follow and the length is 12, when it is clear the length is 4. Type 0x7fff is unknown and lies
  // below 0x8000, so it cannot be skipped.
  const Case cases[] = {
      {"USERNAME of 31", "0006 001f" + std::string(62, '6')},
      {"MESSAGE-INTEGRITY of 19", "0008 0013" + std::string(38, '0')},
      {"UNKNOWN-ATTRIBUTES of 3", "000a 0003 000100"},
      {"ERROR-CODE of 3", "0009 0003 000001"},
      {"TRANSPORT-PREFERENCES of 12, flag clear", "000c 000c 00000001 0001 0001 7f000001"},
      {"TRANSPORT-PREFERENCES of 4, flag set", "000c 0004 00000004"},
      {"MAPPED-ADDRESS of 7", "0001 0007 00011388 7f0000"},
      {"CHANGE-REQUEST of 8", "0003 0008 00000000 00000000"},
      {"OPTIONS of 2", "8001 0002 0000"},
      {"type 0x0014", "0014 0004 00000000"},
      {"type 0x0000", "0000 0000"},
      {"type 0x7fff", "7fff 0000"},
      {"attribute header cut short", "0006"},
  };
  for (const Case& c : cases) {
    const std::string attrs = Hex(c.attributes);
    char len[8];
    // The length is counted from the attribute bytes, so the header agrees with them in each case
    // and the attribute alone causes the failure. USERNAME of 31 gives 4 + 31 = 35, written 0023.
    std::snprintf(len, sizeof len, "%04x", static_cast<unsigned>(attrs.size()));
    const std::string bytes = Hex(std::string("0101") + len + kIdHex) + attrs;
    StunMessage m;
    EXPECT_FALSE(ReadAll(bytes, m)) << c.what;
  }

  // The last attribute runs past the declared length, into bytes that are there.
  const std::string past = Hex("0101 0008" + kIdHex + "0006 0008 61616161 62626262");
  // The attribute needs 4 + 8 = 12 bytes and the header declares 8, so the read must respect the
  // declared end and not just the end of the buffer.
  StunMessage p;
  EXPECT_FALSE(ReadAll(past, p));
  // A declared length longer than the datagram, and a header cut short.
  StunMessage q;
  EXPECT_FALSE(ReadAll(Hex("0101 0008" + kIdHex + "0006 0004"), q));
  EXPECT_FALSE(ReadAll(Hex("0101 0000 41424344"), q));
}

TEST(StunMessage, ReadableMessagesSkipOptionalUnknownsAndLeaveExcess) {
  const std::string user = "0006 0004 61616161";
  struct Case {
    const char* what;
    std::string hex;
    uint16_t lengthAfter;
    size_t attributes;
    uint32_t leftOver;
  };
  // An unknown type from 0x8000 up is dropped and its bytes are taken off the length: the first
  // case declares 16 for two attributes of 8 bytes, and 8 remain. With the odd one it is 15 - (4 +
  // 3) = 8.
  const Case cases[] = {
      {"trailing 0x8002", "0101 0010" + kIdHex + user + "8002 0004 00000000", 8, 1, 0},
      {"trailing 0x8022 of odd length", "0101 000f" + kIdHex + user + "8022 0003 4e6f6e", 8, 1, 0},
      {"0xffff in front", "0101 000c" + kIdHex + "ffff 0000" + user, 8, 1, 0},
      {"excess behind the declared length", "0101 0008" + kIdHex + user + "deadbeef", 8, 1, 4},
      {"DATA of any length", "0101 0005" + kIdHex + "0013 0001 7a", 5, 1, 0},
      {"every accepted kind", "0101 004a" + kIdHex + "0001 0008 0001 1388 7f000001 0003 0004 00000001 "
                               "000a 0004 00010002 000c 000c 00000006 0001 0001 0a000001 000c 0004 00000001 "
                               "0007 0000 8001 0004 00000009 0009 0006 0000025a 6869",
       0x4a, 8, 0},
  };
  for (const Case& c : cases) {
    StunMessage m;
    uint32_t left = 99;
    ASSERT_TRUE(ReadAll(Hex(c.hex), m, &left)) << c.what;
    EXPECT_EQ(m.length(), c.lengthAfter) << c.what;
    EXPECT_EQ(m.attributes().size(), c.attributes) << c.what;
    EXPECT_EQ(left, c.leftOver) << c.what;
    // What was read writes back readable, to the same bytes again.
    const std::string once = Written(m);
    StunMessage again;
    ASSERT_TRUE(ReadAll(once, again)) << c.what;
    EXPECT_EQ(Written(again), once) << c.what;
  }
}

TEST(StunMessage, ReplyOfARealServerReads) {
  const std::string reply = Hex(
      "0101 0030 4142434445464748494a4b4c4d4e4f50 0001 0008 0001 d152 7f000001 0004 0008 0001 87dc 7f000001 "
      "0005 0008 0001 87dc 7f000001 8022 0008 4e6f6e65 00000000");
  StunMessage m;
  ASSERT_TRUE(ReadAll(reply, m));
  EXPECT_EQ(m.type(), mevo::STUN_BINDING_RESPONSE);
  // The reply declares 48 bytes, four attributes of 12. The last, 0x8022, is skipped, which leaves
  // 36 and three attributes. Port 0xD152 is 53586.
  EXPECT_EQ(m.length(), 36);
  EXPECT_EQ(m.attributes().size(), 3u);
  const mevo::StunAddressAttribute* mapped = m.GetAddress(mevo::STUN_ATTR_MAPPED_ADDRESS);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped->ip(), 0x7F000001u);
  EXPECT_EQ(mapped->port(), 53586);
  EXPECT_EQ(mapped->family(), 1);
}

TEST(StunMessage, ResponseTypesOfRequestTypes) {
  struct Case {
    int request, success, error;
  };
  // Requests 1 to 4 gain 0x0100 for success and 0x0110 for an error. The other types tried, 0 and
  // 0x0103, get the binding responses.
  const Case cases[] = {{0x0001, 0x0101, 0x0111}, {0x0002, 0x0102, 0x0112}, {0x0003, 0x0103, 0x0113},
                        {0x0004, 0x0104, 0x0114}, {0x0000, 0x0101, 0x0111}, {0x0103, 0x0101, 0x0111}};
  for (const Case& c : cases) {
    EXPECT_EQ(mevo::GetStunResponseType(c.request), c.success) << c.request;
    EXPECT_EQ(mevo::GetStunErrorResponseType(c.request), c.error) << c.request;
  }
}

TEST(StunMessage, TypedCreatorsOnlyForTheirClass) {
  EXPECT_EQ(mevo::StunAttribute::CreateAddress(mevo::STUN_ATTR_USERNAME), nullptr);
  EXPECT_EQ(mevo::StunAttribute::CreateByteString(mevo::STUN_ATTR_MAPPED_ADDRESS), nullptr);
  std::unique_ptr<mevo::StunAddressAttribute> a(mevo::StunAttribute::CreateAddress(mevo::STUN_ATTR_SOURCE_ADDRESS2));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->length(), 8);
  std::unique_ptr<mevo::StunByteStringAttribute> b(mevo::StunAttribute::CreateByteString(mevo::STUN_ATTR_MAGIC_COOKIE));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->length(), 0);
  b->CopyBytes("\x72\xc6\x4b\xc6", 4);
  EXPECT_EQ(b->length(), 4);
}

}  // namespace
