// CPicture: one picture of any format the system's picture loader reads,
// loaded from a file or from bytes in memory; the member video window shows
// it as its placeholder. The picture object is let go when the next picture
// is loaded or the CPicture goes.
//
// UI thread. The creator owns it.
#pragma once

#include "platform/ui/Dc.h"
#include "platform/ui/OlePicture.h"
#include "platform/wintypes.h"

class CPicture {
 public:
  CPicture() = default;
  ~CPicture();
  CPicture(const CPicture&) = delete;
  CPicture& operator=(const CPicture&) = delete;

  // Reads the whole file (a GBK path) and loads it as LoadFromBuffer does;
  // false, without a message, when the file cannot be opened.
  bool Load(const char* path);
  // Loads the picture in `length` bytes; false when they hold none. The old
  // picture is let go either way.
  bool LoadFromBuffer(const BYTE* bytes, int length);

  // The picture object (not a new reference); null when none is loaded.
  IPicture* GetPicture() const { return m_pPicture; }
  // The picture's size in pixels on the screen; 0 x 0 when none is loaded.
  SIZE GetPixelSize() const;
  // Draws the whole picture, upright, stretched into the rectangle of `pDC`
  // at x, y of cx x cy pixels; false without a picture or when it cannot be
  // drawn.
  bool Render(CDC* pDC, int x, int y, int cx, int cy) const;

 private:
  void Free();

  IPicture* m_pPicture = nullptr;
};
