// The IM server double, its searching and contact keeping: the four search
// requests with paging by start number, the verification code that adding a
// contact needs, add-friend requests answered by the target's authorisation
// mode, and removing a contact. The handlers run on the double's thread with
// its lock held, like the built-in ones.
#include <algorithm>
#include <cstring>

#include "testing/imserver/ImServerDouble.h"

namespace imserver {

namespace {

void PutWord(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

void PutDword(Bytes& b, uint32_t v) {
  PutWord(b, static_cast<uint16_t>(v >> 16));
  PutWord(b, static_cast<uint16_t>(v));
}

void PutString(Bytes& b, const std::string& s) {
  PutWord(b, static_cast<uint16_t>(s.size() + 1));
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// Low byte first, as the client reads the wealth.
void PutRaw64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A request body field by field; what is missing reads as 0 or empty.
class Fields {
 public:
  explicit Fields(const Bytes& body) : m_body(body) {}
  uint8_t Byte() { return m_at < m_body.size() ? m_body[m_at++] : 0; }
  uint16_t Word() {
    const uint16_t hi = Byte();
    return static_cast<uint16_t>(hi << 8 | Byte());
  }
  uint32_t Dword() {
    const uint32_t hi = Word();
    return hi << 16 | Word();
  }
  std::string String() {
    const size_t len = Word();
    if (len == 0 || m_body.size() - std::min(m_at, m_body.size()) < len) return std::string();
    const char* text = reinterpret_cast<const char*>(m_body.data() + m_at);
    m_at += len;
    return std::string(text, strnlen(text, len));
  }

 private:
  const Bytes& m_body;
  size_t m_at = 0;
};

struct CustomSearch {
  std::string province, city;
  uint8_t gender = 0, ageLow = 0, ageHigh = 0, camera = 0, wealth = 0;
  uint32_t start = 0;
};

CustomSearch ReadCustom(const Bytes& body) {
  Fields in(body);
  CustomSearch c;
  c.province = in.String();
  c.city = in.String();
  c.gender = in.Byte();
  c.ageLow = in.Byte();
  c.ageHigh = in.Byte();
  c.camera = in.Byte();
  c.wealth = in.Byte();
  c.start = in.Dword();
  return c;
}

// Wealth index of the search form: 0 any, 1 below 1000, 2 from 1000 to
// 10000, 3 above 10000.
bool WealthMatches(uint8_t index, uint64_t wealth) {
  switch (index) {
    case 1:
      return wealth < 1000;
    case 2:
      return wealth >= 1000 && wealth <= 10000;
    case 3:
      return wealth > 10000;
    default:
      return true;
  }
}

// Codes mix cases and digits, so a client has to compare them without case.
std::string FreshCode(size_t n) {
  static const char kChars[] = "AbCdEfGhJkMnPqRsTuVwXyZ23456789";
  const size_t count = sizeof kChars - 1;
  std::string code;
  size_t v = n * 7919 + 12345;
  for (int i = 0; i < 4; ++i) {
    code += kChars[v % count];
    v /= count;
    v += n + static_cast<size_t>(i) * 31;
  }
  return code;
}

}  // namespace

void ImServerDouble::SetSearchFields(uint32_t uin, const SearchFields& fields) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_searchFields[uin] = fields;
}

std::vector<std::string> ImServerDouble::AddCodes() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_addCodes;
}

std::vector<uint32_t> ImServerDouble::Contacts(uint32_t uin) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return ContactsOf(uin);
}

std::vector<uint32_t>& ImServerDouble::OwnContacts(uint32_t uin) {
  Account& account = m_accounts[uin];
  if (!account.contactsNamed) {
    account.contacts = ContactsOf(uin);
    account.contactsNamed = true;
  }
  return account.contacts;
}

bool ImServerDouble::SearchOnline(uint32_t uin) {
  if (auto f = m_searchFields.find(uin); f != m_searchFields.end()) return f->second.online != 0;
  ClientState* online = FindLoggedIn(uin);
  return online && online->info.status != kStatusInvisible;
}

Bytes ImServerDouble::SearchRecord(uint32_t uin) {
  auto account = m_accounts.find(uin);
  SearchFields f;
  if (auto own = m_searchFields.find(uin); own != m_searchFields.end()) f = own->second;
  f.online = SearchOnline(uin) ? 1 : 0;
  Bytes b;
  PutDword(b, uin);
  b.push_back(f.online);
  b.push_back(f.face);
  PutString(b, account == m_accounts.end() ? std::string() : account->second.nickname);
  b.push_back(f.gender);
  b.push_back(f.age);
  PutString(b, f.province);
  PutString(b, f.city);
  b.push_back(f.video);
  b.push_back(f.audio);
  PutRaw64(b, f.wealth);
  return b;
}

std::string ImServerDouble::ContactRequestFields(uint16_t command, const Bytes& body) {
  Fields in(body);
  auto n = [](uint32_t v) { return std::to_string(v); };
  switch (command) {
    case kSearchUser: {
      const uint32_t number = in.Dword();
      const std::string nickname = in.String();
      const std::string email = in.String();
      return "number=" + n(number) + " nickname=" + nickname + " email=" + email + " start=" + n(in.Dword());
    }
    case kSearchCustom: {
      const CustomSearch c = ReadCustom(body);
      return "province=" + c.province + " city=" + c.city + " gender=" + n(c.gender) + " age=" + n(c.ageLow) +
             "-" + n(c.ageHigh) + " camera=" + n(c.camera) + " wealth=" + n(c.wealth) + " start=" + n(c.start);
    }
    case kSearchText: {
      const std::string text = in.String();
      return "text=" + text + " start=" + n(in.Dword());
    }
    case kAddFriend: {
      const uint32_t uin = in.Dword();
      return "uin=" + n(uin) + " text=" + in.String();
    }
    case kDelFriend:
      return "uin=" + n(in.Dword());
    case kWebQuery:
      return "kind=" + n(in.Byte());
    case kEnterRoom: {
      const uint32_t room = in.Dword();
      return "room=" + n(room) + " type=" + n(in.Byte());
    }
    default:
      return std::string();
  }
}

void ImServerDouble::InstallSearchAndContacts() {
  // One answer: the found numbers above the start, lowest first, as many as
  // a page holds.
  auto answer = [this](Exchange& x, std::vector<uint32_t> found, uint32_t start) {
    std::sort(found.begin(), found.end());
    found.erase(std::remove_if(found.begin(), found.end(), [start](uint32_t uin) { return uin <= start; }),
                found.end());
    if (m_switches.searchPageSize != 0 && found.size() > m_switches.searchPageSize)
      found.resize(m_switches.searchPageSize);
    Bytes body;
    PutWord(body, static_cast<uint16_t>(found.size()));
    for (uint32_t uin : found) {
      const Bytes record = SearchRecord(uin);
      body.insert(body.end(), record.begin(), record.end());
    }
    x.Reply(kSrvSearchResult, body, true);
  };
  auto emailOf = [this](uint32_t uin) {
    if (auto f = m_searchFields.find(uin); f != m_searchFields.end() && !f->second.email.empty())
      return f->second.email;
    auto p = m_profiles.find(uin);
    return p == m_profiles.end() ? std::string() : p->second.email;
  };
  m_handlers[kSearchUser] = [this, answer, emailOf](Exchange& x) {
    Fields in(x.request().body);
    const uint32_t number = in.Dword();
    const std::string nickname = in.String();
    const std::string email = in.String();
    const uint32_t start = in.Dword();
    std::vector<uint32_t> found;
    for (const auto& [uin, a] : m_accounts) {
      const bool match = number != 0 ? uin == number
                                     : (!nickname.empty() && a.nickname == nickname) ||
                                           (!email.empty() && emailOf(uin) == email);
      if (match) found.push_back(uin);
    }
    answer(x, found, start);
  };
  m_handlers[kSearchText] = [this, answer](Exchange& x) {
    Fields in(x.request().body);
    const std::string text = in.String();
    const uint32_t start = in.Dword();
    std::vector<uint32_t> found;
    for (const auto& [uin, a] : m_accounts) {
      const bool inProvince = m_searchFields.count(uin) != 0 && m_searchFields[uin].province == text;
      if (!text.empty() && (a.nickname.find(text) != std::string::npos || std::to_string(uin) == text || inProvince))
        found.push_back(uin);
    }
    answer(x, found, start);
  };
  m_handlers[kSearchRandom] = [this, answer](Exchange& x) {
    std::vector<uint32_t> found;
    for (const auto& [key, c] : m_clients)
      if (c.info.loggedIn && c.info.uin != x.client().uin && c.info.status != kStatusInvisible)
        found.push_back(c.info.uin);
    answer(x, found, 0);
  };
  // Online users other than the one asking; an empty text or index 0
  // matches anything; the age runs from the lowest up to below the highest
  // (0 to 0: any age).
  m_handlers[kSearchCustom] = [this, answer](Exchange& x) {
    const CustomSearch c = ReadCustom(x.request().body);
    std::vector<uint32_t> found;
    for (const auto& [uin, a] : m_accounts) {
      if (uin == x.client().uin || !SearchOnline(uin)) continue;
      SearchFields f;
      if (auto own = m_searchFields.find(uin); own != m_searchFields.end()) f = own->second;
      if (!c.province.empty() && f.province != c.province) continue;
      if (!c.city.empty() && f.city != c.city) continue;
      if (c.gender != 0 && f.gender != c.gender) continue;
      if (c.ageHigh != 0 && (f.age < c.ageLow || (c.ageHigh != 255 && f.age >= c.ageHigh))) continue;
      if ((c.camera == 1 && f.video == 0) || (c.camera == 2 && f.video != 0)) continue;
      if (!WealthMatches(c.wealth, f.wealth)) continue;
      found.push_back(uin);
    }
    answer(x, found, c.start);
  };
  // Kind 1 is the invitation check, kind 0 the code of adding a contact;
  // other kinds are acknowledged and left unanswered.
  m_handlers[kWebQuery] = [this](Exchange& x) {
    const uint8_t kind = Fields(x.request().body).Byte();
    if (kind != 0 && kind != 1) return;
    const bool refused = kind == 0 ? m_switches.addCodeRefused : m_switches.codeTooOften;
    std::string code;
    if (!refused) {
      code = kind == 0 ? FreshCode(m_addCodes.size()) : m_switches.verifyCode;
      if (kind == 0) m_addCodes.push_back(code);
    }
    Bytes body;
    PutWord(body, refused ? 1 : 0);
    body.push_back(kind);
    PutString(body, code);
    x.Reply(kSrvWebQueryReply, body, true);
  };
  // Answered with the result the test set, else by the target's mode: a
  // profile the target sent, else its account's. An unknown number is
  // refused. On 0 the target becomes a contact.
  m_handlers[kAddFriend] = [this](Exchange& x) {
    if (!x.client().loggedIn) return;
    const uint32_t target = Fields(x.request().body).Dword();
    int result = m_switches.addFriendResult;
    if (result < 0) {
      auto account = m_accounts.find(target);
      auto profile = m_profiles.find(target);
      result = profile != m_profiles.end()   ? profile->second.authMode
               : account != m_accounts.end() ? account->second.authMode
                                             : 2;
    }
    if (result == 0) {
      std::vector<uint32_t>& mine = OwnContacts(x.client().uin);
      if (std::find(mine.begin(), mine.end(), target) == mine.end()) mine.push_back(target);
    }
    Bytes body;
    PutDword(body, target);
    body.push_back(static_cast<uint8_t>(result));
    x.Reply(kSrvAddFriendReply, body, true);
  };
  // Only acknowledged, as the client waits for nothing more.
  m_handlers[kDelFriend] = [this](Exchange& x) {
    if (!x.client().loggedIn) return;
    const uint32_t target = Fields(x.request().body).Dword();
    std::vector<uint32_t>& mine = OwnContacts(x.client().uin);
    mine.erase(std::remove(mine.begin(), mine.end(), target), mine.end());
  };
}

}  // namespace imserver
