// The frame of every game message: a 4-byte header {u16 size, u16 id},
// little-endian, followed by the body; size counts the whole message, header
// included (a header-only message has size 4). The body is read and written
// field by field at byte offsets through MsgReader and MsgWriter, never by
// casting: fields sit at odd offsets.
//
// A field that is not wholly inside the message reads as 0 and a text as
// empty, so a short body from a peer never leads a handler past its end.
// Plain values on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Aligned like a u16: a buffer handed out as msg_header* starts at an even
// address (the sockets copy each received message to aligned storage).
struct msg_header {
  uint16_t size;
  uint16_t id;
};
static_assert(sizeof(msg_header) == 4);

namespace tavolex {

constexpr int kMsgHeaderSize = 4;
constexpr int kMsgMaxSize = 0xFFFF;

class MsgReader {
 public:
  // `size` is the number of valid bytes at msg (negative counts as 0).
  MsgReader(const void* msg, int size)
      : m_p(static_cast<const unsigned char*>(msg)), m_size(msg && size > 0 ? static_cast<size_t>(size) : 0) {}

  int Length() const { return static_cast<int>(m_size); }
  // True when [offset, offset + width) lies inside the message.
  bool Fits(int offset, int width) const {
    return offset >= 0 && width >= 0 && static_cast<size_t>(offset) <= m_size &&
           static_cast<size_t>(width) <= m_size - static_cast<size_t>(offset);
  }

  uint16_t Size() const { return U16(0); }
  uint16_t Id() const { return U16(2); }

  uint8_t U8(int offset) const { return static_cast<uint8_t>(Le(offset, 1)); }
  uint16_t U16(int offset) const { return static_cast<uint16_t>(Le(offset, 2)); }
  uint32_t U32(int offset) const { return static_cast<uint32_t>(Le(offset, 4)); }
  int32_t I32(int offset) const { return static_cast<int32_t>(U32(offset)); }
  uint64_t U64(int offset) const { return Le(offset, 8); }
  int64_t I64(int offset) const { return static_cast<int64_t>(Le(offset, 8)); }

  // Copies `width` bytes; zeros when the field is not wholly inside.
  void Bytes(int offset, void* out, int width) const {
    if (width <= 0) return;
    if (Fits(offset, width))
      std::memcpy(out, m_p + offset, static_cast<size_t>(width));
    else
      std::memset(out, 0, static_cast<size_t>(width));
  }
  // A fixed-width text field: the bytes up to the first zero, at most `width`
  // (a field that fills its width has no terminator); empty when the field is
  // not wholly inside.
  std::string Text(int offset, int width) const {
    if (!Fits(offset, width)) return std::string();
    const char* s = reinterpret_cast<const char*>(m_p + offset);
    const void* zero = std::memchr(s, 0, static_cast<size_t>(width));
    return std::string(s, zero ? static_cast<const char*>(zero) - s : width);
  }
  // The bytes from offset to the end of the message, up to the first zero.
  std::string Rest(int offset) const {
    if (offset < 0 || static_cast<size_t>(offset) > m_size) return std::string();
    return Text(offset, static_cast<int>(m_size) - offset);
  }

 private:
  uint64_t Le(int offset, int width) const {
    if (!Fits(offset, width)) return 0;
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | m_p[offset + i];
    return v;
  }

  const unsigned char* m_p;
  size_t m_size;
};

// Writes fields into a buffer of `capacity` bytes; a field that does not fit
// is not written and marks the writer as failed (Ok() false).
class MsgWriter {
 public:
  MsgWriter(void* buf, int capacity)
      : m_p(static_cast<unsigned char*>(buf)), m_cap(buf && capacity > 0 ? static_cast<size_t>(capacity) : 0) {}

  bool Ok() const { return m_ok; }

  // The header {size, id}.
  MsgWriter& Header(uint16_t size, uint16_t id) { return U16(0, size).U16(2, id); }
  MsgWriter& U8(int offset, uint8_t v) { return Le(offset, v, 1); }
  MsgWriter& U16(int offset, uint16_t v) { return Le(offset, v, 2); }
  MsgWriter& U32(int offset, uint32_t v) { return Le(offset, v, 4); }
  MsgWriter& I32(int offset, int32_t v) { return Le(offset, static_cast<uint32_t>(v), 4); }
  MsgWriter& U64(int offset, uint64_t v) { return Le(offset, v, 8); }
  MsgWriter& I64(int offset, int64_t v) { return Le(offset, static_cast<uint64_t>(v), 8); }
  MsgWriter& Bytes(int offset, const void* data, int width) {
    if (width <= 0) return *this;
    if (!Fits(offset, width)) return Fail();
    std::memcpy(m_p + offset, data, static_cast<size_t>(width));
    return *this;
  }
  // A fixed-width text field: at most `width` bytes of text, the rest zeros.
  MsgWriter& Text(int offset, int width, const std::string& text) {
    if (width <= 0) return *this;
    if (!Fits(offset, width)) return Fail();
    const size_t n = text.size() < static_cast<size_t>(width) ? text.size() : static_cast<size_t>(width);
    std::memcpy(m_p + offset, text.data(), n);
    std::memset(m_p + offset + n, 0, static_cast<size_t>(width) - n);
    return *this;
  }

 private:
  bool Fits(int offset, int width) const {
    return offset >= 0 && static_cast<size_t>(offset) <= m_cap &&
           static_cast<size_t>(width) <= m_cap - static_cast<size_t>(offset);
  }
  MsgWriter& Fail() {
    m_ok = false;
    return *this;
  }
  MsgWriter& Le(int offset, uint64_t v, int width) {
    if (!Fits(offset, width)) return Fail();
    for (int i = 0; i < width; ++i) m_p[offset + i] = static_cast<unsigned char>(v >> (8 * i));
    return *this;
  }

  unsigned char* m_p;
  size_t m_cap;
  bool m_ok = true;
};

}  // namespace tavolex
