// The room chat's readers and text rules, byte by byte.
#include "game/lobby/RoomChatText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low `width` bytes of v, lowest first, into a buffer that must already be long enough.
void Le(Bytes& b, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(RoomChatText, ABigSpeakerTextOfFiveLinesKeepsThreeBreaks) {
  // The first three breaks stay and later ones vanish without a space in their place, so "d" and
  // "e" join. "\r\n" counts as one break, the same as a lone "\n".
  EXPECT_EQ(roomchat::DeleteEnterChar("a\r\nb\r\nc\r\nd\r\ne"), "a\r\nb\r\nc\r\nde");
  EXPECT_EQ(roomchat::DeleteEnterChar("a\nb\nc\nd\ne\n"), "a\nb\nc\nde");
  EXPECT_EQ(roomchat::DeleteEnterChar(""), "");
}

TEST(RoomChatText, CutsFallOnAWholeCharacter) {
  // The character takes two bytes, so a limit of 3 falls in its middle and drops it whole. In the
  // last case below, 1 + 5 * 2 = 11 bytes remain, because a sixth wide character would end at 13.
  EXPECT_EQ(roomchat::CutWhole("ab甲", 3), "ab");
  EXPECT_EQ(roomchat::CutWhole("ab甲", 4), "ab甲");
  EXPECT_EQ(roomchat::CutWhole("甲乙丙丁戊己庚", 12), "甲乙丙丁戊己");
  EXPECT_EQ(roomchat::CutWhole("a甲乙丙丁戊己庚", 12), "a甲乙丙丁戊");
}

TEST(RoomChatText, FacesBecomeCodesAndAFaceTooFarCutsTheLineBeforeIt) {
  // A face's position is the index of a placeholder character in the original text, and the code
  // replaces that character: the space at 1 is gone from the result.
  EXPECT_EQ(roomchat::InsertFaceCodes("a b", {{1, 28210}}, 130), "a//fs28210//fdb");
  // Two faces: the second shifts by the first code's length - 1.
  EXPECT_EQ(roomchat::InsertFaceCodes("x y z", {{1, 1}, {3, 2}}, 130), "x//fs1//fdy//fs2//fdz");
  // A face at 120 (past 130 - 14) cuts the line before it.
  const std::string text(119, 'a');
  EXPECT_EQ(roomchat::InsertFaceCodes(text + " bc", {{120, 28210}}, 130), text + " ");
  EXPECT_EQ(roomchat::InsertFaceCodes(text + " bc", {{119, 28210}}, 130), text);
  // The final cut never splits a double-byte character.
  std::string wide(129, 'a');
  // The text is now 131 bytes, and a plain cut at 130 would keep half of the last character.
  wide += "甲";
  EXPECT_EQ(roomchat::InsertFaceCodes(wide, {}, 130), std::string(129, 'a'));
}

TEST(RoomChatText, ServerRtfLosesObjectsFieldsAndPicturesAndKeepsTextAndFormat) {
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}\\b\\cf1 Hi"
      "{\\object\\objemb{\\*\\objdata 0102}{\\result x}} there{\\pict\\pngblip 89504e47}"
      "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}{\\*\\shppict{\\pict 00}}\\b0 end}";
  EXPECT_TRUE(roomchat::IsServerRtf(rtf));
  EXPECT_FALSE(roomchat::IsServerRtf("{\\rtf1 plain"));
  // A dropped group goes with all it holds, so the object's result "x" and the field's visible
  // "link" disappear too, while the font and colour tables stay. The space before "there" is text
  // outside the group and survives.
  EXPECT_EQ(roomchat::FilterServerRtf(rtf),
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}\\b\\cf1 Hi"
            " there\\b0 end}");
  // Groups left open are closed; escaped braces are text.
  EXPECT_EQ(roomchat::FilterServerRtf("{\\rtf1\\ansi\\ a\\{b{\\pict {"), "{\\rtf1\\ansi\\ a\\{b}");
}

TEST(RoomChatText, BigSpeakerAndPresentNoticesAreReadFieldByField) {
  // Twelve bytes of fixed fields, then the nickname and the text with nothing between them. The
  // length at 8 is the sole divider: 2 gives "Nk" and leaves "hi".
  Bytes big(12 + 4, 0);
  Le(big, 0, 16, 2);
  Le(big, 2, 0x3136, 2);
  Le(big, 4, 20002, 4);
  Le(big, 8, 2, 2);
  big[12] = 'N';
  big[13] = 'k';
  big[14] = 'h';
  big[15] = 'i';
  roomchat::BigSpeaker b;
  ASSERT_TRUE(roomchat::ReadBigSpeaker(big.data(), static_cast<int>(big.size()), b));
  EXPECT_EQ(b.uin, 20002u);
  EXPECT_EQ(b.nickname, "Nk");
  EXPECT_EQ(b.text, "hi");
  // One byte short of the fixed fields is refused.
  EXPECT_FALSE(roomchat::ReadBigSpeaker(big.data(), 11, b));
  // A nickname length past the end takes what is there.
  Le(big, 8, 500, 2);
  ASSERT_TRUE(roomchat::ReadBigSpeaker(big.data(), static_cast<int>(big.size()), b));
  EXPECT_EQ(b.nickname, "Nkhi");
  EXPECT_EQ(b.text, "");

  Bytes rose(28 + 6, 0);
  Le(rose, 4, 1, 4);
  Le(rose, 8, 2, 4);
  Le(rose, 12, 4, 4);
  Le(rose, 16, 9, 4);
  // Only the giver's name length is set. The receiver's name is what remains after it, 6 - 2 = 4
  // bytes.
  Le(rose, 20, 2, 4);
  const char names[] = "AaBbbb";
  std::copy(names, names + 6, rose.begin() + 28);
  roomchat::PresentNotice p;
  ASSERT_TRUE(roomchat::ReadPresentNotice(rose.data(), static_cast<int>(rose.size()), p));
  EXPECT_EQ(p.giver, 1u);
  EXPECT_EQ(p.receiver, 2u);
  EXPECT_EQ(p.kind, 4u);
  EXPECT_EQ(p.count, 9u);
  EXPECT_EQ(p.giverName, "Aa");
  EXPECT_EQ(p.receiverName, "Bbbb");
  EXPECT_FALSE(roomchat::ReadPresentNotice(rose.data(), 27, p));
}

}  // namespace
