/*
 * Carries out the CString operations over the single byte string s_. Work that must respect
 * characters walks s_ from its first byte, mainly through ForEachChar, which hands a callback the
 * offset and width of a character and stops when the callback answers false; InSet walks a set of
 * characters by the same rule. Offsets, lengths and counts are in bytes throughout. The Trim
 * overloads all end in the two that take a set, and the formatting calls end in FormatV.
 */
#include "platform/ui/String.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/ui/Resources.h"

using plat::ui::IsGbkLeadByte;

namespace {

// Byte offsets at which characters start, so that searches match whole
// characters only.
template <typename Fn>
void ForEachChar(const std::string& s, size_t start, Fn fn) {
  // The walk begins at 0 even when start is larger, because a byte's role depends on the bytes
  // before it. In B0 41 41 the first 41 is a trail byte, so a search for 'A' finds offset 2, not
  // 1. A start inside a double-byte character moves on to the next one.
  size_t i = 0;
  while (i < s.size()) {
    // A lead byte that is the last byte of the text counts as one byte wide, so the walk never
    // reads past the end.
    const size_t width = (IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    if (i >= start && !fn(i, width)) return;
    i += width;
  }
}

bool InSet(const std::string& s, size_t at, size_t width, const char* set) {
  // A null set holds nothing, so SpanIncluding then gives an empty text, SpanExcluding the whole
  // text, and trimming changes nothing.
  if (!set) return false;
  const size_t n = std::strlen(set);
  size_t j = 0;
  while (j < n) {
    const size_t w = (IsGbkLeadByte(static_cast<unsigned char>(set[j])) && j + 1 < n) ? 2 : 1;
    // The widths must agree first, so a single byte never matches half of a double-byte member of
    // the set.
    if (w == width && s.compare(at, width, set + j, w) == 0) return true;
    j += w;
  }
  return false;
}

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

char CString::GetAt(int i) const {
  if (i < 0 || i >= GetLength()) return '\0';
  return s_[static_cast<size_t>(i)];
}

void CString::SetAt(int i, char ch) {
  if (i >= 0 && i < GetLength()) s_[static_cast<size_t>(i)] = ch;
}

char* CString::GetBuffer(int minLength) {
  // Only ever grows the text, padding with zero bytes that count towards GetLength until
  // ReleaseBuffer cuts them. GetBuffer(10) on "ab" makes the length 10; after "hello" is written
  // there, ReleaseBuffer() brings it to 5. The pointer holds until the text is next changed.
  if (minLength > GetLength()) s_.resize(static_cast<size_t>(minLength), '\0');
  return s_.data();
}

char* CString::GetBufferSetLength(int length) {
  s_.resize(static_cast<size_t>(std::max(0, length)), '\0');
  return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    // c_str() is always zero-terminated, so the scan stops at the end of the text even when the
    // writer filled the whole buffer.
    s_.resize(std::strlen(s_.c_str()));
  } else if (newLength <= GetLength()) {
    s_.resize(static_cast<size_t>(newLength));
  }
}

void CString::FormatV(const char* fmt, va_list args) {
  if (!fmt) {
    s_.clear();
    return;
  }
  // Measuring uses up a va_list, so the first pass runs on a copy and args stays fresh for the
  // second.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) {
    s_.clear();
    return;
  }
  // One byte more than the text, because vsnprintf also writes a terminating zero; the resize
  // below drops it again.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  out.resize(static_cast<size_t>(n));
  // s_ is replaced only after formatting is done, so an argument may point into this same string,
  // as in s.Format("%s!", s.GetString()).
  s_ = std::move(out);
}

void CString::Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  FormatV(fmt, args);
  va_end(args);
}

void CString::AppendFormat(const char* fmt, ...) {
  // The tail is formatted into a separate string, so s_ stays intact while the arguments are read.
  // If formatting fails the tail is empty and nothing is appended.
  CString tail;
  va_list args;
  va_start(args, fmt);
  tail.FormatV(fmt, args);
  va_end(args);
  s_ += tail.s_;
}

BOOL CString::LoadString(UINT id) {
  std::string text;
  if (!plat::ui::LoadStringResource(AfxGetResourceHandle(), id, text)) {
    s_.clear();
    return FALSE;
  }
  s_ = std::move(text);
  return TRUE;
}

CString CString::Left(int count) const {
  return CString(s_.substr(0, static_cast<size_t>(Clamp(count, 0, GetLength()))));
}

// The full length is more than can follow first; the other overload cuts it down to what is left.
CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  // first is clamped before count, because the limit for count depends on it. On "hello", Mid(3,
  // 10) gives first 3 and count 2, so "lo". Without the clamp substr would throw for a first past
  // the end.
  first = Clamp(first, 0, GetLength());
  count = Clamp(count, 0, GetLength() - first);
  return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
  count = Clamp(count, 0, GetLength());
  return CString(s_.substr(s_.size() - static_cast<size_t>(count)));
}

CString CString::SpanIncluding(const char* set) const {
  size_t end = 0;
  ForEachChar(s_, 0, [&](size_t at, size_t w) {
    if (!InSet(s_, at, w, set)) return false;
    end = at + w;
    return true;
  });
  return CString(s_.substr(0, end));
}

CString CString::SpanExcluding(const char* set) const {
  size_t end = s_.size();
  ForEachChar(s_, 0, [&](size_t at, size_t w) {
    if (InSet(s_, at, w, set)) {
      end = at;
      return false;
    }
    return true;
  });
  return CString(s_.substr(0, end));
}

int CString::Find(char ch, int start) const {
  int found = -1;
  ForEachChar(s_, static_cast<size_t>(std::max(0, start)), [&](size_t at, size_t w) {
    if (w == 1 && s_[at] == ch) {
      found = static_cast<int>(at);
      return false;
    }
    return true;
  });
  return found;
}

int CString::Find(const char* sub, int start) const {
  if (!sub || start > GetLength()) return -1;
  const size_t n = std::strlen(sub);
  // An empty pattern matches where the search starts, up to and including the end of the text.
  if (n == 0) return start < 0 ? 0 : start;
  int found = -1;
  ForEachChar(s_, static_cast<size_t>(std::max(0, start)), [&](size_t at, size_t) {
    // Near the end compare sees fewer than n bytes and so reports a difference, which makes a
    // separate length check needless.
    if (s_.compare(at, n, sub) == 0) {
      found = static_cast<int>(at);
      return false;
    }
    return true;
  });
  return found;
}

int CString::ReverseFind(char ch) const {
  // Walks forward and keeps the last match, since character boundaries cannot be told reliably
  // from the end.
  int found = -1;
  ForEachChar(s_, 0, [&](size_t at, size_t w) {
    if (w == 1 && s_[at] == ch) found = static_cast<int>(at);
    return true;
  });
  return found;
}

int CString::FindOneOf(const char* set) const {
  int found = -1;
  ForEachChar(s_, 0, [&](size_t at, size_t w) {
    if (InSet(s_, at, w, set)) {
      found = static_cast<int>(at);
      return false;
    }
    return true;
  });
  return found;
}

int CString::Replace(char from, char to) {
  int count = 0;
  ForEachChar(s_, 0, [&](size_t at, size_t w) {
    if (w == 1 && s_[at] == from) {
      // Writing in place keeps the length, and ForEachChar has already fixed the width of this
      // step, so the new byte does not disturb it.
      s_[at] = to;
      ++count;
    }
    return true;
  });
  return count;
}

int CString::Replace(const char* from, const char* to) {
  // An empty pattern has to be refused: it would match everywhere without moving i, and the loop
  // would not end.
  if (!from || !*from) return 0;
  const std::string pattern(from);
  const std::string replacement(to ? to : "");
  std::string out;
  int count = 0;
  size_t i = 0;
  while (i < s_.size()) {
    if (s_.compare(i, pattern.size(), pattern) == 0) {
      // The replacement goes to out and is not searched again, so replacing "a" by "aa" in "aba"
      // gives "aabaa" and a count of 2.
      out += replacement;
      i += pattern.size();
      ++count;
      continue;
    }
    const size_t w = (IsGbkLeadByte(static_cast<unsigned char>(s_[i])) && i + 1 < s_.size()) ? 2 : 1;
    out.append(s_, i, w);
    i += w;
  }
  if (count) s_ = std::move(out);
  return count;
}

int CString::Remove(char ch) {
  std::string out;
  int count = 0;
  ForEachChar(s_, 0, [&](size_t at, size_t w) {
    if (w == 1 && s_[at] == ch) {
      ++count;
    } else {
      out.append(s_, at, w);
    }
    return true;
  });
  if (count) s_ = std::move(out);
  return count;
}

int CString::Insert(int index, char ch) {
  index = Clamp(index, 0, GetLength());
  s_.insert(static_cast<size_t>(index), 1, ch);
  return GetLength();
}

int CString::Insert(int index, const char* s) {
  index = Clamp(index, 0, GetLength());
  if (s) s_.insert(static_cast<size_t>(index), s);
  return GetLength();
}

int CString::Delete(int index, int count) {
  // Unlike Insert, an index outside the text is not clamped; the call then changes nothing and
  // returns the unchanged length.
  if (index >= 0 && index < GetLength() && count > 0) {
    s_.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
  }
  return GetLength();
}

namespace {
const char kWhite[] = " \t\r\n\v\f";
}

// Cutting the right end first leaves TrimLeft fewer bytes to move down.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const char* set) { return TrimRight(set).TrimLeft(set); }
CString& CString::TrimLeft() { return TrimLeft(kWhite); }
CString& CString::TrimRight() { return TrimRight(kWhite); }

CString& CString::TrimLeft(char ch) {
  const char set[2] = {ch, '\0'};
  return TrimLeft(set);
}

CString& CString::TrimRight(char ch) {
  const char set[2] = {ch, '\0'};
  return TrimRight(set);
}

CString& CString::TrimLeft(const char* set) {
  // Stays at the full size when every character is in the set, so the erase empties the text.
  size_t first = s_.size();
  ForEachChar(s_, 0, [&](size_t at, size_t w) {
    if (InSet(s_, at, w, set)) return true;
    first = at;
    return false;
  });
  s_.erase(0, first);
  return *this;
}

CString& CString::TrimRight(const char* set) {
  // Ends up just behind the last character that is not in the set, or at 0 when there is none. The
  // whole text is walked for the same reason as in ReverseFind.
  size_t end = 0;
  ForEachChar(s_, 0, [&](size_t at, size_t w) {
    if (!InSet(s_, at, w, set)) end = at + w;
    return true;
  });
  s_.resize(end);
  return *this;
}

CString& CString::MakeLower() {
  ForEachChar(s_, 0, [&](size_t at, size_t w) {
    // Only single-byte A to Z change, whatever the locale; a trail byte in that range belongs to a
    // character of width 2 and is left alone.
    if (w == 1 && s_[at] >= 'A' && s_[at] <= 'Z') s_[at] = static_cast<char>(s_[at] - 'A' + 'a');
    return true;
  });
  return *this;
}

CString& CString::MakeUpper() {
  ForEachChar(s_, 0, [&](size_t at, size_t w) {
    if (w == 1 && s_[at] >= 'a' && s_[at] <= 'z') s_[at] = static_cast<char>(s_[at] - 'a' + 'A');
    return true;
  });
  return *this;
}

CString& CString::MakeReverse() {
  // Whole characters are collected and then joined backwards, so the two bytes of a double-byte
  // character keep their order.
  std::vector<std::string> chars;
  ForEachChar(s_, 0, [&](size_t at, size_t w) {
    chars.emplace_back(s_, at, w);
    return true;
  });
  std::string out;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) out += *it;
  s_ = std::move(out);
  return *this;
}

int CString::Compare(const char* s) const {
  // Compares bytes as unsigned values, so double-byte characters sort after ASCII. Null compares
  // as an empty text, and the result is brought to -1, 0 or 1.
  const int c = s_.compare(s ? s : "");
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* s) const {
  // Works on copies because MakeLower changes its string in place.
  CString a(*this), b(s);
  return a.MakeLower().Compare(b.MakeLower());
}
