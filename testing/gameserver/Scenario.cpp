/*
 * Turns an INI-style scenario file into plain descriptions and runs the loopback servers they
 * describe. LoadScenario lists the sections, reads each by its name's prefix through one Reader,
 * and checks references to rooms only after every section is read, so sections may stand in any
 * order. GameServers::Start takes that result: accounts go into one store shared by all servers,
 * the rooms begin to listen, then the main server is told of them and listens last. Scripted
 * pushes wait in file order until PushNext sends them one at a time.
 */
#include "testing/gameserver/Scenario.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <functional>

#include "platform/sys/PrivateProfile.h"

namespace gameserver {

namespace {

// Room for the longest hex body of a message.
constexpr DWORD kValueBuffer = 2 * 0x10000 + 64;

// Typed access to one file's keys. A missing key succeeds and leaves the output alone, so defaults
// live in the structs; a bad value sets the error text and returns false, which lets callers chain
// reads with && and stop at the first fault. It holds a reference to the caller's error string,
// which must outlive it.
class Reader {
 public:
  Reader(const std::string& path, std::string& error) : m_path(path), m_error(error) {}

  std::string Text(const std::string& section, const char* key, const char* fallback = "") {
    std::string buffer(kValueBuffer, '\0');
    // The call returns the length without the terminator, so the resize trims the buffer to the
    // value itself.
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key, fallback, buffer.data(), kValueBuffer, m_path.c_str());
    buffer.resize(n);
    return buffer;
  }
  // Tells a missing key from an empty one: the fallback comes back only when the key is absent.
  // "Port=" therefore counts as present, and Number then refuses its empty text.
  bool Has(const std::string& section, const char* key) {
    return Text(section, key, "\x01") != "\x01";
  }
  // A number within [low, high]; `out` keeps its value when the key is missing.
  template <typename T>
  bool Number(const std::string& section, const char* key, T& out, long long low, long long high) {
    if (!Has(section, key)) return true;
    const std::string text = Text(section, key);
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hex and leading-zero octal: "0x10" is 16, "010" is 8. The range
    // is checked on the wide value, before the cast, so 300 for a one-byte field is refused and
    // not cut to 44.
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || !end || *end != '\0' || v < low || v > high) return Fail(section, key);
    out = static_cast<T>(v);
    return true;
  }
  bool Hex(const std::string& section, const char* key, Bytes& out) {
    if (!Has(section, key)) return true;
    return FromHex(Text(section, key), out) || Fail(section, key);
  }
  // A dotted loopback address.
  bool Loopback(const std::string& section, const char* key, std::string& out) {
    if (!Has(section, key)) return true;
    const std::string text = Text(section, key);
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) return Fail(section, key);
    out = text;
    return true;
  }
  // Returns false in every case, so a caller can report and leave in one return statement.
  bool Fail(const std::string& section, const char* key) {
    m_error = "bad value of " + std::string(key) + " in [" + section + "]";
    return false;
  }

 private:
  std::string m_path;
  std::string& m_error;
};

// The N of "Prefix.N"; false for another name.
bool SectionNumber(const std::string& name, const std::string& prefix, long& number) {
  // The size test guarantees at least one character after the prefix, which the rest[0] test below
  // relies on.
  if (name.size() <= prefix.size() || !plat::GbkEqualNoCase(name.substr(0, prefix.size()), prefix)) return false;
  const std::string rest = name.substr(prefix.size());
  char* end = nullptr;
  number = std::strtol(rest.c_str(), &end, 10);
  // strtol alone would skip spaces and take a sign; requiring a leading digit refuses "Room.+1"
  // and "Room. 1", and the end test refuses "Room.1x".
  return end && *end == '\0' && rest[0] >= '0' && rest[0] <= '9';
}

bool ReadAccount(Reader& r, const std::string& s, Account& a) {
  long long u = 0;
  if (!r.Number(s, "Uin", u, 1, 0xFFFFFFFFll)) return false;
  a.uin = static_cast<uint32_t>(u);
  a.password = r.Text(s, "Password");
  a.name = r.Text(s, "Name");
  // Name must be read first, since it is the fallback for a missing nickname.
  a.nickname = r.Text(s, "Nickname", a.name.c_str());
  Bytes settings;
  if (!r.Number(s, "Regional", a.regional, 0, 0xFFFFFFFFll) || !r.Number(s, "LoginKey", a.loginKey, 0, 0xFFFFFFFFll) ||
      !r.Number(s, "Kind", a.kind, 0, 255) || !r.Number(s, "Silver", a.silver, INT64_MIN, INT64_MAX) ||
      !r.Number(s, "Experience", a.experience, 0, 0xFFFFFFFFll) ||
      !r.Number(s, "Points", a.points, INT32_MIN, INT32_MAX) || !r.Number(s, "Wins", a.wins, 0, 0xFFFFFFFFll) ||
      !r.Number(s, "Draws", a.draws, 0, 0xFFFFFFFFll) || !r.Number(s, "Losses", a.losses, 0, 0xFFFFFFFFll) ||
      !r.Number(s, "Disconnects", a.disconnects, 0, 0xFFFFFFFFll) || !r.Number(s, "Result", a.result, 0, 255) ||
      !r.Hex(s, "Settings", settings))
    return false;
  // Without settings the account keeps its default block; a given one must have exactly the full
  // size, neither padded nor cut.
  if (!settings.empty()) {
    if (settings.size() != kSettingsSize) return r.Fail(s, "Settings");
    a.settings = settings;
  }
  const std::string results = r.Text(s, "Results");
  size_t at = 0;
  // Splits at commas: "0,5,0x10" gives 0, 5 and 16. "1,,2" fails on the empty item, but "1,"
  // passes, because the position after the last comma already equals the length and the loop ends.
  while (at < results.size()) {
    size_t comma = results.find(',', at);
    if (comma == std::string::npos) comma = results.size();
    const std::string item = results.substr(at, comma - at);
    char* end = nullptr;
    const long v = std::strtol(item.c_str(), &end, 0);
    if (item.empty() || *end != '\0' || v < 0 || v > 255) return r.Fail(s, "Results");
    a.scriptedResults.push_back(static_cast<uint8_t>(v));
    at = comma + 1;
  }
  return true;
}

bool ReadRoom(Reader& r, const std::string& s, ScenarioRoom& room) {
  RoomConfig& c = room.config;
  // Text would return "" for a missing key and wipe the default name, hence the test first.
  if (r.Has(s, "Name")) c.name = r.Text(s, "Name");
  std::string second;
  const bool ok =
      r.Loopback(s, "Address", room.address) && r.Number(s, "Port", room.port, 0, 65535) &&
      r.Number(s, "GameId", c.gameId, 0, 255) && r.Number(s, "RoomId", c.roomId, 0, 255) &&
      r.Number(s, "Desks", c.desks, 0, 1000) && r.Number(s, "Chairs", c.chairs, 1, 6) &&
      r.Number(s, "ScoringUnit", c.scoringUnit, 0, 255) && r.Number(s, "QuickStart", c.quickStart, 0, 0xFFFFFFFFll) &&
      r.Number(s, "BigDesk", c.bigDesk, 0, 0xFFFFFFFFll) && r.Number(s, "PrivateDesk", c.privateDesk, 0, 0xFFFFFFFFll) &&
      r.Number(s, "SpecialDesk", c.specialDesk, 0, 0xFFFFFFFFll) && r.Number(s, "Kind", c.kind, 0, 255) &&
      r.Number(s, "Value", c.value, 0, 0xFFFFFFFFll) && r.Number(s, "Training", c.training, 0, 0xFFFFFFFFll) &&
      r.Number(s, "Test", c.test, 0, 0xFFFFFFFFll) && r.Number(s, "MatchId", c.matchId, 0, 0xFFFFFFFFll) &&
      r.Number(s, "ListKind", c.listKind, 0, 255) && r.Number(s, "ListKind2", c.listKind2, 0, 255) &&
      r.Number(s, "RequiredVersion", c.requiredVersion, 0, 65535) && r.Loopback(s, "SecondAddress", second) &&
      r.Number(s, "StartCount", c.startCount, 0, 6) && r.Number(s, "PartSize", c.partSize, 1, 65000) &&
      r.Number(s, "MatchResult", room.matchResult, 0, 0xFFFFFFFFll) && r.Hex(s, "MatchBody", room.matchBody) &&
      r.Number(s, "ReviveResult", room.reviveResult, 0, 255);
  if (!ok) return false;
  if (!second.empty()) {
    in_addr a{};
    ::inet_pton(AF_INET, second.c_str(), &a);
    c.secondAddress = ntohl(a.s_addr);
  }
  return true;
}

}  // namespace

// The output is reset first, so nothing of an earlier load survives. After a false return it may
// be partly filled and only the error text is of use.
bool LoadScenario(const std::string& path, Scenario& out, std::string& error) {
  out = Scenario();
  Reader r(path, error);
  std::string names(kValueBuffer, '\0');
  const DWORD n = GetPrivateProfileSectionNamesA(names.data(), kValueBuffer, path.c_str());
  std::vector<std::string> sections;
  // The names lie end to end, each with its terminator: for "Main" and "Room.1" the position goes
  // 0, 5, 12, and 12 is the returned length, which ends the loop.
  for (size_t at = 0; at < n;) {
    const std::string name(names.c_str() + at);
    if (name.empty()) break;
    sections.push_back(name);
    at += name.size() + 1;
  }
  bool main = false;
  // The profile calls answer a missing file with defaults and no error, so this test is also what
  // catches a wrong path.
  for (const std::string& s : sections) main = main || plat::GbkEqualNoCase(s, "Main");
  if (!main) {
    error = "no [Main] section in " + path;
    return false;
  }
  if (!r.Loopback("Main", "Address", out.mainAddress) || !r.Number("Main", "Port", out.mainPort, 0, 65535)) return false;
  // A player may be described before his room, so he is held here until all rooms are known; the
  // section name is kept for the error message.
  struct PendingPlayer {
    std::string section;
    long room;
    VirtualPlayer player;
  };
  std::vector<PendingPlayer> players;
  // Sections whose names match none of the numbered prefixes are passed over without an error.
  for (const std::string& s : sections) {
    long number = 0;
    if (SectionNumber(s, "Account.", number)) {
      Account a;
      if (!ReadAccount(r, s, a)) return false;
      out.accounts.push_back(a);
    } else if (SectionNumber(s, "Room.", number)) {
      ScenarioRoom room;
      room.number = number;
      if (!ReadRoom(r, s, room)) return false;
      out.rooms.push_back(room);
    } else if (SectionNumber(s, "Player.", number)) {
      PendingPlayer p{s, 0, {}};
      long long u = 0;
      if (!r.Number(s, "Room", p.room, 0, 1000000) || !r.Number(s, "Uin", u, 1, 0xFFFFFFFFll) ||
          !r.Number(s, "Chair", p.player.chair, 0, 65535) || !r.Number(s, "Ready", p.player.ready, 0, 1))
        return false;
      p.player.uin = static_cast<uint32_t>(u);
      p.player.nickname = r.Text(s, "Nickname");
      players.push_back(p);
    } else if (SectionNumber(s, "Reply.", number)) {
      ScenarioReply reply;
      const std::string server = r.Text(s, "Server", "Main");
      if (!plat::GbkEqualNoCase(server, "Main")) {
        char* end = nullptr;
        reply.server = std::strtol(server.c_str(), &end, 10);
        // Negative numbers are refused because the later code takes a negative server as the main
        // one, which a scenario has to call "Main".
        if (server.empty() || *end != '\0' || reply.server < 0) return r.Fail(s, "Server");
      }
      if (!r.Number(s, "Request", reply.request, 0, 65535) || !r.Number(s, "Reply", reply.reply, 0, 65535) ||
          !r.Hex(s, "Body", reply.body))
        return false;
      out.replies.push_back(reply);
    } else if (SectionNumber(s, "Push.", number)) {
      ScenarioPush push;
      const std::string server = r.Text(s, "Server", "Main");
      if (!plat::GbkEqualNoCase(server, "Main")) {
        char* end = nullptr;
        push.server = std::strtol(server.c_str(), &end, 10);
        if (server.empty() || *end != '\0' || push.server < 0) return r.Fail(s, "Server");
      }
      // Number would accept a missing Id in silence, so a push has to be asked for it explicitly.
      if (!r.Has(s, "Id")) return r.Fail(s, "Id");
      if (!r.Number(s, "Uin", push.uin, 0, 0xFFFFFFFFll) || !r.Number(s, "Id", push.id, 0, 65535) ||
          !r.Hex(s, "Body", push.body))
        return false;
      out.pushes.push_back(push);
    }
  }
  // Hands out pointers into the room list, which is sound because no room is added from here on.
  const auto roomOf = [&out](long number) -> ScenarioRoom* {
    for (ScenarioRoom& room : out.rooms)
      if (room.number == number) return &room;
    return nullptr;
  };
  for (const PendingPlayer& p : players) {
    ScenarioRoom* room = roomOf(p.room);
    if (!room) return r.Fail(p.section, "Room");
    room->players.push_back(p.player);
  }
  for (const ScenarioReply& reply : out.replies)
    if (reply.server >= 0 && !roomOf(reply.server)) {
      error = "a reply names room " + std::to_string(reply.server) + ", which does not exist";
      return false;
    }
  // PushNext falls back to the main server when no room number matches, so an unknown room has to
  // be stopped here or its push would go to the wrong server.
  for (const ScenarioPush& push : out.pushes)
    if (push.server >= 0 && !roomOf(push.server)) {
      error = "a push names room " + std::to_string(push.server) + ", which does not exist";
      return false;
    }
  return true;
}

GameServers::GameServers() : m_accounts(std::make_shared<AccountStore>()) {}

GameServers::~GameServers() { Stop(); }

// On failure the rooms already listening stay open until Stop or the destructor. Players, scripted
// answers and observers are set before a room listens, so its first client already meets the full
// scenario.
bool GameServers::Start(const Scenario& scenario, std::string& error, Observer observer, GoneObserver gone) {
  for (const Account& a : scenario.accounts) m_accounts->Add(a);
  m_pushes = scenario.pushes;
  for (const ScenarioRoom& described : scenario.rooms) {
    auto room = std::make_unique<RoomServerDouble>(m_accounts, described.config);
    for (const VirtualPlayer& p : described.players) room->AddVirtualPlayer(p);
    room->SetMatchEnterReply(described.matchResult, described.matchBody);
    room->SetReviveResult(described.reviveResult);
    if (observer) {
      const std::string name = "room " + std::to_string(described.number);
      // The name is captured by value, as the callback outlives this loop pass.
      room->SetFrameObserver([observer, name](const Frame& f) { observer(name, f); });
    }
    if (gone) {
      const std::string name = "room " + std::to_string(described.number);
      room->SetGoneObserver([gone, name](uint32_t uin) { gone(name, uin); });
    }
    for (const ScenarioReply& reply : scenario.replies)
      if (reply.server == described.number) room->SetReply(reply.request, reply.reply, reply.body);
    if (!room->Start(described.address.c_str(), described.port)) {
      error = "room " + std::to_string(described.number) + " cannot listen on " + described.address + ":" +
              std::to_string(described.port);
      return false;
    }
    m_rooms.push_back(std::move(room));
    // Kept in step with m_rooms: the same index gives a room and its scenario number, which
    // PushNext uses to find the target.
    m_numbers.push_back(described.number);
  }
  m_main = std::make_unique<MainServerDouble>(m_accounts);
  // Each room is listening by now, so a client cannot learn of one from the main server before it
  // is open.
  for (auto& room : m_rooms) m_main->AddRoom(*room);
  if (observer) m_main->SetFrameObserver([observer](const Frame& f) { observer("main", f); });
  if (gone) m_main->SetGoneObserver([gone](uint32_t uin) { gone("main", uin); });
  for (const ScenarioReply& reply : scenario.replies)
    if (reply.server < 0) m_main->SetReply(reply.request, reply.reply, reply.body);
  if (!m_main->Start(scenario.mainAddress.c_str(), scenario.mainPort)) {
    error = "the main server cannot listen on " + scenario.mainAddress + ":" + std::to_string(scenario.mainPort);
    return false;
  }
  return true;
}

// False means there is nothing left to send or no main server yet. A push is used up before it is
// sent, so one that reaches nobody is not tried again; the count passed back tells the caller.
bool GameServers::PushNext(size_t* sent) {
  if (m_pushed >= m_pushes.size() || !m_main) return false;
  const ScenarioPush& push = m_pushes[m_pushed++];
  FrameServer* server = m_main.get();
  for (size_t i = 0; i < m_rooms.size(); ++i)
    if (m_numbers[i] == push.server) server = m_rooms[i].get();
  const Bytes message = Message(push.id, push.body);
  // Uin 0 addresses everyone on the chosen server.
  const size_t n = push.uin ? server->Push(push.uin, message) : server->PushAll(message);
  if (sent) *sent = n;
  return true;
}

// Also fits a Start that failed on a room, when there is no main server yet.
void GameServers::Stop() {
  // The main server reads the rooms: it ends first.
  if (m_main) m_main->Stop();
  for (auto& room : m_rooms) room->Stop();
}

// The latest activity of any server. With none running it is the clock's epoch, so callers must
// not take that as a real event.
std::chrono::steady_clock::time_point GameServers::LastActivity() {
  std::chrono::steady_clock::time_point last = m_main ? m_main->LastActivity() : std::chrono::steady_clock::time_point();
  for (auto& room : m_rooms) last = std::max(last, room->LastActivity());
  return last;
}

}  // namespace gameserver
