// Shared helpers of the tap tests: media types and buffers built by hand, a
// private registry, and a guard that keeps tests using the video memory apart.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/Dmo.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/FileMapping.h"
#include "plugins/taps/TapShared.h"

namespace taptest {

// A video type of `subtype` with a VIDEOINFOHEADER format block.
inline DMO_MEDIA_TYPE MakeType(const GUID& subtype, LONG width, LONG height, WORD bits, RECT source = {}) {
  DMO_MEDIA_TYPE t;
  MoInitMediaType(&t, sizeof(VIDEOINFOHEADER));
  t.majortype = MEDIATYPE_Video;
  t.subtype = subtype;
  t.formattype = FORMAT_VideoInfo;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(t.pbFormat);
  vih->rcSource = source;
  vih->bmiHeader.biSize = 40;
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = bits;
  return t;
}

// A media buffer over its own bytes, counted as the interface wants.
class MemBuffer final : public IMediaBuffer {
 public:
  explicit MemBuffer(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)), m_length(m_bytes.size()) {}
  static MemBuffer* Make(std::vector<BYTE> bytes) { return new MemBuffer(std::move(bytes)); }
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IMediaBuffer) {
      *object = static_cast<IMediaBuffer*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }
  HRESULT SetLength(DWORD length) override {
    if (length > m_bytes.size()) return E_INVALIDARG;
    m_length = length;
    return S_OK;
  }
  HRESULT GetMaxLength(DWORD* max) override {
    *max = static_cast<DWORD>(m_bytes.size());
    return S_OK;
  }
  HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override {
    if (buffer) *buffer = m_bytes.data();
    if (length) *length = static_cast<DWORD>(m_length);
    return S_OK;
  }
  ULONG Refs() const { return m_refs; }
  std::vector<BYTE>& Bytes() { return m_bytes; }

 private:
  std::vector<BYTE> m_bytes;
  size_t m_length;
  ULONG m_refs = 1;
};

// Points the registry at a fresh folder for the test (children inherit it
// through TALVO_REGISTRY_ROOT).
class RegistryFolder {
 public:
  RegistryFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "taps-reg-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) m_dir = tmpl;
    ::setenv("TALVO_REGISTRY_ROOT", m_dir.c_str(), 1);
    plat::SetRegistryRoot(m_dir);
  }
  ~RegistryFolder() {
    plat::SetRegistryRoot("");
    ::unsetenv("TALVO_REGISTRY_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  const std::string& Dir() const { return m_dir; }

 private:
  std::string m_dir;
};

inline void SetHostString(const char* name, const std::string& text) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, taps::kHostKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // Stored without a terminating NUL, as the media plug-in does.
  ASSERT_EQ(RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                          static_cast<DWORD>(text.size())),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

// The video memory has one name per user: the tests that use it are kept
// apart from each other by CTest (RESOURCE_LOCK tap_memory), and each starts
// and ends with none.
class VideoMemoryTurn {
 public:
  VideoMemoryTurn() { plat::RemoveFileMapping(taps::kVideoMemName); }
  ~VideoMemoryTurn() { plat::RemoveFileMapping(taps::kVideoMemName); }
};

// The audio memory likewise.
class AudioMemoryTurn {
 public:
  AudioMemoryTurn() { plat::RemoveFileMapping(taps::kAudioMemName); }
  ~AudioMemoryTurn() { plat::RemoveFileMapping(taps::kAudioMemName); }
};

// The reader's side of the video memory, for tests.
class ReaderView {
 public:
  ReaderView() {
    m_handle = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, taps::kVideoMemBytes,
                                 taps::kVideoMemName);
    if (m_handle) m_view = static_cast<BYTE*>(MapViewOfFile(m_handle, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  }
  ~ReaderView() {
    if (m_view) UnmapViewOfFile(m_view);
    if (m_handle) plat::CloseFileMapping(m_handle);
  }
  bool Ok() const { return m_view != nullptr; }
  uint32_t U32(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, m_view + offset, 4);
    return v;
  }
  void SetU32(size_t offset, uint32_t v) { std::memcpy(m_view + offset, &v, 4); }
  void Want(uint32_t w, uint32_t h) {
    SetU32(4, w);
    SetU32(8, h);
    SetU32(12, 3);
  }
  const BYTE* Pixels() const { return m_view + 24; }

 private:
  HANDLE m_handle = nullptr;
  BYTE* m_view = nullptr;
};

}  // namespace taptest
