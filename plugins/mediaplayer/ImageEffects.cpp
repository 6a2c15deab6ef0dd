/*
 * Seven pixel filters that read a source frame and write the result to a second frame. Each
 * ProcessPixels first asks Usable and returns 1 even when it has done nothing, so the result says
 * nothing about success. The two frames must be different buffers: blur, sharpen, emboss, mirror
 * and lens read source pixels at positions they may already have written in the output. Strengths
 * come from the constructors, and no state is carried from one frame to the next.
 */
#include "plugins/mediaplayer/ImageEffects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The range also protects the kernels: at 10 the blur's centre weight is 5 and the sharpener's c
// is 1, while 11 would make them 0 and -4.
int ClampAmount(int amount) { return std::clamp(amount, 0, 10); }

// Pixel (x, y) of a frame `width` pixels wide.
inline RGBX& At(RGBX* frame, int width, int x, int y) { return frame[static_cast<size_t>(y) * width + x]; }

// Frames the effects can work on: both there and of some pixels.
inline bool Usable(const RGBX* src, CSize size, const RGBX* dst) {
  return src && dst && size.cx > 0 && size.cy > 0;
}

inline BYTE Channel(const RGBX& p, int c) { return c == 0 ? p.red : c == 1 ? p.green : p.blue; }
inline void SetChannel(RGBX& p, int c, BYTE v) {
  if (c == 0) p.red = v;
  else if (c == 1) p.green = v;
  else p.blue = v;
}

}  // namespace

// ---- Gray scale

int CImageGrayer::ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize) {
  if (!Usable(src, srcSize, dst)) return 1;
  const size_t n = static_cast<size_t>(srcSize.cx) * srcSize.cy;
  for (size_t i = 0; i < n; ++i) {
    // The weights 1, 6 and 3 add up to 10, so white stays 255 and no sum can leave the byte range.
    // Pure green gives 6 * 255 / 10 = 153.
    const BYTE g = static_cast<BYTE>((src[i].red + 6 * src[i].green + 3 * src[i].blue) / 10);
    dst[i].red = g;
    dst[i].green = g;
    dst[i].blue = g;
    dst[i].spare = 0;
  }
  return 1;
}

// ---- Blur

CImageBlurrer::CImageBlurrer(CAVIODevManager* manager, int amount)
    : IAVIOVideoProcessorBase(manager, 0), m_nAmount(ClampAmount(amount)) {}

int CImageBlurrer::ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize dstSize) {
  if (!Usable(src, srcSize, dst)) return 1;
  if (m_nAmount == 0) return IAVIOVideoProcessorBase::ProcessPixels(src, srcSize, dst, dstSize);
  const int w = srcSize.cx, h = srcSize.cy;
  // A higher amount lowers the centre's weight against its neighbours, which weigh 1 each. Amount
  // 1 gives the centre 50 of 58, amount 10 gives it 5 of 13.
  const int centre = 55 - 5 * m_nAmount;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum[3] = {0, 0, 0};
      int weights = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        const int yy = y + dy;
        if (yy < 0 || yy >= h) continue;
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx;
          if (xx < 0 || xx >= w) continue;
          const int weight = (dx == 0 && dy == 0) ? centre : 1;
          const RGBX& p = At(src, w, xx, yy);
          sum[0] += weight * p.red;
          sum[1] += weight * p.green;
          sum[2] += weight * p.blue;
          // Only neighbours inside the frame are counted, so borders are divided by their own
          // total and do not darken. At amount 10 a corner pixel divides by 5 + 3 = 8.
          weights += weight;
        }
      }
      RGBX& out = At(dst, w, x, y);
      for (int c = 0; c < 3; ++c) SetChannel(out, c, static_cast<BYTE>(std::min(sum[c] / weights, 255)));
    }
  }
  return 1;
}

// ---- Sharpen

CImageSharpener::CImageSharpener(CAVIODevManager* manager, int amount)
    : IAVIOVideoProcessorBase(manager, 0), m_nAmount(ClampAmount(amount)) {}

int CImageSharpener::ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize dstSize) {
  if (!Usable(src, srcSize, dst)) return 1;
  if (m_nAmount == 0) return IAVIOVideoProcessorBase::ProcessPixels(src, srcSize, dst, dstSize);
  const int w = srcSize.cx, h = srcSize.cy;
  // The four corners and four edges add up to -1 and the centre is 2, so the kernel sums to 1 and
  // flat areas keep their brightness up to rounding. At amount 10, c is 1 and all eight neighbours
  // weigh -1/8; at amount 1, c is 46 and the edges weigh about -0.245, the corners about -0.005.
  const double c = 51 - 5 * m_nAmount;
  const double corner = -1.0 / (4.0 * (c + 1.0));
  const double edge = -c / (4.0 * (c + 1.0));
  const double kernel[3][3] = {{corner, edge, corner}, {edge, 2.0, edge}, {corner, edge, corner}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The outermost pixels lack a full 3 by 3 neighbourhood and are copied as they are.
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        At(dst, w, x, y) = At(src, w, x, y);
        continue;
      }
      RGBX& out = At(dst, w, x, y);
      for (int ch = 0; ch < 3; ++ch) {
        double sum = 0.0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += kernel[dy + 1][dx + 1] * Channel(At(src, w, x + dx, y + dy), ch);
        SetChannel(out, ch, static_cast<BYTE>(std::clamp(sum, 0.0, 255.0)));
      }
    }
  }
  return 1;
}

// ---- Negative

int CImageNegator::ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize) {
  if (!Usable(src, srcSize, dst)) return 1;
  const size_t n = static_cast<size_t>(srcSize.cx) * srcSize.cy;
  for (size_t i = 0; i < n; ++i) {
    dst[i].red = static_cast<BYTE>(255 - src[i].red);
    dst[i].green = static_cast<BYTE>(255 - src[i].green);
    dst[i].blue = static_cast<BYTE>(255 - src[i].blue);
  }
  return 1;
}

// ---- Mirror

int CImageFlipper::ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize dstSize) {
  if (!Usable(src, srcSize, dst)) return 1;
  const int w = srcSize.cx, h = srcSize.cy;
  for (int y = 0; y < h; ++y) {
    // With equal frame sizes, row 0 of 288 goes to row 287. Both flags together turn the picture
    // by 180 degrees.
    const int oy = m_bVertical ? dstSize.cy - 1 - y : y;
    for (int x = 0; x < w; ++x) {
      const int ox = m_bHorizontal ? dstSize.cx - 1 - x : x;
      At(dst, w, ox, oy) = At(src, w, x, y);
    }
  }
  return 1;
}

// ---- Emboss

int CImageEmboss::ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize) {
  if (!Usable(src, srcSize, dst)) return 1;
  const int w = srcSize.cx, h = srcSize.cy;
  for (int y = 0; y < h; ++y) {
    // The last column has no right neighbour and is not written.
    for (int x = 0; x + 1 < w; ++x) {
      const RGBX& a = At(src, w, x, y);
      const RGBX& b = At(src, w, x + 1, y);
      const int d = ((a.red + a.green + a.blue) - (b.red + b.green + b.blue)) / 3;
      // Flat areas come out as 128, and brightness steps go above or below it: strength 2 and a
      // difference of 30 give 188. The strength is not limited, hence the 64-bit product before
      // clamping.
      const long long v = static_cast<long long>(m_nStrength) * d + 128;
      const BYTE out = static_cast<BYTE>(v >= 255 ? 255 : v <= 0 ? 0 : v);
      RGBX& o = At(dst, w, x, y);
      o.red = out;
      o.green = out;
      o.blue = out;
    }
  }
  return 1;
}

// ---- Cone lens

int CImageConeSunken::ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize) {
  if (!Usable(src, srcSize, dst)) return 1;
  const int w = srcSize.cx, h = srcSize.cy;
  // With at most 100, a stays above zero, so the sine at the centre is never 0 and can be divided
  // by.
  const int s = std::clamp(m_nStrength, 1, 100);
  const int hw = (w - 1) / 2;
  const int hh = (h - 1) / 2;
  const double a = (101 - s) * std::numbers::pi / 200.0;
  const double b = std::numbers::pi / 2.0 - a;
  auto copy = [&](int ox, int oy, int sx, int sy) {
    const RGBX& from = At(src, w, sx, sy);
    RGBX& to = At(dst, w, ox, oy);
    to.red = from.red;
    to.green = from.green;
    to.blue = from.blue;
  };
  for (int x = 0; x < hw; ++x) {
    for (int y = 0; y < hh; ++y) {
      const double r = std::hypot(static_cast<double>(x) / hw, static_cast<double>(y) / hh);
      // The source offset is the output offset divided by this sine, so it is never the smaller
      // one. At strength 1 the sine is 1 and nothing moves; at 51 it is about 0.707 in the middle,
      // so offset 10 reads from offset 14.
      const double sine = std::sin(a + r * b);
      int sx = static_cast<int>(x / sine);
      if (sx >= hw) sx = hw - 1;
      int sy = static_cast<int>(y / sine);
      if (sy >= hh) sy = hh - 1;
      // One quadrant is computed and mirrored around the centre. Offsets end at hw - 1 and hh - 1,
      // so the outer rim is not written: for a width of 352, hw is 175 and columns 0, 350 and 351
      // are left out.
      copy(hw + x, hh - y, hw + sx, hh - sy);
      copy(hw - x, hh - y, hw - sx, hh - sy);
      copy(hw + x, hh + y, hw + sx, hh + sy);
      copy(hw - x, hh + y, hw - sx, hh + sy);
    }
  }
  return 1;
}
