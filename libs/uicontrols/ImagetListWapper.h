// A per-window image list of the 252 stock faces plus one user's custom
// face (normal, grey, normal at 252, 253 and 254 when both files exist).
// Owned by the window that declares it; UI thread only.
#pragma once

#include <string>

#include "platform/ui/ListViews.h"
#include "platform/wintypes.h"

class CImagetListWapper {
 public:
  CImagetListWapper();
  ~CImagetListWapper();
  CImagetListWapper(const CImagetListWapper&) = delete;
  CImagetListWapper& operator=(const CImagetListWapper&) = delete;

  // The custom-face folder becomes the program folder, the user id and a separator.
  void SetCustomFaceDir(DWORD uin);
  // Refills both lists: the stock faces, then the custom face of `stem`
  // (user id, "_", face version) from the custom-face folder. A null stem
  // leaves the lists as they are; an empty one gives the stock faces only.
  void Initail(LPCTSTR stem);

  CImageList m_largeList;  // 32x32
  CImageList m_smallList;  // 16x16
  std::string m_szCustomFaceDir;
};
