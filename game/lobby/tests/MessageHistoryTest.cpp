// The message file's reader against files built byte by byte from the
// record table: how many lines, in which order, and where reading stops.
#include "game/lobby/MessageHistory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/lobby/tests/LobbyScratch.h"

namespace {

// The two ids form the file name in this order, own id first, so kFile must change with them.
constexpr uint32_t kOwn = 10001;
constexpr uint32_t kFriend = 20002;
constexpr char kFile[] = "msg/10001_20002.msg";

// Writes the low byte first whatever the host's byte order: 10001 is 0x2711 and becomes 11 27 00
// 00.
std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string U16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Pads with zero bytes to 32. A name of exactly 32 bytes fills the field and has no terminator.
std::string Name32(const std::string& name) {
  std::string f = name;
  f.resize(32, '\0');
  return f;
}

// One record as the table lays it out, by hand.
std::string Record(uint32_t sender, const std::string& senderName, const std::string& text, uint16_t second = 7,
                   uint32_t partner = kFriend, const std::string& partnerName = "Bob") {
  // The fixed part is 97 bytes: 72 for ids and names, 16 for the eight time words, 4 for the
  // leading length, 1 for the zero byte and 4 for the trailing length. Of the time words, the
  // third is the weekday and the fourth the day.
  std::string r = U32(sender) + Name32(senderName) + U32(partner) + Name32(partnerName);
  for (uint16_t v : {uint16_t{2024}, uint16_t{3}, uint16_t{2}, uint16_t{5}, uint16_t{9}, uint16_t{5}, second,
                     uint16_t{250}})
    r += U16(v);
  // The length stands on both sides of the text and does not count the zero byte. The trailing
  // copy lets a reader step backwards from the end of the file.
  r += U32(static_cast<uint32_t>(text.size())) + text + std::string(1, '\0') + U32(static_cast<uint32_t>(text.size()));
  return r;
}

class MessageHistoryTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    // Write puts kFile into this folder, and the reader creates a missing file there.
    std::filesystem::create_directories(root_ / "msg");
  }
  std::vector<std::string> Lines() { return ReadMessageHistoryLines(kOwn, kFriend); }
};

TEST_F(MessageHistoryTest, OneRecordGivesTheDatedLine) {
  const std::string rec = Record(kFriend, "Ann", "hi");
  EXPECT_EQ(rec.size(), 97u + 2u);
  Write(kFile, rec);
  EXPECT_EQ(Lines(), std::vector<std::string>{"(2024年3月5日,09:05:07)  Ann\r\nhi"});
  const auto records = ReadMessageHistory(kOwn, kFriend);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].senderId, kFriend);
  EXPECT_EQ(records[0].partnerId, kFriend);
  EXPECT_EQ(records[0].partnerName, "Bob");
  // Milliseconds are read back although the listed line leaves them out.
  EXPECT_EQ(records[0].time.milliseconds, 250);
}

TEST_F(MessageHistoryTest, ThirtyFiveRecordsListTheThirtyNewestNewestFirst) {
  std::string file;
  for (int i = 0; i < 35; ++i) file += Record(i % 2 ? kOwn : kFriend, i % 2 ? "我" : "Ann", "line " + std::to_string(i));
  Write(kFile, file);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 30u);
  for (size_t k = 0; k < lines.size(); ++k) {
    const int i = 34 - static_cast<int>(k);
    EXPECT_EQ(lines[k], std::string("(2024年3月5日,09:05:07)  ") + (i % 2 ? "我" : "Ann") + "\r\nline " +
                            std::to_string(i));
  }
}

TEST_F(MessageHistoryTest, EmptyTextIsA97ByteRecordAndAnEmptySecondLine) {
  const std::string rec = Record(kOwn, "Me", "");
  EXPECT_EQ(rec.size(), 97u);
  Write(kFile, Record(kFriend, "Ann", "first") + rec);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"(2024年3月5日,09:05:07)  Me\r\n",
                                               "(2024年3月5日,09:05:07)  Ann\r\nfirst"}));
}

// Each row: the file, the lines it lists.
TEST_F(MessageHistoryTest, ReadingStopsAtARecordThatDoesNotHoldTogether) {
  const std::string a = Record(kFriend, "Ann", "older");
  const std::string b = Record(kOwn, "Me", "newer");
  const std::string aLine = "(2024年3月5日,09:05:07)  Ann\r\nolder";
  const std::string bLine = "(2024年3月5日,09:05:07)  Me\r\nnewer";
  // The last four bytes of a record are its trailing length, the first thing met when reading from
  // the end.
  std::string lengthTooLong = b;
  lengthTooLong.replace(lengthTooLong.size() - 4, 4, U32(4000000));
  std::string copiesDiffer = b;
  copiesDiffer.replace(copiesDiffer.size() - 4, 4, U32(4));  // the head says 5
  std::string fitsButReachesBeforeTheFile = b;
  // Both records are 102 bytes, so the length says 204. That is no more than the file's size, but
  // with the 97 fixed bytes the record would need 301 and start before the file does.
  fitsButReachesBeforeTheFile.replace(fitsButReachesBeforeTheFile.size() - 4, 4,
                                      U32(static_cast<uint32_t>(a.size() + b.size())));
  struct Row {
    const char* what;
    std::string file;
    std::vector<std::string> lines;
  } rows[] = {
      {"two whole records", a + b, {bLine, aLine}},
      {"the last record cut short", a + b.substr(0, b.size() - 3), {}},
      {"the last record's text cut short", a + b.substr(0, 100), {}},
      {"a trailing length of 4,000,000", a + lengthTooLong, {}},
      {"a trailing length whose leading copy differs", a + copiesDiffer, {}},
      {"a length reaching before the file's start", a + fitsButReachesBeforeTheFile, {}},
      {"an older record broken, the newer whole", a.substr(0, 50) + b, {bLine}},
      {"fewer bytes than a record", std::string(96, '\0'), {}},
      {"an empty file", "", {}},
  };
  // Reading goes from the end, so a broken last record hides the whole older one before it, while
  // a broken older record still leaves the newer one listed.
  for (const Row& row : rows) {
    Write(kFile, row.file);
    EXPECT_EQ(Lines(), row.lines) << row.what;
  }
}

TEST_F(MessageHistoryTest, NamesOf32BytesAreReadWithinTheirField) {
  // With no zero byte in the field, a reader looking for a terminator would run on into the
  // partner id.
  const std::string full(32, 'N');
  std::string rec = Record(kFriend, full, "x", 7, kFriend, std::string(32, 'P'));
  Write(kFile, rec);
  const auto records = ReadMessageHistory(kOwn, kFriend);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].senderName, full);
  EXPECT_EQ(records[0].partnerName, std::string(32, 'P'));
  EXPECT_EQ(MessageHistoryLine(records[0]), "(2024年3月5日,09:05:07)  " + full + "\r\nx");
}

TEST_F(MessageHistoryTest, NoFileCreatesAnEmptyOne) {
  // Confirms the file is missing at first, so the one found below was created by the read itself.
  EXPECT_FALSE(std::filesystem::exists(root_ / kFile));
  EXPECT_TRUE(Lines().empty());
  ASSERT_TRUE(std::filesystem::exists(root_ / kFile));
  EXPECT_EQ(std::filesystem::file_size(root_ / kFile), 0u);
}

TEST_F(MessageHistoryTest, EncodeLaysOutTheTable) {
  MessageHistoryRecord r;
  r.senderId = kFriend;
  r.senderName = "Ann";
  r.partnerId = kFriend;
  r.partnerName = "Bob";
  // In the order of the time words: year, month, weekday, day, hour, minute, second, milliseconds.
  r.time = {2024, 3, 2, 5, 9, 5, 7, 250};
  r.text = "hi";
  // Compared with the record built by hand above, so a mistake shared by the encoder and the
  // reader would still show.
  EXPECT_EQ(r.Encode(), Record(kFriend, "Ann", "hi"));
  r.senderName = std::string(40, 'L');  // cut to its field
  // Skips the 4-byte sender id and takes the 32 name bytes plus one more. That last byte must be
  // the partner id's first, 0x22 for 20002, so the long name neither spills over nor shifts the
  // fields after it.
  EXPECT_EQ(r.Encode().substr(4, 33), std::string(32, 'L') + U32(kFriend).substr(0, 1));
  EXPECT_EQ(MessageHistoryFile(kOwn, kFriend), kFile);
}

}  // namespace
