/*
 * Answers the lobby's login and its item list and online count requests on the connections
 * FrameServer reads, and keeps the rooms, matches, friend parts and activity parts that are sent
 * after a good login. A connection whose login succeeded is remembered by id in m_loggedIn, which
 * the online count and RoomOf read and OnGone trims. The setters take m_mutex themselves while the
 * hooks already run under it, so a hook must not call a setter. What a setter changes reaches a
 * lobby at its next login or item list request; lobbies already logged in are not told.
 */
#include "testing/gameserver/MainServerDouble.h"

#include <algorithm>
#include <utility>

#include "include/tavolex/MessageIds.h"
#include "testing/gameserver/RoomServerDouble.h"

namespace gameserver {

namespace {

constexpr uint8_t kLoginOk = 0;
constexpr uint8_t kLoginWrongPassword = 2;
constexpr size_t kPasswordField = 32;

void PutAddress(Bytes& b, size_t offset, uint32_t hostOrder) {
  // Network order: the most significant byte first.
  for (int i = 0; i < 4; ++i) b[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(hostOrder >> (24 - 8 * i));
}

}  // namespace

Bytes RoomEntry(const RoomListing& r) {
  Bytes e(58, 0);
  PutU8(e, 0, r.gameId);
  PutU8(e, 1, r.roomId);
  // High byte first, unlike the little-endian u16 fields below: port 5100 (0x13EC) becomes 13 EC.
  e[2] = static_cast<uint8_t>(r.port >> 8);
  e[3] = static_cast<uint8_t>(r.port);
  PutAddress(e, 4, r.address1);
  PutAddress(e, 8, r.address2);
  PutU8(e, 12, r.kind);
  PutU8(e, 13, r.kind2);
  PutU16(e, 14, r.players);
  PutU16(e, 16, r.requiredVersion);
  PutText(e, 18, r.name, 40);
  return e;
}

MainServerDouble::MainServerDouble(std::shared_ptr<AccountStore> accounts) : m_accounts(std::move(accounts)) {
  // Between friends: each request reaches the user named at offset 4, who
  // finds the sender there instead. The state notice keeps an unused u32
  // before the code.
  for (const auto& [request, notice] : {std::pair{MSG_CS_FRIEND_CHAT, MSG_CS_FRIEND_CHAT_ACK},
                                        std::pair{MSG_CS_AV_SIGNAL, MSG_CS_AV_SIGNAL_ACK},
                                        std::pair{MSG_CS_VIDEO_INVITE, MSG_CS_VIDEO_INVITE_ACK},
                                        std::pair{MSG_CS_VIDEO_INVITE_REPLY, MSG_CS_VIDEO_INVITE_REPLY_ACK}})
    AddRelay({request, notice, RelayTarget::UinAt4, RelayStamp::UinOverwrite, {}, false});
  AddRelay({MSG_CS_AV_STATE, MSG_CS_AV_STATE_ACK, RelayTarget::UinAt4, RelayStamp::UinOverwriteZero, {}, false});
}

MainServerDouble::~MainServerDouble() { Stop(); }

void MainServerDouble::AddRoom(const RoomListing& room) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_rooms.push_back(Room{room, nullptr});
}

// The configuration is copied once, here; port, first address and player count keep their defaults
// until ListingOf asks the double.
void MainServerDouble::AddRoom(RoomServerDouble& room) {
  const RoomConfig& c = room.Config();
  RoomListing l;
  l.gameId = c.gameId;
  l.roomId = c.roomId;
  l.kind = c.listKind;
  l.kind2 = c.listKind2;
  l.requiredVersion = c.requiredVersion;
  l.name = c.name;
  l.matchId = c.matchId;
  l.address2 = c.secondAddress;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_rooms.push_back(Room{l, &room});
}

void MainServerDouble::SetFriendListParts(const std::vector<Bytes>& bodies) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_friendParts = bodies;
}

void MainServerDouble::SetFriendListPartsOf(uint32_t uin, const std::vector<Bytes>& bodies) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_friendPartsOf[uin] = bodies;
}

void MainServerDouble::SetActivityParts(const std::vector<Bytes>& bodies) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_activityParts = bodies;
}

void MainServerDouble::SetItemList(const std::vector<Bytes>& bodies) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_itemList = bodies;
}

void MainServerDouble::AddMatch(uint32_t matchId, const std::string& name) {
  // The 46-byte match record follows the previous match id: its id, a byte
  // the lobby does not read, the name in 40 bytes, another such byte.
  Bytes m = Blank(MSG_CS_ROOM_CHANGED, 54);
  PutU32(m, 4, matchId);
  PutU32(m, 8, matchId);
  // Cutting the name at 39 bytes keeps a terminating zero in the 40-byte field.
  PutText(m, 13, name.substr(0, 39), 40);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_matches.push_back(m);
}

size_t MainServerDouble::LoggedIn() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_loggedIn.size();
}

uint32_t MainServerDouble::NamedUser(const Frame& frame) const {
  return frame.id == MSG_CS_LOGIN ? GetU32(frame.bytes, 4) : 0;
}

// Fills in a copy: a room added as a plain listing keeps the numbers it was given, while a room
// double is asked anew at each login.
RoomListing MainServerDouble::ListingOf(const Room& room) {
  RoomListing l = room.listing;
  if (room.double_) {
    // The room double's own lock is taken under this one's; it never takes
    // this one, so the order is fixed.
    l.port = room.double_->Port();
    l.address1 = room.double_->Address();
    l.players = static_cast<uint16_t>(room.double_->PlayerCount());
  }
  return l;
}

void MainServerDouble::OnFrame(Conn& conn, const Frame& f) {
  if (f.id == MSG_CS_LOGIN) {
    Login(conn, f);
    return;
  }
  if (f.id == MSG_CS_ITEM_LIST) {
    for (const Bytes& body : m_itemList) Send(conn, Message(MSG_CS_ITEM_LIST_ACK, body));
    return;
  }
  if (f.id == MSG_CS_ONLINE_COUNT) {
    Bytes m = Blank(MSG_CS_ONLINE_COUNT_ACK, 8);
    PutU32(m, 4, static_cast<uint32_t>(m_loggedIn.size()));
    Send(conn, m);
  }
}

void MainServerDouble::Login(Conn& conn, const Frame& f) {
  // The password is read up to byte 48 without further checks, so a message of another size gets
  // no answer and its connection is closed.
  if (f.size != kLoginSize) {
    CloseAfterSend(conn);
    return;
  }
  const uint32_t uin = GetU32(f.bytes, 4);
  // The password field is zero-filled, without a terminator when full.
  std::string password(f.bytes.begin() + 17, f.bytes.begin() + 17 + kPasswordField);
  // Assigning from c_str() cuts the string at its first zero byte, so the padding takes no part in
  // the comparison.
  password = password.c_str();
  const std::optional<Account> account = m_accounts->Find(uin);
  // The stored password is cut to the field's 32 bytes too; a longer one could otherwise never
  // match what fits in the request.
  const bool proven = account && account->password.substr(0, kPasswordField) == password;
  // An unknown user and a bad password end with this same code; TakeLoginResult is asked only once
  // the password is proven.
  uint8_t result = kLoginWrongPassword;
  if (proven) m_accounts->TakeLoginResult(uin, result);
  Bytes ack = Blank(MSG_CS_LOGIN_ACK, kLoginAckSize);
  PutU32(ack, 4, account ? account->regional : 0);
  PutU8(ack, 8, result);
  if (result != kLoginOk) {
    Send(conn, ack);
    // A wrong password proves nothing: pushes and relays for that user skip
    // this connection.
    if (!proven) conn.uin = 0;
    return;
  }
  Bytes record = WireRecord(*account);
  record.resize(kLoginRecordSize);
  PutBytes(ack, 9, record);
  PutBytes(ack, 85, account->settings);
  // The key fills the last four of the 120 bytes. The room double later compares the key in its
  // own login request with the one issued here.
  PutU32(ack, 116, m_accounts->IssueKey(uin));
  Send(conn, ack);
  // A second login on the same connection must not count twice.
  if (std::find(m_loggedIn.begin(), m_loggedIn.end(), conn.id) == m_loggedIn.end()) m_loggedIn.push_back(conn.id);

  for (const Bytes& m : m_matches) Send(conn, m);
  // One snapshot serves both loops below, so the counts sent after the list agree with the player
  // numbers inside it.
  std::vector<RoomListing> listings;
  for (const Room& room : m_rooms) listings.push_back(ListingOf(room));
  for (const RoomListing& l : listings) {
    const Bytes entry = RoomEntry(l);
    if (l.matchId == 0) {
      Send(conn, Message(MSG_CS_ROOM_LIST, entry));
    } else {
      Bytes body = entry;
      // Writing at the entry's end grows the body from 58 to 62 bytes, 66 with the header.
      PutU32(body, entry.size(), l.matchId);
      Send(conn, Message(MSG_CS_ROOM_LIST_EX, body));
    }
  }
  for (const RoomListing& l : listings) {
    Bytes m = Blank(MSG_CS_ROOM_COUNT, 8);
    PutU8(m, 4, l.gameId);
    PutU8(m, 5, l.roomId);
    PutU16(m, 6, l.players);
    Send(conn, m);
  }
  // A user's own list replaces the shared one even when it is empty; then no friend part is sent.
  const auto own = m_friendPartsOf.find(uin);
  for (const Bytes& body : own != m_friendPartsOf.end() ? own->second : m_friendParts)
    Send(conn, Message(MSG_CS_FRIEND_LIST_PARTS, body));
  for (const Bytes& body : m_activityParts) Send(conn, Message(MSG_CS_ACTIVITY_LIST, body));
}

void MainServerDouble::OnGone(Conn& conn) {
  m_loggedIn.erase(std::remove(m_loggedIn.begin(), m_loggedIn.end(), conn.id), m_loggedIn.end());
}

// Narrower than the base class's room: a connection that named a user without a successful login
// is left out, and FindConn drops those already closing.
std::vector<FrameServer::Conn*> MainServerDouble::RoomOf(Conn& /*sender*/) {
  std::vector<Conn*> out;
  for (int id : m_loggedIn)
    if (Conn* c = FindConn(id)) out.push_back(c);
  return out;
}

}  // namespace gameserver
