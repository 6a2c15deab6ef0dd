/*
 * Loads an image file into an OLE picture and draws it stretched to a given rectangle. Load reads
 * the whole file and passes the bytes to LoadFromBuffer, which decodes them through a memory
 * stream; Load then works out the size in pixels. One picture is held at a time and released
 * before the next is loaded, and Render fails until a load has succeeded.
 */
#include "game/lobby/Picture.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/skinui/TableskinResources.h"
#include "platform/com/Stream.h"
#include "platform/core/GlobalMemory.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"

namespace {

constexpr char kCaption[] = "CPicture Error";
constexpr char kNoMemory[] = "Can not allocate enough memory\t";
constexpr char kNoInterface[] = "IPicture interface is not supported\t";
constexpr size_t kMessageLimit = 255;
constexpr int kScreenDpi = 96;

HWND MainWindow() {
  CWnd* main = AfxGetMainWnd();
  return main ? main->GetSafeHwnd() : nullptr;
}

}  // namespace

CPicture::~CPicture() { Free(); }

// May be called repeatedly: the pointer is cleared after the release, so a reference is not given
// back twice.
void CPicture::Free() {
  if (m_pPicture) {
    m_pPicture->Release();
    m_pPicture = nullptr;
  }
  m_nWidth = 0;
  m_nSize = 0;
  m_nHeight = 0;
}

BOOL CPicture::Load(const char* path) {
  Free();
  std::string native;
  std::ifstream file;
  if (path && plat::NativePath(tableskin::GivenFile(path), native)) file.open(native, std::ios::binary);
  if (!file.is_open()) {
    // When no error code is set, as can happen with a null path, the text falls back to "no such
    // file".
    std::string text = std::string(path ? path : "") + ": " + std::strerror(errno ? errno : ENOENT);
    if (text.size() > kMessageLimit) text.resize(kMessageLimit);
    ::MessageBox(MainWindow(), text.c_str(), kCaption, MB_ICONSTOP);
    return FALSE;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  BOOL result = FALSE;
  if (!bytes.empty()) result = LoadFromBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
  m_nSize = static_cast<uint32_t>(bytes.size());
  if (!m_pPicture) {
    m_nWidth = 0;
    m_nHeight = 0;
    return FALSE;
  }
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  m_pPicture->get_Width(&w);
  m_pPicture->get_Height(&h);
  // HIMETRIC units are hundredths of a millimetre: 2540 of them are one inch, so 96 pixels.
  m_nWidth = HimetricToPixels(w, kScreenDpi);
  m_nHeight = HimetricToPixels(h, kScreenDpi);
  return result;
}

BOOL CPicture::LoadFromBuffer(const void* bytes, uint32_t size) {
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) {
    ::MessageBox(MainWindow(), kNoMemory, kCaption, MB_ICONSTOP);
    return FALSE;
  }
  if (void* p = ::GlobalLock(block)) {
    std::memcpy(p, bytes, size);
    ::GlobalUnlock(block);
  }
  IStream* stream = nullptr;
  // TRUE makes the stream own the block, and its Release frees it. Just the failure path has to
  // free the block itself.
  if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
    ::GlobalFree(block);
    return FALSE;
  }
  // OleLoadPicture overwrites the pointer, so the old picture's reference must be given back
  // first.
  if (m_pPicture) {
    m_pPicture->Release();
    m_pPicture = nullptr;
  }
  const HRESULT hr = ::OleLoadPicture(stream, static_cast<LONG>(size), FALSE, &m_pPicture);
  stream->Release();
  if (hr == E_NOINTERFACE) ::MessageBox(MainWindow(), kNoInterface, kCaption, MB_ICONSTOP);
  // Bytes that are no picture leave it empty, and say so.
  if (FAILED(hr) || !m_pPicture) {
    m_pPicture = nullptr;
    return FALSE;
  }
  return TRUE;
}

BOOL CPicture::Render(CDC* dc, RECT target) {
  if (!dc || !m_pPicture) return FALSE;
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  m_pPicture->get_Width(&w);
  m_pPicture->get_Height(&h);
  // HIMETRIC heights run upwards, so the source starts at h and extends by -h; otherwise the
  // picture would be upside down.
  const HRESULT hr = m_pPicture->Render(dc->GetSafeHdc(), target.left, target.top, target.right - target.left,
                                        target.bottom - target.top, 0, h, w, -h, &target);
  if (FAILED(hr)) {
    ::MessageBox(MainWindow(), kNoMemory, kCaption, MB_ICONSTOP);
    return FALSE;
  }
  return TRUE;
}
