/*
 * Scales frames of three-byte pixels to the size a reader asks for and hands them over through
 * shared memory. IsReaderReady copies the wanted size into CVideoParam and tells whether the
 * memory is free; PutFrame then scales into bufferB, centres the result on black in bufferA and
 * copies that out under the lock. The frame-size field is the signal between the two sides: zero
 * means the next frame may be written. PutFrame takes its target size from CVideoParam, so
 * IsReaderReady has to run first.
 */
#include "plugins/taps/VideoTap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/sys/FileMapping.h"
#include "plugins/taps/TapShared.h"

namespace taps {

// ---- CIMImageResizer

void CIMImageResizer::SetSizes(DWORD width, DWORD height, DWORD targetWidth, DWORD targetHeight) {
  m_srcWidth = width;
  m_srcHeight = height;
  const double byHeight = static_cast<float>(static_cast<double>(targetHeight) / height);
  const double byWidth = static_cast<float>(static_cast<double>(targetWidth) / width);
  // The smaller ratio keeps the whole picture inside the target. For 640x480 into 352x288 the
  // ratios are 0.6 by height and 0.55 by width; 0.55 wins and gives 352x264. The divisions need a
  // nonzero source size, which Resize checks beforehand.
  m_scale = std::min(byHeight, byWidth);
  long w = static_cast<long>(width * m_scale);
  // The cast cuts the fraction off, so a width that should meet the target can come out one short;
  // within 1 it is set to the target. An odd result is then lowered to even, so an odd target of
  // 353 gives 352.
  if (std::labs(w - static_cast<long>(targetWidth)) <= 1) w = targetWidth;
  long h = static_cast<long>(height * m_scale);
  if (std::labs(h - static_cast<long>(targetHeight)) <= 1) h = targetHeight;
  if (w % 2) --w;
  if (h % 2) --h;
  // Never more than the target: the centring writes inside it.
  m_w = static_cast<DWORD>(std::clamp<long>(w, 0, targetWidth));
  m_h = static_cast<DWORD>(std::clamp<long>(h, 0, targetHeight));
}

void CIMImageResizer::Resize(const BYTE* pixels, DWORD bytes, DWORD width, DWORD height) {
  CVideoParam* p = CVideoParam::Instance();
  const DWORD tw = p->targetWidth;
  const DWORD th = p->targetHeight;
  if (!pixels || width == 0 || height == 0 || tw == 0 || th == 0) return;
  // Rows are taken as packed, three bytes a pixel with no padding; a shorter input would be read
  // past its end.
  if (static_cast<size_t>(width) * height * 3 > bytes) return;
  const size_t targetBytes = static_cast<size_t>(tw) * th * 3;
  // Both working buffers hold `capacity` bytes. The scaled picture is never larger than the
  // target, so this check covers bufferB as well as bufferA.
  if (targetBytes > p->capacity || static_cast<size_t>(bytes) > p->capacity) return;
  SetSizes(width, height, tw, th);
  BYTE* b = p->bufferB.data();
  const size_t rowB = static_cast<size_t>(m_w) * 3;
  if (m_scale == 1.0) {
    // The scaled size may differ from the source by a column or a row (an odd
    // size, or one within 1 of the target): B holds the first w columns of the
    // first h rows, black where the source has none.
    std::memset(b, 0, rowB * m_h);
    const size_t copyRow = static_cast<size_t>(std::min(m_w, width)) * 3;
    for (DWORD r = 0; r < std::min(m_h, height); ++r)
      std::memcpy(b + r * rowB, pixels + static_cast<size_t>(r) * width * 3, copyRow);
  } else if (m_scale > 1.0) {
    Enlarge(pixels, b);
  } else {
    Reduce(pixels, b);
  }
  BYTE* a = p->bufferA.data();
  // Clears what the last frame left, so the borders around the centred picture are black.
  std::memset(a, 0, p->capacity);
  const size_t rowA = static_cast<size_t>(tw) * 3;
  const size_t top = (th - m_h) / 2;
  const size_t left = (tw - m_w) / 2;
  // A 352x264 picture in a 352x288 target starts at row 12 and column 0, with 12 black rows above
  // and below.
  for (DWORD r = 0; r < m_h; ++r) std::memcpy(a + (top + r) * rowA + left * 3, b + r * rowB, rowB);
  if (p->topDown && p->flipAllowed) {
    std::vector<BYTE> row(rowA);
    // Swaps row r with row th - 1 - r, going only halfway, since a full pass would swap everything
    // back. The middle row of an odd height stays where it is.
    for (DWORD r = 0; r < th / 2; ++r) {
      BYTE* x = a + r * rowA;
      BYTE* y = a + (th - 1 - r) * rowA;
      std::memcpy(row.data(), x, rowA);
      std::memcpy(x, y, rowA);
      std::memcpy(y, row.data(), rowA);
    }
  }
}

// The mean of a horizontal and a vertical linear interpolation.
void CIMImageResizer::Enlarge(const BYTE* src, BYTE* dst) {
  const DWORD W = m_srcWidth;
  const DWORD H = m_srcHeight;
  // The distance in source pixels between neighbouring output pixels: at scale 2 it is 0.5, so
  // output column 1 lies halfway between source columns 0 and 1.
  const double step = 1.0 / m_scale;
  double sy = 0.0;
  for (DWORD y = 0; y < m_h; ++y, sy += step) {
    const DWORD y0 = std::min(static_cast<DWORD>(sy), H - 1);
    const double fy = sy - static_cast<DWORD>(sy);
    // In the last row the pixel below is the row itself, which keeps the read inside the source;
    // xr does the same for the last column.
    const DWORD yd = std::min(y0 + 1, H - 1);
    double sx = 0.0;
    for (DWORD x = 0; x < m_w; ++x, sx += step) {
      const DWORD x0 = std::min(static_cast<DWORD>(sx), W - 1);
      const double fx = sx - static_cast<DWORD>(sx);
      const DWORD xr = std::min(x0 + 1, W - 1);
      const BYTE* c = src + (static_cast<size_t>(y0) * W + x0) * 3;
      const BYTE* r = src + (static_cast<size_t>(y0) * W + xr) * 3;
      const BYTE* d = src + (static_cast<size_t>(yd) * W + x0) * 3;
      BYTE* out = dst + (static_cast<size_t>(y) * m_w + x) * 3;
      for (int k = 0; k < 3; ++k) {
        // The pixel itself enters both interpolations. With c = 100, r = 200, d = 100, fx = 0.5
        // and fy = 0, the horizontal part is 150 and the vertical part 100, giving 125.
        double v = 0.5 * (c[k] * (1 - fx) + r[k] * fx + c[k] * (1 - fy) + d[k] * fy);
        out[k] = static_cast<BYTE>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
      }
    }
  }
}

namespace {

// Source spans [first, last] of the output columns (or rows) of a box average.
std::vector<std::pair<long, long>> Boxes(DWORD outCount, DWORD srcCount, double k) {
  std::vector<std::pair<long, long>> boxes(outCount);
  // Starting half a step back puts each box's end near the middle between output pixels. With k =
  // 2, 8 source columns and 4 output columns, e runs 1, 3, 5, 7 and the spans are 0-2, 3-4, 5-6
  // and 7-7.
  double e = -0.5 * k;
  long prevLast = -1;
  for (DWORD i = 0; i < outCount; ++i) {
    e += k;
    long last = std::min(static_cast<long>(srcCount) - 1, static_cast<long>(e) + 1);
    // Each span starts right after the furthest one so far, so no source column is counted twice.
    // Once the source is used up, first exceeds last and the span is empty.
    boxes[i] = {prevLast + 1, last};
    prevLast = std::max(prevLast, last);
  }
  return boxes;
}

}  // namespace

void CIMImageResizer::Reduce(const BYTE* src, BYTE* dst) {
  const double k = 1.0 / m_scale;
  const auto cols = Boxes(m_w, m_srcWidth, k);
  const auto rows = Boxes(m_h, m_srcHeight, k);
  for (DWORD y = 0; y < m_h; ++y) {
    const auto [r0, r1] = rows[y];
    for (DWORD x = 0; x < m_w; ++x) {
      const auto [c0, c1] = cols[x];
      if (r0 > r1 || c0 > c1) continue;  // empty box at the clamped edge: stays black
      unsigned long sum[3] = {0, 0, 0};
      for (long r = r0; r <= r1; ++r)
        for (long c = c0; c <= c1; ++c) {
          const BYTE* s = src + (static_cast<size_t>(r) * m_srcWidth + c) * 3;
          sum[0] += s[0];
          sum[1] += s[1];
          sum[2] += s[2];
        }
      // Spans include both ends, hence the + 1. The division cuts off the fraction: a sum of 10
      // over 4 pixels gives 2.
      const unsigned long n = static_cast<unsigned long>((r1 - r0 + 1) * (c1 - c0 + 1));
      BYTE* out = dst + (static_cast<size_t>(y) * m_w + x) * 3;
      for (int i = 0; i < 3; ++i) out[i] = static_cast<BYTE>(sum[i] / n);
    }
  }
}

// ---- COutput

namespace {
// Counts written frames for the whole process: 1, 2, ... 256, 0, 1, ...
DWORD g_sequence = 0;
}  // namespace

// A failed Open is not reported here: m_view stays null, IsReaderReady then answers false and
// WriteFrame does nothing.
COutput::COutput() : m_resizer(std::make_unique<CIMImageResizer>()), m_lock(kVideoLockName) { Open(); }

COutput::~COutput() {
  if (m_view) UnmapViewOfFile(m_view);
  if (m_mapping) plat::CloseFileMapping(m_mapping);
}

bool COutput::Open() {
  // Calling again with the memory already mapped changes nothing, so a frame waiting in it is not
  // wiped.
  if (m_view) return true;
  m_mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kVideoMemBytes, kVideoMemName);
  if (!m_mapping) return false;
  m_view = static_cast<BYTE*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, kVideoMemBytes));
  if (!m_view) {
    plat::CloseFileMapping(m_mapping);
    m_mapping = nullptr;
    return false;
  }
  // Marks the memory as free; a size left from earlier use would make IsReaderReady answer false.
  StoreU32(m_view, kVideoFrameSizeOffset, 0);
  return true;
}

bool COutput::IsReaderReady() {
  if (!m_view) return false;
  const DWORD frameSize = LoadU32(m_view, kVideoFrameSizeOffset);
  const DWORD w = LoadU32(m_view, kVideoWantedWidthOffset);
  const DWORD h = LoadU32(m_view, kVideoWantedHeightOffset);
  CVideoParam* p = CVideoParam::Instance();
  // Stored before any check, so CVideoParam follows the reader's wish even when the answer is
  // false.
  p->targetWidth = w;
  p->targetHeight = h;
  if (frameSize != 0) return false;
  // The range alone is not enough: 352x288 needs 304,128 bytes and fits, while 1999x1999 needs
  // 11,988,003, far beyond the 983,016 available.
  if (w < 1 || w > kVideoMaxWanted || h < 1 || h > kVideoMaxWanted) return false;
  // A wanted size whose frame does not fit into the memory is not served.
  return static_cast<size_t>(w) * h * 3 <= kVideoPixelBytes;
}

void COutput::PutFrame(const BYTE* pixels, DWORD bytes, DWORD width, DWORD height) {
  m_frame = pixels;
  m_frameBytes = bytes;
  m_resizer->Resize(pixels, bytes, width, height);
  WriteFrame();
}

void COutput::WriteFrame() {
  if (!m_view) return;
  CVideoParam* p = CVideoParam::Instance();
  const size_t bytes = static_cast<size_t>(p->targetWidth) * p->targetHeight * 3;
  if (bytes == 0 || bytes > kVideoPixelBytes || bytes > p->capacity) return;
  const DWORD got = m_lock.Lock(kLockWaitMs);
  // WAIT_ABANDONED also means the lock is now held here: its last holder ended without releasing
  // it.
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) return;  // the reader holds it too long: skip
  // Looked at again under the lock, because IsReaderReady read it without one. If a frame is still
  // waiting, the new one is dropped.
  if (LoadU32(m_view, kVideoFrameSizeOffset) == 0) {
    std::memcpy(m_view + kVideoPixelsOffset, p->bufferA.data(), bytes);
    g_sequence = g_sequence >= kVideoSequenceWrap ? 0 : g_sequence + 1;
    StoreU32(m_view, kVideoSequenceOffset, g_sequence);
    // Published last: a reader that sees it finds the whole frame.
    StoreU32(m_view, kVideoFrameSizeOffset, static_cast<DWORD>(bytes));
  }
  m_lock.Unlock();
}

}  // namespace taps
