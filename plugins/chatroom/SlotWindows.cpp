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
  ATL::CImage* picture = helper.GetImage();
  const CSize size = FrameSize(image, frames);
  if (!pDC || !picture || picture->IsNull() || size.cx <= 0 || size.cy <= 0 || frame < 0 || frame >= frames) return;
  // The picture's own context: a skin picture keeps it, with its bitmap
  // selected, for as long as it lives, and a bitmap is drawn from one context
  // at a time.
  HDC source = picture->GetDC();
  pDC->TransparentBlt(x, y, size.cx, size.cy, CDC::FromHandle(source), frame * size.cx, 0, size.cx, size.cy,
                      transparent);
  picture->ReleaseDC();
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
