// CPicture: a picture file loaded through the system's picture loader and
// drawn into a rectangle (the main window's membership picture). UI thread;
// its holder owns it.
#pragma once

#include <cstdint>

#include "platform/ui/Dc.h"
#include "platform/ui/OlePicture.h"

class CPicture {
 public:
  CPicture() = default;
  virtual ~CPicture();
  CPicture(const CPicture&) = delete;
  CPicture& operator=(const CPicture&) = delete;

  // A file the suite is given (GBK path, relative to the program folder).
  BOOL Load(const char* path);
  BOOL LoadFromBuffer(const void* bytes, uint32_t size);
  BOOL Render(CDC* dc, RECT target);

  IPicture* m_pPicture = nullptr;
  int m_nWidth = 0;
  uint32_t m_nSize = 0;
  int m_nHeight = 0;

 private:
  void Free();
};
