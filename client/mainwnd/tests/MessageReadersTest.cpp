// The readers of invitation and channel-signal texts, against texts built by
// hand, and the money and broadcast texts.
#include <gtest/gtest.h>

#include <string>

#include "client/mainwnd/ChannelCallReader.h"
#include "client/mainwnd/InvitationReader.h"
#include "client/mainwnd/ProtocolEvents.h"
#include "platform/xml/Markup.h"

namespace {

// The text has three parts divided by line breaks: a class, a name and the document. A room
// invitation is answered in the fields alone, so handOver stays empty and no other window has
// anything to receive.
TEST(InvitationReaderTest, ARoomInvitationNamesItsRoomAndFace) {
  // 65539 is 0x10003, and its low 16 bits give the 3. That case also puts FACEKIND before ROOMID,
  // so the order of the children must not matter. 4294967295 shows that a room number uses the
  // whole unsigned range.
  const struct {
    const char* text;
    InvitationText::Kind kind;
    DWORD roomId;
    WORD faceKind;
  } cases[] = {
      {"CLASS_X\nroom\n<?xml version=\"1.0\"?>\r\n<ROOMINVITE><ROOMID>77</ROOMID><FACEKIND>12</FACEKIND></ROOMINVITE>",
       InvitationText::kRoomInvite, 77, 12},
      // The face kind is 16 bits; without it 0.
      {"a\nb\n<ROOMINVITE><FACEKIND>65539</FACEKIND><ROOMID>8</ROOMID></ROOMINVITE>", InvitationText::kRoomInvite, 8,
       3},
      {"a\nb\n<ROOMINVITE><ROOMID>4294967295</ROOMID></ROOMINVITE>", InvitationText::kRoomInvite, 0xFFFFFFFF, 0},
      // No room: nothing to do.
      {"a\nb\n<ROOMINVITE><FACEKIND>1</FACEKIND></ROOMINVITE>", InvitationText::kNone, 0, 0},
  };
  for (const auto& c : cases) {
    const InvitationText read = ReadInvitation(c.text);
    EXPECT_EQ(read.kind, c.kind) << c.text;
    EXPECT_EQ(read.roomId, c.roomId) << c.text;
    EXPECT_EQ(read.faceKind, c.faceKind) << c.text;
    EXPECT_TRUE(read.handOver.empty()) << c.text;
  }
}

// A dropped text leaves targetClass empty even where line one was readable, so a caller never sees
// a target without a document to send there.
TEST(InvitationReaderTest, IncompleteOrMalformedTextsAreDropped) {
  for (const char* text : {
           "",
           "only one line",
           "line1\nline2",                              // no document part
           "line1\nline2\n",                            // an empty document part
           "\nline2\n<ROOMINVITE><ROOMID>1</ROOMID></ROOMINVITE>",  // no class
           "line1\n\n<ROOMINVITE><ROOMID>1</ROOMID></ROOMINVITE>",  // no name
           "line1\nline2\n<ROOMINVITE><ROOMID>1</ROOMID>",          // not well-formed
           "line1\nline2\n<GAMEINVITE>",
           "line1\nline2\nplain words",
       }) {
    const InvitationText read = ReadInvitation(text);
    EXPECT_EQ(read.kind, InvitationText::kNone) << text;
    EXPECT_TRUE(read.targetClass.empty()) << text;
    EXPECT_TRUE(read.handOver.empty()) << text;
  }
}

// The element `name` of the hand-over document, read back.
std::string ChildrenOf(const std::string& doc, const char* name) {
  // Failures come back as words that no expected child list equals, so a failed comparison prints
  // its reason.
  CMarkup xml;
  if (!xml.SetDoc(doc)) return "not well-formed";
  bool found = false;
  // The document may hold two elements side by side, as in <GAMEINVITE/><INVITE>, so the search
  // steps over the top level and does not stop at the first element.
  while (xml.FindElem()) {
    if (xml.GetTagName() == name) {
      found = true;
      break;
    }
  }
  if (!found) return "missing";
  std::string out;
  // Starts before the first child, so the result lists them all in document order, for example
  // "ROOM=5;ServerType=SRV7;".
  xml.ResetChildPos();
  while (xml.FindChildElem()) out += xml.GetChildTagName() + "=" + xml.GetChildData() + ";";
  return out;
}

// Line one becomes the value of ServerType, added after the children already there, and no longer
// names the target. The kind follows the first element: GAMEINVITE gives kGameInvite even though
// the INVITE beside it is what gets extended.
TEST(InvitationReaderTest, AnInviteElementGainsTheServerTypeAndGoesToTheRoomTab) {
  const struct {
    const char* text;
    InvitationText::Kind kind;
    const char* children;
  } cases[] = {
      {"SRV7\nname\n<INVITE><ROOM>5</ROOM></INVITE>", InvitationText::kOther, "ROOM=5;ServerType=SRV7;"},
      // The lobby's invitation: an empty root, then the INVITE element.
      {"GAME\nname\n<?xml version=\"1.0\"?>\r\n<GAMEINVITE/><INVITE><ROOM>9</ROOM><SEAT>2</SEAT></INVITE>",
       InvitationText::kGameInvite, "ROOM=9;SEAT=2;ServerType=GAME;"},
  };
  for (const auto& c : cases) {
    const InvitationText read = ReadInvitation(c.text);
    EXPECT_EQ(read.kind, c.kind) << c.text;
    // The target is one fixed class for both kinds. It is compared letter for letter, with the
    // tail after the last underscore included.
    EXPECT_EQ(read.targetClass, "CLASS_IM_ROOM_TAB_1/10/2006 12:00") << c.text;
    EXPECT_EQ(ChildrenOf(read.handOver, "INVITE"), c.children) << read.handOver;
  }
}

// Nothing is added to the document here. The GAMEINVITE case has the same kind as the lobby's
// invitation above but another target: the presence of a top-level INVITE decides where a text
// goes, not its kind.
TEST(InvitationReaderTest, WithoutAnInviteElementTheDocumentGoesAsReceivedToTheClassOfLineOne) {
  const struct {
    const char* text;
    InvitationText::Kind kind;
    const char* document;
  } cases[] = {
      {"CLASS_FILE\nname\n<FILEOFFER><SIZE>3</SIZE></FILEOFFER>", InvitationText::kOther,
       "<FILEOFFER><SIZE>3</SIZE></FILEOFFER>"},
      {"GAME\nname\n<GAMEINVITE><GAMEID>3</GAMEID></GAMEINVITE>", InvitationText::kGameInvite,
       "<GAMEINVITE><GAMEID>3</GAMEID></GAMEINVITE>"},
      // An INVITE inside another root is not the hand-over's INVITE.
      {"CLASS_Y\nname\n<OFFER><INVITE/></OFFER>", InvitationText::kOther, "<OFFER><INVITE/></OFFER>"},
  };
  for (const auto& c : cases) {
    const InvitationText read = ReadInvitation(c.text);
    EXPECT_EQ(read.kind, c.kind) << c.text;
    const std::string text = c.text;
    EXPECT_EQ(read.targetClass, text.substr(0, text.find('\n'))) << c.text;
    EXPECT_EQ(read.handOver, c.document) << c.text;
  }
}

// Leading blanks and a sign are accepted, and reading stops at the first character that is not a
// digit. Values wrap at 32 bits: -1 gives 0xFFFFFFFF and 4294967296, which is 2 to the 32nd, gives
// 0. Text without a number also gives 0, so the caller cannot tell it from a real zero.
TEST(InvitationReaderTest, DecimalValuesReadAsThirtyTwoBits) {
  const struct {
    const char* text;
    DWORD value;
  } cases[] = {{"42", 42}, {"  42abc", 42}, {"", 0}, {"abc", 0}, {"-1", 0xFFFFFFFF}, {"4294967296", 0},
               {"+7", 7}};
  for (const auto& c : cases) EXPECT_EQ(DecimalValue(c.text), c.value) << c.text;
}

// A text is a signal when it is well-formed and its root is CMDID. VENDER only sets roomService:
// another value, or none, leaves the signal valid. hasRoomId and hasType tell a missing element
// from one that was read, as roomId alone is 0 when absent.
TEST(ChannelCallReaderTest, ReadsServiceRoomAndType) {
  const struct {
    const char* text;
    bool valid, roomService, hasRoomId;
    DWORD roomId;
    bool hasType, isCall;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\r\n<CMDID VENDER=\"IMPTPCHAT\"><ROOMID>12</ROOMID><TYPE>CALL</TYPE></CMDID>", true,
       true, true, 12, true, true},
      // TYPE is compared upper-cased.
      {"<CMDID VENDER=\"IMPTPCHAT\"><TYPE>call</TYPE><ROOMID>3</ROOMID></CMDID>", true, true, true, 3, true, true},
      {"<CMDID VENDER=\"IMPTPCHAT\"><ROOMID>3</ROOMID><TYPE>ACCEPT</TYPE></CMDID>", true, true, true, 3, true, false},
      {"<CMDID VENDER=\"IMPTPCHAT\"><ROOMID>3</ROOMID></CMDID>", true, true, true, 3, false, false},
      {"<CMDID VENDER=\"P2PAV\"><TYPE>CALL</TYPE></CMDID>", true, false, false, 0, true, true},
      {"<CMDID><TYPE>CALL</TYPE></CMDID>", true, false, false, 0, true, true},
      // Not a signal.
      {"<OTHER VENDER=\"IMPTPCHAT\"><TYPE>CALL</TYPE></OTHER>", false, false, false, 0, false, false},
      {"<CMDID VENDER=\"IMPTPCHAT\"><TYPE>CALL</TYPE>", false, false, false, 0, false, false},
      {"", false, false, false, 0, false, false},
      {"CALL", false, false, false, 0, false, false},
  };
  for (const auto& c : cases) {
    const ChannelCallText call = ReadChannelCall(c.text);
    EXPECT_EQ(call.valid, c.valid) << c.text;
    EXPECT_EQ(call.roomService, c.roomService) << c.text;
    EXPECT_EQ(call.hasRoomId, c.hasRoomId) << c.text;
    EXPECT_EQ(call.roomId, c.roomId) << c.text;
    EXPECT_EQ(call.hasType, c.hasType) << c.text;
    EXPECT_EQ(call.isCall, c.isCall) << c.text;
    // The quick check has to agree with the full reader on every text, so code that asks only
    // IsChannelSignal takes the same messages.
    EXPECT_EQ(IsChannelSignal(c.text), c.valid) << c.text;
  }
}

// The arguments of the sent text are the user, the amount and then the fee. The last two are both
// small numbers, so swapping them would still compile and read well.
TEST(MessageTextsTest, MoneyBroadcastAndRefusalFolderTexts) {
  EXPECT_EQ(GetMoneyUnitName(), "虚拟币");
  EXPECT_EQ(MoneySentText(10002, 5, 1), "你向用户10002赠送5虚拟币成功,手续费为1!");
  EXPECT_EQ(MoneyReceivedText(10003, 20), "你收到用户10003赠送20虚拟币");
  // Numbers above 2147483647 are numbers, not negative ones.
  EXPECT_EQ(MoneySentText(3000000000u, 5, 1), "你向用户3000000000赠送5虚拟币成功,手续费为1!");
  EXPECT_EQ(MoneyReceivedText(4294967295u, 20), "你收到用户4294967295赠送20虚拟币");
  EXPECT_EQ(BroadcastText("t", "b", "s"), "t&b&s");
  // Empty parts keep their separators, so the three positions remain.
  EXPECT_EQ(BroadcastText("", "", ""), "&&");
  // The folder ends in a single backslash, so a file name can be appended directly.
  EXPECT_EQ(RejectedListFolder(10001), "10001\\");
  // Above 2147483647 the folder is the number as the account's folder has it.
  EXPECT_EQ(RejectedListFolder(3000000001u), "3000000001\\");
}

}  // namespace
