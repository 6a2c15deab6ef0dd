/*
 * Plays the server side of a chat room over one UDP socket, either answering by a set script or
 * keeping a small room with members, mic slots and a queue. A thread runs Loop, which passes each
 * datagram to Handle; that records the command and lets Answer queue notices for the user
 * concerned. Flush sends the front notice of each user's queue again and again until it is
 * acknowledged, so notices arrive in order. m_mutex guards the state shared with the test's
 * threads: public calls take it, and the helpers below Handle and Flush expect it held.
 */
#include "testing/roomserver/RoomServerDouble.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>

#include "client/core/Packet.h"
#include "libs/chatroom/RoomPacketHead.h"

namespace net = plat::net;

namespace roomserver {

namespace {

constexpr uint16_t kCmdKeepAlive = 1;
constexpr uint16_t kCmdAck = 2;
constexpr uint16_t kCmdLogonRoom = 256;
constexpr int kHeaderSize = RoomPacketHead::SIZE;
// Sent as the low byte of a two-byte result, so the reply is 00 0C and nothing more.
constexpr uint16_t kResultWrongPassword = 12;

}  // namespace

RoomServerDouble::RoomServerDouble() = default;

// The thread uses this object, and destroying a std::thread that was not joined ends the program.
RoomServerDouble::~RoomServerDouble() { Stop(); }

// False when already running or when the socket can't be made or bound; a socket that can't be
// bound is closed again. Port 0 lets the system choose one. Records, members and balances of an
// earlier run are kept.
bool RoomServerDouble::Start(uint16_t port, const char* ip) {
  if (m_running) return false;
  m_socket = net::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (m_socket == net::INVALID_SOCKET) return false;
  sockaddr_in address = net::MakeAddr(static_cast<uint32_t>(net::inet_addr(ip)), port);
  if (net::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    net::closesocket(m_socket);
    m_socket = net::INVALID_SOCKET;
    return false;
  }
  // Reads back the port really bound, which for port 0 is known only now.
  int length = sizeof(address);
  net::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastActivity = std::chrono::steady_clock::now();
  }
  // Set before the thread starts, because Loop ends as soon as it finds this false.
  m_running = true;
  m_thread = std::thread([this] { Loop(); });
  return true;
}

// Does nothing when not running, so the destructor may follow an explicit call. The lock is let go
// before the join: Loop takes it on each turn, and holding it here would block both threads for
// good.
void RoomServerDouble::Stop() {
  if (!m_running) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
  }
  // Closing wakes the loop's wait at once.
  net::closesocket(m_socket);
  m_thread.join();
  m_socket = net::INVALID_SOCKET;
}

std::chrono::steady_clock::time_point RoomServerDouble::LastActivity() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastActivity;
}

// Seeding again makes the choice of dropped and doubled datagrams repeat for the same seed and the
// same traffic.
void RoomServerDouble::SetSwitches(const Switches& switches) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_switches = switches;
  m_random.seed(switches.seed);
}

// Holds every datagram received, also short and repeated ones. Commands() has each numbered
// command just once per session.
std::vector<Bytes> RoomServerDouble::Datagrams() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_datagrams;
}

std::vector<ClientCommand> RoomServerDouble::Commands() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_commands;
}

bool RoomServerDouble::HasClient() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hasClient;
}

// The user heard from last, not a fixed one: with several clients this changes with each datagram
// that has a whole head.
ClientInfo RoomServerDouble::Client() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_client;
}

// Counts notices not yet sent as well as those sent and waiting for their acknowledgement.
size_t RoomServerDouble::PendingNotices() {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t pending = 0;
  for (const auto& [user, peer] : m_peers) pending += peer.notices.size();
  return pending;
}

std::vector<uint16_t> RoomServerDouble::AcknowledgedNotices() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_acked;
}

// Goes straight to the client heard from last, past the notice queue, the switches and the
// resending. Without a client nothing is sent.
void RoomServerDouble::SendRaw(const Bytes& datagram) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_hasClient) return;
  net::sendto(m_socket, reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()), 0,
              reinterpret_cast<const sockaddr*>(&m_client.address), sizeof(m_client.address));
}

void RoomServerDouble::Poke() { SendRaw(Bytes{0}); }

// Addresses the client heard from last. The result is the notice's sequence, to be looked for in
// AcknowledgedNotices(); 0 means nothing was queued, as no notice is ever numbered 0.
uint16_t RoomServerDouble::SendNotice(uint16_t command, const Bytes& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_peers.find(m_client.userId);
  // Without a client nothing is queued: its hello would start it afresh.
  if (!m_hasClient || it == m_peers.end()) return 0;
  return QueueNoticeTo(it->second, command, body);
}

void RoomServerDouble::SetBalance(uint32_t user, uint64_t money, uint64_t received) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_balances[user] = Balances{money, received};
}

// Looks up with find, because operator[] would create an entry of zeros, and a logon reply would
// then show those instead of the amounts set in the reply.
std::pair<uint64_t, uint64_t> RoomServerDouble::Balance(uint32_t user) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_balances.find(user);
  if (it == m_balances.end()) return {0, 0};
  return {it->second.money, it->second.received};
}

// In the order in which the users' first datagrams came, across all rooms.
std::vector<uint32_t> RoomServerDouble::Users() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_order;
}

// 0 stands for "no such gift". For 2000006 the kind is 2 and the rest 6, so the position is 5 and
// the price 10000.
uint64_t RoomServerDouble::GiftPrice(uint32_t giftId) {
  // Kinds 1 to 3 of ten gifts each; the same ten prices in every kind.
  const uint32_t kind = giftId / 1000000;
  const uint32_t rest = giftId % 1000000;
  if (kind < 1 || kind > 3 || rest < 1 || rest > 10) return 0;
  const uint32_t position = rest - 1;
  if (position <= 4) return 1000;
  if (position <= 6) return 10000;
  if (position == 7) return 100000;
  return 1000000;
}

void RoomServerDouble::SetLogonReply(const LogonReply& reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_logonReply = reply;
}

std::vector<ClientCommand> RoomServerDouble::CommandsOf(uint16_t command) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<ClientCommand> out;
  for (const ClientCommand& c : m_commands)
    if (c.command == command) out.push_back(c);
  return out;
}

// The fields are written in the order in which the client reads them. Any result other than 1 is
// sent alone, and the fields under roomType 2 must be absent for other types, or all that follows
// would shift.
Bytes RoomServerDouble::LogonReplyBody(const LogonReply& reply) {
  OutPacket out;
  const auto text = [&out](const std::string& t) { out.writeString(t.c_str(), static_cast<UINT>(t.size())); };
  // Lowest byte first, whatever the packet writer does with its own numbers: 1000 is 0x3E8 and
  // goes out as E8 03 and six zeros.
  const auto raw64 = [&out](uint64_t v) {
    for (int i = 0; i < 8; ++i) out.writeByte(static_cast<BYTE>(v >> (8 * i)));
  };
  out.writeWord(reply.result);
  if (reply.result == 1) {
    text(reply.ownName);
    for (uint16_t v : reply.ownValues) out.writeWord(v);
    raw64(reply.money);
    raw64(reply.received);
    out.writeByte(reply.ownByte1);
    if (reply.roomType == 2) out.writeByte(reply.ownByte2);
    text(reply.roomName);
    text(reply.description);
    text(reply.advertisement);
    out.writeByte(reply.isPublic);
    out.writeByte(reply.authorisation);
    out.writeWord(reply.maxConfUsers);
    out.writeWord(reply.maxMics);
    out.writeWord(reply.roomSize);
    out.writeByte(reply.roomByte);
    if (reply.roomType == 2) {
      out.writeByte(reply.autoMic);
      out.writeWord(reply.mediaPort);
      // The count has one byte, so no more than 255 servers can be told.
      out.writeByte(static_cast<BYTE>(reply.mediaServers.size()));
      for (const auto& server : reply.mediaServers) {
        out.writeDword(server.first);
        out.writeByte(server.second);
      }
    }
  }
  return Bytes(out.getData(), out.getData() + out.getLength());
}

// Returns the second text of a logon body. The bytes 00 03 'a' 'b' 00 read as "ab". A body cut
// short gives an empty string, which can't match a password that is set.
std::string RoomServerDouble::LogonPassword(const Bytes& body) {
  // Texts are a big-endian length (the closing NUL counted) and the bytes.
  size_t at = 0;
  const auto text = [&body, &at](std::string* out) {
    // Both the length and the bytes it promises are checked against the body before they are read,
    // so a false length ends the parse.
    if (at + 2 > body.size()) return false;
    const size_t length = (static_cast<size_t>(body[at]) << 8) | body[at + 1];
    at += 2;
    if (at + length > body.size()) return false;
    if (out) {
      out->assign(body.begin() + static_cast<std::ptrdiff_t>(at), body.begin() + static_cast<std::ptrdiff_t>(at + length));
      while (!out->empty() && out->back() == '\0') out->pop_back();
    }
    at += length;
    return true;
  };
  std::string password;
  // The first text is only stepped over; its length is needed to find the second.
  if (!text(nullptr) || !text(&password)) return std::string();
  return password;
}

void RoomServerDouble::SetRoomScript(const RoomScript& script) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_script = script;
}

// One member as both the visitor list and the news of a newcomer carry it, so the field order here
// has to suit both.
Bytes RoomServerDouble::MemberBytes(uint32_t user, const std::string& nick, uint16_t flags) {
  OutPacket out;
  out.writeDword(user);
  out.writeString(nick.c_str(), static_cast<UINT>(nick.size()));
  out.writeWord(1);   // face
  out.writeWord(0);   // custom face
  out.writeByte(1);   // level
  out.writeWord(0);   // rank
  for (int i = 0; i < 16; ++i) out.writeByte(0);  // money, received
  out.writeByte(0);   // richer order
  out.writeWord(flags);
  return Bytes(out.getData(), out.getData() + out.getLength());
}

void RoomServerDouble::AnswerVisitors(const std::vector<Bytes>& members) {
  // The visitor list, in parts: a word of 0, the number of parts, the part's
  // number, its count of members, the members.
  const size_t total = members.size();
  // Less than one part counts as one, so an empty room still gets an answer with a count of 0.
  const int parts = m_script.visitorParts < 1 ? 1 : m_script.visitorParts;
  size_t next = 0;
  for (int part = 0; part < parts; ++part) {
    // Multiplying before dividing spreads the remainder and makes the last end equal the total:
    // seven members in three parts end at 2, 4 and 7, which gives counts of 2, 2 and 3.
    const size_t end = total * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
    OutPacket out;
    out.writeDword(0);
    out.writeWord(static_cast<WORD>(parts));
    out.writeWord(static_cast<WORD>(part));
    out.writeWord(static_cast<WORD>(end - next));
    Bytes body(out.getData(), out.getData() + out.getLength());
    for (; next < end; ++next) body.insert(body.end(), members[next].begin(), members[next].end());
    QueueNotice(259, body);
  }
}

// Runs with the lock held and with m_client set to the sender of the command. In the hosted room
// AnswerMember goes first; what it turns down gets the scripted answer below.
void RoomServerDouble::Answer(const ClientCommand& command) {
  if (m_hostedRoom != 0 && m_client.roomId == m_hostedRoom && AnswerMember(command)) return;
  switch (command.command) {
    case kCmdLogonRoom:
      if (!m_logonReply.roomPassword.empty() && LogonPassword(command.body) != m_logonReply.roomPassword) {
        QueueNotice(kCmdLogonRoom, Bytes{0x00, static_cast<uint8_t>(kResultWrongPassword)});
        break;
      }
      // Type 0 means that logons stay unanswered. The reply is copied so that one user's balance
      // doesn't end up in the stored reply for the next.
      if (m_logonReply.roomType != 0) {
        LogonReply reply = m_logonReply;
        // A user with a balance of the double's own logs on with it.
        if (auto it = m_balances.find(m_client.userId); it != m_balances.end()) {
          reply.money = it->second.money;
          reply.received = it->second.received;
        }
        QueueNotice(kCmdLogonRoom, LogonReplyBody(reply));
      }
      break;
    case 259:
      AnswerVisitors(m_script.members);
      break;
    // The reply repeats the request's command with the scripted result, high byte first. A result
    // of 0 keeps the double silent, for tests of a reply that does not come.
    case 512: case 514: case 515: case 516: case 592: case 593: case 594: case 599:
      if (m_script.replyResult != 0)
        QueueNotice(command.command, Bytes{static_cast<uint8_t>(m_script.replyResult >> 8),
                                           static_cast<uint8_t>(m_script.replyResult)});
      break;
    case 768: {  // chat text back to the room: type, source, destination, public, time, message, room, nick
      // Six bytes cover the type, the destination and the public flag; a shorter body could not be
      // taken apart below.
      if ((!m_script.echoChat && !m_chatPeer) || command.body.size() < 6) break;
      OutPacket out;
      out.writeByte(command.body[0]);
      out.writeDword(m_client.userId);
      // Destination and message are copied as they came, since they are already in wire order and
      // the message brings its own length.
      out.writeData(command.body.data() + 1, 4);
      out.writeByte(command.body[5]);
      out.writeDword(0);
      Bytes body(out.getData(), out.getData() + out.getLength());
      body.insert(body.end(), command.body.begin() + 6, command.body.end());
      body.insert(body.end(), {0x00, 0x01, 0x00});  // no sender nick
      if (m_script.echoChat) QueueNotice(768, body);
      // Only noted here: handing it over needs the peer's lock, which must not be taken while this
      // one is held. PassRelays does it.
      if (m_chatPeer) m_relays.emplace_back(768, body);
      break;
    }
    case 769:
      AnswerGift(command);
      break;
    case 772:  // a broadcast reaches every member, its sender too, in the same fields
      QueueNotice(1794, command.body);
      if (m_chatPeer) m_relays.emplace_back(1794, command.body);
      break;
    default:
      break;
  }
}

// 0 turns hosting off. Members, slots and queue start empty, while known users, their queued
// notices and balances stay.
void RoomServerDouble::HostRoom(uint32_t roomId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hostedRoom = roomId;
  m_members.clear();
  m_micSlots.clear();
  m_micQueue.clear();
}

std::vector<uint32_t> RoomServerDouble::RoomMembers() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<uint32_t> out;
  for (const Member& member : m_members) out.push_back(member.user);
  return out;
}

// 0 marks a free slot. The list is empty until someone first asks for a slot.
std::vector<uint32_t> RoomServerDouble::MicSlots() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_micSlots;
}

std::vector<uint32_t> RoomServerDouble::MicQueue() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::vector<uint32_t>(m_micQueue.begin(), m_micQueue.end());
}

// Takes no lock, as its callers hold it and the mutex can't be taken twice by one thread.
bool RoomServerDouble::IsMember(uint32_t user) const {
  for (const Member& member : m_members)
    if (member.user == user) return true;
  return false;
}

// In the hosted room an unset result means success, 1, unlike in Answer, where it means no reply.
uint16_t RoomServerDouble::ReplyResult() const { return m_script.replyResult != 0 ? m_script.replyResult : 1; }

// Queues the notice for each member but `except`. Every member has an acknowledgement queue of his
// own, so a slow one doesn't hold up the others.
void RoomServerDouble::QueueToMembers(uint16_t command, const Bytes& body, uint32_t except) {
  for (const Member& member : m_members) {
    if (member.user == except) continue;
    auto it = m_peers.find(member.user);
    if (it != m_peers.end()) QueueNoticeTo(it->second, command, body);
  }
}

// True means that the command is dealt with, even if nothing was sent; false hands it on to the
// scripted answers. A logon with a wrong password takes that way and gets its result 12 from
// Answer.
bool RoomServerDouble::AnswerMember(const ClientCommand& command) {
  const uint32_t user = m_client.userId;
  const auto word = [](uint16_t v) { return Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; };
  switch (command.command) {
    case kCmdLogonRoom: {
      if (m_logonReply.roomType == 0) return false;
      const std::string second = LogonPassword(command.body);
      if (!m_logonReply.roomPassword.empty() && second != m_logonReply.roomPassword) return false;
      // In a locked room the second text is the password: never shown to anyone.
      std::string nick = m_logonReply.roomPassword.empty() ? second : std::string();
      // An open room without a nick in the logon shows the user number in decimal, and so does
      // every locked room.
      if (nick.empty()) nick = std::to_string(user);
      LogonReply reply = m_logonReply;
      reply.ownName = nick;
      if (auto it = m_balances.find(user); it != m_balances.end()) {
        reply.money = it->second.money;
        reply.received = it->second.received;
      }
      QueueNotice(kCmdLogonRoom, LogonReplyBody(reply));
      // A member logging on again (a new open without a log-out) is no news.
      for (Member& member : m_members) {
        if (member.user == user) {
          member.nick = nick;
          return true;
        }
      }
      // The others hear of the newcomer before he joins the list, and he learns who is there by
      // asking for the visitor list.
      QueueToMembers(1024, MemberBytes(user, nick), user);
      m_members.push_back(Member{user, nick});
      return true;
    }
    case 257:
      // Harmless for someone who is not a member, as LeaveRoom then returns at once.
      LeaveRoom(user);
      return true;
    case 259: {
      // Someone outside the room gets the scripted list instead of the real one.
      if (!IsMember(user)) return false;
      std::vector<Bytes> members;
      for (const Member& member : m_members) members.push_back(MemberBytes(member.user, member.nick));
      AnswerVisitors(members);
      return true;
    }
    case 592:
      if (m_logonReply.roomType == 0 || !IsMember(user)) return false;
      // Queued before JoinMic so that the asker reads the reply ahead of the news of his slot or
      // place in the queue. An empty body asks for any slot.
      QueueNotice(592, word(ReplyResult()));
      JoinMic(user, command.body.empty() ? 0 : command.body[0]);
      return true;
    case 593:
      if (m_logonReply.roomType != 2 || !IsMember(user)) return false;
      // The reply before the news, so that the own slot is let go first.
      QueueNotice(593, word(ReplyResult()));
      LeaveMic(user);
      return true;
    case 598: {
      if (!IsMember(user)) return false;
      // The waiting users in their order, closed by a 0; an empty queue is answered with the 0
      // alone.
      OutPacket out;
      for (uint32_t waiting : m_micQueue) out.writeDword(waiting);
      out.writeDword(0);
      QueueNotice(598, Bytes(out.getData(), out.getData() + out.getLength()));
      return true;
    }
    case 768:
      if (!IsMember(user)) return true;  // nobody hears a stranger
      RelayMemberChat(command);
      return true;
    default:
      return false;
  }
}

void RoomServerDouble::RelayMemberChat(const ClientCommand& command) {
  // Sent: type, destination, public, message and, in a room of type 2, the
  // source room. Received: type, source, destination, public, time, message
  // and, in a room of type 2, the source room and the sender's nick.
  const Bytes& in = command.body;
  size_t at = 0;
  // Reading past the end gives 0, so a body without a source room yields room 0. The message has
  // its own length check because a short text must not be filled up.
  const auto byte = [&]() -> uint8_t { return at < in.size() ? in[at++] : 0; };
  const auto dword = [&]() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
  };
  const uint8_t type = byte();
  const uint32_t destination = dword();
  const uint8_t isPublic = byte();
  if (at + 2 > in.size()) return;
  const size_t length = (static_cast<size_t>(in[at]) << 8) | in[at + 1];
  if (at + 2 + length > in.size()) return;  // a text running past the datagram: not relayed
  std::string message(in.begin() + static_cast<std::ptrdiff_t>(at + 2),
                      in.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
  // Cuts at the first NUL, which also drops the closing one that the length counts.
  message.resize(strnlen(message.c_str(), message.size()));
  at += 2 + length;
  const uint32_t sourceRoom = dword();

  const uint32_t sender = m_client.userId;
  std::string nick;
  for (const Member& member : m_members)
    if (member.user == sender) nick = member.nick;
  OutPacket out;
  out.writeByte(type);
  out.writeDword(sender);
  out.writeDword(destination);
  out.writeByte(isPublic);
  out.writeDword(static_cast<DWORD>(std::time(nullptr)));
  out.writeString(message.c_str(), static_cast<UINT>(message.size()));
  if (m_logonReply.roomType == 2) {
    out.writeDword(sourceRoom);
    out.writeString(nick.c_str(), static_cast<UINT>(nick.size()));
  }
  const Bytes body(out.getData(), out.getData() + out.getLength());

  // Private needs both a cleared public flag and an addressee; with destination 0 the text goes to
  // all. A member has always been heard from before, so m_peers already has his entry.
  if (isPublic == 0 && destination != 0) {
    // Private: the addressee alone hears it.
    if (IsMember(destination) && destination != sender) QueueNoticeTo(m_peers[destination], 768, body);
  } else {
    QueueToMembers(768, body, sender);
  }
  // The sender's own text comes back to him only with echoChat, be it public or private.
  if (m_script.echoChat) QueueNotice(768, body);
  if (m_chatPeer) m_relays.emplace_back(768, body);
}

void RoomServerDouble::JoinMic(uint32_t user, uint8_t wanted) {
  // Sized once, with one slot at the least. A later change of maxMics has no effect until HostRoom
  // empties the list.
  if (m_micSlots.empty()) m_micSlots.assign(m_logonReply.maxMics < 1 ? 1 : m_logonReply.maxMics, 0);
  // Whoever already holds a slot or waits is left as he is and no news goes out, so a user is
  // never in both lists or twice in one.
  for (uint32_t holder : m_micSlots)
    if (holder == user) return;
  for (uint32_t waiting : m_micQueue)
    if (waiting == user) return;
  // A slot number names its slot; 0 (or one the room has not) asks for any.
  size_t slot = m_micSlots.size();
  // The list's size stands for "none found". With three slots and slot 2 taken, asking for 2 leads
  // to the queue even if 1 and 3 are free, while 0 or 9 gets the first free slot.
  if (wanted >= 1 && wanted <= m_micSlots.size()) {
    if (m_micSlots[wanted - 1] == 0) slot = wanted - 1;
  } else {
    for (size_t i = 0; i < m_micSlots.size() && slot == m_micSlots.size(); ++i)
      if (m_micSlots[i] == 0) slot = i;
  }
  if (slot == m_micSlots.size()) {
    // The members are told of the waiting user with 1283; a slot taken is told with 1280 below.
    m_micQueue.push_back(user);
    OutPacket out;
    out.writeDword(user);
    QueueToMembers(1283, Bytes(out.getData(), out.getData() + out.getLength()));
    return;
  }
  m_micSlots[slot] = user;
  OutPacket out;
  out.writeDword(user);
  // Slots count from 1 on the wire, since 0 means "any" in a request: index 0 is sent as 1.
  out.writeByte(static_cast<BYTE>(slot + 1));
  out.writeWord(kMicSeconds);
  out.writeDword(user);  // he took it himself
  QueueToMembers(1280, Bytes(out.getData(), out.getData() + out.getLength()));
}

// Gives up a place in the queue or a slot, whichever the user has, and tells the members. False
// when he had neither.
bool RoomServerDouble::LeaveMic(uint32_t user) {
  const auto userBytes = [](uint32_t who) {
    OutPacket out;
    out.writeDword(who);
    return Bytes(out.getData(), out.getData() + out.getLength());
  };
  for (auto it = m_micQueue.begin(); it != m_micQueue.end(); ++it) {
    if (*it != user) continue;
    // The erase makes the iterator invalid, so the loop must be left right after it.
    m_micQueue.erase(it);
    QueueToMembers(1284, userBytes(user));
    return true;
  }
  for (size_t slot = 0; slot < m_micSlots.size(); ++slot) {
    if (m_micSlots[slot] != user) continue;
    m_micSlots[slot] = 0;
    OutPacket out;
    out.writeDword(user);
    out.writeDword(user);  // he let it go himself
    QueueToMembers(1281, Bytes(out.getData(), out.getData() + out.getLength()));
    // The first in the queue takes the freed slot.
    if (!m_micQueue.empty()) {
      // He gets whichever slot came free, also when he had asked for another. His leaving the
      // queue (1284) is told before his taking the slot (1280), so no member sees him in both.
      const uint32_t next = m_micQueue.front();
      m_micQueue.pop_front();
      QueueToMembers(1284, userBytes(next));
      m_micSlots[slot] = next;
      OutPacket join;
      join.writeDword(next);
      join.writeByte(static_cast<BYTE>(slot + 1));
      join.writeWord(kMicSeconds);
      join.writeDword(next);
      QueueToMembers(1280, Bytes(join.getData(), join.getData() + join.getLength()));
    }
    return true;
  }
  return false;
}

void RoomServerDouble::LeaveRoom(uint32_t user) {
  if (!IsMember(user)) return;
  // Whatever he held or waited for goes to the others first.
  LeaveMic(user);
  // Removed only after LeaveMic, and before the 1025 below, so that he is not told of his own
  // leaving.
  m_members.erase(std::remove_if(m_members.begin(), m_members.end(),
                                 [user](const Member& member) { return member.user == user; }),
                  m_members.end());
  // His channel is closed: notices left for it would never be acknowledged.
  if (auto it = m_peers.find(user); it != m_peers.end()) it->second.notices.clear();
  OutPacket out;
  out.writeDword(user);
  QueueToMembers(1025, Bytes(out.getData(), out.getData() + out.getLength()));
}

void RoomServerDouble::AnswerGift(const ClientCommand& command) {
  // Receiver, gift and count, big-endian.
  if (command.body.size() < 12) return;
  const auto be32 = [&command](size_t at) {
    return (static_cast<uint32_t>(command.body[at]) << 24) | (static_cast<uint32_t>(command.body[at + 1]) << 16) |
           (static_cast<uint32_t>(command.body[at + 2]) << 8) | command.body[at + 3];
  };
  const uint32_t sender = m_client.userId;
  const uint32_t receiver = be32(0);
  const uint32_t gift = be32(4);
  const uint32_t count = be32(8);
  // The price has 64 bits, so the product isn't cut to 32. Two of gift 1000001 cost 2000 and add
  // 1400 to the receiver's total. An unknown gift and a count of 0 both come to 0.
  const uint64_t cost = GiftPrice(gift) * count;
  // What is no gift, or more than the sender has, is not given: no notice.
  if (cost == 0) return;
  Balances& from = m_balances[sender];
  // A sender without a balance has just been given one of 0, and is refused here like any other
  // who has too little.
  if (from.money < cost) return;
  from.money -= cost;
  // The receiver's gift money grows by 70 per cent of the gift's value.
  m_balances[receiver].received += cost * 7 / 10;

  OutPacket out;
  out.writeDword(sender);
  out.writeDword(receiver);
  out.writeDword(gift);
  out.writeDword(count);
  const Bytes common(out.getData(), out.getData() + out.getLength());
  const uint32_t room = m_client.roomId;
  for (uint32_t user : m_order) {
    Peer& peer = m_peers[user];
    // Reaches each user whose latest datagram named this room, member or not, so gifts work
    // without a hosted room.
    if (peer.info.roomId != room) continue;
    Bytes body = common;
    // Sender and receiver get 32 bytes, the others 16; nobody is sent another user's balance. Both
    // amounts were changed above, so these are the new values.
    if (user == sender || user == receiver) {
      // Their own balances, as the raw 8 bytes of each value.
      const Balances& own = m_balances[user];
      for (uint64_t v : {own.money, own.received})
        for (int i = 0; i < 8; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    QueueNoticeTo(peer, 1792, body);
  }
}

// For the user whose command is being answered.
void RoomServerDouble::QueueNotice(uint16_t command, const Bytes& body) {
  auto it = m_peers.find(m_client.userId);
  if (it != m_peers.end()) QueueNoticeTo(it->second, command, body);
}

uint16_t RoomServerDouble::QueueNoticeTo(Peer& peer, uint16_t command, const Bytes& body) {
  ++peer.nextNotice;
  // After 65535 the number wraps to 0, which is skipped because an acknowledgement of 0 is the
  // client's hello.
  if (peer.nextNotice == 0) peer.nextNotice = 1;
  Notice notice;
  notice.sequence = peer.nextNotice;
  // The head is built now, with the session of this moment. That is why a change of session has to
  // throw queued notices away.
  notice.bytes = HeaderFor(peer.info, command, notice.sequence, 0);
  notice.bytes.insert(notice.bytes.end(), body.begin(), body.end());
  peer.notices.push_back(std::move(notice));
  return peer.nextNotice;
}

Bytes RoomServerDouble::Header(uint16_t command, uint16_t sequence, uint16_t ack) const {
  return HeaderFor(m_client, command, sequence, ack);
}

Bytes RoomServerDouble::HeaderFor(const ClientInfo& to, uint16_t command, uint16_t sequence, uint16_t ack) {
  RoomPacketHead head;
  head.version = to.version;
  head.roomId = to.roomId;
  head.userId = to.userId;
  head.session = to.session;
  head.command = command;
  head.sequence = sequence;
  head.ackSequence = ack;
  OutPacket out;
  head.Write(out);
  return Bytes(out.getData(), out.getData() + out.getLength());
}

// Sends nothing itself but puts the datagram on m_outgoing for Flush. Without `to` it goes to the
// client heard from last.
void RoomServerDouble::Emit(const Bytes& datagram, const sockaddr_in* to) {
  std::uniform_int_distribution<int> percent(0, 99);
  // The draw is 0 to 99, so 0 per cent drops nothing and 100 drops everything.
  if (percent(m_random) < m_switches.dropPercent) return;
  const int copies = percent(m_random) < m_switches.duplicatePercent ? 2 : 1;
  // One delay for all keeps m_outgoing sorted by due time, which Flush relies on when it looks at
  // the front only.
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_switches.delayMs);
  for (int i = 0; i < copies; ++i) m_outgoing.push_back(Outgoing{due, datagram, to ? *to : m_client.address});
}

void RoomServerDouble::Handle(const uint8_t* data, int n, const sockaddr_in& from) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastActivity = std::chrono::steady_clock::now();
  // Recorded before the length check, so that tests see malformed datagrams too.
  m_datagrams.emplace_back(data, data + n);
  if (n < kHeaderSize) return;

  UdpInPacket packet;
  packet.setData(data, static_cast<WORD>(n));
  const RoomPacketHead head = RoomPacketHead::From(packet);
  const uint32_t session = head.session;
  const uint16_t command = head.command;
  const uint16_t sequence = head.sequence;
  const uint16_t ack = head.ackSequence;

  // Each user is a client of its own.
  auto found = m_peers.find(head.userId);
  if (found == m_peers.end()) {
    // The first datagram of a user makes his entry, whatever its command, so a hello is enough to
    // be known.
    found = m_peers.emplace(head.userId, Peer{}).first;
    m_order.push_back(head.userId);
    found->second.info.session = session;
  } else if (session != found->second.info.session) {
    // A new session is a new open of the client's channel: forget its
    // numbers. Notices still queued for the old session would never be
    // acknowledged.
    std::fill(found->second.seen.begin(), found->second.seen.end(), 0);
    found->second.notices.clear();
  }
  Peer& peer = found->second;
  m_hasClient = true;
  // Refreshed on each datagram, so answers follow a client that goes on from another port or in
  // another room.
  peer.info.address = from;
  peer.info.version = head.version;
  peer.info.roomId = head.roomId;
  peer.info.userId = head.userId;
  peer.info.session = session;
  // A copy for the answering helpers, which take m_client as the one they are talking to.
  m_client = peer.info;

  if (command == kCmdAck) {
    // Sequence 0 is the client's hello; anything else acknowledges a notice.
    if (ack != 0 && !peer.notices.empty() && peer.notices.front().sent && peer.notices.front().sequence == ack) {
      // Only the front notice, once sent, can be acknowledged; late or repeated numbers are
      // ignored. Removing it lets Flush go on to the next.
      m_acked.push_back(ack);
      peer.notices.pop_front();
    }
    return;
  }
  // Sequence 0 can't be acknowledged or told from a repeat, so such a command is not taken.
  if (sequence == 0) return;

  if (command == kCmdKeepAlive) {
    if (m_switches.answerKeepAlive) Emit(Header(kCmdKeepAlive, 0, sequence));
  } else if (m_switches.acknowledge) {
    Emit(Header(kCmdAck, 0, sequence));
  }
  // Comes after the acknowledgement on purpose: a repeat means that the first one may have been
  // lost, so it is sent again, but the command is recorded and answered only once.
  if (peer.seen[sequence]) return;
  peer.seen[sequence] = 1;
  m_commands.push_back(ClientCommand{command, sequence, Bytes(data + kHeaderSize, data + n)});
  // Answer gets a reference into m_commands, so nothing it calls may add to that vector.
  Answer(m_commands.back());
}

// Does all timed sending: first the notices due for sending or resending, then the datagrams whose
// delay is over.
void RoomServerDouble::Flush() {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto now = std::chrono::steady_clock::now();
  for (auto& [user, peer] : m_peers) {
    if (peer.notices.empty()) continue;
    // One notice at a time for each user, so a lost one holds back those behind it and the order
    // is kept.
    Notice& notice = peer.notices.front();
    if (!notice.sent || now >= notice.nextSend) {
      notice.sent = true;
      // Resending has no limit; it ends with the acknowledgement, a new session or the user's
      // leaving the room. Each try passes through Emit and may be dropped or doubled anew.
      notice.nextSend = now + std::chrono::milliseconds(m_switches.noticeResendMs);
      Emit(notice.bytes, &peer.info.address);
    }
  }
  while (!m_outgoing.empty() && m_outgoing.front().due <= now) {
    const Outgoing& outgoing = m_outgoing.front();
    net::sendto(m_socket, reinterpret_cast<const char*>(outgoing.bytes.data()), static_cast<int>(outgoing.bytes.size()),
                0, reinterpret_cast<const sockaddr*>(&outgoing.to), sizeof(outgoing.to));
    m_outgoing.pop_front();
  }
}

// The peer isn't owned: it has to outlive this link or be replaced by nullptr first. Texts noted
// but not yet passed on are then discarded.
void RoomServerDouble::RelayChatTo(RoomServerDouble* peer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_chatPeer = peer;
}

void RoomServerDouble::PassRelays() {
  RoomServerDouble* peer = nullptr;
  std::vector<std::pair<uint16_t, Bytes>> relays;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    peer = m_chatPeer;
    // The swap takes the waiting texts out under the lock, so each is passed on once.
    relays.swap(m_relays);
  }
  // Outside the own lock: the peer takes its own.
  if (peer) {
    // Two doubles may relay to each other: with both locks held at once they could block one
    // another. SendNotice notes no relay, so a text doesn't bounce back. A peer without a client
    // drops it.
    for (const auto& [command, body] : relays) peer->SendNotice(command, body);
  }
}

void RoomServerDouble::Loop() {
  uint8_t buffer[2048];
  while (true) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_running) break;
    }
    // The wait is kept short because PassRelays and Flush run after it even when nothing came;
    // otherwise resends and delayed datagrams would stand still on a quiet socket.
    const int ready = net::WaitReadable(m_socket, 5);
    if (ready < 0) break;
    if (ready > 0) {
      sockaddr_in from{};
      int fromLength = sizeof(from);
      const int n = net::recvfrom(m_socket, reinterpret_cast<char*>(buffer), sizeof(buffer), 0,
                                  reinterpret_cast<sockaddr*>(&from), &fromLength);
      // One datagram a turn, handled in full before the sending below, so an acknowledgement just
      // read already frees the next notice.
      if (n > 0) Handle(buffer, n, from);
    }
    PassRelays();
    Flush();
  }
}

}  // namespace roomserver
