/*
 * Runs one game room over FrameServer's connections: login with the key the main server issued,
 * the player and desk lists, sitting, watching, getting ready, and starting and ending games.
 * m_players holds who is in the room and m_order their order of entry; both must name the same
 * users. PlayerOf leads from a connection to its player, the handler changes that player or the
 * desk, and SendToRoom announces it to those who have a connection. m_mutex guards players and
 * desks, m_seatsMutex the desk seat links. A player must log in before sitting and sit before
 * getting ready; requests out of that order are ignored.
 */
#include "testing/gameserver/RoomServerDouble.h"

#include <algorithm>

#include "include/tavolex/MessageIds.h"
#include "testing/gameserver/DeskSeatLink.h"

namespace gameserver {

namespace {

// Refusals of a sit request, as the lobby's desk view shows them.
constexpr uint8_t kSitWrongPassword = 1;
// Also the answer for a chair at a desk that does not exist.
constexpr uint8_t kSitChairTaken = 7;
constexpr uint8_t kSitWatchEmpty = 8;
constexpr uint8_t kSitGameRunning = 9;
// A room login that cannot be matched to an issued key.
constexpr uint8_t kLoginRefused = 7;
// A second room login on the same connection, or one in the name of a
// virtual player.
constexpr uint8_t kLoginAlreadyHere = 4;

// These two values go out in MSG_RS_DESK_GAME_STATE; the desk list marks a running game with 1 and
// any other desk with 0.
constexpr uint8_t kDeskStarted = 2;
constexpr uint8_t kDeskEnded = 3;
constexpr size_t kPasswordSize = 16;
constexpr size_t kDeskEntryWide = 50;
constexpr size_t kMaxChairs = 6;

// Text of `width` bytes or more is cut and leaves no terminating zero.
Bytes TextData(const std::string& text, size_t width) {
  Bytes data;
  PutText(data, 0, text, width);
  return data;
}

}  // namespace

// The data is 41 bytes, the game id and then the name in 40; Login copies it into its answer from
// offset 8.
LoginFailure LoginFailure::InRoomElsewhere(uint8_t gameId, const std::string& roomName) {
  LoginFailure f;
  f.result = 5;
  PutU8(f.data, 0, gameId);
  PutText(f.data, 1, roomName, 40);
  return f;
}

// Opening from 8:30 to 22:00 gives the four data bytes 08 1E 16 00.
LoginFailure LoginFailure::Hours(uint8_t result, uint8_t openHour, uint8_t openMinute, uint8_t closeHour,
                                 uint8_t closeMinute) {
  LoginFailure f;
  f.result = result;
  f.data = {openHour, openMinute, closeHour, closeMinute};
  return f;
}

LoginFailure LoginFailure::Area(uint8_t result, const std::string& area) {
  LoginFailure f;
  f.result = result;
  f.data = TextData(area, 40);
  return f;
}

LoginFailure LoginFailure::SignUpAddress(const std::string& address) {
  LoginFailure f;
  f.result = 18;
  f.data = TextData(address, 30);
  return f;
}

RoomServerDouble::RoomServerDouble(std::shared_ptr<AccountStore> accounts, const RoomConfig& config)
    : m_accounts(std::move(accounts)), m_config([&] {
        RoomConfig c = config;
        // Chair numbers are divided by this count to find the desk, so it must not be 0.
        if (c.chairs == 0) c.chairs = 1;
        if (c.chairs > kMaxChairs) c.chairs = kMaxChairs;
        // With a part size of 0, SendPlayerList would never advance and loop forever.
        if (c.partSize == 0) c.partSize = 1;
        // A list part has 8 bytes before its records, so 65527 bytes of them just reach the 65535
        // a 16-bit size can state.
        if (c.partSize > kMaxMessage - 8) c.partSize = kMaxMessage - 8;
        return c;
      }()),
      m_desks(m_config.desks) {
  // The sample dice game's move: every player at the desk, the mover
  // included, sees which chair threw what.
  AddRelay({kDiceMove, kDiceMoveNotice, RelayTarget::DeskWithSender, RelayStamp::DeskChairInsert, {}, false});
  // A table game's chat line goes to the others at the desk with its
  // speaker's uin before the text.
  AddRelay({MSG_RS_GAME_CHAT, MSG_RS_GAME_MESSAGE, RelayTarget::DeskWithoutSender, RelayStamp::UinInsert, {}, false});
  // A game's ready: the whole desk hears which of its chairs is ready.
  AddRelay({MSG_RS_GAME_READY, MSG_RS_GAME_READY_NOTICE, RelayTarget::DeskWithSender, RelayStamp::DeskChairInsert,
            {}, false});
  // An audio/video signal goes to the player it names, who learns whom it
  // comes from.
  AddRelay({MSG_RS_GAME_AV_SIGNAL, MSG_RS_GAME_AV_SIGNAL_NOTICE, RelayTarget::UinAt4, RelayStamp::UinOverwrite, {},
            false});
}

RoomServerDouble::~RoomServerDouble() { Stop(); }

// The links are closed under m_seatsMutex alone, and that lock is released before the server's
// thread is stopped.
void RoomServerDouble::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_seatsMutex);
    for (auto& [uin, seat] : m_seats) seat->Close();
  }
  FrameServer::Stop();
}

// Opens a link that connects to this room as an ordinary client for the player. m_mutex is held
// for the first checks only: the server's thread needs it to accept and serve that very
// connection. False when the server has no port, the chair or user is unusable or already taken,
// or the link does not open.
bool RoomServerDouble::SeatDeskPlayer(const DeskSeat& seat) {
  const VirtualPlayer& v = seat.player;
  if (v.uin == 0 || Port() == 0) return false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Chairs are numbered through the whole room: with 4 chairs and 10 desks, chair 39 is at desk
    // 9 and chair 40 would be at desk 10, so it is refused. The chair is tested here, not
    // reserved.
    if (v.chair == kNoChair || v.chair / m_config.chairs >= m_config.desks || SeatedAt(v.chair) ||
        m_players.count(v.uin))
      return false;
  }
  // Login refuses a user without an account, so one is made from the player's nickname and figure;
  // an existing account is left as it is.
  if (!m_accounts->Find(v.uin)) {
    Account a;
    a.uin = v.uin;
    a.name = v.nickname;
    a.nickname = v.nickname;
    for (size_t i = 0; i < 4; ++i) a.figure[i] = v.figure[i];
    m_accounts->Add(a);
  }
  // His lobby logged in to the main server, which issued his key.
  const uint32_t key = m_accounts->IssuedKey(v.uin).value_or(0) != 0 ? *m_accounts->IssuedKey(v.uin)
                                                                       : m_accounts->IssueKey(v.uin);
  std::lock_guard<std::mutex> lock(m_seatsMutex);
  if (m_seats.count(v.uin)) return false;
  auto link = std::make_unique<DeskSeatLink>(seat, m_config);
  // A link that fails to open is destroyed here and not stored, so the same user can be tried
  // again.
  if (!link->Open(Address(), Port(), key)) return false;
  m_seats[v.uin] = std::move(link);
  return true;
}

// The caller holds m_seatsMutex, and keeps it for as long as it uses the pointer.
DeskSeatLink* RoomServerDouble::SeatLink(uint32_t uin) {
  auto it = m_seats.find(uin);
  return it == m_seats.end() ? nullptr : it->second.get();
}

uint16_t RoomServerDouble::DeskSeatPort(uint32_t uin) {
  std::lock_guard<std::mutex> lock(m_seatsMutex);
  DeskSeatLink* s = SeatLink(uin);
  return s ? s->DeskPort() : 0;
}

int RoomServerDouble::DeskSeatPid(uint32_t uin) {
  std::lock_guard<std::mutex> lock(m_seatsMutex);
  DeskSeatLink* s = SeatLink(uin);
  return s ? s->Pid() : 0;
}

bool RoomServerDouble::DeskSeatConnected(uint32_t uin) {
  std::lock_guard<std::mutex> lock(m_seatsMutex);
  DeskSeatLink* s = SeatLink(uin);
  return s && s->Connected();
}

std::string RoomServerDouble::DeskSeatState(uint32_t uin) {
  std::lock_guard<std::mutex> lock(m_seatsMutex);
  DeskSeatLink* s = SeatLink(uin);
  return s ? s->State() : std::string();
}

// An unknown user gives nullopt, the same as a link whose Exit() has no value.
std::optional<int> RoomServerDouble::DeskSeatExit(uint32_t uin) {
  std::lock_guard<std::mutex> lock(m_seatsMutex);
  DeskSeatLink* s = SeatLink(uin);
  return s ? s->Exit() : std::nullopt;
}

// Puts a player without a connection into the room; he shows up in the lists of those who log in
// later, but nobody already there is told. A chair beyond the last desk leaves him standing and
// not ready.
void RoomServerDouble::AddVirtualPlayer(const VirtualPlayer& v) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Player p;
  p.uin = v.uin;
  Account a;
  a.uin = v.uin;
  a.name = v.nickname;
  a.nickname = v.nickname;
  for (size_t i = 0; i < 4; ++i) a.figure[i] = v.figure[i];
  p.record = WireRecord(a);
  p.settings = Bytes(kSettingsSize, 0);
  const bool atDesk = v.chair != kNoChair && v.chair / m_config.chairs < m_config.desks;
  p.chair = atDesk ? v.chair : kNoChair;
  p.seated = atDesk;
  p.ready = atDesk && v.ready;
  // Adding the same user again replaces his entry but keeps his place in the order, without
  // listing him twice.
  if (!m_players.count(v.uin)) m_order.push_back(v.uin);
  m_players[v.uin] = p;
}

// Login looks here before it checks account and key, and the entry stays until it is cleared, so
// each login of that user fails the same way.
void RoomServerDouble::SetLoginFailure(uint32_t uin, const LoginFailure& failure) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failures[uin] = failure;
}

void RoomServerDouble::ClearLoginFailure(uint32_t uin) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failures.erase(uin);
}

void RoomServerDouble::SetDeskPassword(uint16_t desk, const std::string& password) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A sit request carries 16 password bytes, so a longer password could not be matched. An empty
  // one opens the desk again; an unknown desk is ignored.
  if (desk < m_desks.size()) m_desks[desk].password = password.substr(0, kPasswordSize);
}

void RoomServerDouble::SetMatchEnterReply(uint32_t result, const Bytes& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_matchResult = result;
  m_matchBody = body;
}

void RoomServerDouble::SetReviveResult(uint8_t result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_reviveResult = result;
}

// Virtual players count too. MainServerDouble calls this with its own mutex held, so code holding
// this mutex must not call back into that double.
size_t RoomServerDouble::PlayerCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_players.size();
}

std::vector<uint32_t> RoomServerDouble::Entrants() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<uint32_t> out;
  for (uint32_t uin : m_order)
    if (m_players[uin].conn != 0) out.push_back(uin);
  return out;
}

// A watcher has a chair but false beside it; a user not in the room gets kNoChair and false.
std::pair<uint16_t, bool> RoomServerDouble::SeatOf(uint32_t uin) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_players.find(uin);
  if (it == m_players.end()) return {kNoChair, false};
  return {it->second.chair, it->second.seated};
}

bool RoomServerDouble::DeskPlaying(uint16_t desk) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return desk < m_desks.size() && m_desks[desk].playing;
}

void RoomServerDouble::SendEcho(int n, uint32_t uin) {
  if (n < 1 || n > 4) return;
  // The four ids must be consecutive: n = 3 sends MSG_RS_ECHO_1 + 2. m_mutex is not taken here
  // because Push and PushAll do their own locking.
  const Bytes probe = Blank(static_cast<uint16_t>(MSG_RS_ECHO_1 + n - 1), kHeaderSize);
  if (uin != 0)
    Push(uin, probe);
  else
    PushAll(probe);
}

std::vector<std::pair<uint32_t, uint16_t>> RoomServerDouble::EchoAnswers() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_echoAnswers;
}

// Players keep their chairs; the desk can start again once enough of them are ready.
void RoomServerDouble::EndGame(uint16_t desk) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (desk >= m_desks.size()) return;
  m_desks[desk].playing = false;
  // Real players press ready again for the next game; virtual ones stay as
  // they were configured.
  for (Player* p : AtDesk(desk))
    if (p->conn != 0) p->ready = false;
  Bytes m = Blank(MSG_RS_DESK_GAME_STATE, 7);
  PutU8(m, 4, static_cast<uint8_t>(desk));
  PutU8(m, 5, kDeskEnded);
  PutU8(m, 6, PasswordFlag(desk));
  SendToRoom(m);
  // This runs on the caller's thread, and queued messages leave at the end of a round of the
  // server's loop, so the loop has to be woken.
  Wake();
}

void RoomServerDouble::PushMatchNotice(uint32_t uin, uint32_t code, const std::string& text) {
  Bytes m = Blank(MSG_RS_MATCH_NOTICE, 12);
  PutU32(m, 8, code);
  m.insert(m.end(), text.begin(), text.end());
  m.push_back(0);
  // Blank wrote a size of 12; a 5-byte text and its zero make it 18. The u32 at offset 4 stays 0.
  PutU16(m, 0, static_cast<uint16_t>(m.size()));
  Push(uin, m);
}

// Match requests name their user as well, so a connection that sends one can be reached by Push
// without a room login.
uint32_t RoomServerDouble::NamedUser(const Frame& frame) const {
  switch (frame.id) {
    case MSG_RS_LOGIN:
    case MSG_RS_MATCH_ENTER:
    case MSG_RS_MATCH_ENTER_EX:
    case MSG_RS_MATCH_REVIVE:
    case MSG_RS_MATCH_REVIVE_EX:
      return GetU32(frame.bytes, 4);
    default:
      return 0;
  }
}

void RoomServerDouble::OnFrame(Conn& conn, const Frame& f) {
  switch (f.id) {
    case MSG_RS_LOGIN:
      Login(conn, f);
      return;
    case MSG_RS_SIT_CHECK:
      Sit(conn, f);
      return;
    case MSG_RS_READY:
      Ready(conn);
      return;
    case MSG_RS_STAND_UP:
    case MSG_RS_GAME_EXIT:
      // A game that leaves its table stands its player up: the room hears
      // it once, as for a stand-up.
      if (Player* p = PlayerOf(conn)) Stand(*p);
      return;
    case MSG_RS_ECHO_1_REPLY:
    case MSG_RS_ECHO_2_REPLY:
    case MSG_RS_ECHO_3_REPLY:
    case MSG_RS_ECHO_4_REPLY:
      m_echoAnswers.emplace_back(conn.uin, f.id);
      return;
    case MSG_RS_MATCH_ENTER:
    case MSG_RS_MATCH_ENTER_EX: {
      Bytes body(4);
      // The result goes first as a u32, then the scripted body. The answer's id is the request's
      // plus 0x1000, which serves both forms of the request.
      PutU32(body, 0, m_matchResult);
      body.insert(body.end(), m_matchBody.begin(), m_matchBody.end());
      Send(conn, Message(static_cast<uint16_t>(f.id + 0x1000), body));
      return;
    }
    case MSG_RS_MATCH_REVIVE:
    case MSG_RS_MATCH_REVIVE_EX:
      // Both revive paths are answered with the one revive result.
      Send(conn, Message(MSG_RS_MATCH_REVIVE_ACK, Bytes{m_reviveResult}));
      return;
    default:
      return;
  }
}

// Checks run from scripted failure to account, key and room, then to a user already here. Refusals
// go to this connection alone and carry the game id, room id and scoring unit as a success does.
void RoomServerDouble::Login(Conn& conn, const Frame& f) {
  if (f.size != kRoomLoginSize) {
    CloseAfterSend(conn);
    return;
  }
  const uint32_t uin = GetU32(f.bytes, 4);
  Bytes ack = Blank(MSG_RS_LOGIN_ACK, kRoomLoginAckSize);
  PutU8(ack, 4, m_config.gameId);
  PutU8(ack, 5, m_config.roomId);
  PutU8(ack, 6, m_config.scoringUnit);
  auto failure = m_failures.find(uin);
  if (failure != m_failures.end()) {
    PutU8(ack, 7, failure->second.result);
    Bytes data = failure->second.data;
    // Longer data is cut so that the answer keeps its fixed size.
    data.resize(std::min(data.size(), kRoomLoginAckSize - 8));
    PutBytes(ack, 8, data);
    Send(conn, ack);
    return;
  }
  const std::optional<Account> account = m_accounts->Find(uin);
  const std::optional<uint32_t> key = m_accounts->IssuedKey(uin);
  // The key must be the one issued to this user, and the request must name this game and room; one
  // mismatch is enough for the refusal.
  if (!account || !key || *key != GetU32(f.bytes, 19) || GetU8(f.bytes, 17) != m_config.gameId ||
      GetU8(f.bytes, 18) != m_config.roomId) {
    PutU8(ack, 7, kLoginRefused);
    Send(conn, ack);
    // An unproven claim routes nothing: pushes for that user skip this one.
    conn.uin = 0;
    return;
  }
  auto here = m_players.find(uin);
  if (here != m_players.end()) {
    // Connection 0 marks a virtual player, whose place cannot be taken over.
    if (here->second.conn == 0 || here->second.conn == conn.id) {
      PutU8(ack, 7, kLoginAlreadyHere);
      Send(conn, ack);
      return;
    }
    // A lobby that left and comes back may log in before its old connection
    // is seen to close: the new login wins and the old one is dropped, as if
    // it had left.
    Conn* old = FindConn(here->second.conn);
    // The old entry goes before the leave notice is sent, so the old connection does not receive
    // it. When that connection closes later, PlayerOf no longer matches it, and the room hears no
    // second leave.
    m_players.erase(here);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), uin), m_order.end());
    Bytes leave = Blank(MSG_RS_PLAYER_LEAVE, 8);
    PutU32(leave, 4, uin);
    SendToRoom(leave, &conn);
    if (old) CloseAfterSend(*old);
  }
  Player p;
  p.uin = uin;
  p.record = WireRecord(*account);
  p.settings = account->settings;
  p.conn = conn.id;
  m_players[uin] = p;
  // Entered before the list is sent, so the newcomer finds himself in it, as the last record.
  m_order.push_back(uin);
  const Bytes mine = LoginAck(p);
  Send(conn, mine);
  // The others learn of the newcomer from the same message that answers his login.
  SendToRoom(mine, &conn);
  SendPlayerList(conn);
  SendDeskList(conn);
}

// The stored record keeps what the account gave; ready, chair and seated are written into a copy
// at each call, so they cannot go stale.
Bytes RoomServerDouble::RecordOf(const Player& p) const {
  Bytes r = p.record;
  PutU8(r, kRecReady, p.ready ? 1 : 0);
  PutU16(r, kRecChair, p.chair);
  PutU8(r, kRecSeated, p.seated ? 1 : 0);
  return r;
}

Bytes RoomServerDouble::LoginAck(const Player& p) const {
  Bytes m = Blank(MSG_RS_LOGIN_ACK, kRoomLoginAckSize);
  PutU8(m, 4, m_config.gameId);
  PutU8(m, 5, m_config.roomId);
  PutU8(m, 6, m_config.scoringUnit);
  PutU8(m, 7, 0);
  PutBytes(m, 8, RecordOf(p));
  // The offsets leave 105 bytes for the record and, from 113 to 143, 31 for the settings; a longer
  // one would run into the fields after it.
  PutBytes(m, 113, p.settings);
  PutU32(m, 144, m_config.quickStart);
  PutU32(m, 148, m_config.bigDesk);
  PutU32(m, 152, m_config.privateDesk);
  PutU32(m, 156, m_config.specialDesk);
  PutU8(m, 160, m_config.kind);
  PutU32(m, 161, m_config.value);
  PutU32(m, 165, m_config.training);
  PutU32(m, 169, m_config.test);
  // Tokens, ranking list and place stay 0: nobody is ranked here.
  return m;
}

void RoomServerDouble::SendPlayerList(Conn& conn) {
  Bytes records;
  for (uint32_t uin : m_order) {
    const Bytes r = RecordOf(m_players[uin]);
    records.insert(records.end(), r.begin(), r.end());
  }
  const size_t total = records.size();
  size_t at = 0;
  // The records are cut by bytes, so one may span two parts. Bit 0 marks the first part, bit 1 the
  // last, and the first also carries the total shifted left by 2. With 210 bytes and a part size
  // of 100, the parts hold 100, 100 and 10 bytes and their flags are 841, 0 and 2.
  do {
    const size_t n = std::min(m_config.partSize, total - at);
    uint32_t flags = 0;
    if (at == 0) flags |= 1u | static_cast<uint32_t>(total << 2);
    if (at + n == total) flags |= 2u;
    Bytes part = Blank(MSG_RS_PLAYER_LIST, 8 + n);
    PutU32(part, 4, flags);
    std::copy(records.begin() + static_cast<long>(at), records.begin() + static_cast<long>(at + n), part.begin() + 8);
    Send(conn, part);
    at += n;
  } while (at < total);
}

void RoomServerDouble::SendDeskList(Conn& conn) {
  // With private desks each entry is 50 bytes wide, of which the first two are filled and the rest
  // stay zero: desk 3 then starts at 4 + 150 = 154.
  const size_t entry = m_config.privateDesk ? kDeskEntryWide : 2;
  Bytes m = Blank(MSG_RS_DESK_LIST, kHeaderSize + entry * m_desks.size());
  for (size_t d = 0; d < m_desks.size(); ++d) {
    PutU8(m, kHeaderSize + entry * d, m_desks[d].playing ? 1 : 0);
    PutU8(m, kHeaderSize + entry * d + 1, PasswordFlag(static_cast<uint16_t>(d)));
  }
  Send(conn, m);
}

void RoomServerDouble::Sit(Conn& conn, const Frame& f) {
  Player* p = PlayerOf(conn);
  // 7 bytes without a password, 23 with its 16-byte field. Another size, or a sender who has not
  // logged in, gets no answer.
  if (!p || (f.size != 7 && f.size != 23)) return;
  const uint16_t chair = GetU16(f.bytes, 4);
  const bool seated = GetU8(f.bytes, 6) != 0;
  // With 4 chairs to a desk, chair 9 belongs to desk 2.
  const uint16_t desk = chair / m_config.chairs;
  std::string given;
  if (f.size == 23) given = std::string(f.bytes.begin() + 7, f.bytes.begin() + 23).c_str();
  Bytes m = Blank(MSG_RS_PLAYER_SIT, kSitNoticeSize);
  PutU8(m, 6, seated ? 1 : 0);
  PutU16(m, 7, chair);
  PutU32(m, 9, p->uin);
  uint8_t result = 0;
  // The order of the tests decides the answer. The desk's existence comes first because later
  // tests index m_desks with it, and the password last. Sitting needs a chair free of others and
  // no running game; watching needs somebody seated in that chair and is allowed during a game.
  Player* holder = SeatedAt(chair);
  if (desk >= m_desks.size())
    result = kSitChairTaken;
  else if (seated && holder && holder != p)
    result = kSitChairTaken;
  else if (seated && m_desks[desk].playing)
    result = kSitGameRunning;
  else if (!seated && !holder)
    result = kSitWatchEmpty;
  else if (!m_desks[desk].password.empty() && given != m_desks[desk].password)
    result = kSitWrongPassword;
  if (result != 0) {
    PutU8(m, 4, result);
    PutU8(m, 5, desk < m_desks.size() ? PasswordFlag(desk) : 0);
    Send(conn, m);
    return;
  }
  // Reached once the new place is granted, so a refused player keeps his old one. The room hears
  // him stand up before it hears him sit down.
  if (p->chair != kNoChair) Stand(*p);
  p->chair = chair;
  p->seated = seated;
  p->ready = false;
  PutU8(m, 5, PasswordFlag(desk));
  // The player is not answered separately: this notice to the whole room, himself included, tells
  // him he has the place.
  SendToRoom(m);
}

void RoomServerDouble::Ready(Conn& conn) {
  Player* p = PlayerOf(conn);
  if (!p || p->chair == kNoChair || !p->seated) return;
  const uint16_t desk = p->chair / m_config.chairs;
  p->ready = true;
  Bytes m = Blank(MSG_RS_PLAYER_READY, 8);
  PutU32(m, 4, p->uin);
  SendToRoom(m);
  // Readiness during a game is announced, but does not start another one.
  if (m_desks[desk].playing) return;
  int ready = 0;
  // Virtual players who are seated and ready count, so with a start count of 2 and one of them at
  // the desk, a single real player starts the game.
  for (Player* q : AtDesk(desk)) ready += q->seated && q->ready;
  if (ready < StartCount()) return;
  m_desks[desk].playing = true;
  // Watchers at the desk are told to start as well, each with the number of his own chair; virtual
  // players have no connection and are skipped.
  for (Player* q : AtDesk(desk)) {
    Conn* c = ConnOf(*q);
    if (!c) continue;
    Bytes start = Blank(MSG_RS_START_GAME, 8);
    PutU16(start, 6, q->chair);
    Send(*c, start);
  }
  Bytes state = Blank(MSG_RS_DESK_GAME_STATE, 7);
  PutU8(state, 4, static_cast<uint8_t>(desk));
  PutU8(state, 5, kDeskStarted);
  PutU8(state, 6, PasswordFlag(desk));
  SendToRoom(state);
}

// A player already standing causes no second notice, so a game exit followed by a stand-up request
// is heard once. The desk's playing flag is left alone; EndGame clears it.
void RoomServerDouble::Stand(Player& p) {
  if (p.chair == kNoChair) return;
  // Taken before the chair is cleared, as the notice carries the password flag of the desk he
  // leaves.
  const uint16_t desk = p.chair / m_config.chairs;
  p.chair = kNoChair;
  p.seated = false;
  p.ready = false;
  Bytes m = Blank(MSG_RS_PLAYER_STAND, 9);
  PutU32(m, 4, p.uin);
  PutU8(m, 8, PasswordFlag(desk));
  SendToRoom(m);
}

void RoomServerDouble::OnGone(Conn& conn) {
  Player* p = PlayerOf(conn);
  if (!p) return;
  // Copied because erasing the entry leaves `p` dangling.
  const uint32_t uin = p->uin;
  m_players.erase(uin);
  m_order.erase(std::remove(m_order.begin(), m_order.end(), uin), m_order.end());
  Bytes m = Blank(MSG_RS_PLAYER_LEAVE, 8);
  PutU32(m, 4, uin);
  SendToRoom(m, &conn);
}

// Everyone at the desk with an open connection, the sender and watchers included.
std::vector<FrameServer::Conn*> RoomServerDouble::DeskOf(Conn& sender) {
  std::vector<Conn*> out;
  Player* p = PlayerOf(sender);
  if (!p || p->chair == kNoChair) return out;
  for (Player* q : AtDesk(p->chair / m_config.chairs))
    if (Conn* c = ConnOf(*q)) out.push_back(c);
  return out;
}

// Counts those who completed a room login; a connection that merely named its user is not among
// them.
std::vector<FrameServer::Conn*> RoomServerDouble::RoomOf(Conn& /*sender*/) {
  std::vector<Conn*> out;
  for (uint32_t uin : m_order)
    if (Conn* c = ConnOf(m_players[uin])) out.push_back(c);
  return out;
}

uint32_t RoomServerDouble::ChairOf(Conn& conn) {
  Player* p = PlayerOf(conn);
  return p ? p->chair : 0xFFFF;
}

// Chair 9 of the room, at 4 chairs to a desk, is chair 1 of its desk. A standing sender gives
// 0xFFFF.
uint32_t RoomServerDouble::DeskChairOf(Conn& conn) {
  Player* p = PlayerOf(conn);
  return p && p->chair != kNoChair ? p->chair % m_config.chairs : 0xFFFF;
}

void RoomServerDouble::StandUp(Conn& conn) {
  if (Player* p = PlayerOf(conn)) Stand(*p);
}

// Indexing m_players would insert an empty player for a user found in m_order alone, so the two
// must be changed together.
void RoomServerDouble::SendToRoom(const Bytes& message, const Conn* except) {
  for (uint32_t uin : m_order) {
    Conn* c = ConnOf(m_players[uin]);
    if (c && c != except) Send(*c, message);
  }
}

RoomServerDouble::Player* RoomServerDouble::PlayerOf(const Conn& conn) {
  auto it = m_players.find(conn.uin);
  // The id must match too: a connection can name a user whose place belongs to another connection,
  // or to a virtual player, and must not act for him.
  if (it == m_players.end() || it->second.conn != conn.id) return nullptr;
  return &it->second;
}

// Watchers share the chair number of the player they watch, so they are passed over.
RoomServerDouble::Player* RoomServerDouble::SeatedAt(uint16_t chair) {
  for (auto& [uin, p] : m_players)
    if (p.chair == chair && p.seated) return &p;
  return nullptr;
}

// Seated and watching alike, in order of entry. The pointers lead into m_players and hold until
// that player is erased.
std::vector<RoomServerDouble::Player*> RoomServerDouble::AtDesk(uint16_t desk) {
  std::vector<Player*> out;
  for (uint32_t uin : m_order) {
    Player& p = m_players[uin];
    if (p.chair != kNoChair && p.chair / m_config.chairs == desk) out.push_back(&p);
  }
  return out;
}

uint8_t RoomServerDouble::PasswordFlag(uint16_t desk) const {
  return desk < m_desks.size() && !m_desks[desk].password.empty() ? 1 : 0;
}

// Without a configured count, a game starts when every chair of the desk is ready.
int RoomServerDouble::StartCount() const {
  return m_config.startCount > 0 ? m_config.startCount : m_config.chairs;
}

// Null for virtual players and for connections closed or closing, so callers must test it.
FrameServer::Conn* RoomServerDouble::ConnOf(const Player& p) {
  return p.conn != 0 ? FindConn(p.conn) : nullptr;
}

}  // namespace gameserver
