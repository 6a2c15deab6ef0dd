#include "platform/ui/WindowMessages.h"

#include <map>
#include <mutex>
#include <string>

namespace {

std::string Fold(const char* s) {
  std::string out;
  for (; *s; ++s) out.push_back((*s >= 'A' && *s <= 'Z') ? static_cast<char>(*s - 'A' + 'a') : *s);
  return out;
}

}  // namespace

UINT RegisterWindowMessage(LPCTSTR lpString) {
  if (!lpString || !*lpString) return 0;
  // Derived from the name alone, so that another program asking for the same
  // name gets the same number without any shared table.
  const std::string name = Fold(lpString);
  static std::mutex mu;
  static std::map<std::string, UINT> known;
  static std::map<UINT, std::string> owners;
  std::lock_guard<std::mutex> lock(mu);
  if (auto it = known.find(name); it != known.end()) return it->second;
  uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  UINT number = 0xC000 + (h % 0x4000);
  // Two names of this program that meet on one number move the later one on.
  while (owners.count(number)) number = 0xC000 + ((number - 0xC000 + 1) % 0x4000);
  known[name] = number;
  owners[number] = name;
  return number;
}
