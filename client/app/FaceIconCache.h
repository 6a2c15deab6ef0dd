// FaceIconCache: icons made on demand from one of the shared face image lists
// and kept until the cache is cleared. The application object owns two, over
// the large and the small stock faces; UI thread only.
#pragma once

#include <vector>

#include "platform/ui/ListViews.h"
#include "platform/wintypes.h"

class FaceIconCache {
 public:
  FaceIconCache() = default;
  ~FaceIconCache() { Clear(); }
  FaceIconCache(const FaceIconCache&) = delete;
  FaceIconCache& operator=(const FaceIconCache&) = delete;

  // Remembers the list (not owned) and makes one empty slot per image it holds now.
  void Attach(CImageList* list);
  // 0 without a list or slots, for a negative index, or one not below both the
  // list's current image count and the slot count; otherwise the cached icon,
  // extracted on the first request (a failed extraction leaves the slot empty).
  HICON GetFaceImage(int index);
  // Destroys every icon made and frees the slots.
  void Clear();

 private:
  CImageList* m_list = nullptr;
  std::vector<HICON> m_icons;
};
