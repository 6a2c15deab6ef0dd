// Transfer packets against bytes written out by hand.
#include "plugins/filetransfer/FTPPacket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the whole packet, header and payload, so comparing it with a literal checks the length
// too. The copy is made while a temporary packet such as `*FTPPacket::Ack(5)` still lives.
Bytes Of(const FTPPacket& p) {
  return Bytes(reinterpret_cast<const unsigned char*>(p.Bytes()),
               reinterpret_cast<const unsigned char*>(p.Bytes()) + p.Length());
}

// An empty pointer means the bytes were refused, so most callers assert on the result before
// reading fields.
std::unique_ptr<FTPPacket> Decode(const Bytes& b) {
  return FTPPacket::Decode(reinterpret_cast<const char*>(b.data()), static_cast<unsigned>(b.size()));
}

TEST(FTPPacketTest, BuildersWriteTheWireForm) {
  // Type, size, then the name with its NUL: 1500 is 0x05DC and goes low byte first as DC 05 00 00,
  // giving 4 + 4 + 5 + 1 = 14 bytes.
  EXPECT_EQ(Of(*FTPPacket::FileInfo("a.txt", 1500)),
            (Bytes{0x02, 0, 0, 0, 0xDC, 0x05, 0, 0, 0x61, 0x2E, 0x74, 0x78, 0x74, 0x00}));
  // Only acknowledgement 0 carries a third field, the resume offset; 1000 is 0x03E8, so E8 03 00
  // 00.
  EXPECT_EQ(Of(*FTPPacket::Ack0(1000)), (Bytes{0x04, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0}));
  EXPECT_EQ(Of(*FTPPacket::Ack(5)), (Bytes{0x04, 0, 0, 0, 0x05, 0, 0, 0}));
  // Four different bytes pin the byte order of the whole field.
  EXPECT_EQ(Of(*FTPPacket::Ack(0x01020304)), (Bytes{0x04, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}));

  auto block = FTPPacket::DataBlock(0x0A0B);
  EXPECT_EQ(Of(*block), (Bytes{0x03, 0, 0, 0, 0x0B, 0x0A, 0, 0}));
  // The payload is written in place first; AddData then only extends the length, here from 8 to
  // 10.
  block->DataArea()[0] = 'x';
  block->DataArea()[1] = 'y';
  block->AddData(2);
  EXPECT_EQ(Of(*block), (Bytes{0x03, 0, 0, 0, 0x0B, 0x0A, 0, 0, 'x', 'y'}));
  EXPECT_EQ(block->DataLength(), 2u);
  // Never more than a full block.
  block->AddData(5000);
  EXPECT_EQ(block->Length(), 1032u);
  EXPECT_EQ(block->DataLength(), 1024u);
}

TEST(FTPPacketTest, AGbkNameGoesAsItsBytesAndALongOneIsCut) {
  const std::string gbk = "文件.txt";  // GBK in the program
  // Stops the test if the compiler stored the literal in another encoding such as UTF-8, where the
  // byte checks below would say nothing about GBK.
  ASSERT_EQ(gbk.substr(0, 4), std::string("\xCE\xC4\xBC\xFE"));
  const Bytes got = Of(*FTPPacket::FileInfo(gbk, 7));
  ASSERT_EQ(got.size(), 8u + gbk.size() + 1);
  EXPECT_EQ(std::string(got.begin() + 8, got.end() - 1), gbk);
  EXPECT_EQ(got.back(), 0);

  // 1032 bytes less the 8-byte header leave 1024 for the name and its NUL, so 1023 characters
  // survive and the cut packet still decodes.
  auto longOne = FTPPacket::FileInfo(std::string(2000, 'n'), 7);
  EXPECT_EQ(longOne->Length(), 1032u);
  EXPECT_EQ(longOne->Bytes()[1031], '\0');
  EXPECT_EQ(FTPPacket::Decode(longOne->Bytes(), longOne->Length())->FileName(), std::string(1023, 'n'));
}

TEST(FTPPacketTest, DecodesEachType) {
  auto info = Decode({0x02, 0, 0, 0, 0xDC, 0x05, 0, 0, 'a', '.', 't', 'x', 't', 0});
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Type(), 2u);
  EXPECT_EQ(info->FileSize(), 1500u);
  EXPECT_EQ(info->FileName(), "a.txt");
  // The name ends at its first NUL.
  EXPECT_EQ(Decode({2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 'b', 'c'})->FileName(), "a");

  auto block = Decode({0x03, 0, 0, 0, 0x07, 0, 0, 0, 'h', 'i', '!'});
  ASSERT_TRUE(block);
  EXPECT_EQ(block->Type(), 3u);
  EXPECT_EQ(block->Sequence(), 7u);
  EXPECT_EQ(block->DataLength(), 3u);
  EXPECT_EQ(std::string(block->Data(), 3), "hi!");
  // A bare header is a valid data block: a file of whole blocks ends with one.
  auto empty = Decode({0x03, 0, 0, 0, 0x01, 0, 0, 0});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->DataLength(), 0u);

  auto ack0 = Decode({0x04, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0});
  ASSERT_TRUE(ack0);
  EXPECT_EQ(ack0->Sequence(), 0u);
  EXPECT_EQ(ack0->ResumeOffset(), 1000u);
  auto ack = Decode({0x04, 0, 0, 0, 0x05, 0, 0, 0});
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->Sequence(), 5u);
  EXPECT_EQ(ack->ResumeOffset(), 0u);

  auto abort = Decode({0x05, 0, 0, 0, 0x07, 0, 0, 0});
  ASSERT_TRUE(abort);
  EXPECT_EQ(abort->Type(), 5u);
  EXPECT_EQ(abort->Reason(), 7);

  // An unknown type keeps only its type.
  auto other = Decode({0x09, 0, 0, 0, 0x05, 0, 0, 0, 'a', 0, 0, 0});
  // The 5 and the 'a' would pass for a sequence, size, reason or name if the accessors ignored the
  // type.
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Type(), 9u);
  EXPECT_EQ(other->Sequence(), 0u);
  EXPECT_EQ(other->FileSize(), 0u);
  EXPECT_EQ(other->ResumeOffset(), 0u);
  EXPECT_EQ(other->DataLength(), 0u);
  EXPECT_EQ(other->Reason(), 0);
  EXPECT_TRUE(other->FileName().empty());
}

TEST(FTPPacketTest, DropsWhatIsNoTransferPacket) {
  Bytes full(1032, 0);
  full[0] = 3;
  Bytes tooLong(1033, 0);
  tooLong[0] = 3;
  Bytes infoNoNul = {0x02, 0, 0, 0, 5, 0, 0, 0, 'a', '.', 't', 'x', 't'};
  Bytes infoNoName = {0x02, 0, 0, 0, 5, 0, 0, 0};
  // The rows sit on both sides of each limit: 8 to 1032 bytes overall, and exactly 12 for
  // acknowledgement 0.
  const struct {
    const char* what;
    Bytes bytes;
    bool kept;
  } cases[] = {
      {"7 bytes", {0x04, 0, 0, 0, 5, 0, 0}, false},
      {"8 bytes", {0x04, 0, 0, 0, 5, 0, 0, 0}, true},
      {"1032 bytes", full, true},
      {"1033 bytes", tooLong, false},
      {"file information without NUL", infoNoNul, false},
      {"file information without a name", infoNoName, false},
      {"8-byte acknowledgement 0", {0x04, 0, 0, 0, 0, 0, 0, 0}, false},
      {"13-byte acknowledgement 0", {0x04, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, false},
      {"12-byte acknowledgement 0", {0x04, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, true},
      {"8-byte type 9", {0x09, 0, 0, 0, 0, 0, 0, 0}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(static_cast<bool>(Decode(c.bytes)), c.kept) << c.what;
  // Length 8 is long enough to pass, so the null pointer alone must cause the refusal.
  EXPECT_FALSE(FTPPacket::Decode(nullptr, 8));
}

}  // namespace
