#include "avengine/pipeline/ImageResizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace mevo {
namespace {

// A fitted side: the scaled size truncated, snapped to the output side when
// it misses it by no more than one pixel (single-precision quotients fall
// just short of whole numbers), then made even.
int32_t FitSide(int32_t input, double scale, int32_t output) {
  int32_t fitted = static_cast<int32_t>(input * scale);
  if (std::abs(output - fitted) <= 1) fitted = output;
  if (fitted % 2 != 0) --fitted;
  return fitted;
}

}  // namespace

CImageResizer::~CImageResizer() {
  delete[] m_fitted;
  delete[] m_output;
}

uint32_t CImageResizer::ImageBytes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t row = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
  const uint64_t bytes = row * static_cast<uint64_t>(height);
  // Frames arrive with an int byte count.
  if (bytes > static_cast<uint64_t>(std::numeric_limits<int>::max())) return 0;
  return static_cast<uint32_t>(bytes);
}

int CImageResizer::SetFormats(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out, int background) {
  if (!in || !out) return 1;
  const uint32_t inputBytes = ImageBytes(in->biWidth, in->biHeight);
  const uint32_t outputBytes = ImageBytes(out->biWidth, out->biHeight);
  if (inputBytes == 0 || outputBytes == 0) return 1;

  m_inputFormat = in;
  m_outputFormat = out;
  m_inputWidth = in->biWidth;
  m_inputHeight = in->biHeight;
  m_outputWidth = out->biWidth;
  m_outputHeight = out->biHeight;
  m_inputBytes = inputBytes;

  const float byWidth = static_cast<float>(m_outputWidth) / static_cast<float>(m_inputWidth);
  const float byHeight = static_cast<float>(m_outputHeight) / static_cast<float>(m_inputHeight);
  m_scale = std::min(byWidth, byHeight);
  m_fittedWidth = FitSide(m_inputWidth, m_scale, m_outputWidth);
  m_fittedHeight = FitSide(m_inputHeight, m_scale, m_outputHeight);

  // Sized for padded rows, so a width that needs row filler still fits.
  m_outputBytes = outputBytes;
  if (m_capacity < m_outputBytes) {
    delete[] m_fitted;
    delete[] m_output;
    m_fitted = new (std::nothrow) uint8_t[m_outputBytes];
    m_output = new (std::nothrow) uint8_t[m_outputBytes];
    if (m_fitted && m_output) {
      m_capacity = m_outputBytes;
    } else {
      // Both or neither: a conversion then fails instead of writing nowhere.
      delete[] m_fitted;
      delete[] m_output;
      m_fitted = nullptr;
      m_output = nullptr;
      m_capacity = 0;
    }
  }

  m_background = background;
  if (background >= 0) {
    m_backgroundBytes[0] = static_cast<uint8_t>(background);
    m_backgroundBytes[1] = static_cast<uint8_t>(background >> 8);
    m_backgroundBytes[2] = static_cast<uint8_t>(background >> 16);
  }
  return 0;
}

uint8_t* CImageResizer::Convert(const uint8_t* frame, unsigned* outBytes) {
  if (!frame || !m_fitted || m_inputBytes == 0) return nullptr;
  if (m_inputWidth != m_outputWidth || m_inputHeight != m_outputHeight) return nullptr;
  // Equal sizes: the input picture is the output picture, rows and filler.
  std::memcpy(m_fitted, frame, m_inputBytes);
  if (outBytes) *outBytes = m_outputBytes;
  return m_fitted;
}

}  // namespace mevo
