/*
 * Holds one icon handle per image in a vector sized when a list is attached; lookups fill its
 * slots one by one, and clearing destroys what they hold.
 */
#include "client/app/FaceIconCache.h"

#include "platform/ui/Gdi.h"

void FaceIconCache::Attach(CImageList* list) {
  // Must come before the assign below, which would overwrite the old handles without destroying
  // their icons.
  Clear();
  m_list = list;
  const int count = list ? list->GetImageCount() : 0;
  m_icons.assign(count > 0 ? static_cast<size_t>(count) : 0, nullptr);
}

HICON FaceIconCache::GetFaceImage(int index) {
  if (!m_list || m_icons.empty() || index < 0) return nullptr;
  if (index >= m_list->GetImageCount() || static_cast<size_t>(index) >= m_icons.size()) return nullptr;
  HICON& slot = m_icons[static_cast<size_t>(index)];
  if (!slot) slot = m_list->ExtractIcon(index);
  return slot;
}

void FaceIconCache::Clear() {
  for (HICON icon : m_icons) {
    if (icon) DestroyIcon(icon);
  }
  m_icons.clear();
}
