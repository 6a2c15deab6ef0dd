#include "plugins/chatroom/SlotWindows.h"

#include <atomic>
#include <string>

namespace IMPTPChat {

namespace {
std::atomic<int> g_videoDisplayMode{0};
}

int GetVideoDisplayMode() { return g_videoDisplayMode.load(); }
void SetVideoDisplayMode(int mode) { g_videoDisplayMode = mode; }

CSize FrameSize(const CIMImage& image, int frames) {
  if (frames <= 0) return CSize(0, 0);
  return CSize(image.GetWidth() / frames, image.GetHeight());
}

void DrawImageFrame(CDC* pDC, CIMImage& image, int frame, int frames, int x, int y, COLORREF transparent) {
  CIMImageHelper helper(&image);
  CBitmap* bitmap = helper.GetBitmap();
  const CSize size = FrameSize(image, frames);
  if (!pDC || !bitmap || size.cx <= 0 || size.cy <= 0 || frame < 0 || frame >= frames) return;
  CDC source;
  source.CreateCompatibleDC(pDC);
  CBitmap* old = source.SelectObject(bitmap);
  pDC->TransparentBlt(x, y, size.cx, size.cy, &source, frame * size.cx, 0, size.cx, size.cy, transparent);
  source.SelectObject(old);
}

std::string CutName(const std::string& name, size_t maxBytes) {
  if (name.size() <= maxBytes) return name;
  // Walk whole characters: a lead byte (0x81-0xFE) and its trail byte go together.
  size_t end = 0;
  while (end < maxBytes) {
    const auto c = static_cast<unsigned char>(name[end]);
    const size_t width = (c >= 0x81 && c <= 0xFE && end + 1 < name.size()) ? 2 : 1;
    if (end + width > maxBytes) break;
    end += width;
  }
  return name.substr(0, end) + "..";
}

}  // namespace IMPTPChat
