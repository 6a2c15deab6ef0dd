/*
 * Keeps one lazily made helper for the process and gives windows plain rectangular regions.
 */
#include "plugins/mediaplayer/SkinRegionHelper.h"

namespace {
CSkinRegionHelper* g_helper = nullptr;
}

CSkinRegionHelper::CSkinRegionHelper() {
  m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
}

CSkinRegionHelper* CSkinRegionHelper::GetInstance() {
  if (!g_helper) g_helper = new CSkinRegionHelper();
  return g_helper;
}

// Pointers from GetInstance, and the font and buffer reached through them, are invalid afterwards.
// Calling it with no helper does nothing.
void CSkinRegionHelper::Release() {
  delete g_helper;
  g_helper = nullptr;
}

bool CSkinRegionHelper::Exists() { return g_helper != nullptr; }

HRGN CSkinRegionHelper::MakeWindowRegion(const char*, const RECT& client) {
  return ::CreateRectRgn(client.left, client.top, client.right, client.bottom);
}
