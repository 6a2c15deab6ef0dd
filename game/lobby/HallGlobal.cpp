/*
 * Loads the lobby's ini files into lookup tables when the global object is constructed, and holds
 * them beside the match and item records added later. The numbered lists are read from key 0 up
 * and end at the first absent or empty value, so a gap in the numbering hides the entries behind
 * it. Of this data only the recent games are written back. The item box is reached through the
 * LobbyServices callbacks, each tested before it is called.
 */
#include "game/lobby/HallGlobal.h"

#include <climits>
#include <cstring>

#include "game/lobby/LobbyServices.h"
#include "game/lobby/MessageReceivers.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/WinConst.h"

CHallGlobal* g_pHallGlobal = nullptr;

namespace {

// Includes the terminating NUL, so a longer value, such as a long list of local games, is cut to
// 1023 bytes.
constexpr DWORD kValueBuffer = 1024;

// The value of a key; false when the key is absent (the default marks it: no
// file of the lobby holds a DEL byte in a value).
bool ReadValue(const char* section, const std::string& key, const char* file, std::string& value) {
  // Passing a marker as the default separates a missing key from one with an empty value, which a
  // plain "" default could not do.
  static const char kAbsent[] = "\x7f<absent>\x7f";
  char buffer[kValueBuffer] = {};
  GetPrivateProfileStringA(section, key.c_str(), kAbsent, buffer, kValueBuffer, file);
  if (std::strcmp(buffer, kAbsent) == 0) return false;
  value = buffer;
  return true;
}

// Empty fields are kept so positions stay fixed: "7,,x" gives three parts, the middle one empty.
// An empty text gives one empty part.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

}  // namespace

int LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at every digit keeps the next multiplication within long long, however many digits
    // follow. Oversized numbers end at INT_MAX, or at -INT_MAX with a minus sign.
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

// Walks from the start because a GBK trail byte can look like a lead byte, so a cut cannot be
// judged from the end alone. Ten double-byte characters with maxBytes 19 give 18 bytes: the tenth
// would reach 20.
std::string CutGbk(const std::string& text, size_t maxBytes) {
  size_t end = 0;
  while (end < text.size()) {
    const auto lead = static_cast<unsigned char>(text[end]);
    const size_t width = (lead >= 0x81 && lead <= 0xFE && end + 1 < text.size()) ? 2 : 1;
    if (end + width > maxBytes) break;
    end += width;
  }
  return text.substr(0, end);
}

bool MatchRecord::Read(const tavolex::MsgReader& reader, int offset) {
  const bool inside = reader.Fits(offset, kSize);
  reader.Bytes(offset, bytes.data(), kSize);
  return inside;
}

bool ItemRecord::Read(const tavolex::MsgReader& reader, int offset) {
  const bool inside = reader.Fits(offset, kSize);
  reader.Bytes(offset, bytes.data(), kSize);
  return inside;
}

// The areas, the current area, the games and the expansion id are all read here, so lookups work
// as soon as construction ends.
CHallGlobal::CHallGlobal() {
  g_pHallGlobal = this;
  LoadLocalInfo();
  std::string area;
  m_currentArea = ReadValue("LocalArea", "NowArea", kLocalAreaFile, area) ? LeadingNumber(area) : 0;
  LoadGameInfo();
  LoadExpandInfo();
}

CHallGlobal::~CHallGlobal() {
  // The test keeps the destruction of one object from clearing a pointer that by then refers to
  // another.
  if (g_pHallGlobal == this) g_pHallGlobal = nullptr;
}

void CHallGlobal::LoadLocalInfo() {
  m_areas.clear();
  std::string value;
  for (int i = 0; ReadValue("LocalInfo", std::to_string(i), kLocalInfoFile, value) && !value.empty(); ++i) {
    const size_t comma = value.find(',');
    const int id = LeadingNumber(value.substr(0, comma));
    // "3,North" stores "North" under 3, and a line without a comma stores an empty name. A
    // repeated id takes the later name.
    m_areas[id] = comma == std::string::npos ? std::string() : value.substr(comma + 1);
  }
  m_areaGames.clear();
  for (const auto& [id, name] : m_areas) {
    if (!ReadValue("LocalGame", std::to_string(id), kLocalInfoFile, value) || value.empty()) continue;
    // Entries with equal keys keep their insertion order in a multimap, and GetLocalGameIndex
    // relies on that to return positions in file order.
    for (const std::string& token : SplitAtCommas(value)) m_areaGames.emplace(id, LeadingNumber(token));
  }
}

void CHallGlobal::LoadGameInfo() {
  m_games.clear();
  std::string value;
  for (int i = 0; ReadValue("GameInfo", std::to_string(i), kGameIniFile, value) && !value.empty(); ++i) {
    const std::vector<std::string> fields = SplitAtCommas(value);
    // Skipping does not end the list; the next number is still read.
    if (fields.size() < 5) continue;  // not a game line: nothing to build from it
    GameRecord record;
    record.id = static_cast<BYTE>(LeadingNumber(fields[0]));
    record.name = fields[1];
    record.module = fields[2];
    record.folder = fields[2] + "/";
    record.order = LeadingNumber(fields[3]);
    record.group = static_cast<BYTE>(LeadingNumber(fields[4]));
    m_games[record.id] = record;
  }
  // Added after the file's games, so this entry replaces a file line with id 255 and gives
  // FindGame its fallback.
  GameRecord none;
  none.id = kNoGameId;
  none.module = "NoGame";
  none.folder = "/";
  none.order = 255;
  m_games[kNoGameId] = none;

  m_recentGames.clear();
  for (int i = 0;; ++i) {
    int id = kNoGameId;
    if (ReadValue("LastGame", "LastGame" + std::to_string(i), kGameIniFile, value)) {
      if (value.empty()) break;
      id = LeadingNumber(value);
    }
    const auto low = static_cast<BYTE>(id);
    // An absent key leaves 255 in place, so a missing entry and a stored 255 both end the list.
    if (low == kNoGameId) break;
    m_recentGames.push_back(low);
  }
}

void CHallGlobal::LoadExpandInfo() {
  m_expandUse = 0;
  // Clearing all 20 bytes and copying at most 19 keeps the id terminated, and an early return
  // leaves it empty.
  std::memset(m_expandId, 0, sizeof(m_expandId));
  std::string value;
  if (ReadValue("ExpandInfo", "ExpandUse", kLocalInfoFile, value)) m_expandUse = static_cast<BYTE>(LeadingNumber(value));
  if (m_expandUse == 0) return;
  if (!ReadValue("ExpandInfo", "ExpandId", kLocalInfoFile, value)) return;
  // The login request carries the id: never half a character.
  const std::string id = CutGbk(value, sizeof(m_expandId) - 1);
  std::memcpy(m_expandId, id.data(), id.size());
}

// The pointer refers into m_games and is no longer valid once LoadGameInfo clears the table.
GameRecord* CHallGlobal::FindGame(BYTE id) {
  auto it = m_games.find(id);
  if (it == m_games.end()) it = m_games.find(kNoGameId);
  return it == m_games.end() ? nullptr : &it->second;
}

int CHallGlobal::GetRecentGameIndex(BYTE id) const {
  for (size_t i = 0; i < m_recentGames.size(); ++i)
    if (m_recentGames[i] == id) return static_cast<int>(i) + 1;
  return 0;
}

int CHallGlobal::GetLocalGameIndex(BYTE id) const {
  int index = 0;
  const auto [first, last] = m_areaGames.equal_range(m_currentArea);
  for (auto it = first; it != last; ++it) {
    ++index;
    if (static_cast<BYTE>(it->second) == id) return index;
  }
  return 0;
}

// Moves the id to the front while mirroring the shift in the file. With 5, 8, 9 in the list,
// adding 8 writes 5 to LastGame1 and 8 to LastGame0; LastGame2 already holds 9. Adding 4 instead
// writes 5, 8 and 4 to numbers 1, 2 and 0 and returns 9.
BYTE CHallGlobal::AddRecentGame(BYTE id) {
  auto write = [](int number, int value) {
    // A failed write leaves the file as it was; the list in memory holds.
    WritePrivateProfileStringA("LastGame", ("LastGame" + std::to_string(number)).c_str(),
                               std::to_string(value).c_str(), kGameIniFile);
  };
  for (size_t i = 0; i < m_recentGames.size(); ++i) {
    if (m_recentGames[i] == id) {
      m_recentGames.erase(m_recentGames.begin() + static_cast<std::ptrdiff_t>(i));
      // Entries behind the found one keep their positions, so their keys need no write. Leaving
      // the loop here also matters because the erase shifted the elements.
      break;
    }
    if (i < 2) write(static_cast<int>(i) + 1, m_recentGames[i]);
  }
  m_recentGames.insert(m_recentGames.begin(), id);
  write(0, id);
  if (m_recentGames.size() <= 3) return kNoGameId;
  const BYTE dropped = m_recentGames.back();
  m_recentGames.pop_back();
  return dropped;
}

void CHallGlobal::CountRecentGamePlayers(WORD* total) const {
  if (!total) return;
  *total = 0;
  ILobbyConnections* connections = GetLobbyConnections();
  if (!connections) return;
  for (BYTE id : m_recentGames) *total = static_cast<WORD>(*total + connections->CountGamePlayers(id));
}

// emplace does not overwrite, so replacing a match means calling RemoveMatchRecord first.
void CHallGlobal::AddMatchRecord(const MatchRecord& record) { m_matches.emplace(record.Id(), record); }

void CHallGlobal::RemoveMatchRecord(int key) { m_matches.erase(key); }

// The pointer stays valid while other matches are added or removed, and until this key is removed.
MatchRecord* CHallGlobal::FindMatchRecord(int key) {
  auto it = m_matches.find(key);
  return it == m_matches.end() ? nullptr : &it->second;
}

void CHallGlobal::AddItemRecord(const ItemRecord& record) { m_items.emplace(record.Id(), record); }

ItemRecord* CHallGlobal::FindItemRecord(int id) {
  auto it = m_items.find(id);
  return it == m_items.end() ? nullptr : &it->second;
}

void CHallGlobal::OpenMyItemDlg() {
  LobbyServices& services = GetLobbyServices();
  // A failed creation leaves the pointer null, so the next call tries again.
  if (!m_myItemDlg) {
    if (!services.createMyItemDlg) return;
    m_myItemDlg = services.createMyItemDlg(kMyItemDlgTemplate, nullptr);
    if (!m_myItemDlg) return;
  } else if (services.requestItemList) {
    services.requestItemList(m_myItemDlg);
  }
  if (services.showMyItemDlg) services.showMyItemDlg(m_myItemDlg, SW_SHOWNORMAL);
}

void CHallGlobal::DeleteMyItemDlg() {
  CMyItemDlg* box = m_myItemDlg;
  // The pointer is cleared before the delete callback runs, so a refresh or reload arriving during
  // destruction finds no box and does nothing.
  m_myItemDlg = nullptr;
  const LobbyServices& services = GetLobbyServices();
  if (box && services.deleteMyItemDlg) services.deleteMyItemDlg(box);
}

void CHallGlobal::RefreshMyItemView(int itemId, int count, int extra) {
  LobbyServices& services = GetLobbyServices();
  if (m_myItemDlg && services.showNewItems) services.showNewItems(m_myItemDlg, itemId, count, extra);
}

void CHallGlobal::ReloadMyItemView(int kind) {
  LobbyServices& services = GetLobbyServices();
  if (m_myItemDlg && services.reloadItems) services.reloadItems(m_myItemDlg, kind);
}
