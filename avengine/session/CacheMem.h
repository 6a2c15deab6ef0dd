// Media buffer blocks: decoded pictures and audio pass between decoders and
// players in these. Each block is the object's table pointer, one 32-bit
// header word holding the distance from the object to that word, and the
// data. The fixed-size kinds are built in a block of their own pool (new
// takes the block, delete returns it; new gives null when the pool cannot
// grow); CDynamnicMem keeps its header and data in a heap buffer. Created and
// destroyed on the pipeline's threads; the pools lock for themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mevo {

class CCacheMemBase {
 public:
  virtual ~CCacheMemBase() = default;
  // The number of data bytes.
  virtual int GetSize() = 0;
  virtual int32_t* GetHeader() = 0;
  virtual unsigned char* GetData() = 0;
};

// A block of `Bytes` data bytes built in a block of the pool `Pool()` gives.
template <int Bytes, class Tag>
class CPooledMem : public CCacheMemBase {
 public:
  CPooledMem() : m_header(static_cast<int32_t>(reinterpret_cast<char*>(&m_header) - reinterpret_cast<char*>(this))) {}
  int GetSize() override { return Bytes; }
  int32_t* GetHeader() override { return &m_header; }
  unsigned char* GetData() override { return m_data; }

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block) noexcept { FreeBlock(block); }
  // Returns a block to the pool.
  static void FreeBlock(void* block);

 private:
  int32_t m_header;
  unsigned char m_data[Bytes];
};

struct Video320Tag;
struct Video160Tag;
struct AudioILBCTag;

constexpr int kVideo320Bytes = 320 * 240 * 3;
constexpr int kVideo160Bytes = 160 * 120 * 3;
constexpr int kAudioILBCBytes = 960;

// A 320 x 240 picture, 24-bit.
class CVideoPlayMem320 : public CPooledMem<kVideo320Bytes, Video320Tag> {};
// A 160 x 120 picture, 24-bit.
class CVideoPlayMem160 : public CPooledMem<kVideo160Bytes, Video160Tag> {};
// Decoded audio of one frame.
class CAudioPlayMemILBC : public CPooledMem<kAudioILBCBytes, AudioILBCTag> {};

// Sound data of any length in a heap buffer of its own, zeroed. With a size of
// 0 or less there is no buffer, and header and data are null.
class CDynamnicMem : public CCacheMemBase {
 public:
  explicit CDynamnicMem(int size);
  ~CDynamnicMem() override;
  CDynamnicMem(const CDynamnicMem&) = delete;
  CDynamnicMem& operator=(const CDynamnicMem&) = delete;

  int GetSize() override { return m_size; }
  int32_t* GetHeader() override { return reinterpret_cast<int32_t*>(m_buffer); }
  unsigned char* GetData() override { return m_buffer ? m_buffer + sizeof(int32_t) : nullptr; }

 private:
  int m_size;
  unsigned char* m_buffer = nullptr;
};

}  // namespace mevo
