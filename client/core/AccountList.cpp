/*
 * Keeps small lists of 32-bit numbers in text files, reading and rewriting a whole file at a time.
 * Loading appends to the caller's vector; a change loads the list, builds the new order in memory
 * and writes everything back. No list is held between calls, so each call starts from what the
 * file contains at that moment.
 */
#include "client/core/AccountList.h"

#include <cctype>
#include <cstdio>

#include "client/core/TextModeFile.h"

namespace {

const char kRecentAccounts[] = "\\config\\talvo.cfg";
const char kRejectedUsers[] = "regectuser.cfg";
const char kRejectedInviters[] = "regectinvit.cfg";

// Lines come in pieces of at most this many characters; a longer line is
// taken as several lines.
constexpr size_t kLinePiece = 11;

// Unsigned decimal conversion with the 32-bit C library's rules: leading
// white space and a sign allowed, no digits gives 0, a value that does not fit
// gives 0xFFFFFFFF, a minus sign negates modulo 2^32.
uint32_t ToUnsigned32(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Pinning the value keeps a long run of digits from wrapping: the next step gives at most
    // 42949672959, which fits easily in 64 bits.
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value = 0xFFFFFFFFull;
    }
  }
  // Tested before the sign, so a negative number that overflows also gives 0xFFFFFFFF. "-1" does
  // not overflow and gives 0 - 1 = 4294967295.
  if (overflow) return 0xFFFFFFFFu;
  uint32_t v = static_cast<uint32_t>(value);
  return negative ? 0u - v : v;
}

void LoadList(const std::string& path, std::vector<uint32_t>& out) {
  std::string text;
  if (!cfgfile::ReadText(path, text)) return;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    // Ten digits and the newline just fit in one piece. "12345678901\n" is cut after its eleventh
    // digit, so it yields 0xFFFFFFFF and then 0 for the lone newline.
    while (end < text.size() && end - pos < kLinePiece) {
      if (text[end++] == '\n') break;
    }
    out.push_back(ToUnsigned32(text.substr(pos, end - pos)));
    pos = end;
  }
}

void SaveList(const std::string& path, const std::vector<uint32_t>& list) {
  std::string text;
  char line[16];
  for (uint32_t uin : list) {
    std::snprintf(line, sizeof line, "%lu\n", static_cast<unsigned long>(uin));
    text += line;
  }
  cfgfile::WriteBinary(path, text);
}

// Copies of uin already in the list move to the front together and the others keep their order:
// adding 5 to 5, 7, 5, 9 gives 5, 5, 7, 9. A new entry is made only when there was none.
void AddToFront(const std::string& path, uint32_t uin) {
  std::vector<uint32_t> list;
  LoadList(path, list);
  std::vector<uint32_t> result;
  for (uint32_t v : list)
    if (v == uin) result.push_back(v);
  if (result.empty()) result.push_back(uin);
  for (uint32_t v : list)
    if (v != uin) result.push_back(v);
  SaveList(path, result);
}

std::string AccountFile(const std::string& ownUinFolder, const char* name) {
  return "\\" + ownUinFolder + name;
}

}  // namespace

void LoadRecentAccounts(std::vector<uint32_t>& out) { LoadList(kRecentAccounts, out); }

void AddRecentAccount(uint32_t uin) { AddToFront(kRecentAccounts, uin); }

// Drops every copy of uin; the file is rewritten even when uin was not in it.
void RemoveRecentAccount(uint32_t uin) {
  std::vector<uint32_t> list;
  LoadList(kRecentAccounts, list);
  std::vector<uint32_t> rest;
  for (uint32_t v : list)
    if (v != uin) rest.push_back(v);
  SaveList(kRecentAccounts, rest);
}

void LoadRejectedUsers(std::vector<uint32_t>& out, const std::string& ownUinFolder) {
  LoadList(AccountFile(ownUinFolder, kRejectedUsers), out);
}

void LoadRejectedInviters(std::vector<uint32_t>& out, const std::string& ownUinFolder) {
  LoadList(AccountFile(ownUinFolder, kRejectedInviters), out);
}

void AddRejectedUser(uint32_t uin, const std::string& ownUinFolder) {
  AddToFront(AccountFile(ownUinFolder, kRejectedUsers), uin);
}

void AddRejectedInviter(uint32_t uin, const std::string& ownUinFolder) {
  AddToFront(AccountFile(ownUinFolder, kRejectedInviters), uin);
}
