#include "libs/pictures/IMImageResizer.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

CIMImageResizer::CIMImageResizer(int width, int height)
    : m_bEnabled(width > 1 && height > 1), m_nTargetWidth(width), m_nTargetHeight(height), m_bFit(TRUE) {}

CIMImageResizer::CIMImageResizer(double scale) : m_dScale(scale), m_bFit(FALSE) {}

void CIMImageResizer::CalcDestSize(SIZE* out, int width, int height) {
  if (!out) return;
  if (m_bFit) {
    if (width <= 0 || height <= 0) {
      m_dScale = 0;
      m_nContentWidth = m_nContentHeight = 0;
    } else {
      // The scale is single precision and so are the products: 200 x 1.76f
      // is 352 in float but 351.99... in double, and the picture must fill
      // the side it was fitted to.
      const float scale = std::min(static_cast<float>(static_cast<double>(m_nTargetHeight) / height),
                                   static_cast<float>(static_cast<double>(m_nTargetWidth) / width));
      m_dScale = scale;
      m_nContentWidth = static_cast<int>(static_cast<float>(width) * scale);
      m_nContentHeight = static_cast<int>(static_cast<float>(height) * scale);
    }
    out->cx = m_nTargetWidth;
    out->cy = m_nTargetHeight;
    return;
  }
  m_nContentWidth = static_cast<int>(width * m_dScale);
  m_nContentHeight = static_cast<int>(height * m_dScale);
  out->cx = m_nContentWidth;
  out->cy = m_nContentHeight;
}

BOOL CIMImageResizer::ProcessPixels(const RGBX32* src, int srcWidth, int srcHeight, RGBX32* dst, int dstWidth,
                                    int dstHeight) {
  if (m_dScale <= 0) return FALSE;
  if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return TRUE;
  if (m_dScale == 1.0) {
    Copy(src, srcWidth, srcHeight, dst, dstWidth, dstHeight);
  } else if (m_dScale > 1.0) {
    Enlarge(src, srcWidth, srcHeight, dst, dstWidth, dstHeight);
  } else {
    Shrink(src, srcWidth, srcHeight, dst, dstWidth, dstHeight);
  }
  return TRUE;
}

void CIMImageResizer::Copy(const RGBX32* src, int srcWidth, int srcHeight, RGBX32* dst, int dstWidth,
                           int dstHeight) const {
  // Row by row: the output may be wider or taller than the picture (a
  // picture that already fits one side of the target), and the rows of each
  // are packed at their own width. What the picture does not cover keeps the
  // background.
  const int w = std::min(srcWidth, dstWidth), h = std::min(srcHeight, dstHeight);
  for (int y = 0; y < h; ++y)
    std::copy_n(src + static_cast<size_t>(y) * srcWidth, w, dst + static_cast<size_t>(y) * dstWidth);
}

void CIMImageResizer::Enlarge(const RGBX32* src, int srcWidth, int srcHeight, RGBX32* dst, int dstWidth,
                              int dstHeight) const {
  const int cw = std::min(m_nContentWidth, dstWidth), ch = std::min(m_nContentHeight, dstHeight);
  if (cw <= 0 || ch <= 0) return;
  const double step = 1.0 / m_dScale;
  auto at = [&](int x, int y) -> const RGBX32& { return src[static_cast<size_t>(y) * srcWidth + x]; };
  for (int y = 0; y < dstHeight; ++y) {
    for (int x = 0; x < dstWidth; ++x) {
      RGBX32& out = dst[static_cast<size_t>(y) * dstWidth + x];
      if (x >= cw || y >= ch) {
        // Beyond the content: the nearest content pixel of this row and column.
        const RGBX32& edge = dst[static_cast<size_t>(std::min(y, ch - 1)) * dstWidth + std::min(x, cw - 1)];
        out.blue = edge.blue;
        out.green = edge.green;
        out.red = edge.red;
        continue;
      }
      const double sx = x * step, sy = y * step;
      const int x0 = std::min(static_cast<int>(sx), srcWidth - 1);
      const int y0 = std::min(static_cast<int>(sy), srcHeight - 1);
      const double fx = sx - x0, fy = sy - y0;
      const int x1 = std::min(x0 + 1, srcWidth - 1), y1 = std::min(y0 + 1, srcHeight - 1);
      const RGBX32& p = at(x0, y0);
      const RGBX32& right = at(x1, y0);
      const RGBX32& below = at(x0, y1);
      // Half the sum of the horizontal and the vertical interpolation.
      auto mix = [&](BYTE here, BYTE r, BYTE d) {
        return static_cast<BYTE>(static_cast<int>(0.5 * ((1 - fx) * here + fx * r + (1 - fy) * here + fy * d)));
      };
      out.blue = mix(p.blue, right.blue, below.blue);
      out.green = mix(p.green, right.green, below.green);
      out.red = mix(p.red, right.red, below.red);
    }
  }
}

void CIMImageResizer::Shrink(const RGBX32* src, int srcWidth, int srcHeight, RGBX32* dst, int dstWidth,
                             int dstHeight) const {
  // Each output column and row covers the source columns and rows after the
  // previous one's last, up to its own end; an output pixel past the source
  // covers nothing and keeps the background.
  auto spans = [&](int count, int srcCount) {
    std::vector<std::pair<int, int>> out(static_cast<size_t>(count));
    int next = 0;
    for (int j = 0; j < count; ++j) {
      // Compared in floating point first: a tiny scale makes ends no int holds.
      const double end = (j + 0.5) / m_dScale + 1;
      const int last = end >= srcCount - 1 ? srcCount - 1 : static_cast<int>(end);
      out[static_cast<size_t>(j)] = {next, last};
      next = std::max(next, last + 1);
    }
    return out;
  };
  const auto columns = spans(dstWidth, srcWidth);
  const auto rows = spans(dstHeight, srcHeight);
  for (int y = 0; y < dstHeight; ++y) {
    const auto [top, bottom] = rows[static_cast<size_t>(y)];
    if (top > bottom) continue;
    for (int x = 0; x < dstWidth; ++x) {
      const auto [left, right] = columns[static_cast<size_t>(x)];
      if (left > right) continue;
      uint64_t b = 0, g = 0, r = 0;
      for (int sy = top; sy <= bottom; ++sy) {
        const RGBX32* row = src + static_cast<size_t>(sy) * srcWidth;
        for (int sx = left; sx <= right; ++sx) {
          b += row[sx].blue;
          g += row[sx].green;
          r += row[sx].red;
        }
      }
      const uint64_t n = static_cast<uint64_t>(bottom - top + 1) * static_cast<uint64_t>(right - left + 1);
      RGBX32& out = dst[static_cast<size_t>(y) * dstWidth + x];
      out.blue = static_cast<BYTE>(b / n);
      out.green = static_cast<BYTE>(g / n);
      out.red = static_cast<BYTE>(r / n);
    }
  }
}
