#include "include/hostadd/MediaPacket.h"

#include <cstring>
#include <new>

MediaPacket::MediaPacket(DWORD roomId_, DWORD uin_, BYTE kind_, char* data_, DWORD length_)
    : roomId(roomId_), uin(uin_), kind(kind_), data(nullptr), length(0) {
  if (data_ == nullptr || length_ == 0) return;
  m_copy.reset(new (std::nothrow) char[length_]);
  // Out of memory leaves an empty packet, which every receiver ignores.
  if (!m_copy) return;
  std::memcpy(m_copy.get(), data_, length_);
  data = m_copy.get();
  length = length_;
}

MediaPacket::~MediaPacket() = default;
