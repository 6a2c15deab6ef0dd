// Password digests: the RFC 1321 test suite written as digest texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/core/MD5.h"

namespace {

// Both fields point at string literals, so the tables can be copied or iterated without anything
// to free. The digest is 32 lower-case hex digits.
struct Vector {
  const char* input;
  const char* digest;
};

const Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "9098b617171e5464c43a69093fed6963"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// The input goes in as runs of at most `piece` bytes, the last run taking what is left. An empty
// input never enters the loop, so its digest comes from MD5Final alone. `piece` must not be 0, or
// `at` would never advance.
std::string digestWith(MD5_CTX& context, const std::string& input, size_t piece) {
  for (size_t at = 0; at < input.size(); at += piece) {
    const size_t n = std::min(piece, input.size() - at);
    context.MD5Update(reinterpret_cast<const BYTE*>(input.data() + at), static_cast<UINT>(n));
  }
  BYTE digest[16];
  context.MD5Final(digest);
  return MD5DigestText(digest);
}

TEST(MD5Test, Rfc1321SuiteThroughBothFrontEnds) {
  for (const Vector& v : kRfc1321) {
    EXPECT_STREQ(CMD5(v.input).GetMD5String(), v.digest) << v.input;
    // Fed in pieces that straddle the 64-byte blocks in different ways.
    for (size_t piece : {1, 3, 63, 64, 65, 1000}) {
      MD5_CTX context;
      EXPECT_EQ(digestWith(context, v.input, piece), v.digest) << v.input << " / " << piece;
    }
  }
}

// MD5 appends a 0x80 byte and an 8-byte bit count. 55 + 1 + 8 = 64 fills one block exactly, 56
// spills into a second, and 64 is a full block followed by a block of pure padding.
TEST(MD5Test, PaddingBoundaries) {
  // Lengths around the 56-byte mark need one or two padding blocks.
  const struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},
      {56, "3b0c8ac703f828b04c6c197006d17218"},
      {57, "652b906d60af96844ebd21b674f35e93"},
      {64, "014842d480b571495a4a0363793f7367"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(CMD5(std::string(c.length, 'a').c_str()).GetMD5String(), c.digest) << c.length;
  }
}

// One context serves three digests with no explicit reset between them, so bytes or a bit count
// left over from the 66-byte first input would show up in the next results.
TEST(MD5Test, FinalLeavesTheObjectFresh) {
  MD5_CTX context;
  digestWith(context, "something else entirely, longer than one block of sixty-four bytes", 7);
  EXPECT_EQ(digestWith(context, "abc", 64), "9098b617171e5464c43a69093fed6963");
  EXPECT_EQ(digestWith(context, "", 64), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5Test, PasswordIsCutToTwentyBytes) {
  const std::string twentyFive = "abcdefghij0123456789VWXYZ";
  const std::string first20 = twentyFive.substr(0, 20);
  EXPECT_EQ(PasswordDigestText(twentyFive.c_str()), CMD5(first20.c_str()).GetMD5String());
  EXPECT_EQ(PasswordDigestText(first20.c_str()), CMD5(first20.c_str()).GetMD5String());
  // Guards against a digest over all 25 characters: "VWXYZ" must not take part.
  EXPECT_NE(PasswordDigestText(twentyFive.c_str()), CMD5(twentyFive.c_str()).GetMD5String());
  // Shorter passwords are digested whole.
  EXPECT_EQ(PasswordDigestText("abc"), "9098b617171e5464c43a69093fed6963");
  EXPECT_EQ(PasswordDigestText("abc").size(), MD5_TEXT_LENGTH);
}

// EXPECT_EQ compares the pointer itself, so an empty string would fail here.
TEST(MD5Test, NullTextGivesNoDigest) { EXPECT_EQ(CMD5(nullptr).GetMD5String(), nullptr); }

}  // namespace
