/*
 * Stands between one player's room and his game, moving messages both ways and keeping a view of
 * who sits where. Open runs on the caller's thread and takes its steps in order, sleeping on
 * m_changed after each request until the reader thread sets the flag that answers it. Read cuts
 * the room's bytes into messages for OnRoom, which updates m_known and m_persons and injects what
 * the game should see; OnGame carries the game's messages the other way. m_mutex guards that view
 * and the flags, and m_deskOpen is the gate both directions check.
 */
#include "testing/gameserver/DeskSeatLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include "include/tavolex/DeskState.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/Process.h"
#include "testing/gameserver/AccountStore.h"
#include "testing/gameserver/RoomServerDouble.h"

namespace gameserver {

namespace {

// Bounds each wait on its own, so the three waits in Open can add up to 45 seconds.
constexpr auto kStepWait = std::chrono::seconds(15);
// Exit reads this code as a process that has not ended, and starts from it so that a code left
// untouched also counts as running.
constexpr int kStillActive = 259;
// How long a game the desk server ends gets before it is killed.
constexpr int kGameGraceMs = 2000;
// The player record starts at byte 21 and has 107 bytes, so it fills the notice exactly: 21 + 107
// = 128.
constexpr size_t kSitNoticeForGame = 128;
constexpr size_t kStandNoticeForGame = 9;
constexpr size_t kMatchQueueSize = 9;
constexpr uint32_t kMatchQueueKind = 12;
constexpr uint8_t kDeskEnded = 3;
constexpr uint8_t kDeskStarted = 1;

// The room messages a lobby's room connection handles itself: none of them
// reaches the game as it is, except through the handlers below. Any other
// message goes to the running game unchanged.
const std::set<uint16_t>& LobbyHandled() {
  // Only the default case of OnRoom asks this set. An id with a case of its own there follows that
  // case, which is how system messages reach the game although they are listed here.
  static const std::set<uint16_t> ids = {
      MSG_RS_LOGIN_ACK, MSG_RS_PLAYER_LIST, MSG_RS_PLAYER_SCORES, MSG_RS_DESK_LIST, MSG_RS_PLAYER_SIT,
      MSG_RS_PLAYER_STAND, MSG_RS_DESK_GAME_STATE, MSG_RS_PLAYER_LEAVE, MSG_RS_KICKED_FROM_DESK, MSG_RS_CHAT,
      MSG_RS_BIG_SPEAKER, MSG_RS_PRESENT_ROSE_NOTICE, MSG_CS_FRIEND_ADD_ASK, MSG_CS_FRIEND_ADD_ACK,
      MSG_RS_MATCH_ENTER_ACK, MSG_RS_MATCH_REVIVE_ACK, MSG_RS_ITEM_INFO, MSG_RS_MATCH_NOTICE,
      MSG_RS_ROOM_NOTICE_3216, MSG_RS_ROOM_NOTICE_3214, MSG_RS_MATCH_ENTER_EX_ACK, MSG_RS_PLAYER_READY,
      MSG_RS_START_GAME, MSG_RS_PLAYER_MONEY, MSG_RS_DESK_PASSWORD_ASK, MSG_RS_PLAYER_UPDATE, MSG_RS_DESK_INVITE,
      MSG_RS_SELF_SHOW, MSG_RS_DESK_PASSWORD_NOTICE, MSG_RS_BANK_QUERY_ACK, MSG_RS_BANK_INFO_EX_ACK,
      MSG_RS_BANK_GIVE_ACK, MSG_RS_MATCH_SIGN_ACK, MSG_RS_MATCH_QUEUE_EXIT_ACK, MSG_RS_ITEM_BUY_ACK,
      MSG_RS_ITEM_PRESENT_ACK, MSG_RS_PRESENT_ROSE_ACK, MSG_RS_BANK_EXCHANGE_ACK, MSG_RS_BANK_SHELLS_ACK,
      MSG_RS_MATCH_QUEUE_STATE, MSG_RS_BANK_TRANSFER_ACK, MSG_RS_PLAYER_SILVER, MSG_RS_PLAYER_NOTICE,
      MSG_RS_PLAYER_ITEM, MSG_RS_PLAYER_STATS, MSG_RS_KICKED, MSG_RS_KICKED_NO_SILVER, MSG_RS_PLAYER_MUTE,
      MSG_RS_NOTICE, MSG_RS_CHAT_RESULT, MSG_RS_ECHO_1, MSG_RS_ECHO_2, MSG_RS_ECHO_3, MSG_RS_ECHO_4,
      MSG_RS_SYSTEM_MESSAGE, MSG_RS_SYSTEM_MESSAGE_EX, MSG_RS_ROOM_CONFIG, MSG_RS_CREATE_DESK_ACK,
      MSG_RS_GAME_RESULT, MSG_RS_GAME_RESULT_EX, MSG_RS_ONLINE_REWARD, MSG_RS_ROOM_NOTICE_3213,
      MSG_RS_SYSTEM_BROADCAST, MSG_RS_GM_BROADCAST, MSG_RS_ROOM_NOTICE_3217, MSG_RS_ANTICHEAT_STATE,
      MSG_RS_KICKED_EX};
  return ids;
}

// The lobby's memory form (107 bytes) of a room record (105): the two names
// get their terminators and every later field moves two bytes on; the u32 at
// 74 is never taken over from the room.
Bytes MemoryRecord(const Bytes& wire, uint16_t chair, bool seated, bool ready) {
  Bytes w = wire;
  // A short record is padded with zeros, so the fixed-length copies below never read past its end.
  w.resize(kWireRecordSize, 0);
  Bytes r(tavolex::kPlayerRecordSize, 0);
  // Bytes 0 to 15 stay in place, 16 to 27 move to 17, and 28 to 104 move to 30, ending at 106.
  // Bytes 16 and 29 are never written and stay zero as terminators. A field at 72 on the wire is
  // therefore at 74 here.
  std::memcpy(r.data(), w.data(), 16);
  std::memcpy(r.data() + 17, w.data() + 16, 12);
  std::memcpy(r.data() + 30, w.data() + 28, kWireRecordSize - 28);
  std::memset(r.data() + 74, 0, 4);
  // Ready, chair and seated come from the arguments, because the stored record is as old as the
  // login or list that brought it, while these three change with every sit, stand and ready.
  r[98] = ready ? 1 : 0;
  PutU16(r, 100, chair);
  r[102] = seated ? 1 : 0;
  return r;
}

tavolex::DeskPlayerEntry Entry(const Bytes& record) {
  tavolex::DeskPlayerEntry e;
  std::memcpy(e.record, record.data(), tavolex::kPlayerRecordSize);
  return e;
}

}  // namespace

DeskSeatLink::DeskSeatLink(const DeskSeat& seat, const RoomConfig& config)
    : m_uin(seat.player.uin),
      m_chair(seat.player.chair),
      m_ready(seat.player.ready),
      m_configPath(seat.configPath),
      m_program(seat.program),
      m_module(seat.module),
      m_chairs(config.chairs),
      m_gameId(config.gameId),
      m_roomId(config.roomId),
      m_scoringUnit(config.scoringUnit),
      m_kind(config.kind),
      m_quickStart(config.quickStart),
      m_bigDesk(config.bigDesk),
      m_specialDesk(config.specialDesk),
      m_value(config.value),
      m_matchRoom(config.matchId != 0),
      m_roomName(config.name) {
  m_start.SetFolder(seat.workDir);
  m_start.SetEnvironment(seat.env);
  // Set before Open starts listening, so no game can connect while there is no handler for its
  // messages.
  m_host.SetMessageObserver([this](const std::string& m) { OnGame(m); });
}

DeskSeatLink::~DeskSeatLink() { Close(); }

// The wait also ends early when the room is gone or has refused, and done() is then asked again to
// tell success from that. A refused login thus fails at once instead of after the full timeout.
bool DeskSeatLink::WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done) {
  return m_changed.wait_for(lock, kStepWait, [&] { return done() || m_roomGone || m_refused; }) && done();
}

// The desk host listens before the login because its port goes into the desk state, which the
// reader thread writes as soon as the sit-down is confirmed. Once the reader runs, ok carries the
// first failure past the remaining steps to the Close at the end.
bool DeskSeatLink::Open(uint32_t address, uint16_t port, uint32_t key) {
  // The lobby's desk server listens on the loopback address its games use.
  if (!m_host.Listen("127.0.0.1")) return false;
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  if (::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    Close();
    return false;
  }
  // Only this thread sets the flags the waits below look at, so it must run before the first of
  // them.
  m_reader = std::thread([this] { Read(); });

  Bytes login = Blank(MSG_RS_LOGIN, kRoomLoginSize);
  PutU32(login, 4, m_uin);
  PutU8(login, 17, m_gameId);
  PutU8(login, 18, m_roomId);
  PutU32(login, 19, key);
  bool ok = SendToRoom(login);
  {
    // The answer may arrive before this lock is taken. Nothing is lost, since the flag stays set
    // and is tested before sleeping.
    std::unique_lock<std::mutex> lock(m_mutex);
    ok = ok && WaitUntil(lock, [&] { return m_loggedIn; });
  }
  Bytes sit = Blank(MSG_RS_SIT_CHECK, 7);
  // Chairs are numbered through the whole room: with 4 chairs to a desk, chair 9 is chair 1 of
  // desk 2.
  PutU16(sit, 4, m_chair);
  PutU8(sit, 6, 1);
  ok = ok && SendToRoom(sit);
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    ok = ok && WaitUntil(lock, [&] { return m_deskWritten; });
  }
  if (ok && m_ready) {
    // OnSit clears the ready flag, so ready has to follow the sit-down; the desk state, written at
    // the sit-down, still lists him as not ready.
    ok = SendToRoom(Blank(MSG_RS_READY, kHeaderSize));
    std::unique_lock<std::mutex> lock(m_mutex);
    ok = ok && WaitUntil(lock, [&] { return m_known[m_uin].ready; });
  }
  std::string state;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    state = m_state;
  }
  // With no program set no game is started, and Open still succeeds.
  if (ok && !m_program.empty()) ok = m_start.Start(m_program, state, m_module);
  if (!ok) Close();
  return ok;
}

// The gate shuts first, so neither direction passes messages during the teardown. The lock is
// released before the host stops, because OnGame needs it on the host's thread. A second call, as
// from the destructor, finds the descriptor at -1 and the thread joined and skips those steps.
void DeskSeatLink::Close() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deskOpen = false;
  }
  // His game's connection closes with the desk host, as when a lobby's room
  // goes; the game host then ends on its own.
  m_host.Stop();
  // Shutdown wakes the reader out of recv. The descriptor is closed only after the join, so its
  // number cannot be reused while the reader still holds it.
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
  if (m_reader.joinable()) m_reader.join();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

std::optional<int> DeskSeatLink::Exit() const {
  int code = kStillActive;
  if (Pid() <= 0 || !plat::GetProcessExitCode(Pid(), &code) || code == kStillActive) return std::nullopt;
  return code;
}

std::string DeskSeatLink::State() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_state;
}

// Called from the opening thread, the reader and the desk host's thread. The lock spans the whole
// loop, so a message sent in pieces is never mixed with another. It may be called with m_mutex
// held, as it never takes that one itself.
bool DeskSeatLink::SendToRoom(const Bytes& message) {
  std::lock_guard<std::mutex> lock(m_sendMutex);
  size_t sent = 0;
  while (sent < message.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = ::send(m_fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// A recv may bring part of a message or several at once. If 10 bytes arrive and the first size
// says 6, one message is handled and 4 bytes wait for the next recv.
void DeskSeatLink::Read() {
  Bytes in;
  uint8_t buffer[8192];
  while (true) {
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    in.insert(in.end(), buffer, buffer + n);
    while (in.size() >= static_cast<size_t>(kHeaderSize)) {
      const uint16_t size = GetU16(in, 0);
      // The size counts the header too. A size of 0 would remove nothing from the buffer and loop
      // forever, so everything buffered is dropped.
      if (size < kHeaderSize) {
        in.clear();
        break;
      }
      if (in.size() < size) break;
      const Bytes m(in.begin(), in.begin() + size);
      in.erase(in.begin(), in.begin() + size);
      std::lock_guard<std::mutex> lock(m_mutex);
      OnRoom(m);
      m_changed.notify_all();
    }
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Lets a wait in Open fail now rather than at its timeout.
  m_roomGone = true;
  m_changed.notify_all();
}

void DeskSeatLink::Learn(const Bytes& wire) {
  Known k;
  k.wire = wire;
  k.ready = GetU8(wire, kRecReady) != 0;
  k.chair = GetU16(wire, kRecChair);
  k.seated = GetU8(wire, kRecSeated) != 0;
  const uint32_t uin = GetU32(wire, kRecUin);
  // Clears the old place in m_persons first, so each uin is listed once and a player learned again
  // moves to the back.
  Forget(uin);
  m_known[uin] = k;
  if (k.chair != kNoChair) m_persons.push_back(uin);
}

void DeskSeatLink::Forget(uint32_t uin) {
  m_known.erase(uin);
  m_persons.erase(std::remove(m_persons.begin(), m_persons.end(), uin), m_persons.end());
}

void DeskSeatLink::OnRoom(const Bytes& m) {
  const uint16_t id = GetU16(m, 2);
  switch (id) {
    case MSG_RS_LOGIN_ACK:
      if (m.size() != kRoomLoginAckSize) return;
      if (GetU8(m, 7) != 0) {
        m_refused = true;  // only the one who logs in hears his refusal
        return;
      }
      Learn(Bytes(m.begin() + 8, m.begin() + 8 + kWireRecordSize));
      // Any accepted login adds its player to the view, but only his own completes the step Open
      // waits for.
      if (GetU32(m, 8) == m_uin) m_loggedIn = true;
      return;
    case MSG_RS_PLAYER_LIST: {
      if (m.size() < 8) return;
      // Bit 0 marks the first part and bit 1 the last, so a list in three parts has flags 1, 0, 2
      // and a list in one part has 3. The parts are joined before they are cut, so a record may
      // straddle two of them.
      const uint32_t flags = GetU32(m, 4);
      if (flags & 1u) m_list.clear();
      m_list.insert(m_list.end(), m.begin() + 8, m.end());
      if (!(flags & 2u)) return;
      for (size_t at = 0; at + kWireRecordSize <= m_list.size(); at += kWireRecordSize)
        Learn(Bytes(m_list.begin() + static_cast<long>(at), m_list.begin() + static_cast<long>(at + kWireRecordSize)));
      m_list.clear();
      return;
    }
    case MSG_RS_PLAYER_SIT:
      OnSit(m);
      return;
    case MSG_RS_PLAYER_STAND:
      OnStand(m);
      return;
    case MSG_RS_PLAYER_READY: {
      auto it = m_known.find(GetU32(m, 4));
      if (it != m_known.end() && it->second.chair != kNoChair) it->second.ready = true;
      return;
    }
    case MSG_RS_DESK_GAME_STATE: {
      if (m.size() < 6) return;
      const uint8_t desk = GetU8(m, 4);
      const uint8_t state = GetU8(m, 5);
      // A match room's game hears its desk start.
      if (state == kDeskStarted && m_matchRoom && m_deskOpen && desk == m_chair / m_chairs)
        m_host.Inject(std::string(m.begin(), m.end()));
      // The end of a game takes back the ready of the desk's seated players, not of its watchers.
      // kNoChair is ruled out before dividing, since it would give a desk number too.
      if (state == kDeskEnded)
        for (auto& [uin, k] : m_known)
          if (k.chair != kNoChair && k.seated && k.chair / m_chairs == desk) k.ready = false;
      return;
    }
    case MSG_RS_PLAYER_LEAVE:
      if (m.size() == 8) Forget(GetU32(m, 4));
      return;
    case MSG_RS_ECHO_1:
    case MSG_RS_ECHO_2:
    case MSG_RS_ECHO_3:
    case MSG_RS_ECHO_4:
      // The answer is a bare header whose id is 0x1000 below the probe's: 0x3005 would be answered
      // with 0x2005.
      SendToRoom(Blank(static_cast<uint16_t>(id - 0x1000), kHeaderSize));
      return;
    case MSG_RS_SYSTEM_MESSAGE:
    case MSG_RS_SYSTEM_MESSAGE_EX:
    case MSG_RS_ONLINE_REWARD:
      if (m_deskOpen && m.size() > static_cast<size_t>(kHeaderSize)) m_host.Inject(std::string(m.begin(), m.end()));
      return;
    default:
      if (m_deskOpen && !LobbyHandled().count(id)) m_host.Inject(std::string(m.begin(), m.end()));
      return;
  }
}

void DeskSeatLink::OnSit(const Bytes& m) {
  if (m.size() < 5) return;
  if (GetU8(m, 4) != 0) {
    m_refused = true;  // refusals go to the sitter alone
    return;
  }
  if (m.size() < 22) return;
  const bool seated = GetU8(m, 6) != 0;
  const uint16_t chair = GetU16(m, 7);
  const uint32_t uin = GetU32(m, 9);
  auto it = m_known.find(uin);
  // A player whose record never came is skipped, because the sit notice is built from that record.
  if (it == m_known.end()) return;
  m_persons.erase(std::remove(m_persons.begin(), m_persons.end(), uin), m_persons.end());
  m_persons.push_back(uin);
  it->second.chair = chair;
  it->second.seated = seated;
  it->second.ready = false;
  if (uin == m_uin) {
    // Only his first sit-down writes the state and opens the desk; later ones change the view
    // alone.
    if (!m_deskWritten) {
      m_state = DeskStateBytes();
      m_deskWritten = true;
      m_deskOpen = true;
    }
    return;
  }
  // Whole division compares desks: with 4 chairs and his chair 9, chairs 8 to 11 are his desk, and
  // chair 10 is passed on as 2.
  if (m_deskOpen && chair / m_chairs == m_chair / m_chairs)
    m_host.Inject(std::string(reinterpret_cast<const char*>(SitNotice(uin, chair % m_chairs).data()),
                              kSitNoticeForGame));
}

void DeskSeatLink::OnStand(const Bytes& m) {
  if (m.size() < 8) return;
  const uint32_t uin = GetU32(m, 4);
  auto it = m_known.find(uin);
  if (it == m_known.end() || it->second.chair == kNoChair) return;
  // Desk and seat are read before the reset below wipes them.
  const bool atMyDesk = it->second.chair / m_chairs == m_chair / m_chairs;
  const bool wasSeated = it->second.seated;
  it->second.chair = kNoChair;
  it->second.seated = false;
  it->second.ready = false;
  m_persons.erase(std::remove(m_persons.begin(), m_persons.end(), uin), m_persons.end());
  if (!m_deskOpen || !atMyDesk) return;
  Bytes notice = Blank(MSG_RS_PLAYER_STAND, kStandNoticeForGame);
  PutU32(notice, 4, uin);
  // Goes out before EndDesk can close the connection it travels on.
  m_host.Inject(std::string(notice.begin(), notice.end()));
  // In a match room no stand-up ends the desk, not even his own.
  if (m_matchRoom) return;
  // Without quick start a desk's game does not outlive a seated player
  // leaving it; his own stand-up always ends his desk.
  if ((m_quickStart == 0 && wasSeated) || uin == m_uin) EndDesk(false);
}

// Without terminate only the connection closes and the process is left alone. The desk cannot open
// again on this link, since OnSit opens it only while m_deskWritten is false.
void DeskSeatLink::EndDesk(bool terminate) {
  m_deskOpen = false;
  m_host.CloseConnection();
  if (terminate && Pid() > 0) plat::EndProcess(Pid(), kGameGraceMs);
}

Bytes DeskSeatLink::SitNotice(uint32_t uin, uint16_t chairInDesk) {
  // The uin must already be known, or this lookup would add an empty entry. The notice holds the
  // chair twice: within the desk at 7, and room-wide inside the record.
  const Known& k = m_known[uin];
  Bytes n = Blank(MSG_RS_PLAYER_SIT, kSitNoticeForGame);
  PutU8(n, 6, k.seated ? 1 : 0);
  PutU16(n, 7, chairInDesk);
  PutU32(n, 9, uin);
  PutBytes(n, 21, MemoryRecord(k.wire, k.chair, k.seated, k.ready));
  return n;
}

std::string DeskSeatLink::DeskStateBytes() {
  tavolex::DeskState s;
  s.lobbyProcessId = static_cast<uint32_t>(::getpid());
  s.gameId = m_gameId;
  s.roomId = m_roomId;
  s.scoringUnit = m_scoringUnit;
  s.quickStart = m_quickStart;
  s.bigDesk = m_bigDesk;
  s.matchRoom = m_matchRoom ? 1 : 0;
  s.specialDesk = m_specialDesk;
  s.roomKind = m_kind;
  s.loginExtra = m_value;
  s.roomName = m_roomName.substr(0, tavolex::desk_state::kRoomNameSize);
  s.configPath = m_configPath;
  s.listenPort = m_host.Port();
  const uint16_t desk = m_chair / m_chairs;
  s.deskIndex = desk;
  const Known& self = m_known[m_uin];
  const Bytes own = MemoryRecord(self.wire, self.chair, self.seated, self.ready);
  std::memcpy(s.self, own.data(), tavolex::kPlayerRecordSize);
  s.chairs.resize(m_chairs);
  // m_persons keeps the order of sitting down, which m_known, sorted by uin, does not. He is in it
  // himself, so his record is written both as self and among the desk's players.
  for (uint32_t uin : m_persons) {
    const Known& k = m_known[uin];
    if (k.chair == kNoChair || k.chair / m_chairs != desk) continue;
    const tavolex::DeskPlayerEntry e = Entry(MemoryRecord(k.wire, k.chair, k.seated, k.ready));
    // Counts everyone at the desk in either layout. With a player and a watcher on chair 9 of
    // 4-chair desks, the count is 2 and block 1 holds both, while common stays empty unless the
    // desk is big.
    ++s.commonCount;
    if (m_bigDesk) {
      s.common.push_back(e);
      continue;
    }
    tavolex::DeskChairBlock& block = s.chairs[k.chair % m_chairs];
    if (k.seated) {
      block.seated = true;
      block.player = e;
    } else {
      block.watchers.push_back(e);
    }
  }
  const std::vector<uint8_t> bytes = tavolex::WriteDeskState(s);
  return std::string(bytes.begin(), bytes.end());
}

void DeskSeatLink::OnGame(const std::string& message) {
  const Bytes m(message.begin(), message.end());
  const uint16_t id = GetU16(m, 2);
  // A unique_lock, so that the default case can let go of m_mutex before a send that may block;
  // the reader needs that mutex to go on.
  std::unique_lock<std::mutex> lock(m_mutex);
  // Without its desk server the game's messages go nowhere.
  if (!m_deskOpen) return;
  switch (id) {
    case MSG_DESK_FROM_GAME_6515:
      if (m_matchRoom && m_kind != 4) {
        Bytes queue = Blank(MSG_RS_MATCH_QUEUE, kMatchQueueSize);
        PutU32(queue, 4, kMatchQueueKind);
        SendToRoom(queue);
      }
      EndDesk(true);
      return;
    case MSG_DESK_GAME_QUIT:
      // He leaves the room: the room connection closes, the game is ended.
      EndDesk(true);
      ::shutdown(m_fd, SHUT_RDWR);
      // The shutdown ends the reader's recv, which marks the room as gone; the descriptor itself
      // stays until Close.
      return;
    case MSG_DESK_OPEN_BANK:
      return;  // the bank is a dialog of the lobby's own
    default:
      lock.unlock();
      SendToRoom(m);
      return;
  }
}

}  // namespace gameserver
