#include "avengine/devices/ChannelAVShow.h"

#include <QImage>
#include <algorithm>
#include <cstring>
#include <new>

#include "avengine/devices/BitmapPixels.h"
#include "platform/core/Tick.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/Wnd.h"

namespace mevo {
namespace {

constexpr int kOverlayPixels = ChannelAVShow::kOverlayWidth * ChannelAVShow::kOverlayHeight;
// Windows this small or smaller show no overlay.
constexpr int kOverlayMinSize = 40;
// The overlay sits 5 pixels from the picture's left and bottom edges.
constexpr int kOverlayLeft = 5;
constexpr int kOverlayFromBottom = 37;
constexpr int kOverlayWeight = 100;
// The level bar: up to 16 steps of two columns each, from x = 16 on.
constexpr int kBarLeft = 16;
constexpr int kBarSteps = 16;
constexpr uint32_t kStrokeRed = 0x00FF0000u;

// Sets the top-down pixel (x, y) of a bottom-up overlay.
void SetOverlayPixel(uint32_t* overlay, int x, int y, uint32_t colour) {
  overlay[static_cast<size_t>(ChannelAVShow::kOverlayHeight - 1 - y) * ChannelAVShow::kOverlayWidth + x] = colour;
}

// A nearest-neighbour stretch of a bottom-up 24-bit frame to a w x h bottom-up
// 32-bit picture: each picture pixel takes the frame pixel its top-down
// position falls on, as COLORONCOLOR stretching does. Null without memory.
std::unique_ptr<uint32_t[]> StretchFrame(const uint8_t* bits, int frameWidth, int frameHeight, size_t stride, int w,
                                         int h) {
  std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[static_cast<size_t>(w) * h]);
  if (!pixels) return nullptr;
  std::vector<size_t> column(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) column[x] = static_cast<size_t>(static_cast<int64_t>(x) * frameWidth / w) * 3;
  for (int y = 0; y < h; ++y) {
    const int sourceY = static_cast<int>(static_cast<int64_t>(y) * frameHeight / h);
    const uint8_t* src = bits + static_cast<size_t>(frameHeight - 1 - sourceY) * stride;
    uint32_t* dst = pixels.get() + static_cast<size_t>(h - 1 - y) * w;
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = src + column[x];
      dst[x] = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    }
  }
  return pixels;
}

}  // namespace

// Without the session layer no host callback exists: the snapshot is shown.
__attribute__((weak)) bool InvokeDrawShowCallback(uint32_t, HDC, int, int) { return false; }

ChannelAVShow* ChannelAVShow::Create(HWND window, int width, int height, HICON icon, uint32_t uin) {
  return new (std::nothrow) ChannelAVShow(window, width, height, icon, uin);
}

ChannelAVShow::ChannelAVShow(HWND window, int width, int height, HICON icon, uint32_t uin)
    : m_uin(uin), m_lastPaint(GetTickCount()), m_icon(icon) {
  AttachWindow(window, true);
  SetVideoSize(width, height);
  if (WindowsNow().empty()) return;
  BuildOverlays(m_icon);
  TakeSnapshot(window);
}

ChannelAVShow::~ChannelAVShow() {
  // Our last picture leaves the windows still listed; the windows themselves
  // are the host's.
  for (HWND window : WindowsNow()) plat::ui::ClearWindowPicture(window);
}

void ChannelAVShow::BuildOverlays(HICON icon) {
  plat::ui::CImageDC dc(kOverlayWidth, kOverlayHeight);
  if (!dc.IsValid()) return;
  CBrush teal(RGB(0, 128, 128));
  const CRect all(0, 0, kOverlayWidth, kOverlayHeight);
  dc.FillRect(&all, &teal);
  // The icon occupies the lower-left 16 x 16 square.
  dc.DrawIconEx(0, 16, icon, 16, 16, 0, nullptr, DI_NORMAL);
  int lines = 0;
  m_normalOverlay = ReadBitmapPixels(dc, dc.GetPicture(), kOverlayWidth, kOverlayHeight, &lines);
  if (!m_normalOverlay) return;
  m_mutedOverlay = ReadBitmapPixels(dc, dc.GetPicture(), kOverlayWidth, kOverlayHeight, &lines);
  if (!m_mutedOverlay) return;
  // The mute stroke: a two to three pixels wide diagonal from the icon
  // square's lower-left corner (0, 31) up to (15, 17).
  uint32_t* muted = m_mutedOverlay.get();
  for (int k = 1; k <= 15; ++k) SetOverlayPixel(muted, k, 32 - k, kStrokeRed);
  for (int k = 1; k <= 14; ++k) SetOverlayPixel(muted, k - 1, 32 - k, kStrokeRed);
  for (int k = 2; k <= 14; ++k) SetOverlayPixel(muted, k, 33 - k, kStrokeRed);
}

void ChannelAVShow::TakeSnapshot(HWND window) {
  SIZE outer{};
  if (!plat::ui::GetWindowOuterSize(window, &outer) || outer.cx <= 0 || outer.cy <= 0) return;
  // What a window shows can only be read on the UI thread; elsewhere the
  // snapshot stays as blank as a window context's scratch surface.
  auto snapshot = std::make_unique<plat::ui::CImageDC>(outer.cx, outer.cy, RGB(255, 255, 255));
  if (!snapshot->IsValid()) return;
  if (CWnd* wnd = CWnd::FromHandle(window)) {
    const QImage shown = plat::ui::RenderToImage(wnd);
    if (HBITMAP bitmap = plat::ui::BitmapFromImage(shown)) {
      CDC source;
      source.CreateCompatibleDC(nullptr);
      source.SelectObject(CBitmap::FromHandle(bitmap));
      snapshot->SetStretchBltMode(COLORONCOLOR);
      snapshot->StretchBlt(0, 0, shown.width(), shown.height(), &source, 0, 0, shown.width(), shown.height(),
                           SRCCOPY);
      source.DeleteDC();
      ::DeleteObject(bitmap);
    }
  }
  m_snapshot = std::move(snapshot);
}

void ChannelAVShow::SetAudioMode(bool on) { m_audioMode.store(on); }

void ChannelAVShow::ShowAudioLevel(uint16_t level) {
  if (!m_normalOverlay || m_muted.load()) return;
  if (level == m_lastLevel.load()) {
    if (m_audioMode.load() && IsIdle()) PaintIdle();
    return;
  }
  m_lastLevel.store(level);
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    DrawLevelBar(level);
  }
  if (IsIdle()) PaintIdle();
}

void ChannelAVShow::DrawLevelBar(uint16_t level) {
  uint32_t* overlay = m_normalOverlay.get();
  for (int y = 0; y < kOverlayHeight; ++y) {
    for (int x = kBarLeft; x < kOverlayWidth; ++x) SetOverlayPixel(overlay, x, y, kOverlayTeal);
  }
  if (level == 0) return;
  // Step k is two columns, the bottom 2 (k + 1) rows, in red 95 + 10k; each
  // step spends floor(200 (k + 1) / 272) of the level, and the next is drawn
  // while some is left.
  int remainder = level;
  for (int k = 0; k < kBarSteps; ++k) {
    const uint32_t red = static_cast<uint32_t>(95 + 10 * k) << 16;
    for (int y = kOverlayHeight - 1 - (2 * k + 1); y < kOverlayHeight; ++y) {
      SetOverlayPixel(overlay, kBarLeft + 3 * k, y, red);
      SetOverlayPixel(overlay, kBarLeft + 1 + 3 * k, y, red);
    }
    remainder -= 200 * (k + 1) / 272;
    if (remainder <= 0) break;
  }
}

void ChannelAVShow::ShowVideoFrame(const void* bits, int byteCount) {
  if (!bits || byteCount <= 0) return;
  int frameWidth = 0;
  int frameHeight = 0;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    frameWidth = m_frameHeader.bmiHeader.biWidth;
    frameHeight = m_frameHeader.bmiHeader.biHeight;
  }
  if (frameWidth <= 0 || frameHeight <= 0) return;
  // Rows are read as a 24-bit picture's rows lie in memory; a frame that does
  // not hold them all is not painted.
  const size_t stride = plat::ui::DibStride(frameWidth, 24);
  if (static_cast<size_t>(byteCount) < stride * static_cast<size_t>(frameHeight)) return;
  const auto* frame = static_cast<const uint8_t*>(bits);
  for (HWND window : WindowsNow()) {
    SIZE outer{};
    if (!plat::ui::GetWindowOuterSize(window, &outer) || outer.cx <= 0 || outer.cy <= 0) continue;
    const int w = outer.cx;
    const int h = outer.cy;
    auto pixels = StretchFrame(frame, frameWidth, frameHeight, stride, w, h);
    if (!pixels) continue;
    if (m_audioMode.load() && w > kOverlayMinSize && h > kOverlayMinSize) BlendCurrentOverlay(pixels.get(), w, h);
    if (HandOver(window, pixels.get(), w, h)) m_lastPaint.store(GetTickCount());
  }
}

int ChannelAVShow::SetVideoSize(int width, int height) {
  std::lock_guard<std::mutex> lock(m_stateLock);
  m_frameHeader = BITMAPINFO();
  BITMAPINFOHEADER& header = m_frameHeader.bmiHeader;
  header.biSize = 40;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(width * height * 3);
  return width * height * 3;
}

void ChannelAVShow::AttachWindow(HWND window, bool attach) {
  if (!window) return;
  bool removed = false;
  {
    CSectionAutoLock lock(m_windowLock);
    auto it = std::find(m_windows.begin(), m_windows.end(), window);
    if (attach) {
      if (it == m_windows.end()) m_windows.push_back(window);
    } else if (it != m_windows.end()) {
      m_windows.erase(it);
      removed = true;
    }
  }
  if (removed) plat::ui::ClearWindowPicture(window);
}

void ChannelAVShow::DetachAllWindows() {
  std::vector<HWND> gone;
  {
    CSectionAutoLock lock(m_windowLock);
    gone.swap(m_windows);
  }
  for (HWND window : gone) plat::ui::ClearWindowPicture(window);
}

bool ChannelAVShow::IsIdle() {
  const DWORD elapsed = GetTickCount() - m_lastPaint.load();
  return elapsed > m_idleTimeout;
}

void ChannelAVShow::SetMicMuted(bool muted) {
  m_muted.store(muted);
  m_lastLevel.store(0);
}

void ChannelAVShow::PaintIdle() {
  for (HWND window : WindowsNow()) {
    SIZE outer{};
    if (!plat::ui::GetWindowOuterSize(window, &outer) || outer.cx <= 0 || outer.cy <= 0) continue;
    const int w = outer.cx;
    const int h = outer.cy;
    plat::ui::CImageDC dc(w, h);
    if (!dc.IsValid()) continue;
    if (!InvokeDrawShowCallback(m_uin, dc, w, h) && m_snapshot) {
      dc.SetStretchBltMode(COLORONCOLOR);
      dc.StretchBlt(0, 0, w, h, m_snapshot.get(), 0, 0, w, h, SRCCOPY);
    }
    int lines = 0;
    auto pixels = ReadBitmapPixels(dc, dc.GetPicture(), w, h, &lines);
    if (!pixels) continue;
    if (w > kOverlayMinSize && h > kOverlayMinSize) BlendCurrentOverlay(pixels.get(), w, h);
    if (HandOver(window, pixels.get(), w, h)) m_lastPaint.store(GetTickCount());
  }
}

void ChannelAVShow::BlendCurrentOverlay(uint32_t* pixels, int w, int h) {
  const uint32_t* overlay = m_muted.load() ? m_mutedOverlay.get() : m_normalOverlay.get();
  std::lock_guard<std::mutex> lock(m_stateLock);
  BlendOverlay(pixels, w, h, overlay, kOverlayWidth, kOverlayHeight, kOverlayLeft, h - kOverlayFromBottom,
               kOverlayWeight);
}

bool ChannelAVShow::HandOver(HWND window, const uint32_t* pixels, int w, int h) {
  QImage picture(w, h, QImage::Format_RGB32);
  if (picture.isNull()) return false;
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = pixels + static_cast<size_t>(h - 1 - y) * w;
    auto* dst = reinterpret_cast<uint32_t*>(picture.scanLine(y));
    for (int x = 0; x < w; ++x) dst[x] = src[x] | 0xFF000000u;
  }
  return plat::ui::ShowWindowPicture(window, picture);
}

std::vector<HWND> ChannelAVShow::WindowsNow() {
  CSectionAutoLock lock(m_windowLock);
  return m_windows;
}

}  // namespace mevo
