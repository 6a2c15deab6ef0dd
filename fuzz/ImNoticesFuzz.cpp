// Arbitrary bytes as the body of every server notice and reply the client
// parses: the first byte picks the command, the rest is the body behind a
// well-formed header. Every parser must keep within the datagram.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"
#include "client/core/tests/NuqLinkRecording.h"

namespace {

const WORD kCommands[] = {
    UDP_SRV_NEW_USER_REPLY, UDP_SRV_CONTACT_LIST,     UDP_SRV_LOGIN_REPLY,   UDP_SRV_KEEPALIVE_REPLY,
    UDP_SRV_USER_INFO,      UDP_SRV_MY_INFO,          UDP_SRV_ADD_FRIEND_REPLY, UDP_SRV_SEND_MONEY_REPLY,
    UDP_SRV_ENTER_ROOM_REPLY, UDP_SRV_USER_ONLINE,    UDP_SRV_USER_OFFLINE,  UDP_SRV_ONLINE_LIST,
    UDP_SRV_STATUS_CHANGED, UDP_SRV_RECV_MSG,         UDP_SRV_SEARCH_RESULT, UDP_SRV_PEER_ADDRESS,
    UDP_SRV_MONEY_UPDATE,   UDP_SRV_FORCE_LOGOUT,     UDP_SRV_RECV_MONEY,    UDP_SRV_TIP_NOTICE,
    UDP_SRV_ROOM_LIST,      UDP_SRV_SYS_MSG,          UDP_SRV_WEBKEY_REPLY,  UDP_SRV_WEB_QUERY_REPLY,
};
constexpr size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

session_test::RecordingLink& Link() {
  static auto* link = [] {
    auto* l = new session_test::RecordingLink("/tmp/");
    l->session->resetSession();
    l->contacts.push_back(new NuqContact);  // so user information has a contact to update
    return l;
  }();
  return *link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  session_test::RecordingLink& link = Link();
  const WORD command = kCommands[data[0] % kCommandCount];
  const size_t body = size - 1 < PACKET_CAPACITY - UDP_HEADER_SIZE ? size - 1 : PACKET_CAPACITY - UDP_HEADER_SIZE;

  BYTE datagram[PACKET_CAPACITY] = {0, 1};  // version 1, the rest of the header 0
  datagram[14] = static_cast<BYTE>(command >> 8);
  datagram[15] = static_cast<BYTE>(command);
  datagram[17] = 1;  // seq 1
  for (size_t i = 0; i < body; ++i) datagram[UDP_HEADER_SIZE + i] = data[1 + i];

  auto packet = std::make_unique<UdpInPacket>();
  packet->setData(datagram, static_cast<WORD>(UDP_HEADER_SIZE + body));
  link.session->dispatchPacket(*packet);
  if (packet->getCursor() > packet->getData() + packet->getSize()) std::abort();  // read past the datagram

  link.calls.clear();
  for (NuqMsg* m : link.received) delete m;
  link.received.clear();
  return 0;
}
