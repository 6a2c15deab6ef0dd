/*
 * Checks the text side of channel signalling: folding case, writing a document from a Fields
 * value, and reading the type and peer fields back. Written documents are compared as whole
 * strings, which pins the header line and the order of the children. Reading calls FindType first,
 * then ReadPeerFields on the same CMarkup object.
 */
#include "libs/udpchannel/ChannelSignalXml.h"

#include <gtest/gtest.h>

namespace {

namespace sx = ChannelSignalXml;

// In the GBK case, folding byte by byte would turn 0x61 into 0x41 and so make another character,
// while the x after it must still become X.
TEST(ChannelSignalXml, UpperCaseTouchesAsciiLettersOnly) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Disconnect", "DISCONNECT"},
      {"disconnect", "DISCONNECT"},
      {"CALL", "CALL"},
      {"\x81\x61x", "\x81\x61X"},  // 0x61 is the trail byte of a GBK character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sx::UpperCase(c.in), c.out) << c.in;
}

TEST(ChannelSignalXml, OwnDocumentsAsWritten) {
  sx::Fields refuse;
  refuse.service = "IPVOICE";
  refuse.type = "REFUSE";
  refuse.port = 3640;
  refuse.session = 7;
  EXPECT_EQ(sx::BuildOwnDocument(refuse),
            "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n"
            "<CMDID VENDER=\"IPVOICE\"><TYPE>REFUSE</TYPE><PORT>3640</PORT><SESSION>7</SESSION></CMDID>");

  // The INFO element is written once info is set; refuse left it empty and got none.
  sx::Fields fatal = refuse;
  fatal.type = "FATALSTATUS";
  fatal.info = "NOTFRIEND";
  EXPECT_EQ(sx::BuildOwnDocument(fatal),
            "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n"
            "<CMDID VENDER=\"IPVOICE\"><TYPE>FATALSTATUS</TYPE><PORT>3640</PORT><SESSION>7</SESSION>"
            "<INFO>NOTFRIEND</INFO></CMDID>");
}

TEST(ChannelSignalXml, PeerFieldsInDocumentOrder) {
  const struct {
    const char* doc;
    int port;
    uint32_t address;
    unsigned char session;
  } cases[] = {
      {"<CMDID><TYPE>ACCEPT</TYPE><PORT>4000</PORT><IP>1.2.3.4</IP><SESSION>3</SESSION></CMDID>", 4000,
       0x01020304, 3},
      // No IP: the address stays, the session is still taken.
      {"<CMDID><TYPE>ACCEPT</TYPE><PORT>4000</PORT><SESSION>260</SESSION></CMDID>", 4000, 0x0A0B0C0D, 4},
      // No PORT: the port stays.
      {"<CMDID><TYPE>ACCEPT</TYPE><IP>9.8.7.6</IP><SESSION>1</SESSION></CMDID>", 11, 0x09080706, 1},
  };
  for (const auto& c : cases) {
    CMarkup xml(c.doc);
    std::string type;
    ASSERT_TRUE(sx::FindType(xml, type));
    EXPECT_EQ(type, "ACCEPT");
    // Start values that no document contains, so a field left alone shows. SESSION 260 does not
    // fit the byte and arrives as 260 - 256 = 4.
    int port = 11;
    uint32_t address = 0x0A0B0C0D;
    unsigned char session = 99;
    sx::ReadPeerFields(xml, port, address, session);
    EXPECT_EQ(port, c.port) << c.doc;
    EXPECT_EQ(address, c.address) << c.doc;
    EXPECT_EQ(session, c.session) << c.doc;
  }
}

TEST(ChannelSignalXml, NoTypeIsFoundWithoutTheChild) {
  CMarkup xml("<CMDID VENDER=\"IPVOICE\"><PORT>1</PORT></CMDID>");
  std::string type = "unchanged";
  EXPECT_FALSE(sx::FindType(xml, type));
  EXPECT_EQ(type, "unchanged");
}

}  // namespace
