// File digests against RFC 1321's test suite, an empty file and files that
// cannot be read.
#include "tools/updater/MD5Checksum.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Gives each test a scratch folder of its own, removed with its files afterwards.
class MD5ChecksumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "md5sum-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    // The temporary stream closes here, so all bytes are in the file before GetMD5() opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string dir;
};

// The comparison is exact, so uppercase digits would fail as well as wrong ones.
TEST_F(MD5ChecksumTest, RfcTestSuiteInLowercase) {
  const struct {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string path = Write("case" + std::to_string(i++), c.input);
    EXPECT_EQ(CMD5Checksum::GetMD5(path), c.digest) << c.input;
  }
}

// An empty file can be read, so it has a real digest and not the empty text that stands for
// failure.
TEST_F(MD5ChecksumTest, EmptyFileGivesTheEmptyInputsDigest) {
  EXPECT_EQ(CMD5Checksum::GetMD5(Write("empty", "")), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(MD5ChecksumTest, FileOverSeveralBlocksMatchesItsDigest) {
  // 1024-byte blocks: a file of 3000 bytes ends in a short block.
  std::string bytes(3000, '\0');
  // Steps of 31 run through all 256 byte values, zeros included, so a digest that stopped at a
  // zero byte would differ.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
  const std::string path = Write("big", bytes);
  // The expected digest is computed in memory by OpenSSL in one call, independently of how the
  // file is read. The 3000 bytes make two full blocks and one of 952; hashing the whole last
  // buffer instead of those 952 bytes would show.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  ASSERT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr), 1);
  std::string expected;
  // Two digits and the terminator; "%02x" keeps the leading zero, so 16 bytes always give 32
  // characters.
  char hex[3];
  for (unsigned int i = 0; i < size; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    expected += hex;
  }
  EXPECT_EQ(CMD5Checksum::GetMD5(path), expected);
}

TEST_F(MD5ChecksumTest, UnreadableFileGivesAnEmptyText) {
  EXPECT_EQ(CMD5Checksum::GetMD5(dir + "/missing.bin"), "");
  // On Linux a folder can be opened for reading and only the read fails, so this covers a
  // different failure from the missing file.
  EXPECT_EQ(CMD5Checksum::GetMD5(dir), "");  // a folder
  EXPECT_EQ(CMD5Checksum::GetMD5(""), "");
}

}  // namespace
