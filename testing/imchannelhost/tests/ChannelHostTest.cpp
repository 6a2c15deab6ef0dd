// The channel host over a real client core, logged in to the IM server double
// with its NAT-help port, in this process: the log-in reply names the
// NAT-help port; a NAT command sent there comes back to the addressed client
// as a 0x0106 packet of its IM session and reaches the channel manager; a
// type-9 message sent through the host arrives as an IM message and the
// manager acts on it (a CALL of a registered service makes a channel).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "libs/udpchannel/ChannelCustom.h"
#include "libs/udpchannel/ChannelDatagram.h"
#include "libs/udpchannel/CustomFactory.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "testing/common/WaitFor.h"
#include "testing/imchannelhost/ChannelHost.h"
#include "testing/imserver/ImServerNatHelp.h"

namespace {

constexpr DWORD kUin = 3001;
constexpr DWORD kOther = 3002;

struct PeerAddress {
  DWORD uin, ip;
  WORD port;
  BYTE session, code;
};

// Notes the NAT notices before handing them on.
class RecordingHost : public ChannelHost {
 public:
  using ChannelHost::ChannelHost;
  void onPeerAddress(DWORD uin, DWORD ip, WORD port, BYTE value1, BYTE value2) override {
    notices.push_back({uin, ip, port, value1, value2});
    ChannelHost::onPeerAddress(uin, ip, port, value1, value2);
  }
  std::vector<PeerAddress> notices;
};

class Endpoint : public CChannelCustom {
 public:
  explicit Endpoint(unsigned int peer) : CChannelCustom(peer) {}
  ~Endpoint() override { ReleaseChannel(); }
  void OnCall(unsigned int peer, CMarkup&) override { callsFrom.push_back(peer); }
  void OnCancelCall(unsigned int) override {}
  void OnRefuse(unsigned int) override {}
  void OnAccept(unsigned int, CMarkup&) override {}
  void OnEstablished(unsigned int) override {}
  void OnReceiverData(unsigned int, char*, unsigned int) override {}
  void OnDisconnect(unsigned int) override {}
  void OnStatus(unsigned int, CMarkup&) override {}
  void OnFatalStatus(unsigned int, const char*) override {}
  std::vector<unsigned int> callsFrom;
};

class Factory : public CCustomFactory {
 public:
  explicit Factory(std::vector<std::unique_ptr<Endpoint>>* made) : m_made(made) {}
  CChannelCustom* CreateCustom(unsigned int peer) override {
    m_made->emplace_back(new Endpoint(peer));
    return m_made->back().get();
  }
  const char* getFactoryName() override { return "HOSTTEST"; }

 private:
  std::vector<std::unique_ptr<Endpoint>>* m_made;
};

TEST(ChannelHost, NatNoticesAndSignallingTravelThroughTheImSession) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  imserver::ImServerWithNatHelp server;
  server.Im().AddAccount({kUin, "host-pw"});
  ASSERT_TRUE(server.Start());

  std::vector<std::unique_ptr<Endpoint>> endpoints;
  CUDPChannelManager::Release();
  CUDPChannelManager& manager = CUDPChannelManager::getInstance();
  manager.SetMyUin(kUin);
  manager.RegisterCustomFactory("HOSTTEST", new Factory(&endpoints));
  {
    RecordingHost host(dir.path().toStdString() + "/", nullptr);
    ASSERT_EQ(IMBase::GetIMInstance(), &host);
    int result = -2;
    host.LogIn(server.Im().Port(), kUin, "host-pw", [&](int r) { result = r; });
    ASSERT_TRUE(testing_support::WaitFor([&] { return result != -2; }, 10000));
    ASSERT_EQ(result, 0);
    EXPECT_EQ(host.GetLoginInfoWord(), server.NatHelp().Port());
    EXPECT_NE(host.GetLoginInfoWord(), server.Im().Port());
    EXPECT_STREQ(host.GetServerAddress(), "127.0.0.1");

    // Another client's call gate, naming this one as its peer.
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t len = sizeof local;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &len);
    NAT_CMD cmd;
    cmd.command = NAT_CMD::CALL_GATE;
    cmd.ownUin = kOther;
    cmd.peerUin = kUin;
    cmd.ownSession = 4;
    cmd.peerSession = 7;
    uint8_t bytes[NAT_CMD::SIZE];
    cmd.Write(bytes);
    sockaddr_in nat = local;
    nat.sin_port = htons(server.NatHelp().Port());
    ASSERT_EQ(::sendto(s, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&nat), sizeof nat),
              static_cast<ssize_t>(sizeof bytes));
    ASSERT_TRUE(testing_support::WaitFor([&] { return !host.notices.empty(); }, 5000));
    ::close(s);
    EXPECT_EQ(host.notices[0].uin, kOther);
    EXPECT_EQ(host.notices[0].ip, 0x7F000001u);
    EXPECT_EQ(host.notices[0].port, ntohs(local.sin_port));
    EXPECT_EQ(host.notices[0].session, 7);
    EXPECT_EQ(host.notices[0].code, NAT_CMD::CALL_GATE);
    EXPECT_EQ(server.NoticesRouted(), 1u);

    // A CALL to itself: out as a type-9 message, back as one, and the
    // manager makes the service's channel for the sender.
    const WORD seq = host.SendTextMessage(
        9, kUin,
        "<CMDID VENDER=\"HOSTTEST\"><TYPE>CALL</TYPE><PORT>4000</PORT><IP>127.0.0.1</IP><SESSION>1</SESSION></CMDID>");
    EXPECT_NE(seq, 0);
    ASSERT_TRUE(testing_support::WaitFor([&] { return !endpoints.empty() && !endpoints[0]->callsFrom.empty(); },
                                         5000));
    EXPECT_EQ(endpoints[0]->callsFrom, std::vector<unsigned int>{kUin});
    EXPECT_NE(endpoints[0]->GetChannel(), nullptr);
    endpoints.clear();  // each ends its channel
  }
  EXPECT_EQ(IMBase::GetIMInstance(), nullptr);
  CUDPChannelManager::Release();
}

}  // namespace
