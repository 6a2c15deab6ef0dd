// The room documents checked as text against what the chat-room plug-in
// reads: the declaration, the element and its children in order, the number
// forms and the escapes.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "client/mainwnd/HostRoomMessage.h"
#include "libs/chatroom/RoomRecords.h"
#include "platform/xml/Markup.h"

namespace {

// Builds room documents with the RoomXml functions and compares them with the expected XML. Some
// tests compare the whole string, which fixes the declaration with its line end, the number forms,
// the escapes and the way an empty element is written. The others parse the document back through
// Children and compare the element name and its children in order, which suits the long tables.
// Each test makes its own data, so the tests can run in any order.
const std::string kDecl = "<?xml version=\"1.0\"?>\r\n";

// The children of the top element as "NAME=text", in order.
std::vector<std::string> Children(const std::string& doc, std::string* top = nullptr) {
  CMarkup xml;
  // An EXPECT rather than an ASSERT, because the ASSERT macros return without a value and so do
  // not compile in a function that returns one.
  EXPECT_TRUE(xml.SetDoc(doc));
  std::vector<std::string> out;
  // With no top element the list is empty and the caller's name stays as it was, so the comparison
  // of the name then fails in the test.
  if (!xml.FindElem()) return out;
  if (top) *top = xml.GetTagName();
  while (xml.FindChildElem()) out.push_back(xml.GetChildTagName() + "=" + xml.GetChildData());
  return out;
}

TEST(HostRoomMessageTest, AboutPluginsIsTheDeclarationAndOneEmptyElement) {
  const std::string doc = RoomXml::AboutPlugins().GetDoc();
  // The text check is needed beside the parsed one, since a parser gives the same result for a
  // self-closed element and for an open and close pair.
  EXPECT_EQ(kDecl + "<ABOUTPLUGINS/>", doc);
  std::string top;
  // A document without any element would also give an empty list; the name check that follows
  // rules that out.
  EXPECT_TRUE(Children(doc, &top).empty());
  EXPECT_EQ("ABOUTPLUGINS", top);
}

// A 32-bit value is written as if it were signed: 3000000000 - 4294967296 gives -1294967296. The
// plug-in side has to read the same bits back from the negative form.
TEST(HostRoomMessageTest, ThirtyTwoBitValuesAreSignedAndSmallOnesUnsigned) {
  EXPECT_EQ(kDecl + "<TENROOMOPEN><RoomID>7</RoomID><UIN>-1294967296</UIN></TENROOMOPEN>",
            RoomXml::TenRoomOpen(7, 3000000000u).GetDoc());
  // The room number follows the signed rule too, so 0xFFFFFFFF becomes -1, while the 16-bit room
  // type 0xFFFF stays 65535.
  EXPECT_EQ(kDecl + "<OPENROOM><RoomID>-1</RoomID><ROOMTYPE>65535</ROOMTYPE></OPENROOM>",
            RoomXml::OpenRoom(0xFFFFFFFFu, 0xFFFF).GetDoc());
  EXPECT_EQ(kDecl + "<MYINFO><FID>0</FID><ACCOUNTSTATE>255</ACCOUNTSTATE></MYINFO>", RoomXml::MyInfo(0, 255).GetDoc());
}

// Both amounts have the top bit set. In signed form 1 << 63 would come out as -9223372036854775808
// and ~0 as -1, so these two values tell the forms apart.
TEST(HostRoomMessageTest, AmountsAreUnsignedSixtyFourBit) {
  EXPECT_EQ(kDecl +
                "<UPDATEMONEY><RMID>5</RMID><MONEY>9223372036854775808</MONEY>"
                "<RECEIVED>18446744073709551615</RECEIVED></UPDATEMONEY>",
            RoomXml::UpdateMoney(5, 1ull << 63, ~0ull).GetDoc());
}

TEST(HostRoomMessageTest, TextsEscapeOnlyAngleBracketsAndAmpersandAndKeepGbkBytes) {
  RoomXmlMember m;
  m.uin = 9;
  // Holds the five characters XML treats specially. Quotes are legal inside element text, so they
  // stay as they are, and three characters are replaced.
  m.name = "a<b&\"c>'d";
  const std::string doc = RoomXml::VisitorOutRoom(1, 2).GetDoc();
  EXPECT_EQ(kDecl + "<VISITOROUTROOM><RoomID>1</RoomID><UIN>2</UIN></VISITOROUTROOM>", doc);

  const std::string withName = RoomXml::RoomList(1, m).GetDoc();
  EXPECT_NE(std::string::npos, withName.find("<NAME>a&lt;b&amp;\"c&gt;'d</NAME>")) << withName;

  // "聊天" in GBK, with a trail byte 0x5C-like value kept as is.
  const std::string gbk = "\xC1\xC4\xCC\xEC\x95\x5C";
  // The byte 0x5C is a backslash in ASCII, but here it is the second half of a two-byte character.
  // Comparing the whole string shows that no byte was escaped, doubled or converted.
  EXPECT_EQ(kDecl + "<RCVSYSMSG><RoomID>3</RoomID><SYSMSG>" + gbk + "</SYSMSG></RCVSYSMSG>",
            RoomXml::RcvSysMsg(3, gbk).GetDoc());
  // An empty text is an empty element.
  EXPECT_EQ(kDecl + "<WBURL><RoomID>3</RoomID><URL/></WBURL>", RoomXml::WbUrl(3, "").GetDoc());
}

// The expected values are compared together with their names, since some repeat: status and isVip
// are both 1, face and mode both 2, money equals the room number 5.
TEST(HostRoomMessageTest, MemberElementsCarryTheirFieldsInBlockOrder) {
  RoomXmlMember m;
  m.uin = 10001;
  m.status = 1;
  m.name = "n";
  m.face = 2;
  m.rank = 3;
  m.flag = 4;
  m.mode = 2;
  m.money = 5;
  m.level = 6;
  m.received = 7;
  m.micInfo = 8;
  m.isVip = 1;
  m.customFace = 9;
  m.richerOrder = 10;
  const std::vector<std::string> all = {"RoomID=5", "UIN=10001", "STATUS=1",   "NAME=n",     "FACE=2",
                                        "RANK=3",   "FLAG=4",    "MODE=2",     "MONEY=5",    "LEVEL=6",
                                        "RECEIVED=7", "MICINFO=8", "ISVIP=1", "CUSTOMFACE=9", "RICHERORDER=10"};
  // Gives a copy of the full list without the named children and keeps the order of the rest, so
  // each row states just how its element differs from the full block.
  auto without = [&](std::vector<std::string> drop) {
    std::vector<std::string> out;
    for (const std::string& c : all) {
      bool keep = true;
      // Searching backwards from position 0 can match at the start alone, which makes this a
      // prefix test. The added "=" forces a whole name: dropping "MIC" would leave "MICINFO=8" in
      // place.
      for (const std::string& d : drop) keep = keep && c.rfind(d + "=", 0) != 0;
      if (keep) out.push_back(c);
    }
    return out;
  };
  struct Case {
    HostRoomMessage doc;
    const char* top;
    std::vector<std::string> children;
  };
  // The documents are built while this table is initialised, so every field of m has to be set
  // before this point.
  const Case cases[] = {
      {RoomXml::RoomList(5, m), "ROOMLIST", all},
      {RoomXml::RoomVisitorList(5, m), "ROOMVISITORLIST", all},
      {RoomXml::VisitorEnterRoom(5, m), "VISITORENTERROOM", without({"MICINFO"})},
      {RoomXml::StatusChange(5, m), "STATUSCHANGE", without({"MODE", "MICINFO"})},
      {RoomXml::AddTenRoomUser(5, m), "ADDTENROOMUSER", without({"MODE", "MICINFO", "ISVIP"})},
  };
  for (const Case& c : cases) {
    std::string top;
    // Children also fills in top, so this line has to come before the comparison of the name.
    EXPECT_EQ(c.children, Children(c.doc.GetDoc(), &top)) << c.top;
    EXPECT_EQ(c.top, top);
  }
}

// SIZE comes from the length of the list, here 2, and the entries keep the order given: 30 stays
// before 20, unsorted.
TEST(HostRoomMessageTest, BigRoomMicCountsItsEntriesAndRepeatsUin) {
  EXPECT_EQ(kDecl + "<BIGROOMMIC><RoomID>4</RoomID><SIZE>2</SIZE><UIN>30</UIN><UIN>20</UIN></BIGROOMMIC>",
            RoomXml::BigRoomMic(4, {30, 20}).GetDoc());
}

TEST(HostRoomMessageTest, EveryElementHasItsNameAndChildrenInTableOrder) {
  // The info, cast and gift records keep their default values because this test compares names and
  // not texts. A child with an empty text must still be present.
  RoomXmlInfo info;
  RoomXmlText text;
  text.msg = "hi";
  text.senderNickname = "0";
  RoomXmlBroadcast cast;
  RoomXmlGreatGift gift;
  struct Case {
    HostRoomMessage doc;
    const char* top;
    std::vector<std::string> names;
  };
  // Names are compared letter for letter and differ between elements: the room number is RoomID in
  // many rows, ROOMID in AVSERVERCONNECT, RMID in GIFTFLOATTIME and FID in WINPRIZE. Bringing one
  // into line with another changes the document and fails its row.
  const Case cases[] = {
      {RoomXml::ReconnectRoom(1, 2), "RCONNECTROOM", {"RoomID", "ROOMTYPE"}},
      {RoomXml::LoginSuccess(1), "LOGINSUCCESS", {"RoomID"}},
      {RoomXml::LoginTenRoomSuccess(1), "LOGINTENROOMSUCESS", {"RoomID"}},
      {RoomXml::LogonRoomMsg(1, 1291), "LOGONROOMMSG", {"RoomID", "RESULT"}},
      {RoomXml::RoomMsg(1, 1542), "ROOMMSG", {"RoomID", "RESULT"}},
      {RoomXml::CloseRoom(1), "CLOSEROOM", {"RoomID"}},
      {RoomXml::RoomInfo(1, info), "ROOMINFO",
       {"RoomID", "NAME", "DESCRIPT", "CONFSTATUS", "PUBLIC", "AGE", "INCOME", "AUTH", "ROOMSIZE", "MAXCONFUSER",
        "MAXMIC", "MAXMANAGER", "ADV", "PFID", "AUTOMIC"}},
      {RoomXml::ChangeRoomSize(1, 2, 3), "CHANGEROOMSIZE", {"RoomID", "ROOMTYPE", "ROOMSIZE"}},
      {RoomXml::AvServerConnect(1, "1.2.3.4", "x"), "AVSERVERCONNECT", {"ROOMID", "IP", "NAME"}},
      {RoomXml::TenRoomClose(1, 2), "TENROOMCLOSE", {"RoomID", "UIN"}},
      {RoomXml::InviteEnterConf(1), "INVITEENTERCONF", {"RoomID"}},
      {RoomXml::UpdateTenRoomMedia(1), "UPDATETENROOMMEDIA", {"RoomID"}},
      {RoomXml::StopTenRoomMedia(1), "STOPTETENROOMMEDIA", {"RoomID"}},
      {RoomXml::DeleteTenRoomUser(1, 2), "DELETETENROOMUSER", {"RoomID", "UIN"}},
      {RoomXml::TenRoomManager(1, 2, 3), "TENROOMMANAGER", {"RoomID", "UIN", "RANK"}},
      {RoomXml::TenRoomMic(1, 2), "TENROOMMIC", {"RoomID", "UIN"}},
      {RoomXml::MicList(1, 2), "MICLIST", {"RoomID", "UIN"}},
      {RoomXml::RoomBlackList(1, 2), "ROOMBLACKLIST", {"RoomID", "UIN"}},
      {RoomXml::TenRoomBlackList(1, 2), "TENROOMBLACKLIST", {"RoomID", "UIN"}},
      {RoomXml::RoomAddBlackList(1, 2), "ROOMADDBLACKLIST", {"RoomID", "UIN"}},
      {RoomXml::RoomFreeBlackList(1, 2), "ROOMREEBLACKLIST", {"RoomID", "UIN"}},
      {RoomXml::BigRoomManagerChange(1, 2, 0), "BIGROOMMANAGERCHANGE", {"RoomID", "UIN", "ADD"}},
      {RoomXml::TenRoomManagerChange(1, 2, 1), "TENROOMMANAGERCHANGE", {"RoomID", "UIN", "ADD"}},
      {RoomXml::ConfMicStatus(1, 2, 1), "CONFMICSTATUS", {"RoomID", "UIN", "STATUS"}},
      {RoomXml::BigRoomJoinConf(1, 2, 1, 300, 4), "BIGROOMJOINCONF", {"RoomID", "UIN", "MICINDEX", "MAXMICTIME", "OPUIN"}},
      {RoomXml::BigRoomExitConf(1, 2, 3), "BIGROOMEXITCONF", {"RoomID", "UIN", "OPUUIN"}},
      {RoomXml::KickOutConf(1, 2, 3), "KICKOUTCONF", {"RoomID", "UIN", "OPUIN"}},
      {RoomXml::BigRoomMicStatus(1, 2, 0), "BIGROOMMICSTATUS", {"RoomID", "UIN", "STATUS"}},
      {RoomXml::JoinMeet(1, 1), "JOINMEET", {"RoomID", "RESULT"}},
      {RoomXml::ExitMeet(1, 1), "EXITMEET", {"RoomID", "RESULT"}},
      {RoomXml::AutoMicStateChange(1, 1, 2), "AUTOMICSTATECHANGE", {"RMID", "AUTOMIC", "SRCUIN"}},
      {RoomXml::AutoMicStateChangeReply(1, 0), "AUTOMICSTATECHANGEREPLY", {"RMID", "CODESTATE"}},
      {RoomXml::ModifyInfo(1, 0, 5), "MODIFYINFO", {"RoomID", "RESULT", "OPER"}},
      {RoomXml::RcvTxt(1, text), "RCVTXT",
       {"RoomID", "TYPE", "SRC", "DES", "PUBLIC", "MSGTIME", "MSG", "SRCROOMID", "SENDERNICKNAME"}},
      {RoomXml::RcvBroadcastTxt(1, cast), "RCVBRODMSGTXT",
       {"FID", "UIN", "NICKNAME", "ROOMID", "COLOR", "ACTIONTYPE", "ISBOLD", "ISITATIC", "FONTSIZE", "MSG"}},
      {RoomXml::RcvNotifyMsg(1, "t"), "RCVNTYMSG", {"RoomID", "NTYMSG"}},
      {RoomXml::RoomNotify(1, "t"), "ROOMNOTIFY", {"RoomID", "NOTIFY"}},
      {RoomXml::KickOutNotify(1, 2, 3, 4), "KICKOUTNOTI", {"RoomID", "DSTUIN", "SRCUIN", "ACTION"}},
      {RoomXml::RcvGift(1, 2, 3, 4, 5, 6, 7), "RCVGIFT",
       {"RoomID", "SRCUIN", "DSTUIN", "GIFTID", "AMOUNT", "MONEYREMAIN", "RECEIVEDREMAIN"}},
      {RoomXml::GreatGiftMsg(1, gift), "GREATEGIFTMSG",
       {"LOLCALFID", "FID", "ROOMNAME", "SRCUIN", "SRCNAME", "DESTUIN", "DESTNAME", "GIFTID", "PRIZE", "AMOUT"}},
      {RoomXml::WinPrize(1, 2, 3, 4, 5), "WINPRIZE", {"FID", "SRCUIN", "DESTUIN", "PRIZE", "PRIZECOUNT"}},
      {RoomXml::GiftFloatTime(1, 30), "GIFTFLOATTIME", {"RMID", "TIME"}},
      {RoomXml::RcvSync(1, 2), "RCVSYNC", {"RoomID", "TYPE"}},
      {RoomXml::WbDef(1), "WBDEF", {"RoomID"}},
      {RoomXml::SendScreenResult(1, 0, "http://x/y.jpg"), "SENDSCREENRESULT", {"RoomID", "MSGCODE", "UPURL"}},
  };
  for (const Case& c : cases) {
    std::string top;
    std::vector<std::string> names;
    // Cuts at the first "=", the one Children put in, so "RESULT=1291" gives "RESULT" and a later
    // "=" inside the text does no harm.
    for (const std::string& child : Children(c.doc.GetDoc(), &top)) names.push_back(child.substr(0, child.find('=')));
    EXPECT_EQ(c.top, top);
    EXPECT_EQ(c.names, names) << c.top;
    // The result is 0 when the document starts with the declaration and npos otherwise. The parsed
    // comparison above would not notice a missing declaration.
    EXPECT_EQ(0u, c.doc.GetDoc().rfind(kDecl, 0)) << c.top;
  }
}

// DES, PUBLIC and SRCROOMID are not set here, so their zeros come from the defaults of
// RoomXmlText. Changing those defaults changes this document.
TEST(HostRoomMessageTest, RoomTextFromTheLogonNoticeCarriesItsFixedValues) {
  RoomXmlText notice;
  notice.type = 9;
  notice.src = 77;
  notice.time = 1000;
  notice.msg = "welcome";
  notice.senderNickname = "0";
  EXPECT_EQ(kDecl +
                "<RCVTXT><RoomID>8</RoomID><TYPE>9</TYPE><SRC>77</SRC><DES>0</DES><PUBLIC>0</PUBLIC>"
                "<MSGTIME>1000</MSGTIME><MSG>welcome</MSG><SRCROOMID>0</SRCROOMID>"
                "<SENDERNICKNAME>0</SENDERNICKNAME></RCVTXT>",
            RoomXml::RcvTxt(8, notice).GetDoc());
}

TEST(HostRoomMessageTest, AvServerLineNameFollowsTheMatchingServersLineFlag) {
  auto server = [](const char* ip, BYTE flag) {
    MediaServerItem item;
    in_addr a{};
    inet_pton(AF_INET, ip, &a);
    item.address = ntohl(a.s_addr);
    item.flag = flag;
    return item;
  };
  // The two entries differ in flag and in last address part. Flag 1 gives the first name form and
  // flag 0 the second, and the number in the name is the last part, 5 or 15.
  const std::vector<MediaServerItem> servers = {server("10.0.0.5", 1), server("10.0.1.15", 0)};
  EXPECT_EQ("网通媒体5服务器", AvServerLineName("10.0.0.5", servers));
  EXPECT_EQ("电信媒体15服务器", AvServerLineName("10.0.1.15", servers));
  // An address outside the list, a text that is no address and an empty list give the same empty
  // name, so a caller cannot tell these apart.
  EXPECT_EQ("", AvServerLineName("10.0.0.6", servers));
  EXPECT_EQ("", AvServerLineName("not an address", servers));
  EXPECT_EQ("", AvServerLineName("10.0.0.5", {}));
}

}  // namespace
