// Record serialisation for the per-user database files.
//
// A stored record is the plain concatenation of its fields: little-endian
// integers, and texts as a u16 length that counts the terminating NUL followed
// by the bytes and the NUL. There is no header and no version, so a newer
// record must only ever grow at its end; the reader therefore turns anything it
// cannot read into 0 or the empty text instead of failing, and a record written
// by an older form loads with its missing trailing fields cleared.
//
// Streams are plain values used on the caller's thread; nothing is shared.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

class DBOutStream;
class DBInStream;

// Implemented by every record that the database files hold. Records are never
// deleted through this interface, so it declares no virtual destructor; records
// that are deleted through a base pointer declare their own.
class DBSerialize {
 public:
  virtual void save(DBOutStream& out) = 0;
  virtual void load(DBInStream& in) = 0;

 protected:
  DBSerialize() = default;
  DBSerialize(const DBSerialize&) = default;
  DBSerialize& operator=(const DBSerialize&) = default;
  ~DBSerialize() = default;
};

// Writes a record into a growing buffer. A write that cannot get its room
// (allocation failure) is skipped and leaves the stream as it was.
class DBOutStream {
 public:
  static constexpr DWORD kInitialSize = 4096;
  static constexpr DWORD kGrowthStep = 4096;
  // The longest text a u16 length can describe with its NUL.
  static constexpr size_t kMaxTextBytes = 0xFFFE;

  DBOutStream();
  ~DBOutStream();
  DBOutStream(const DBOutStream&) = delete;
  DBOutStream& operator=(const DBOutStream&) = delete;

  DBOutStream& operator<<(uint8_t v);
  DBOutStream& operator<<(uint16_t v);
  DBOutStream& operator<<(uint32_t v);
  DBOutStream& operator<<(uint64_t v);
  // A text longer than kMaxTextBytes is cut there: its stored length must
  // still cover the bytes and the final NUL, or every later field would be
  // read from the middle of the text.
  DBOutStream& operator<<(const std::string& text);

  // The bytes written so far (null when the first buffer could not be had).
  const BYTE* data() const { return buffer_; }
  DWORD size() const { return cursor_ ? static_cast<DWORD>(cursor_ - buffer_) : 0; }

 private:
  bool reserve(size_t n);
  void put(const void* bytes, size_t n);

  BYTE* buffer_ = nullptr;
  BYTE* cursor_ = nullptr;
  DWORD capacity_ = 0;
  DWORD step_ = kGrowthStep;
};

// Reads a record from bytes it does not own. Every read past the end yields 0
// or the empty text and leaves the cursor where it was.
class DBInStream {
 public:
  DBInStream(const void* data, DWORD size);

  DBInStream& operator>>(uint8_t& v);
  DBInStream& operator>>(uint16_t& v);
  DBInStream& operator>>(uint32_t& v);
  DBInStream& operator>>(uint64_t& v);
  DBInStream& operator>>(std::string& text);

  DWORD remaining() const { return static_cast<DWORD>(data_ + size_ - cursor_); }

 private:
  template <typename T>
  DBInStream& readInt(T& v);

  const BYTE* data_;
  const BYTE* cursor_;
  DWORD size_;
};
