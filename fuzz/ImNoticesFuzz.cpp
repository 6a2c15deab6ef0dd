// Arbitrary bytes as the body of every server notice and reply the client
// parses: the first byte picks the command, the rest is the body behind a
// well-formed header. Every parser must keep within the datagram.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"

namespace {

// A link that takes every callback and keeps nothing, so a notice announcing
// tens of thousands of entries costs only its parsing.
class QuietLink : public NuqLink {
 public:
  QuietLink() : NuqLink("/tmp/") {}
  HICON getFaceIcon(int, int) override { return nullptr; }
  HWND showNotifyWindow(DWORD, const std::string&, DWORD) override { return nullptr; }
  void onRecvMessage(NuqMsg* msg) override { delete msg; }
  void onNewUserReply(DWORD, WORD, const std::string&, const std::string&) override {}
  void onContactList(const std::vector<DWORD>&) override {}
  void onLoginReply(LoginReplyInfo&) override {}
  void onMyInfo() override {}
  void onUserOnline(DWORD, DWORD, DWORD, WORD, DWORD, BYTE, BYTE, BYTE, DWORD, DWORD, int, int, WORD) override {}
  void onStatusChanged(DWORD, DWORD) override {}
  void onSearchResult(const std::vector<SearchResultRecord>&) override {}
  void onForceLogout(const std::string&) override {}
  void onAddFriendReply(DWORD, BYTE) override {}
  void onSendMoneyReply(WORD, const std::string&, DWORD, DWORD, DWORD, ULONGLONG) override {}
  void onEnterRoomReply(DWORD, DWORD, WORD, WORD) override {}
  void onRecvMoney(DWORD, DWORD, DWORD) override {}
  void onRoomList(const std::vector<RoomListEntry>&) override {}
  void onSystemMessage(BYTE, const std::string&, const std::string&, const std::string&, DWORD) override {}
  void onTipNotice(WORD, DWORD, DWORD, const std::string&, const std::string&) override {}
  void onRecvChannelCall(NuqMsg*, bool* handled) override { *handled = false; }
  void onRecvChannelMessage(NuqMsg* msg) override { delete msg; }
  void onRecvCallRefused(NuqMsg* msg) override { delete msg; }
  void onRecvInvitation(NuqMsg* msg) override { delete msg; }
  void onServerAddress(std::string, BYTE) override {}
  void onWebKey(const std::string&, WORD) override {}
  void onConnect(bool) override {}
  void onPeerAddress(DWORD, DWORD, WORD, BYTE, BYTE) override {}
  void onMoneyUpdate(BYTE, ULONGLONG, ULONGLONG) override {}
  void onWebQueryReply(WORD, BYTE, std::string) override {}
  void sendGiftFloatTime(DWORD) override {}
  void onServerList(const std::vector<DWORD>&) override {}
};

const WORD kCommands[] = {
    UDP_SRV_NEW_USER_REPLY, UDP_SRV_CONTACT_LIST,     UDP_SRV_LOGIN_REPLY,   UDP_SRV_KEEPALIVE_REPLY,
    UDP_SRV_USER_INFO,      UDP_SRV_MY_INFO,          UDP_SRV_ADD_FRIEND_REPLY, UDP_SRV_SEND_MONEY_REPLY,
    UDP_SRV_ENTER_ROOM_REPLY, UDP_SRV_USER_ONLINE,    UDP_SRV_USER_OFFLINE,  UDP_SRV_ONLINE_LIST,
    UDP_SRV_STATUS_CHANGED, UDP_SRV_RECV_MSG,         UDP_SRV_SEARCH_RESULT, UDP_SRV_PEER_ADDRESS,
    UDP_SRV_MONEY_UPDATE,   UDP_SRV_FORCE_LOGOUT,     UDP_SRV_RECV_MONEY,    UDP_SRV_TIP_NOTICE,
    UDP_SRV_ROOM_LIST,      UDP_SRV_SYS_MSG,          UDP_SRV_WEBKEY_REPLY,  UDP_SRV_WEB_QUERY_REPLY,
};
constexpr size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

// Lists announce their length in their first two bytes. Entries past the end
// of the body all read alike (zeros and empty texts), so a few of them tell as
// much as sixty thousand, and each input stays quick under instrumentation.
constexpr WORD kLongestList = 64;
bool IsCountedList(WORD command) {
  return command == UDP_SRV_CONTACT_LIST || command == UDP_SRV_ONLINE_LIST || command == UDP_SRV_SEARCH_RESULT ||
         command == UDP_SRV_ROOM_LIST;
}

QuietLink& Link() {
  static auto* link = [] {
    auto* l = new QuietLink;
    l->session->resetSession();
    l->contacts.push_back(new NuqContact);  // so user information has a contact to update
    return l;
  }();
  return *link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  QuietLink& link = Link();
  const WORD command = kCommands[data[0] % kCommandCount];
  const size_t body = size - 1 < PACKET_CAPACITY - UDP_HEADER_SIZE ? size - 1 : PACKET_CAPACITY - UDP_HEADER_SIZE;

  BYTE datagram[PACKET_CAPACITY] = {0, 1};  // version 1, the rest of the header 0
  datagram[14] = static_cast<BYTE>(command >> 8);
  datagram[15] = static_cast<BYTE>(command);
  datagram[17] = 1;  // seq 1
  for (size_t i = 0; i < body; ++i) datagram[UDP_HEADER_SIZE + i] = data[1 + i];
  if (IsCountedList(command) && body >= 2) {
    BYTE* field = datagram + UDP_HEADER_SIZE;
    const WORD count = static_cast<WORD>((field[0] << 8 | field[1]) % (kLongestList + 1));
    field[0] = 0;
    field[1] = static_cast<BYTE>(count);
  }

  auto packet = std::make_unique<UdpInPacket>();
  packet->setData(datagram, static_cast<WORD>(UDP_HEADER_SIZE + body));
  link.session->dispatchPacket(*packet);
  if (packet->getCursor() > packet->getData() + packet->getSize()) std::abort();  // read past the datagram
  return 0;
}
