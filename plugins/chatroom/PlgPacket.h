// The plug-in's small binary messages: a writer with a fixed 4096-byte buffer
// and a reader over bytes it does not own. Numbers are big-endian; a string is
// a WORD byte count (NUL included) followed by the bytes, the last a NUL.
// Both are exported from the plug-in module with all their members.
#pragma once

#include <string>

#include "platform/wintypes.h"

#define SALLIVO_EXPORT __attribute__((visibility("default")))

class SALLIVO_EXPORT PlgOutPacket {
 public:
  static constexpr int kCapacity = 4096;

  PlgOutPacket();
  PlgOutPacket(const PlgOutPacket& other);
  PlgOutPacket& operator=(const PlgOutPacket& other);
  virtual ~PlgOutPacket() = default;

  // Every write first checks that the whole item fits behind the write
  // position; an item that does not is dropped whole and the position stays.
  virtual PlgOutPacket& operator<<(const char* text);
  virtual PlgOutPacket& operator<<(DWORD value);
  virtual PlgOutPacket& operator<<(WORD value);
  virtual PlgOutPacket& operator<<(BYTE value);
  virtual void writeData(const char* data, int length);

  PlgOutPacket& operator<<(const std::string& text);
  const char* getData() const { return m_Buffer; }
  int getSize() const { return static_cast<int>(m_pCursor - m_Buffer); }
  // Moves the write position to `offset` (0 to 4096) and returns the previous
  // offset; an offset outside that range moves nothing.
  int setCursor(int offset);

 private:
  bool Fits(int length) const { return length >= 0 && length <= kCapacity - getSize(); }

  char m_Buffer[kCapacity];
  char* m_pCursor;
};

class SALLIVO_EXPORT PlgInPacket {
 public:
  PlgInPacket(const char* data, int length);
  PlgInPacket(const PlgInPacket& other) = default;
  PlgInPacket& operator=(const PlgInPacket& other) = default;
  virtual ~PlgInPacket() = default;

  virtual const char* getData() { return m_pData; }
  virtual int getSize() { return m_nLength; }
  // A string that does not fit, lacks its NUL or has length 0 reads as ""
  // with the position behind its length word; otherwise `text` points into
  // the data.
  virtual PlgInPacket& operator>>(const char*& text);
  // Numbers that would reach past the end read as 0 and move nothing.
  virtual PlgInPacket& operator>>(DWORD& value);
  virtual PlgInPacket& operator>>(WORD& value);
  virtual PlgInPacket& operator>>(BYTE& value);

  PlgInPacket& operator>>(std::string& text);
  // The read position; `length` gets the number of bytes left. Moves nothing.
  const char* readData(int& length);

 private:
  int Left() const { return static_cast<int>(m_pData + m_nLength - m_pCursor); }

  const char* m_pData;
  int m_nLength;
  const char* m_pCursor;
};
