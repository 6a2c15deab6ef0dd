/*
 * Serves a block of global memory as a reference-counted byte stream, with one position shared by
 * reads, writes and seeks. A write that passes the end first goes through SetSize, which grows the
 * block if needed, and only then locks it for the copy, because growing may move its bytes. The
 * handle stays the same throughout, so GetHGlobalFromStream can hand it out at any time. Size and
 * position have no lock of their own, so calls from several threads must be kept apart by the
 * caller.
 */
#include "platform/com/Stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The stream keeps its own size: the block may be larger (GlobalReAlloc only
// grows it as needed), as a block's size is rounded on the platform too.
class MemoryStream final : public IStream {
 public:
  MemoryStream(HGLOBAL block, bool owns) : m_block(block), m_owns(owns), m_size(GlobalSize(block)) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IStream) {
      *object = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return m_ref.Add(); }
  ULONG Release() override {
    // Kept in a local, since m_ref is gone after the delete.
    ULONG left = m_ref.Drop();
    if (left == 0) delete this;
    return left;
  }

  HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && bytes) return E_POINTER;
    // With size 10 and position 8, a request for 5 bytes gives 2; at or past the end it gives 0
    // and still S_OK.
    uint64_t n = m_pos < m_size ? std::min<uint64_t>(bytes, m_size - m_pos) : 0;
    if (n) {
      auto* base = static_cast<const char*>(GlobalLock(m_block));
      if (!base) return E_HANDLE;
      std::memcpy(buffer, base + m_pos, n);
      GlobalUnlock(m_block);
    }
    m_pos += n;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  }

  HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && bytes) return E_POINTER;
    if (m_pos + bytes > m_size) {
      HRESULT hr = SetSize(m_pos + bytes);
      if (FAILED(hr)) return hr;
    }
    if (bytes) {
      auto* base = static_cast<char*>(GlobalLock(m_block));
      if (!base) return E_HANDLE;
      std::memcpy(base + m_pos, buffer, bytes);
      GlobalUnlock(m_block);
    }
    m_pos += bytes;
    if (written) *written = bytes;
    return S_OK;
  }

  HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) override {
    int64_t from = 0;
    switch (origin) {
      case STREAM_SEEK_SET: from = 0; break;
      case STREAM_SEEK_CUR: from = static_cast<int64_t>(m_pos); break;
      // Size 10 and move -4 give position 6.
      case STREAM_SEEK_END: from = static_cast<int64_t>(m_size); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // Before the start is refused; past the end is allowed (a later write fills the gap).
    if ((move < 0 && from + move < 0) || (move > 0 && from > std::numeric_limits<int64_t>::max() - move))
      return STG_E_INVALIDFUNCTION;
    m_pos = static_cast<uint64_t>(from + move);
    if (newPosition) *newPosition = m_pos;
    return S_OK;
  }

  HRESULT SetSize(uint64_t size) override {
    // The limit is 4,294,967,295 bytes, checked before anything changes, so a refused size leaves
    // the stream as it was.
    if (size > std::numeric_limits<uint32_t>::max()) return STG_E_MEDIUMFULL;
    if (size > GlobalSize(m_block) && !GlobalReAlloc(m_block, size, GMEM_MOVEABLE)) return E_OUTOFMEMORY;
    if (size < m_size) {
      // Bytes cut off read back as zeros if the stream grows again.
      auto* base = static_cast<char*>(GlobalLock(m_block));
      if (base) {
        std::memset(base + size, 0, m_size - size);
        GlobalUnlock(m_block);
      }
    }
    m_size = size;
    return S_OK;
  }

  HRESULT GetSize(uint64_t* size) override {
    if (!size) return E_POINTER;
    *size = m_size;
    return S_OK;
  }

  HGLOBAL Block() const { return m_block; }

 private:
  ~MemoryStream() {
    if (m_owns) GlobalFree(m_block);
  }

  plat::RefCount m_ref;
  HGLOBAL m_block;
  bool m_owns;
  uint64_t m_size;
  uint64_t m_pos = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  if (!block) {
    block = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!block) return E_OUTOFMEMORY;
  } else if (!GlobalLock(block)) {
    // The lock is a test of the handle: one that cannot be locked is refused before a stream is
    // built on it.
    return E_INVALIDARG;
  } else {
    GlobalUnlock(block);
  }
  auto* s = new (std::nothrow) MemoryStream(block, deleteOnRelease != FALSE);
  if (!s) return E_OUTOFMEMORY;
  *stream = s;
  return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) {
  if (!block) return E_INVALIDARG;
  *block = nullptr;
  // Null or another kind of IStream fails the cast and is refused.
  auto* s = dynamic_cast<MemoryStream*>(stream);
  if (!s) return E_INVALIDARG;
  *block = s->Block();
  // The stream keeps its ownership: a caller must not free the block when deleteOnRelease was set,
  // nor use it after the last Release.
  return S_OK;
}
