/*
 * Turns a small XML document into typed values, read child by child in document order. Load parses
 * the text and IsElement picks the top element, so both come before the typed getters. Each getter
 * goes through Next, which moves past the child it finds and stays put when it finds none. A
 * fallback stands in only for a missing child; a child whose text is not a number reads 0.
 */
#include "plugins/chatroom/HostRoomXml.h"

#include <cstring>
#include <limits>

namespace IMPTPChat {

namespace {

// The leading number of `text`: its sign and its magnitude, false when there
// are no digits or the magnitude does not fit 64 bits.
bool LeadingNumber(const std::string& text, bool* negative, uint64_t* magnitude) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  *negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    *negative = text[i] == '-';
    ++i;
  }
  uint64_t value = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, so value cannot wrap: after 1844674407370955161 a digit 5 still
    // fits and gives the 64-bit maximum, while a digit 6 lowers the bound to 1844674407370955160
    // and fails.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
    digits = true;
  }
  *magnitude = value;
  // Text after the digits is ignored, so "12abc" gives 12; "- 5" fails because no digit follows
  // the sign directly.
  return digits;
}

}  // namespace

int32_t XmlToInt(const std::string& text) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!LeadingNumber(text, &negative, &magnitude)) return 0;
  // Negated in 64 bits because 2147483648 has no positive int32_t: "-2147483648" gets through,
  // "-2147483649" reads 0.
  if (negative) return magnitude <= 2147483648ULL ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : 0;
  return magnitude <= 2147483647ULL ? static_cast<int32_t>(magnitude) : 0;
}

uint32_t XmlToU32(const std::string& text) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!LeadingNumber(text, &negative, &magnitude)) return 0;
  if (negative) {
    if (magnitude > 2147483648ULL) return 0;
    return static_cast<uint32_t>(-static_cast<int64_t>(magnitude));
  }
  return magnitude <= 4294967295ULL ? static_cast<uint32_t>(magnitude) : 0;
}

uint64_t XmlToU64(const std::string& text) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!LeadingNumber(text, &negative, &magnitude)) return 0;
  return negative && magnitude != 0 ? 0 : magnitude;
}

bool HostRoomReader::Load(const char* xml) {
  m_passed = 0;
  if (xml == nullptr || *xml == '\0') return false;
  return m_doc.SetDoc(xml);
}

bool HostRoomReader::IsElement(const char* name) {
  m_doc.ResetPos();
  m_passed = 0;
  return m_doc.FindElem(name);
}

bool HostRoomReader::Next(const char* name, std::string* text) {
  // Counted in a local, so a failed search leaves m_passed at the last hit.
  size_t passed = m_passed;
  while (m_doc.FindChildElem()) {
    ++passed;
    if (name == nullptr || m_doc.GetChildTagName() == name) {
      m_passed = passed;
      *text = m_doc.GetChildData();
      return true;
    }
  }
  // The failed search went to the end: back onto the child found last.
  m_doc.ResetChildPos();
  // With children A, B, C and A found last, m_passed is 1: a search for X runs off the end, one
  // step returns to A, and B can still be found.
  for (size_t i = 0; i < m_passed; ++i) m_doc.FindChildElem();
  return false;
}

std::string HostRoomReader::Text(const char* name, const std::string& fallback) {
  std::string text;
  return Next(name, &text) ? text : fallback;
}

int32_t HostRoomReader::Int(const char* name, int32_t fallback) {
  std::string text;
  return Next(name, &text) ? XmlToInt(text) : fallback;
}

uint32_t HostRoomReader::U32(const char* name, uint32_t fallback) {
  std::string text;
  return Next(name, &text) ? XmlToU32(text) : fallback;
}

uint64_t HostRoomReader::U64(const char* name, uint64_t fallback) {
  std::string text;
  return Next(name, &text) ? XmlToU64(text) : fallback;
}

uint16_t HostRoomReader::U16(const char* name, uint16_t fallback) {
  std::string text;
  // Cut from the signed value: "70000" gives 4464, but "3000000000" is outside int32_t and gives
  // 0.
  return Next(name, &text) ? XmlToU16(text) : fallback;
}

uint8_t HostRoomReader::U8(const char* name, uint8_t fallback) {
  std::string text;
  return Next(name, &text) ? XmlToU8(text) : fallback;
}

bool HostRoomReader::Flag1(const char* name, bool fallback) {
  std::string text;
  // A child reading 2 is false, whatever the fallback.
  return Next(name, &text) ? XmlToInt(text) == 1 : fallback;
}

bool HostRoomReader::TryInt(const char* name, int32_t* out) {
  std::string text;
  if (!Next(name, &text)) return false;
  *out = XmlToInt(text);
  return true;
}

int32_t HostRoomReader::NextInt(int32_t fallback) {
  std::string text;
  return Next(nullptr, &text) ? XmlToInt(text) : fallback;
}

}  // namespace IMPTPChat
