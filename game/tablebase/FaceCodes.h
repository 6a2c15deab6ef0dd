// Face codes in chat text: "//fs", the face's number in decimal, "//fd".
// Only a run of one to nine decimal digits between the marks is a code; any
// other text between them (a path, a sign, nothing) stays text, so a line
// never names a picture file of its own choosing. Any thread.
#pragma once

#include <string>

namespace tablekit {

constexpr int kMaxFaceDigits = 9;

inline bool IsFaceNumber(const std::string& s) {
  if (s.empty() || s.size() > static_cast<size_t>(kMaxFaceDigits)) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Walks `s`: `text` gets each run of plain text, `face` each code's number,
// in order. False, and nothing walked, when the text lacks either mark.
template <class TextFn, class FaceFn>
bool WalkFaceCodes(const std::string& s, TextFn text, FaceFn face) {
  if (s.find("//fs") == std::string::npos || s.find("//fd") == std::string::npos) return false;
  size_t at = 0;     // start of what is not yet handed out
  size_t from = 0;   // where to look for the next code
  while (from < s.size()) {
    const size_t open = s.find("//fs", from);
    if (open == std::string::npos) break;
    const size_t close = s.find("//fd", open + 4);
    if (close == std::string::npos) break;
    const std::string number = s.substr(open + 4, close - open - 4);
    if (!IsFaceNumber(number)) {
      // Not a code: its opening mark stays text, a code may still follow.
      from = open + 4;
      continue;
    }
    if (open > at) text(s.substr(at, open - at));
    face(std::stoi(number));
    at = from = close + 4;
  }
  if (at < s.size()) text(s.substr(at));
  return true;
}

}  // namespace tablekit
