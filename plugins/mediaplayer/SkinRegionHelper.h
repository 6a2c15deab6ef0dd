// CSkinRegionHelper: what the media plug-in's skinned windows share: the
// window region a skin part gives a window, a font ("宋体", 12 pixels) and a
// scratch buffer for skin texts. One per process, made on first use; the
// plug-in object releases it when it goes.
//
// UI thread.
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/wintypes.h"

class CSkinRegionHelper {
 public:
  static CSkinRegionHelper* GetInstance();
  // Deletes the process's helper; the next GetInstance makes a new one.
  static void Release();
  // Whether the helper exists now.
  static bool Exists();

  // The region of the window that uses the skin part `partName`, for its
  // client rectangle `client`: the whole rectangle. The caller hands it to
  // SetWindowRgn, which then owns it; null when it cannot be made.
  HRGN MakeWindowRegion(const char* partName, const RECT& client);

  CFont& GetFont() { return m_font; }
  char* GetBuffer() { return m_buffer; }

 private:
  CSkinRegionHelper();

  CFont m_font;
  char m_buffer[260] = {};
};
