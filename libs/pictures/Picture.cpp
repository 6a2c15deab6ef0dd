/*
 * Decodes a picture from a file or from memory through OLE and draws it on a device context. The
 * file loader reads everything and hands the bytes to the memory loader, which copies them into a
 * stream for OleLoadPicture. Both drop the held picture first, so a failed load does not bring the
 * old one back.
 */
#include "libs/pictures/Picture.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/Stream.h"
#include "platform/sys/Path.h"

CPicture::~CPicture() { Free(); }

void CPicture::Free() {
  if (m_pPicture) m_pPicture->Release();
  // Load reaches this twice, the second time through LoadFromBuffer; the null makes that call
  // harmless.
  m_pPicture = nullptr;
}

bool CPicture::Load(const char* path) {
  Free();
  std::string native;
  if (!path || !plat::NativePath(path, native)) return false;
  std::ifstream file(native, std::ios::binary);
  if (!file) return false;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The length travels on as an int, so a larger size would not survive the cast.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  return LoadFromBuffer(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
}

bool CPicture::LoadFromBuffer(const BYTE* bytes, int length) {
  Free();
  if (!bytes || length <= 0) return false;
  // CreateStreamOnHGlobal needs movable memory, hence the lock around the copy.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(length));
  if (!block) return false;
  void* data = GlobalLock(block);
  if (!data) {
    GlobalFree(block);
    return false;
  }
  std::memcpy(data, bytes, static_cast<size_t>(length));
  GlobalUnlock(block);
  IStream* stream = nullptr;
  // The stream frees the block when it goes.
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
    // No stream took the block over, so it is still ours to free.
    GlobalFree(block);
    return false;
  }
  const bool ok = SUCCEEDED(OleLoadPicture(stream, length, FALSE, &m_pPicture)) && m_pPicture;
  stream->Release();
  return ok;
}

SIZE CPicture::GetPixelSize() const {
  SIZE size{};
  if (!m_pPicture) return size;
  LONG w = 0, h = 0;
  m_pPicture->get_Width(&w);
  m_pPicture->get_Height(&h);
  // Uses a fixed 96 pixels per inch, whatever the screen: 2540 HIMETRIC units are one inch and
  // give 96.
  size.cx = HimetricToPixels(w, 96);
  size.cy = HimetricToPixels(h, 96);
  return size;
}

bool CPicture::Render(CDC* pDC, int x, int y, int cx, int cy) const {
  if (!m_pPicture || !pDC) return false;
  LONG hmWidth = 0, hmHeight = 0;
  m_pPicture->get_Width(&hmWidth);
  m_pPicture->get_Height(&hmHeight);
  // The source runs from the picture's bottom edge upwards with a negative
  // height, which draws it the right way up.
  return SUCCEEDED(m_pPicture->Render(pDC->GetSafeHdc(), x, y, cx, cy, 0, hmHeight, hmWidth, -hmHeight, nullptr));
}
