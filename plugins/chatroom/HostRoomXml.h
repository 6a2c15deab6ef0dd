// Reading the small room documents the host sends the plug-in: one top
// element named by the event, every value a child element whose text is the
// value. Children are read in a fixed order, each search going on after the
// child found last; a child that is not there leaves the position where it
// was, so the next one is still looked for from the same place.
// UI thread (one reader per document).
#pragma once

#include <cstdint>
#include <string>

#include "platform/xml/Markup.h"

namespace IMPTPChat {

// The conversions of a child's text. A leading decimal number (optional
// spaces and sign first) is read; anything else, and a number outside the
// conversion's range, reads 0.
// Signed 32-bit.
int32_t XmlToInt(const std::string& text);
// -2147483648 to 4294967295: the writers put 32-bit values above 2147483647
// as negative numbers, which wrap back here ("-1" is 4294967295).
uint32_t XmlToU32(const std::string& text);
// Unsigned 64-bit; a sign of minus reads 0.
uint64_t XmlToU64(const std::string& text);
// The signed 32-bit value cut to 16 or 8 bits.
inline uint16_t XmlToU16(const std::string& text) { return static_cast<uint16_t>(XmlToInt(text)); }
inline uint8_t XmlToU8(const std::string& text) { return static_cast<uint8_t>(XmlToInt(text)); }

class HostRoomReader {
 public:
  // Loads the text as it is (GBK bytes pass through, the three escapes are
  // decoded). False for a text that is empty or not well-formed.
  bool Load(const char* xml);
  // True when the top element is named exactly `name`; it becomes the
  // element the children are read from.
  bool IsElement(const char* name);

  // The child named `name` after the last child found: its text, or
  // `fallback` when there is none.
  std::string Text(const char* name, const std::string& fallback = "");
  int32_t Int(const char* name, int32_t fallback = 0);
  uint32_t U32(const char* name, uint32_t fallback = 0);
  uint64_t U64(const char* name, uint64_t fallback = 0);
  uint16_t U16(const char* name, uint16_t fallback = 0);
  uint8_t U8(const char* name, uint8_t fallback = 0);
  // 1 when the child reads as the number 1.
  bool Flag1(const char* name, bool fallback = false);
  // The child as an int into `out`; false (and `out` untouched) without one.
  bool TryInt(const char* name, int32_t* out);
  // The next child whatever its name, as an int.
  int32_t NextInt(int32_t fallback = 0);

 private:
  // Finds the next child of that name (any name for null); found: true and
  // the text. Not found: the position stays on the child found last.
  bool Next(const char* name, std::string* text);

  CMarkup m_doc;
  // Children passed so far: the place the next search starts from.
  size_t m_passed = 0;
};

}  // namespace IMPTPChat
