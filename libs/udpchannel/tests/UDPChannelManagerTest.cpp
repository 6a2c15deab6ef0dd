/*
 * Exercises the channel manager through calls on it: making channels, finding them by key or
 * session number, choosing their ports and routing XML documents and NAT notices to them. A
 * channel is reachable through two tables, one by service and uin, one by session number, and the
 * tests check that both stay in step. The fixture's endpoints vector owns the endpoints, so
 * erasing an element is how a test ends a channel. Because the manager deletes registered
 * factories, tests hand them over as raw pointers.
 */
#include "libs/udpchannel/UDPChannelManager.h"

#include <gtest/gtest.h>

#include "libs/udpchannel/tests/ChannelTestSupport.h"

namespace {

using namespace chantest;

// The callee test expects its endpoint to get this text back unchanged, so an edit here must keep
// a form that comes through CMarkup byte for byte.
const char* kCallFromA =
    "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n"
    "<CMDID VENDER=\"IPVOICE\"><TYPE>CALL</TYPE><PORT>5000</PORT><IP>10.1.1.1</IP><SESSION>4</SESSION></CMDID>";

// The uin is written as a signed 32-bit number, so 0xFFFFFFFF becomes -1. Nothing separates it
// from the service name, which is why two different pairs can give the same key text.
TEST(UDPChannelManager, KeyIsServiceAndSignedDecimalUin) {
  const struct {
    const char* service;
    unsigned long uin;
    const char* key;
  } cases[] = {
      {"IPVOICE", 123, "IPVOICE123"},
      {"UDPSendFile", 0xFFFFFFFFul, "UDPSendFile-1"},
      {"", 5, "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(CUDPChannelManager::MakeKey(c.service, c.uin), c.key);
}

using ManagerTest = ChannelFixture;

TEST_F(ManagerTest, ChannelIsRegisteredUnderItsKeyAndSessionWithItsEndpoint) {
  CUDPChannel* channel = Manager().creatUDPChannel("IPVOICE", 123, 9);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(UDPChannelTestPeer::Find("IPVOICE123"), channel);
  // Numbering starts at 0, so 0 is a real session and cannot stand for "none".
  EXPECT_EQ(channel->GetSessionID(), 0);
  EXPECT_EQ(Manager().GetSessionHash(0), channel);
  EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_IDLE);
  EXPECT_EQ(channel->getMyUin(), kUinA);
  EXPECT_EQ(channel->getDestUin(), 123u);
  EXPECT_STREQ(channel->getServiceName(), "IPVOICE");
  ASSERT_EQ(endpoints.size(), 1u);
  EXPECT_EQ(channel->getChannelCustom(), endpoints[0].get());
  EXPECT_EQ(endpoints[0]->GetChannel(), channel);

  // The endpoint's end takes the channel out of both tables.
  endpoints.clear();
  EXPECT_EQ(UDPChannelTestPeer::Find("IPVOICE123"), nullptr);
  EXPECT_EQ(Manager().GetSessionHash(0), nullptr);
}

// Both channels make the key IPVOICE123, but the key table keeps the one that came first. Removal
// must therefore check which channel the entry holds: erasing by key alone when the second ends
// would cut off the first.
TEST_F(ManagerTest, SecondChannelForTheSameKeyNeitherReplacesNorCutsOffTheFirst) {
  CUDPChannel* first = Manager().creatUDPChannel("IPVOICE", 123, 9);
  CUDPChannel* second = Manager().creatUDPChannel("IPVOICE", 123, 9);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first->GetSessionID(), second->GetSessionID());
  EXPECT_EQ(UDPChannelTestPeer::Find("IPVOICE123"), first);
  // Copied now, because the channel must not be touched once its endpoint is gone.
  const unsigned char secondSession = second->GetSessionID();
  // The second goes: the first is still routed, its documents reach it.
  endpoints.erase(endpoints.begin() + 1);
  EXPECT_EQ(UDPChannelTestPeer::Find("IPVOICE123"), first);
  EXPECT_EQ(Manager().GetSessionHash(secondSession), nullptr);
  CMarkup status("<CMDID VENDER=\"IPVOICE\"><TYPE>STATUS</TYPE></CMDID>");
  Manager().HandleXMLMessage(123, status);
  EXPECT_EQ(EndpointOf(first)->Reports(), std::vector<std::string>{"OnStatus 123"});
  // The first goes: nothing is left under the key.
  endpoints.clear();
  EXPECT_EQ(UDPChannelTestPeer::Find("IPVOICE123"), nullptr);
}

TEST_F(ManagerTest, NothingIsMadeForAnUnknownServiceOrARefusingFactory) {
  EXPECT_EQ(Manager().creatUDPChannel("UDPSendFile", 123, 9), nullptr);
  EXPECT_EQ(Manager().creatUDPChannel(nullptr, 123, 9), nullptr);
  factory->refuse = true;
  EXPECT_EQ(Manager().creatUDPChannel("IPVOICE", 123, 9), nullptr);
  // The count rises even when the factory refuses, so 1 means that the unknown and the null
  // service never got as far as asking it.
  EXPECT_EQ(factory->made, 1);
  // Starts at a value other than the expected 0, so the check below shows that the call wrote it.
  unsigned char id = 99;
  ASSERT_EQ(Manager().GenSeesionID(id), 1);
  EXPECT_EQ(id, 0);  // no session was taken
}

TEST_F(ManagerTest, SecondRegistrationUnderOneNameDeletesTheFirstFactory) {
  // The flags are shared with the factories and outlive them, so a deletion can be seen without
  // reading freed memory.
  auto firstAlive = std::make_shared<bool>(false);
  auto secondAlive = std::make_shared<bool>(false);
  auto* first = new TestFactory("UDPSendFile", &endpoints, firstAlive);
  auto* second = new TestFactory("UDPSendFile", &endpoints, secondAlive);
  Manager().RegisterCustomFactory("UDPSendFile", first);
  Manager().RegisterCustomFactory("UDPSendFile", second);
  EXPECT_FALSE(*firstAlive);
  Manager().RegisterCustomFactory("UDPSendFile", nullptr);  // ignored: the second stays
  ASSERT_NE(Manager().creatUDPChannel("UDPSendFile", 7, 9), nullptr);
  EXPECT_EQ(second->made, 1);

  // Release deletes the factories; the next manager is empty.
  endpoints.clear();
  // Endpoints are cleared first so that no channel is still held when the manager goes. The
  // fixture's own factory ends here too and must not be used afterwards.
  CUDPChannelManager::Release();
  EXPECT_FALSE(*secondAlive);
  EXPECT_EQ(Manager().creatUDPChannel("UDPSendFile", 7, 9), nullptr);
  EXPECT_EQ(Manager().GetMyUin(), 0u);
}

TEST_F(ManagerTest, TheTwoHundredAndFiftySixthChannelIsRefused) {
  // One port more than the 255 sessions, so the last refusal cannot come from a lack of ports.
  const unsigned int base = FreePortRun(256);
  ASSERT_NE(base, 0u);
  Manager().SetBeginPort(base);
  // The end port belongs to the range: base to base + 255 is 256 ports.
  Manager().SetEndPort(base + 255);
  std::vector<CUDPChannel*> channels;
  for (unsigned int i = 0; i < 255; ++i) {
    // A different uin each time gives each channel a key of its own.
    CUDPChannel* channel = Manager().creatUDPChannel("IPVOICE", 1000 + i, 9);
    ASSERT_NE(channel, nullptr) << i;
    EXPECT_EQ(channel->GetSessionID(), i);
    channels.push_back(channel);
  }
  const size_t made = endpoints.size();
  EXPECT_EQ(Manager().creatUDPChannel("IPVOICE", 5000, 9), nullptr);
  EXPECT_EQ(endpoints.size(), made + 1);  // the factory made one; it stays unattached
  EXPECT_EQ(endpoints.back()->GetChannel(), nullptr);
  unsigned char id = 0;
  EXPECT_EQ(Manager().GenSeesionID(id), 0);

  // A freed session is the next one given.
  endpoints.erase(endpoints.begin() + 17);
  // Endpoint i was made with session i, so erasing index 17 freed session 17, now the lowest free
  // number.
  CUDPChannel* again = Manager().creatUDPChannel("IPVOICE", 6000, 9);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetSessionID(), 17);
}

TEST_F(ManagerTest, PortsComeFromTheRangeOrFromTheFallbackSearch) {
  const unsigned int fallback = CUDPChannelManager::m_nextport;
  {
    // Both sockets close at the end of this block, which leaves the ports free for the manager.
    IMUdpSocket a, b;
    if (!a.Create(fallback, nullptr) || !b.Create(fallback + 1, nullptr)) {
      GTEST_SKIP() << "ports 3636 and 3637 are in use on this machine";
    }
  }
  // Begin port 0 (below 1024): 3636, then 3637 while the first is open.
  Manager().SetBeginPort(0);
  Manager().SetEndPort(0);
  CUDPChannel* first = Manager().creatUDPChannel("IPVOICE", 1, 9);
  CUDPChannel* second = Manager().creatUDPChannel("IPVOICE", 2, 9);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->getPort(), 3636);
  EXPECT_EQ(second->getPort(), 3637);
  // Gives back 3636 and 3637; otherwise the next search could not land on 3636.
  endpoints.clear();

  // A range whose ports are all taken: the search starts again from 3636.
  const unsigned int base = FreePortRun(3);
  ASSERT_NE(base, 0u);
  // These stay open until the test ends, so base and base + 1 remain taken for the later cases as
  // well.
  IMUdpSocket takenA, takenB;
  ASSERT_TRUE(takenA.Create(base, nullptr));
  ASSERT_TRUE(takenB.Create(base + 1, nullptr));
  Manager().SetBeginPort(base);
  Manager().SetEndPort(base + 1);
  CUDPChannel* fallen = Manager().creatUDPChannel("IPVOICE", 3, 9);
  ASSERT_NE(fallen, nullptr);
  EXPECT_EQ(fallen->getPort(), 3636);

  // A range with a free port uses it; an end below the begin goes to 3636 too.
  Manager().SetEndPort(base + 2);
  CUDPChannel* inRange = Manager().creatUDPChannel("IPVOICE", 4, 9);
  ASSERT_NE(inRange, nullptr);
  EXPECT_EQ(inRange->getPort(), static_cast<int>(base + 2));
  Manager().SetBeginPort(base + 2);
  Manager().SetEndPort(base);
  CUDPChannel* reversed = Manager().creatUDPChannel("IPVOICE", 5, 9);
  ASSERT_NE(reversed, nullptr);
  // Not 3636, because the fallen channel still holds it.
  EXPECT_EQ(reversed->getPort(), 3637);
}

TEST_F(ManagerTest, SessionTableOperations) {
  CUDPChannel* channel = MakeCaller();
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(Manager().PutSessionHash(0, channel), 0);  // taken
  EXPECT_EQ(Manager().PutSessionHash(255, channel), 0);
  EXPECT_EQ(Manager().GetSessionHash(255), nullptr);
  // The table does not compare the slot with the channel's own number, which is still 0, so one
  // channel can stand in two slots.
  EXPECT_EQ(Manager().PutSessionHash(9, channel), 1);
  EXPECT_EQ(Manager().GetSessionHash(9), channel);
  unsigned char id = 0;
  ASSERT_EQ(Manager().GenSeesionID(id), 1);
  // Slots 0 and 9 are taken, and the lowest free one is given, not the one after the highest.
  EXPECT_EQ(id, 1);
  Manager().ClearSessionHash(9);
  Manager().ClearSessionHash(255);
  EXPECT_EQ(Manager().GetSessionHash(9), nullptr);
  EXPECT_EQ(Manager().GetSessionHash(0), channel);
}

TEST_F(ManagerTest, UnroutableDocumentsAreDropped) {
  const char* docs[] = {
      // a CALL for a service without factory
      "<CMDID VENDER=\"UDPSendFile\"><TYPE>CALL</TYPE><PORT>1</PORT><SESSION>1</SESSION></CMDID>",
      // an ACCEPT without channel
      "<CMDID VENDER=\"IPVOICE\"><TYPE>ACCEPT</TYPE><PORT>1</PORT><SESSION>1</SESSION></CMDID>",
      // another root
      "<MSG VENDER=\"IPVOICE\"><TYPE>CALL</TYPE></MSG>",
      // no TYPE
      "<CMDID VENDER=\"IPVOICE\"><PORT>1</PORT></CMDID>",
  };
  for (const char* doc : docs) {
    CMarkup xml(doc);
    Manager().HandleXMLMessage(kUinB, xml);
  }
  // IPVOICE has a factory, yet its ACCEPT made nothing: a channel is made for a CALL, not for an
  // answer to one.
  EXPECT_EQ(factory->made, 0);
  unsigned char id = 99;
  ASSERT_EQ(Manager().GenSeesionID(id), 1);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(host->SentCount(), 0u);
}

TEST_F(ManagerTest, IncomingCallMakesTheCalleeAndARepeatedCallReachesItAgain) {
  CMarkup call(kCallFromA);
  // The manager plays the other side here, so its own uin must change before the document arrives
  // for the new channel to take it.
  Manager().SetMyUin(kUinB);
  Manager().HandleXMLMessage(kUinA, call);
  CUDPChannel* callee = Callee();
  ASSERT_NE(callee, nullptr);
  EXPECT_EQ(callee->GetState(), CUDPChannel::STATE_CALLED);
  EXPECT_EQ(callee->getMyUin(), kUinB);
  EXPECT_EQ(callee->getPeerPort(), 5000);
  EXPECT_EQ(callee->getPeerAddress(), 0x0A010101u);
  EXPECT_EQ(callee->GetPeerSessionID(), 4);
  EXPECT_EQ(callee->IsCaller(), 0);
  RecordingEndpoint* endpoint = EndpointOf(callee);
  EXPECT_EQ(endpoint->Reports(), std::vector<std::string>{"OnCall 100"});
  EXPECT_EQ(endpoint->LastDoc(), kCallFromA);

  // Ended, the channel stays registered; a new CALL makes it idle and called again.
  unsigned long seq = 0;
  callee->Refuse(seq);
  EXPECT_EQ(callee->GetState(), CUDPChannel::STATE_ENDED);
  CMarkup again(kCallFromA);
  Manager().HandleXMLMessage(kUinA, again);
  EXPECT_EQ(Callee(), callee);
  EXPECT_EQ(callee->GetState(), CUDPChannel::STATE_CALLED);
  EXPECT_EQ(endpoint->Reports(), (std::vector<std::string>{"OnCall 100", "OnCall 100"}));
  EXPECT_EQ(factory->made, 1);
}

TEST_F(ManagerTest, ADocumentWhoseKeyTextMatchesButNotItsSenderIsDropped) {
  // "IPVOICE1" from 23 makes the key text IPVOICE123, the channel of IPVOICE and 123.
  Manager().RegisterCustomFactory("IPVOICE1", new TestFactory("IPVOICE1", &endpoints));
  CUDPChannel* channel = Manager().creatUDPChannel("IPVOICE", 123, 9);
  ASSERT_NE(channel, nullptr);
  unsigned long seq = 0;
  CMarkup callXml("<CMDID/>");
  // Puts the channel in the state where an ACCEPT or REFUSE from the real peer would count, so an
  // unchanged state shows the documents were dropped.
  channel->Call(callXml, seq);
  ASSERT_EQ(channel->GetState(), CUDPChannel::STATE_CALLING);
  const char* forged[] = {
      "<CMDID VENDER=\"IPVOICE1\"><TYPE>REFUSE</TYPE></CMDID>",
      "<CMDID VENDER=\"IPVOICE1\"><TYPE>FATALSTATUS</TYPE><INFO>x</INFO></CMDID>",
      "<CMDID VENDER=\"IPVOICE1\"><TYPE>ACCEPT</TYPE><PORT>1</PORT><IP>6.6.6.6</IP><SESSION>9</SESSION></CMDID>",
      "<CMDID VENDER=\"IPVOICE1\"><TYPE>CALL</TYPE><PORT>1</PORT><SESSION>9</SESSION></CMDID>",
  };
  for (const char* doc : forged) {
    CMarkup xml(doc);
    Manager().HandleXMLMessage(23, xml);
  }
  EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_CALLING);
  EXPECT_EQ(channel->getPeerAddress(), 0u);
  EXPECT_TRUE(EndpointOf(channel)->Reports().empty());
}

TEST_F(ManagerTest, NatNoticesForSession255OrAnEmptySlotChangeNothing) {
  CUDPChannel* channel = MakeCaller();
  ASSERT_NE(channel, nullptr);
  Manager().HandleNATMessage(kUinB, 255, 0x7F000001, 4000, 201);
  // Session 40 is a valid number with an empty slot, as the only channel here holds 0; 255 is
  // outside the table.
  Manager().HandleNATMessage(kUinB, 40, 0x7F000001, 4000, 201);
  // The session comes last here, while HandleNATMessage takes it second.
  Manager().FixRelaySetting(0x7F000001, 4000, 255);
  EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_IDLE);
  EXPECT_EQ(host->SentCount(), 0u);
}

}  // namespace
