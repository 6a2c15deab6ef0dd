/*
 * Tests a UDP channel's signalling from both ends: which documents it sends, which received ones
 * it acts on in a given state, and what its endpoint is told. A test makes a channel, moves it
 * with its own operations or with peer documents fed through the manager, then reads its state,
 * the host's record of sent messages and the endpoint's reports. Sent messages wait in the host
 * until Deliver carries them across, so a test decides when the other side hears something. The
 * direct path is different: in the tests that let it come up, it does so on the channels' threads
 * and has to be waited for.
 */
#include "libs/udpchannel/UDPChannel.h"

#include <gtest/gtest.h>

#include "libs/udpchannel/tests/ChannelTestSupport.h"
#include "testing/common/WaitFor.h"

namespace {

using namespace chantest;

// The channel's own documents (CANCELCALL, CONNECT, Disconnect and the like) start with this
// declaration. A document passed in by the service keeps what it had: with the declaration it goes
// out with it, without it goes out bare, as the STATUS case shows.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n";

// A document of the peer (kUinB) for the caller's channel.
std::string PeerDoc(const std::string& type, const std::string& extra = "") {
  return "<CMDID VENDER=\"IPVOICE\"><TYPE>" + type + "</TYPE><PORT>4100</PORT>" + extra +
         "<SESSION>12</SESSION></CMDID>";
}

// Adds shortcuts that bring one channel to a wanted state without a second client. The peer's half
// of the talk is played by fixed documents, so the outcome does not depend on the timing of a real
// direct path.
class ChannelTest : public ChannelFixture {
 protected:
  // The caller's channel taken to `state` through its operations and the
  // callee's answers, with the host queue empty.
  CUDPChannel* CallerIn(int state) {
    CUDPChannel* channel = MakeCaller();
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and does not
    // compile in a function that returns a pointer.
    EXPECT_NE(channel, nullptr);
    // The steps build on each other: idle stops here, calling adds the Call, accepted adds the
    // peer's ACCEPT, connected adds Establish. Only these four states can be asked for; another
    // one would run through ACCEPT and fail the state check at the end.
    if (state == CUDPChannel::STATE_IDLE) return channel;
    CMarkup xml("<CMDID/>");
    unsigned long seq = 0;
    channel->Call(xml, seq);
    if (state != CUDPChannel::STATE_CALLING) Receive(channel, PeerDoc("ACCEPT"));
    // The ACCEPT above carried no IP, so the test peer establishes the channel directly instead of
    // waiting for a path to come up.
    if (state == CUDPChannel::STATE_CONNECTED) UDPChannelTestPeer::Establish(channel);
    // Drops the CALL, and the CONNECT that answers ACCEPT, so that a later Deliver does not carry
    // them to a callee.
    host->DropQueued();
    EXPECT_EQ(channel->GetState(), state);
    return channel;
  }

  // The callee's channel, called by a CALL from kUinA.
  CUDPChannel* CalleeCalled() {
    CMarkup call(("<CMDID VENDER=\"IPVOICE\"><TYPE>CALL</TYPE><PORT>4100</PORT><IP>10.9.9.9</IP>"
                  "<SESSION>12</SESSION></CMDID>"));
    // The channel does not exist before this: the manager makes it on a CALL from kUinA, and
    // Callee() can find it only afterwards.
    Manager().HandleXMLMessage(kUinA, call);
    CUDPChannel* channel = Callee();
    EXPECT_NE(channel, nullptr);
    return channel;
  }

  void Receive(CUDPChannel* channel, const std::string& doc) {
    CMarkup xml(doc.c_str());
    // The sender given is the channel's own destination uin, so the manager takes the document as
    // coming from that channel's peer. Tests that hold two channels at once therefore give them
    // different peers.
    Manager().HandleXMLMessage(channel->getDestUin(), xml);
  }
};

TEST_F(ChannelTest, CallAndAcceptCarryTheServiceChildrenBeforeTheChannelPart) {
  CUDPChannel* caller = MakeCaller();
  ASSERT_NE(caller, nullptr);
  CMarkup call((kDecl + "<CMDID><NOTE>hello</NOTE></CMDID>").c_str());
  // Moves the document's position onto CMDID before the call. Accept and Status below get
  // documents whose position was not moved; in each case the channel's part must follow the
  // service's children.
  call.FindElem();
  unsigned long seq = 0;
  caller->Call(call, seq);
  const std::string port = std::to_string(caller->getPort());
  // TYPE, PORT, IP and SESSION are appended in this order, and SESSION is the sender's own number:
  // 0 for the caller here, 1 for the callee further down.
  EXPECT_EQ(host->Last().text, kDecl +
                                   "<CMDID VENDER=\"IPVOICE\"><NOTE>hello</NOTE><TYPE>CALL</TYPE><PORT>" + port +
                                   "</PORT><IP>127.0.0.1</IP><SESSION>0</SESSION></CMDID>");
  EXPECT_EQ(host->Last().type, 9);
  EXPECT_EQ(host->Last().to, kUinB);
  EXPECT_EQ(seq, host->Last().seq);
  EXPECT_EQ(caller->GetState(), CUDPChannel::STATE_CALLING);
  EXPECT_EQ(caller->IsCaller(), 1);

  // The callee channel comes into being while the CALL is delivered, so it is looked up only after
  // this.
  ASSERT_EQ(host->Deliver(), 1);
  CUDPChannel* callee = Callee();
  ASSERT_NE(callee, nullptr);
  CMarkup accept((kDecl + "<CMDID><FILENAME>a.txt</FILENAME></CMDID>").c_str());
  callee->Accept(accept, seq);
  const std::string calleePort = std::to_string(callee->getPort());
  EXPECT_EQ(host->Last().text, kDecl +
                                   "<CMDID VENDER=\"IPVOICE\"><FILENAME>a.txt</FILENAME><TYPE>ACCEPT</TYPE><PORT>" +
                                   calleePort + "</PORT><IP>127.0.0.1</IP><SESSION>1</SESSION></CMDID>");
  EXPECT_EQ(host->Last().to, kUinA);

  CMarkup status("<CMDID><NOTE>x</NOTE></CMDID>");
  callee->Status(status, seq);
  // STATUS carries no IP, unlike CALL and ACCEPT, and has no declaration because the document
  // passed in had none. Sending it leaves the state at accepted.
  EXPECT_EQ(host->Last().text, "<CMDID VENDER=\"IPVOICE\"><NOTE>x</NOTE><TYPE>STATUS</TYPE><PORT>" + calleePort +
                                   "</PORT><SESSION>1</SESSION></CMDID>");
  EXPECT_EQ(callee->GetState(), CUDPChannel::STATE_ACCEPTED);
}

TEST_F(ChannelTest, AnnouncedAddressIsTheMappedOneFromEightCharactersOn) {
  const struct {
    const char* mapped;
    const char* announced;
  } cases[] = {
      {"1.2.3.4", "127.0.0.1"},  // seven characters: the internal address
      {"11.2.3.4", "11.2.3.4"},
      {"", "127.0.0.1"},
      {"map.example", "map.example"},
  };
  for (const auto& c : cases) {
    Manager().SetMapIP(c.mapped);
    CUDPChannel* channel = MakeCaller();
    ASSERT_NE(channel, nullptr);
    CMarkup xml("<CMDID/>");
    unsigned long seq = 0;
    channel->Call(xml, seq);
    EXPECT_NE(host->Last().text.find(std::string("<IP>") + c.announced + "</IP>"), std::string::npos)
        << c.mapped << ": " << host->Last().text;
    endpoints.clear();
  }
}

TEST_F(ChannelTest, OperationsTheStateDoesNotAllowSendNothingAndChangeNothing) {
  enum Op { CALL, ACCEPT, CANCEL, REFUSE, DISCONNECT };
  const struct {
    int state;
    Op op;
  } cases[] = {
      {CUDPChannel::STATE_CALLING, CALL},   {CUDPChannel::STATE_CONNECTED, CALL},
      {CUDPChannel::STATE_IDLE, ACCEPT},    {CUDPChannel::STATE_CALLING, ACCEPT},
      {CUDPChannel::STATE_IDLE, CANCEL},    {CUDPChannel::STATE_ACCEPTED, CANCEL},
      {CUDPChannel::STATE_CALLING, REFUSE}, {CUDPChannel::STATE_IDLE, DISCONNECT},
      {CUDPChannel::STATE_CALLING, DISCONNECT}, {CUDPChannel::STATE_ACCEPTED, DISCONNECT},
  };
  for (const auto& c : cases) {
    CUDPChannel* channel = CallerIn(c.state);
    ASSERT_NE(channel, nullptr);
    // Counted after CallerIn, whose own CALL and CONNECT would otherwise look like something the
    // refused operation had sent.
    const size_t sent = host->SentCount();
    // A value the operation must leave alone. A refused operation does not write seq at all,
    // whereas a Call that is allowed but has no host sets it to 0.
    unsigned long seq = 4242;
    CMarkup xml("<CMDID/>");
    switch (c.op) {
      case CALL: channel->Call(xml, seq); break;
      case ACCEPT: channel->Accept(xml, seq); break;
      case CANCEL: channel->CancelCall(seq); break;
      case REFUSE: channel->Refuse(seq); break;
      case DISCONNECT: channel->Disconnect(seq); break;
    }
    EXPECT_EQ(host->SentCount(), sent) << c.state << "/" << c.op;
    EXPECT_EQ(seq, 4242u) << c.state << "/" << c.op;
    EXPECT_EQ(channel->GetState(), c.state) << c.state << "/" << c.op;
    // A refused Call or Accept must stop before it appends TYPE, PORT and the rest, so the
    // service's document comes back as it was.
    EXPECT_EQ(xml.GetDoc(), "<CMDID/>") << c.state << "/" << c.op;
    endpoints.clear();
  }
}

TEST_F(ChannelTest, OwnDocumentsOfTheEndingOperations) {
  // Each part of this test clears the endpoints before it makes the next channel, so that channel
  // gets session 0 again and the same tail fits all three. With a caller still alive the callee
  // would have session 1, as in the call and accept test.
  const std::string tail = "<SESSION>0</SESSION></CMDID>";
  unsigned long seq = 0;

  CUDPChannel* calling = CallerIn(CUDPChannel::STATE_CALLING);
  std::string port = std::to_string(calling->getPort());
  calling->CancelCall(seq);
  EXPECT_EQ(host->Last().text,
            kDecl + "<CMDID VENDER=\"IPVOICE\"><TYPE>CANCELCALL</TYPE><PORT>" + port + "</PORT>" + tail);
  EXPECT_EQ(calling->GetState(), CUDPChannel::STATE_ENDED);
  EXPECT_EQ(seq, host->Last().seq);
  endpoints.clear();

  CUDPChannel* connected = CallerIn(CUDPChannel::STATE_CONNECTED);
  port = std::to_string(connected->getPort());
  connected->Disconnect(seq);
  // This type goes out in mixed case while the others are in capitals, so the receiving side has
  // to compare without regard to case.
  EXPECT_EQ(host->Last().text,
            kDecl + "<CMDID VENDER=\"IPVOICE\"><TYPE>Disconnect</TYPE><PORT>" + port + "</PORT>" + tail);
  // The side that asks for the end stays in disconnecting; it is the side receiving the document
  // that goes to ended.
  EXPECT_EQ(connected->GetState(), CUDPChannel::STATE_DISCONNECTING);
  connected->FatalStatus("ONBUSYING", seq);  // in any state
  // INFO comes after SESSION, so the closing "</CMDID>", 8 characters, is cut from the 28 of the
  // tail. The 20 left are "<SESSION>0</SESSION>", and INFO and a new closing tag follow.
  EXPECT_EQ(host->Last().text, kDecl + "<CMDID VENDER=\"IPVOICE\"><TYPE>FATALSTATUS</TYPE><PORT>" + port +
                                   "</PORT>" + tail.substr(0, tail.size() - 8) + "<INFO>ONBUSYING</INFO></CMDID>");
  EXPECT_EQ(connected->GetState(), CUDPChannel::STATE_DISCONNECTING);
  endpoints.clear();

  CUDPChannel* called = CalleeCalled();
  port = std::to_string(called->getPort());
  called->Refuse(seq);
  EXPECT_EQ(host->Last().text,
            kDecl + "<CMDID VENDER=\"IPVOICE\"><TYPE>REFUSE</TYPE><PORT>" + port + "</PORT>" + tail);
  EXPECT_EQ(called->GetState(), CUDPChannel::STATE_ENDED);
}

TEST_F(ChannelTest, DisconnectInAnyLetterCaseEndsAConnectedChannelOnly) {
  for (const char* type : {"Disconnect", "DISCONNECT", "disconnect", "dIsCoNnEcT"}) {
    CUDPChannel* connected = CallerIn(CUDPChannel::STATE_CONNECTED);
    Receive(connected, PeerDoc(type));
    EXPECT_EQ(connected->GetState(), CUDPChannel::STATE_ENDED) << type;
    EXPECT_EQ(EndpointOf(connected)->Reports().back(), "OnDisconnect 200") << type;
    endpoints.clear();

    CUDPChannel* accepted = CallerIn(CUDPChannel::STATE_ACCEPTED);
    // The endpoint already holds the OnAccept from the way to this state, so the test compares
    // counts instead of expecting an empty list.
    const size_t reports = EndpointOf(accepted)->Reports().size();
    Receive(accepted, PeerDoc(type));
    EXPECT_EQ(accepted->GetState(), CUDPChannel::STATE_ACCEPTED) << type;
    EXPECT_EQ(EndpointOf(accepted)->Reports().size(), reports) << type;
    endpoints.clear();
  }
}

TEST_F(ChannelTest, ReceivedDocumentsActOnlyInTheStatesThatAllowThem) {
  // Each row gives the state before, the type received, the state after and the one new report, if
  // any. STATUS is reported even when idle and never moves the state; FATALSTATUS ends both a
  // calling and a connected channel. CANCELCALL does nothing to a caller, since it is meant for
  // the called side, and an unknown type such as HELLO is ignored.
  const struct {
    int state;
    const char* type;
    int after;
    const char* report;  // null: none
  } cases[] = {
      {CUDPChannel::STATE_CALLING, "REFUSE", CUDPChannel::STATE_ENDED, "OnRefuse 200"},
      {CUDPChannel::STATE_ACCEPTED, "REFUSE", CUDPChannel::STATE_ACCEPTED, nullptr},
      {CUDPChannel::STATE_CALLING, "CANCELCALL", CUDPChannel::STATE_CALLING, nullptr},
      {CUDPChannel::STATE_IDLE, "ACCEPT", CUDPChannel::STATE_IDLE, nullptr},
      {CUDPChannel::STATE_CONNECTED, "ACCEPT", CUDPChannel::STATE_CONNECTED, nullptr},
      {CUDPChannel::STATE_CONNECTED, "STATUS", CUDPChannel::STATE_CONNECTED, "OnStatus 200"},
      {CUDPChannel::STATE_IDLE, "STATUS", CUDPChannel::STATE_IDLE, "OnStatus 200"},
      {CUDPChannel::STATE_CALLING, "FATALSTATUS", CUDPChannel::STATE_ENDED, "OnFatalStatus 200"},
      {CUDPChannel::STATE_CONNECTED, "FATALSTATUS", CUDPChannel::STATE_ENDED, "OnFatalStatus 200"},
      {CUDPChannel::STATE_CALLING, "CONNECT", CUDPChannel::STATE_CALLING, nullptr},
      {CUDPChannel::STATE_CALLING, "HELLO", CUDPChannel::STATE_CALLING, nullptr},
  };
  for (const auto& c : cases) {
    CUDPChannel* channel = CallerIn(c.state);
    const size_t reports = EndpointOf(channel)->Reports().size();
    Receive(channel, PeerDoc(c.type));
    EXPECT_EQ(channel->GetState(), c.after) << c.state << " " << c.type;
    const auto got = EndpointOf(channel)->Reports();
    if (c.report == nullptr) {
      EXPECT_EQ(got.size(), reports) << c.state << " " << c.type;
    } else {
      // Has to be an ASSERT: back() on an empty list is undefined, and a count of reports + 1
      // guarantees at least one entry.
      ASSERT_EQ(got.size(), reports + 1) << c.state << " " << c.type;
      EXPECT_EQ(got.back(), c.report) << c.state << " " << c.type;
    }
    endpoints.clear();
  }
}

TEST_F(ChannelTest, CalleeSideCancelCallEndsACalledChannel) {
  CUDPChannel* called = CalleeCalled();
  Receive(called, PeerDoc("CANCELCALL"));
  EXPECT_EQ(called->GetState(), CUDPChannel::STATE_ENDED);
  // The whole list is compared, so a second or unexpected report would fail as well.
  EXPECT_EQ(EndpointOf(called)->Reports(), (std::vector<std::string>{"OnCall 100", "OnCancelCall 100"}));
}

TEST_F(ChannelTest, FatalStatusReportsItsInfoOrAnEmptyText) {
  for (const char* extra : {"", "<INFO>NOTFRIEND</INFO>"}) {
    CUDPChannel* channel = CallerIn(CUDPChannel::STATE_CALLING);
    // Written out instead of using PeerDoc, which would put INFO before SESSION; here it comes
    // after, as FatalStatus itself sends it.
    Receive(channel, "<CMDID VENDER=\"IPVOICE\"><TYPE>FATALSTATUS</TYPE><PORT>1</PORT><SESSION>1</SESSION>" +
                         std::string(extra) + "</CMDID>");
    EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_ENDED);
    // *extra is the terminating zero for the empty string, so that case expects an empty text. The
    // report is made in both cases.
    EXPECT_EQ(EndpointOf(channel)->LastDoc(), *extra ? "NOTFRIEND" : "");
    endpoints.clear();
  }
}

TEST_F(ChannelTest, AcceptTakesPortIpAndSessionWhateverTheState) {
  // Without IP the address stays as the CALL left it: 0 on the caller's side.
  CUDPChannel* calling = CallerIn(CUDPChannel::STATE_CALLING);
  Receive(calling, PeerDoc("ACCEPT"));
  EXPECT_EQ(calling->GetState(), CUDPChannel::STATE_ACCEPTED);
  EXPECT_EQ(calling->getPeerAddress(), 0u);
  EXPECT_EQ(calling->getPeerPort(), 4100);
  EXPECT_EQ(calling->GetPeerSessionID(), 12);
  // The caller confirms with CONNECT.
  EXPECT_EQ(host->Last().text, kDecl + "<CMDID VENDER=\"IPVOICE\"><TYPE>CONNECT</TYPE><PORT>" +
                                   std::to_string(calling->getPort()) + "</PORT><SESSION>0</SESSION></CMDID>");
  endpoints.clear();

  // At a called or connected channel: the fields change, the state does not.
  CUDPChannel* called = CalleeCalled();
  // The two channels have different peers, kUinA for the called one and kUinB for this one, so
  // each ACCEPT in the loop reaches the channel it is meant for.
  CUDPChannel* connected = CallerIn(CUDPChannel::STATE_CONNECTED);
  for (CUDPChannel* channel : {called, connected}) {
    const int state = channel->GetState();
    const size_t sent = host->SentCount();
    Receive(channel, "<CMDID VENDER=\"IPVOICE\"><TYPE>ACCEPT</TYPE><PORT>4300</PORT><IP>5.6.7.8</IP>"
                     "<SESSION>33</SESSION></CMDID>");
    EXPECT_EQ(channel->GetState(), state);
    EXPECT_EQ(channel->getPeerPort(), 4300);
    EXPECT_EQ(channel->getPeerAddress(), 0x05060708u);
    EXPECT_EQ(channel->GetPeerSessionID(), 33);
    // No CONNECT goes out: only an ACCEPT that moves the state is confirmed.
    EXPECT_EQ(host->SentCount(), sent);
  }
}

TEST_F(ChannelTest, OnlyThePeerIsHeard) {
  CUDPChannel* connected = CallerIn(CUDPChannel::STATE_CONNECTED);
  for (const char* type : {"DISCONNECT", "FATALSTATUS", "CALL", "ACCEPT"}) {
    CMarkup xml(PeerDoc(type, "<IP>6.6.6.6</IP>").c_str());
    // Handed straight to the channel, past the manager, so that the channel's own check of the
    // sender is what is tested.
    connected->HandleXMLMessage(kUinB + 1, xml);
  }
  EXPECT_EQ(connected->GetState(), CUDPChannel::STATE_CONNECTED);
  EXPECT_EQ(connected->getPeerAddress(), 0u);
  EXPECT_EQ(EndpointOf(connected)->Reports(), (std::vector<std::string>{"OnAccept 200", "OnEstablished 200"}));
}

TEST_F(ChannelTest, NatHelpAddressIsTheServerAndTheLoginReplyPort) {
  CUDPChannel* channel = MakeCaller();
  const sockaddr_in nat = UDPChannelTestPeer::NatHelpAddr(channel);
  EXPECT_EQ(nat.sin_family, AF_INET);
  // The address fields are in network byte order, so they are converted before comparing;
  // 0x7F000001 is 127.0.0.1.
  EXPECT_EQ(ntohl(nat.sin_addr.s_addr), 0x7F000001u);
  EXPECT_EQ(ntohs(nat.sin_port), host->loginWord);
}

TEST_F(ChannelTest, TwoClientsTakeAChannelFromCallToDisconnect) {
  CUDPChannel* caller = MakeCaller();
  ASSERT_NE(caller, nullptr);
  CMarkup call((kDecl + "<CMDID><NOTE>hi</NOTE></CMDID>").c_str());
  unsigned long seq = 0;
  caller->Call(call, seq);
  EXPECT_EQ(host->Deliver(), 1);  // CALL

  CUDPChannel* callee = Callee();
  ASSERT_NE(callee, nullptr);
  EXPECT_EQ(callee->getMyUin(), kUinB);
  // What the callee knows of its peer was taken from the CALL: the caller's session, port and
  // announced address.
  EXPECT_EQ(callee->GetPeerSessionID(), caller->GetSessionID());
  EXPECT_EQ(callee->getPeerPort(), caller->getPort());
  EXPECT_EQ(callee->getPeerAddress(), 0x7F000001u);
  CMarkup accept(kDecl.c_str());
  accept.AddElem("CMDID");
  callee->Accept(accept, seq);
  // One Deliver also carries messages sent while it runs: the ACCEPT makes the caller send
  // CONNECT, and that goes in the same round.
  EXPECT_EQ(host->Deliver(), 2);  // ACCEPT, then the caller's CONNECT
  // Accepted; the direct path may already have come up on the channels' own
  // threads by the time we look.
  for (CUDPChannel* channel : {caller, callee}) {
    // Read once into a variable, because another thread may change the state between the two
    // comparisons.
    const int state = channel->GetState();
    EXPECT_TRUE(state == CUDPChannel::STATE_ACCEPTED || state == CUDPChannel::STATE_CONNECTED) << state;
  }
  EXPECT_EQ(caller->GetPeerSessionID(), callee->GetSessionID());

  // Both announced 127.0.0.1 and their ports: the direct path comes up by itself.
  ASSERT_TRUE(testing_support::WaitFor([&] {
    return caller->GetState() == CUDPChannel::STATE_CONNECTED && callee->GetState() == CUDPChannel::STATE_CONNECTED;
  }));
  caller->Disconnect(seq);
  EXPECT_EQ(host->Deliver(), 1);  // Disconnect
  EXPECT_EQ(caller->GetState(), CUDPChannel::STATE_DISCONNECTING);
  EXPECT_EQ(callee->GetState(), CUDPChannel::STATE_ENDED);

  std::vector<std::string> types;
  // The host keeps delivered messages in its record, so the whole talk can be checked here in
  // order.
  for (const auto& m : host->sent) {
    EXPECT_EQ(m.type, 9);
    CMarkup xml(m.text.c_str());
    std::string type;
    ASSERT_TRUE(ChannelSignalXml::FindType(xml, type));
    types.push_back(type + ">" + std::to_string(m.to));
  }
  // Disconnect was sent in mixed case but appears in capitals, so FindType gives the type in upper
  // case.
  EXPECT_EQ(types, (std::vector<std::string>{"CALL>200", "ACCEPT>100", "CONNECT>200", "DISCONNECT>200"}));
  // The side that disconnects gets no OnDisconnect of its own, and the callee gets no OnAccept,
  // since it did the accepting.
  EXPECT_EQ(EndpointOf(caller)->Reports(), (std::vector<std::string>{"OnAccept 200", "OnEstablished 200"}));
  EXPECT_EQ(EndpointOf(callee)->Reports(),
            (std::vector<std::string>{"OnCall 100", "OnEstablished 100", "OnDisconnect 100"}));
}

TEST_F(ChannelTest, WithoutAHostNothingIsSentAndTheStateStillMoves) {
  // Taken away before the channel is made, so that the channel has no host at any point of its
  // life.
  host.reset();
  CUDPChannel* channel = MakeCaller();
  ASSERT_NE(channel, nullptr);
  CMarkup xml("<CMDID/>");
  unsigned long seq = 77;
  channel->Call(xml, seq);
  // The 77 must be overwritten: the Call went ahead, so seq is set, and 0 stands for nothing sent.
  EXPECT_EQ(seq, 0u);
  EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_CALLING);
}

// The type of each document the host carried, with its addressee.
std::vector<std::string> SentTypes(const std::vector<SentMessage>& sent) {
  std::vector<std::string> types;
  for (const auto& m : sent) {
    CMarkup xml(m.text.c_str());
    std::string type;
    ChannelSignalXml::FindType(xml, type);
    // A CALL to uin 200 becomes "CALL>200", so one string shows both what was sent and in which
    // direction.
    types.push_back(type + ">" + std::to_string(m.to));
  }
  return types;
}

// Both sides call at once: each meets the other's CALL while calling and
// answers it. When the peer's answer then comes, the side with the smaller
// uin goes on as the caller (CONNECT, the caller's part of the path) without
// telling its endpoint, which answered a call; the other waits for CONNECT.
// A channel that was not calling when the CALL came (a lone callee, or a
// caller whose call got through before) still ignores an answer, and a lone
// caller still takes it as ever, whatever the uins.
TEST_F(ChannelTest, AnAnswerToCrossingCallsIsTakenByTheSmallerUinOnly) {
  enum Start { kCalling, kIdle, kConnected, kLoneCaller };
  const struct {
    const char* name;
    Start start;
    unsigned int myUin;  // the peer is kUinB
    bool connectSent;
    int caller;  // the caller flag in the end
    std::vector<std::string> reports;
  } cases[] = {
      {"crossing, smaller uin", kCalling, kUinB - 100, true, 1, {"OnCall 200"}},
      {"crossing, greater uin", kCalling, kUinB + 100, false, 0, {"OnCall 200"}},
      {"lone callee, smaller uin", kIdle, kUinB - 100, false, 0, {"OnCall 200"}},
      {"lone callee, greater uin", kIdle, kUinB + 100, false, 0, {"OnCall 200"}},
      {"called after its call connected", kConnected, kUinB - 100, false, 0,
       {"OnAccept 200", "OnEstablished 200", "OnCall 200"}},
      {"lone caller, smaller uin", kLoneCaller, kUinB - 100, true, 1, {"OnAccept 200"}},
      {"lone caller, greater uin", kLoneCaller, kUinB + 100, true, 1, {"OnAccept 200"}},
  };
  const std::string call = PeerDoc("CALL"), accept = PeerDoc("ACCEPT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before MakeCaller, since the channel takes its own uin when it is made; the ASSERT
    // below confirms it.
    Manager().SetMyUin(c.myUin);
    CUDPChannel* channel = MakeCaller();
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->getMyUin(), c.myUin);
    CMarkup xml("<CMDID/>");
    unsigned long seq = 0;
    if (c.start != kIdle) channel->Call(xml, seq);
    if (c.start == kConnected) {
      Receive(channel, accept);
      UDPChannelTestPeer::Establish(channel);
    }
    if (c.start != kLoneCaller) {
      // The peer's CALL brings the channel to called from idle, calling or connected alike. What
      // differs is whether it was calling at that moment, and this decides how the ACCEPT further
      // down is taken.
      Receive(channel, call);
      ASSERT_EQ(channel->GetState(), CUDPChannel::STATE_CALLED);
      CMarkup answer("<CMDID/>");
      channel->Accept(answer, seq);
      ASSERT_EQ(channel->GetState(), CUDPChannel::STATE_ACCEPTED);
    }
    // Counted after the channel's own ACCEPT, so that only a CONNECT can raise it.
    const size_t before = host->SentCount();
    Receive(channel, accept);
    EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_ACCEPTED);
    if (c.connectSent) {
      ASSERT_EQ(host->SentCount(), before + 1);
      EXPECT_EQ(host->Last().to, kUinB);
      EXPECT_EQ(host->Last().text, kDecl + "<CMDID VENDER=\"IPVOICE\"><TYPE>CONNECT</TYPE><PORT>" +
                                       std::to_string(channel->getPort()) + "</PORT><SESSION>" +
                                       std::to_string(channel->GetSessionID()) + "</SESSION></CMDID>");
    } else {
      EXPECT_EQ(host->SentCount(), before);
    }
    // For the channel that had connected as caller, the later CALL turns the flag to 0, and the
    // ignored answer does not bring it back.
    EXPECT_EQ(channel->IsCaller(), c.caller);
    // A repeated answer changes nothing more.
    const size_t after = host->SentCount();
    Receive(channel, accept);
    EXPECT_EQ(host->SentCount(), after);
    EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_ACCEPTED);
    // Only a lone caller reports OnAccept. In a crossing the endpoint has already heard OnCall and
    // answered it, so the smaller uin becomes the caller silently.
    EXPECT_EQ(EndpointOf(channel)->Reports(), c.reports);
    endpoints.clear();
  }
}

// Two clients that answer calls by themselves call each other at the same
// time, the one with the smaller uin first or second: exactly one CONNECT
// goes, from the smaller uin, and the direct path comes up between them.
TEST_F(ChannelTest, TwoClientsCallingEachOtherAtOnceConnect) {
  for (const bool smallerFirst : {true, false}) {
    SCOPED_TRACE(smallerFirst ? "the smaller uin calls first" : "the greater uin calls first");
    // One manager plays both clients: the uin set at the time of creation becomes the channel's
    // own, so it is switched between the two calls and then set back.
    Manager().SetMyUin(kUinA);
    CUDPChannel* a = Manager().creatUDPChannel("IPVOICE", kUinB, 9);
    Manager().SetMyUin(kUinB);
    CUDPChannel* b = Manager().creatUDPChannel("IPVOICE", kUinA, 9);
    Manager().SetMyUin(kUinA);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // From here each endpoint accepts by itself when its OnCall comes, that is, in the middle of
    // Deliver.
    EndpointOf(a)->AnswerCalls();
    EndpointOf(b)->AnswerCalls();
    host->sent.clear();

    unsigned long seq = 0;
    CMarkup callA("<CMDID/>"), callB("<CMDID/>");
    if (smallerFirst) a->Call(callA, seq);
    b->Call(callB, seq);
    if (!smallerFirst) a->Call(callA, seq);
    // Both CALLs are on their way before either arrives.
    EXPECT_EQ(host->Deliver(), 5);  // two CALLs, two ACCEPTs, one CONNECT

    const std::vector<std::string> calls =
        smallerFirst ? std::vector<std::string>{"CALL>200", "CALL>100"} : std::vector<std::string>{"CALL>100", "CALL>200"};
    // The call sent first is delivered and answered first, and the answer goes back to its caller:
    // after "CALL>200" the first answer is "ACCEPT>100".
    const std::vector<std::string> answers =
        smallerFirst ? std::vector<std::string>{"ACCEPT>100", "ACCEPT>200"} : std::vector<std::string>{"ACCEPT>200", "ACCEPT>100"};
    std::vector<std::string> expected = calls;
    expected.insert(expected.end(), answers.begin(), answers.end());
    // Comes last in either order, because both ACCEPTs are already sent before either of them is
    // delivered.
    expected.push_back("CONNECT>200");
    EXPECT_EQ(SentTypes(host->sent), expected);
    EXPECT_EQ(a->IsCaller(), 1);
    EXPECT_EQ(b->IsCaller(), 0);
    EXPECT_TRUE(testing_support::WaitFor([&] {
      return a->GetState() == CUDPChannel::STATE_CONNECTED && b->GetState() == CUDPChannel::STATE_CONNECTED;
    })) << a->GetState() << " " << b->GetState();
    // There is no OnAccept here although a ended up as the caller; both endpoints see an ordinary
    // answered call that then connects.
    EXPECT_EQ(EndpointOf(a)->Reports(), (std::vector<std::string>{"OnCall 200", "OnEstablished 200"}));
    EXPECT_EQ(EndpointOf(b)->Reports(), (std::vector<std::string>{"OnCall 100", "OnEstablished 100"}));
    endpoints.clear();
  }
}

}  // namespace
