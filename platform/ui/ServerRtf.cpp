#include "platform/ui/ServerRtf.h"

namespace plat::ui {

std::string FilterServerRtf(const std::string& rtf) {
  // Walks the groups; a group whose first control word (after an optional
  // "\*") names an object, a field or a picture is skipped with everything
  // inside it.
  static const char* const kDropped[] = {"object", "field", "pict", "shppict", "nonshppict", "objdata", "result"};
  std::string out;
  out.reserve(rtf.size());
  int depth = 0;
  size_t i = 0;
  const size_t n = rtf.size();
  while (i < n) {
    const char c = rtf[i];
    if (c == '{') {
      // Look at the group's first control word.
      size_t j = i + 1;
      if (j + 1 < n && rtf[j] == '\\' && rtf[j + 1] == '*') {
        j += 2;
        while (j < n && (rtf[j] == ' ' || rtf[j] == '\r' || rtf[j] == '\n')) ++j;
      }
      std::string word;
      if (j < n && rtf[j] == '\\') {
        size_t k = j + 1;
        while (k < n && ((rtf[k] >= 'a' && rtf[k] <= 'z') || (rtf[k] >= 'A' && rtf[k] <= 'Z'))) word += rtf[k++];
      }
      bool drop = false;
      for (const char* d : kDropped) drop = drop || word == d;
      if (drop) {
        // Skip to the matching close, minding escapes.
        int level = 0;
        while (i < n) {
          const char d = rtf[i];
          if (d == '\\' && i + 1 < n) {
            i += 2;
            continue;
          }
          if (d == '{') ++level;
          if (d == '}' && --level == 0) {
            ++i;
            break;
          }
          ++i;
        }
        continue;
      }
      ++depth;
      out += c;
      ++i;
      continue;
    }
    if (c == '}') {
      if (depth > 0) {
        --depth;
        out += c;
      }
      ++i;
      continue;
    }
    if (c == '\\') {
      // A backslash at the very end escapes nothing: it goes.
      if (i + 1 < n) {
        out += c;
        out += rtf[i + 1];
      }
      i += 2;
      continue;
    }
    out += c;
    ++i;
  }
  while (depth-- > 0) out += '}';
  return out;
}

}  // namespace plat::ui
