/*
 * Plays an instant-messaging server over UDP on a loopback address. One thread runs Loop, which
 * sends what is due through Flush and passes each arriving datagram to Handle; that keeps a state
 * per client address, deciphers and records the request, and runs the handler registered for its
 * command. Handlers answer through Exchange::Reply or queue notices, which Flush resends until the
 * client acknowledges them, while Emit may drop, double or delay what goes out. The calling thread
 * and the loop thread share accounts, clients, notices and recordings under one recursive mutex.
 * Start must succeed before anything is served, and Stop joins the thread before it closes the
 * socket.
 */
#include "testing/imserver/ImServerDouble.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "client/core/Cipher.h"
#include "client/core/MD5.h"
#include "client/core/Packet.h"

namespace net = plat::net;

namespace imserver {

namespace {

// Equals what Header writes: version 2, zero field 4, uin 4, session 4, command 2, seq 2, check 2.
// The body of a request begins right after it.
constexpr size_t kHeaderSize = 20;
constexpr uint16_t kNewUser = kNewUserRequest;
constexpr int kReceiveBuffer = 4096;
// What the double made of a request seq it has seen from a client.
constexpr uint8_t kSeenNot = 0;
constexpr uint8_t kSeenServed = 1;
constexpr uint8_t kSeenSilent = 2;

// High byte first, so 0x1234 goes out as 12 34. PutDword builds on this and keeps the same order.
void PutWord(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

void PutDword(Bytes& b, uint32_t v) {
  PutWord(b, static_cast<uint16_t>(v >> 16));
  PutWord(b, static_cast<uint16_t>(v));
}

// The length word counts the closing zero: "ab" becomes 00 03 61 62 00, and an empty text still
// takes three bytes, 00 01 00.
void PutString(Bytes& b, const std::string& s) {
  PutWord(b, static_cast<uint16_t>(s.size() + 1));
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// Packs address and port into one map key, the port in the low 16 bits. Both stay in network
// order, as the key is only compared. Two clients on one address differ by port.
uint64_t KeyOf(const sockaddr_in& a) {
  return (static_cast<uint64_t>(a.sin_addr.s_addr) << 16) | a.sin_port;
}

// Reads a request body field by field; what is not all there reads as 0 or
// the empty text, as the client's own reader does.
class BodyReader {
 public:
  // Keeps a reference, so the body must outlive the reader.
  explicit BodyReader(const Bytes& body) : m_body(body) {}
  uint8_t Byte() { return Left() >= 1 ? m_body[m_at++] : 0; }
  // With fewer bytes left than the value needs, nothing is consumed: a single remaining byte gives
  // 0 here and can still be read by Byte.
  uint16_t Word() {
    if (Left() < 2) return 0;
    const uint16_t v = static_cast<uint16_t>(m_body[m_at] << 8 | m_body[m_at + 1]);
    m_at += 2;
    return v;
  }
  uint32_t Dword() {
    if (Left() < 4) return 0;
    // Read in a statement of its own, because the operands of | have no fixed order of evaluation
    // and the high half must come first.
    const uint32_t hi = Word();
    return hi << 16 | Word();
  }
  // The length includes the closing zero, and strnlen cuts the text at its first zero: 00 03 61 62
  // 00 yields "ab" and moves five bytes on. If the length runs past the end, the length word stays
  // consumed and the text is empty.
  std::string String() {
    const size_t len = Word();
    if (len == 0 || Left() < len) return std::string();
    const char* text = reinterpret_cast<const char*>(m_body.data() + m_at);
    m_at += len;
    return std::string(text, strnlen(text, len));
  }
  // Cannot wrap below zero, since each read checks what is left before it moves m_at.
  size_t Left() const { return m_body.size() - m_at; }

 private:
  const Bytes& m_body;
  size_t m_at = 0;
};

// Low byte first, the opposite of PutWord and PutDword: 1 goes out as 01 followed by seven zeros.
void PutRaw64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// Sends the handler's answer in one of two ways, both with the request's seq in the check field so
// the client can match them. A numbered reply becomes a notice with its own seq and is resent
// until acknowledged; an unnumbered one has seq 0 and is handed to Emit once.
void Exchange::Reply(uint16_t command, const Bytes& body, bool numbered) {
  // Set before the client lookup, so Handle adds no plain acknowledgement even when the client is
  // not found.
  m_acked = true;
  auto& clients = m_server.m_clients;
  auto it = clients.find(KeyOf(m_request.from));
  if (it == clients.end()) return;
  if (numbered) {
    m_server.QueueNotice(it->second, command, body, m_request.seq);
    return;
  }
  Bytes datagram = ImServerDouble::Header(command, m_request.sessionId, 0, m_request.seq);
  datagram.insert(datagram.end(), body.begin(), body.end());
  m_server.Emit(m_request.from, datagram);
}

// m_handlers holds one handler per command, so an installer that sets a command again replaces the
// earlier one.
ImServerDouble::ImServerDouble() {
  InstallBuiltIns();
  InstallProfileKeeping();
  InstallSearchAndContacts();
  InstallRooms();
}

// The thread must be joined before the members go: destroying a joinable std::thread ends the
// program.
ImServerDouble::~ImServerDouble() { Stop(); }

// Byte offsets are version 0, zero field 2, uin 6, session 10, command 14, seq 16 and check 18.
// PutWord and PutDword give network order throughout.
Bytes ImServerDouble::Header(uint16_t command, uint32_t sessionId, uint16_t seq, uint16_t check, uint32_t uin) {
  Bytes b;
  PutWord(b, 1);
  PutDword(b, 0);
  PutDword(b, uin);
  PutDword(b, sessionId);
  PutWord(b, command);
  PutWord(b, seq);
  PutWord(b, check);
  return b;
}

// Hashes up to the first zero character, as the text is passed as a C string. A null result
// becomes the empty text.
std::string ImServerDouble::Digest(const std::string& password) {
  CMD5 md5(password.c_str());
  const char* text = md5.GetMD5String();
  return text ? std::string(text) : std::string();
}

// Returns false and leaves no socket open if already running, if the address is not loopback, or
// if creating, binding or configuring the socket fails. Port 0 lets the system pick one.
bool ImServerDouble::Start(uint16_t port, const char* ip) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_running) return false;
  const unsigned long addr = net::inet_addr(ip);
  if (addr == INADDR_NONE || (ntohl(static_cast<uint32_t>(addr)) >> 24) != 127) return false;
  m_socket = net::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (m_socket == net::INVALID_SOCKET) return false;
  sockaddr_in local = net::MakeAddr(static_cast<uint32_t>(addr), port);
  // Loop reads until recvfrom reports an error, so a blocking socket would hang it once the queue
  // is empty.
  u_long nonBlocking = 1;
  if (net::bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == net::SOCKET_ERROR ||
      net::ioctlsocket(m_socket, FIONBIO, &nonBlocking) == net::SOCKET_ERROR) {
    net::closesocket(m_socket);
    m_socket = net::INVALID_SOCKET;
    return false;
  }
  int len = sizeof local;
  // Asks for the bound address, since with port 0 the real number is known only now.
  net::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &len);
  m_port = ntohs(local.sin_port);
  m_lastActivity = std::chrono::steady_clock::now();
  // Must be set before the thread starts, as Loop returns as soon as it sees false.
  m_running = true;
  m_thread = std::thread([this] { Loop(); });
  return true;
}

// Does nothing when not running. It must not be called from a handler or the request listener:
// those run on the loop thread, which would then be joining itself.
void ImServerDouble::Stop() {
  {
    // Held only to clear the flag. Loop needs the same mutex to notice it, so joining with the
    // lock held would wait for ever.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_running) return;
    m_running = false;
  }
  if (m_thread.joinable()) m_thread.join();
  // Closed only after the join, because until then the loop may still read from or send on it.
  net::closesocket(m_socket);
  m_socket = net::INVALID_SOCKET;
  m_port = 0;
}

// Set by Start and by each datagram that arrives, even one too short or of another version.
std::chrono::steady_clock::time_point ImServerDouble::LastActivity() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_lastActivity;
}

void ImServerDouble::SetSwitches(const Switches& switches) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_switches = switches;
  // Forgets how often each datagram went out, so the same traffic under the same switches meets
  // the same fate again.
  m_emitted.clear();
}

// Replaces the whole entry if the uin is already known, balance and contacts included.
void ImServerDouble::AddAccount(const Account& account) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_accounts[account.uin] = account;
}

// The uin given to the next accepted new-user request; the handler counts it up by one after each.
void ImServerDouble::SetNextNewUser(uint32_t uin) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_nextNewUser = uin;
}

// Copies the account out, so the caller may use it without the lock. A null out only tests whether
// it exists.
bool ImServerDouble::FindAccount(uint32_t uin, Account* out) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_accounts.find(uin);
  if (it == m_accounts.end()) return false;
  if (out) *out = it->second;
  return true;
}

uint64_t ImServerDouble::Balance(uint32_t uin) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_accounts.find(uin);
  return it == m_accounts.end() ? 0 : it->second.balance;
}

// One line per request in order of first arrival, such as "command 5 seq 3 uin 100", with the
// decoded fields after it if there are some. Resent requests are not listed again.
std::string ImServerDouble::RequestLog() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  std::string out;
  for (const Request& r : m_requests) {
    out += "command " + std::to_string(r.command) + " seq " + std::to_string(r.seq) + " uin " +
           std::to_string(r.uin);
    if (!r.fields.empty()) out += " " + r.fields;
    out += "\n";
  }
  return out;
}

// Replaces the built-in handler for the command. The handler runs on the loop thread with the
// mutex held; as the mutex is recursive, it may call the locking methods here.
void ImServerDouble::SetHandler(uint16_t command, Handler handler) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_handlers[command] = std::move(handler);
}

// The addresses are in host order because PutDword itself writes the high byte first.
void ImServerDouble::SetKeepAliveReply(uint32_t onlineCount, const std::vector<uint32_t>& serversHostOrder) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_onlineCount = onlineCount;
  m_servers = serversHostOrder;
}

// The port named in the log-in reply; 0 makes that reply name the double's own port.
void ImServerDouble::SetNatHelpPort(uint16_t port) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_natHelpPort = port;
}

// Applied to the text of each message before it is passed on. An empty function turns the
// rewriting off.
void ImServerDouble::SetMessageRewrite(std::function<std::string(const std::string&)> rewrite) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_messageRewrite = std::move(rewrite);
}

// Holds each received datagram as it came, still enciphered, including those Handle then ignores.
std::vector<Bytes> ImServerDouble::Datagrams() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_datagrams;
}

size_t ImServerDouble::DatagramCount() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_datagrams.size();
}

std::vector<Request> ImServerDouble::Requests() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_requests;
}

size_t ImServerDouble::RequestCount() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_requests.size();
}

// How often the client last heard from sent this seq, resends included. The counts start over when
// that client begins a new session.
unsigned ImServerDouble::Arrivals(uint16_t seq) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  ClientState* c = LastClient();
  if (!c) return 0;
  auto it = c->arrivals.find(seq);
  return it == c->arrivals.end() ? 0 : it->second;
}

bool ImServerDouble::HasClient() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_hasClient;
}

ClientInfo ImServerDouble::Client() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  ClientState* c = LastClient();
  return c ? c->info : ClientInfo();
}

// Goes by client address, so an account logged in from two addresses appears twice.
std::vector<uint32_t> ImServerDouble::LoggedIn() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  std::vector<uint32_t> out;
  for (const auto& [key, c] : m_clients)
    if (c.info.loggedIn) out.push_back(c.info.uin);
  return out;
}

// The pointer leads into m_clients, so the caller must hold the mutex while using it.
ImServerDouble::ClientState* ImServerDouble::FindLoggedIn(uint32_t uin) {
  for (auto& [key, c] : m_clients)
    if (c.info.loggedIn && c.info.uin == uin) return &c;
  return nullptr;
}

// An account without named contacts is taken to know everyone: with accounts 1, 2 and 3, the
// contacts of 2 are 1 and 3. A uin without an account gets the full list too.
std::vector<uint32_t> ImServerDouble::ContactsOf(uint32_t uin) {
  auto account = m_accounts.find(uin);
  if (account != m_accounts.end() && account->second.contactsNamed) return account->second.contacts;
  std::vector<uint32_t> others;
  for (const auto& [other, a] : m_accounts)
    if (other != uin) others.push_back(other);
  return others;
}

// Looks at the list from the other side: those told are logged-in clients who have uin among their
// contacts, not the contacts of uin. The account itself is skipped.
void ImServerDouble::NotifyWatchers(uint32_t uin, uint16_t command, const Bytes& body) {
  for (auto& [key, c] : m_clients) {
    if (!c.info.loggedIn || c.info.uin == uin) continue;
    const std::vector<uint32_t> contacts = ContactsOf(c.info.uin);
    if (std::find(contacts.begin(), contacts.end(), uin) != contacts.end()) QueueNotice(c, command, body, 0);
  }
}

// Gathers the records first because their number goes in front of them. Invisible contacts count
// as offline, and if nobody is left no notice is sent.
void ImServerDouble::QueueOnlineList(ClientState& client) {
  Bytes online;
  uint16_t count = 0;
  for (uint32_t uin : ContactsOf(client.info.uin)) {
    ClientState* c = FindLoggedIn(uin);
    if (!c || c->info.status == kStatusInvisible) continue;
    const Bytes record = OnlineRecord(*c);
    online.insert(online.end(), record.begin(), record.end());
    ++count;
  }
  if (count == 0) return;
  Bytes body;
  PutWord(body, count);
  body.insert(body.end(), online.begin(), online.end());
  QueueNotice(client, kSrvOnlineList, body, 0);
}

// A fixed 31 bytes, used alone in a user-online notice and repeated in the online list. Address
// and port are turned to host order first, as PutDword and PutWord put them back into network
// order.
Bytes ImServerDouble::OnlineRecord(const ClientState& client) {
  Bytes b;
  PutDword(b, client.info.uin);
  PutDword(b, client.info.status);
  PutDword(b, ntohl(client.info.address.sin_addr.s_addr));
  PutWord(b, ntohs(client.info.address.sin_port));
  PutDword(b, 0);                 // contact value
  b.insert(b.end(), 3, 0);        // three flags
  PutDword(b, 0);                 // contact number
  PutDword(b, 0);                 // amount
  PutWord(b, 0);                  // face value
  return b;
}

// Without a stored profile it builds an empty one with only the nickname filled in. The order and
// number of fields must match ProfileBytes, or the client would misread all that follows.
Bytes ImServerDouble::Profile(uint32_t uin) {
  if (auto stored = m_profiles.find(uin); stored != m_profiles.end()) return ProfileBytes(stored->second);
  auto account = m_accounts.find(uin);
  const std::string nickname = account == m_accounts.end() ? std::string() : account->second.nickname;
  Bytes b;
  b.push_back(0);  // face
  PutString(b, nickname);
  b.push_back(0);  // age
  b.push_back(0);  // gender
  for (int i = 0; i < 8; ++i) PutString(b, "");  // country .. full name
  b.push_back(0);                                // blood type
  for (int i = 0; i < 4; ++i) PutString(b, "");  // school .. description
  return b;
}

// The client whose packet came last, null before the first one. The caller must hold the mutex.
ImServerDouble::ClientState* ImServerDouble::LastClient() {
  if (!m_hasClient) return nullptr;
  auto it = m_clients.find(m_lastClient);
  return it == m_clients.end() ? nullptr : &it->second;
}

// Returns the seq of the queued notice, which turns up in AcknowledgedNotices once the client
// confirms it, or 0 if there is no client.
uint16_t ImServerDouble::SendNotice(uint16_t command, const Bytes& body) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  ClientState* c = LastClient();
  if (!c) return 0;
  return QueueNotice(*c, command, body, 0);
}

// Goes straight to the socket, past both the notice queue and Emit: it is not numbered, dropped,
// doubled, delayed or resent.
void ImServerDouble::SendRaw(const Bytes& datagram) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  ClientState* c = LastClient();
  if (!c || m_socket == net::INVALID_SOCKET) return;
  net::sendto(m_socket, reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()), 0,
              reinterpret_cast<const sockaddr*>(&c->info.address), sizeof c->info.address);
}

uint16_t ImServerDouble::SendNoticeTo(uint32_t uin, uint16_t command, const Bytes& body) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  ClientState* c = FindLoggedIn(uin);
  return c ? QueueNotice(*c, command, body, 0) : 0;
}

// Counts notices not yet acknowledged, those still waiting outside the window included.
size_t ImServerDouble::PendingNotices() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_notices.size();
}

std::vector<uint16_t> ImServerDouble::AcknowledgedNotices() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_acked;
}

// Only queues; the sending is left to Flush on the loop thread. Seqs are counted per client and go
// from 65535 on to 1. A check of 0 marks a notice no request asked for.
uint16_t ImServerDouble::QueueNotice(ClientState& client, uint16_t command, const Bytes& body, uint16_t check) {
  ++client.nextSeq;
  if (client.nextSeq == 0) ++client.nextSeq;  // 0 would mean "not to be acknowledged"
  Notice notice;
  notice.to = client.info.address;
  notice.seq = client.nextSeq;
  notice.bytes = Header(command, client.info.sessionId, notice.seq, check);
  notice.bytes.insert(notice.bytes.end(), body.begin(), body.end());
  notice.nextSend = std::chrono::steady_clock::now();  // first send at the next flush
  m_notices.push_back(notice);
  return notice.seq;
}

void ImServerDouble::Emit(const sockaddr_in& to, const Bytes& datagram) {
  // The fate of a datagram depends only on the seed, its bytes and how often
  // the same bytes went out before, so a run repeats whatever the timing.
  uint64_t hash = 1469598103934665603ull;
  for (uint8_t b : datagram) hash = (hash ^ b) * 1099511628211ull;
  // The count makes each resend draw anew. Without it a notice dropped once would be dropped at
  // each resend and never arrive.
  const unsigned nth = m_emitted[hash]++;
  std::seed_seq seq{m_switches.seed, static_cast<unsigned>(hash), static_cast<unsigned>(hash >> 32), nth};
  std::mt19937 fate(seq);
  std::uniform_int_distribution<int> percent(0, 99);
  // The draw is 0 to 99, so 30 drops the draws 0 to 29, 0 drops nothing and 100 drops everything.
  if (percent(fate) < m_switches.dropPercent) return;
  const int copies = percent(fate) < m_switches.duplicatePercent ? 2 : 1;
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_switches.delayMs);
  for (int i = 0; i < copies; ++i) m_outgoing.push_back(Outgoing{due, to, datagram});
}

// Hands due notices to Emit, then sends the outgoing datagrams whose delay has passed. The caller
// must hold the mutex.
void ImServerDouble::Flush() {
  const auto now = std::chrono::steady_clock::now();
  size_t inFlight = 0;
  for (Notice& n : m_notices) {
    // Only the first noticeWindow entries may be in flight, counted over all clients together.
    // With a window of 2 the third notice waits until one before it is acknowledged and erased.
    if (++inFlight > m_switches.noticeWindow) break;
    if (n.nextSend > now) continue;
    Emit(n.to, n.bytes);
    // Stays in the queue and comes up again after resendMs, until its acknowledgement removes it.
    n.nextSend = now + std::chrono::milliseconds(m_switches.resendMs);
  }
  // Stops at the first datagram not yet due, so they leave in the order they were emitted.
  while (!m_outgoing.empty() && m_outgoing.front().due <= now) {
    const Outgoing& o = m_outgoing.front();
    net::sendto(m_socket, reinterpret_cast<const char*>(o.bytes.data()), static_cast<int>(o.bytes.size()), 0,
                reinterpret_cast<const sockaddr*>(&o.to), sizeof o.to);
    m_outgoing.pop_front();
  }
}

void ImServerDouble::Loop() {
  uint8_t buffer[kReceiveBuffer];
  while (true) {
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      if (!m_running) return;
      Flush();
    }
    // Waits without the mutex, so other threads can get at the state. On a timeout or an error it
    // goes round again, which keeps resends going while nothing arrives.
    if (net::WaitReadable(m_socket, 2) != 1) continue;
    while (true) {
      sockaddr_in from{};
      int fromLen = sizeof from;
      const int n = net::recvfrom(m_socket, reinterpret_cast<char*>(buffer), sizeof buffer, 0,
                                  reinterpret_cast<sockaddr*>(&from), &fromLen);
      // Also the normal way out, since a non-blocking socket reports an error once it is drained.
      if (n == net::SOCKET_ERROR) break;
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      Handle(buffer, n, from);
    }
  }
}

// Deciphers the body in place. It returns false and leaves the body as it came if the account is
// unknown or the length is zero or not a multiple of 8.
bool ImServerDouble::Decipher(Request& request, const std::string& sessionKey) {
  auto account = m_accounts.find(request.uin);
  if (account == m_accounts.end() || request.body.empty() || request.body.size() % 8 != 0) return false;
  // The key set at log-in wins; before that the digest of the account's password serves.
  const std::string digest = !sessionKey.empty() ? sessionKey : Digest(account->second.password);
  BYTE key[8] = {};
  // The key is the first 8 characters of the digest text itself, padded with zeros if it is
  // shorter.
  std::memcpy(key, digest.data(), std::min<size_t>(8, digest.size()));
  DesKeySchedule forward;
  desSetKey(forward, key);
  // Without the outer permutations the rounds and the final swap are their
  // own inverse once the subkeys run backwards.
  DesKeySchedule backward;
  for (int i = 0; i < 16; ++i) std::memcpy(backward.subkey[i], forward.subkey[15 - i], 8);
  desInit();
  // Each 8-byte block is deciphered on its own, with no chaining between them.
  for (size_t at = 0; at < request.body.size(); at += 8) desEncryptBlock(request.body.data() + at, backward);
  // The high byte of check is a position and the low byte the value expected there: 0x0341 asks
  // for 0x41 at index 3. A mismatch or a position past the end only clears checkMatches; the body
  // stays deciphered.
  const size_t r = request.check >> 8;
  request.checkMatches = r < request.body.size() && request.body[r] == (request.check & 0xFF);
  return true;
}

// Called by Loop with the mutex held. The order matters: the datagram is recorded first, then the
// session is settled, acknowledgements are taken out, and only then is a request decoded, noted
// and served.
void ImServerDouble::Handle(const uint8_t* data, int n, const sockaddr_in& from) {
  m_lastActivity = std::chrono::steady_clock::now();
  m_datagrams.emplace_back(data, data + n);

  if (n < static_cast<int>(kHeaderSize)) {
    // The four bytes compared include the zero that ends the literal. The probe is answered with
    // the same four bytes.
    if (n == 4 && std::memcmp(data, "IMD", 4) == 0 && m_switches.answerProbe) Emit(from, Bytes{'I', 'M', 'D', 0});
    return;
  }
  UdpInPacket packet;
  packet.setData(data, static_cast<WORD>(n));
  if (packet.getVersion() != 1) return;

  ClientState& client = m_clients[KeyOf(from)];
  if (client.info.sessionId != packet.getSessionId()) {
    // A new log-in: numbers start over and old packets are forgotten.
    client = ClientState();
    // Notices for the old session would otherwise go on being resent and take up room in the
    // window.
    m_notices.erase(std::remove_if(m_notices.begin(), m_notices.end(),
                                   [&](const Notice& x) { return KeyOf(x.to) == KeyOf(from); }),
                    m_notices.end());
  }
  client.info.address = from;
  client.info.sessionId = packet.getSessionId();
  // A packet without a uin keeps the one already known for this address.
  if (packet.getUin() != 0) client.info.uin = packet.getUin();
  m_lastClient = KeyOf(from);
  m_hasClient = true;

  const uint16_t command = packet.getCommand();
  const uint16_t seq = packet.getSeq();
  if (command == kAck) {
    if (seq == 0) return;  // the connect probe
    // Matched by address as well as seq, because each client has its own numbering. A second
    // acknowledgement of the same notice finds nothing and is not recorded again.
    auto it = std::find_if(m_notices.begin(), m_notices.end(),
                           [&](const Notice& x) { return x.seq == seq && KeyOf(x.to) == KeyOf(from); });
    if (it != m_notices.end()) {
      m_notices.erase(it);
      m_acked.push_back(seq);
    }
    return;
  }
  // A request without a seq could be neither acknowledged nor told from a repeat.
  if (seq == 0) return;

  Request request;
  request.from = from;
  request.uin = packet.getUin();
  request.sessionId = packet.getSessionId();
  request.command = command;
  request.seq = seq;
  request.check = packet.getCheck();
  request.body.assign(data + kHeaderSize, data + n);
  // New-user and log-in requests come in clear, as no session key exists yet; their handlers read
  // the body as received.
  if (command != kNewUser && command != kLogin && !request.body.empty()) {
    request.enciphered = true;
    Decipher(request, client.key);
  }
  if (command == kUpdateMyInfo && request.enciphered) request.fields = UpdateFields(request.body);
  if (request.enciphered && request.fields.empty()) request.fields = ContactRequestFields(command, request.body);

  if (command == kNewUser) {
    // Sent in clear: digest text, referrer, version number, the 8 machine-id
    // bytes as the client holds them, partner id.
    BodyReader in(request.body);
    const std::string digest = in.String();
    const uint32_t referrer = in.Dword();
    const uint32_t version = in.Dword();
    uint64_t machine = 0;
    for (int i = 0; i < 8; ++i) machine |= static_cast<uint64_t>(in.Byte()) << (8 * i);
    const uint32_t partner = in.Dword();
    char text[64];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(machine));
    request.fields = "digest=" + digest + " referrer=" + std::to_string(referrer) + " version=" +
                     std::to_string(version) + " machine=" + text + " partner=" + std::to_string(partner);
  }

  ++client.arrivals[seq];
  // Remembered for the whole session, so a request resent long after is
  // still known as a repeat.
  const uint8_t before = client.seen[seq];
  const bool repeated = before != kSeenNot;
  // Noted as served before the handler runs, and changed below if the handler stays silent.
  client.seen[seq] = kSeenServed;
  if (!repeated) {
    m_requests.push_back(request);
    // Called with the mutex held, so a slow listener holds up the loop and the other threads.
    if (m_requestListener) m_requestListener(LogLine(request));
  }

  // With this switch off requests are still recorded, but no handler runs and nothing is answered.
  if (!m_switches.acknowledge) return;
  Exchange exchange(*this, request, client.info);
  // A repeated request is answered again but served once; a keep-alive is
  // always served, its reply being how the client counts the link alive. A
  // request the handler kept silent on was never taken, so its repeat goes
  // to the handler again rather than drawing a plain acknowledgement.
  auto handler = m_handlers.find(command);
  if (handler != m_handlers.end() && (!repeated || before == kSeenSilent || command == kKeepAlive))
    handler->second(exchange);
  if (exchange.m_silent) client.seen[seq] = kSeenSilent;
  // Reply sets m_acked, so an answered request gets no plain acknowledgement on top. A command
  // without a handler, or a repeat already served, does get one, with the request's seq in the
  // check field.
  if (!exchange.m_acked) {
    Emit(from, Header(kAck, request.sessionId, 0, seq));
  }
}

// These handlers run inside Handle with the mutex already held, so they use the shared state
// without locking.
void ImServerDouble::InstallBuiltIns() {
  m_handlers[kKeepAlive] = [this](Exchange& x) {
    if (!m_switches.answerKeepAlive) {
      x.NoAck();
      return;
    }
    Bytes body;
    PutDword(body, m_onlineCount);
    for (uint32_t ip : m_servers) PutDword(body, ip);
    // Sent unnumbered and so not resent: if it is lost, the client's next keep-alive draws a new
    // one.
    x.Reply(kKeepAlive, body, false);
  };
  m_handlers[kNewUser] = [this](Exchange& x) {
    if (!m_switches.answerNewUser) {
      x.NoAck();
      return;
    }
    Bytes body;
    // A refusal carries uin 0 and the reason; an acceptance carries the new uin and reason 0.
    if (m_switches.newUserRefusal != 0) {
      PutDword(body, 0);
      PutWord(body, m_switches.newUserRefusal);
    } else {
      Account account;
      account.uin = m_nextNewUser++;
      // The request holds the digest, not the password, so the account keeps only that and log-in
      // compares against it.
      account.digest = BodyReader(x.request().body).String();
      m_accounts[account.uin] = account;
      PutDword(body, account.uin);
      PutWord(body, 0);
    }
    x.Reply(kSrvNewUserReply, body, true);
  };
  m_handlers[kLogout] = [this](Exchange& x) {
    ClientInfo& me = x.client();
    // An invisible client already looks offline to others, so its log-out is not announced.
    if (me.loggedIn && me.status != kStatusInvisible) {
      Bytes body;
      PutDword(body, me.uin);
      me.loggedIn = false;
      NotifyWatchers(me.uin, kSrvUserOffline, body);
    }
    me.loggedIn = false;
  };
  // Checks the account first and the digest second. The reply is queued ahead of the notices that
  // follow from a log-in, so it gets the lower seq.
  m_handlers[kLogin] = [this](Exchange& x) {
    const Request& r = x.request();
    BodyReader in(r.body);
    const std::string digest = in.String();
    const uint32_t status = in.Dword();
    auto account = m_accounts.find(r.uin);
    // A stored digest goes before the password, as with new accounts and changed passwords.
    const std::string expected = account == m_accounts.end()          ? std::string()
                                 : !account->second.digest.empty() ? account->second.digest
                                                                   : Digest(account->second.password);
    const uint16_t result = account == m_accounts.end() ? kLoginUnknownAccount
                            : digest != expected        ? kLoginWrongPassword
                                                        : kLoginOk;
    Bytes body;
    PutWord(body, result);
    if (result == kLoginOk) {
      // From here on Decipher uses this key for the session, even if the account's digest changes
      // later.
      if (auto me = m_clients.find(KeyOf(r.from)); me != m_clients.end()) me->second.key = expected;
      x.client().loggedIn = true;
      x.client().status = status;
      PutDword(body, ntohl(r.from.sin_addr.s_addr));  // public address
      body.push_back(ExtrasOf(r.uin).memberLevel);     // member level
      PutDword(body, ExtrasOf(r.uin).onlineSeconds);  // own online time
      PutString(body, "session-" + std::to_string(r.uin));
      PutWord(body, CustomfaceOf(r.uin));  // face value
      PutWord(body, m_natHelpPort != 0 ? m_natHelpPort : m_port);  // NAT-help port
      body.push_back(0);      // money kind
      body.insert(body.end(), 16, 0);  // two raw 8-byte balances
      PutDword(body, 0);      // no partner
    }
    x.Reply(kLogin, body, true);
    if (result != kLoginOk) return;
    auto me = m_clients.find(KeyOf(r.from));
    if (me == m_clients.end()) return;
    if (status != kStatusInvisible) NotifyWatchers(r.uin, kSrvUserOnline, OnlineRecord(me->second));
    // Who of the account's contacts is online reaches the client unasked.
    if (m_switches.onlineListAtLogin) QueueOnlineList(me->second);
    QueueRoomList(me->second);
  };
  // What contacts hear depends on both states: invisible to visible reads as coming online,
  // visible to invisible as going offline, and visible to visible as a change of status. Invisible
  // to invisible tells nobody.
  m_handlers[kChangeStatus] = [this](Exchange& x) {
    ClientInfo& me = x.client();
    if (!me.loggedIn) return;
    const uint32_t before = me.status;
    me.status = BodyReader(x.request().body).Dword();
    auto state = m_clients.find(KeyOf(x.request().from));
    if (state == m_clients.end()) return;
    Bytes body;
    if (before == kStatusInvisible && me.status != kStatusInvisible) {
      NotifyWatchers(me.uin, kSrvUserOnline, OnlineRecord(state->second));
    } else if (before != kStatusInvisible && me.status == kStatusInvisible) {
      PutDword(body, me.uin);
      NotifyWatchers(me.uin, kSrvUserOffline, body);
    } else if (me.status != kStatusInvisible) {
      PutDword(body, me.uin);
      PutDword(body, me.status);
      NotifyWatchers(me.uin, kSrvStatusChanged, body);
    }
  };
  m_handlers[kGetContactList] = [this](Exchange& x) {
    if (!x.client().loggedIn) return;
    auto state = m_clients.find(KeyOf(x.request().from));
    if (state == m_clients.end()) return;
    const std::vector<uint32_t> contacts = ContactsOf(x.client().uin);
    // The list in pages: the first answers the request, the others follow.
    const size_t page = std::max<size_t>(1, m_switches.contactPageSize);
    size_t at = 0;
    // Runs once even without contacts, so the request still gets a reply, with count 0. Five
    // contacts in pages of 2 go out as 2, 2 and 1.
    do {
      const size_t n = std::min(page, contacts.size() - at);
      Bytes body;
      PutWord(body, static_cast<uint16_t>(n));
      for (size_t i = 0; i < n; ++i) PutDword(body, contacts[at + i]);
      if (at == 0)
        x.Reply(kSrvContactList, body, true);
      else
        QueueNotice(state->second, kSrvContactList, body, 0);
      at += n;
    } while (at < contacts.size());

    QueueOnlineList(state->second);
  };
  m_handlers[kGetUserInfo] = [this](Exchange& x) {
    const uint32_t uin = BodyReader(x.request().body).Dword();
    Bytes body;
    PutDword(body, uin);
    const Bytes profile = Profile(uin);
    body.insert(body.end(), profile.begin(), profile.end());
    const UserInfoExtras extras = ExtrasOf(uin);
    PutDword(body, extras.onlineSeconds);
    PutRaw64(body, extras.money);
    body.push_back(extras.money != 0 ? 1 : 0);  // whether the amount is given
    PutWord(body, CustomfaceOf(uin));
    x.Reply(kSrvUserInfo, body, true);
  };
  m_handlers[kGetMyInfo] = [this](Exchange& x) {
    Bytes body = Profile(x.client().uin);
    StoredProfile stored;
    // Add-contact rule: approval needed unless the account set another.
    body.push_back(FindProfile(x.client().uin, &stored) ? stored.authMode : 1);
    PutWord(body, CustomfaceOf(x.client().uin));
    x.Reply(kSrvMyInfo, body, true);
  };
  // A transfer moves money from the sender to the receiver when the
  // transfer password's digest matches and the sender holds enough. The
  // reply carries the unit name on success and the reason otherwise, then
  // receiver, amount, fee (none here) and the sender's balance (8 bytes,
  // low byte first); a logged-in receiver hears of it.
  m_handlers[kSendMoney] = [this](Exchange& x) {
    if (!x.client().loggedIn) return;
    BodyReader in(x.request().body);
    const uint32_t receiver = in.Dword();
    const uint32_t amount = in.Dword();
    const std::string digest = in.String();
    auto sender = m_accounts.find(x.client().uin);
    auto to = m_accounts.find(receiver);
    uint16_t result = 0;
    std::string text = "虚拟币";
    // A transfer to oneself is refused like one to an unknown receiver.
    if (sender == m_accounts.end() || to == m_accounts.end() || receiver == x.client().uin) {
      result = kMoneyNoReceiver;
      text = "no such receiver";
    } else {
      // An account without a transfer password of its own uses its log-in password.
      const std::string& password =
          sender->second.transferPassword.empty() ? sender->second.password : sender->second.transferPassword;
      if (digest != Digest(password)) {
        result = kMoneyWrongPassword;
        text = "wrong transfer password";
      } else if (sender->second.balance < amount) {
        result = kMoneyTooLittle;
        text = "not enough money";
      }
    }
    const uint64_t before = sender == m_accounts.end() ? 0 : sender->second.balance;
    if (result == 0) {
      // Cannot go below zero: the result is 0 only if the balance covers the amount.
      sender->second.balance -= amount;
      to->second.balance += amount;
    }
    Bytes body;
    PutWord(body, result);
    PutString(body, text);
    PutDword(body, receiver);
    PutDword(body, amount);
    PutDword(body, 0);
    const uint64_t balance = result == 0 ? sender->second.balance : before;
    for (int i = 0; i < 8; ++i) body.push_back(static_cast<uint8_t>(balance >> (8 * i)));
    x.Reply(kSrvSendMoneyReply, body, true);
    if (result != 0) return;
    if (ClientState* c = FindLoggedIn(receiver)) {
      Bytes notice;
      PutDword(notice, x.client().uin);
      PutDword(notice, amount);
      PutDword(notice, static_cast<uint32_t>(to->second.balance));
      QueueNotice(*c, kSrvRecvMoney, notice, 0);
    }
  };
  // A message of a logged-in sender goes to each logged-in receiver as a
  // receive notice; offline receivers miss it.
  m_handlers[kSendMsg] = [this](Exchange& x) {
    if (!x.client().loggedIn) return;
    BodyReader in(x.request().body);
    const uint8_t type = in.Byte();
    std::string text = in.String();
    if (m_messageRewrite) text = m_messageRewrite(text);
    Bytes body;
    body.push_back(type);
    PutDword(body, x.client().uin);
    PutDword(body, static_cast<uint32_t>(std::time(nullptr)));
    PutString(body, text);
    // The enciphered body ends in zero padding, which is no receiver.
    while (in.Left() >= 4) {
      const uint32_t to = in.Dword();
      if (to == 0) continue;
      if (ClientState* c = FindLoggedIn(to)) QueueNotice(*c, kSrvRecvMsg, body, 0);
    }
  };
}

// ---------------------------------------------------------------- profile keeping

namespace {

// Reads the fields in the order ProfileBytes writes them; the two must change together. authMode
// and customface are not part of this block, and the reader is left right behind the description
// for the caller to go on.
StoredProfile ReadProfile(BodyReader& in) {
  StoredProfile p;
  p.face = in.Byte();
  p.nickname = in.String();
  p.age = in.Byte();
  p.gender = in.Byte();
  for (std::string* text : {&p.country, &p.province, &p.city, &p.email, &p.address, &p.zipCode, &p.phone, &p.realName})
    *text = in.String();
  p.bloodType = in.Byte();
  for (std::string* text : {&p.school, &p.occupation, &p.homepage, &p.description}) *text = in.String();
  return p;
}

}  // namespace

void ImServerDouble::InstallProfileKeeping() {
  // The profile, rule and face value are kept for the account; a password
  // change counts from the next log-in, the running session keeps its key.
  m_handlers[kUpdateMyInfo] = [this](Exchange& x) {
    if (!x.client().loggedIn) return;
    BodyReader in(x.request().body);
    StoredProfile p = ReadProfile(in);
    p.authMode = in.Byte();
    const uint8_t passwordChanged = in.Byte();
    // Read even when the password is unchanged, as the face value comes after it in the body.
    const std::string digest = in.String();
    p.customface = in.Word();
    const uint32_t uin = x.client().uin;
    // Replaces the stored profile as a whole, so a field sent empty is cleared.
    m_profiles[uin] = p;
    auto account = m_accounts.find(uin);
    if (account != m_accounts.end()) {
      // Keeps the account's own nickname in step with the profile, for those who read it through
      // FindAccount.
      account->second.nickname = p.nickname;
      if (passwordChanged != 0 && !digest.empty()) account->second.digest = digest;
    }
  };
}

// Counterpart of ReadProfile. It leaves out authMode and customface, which the handlers append
// where each reply needs them.
Bytes ImServerDouble::ProfileBytes(const StoredProfile& p) {
  Bytes b;
  b.push_back(p.face);
  PutString(b, p.nickname);
  b.push_back(p.age);
  b.push_back(p.gender);
  for (const std::string* text : {&p.country, &p.province, &p.city, &p.email, &p.address, &p.zipCode, &p.phone, &p.realName})
    PutString(b, *text);
  b.push_back(p.bloodType);
  for (const std::string* text : {&p.school, &p.occupation, &p.homepage, &p.description}) PutString(b, *text);
  return b;
}

// Reads the body in the same order as the kUpdateMyInfo handler, so the log shows what that
// handler stores. Fields missing from a short body appear as 0 or empty.
std::string ImServerDouble::UpdateFields(const Bytes& body) {
  BodyReader in(body);
  const StoredProfile p = ReadProfile(in);
  const unsigned authMode = in.Byte();
  const unsigned passwordChanged = in.Byte();
  const std::string digest = in.String();
  const unsigned customface = in.Word();
  return "face=" + std::to_string(p.face) + " nickname=" + p.nickname + " age=" + std::to_string(p.age) +
         " gender=" + std::to_string(p.gender) + " country=" + p.country + " province=" + p.province +
         " city=" + p.city + " email=" + p.email + " address=" + p.address + " zip=" + p.zipCode +
         " phone=" + p.phone + " name=" + p.realName + " blood=" + std::to_string(p.bloodType) +
         " school=" + p.school + " occupation=" + p.occupation + " homepage=" + p.homepage +
         " description=" + p.description + " auth=" + std::to_string(authMode) +
         " password=" + std::to_string(passwordChanged) + " digest=" + digest +
         " customface=" + std::to_string(customface);
}

// Same text as a line of RequestLog, without the line break; a change to one belongs in the other.
std::string ImServerDouble::LogLine(const Request& r) {
  std::string out = "command " + std::to_string(r.command) + " seq " + std::to_string(r.seq) + " uin " +
                    std::to_string(r.uin);
  if (!r.fields.empty()) out += " " + r.fields;
  return out;
}

UserInfoExtras ImServerDouble::ExtrasOf(uint32_t uin) {
  auto it = m_extras.find(uin);
  return it == m_extras.end() ? UserInfoExtras() : it->second;
}

// 0 until the account has a stored profile.
uint16_t ImServerDouble::CustomfaceOf(uint32_t uin) {
  auto it = m_profiles.find(uin);
  return it == m_profiles.end() ? 0 : it->second.customface;
}

// Locks for outside callers, and is also called by the kGetMyInfo handler with the mutex already
// held, which works because the mutex is recursive. A null out only tests for a stored profile.
bool ImServerDouble::FindProfile(uint32_t uin, StoredProfile* out) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_profiles.find(uin);
  if (it == m_profiles.end()) return false;
  if (out) *out = it->second;
  return true;
}

void ImServerDouble::SetUserInfoExtras(uint32_t uin, const UserInfoExtras& extras) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_extras[uin] = extras;
}

// Called once for each new request, not for repeats, on the loop thread and before the request is
// served. An empty function turns it off.
void ImServerDouble::SetRequestListener(std::function<void(const std::string&)> listener) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_requestListener = std::move(listener);
}

}  // namespace imserver
