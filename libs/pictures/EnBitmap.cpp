#include "libs/pictures/EnBitmap.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/ui/Dc.h"
#include "platform/ui/Dib.h"
#include "platform/ui/OlePicture.h"
#include "libs/pictures/IMImageResizer.h"
#include "libs/pictures/IMPictrue.h"

namespace {

// a * b / c rounded to the nearest, as the system's MulDiv does; -1 when c is 0.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

// The upper-cased extension with its dot; empty when the only dot is the
// first character or there is none.
std::string Extension(const char* path) {
  const std::string p(path);
  const size_t dot = p.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::string();
  std::string ext = p.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// Renders a decoded picture at its pixel size on the screen.
HBITMAP RenderPicture(LPCTSTR path, COLORREF background) {
  IPicture* picture = nullptr;
  if (FAILED(OleLoadPicturePath(path, &picture)) || !picture) return nullptr;
  LONG hmWidth = 0, hmHeight = 0;
  picture->get_Width(&hmWidth);
  picture->get_Height(&hmHeight);
  CDC screen;
  const int width = MulDiv(hmWidth, screen.GetDeviceCaps(LOGPIXELSX), 2540);
  const int height = MulDiv(hmHeight, screen.GetDeviceCaps(LOGPIXELSY), 2540);
  CBitmap bitmap;
  if (width <= 0 || height <= 0 || !bitmap.CreateCompatibleBitmap(&screen, width, height)) {
    picture->Release();
    return nullptr;
  }
  CDC memory;
  memory.CreateCompatibleDC(&screen);
  memory.SelectObject(&bitmap);
  if (background != kNoBackground) memory.FillSolidRect(0, 0, width, height, background);
  // From the top edge downwards, so the picture stands upright.
  picture->Render(memory.GetSafeHdc(), 0, 0, width, height, 0, hmHeight, hmWidth, -hmHeight, nullptr);
  memory.DeleteDC();
  picture->Release();
  return static_cast<HBITMAP>(bitmap.Detach());
}

// The destination before a processor runs: 0 is all zero bytes, white or
// none all 0xFF bytes, any other colour that colour in every pixel.
void FillBackground(std::vector<RGBX32>& pixels, COLORREF background) {
  if (background == 0) {
    std::fill(pixels.begin(), pixels.end(), RGBX32{});
  } else if (background == 0xFFFFFF || background == kNoBackground) {
    std::fill(pixels.begin(), pixels.end(), RGBX32{0xFF, 0xFF, 0xFF, 0xFF});
  } else {
    // A colour reference holds red in its low byte; a pixel holds blue first.
    RGBX32 p;
    p.red = static_cast<BYTE>(background & 0xFF);
    p.green = static_cast<BYTE>((background >> 8) & 0xFF);
    p.blue = static_cast<BYTE>((background >> 16) & 0xFF);
    p.spare = 0;
    std::fill(pixels.begin(), pixels.end(), p);
  }
}

}  // namespace

HBITMAP CEnBitmap::LoadImage(LPCTSTR path, COLORREF background) {
  if (!path) return nullptr;
  const std::string ext = Extension(path);
  HBITMAP loaded = nullptr;
  if (ext == ".BMP") {
    loaded = static_cast<HBITMAP>(static_cast<HGDIOBJ>(
        ::LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)));
  } else if (ext == ".ICO" || ext == ".JPG" || ext == ".JPEG" || ext == ".GIF") {
    loaded = RenderPicture(path, background);
  }
  if (!loaded) return nullptr;
  m_crBackground = background;
  ReplaceBitmap(loaded);
  return loaded;
}

void CEnBitmap::ReplaceBitmap(HBITMAP bitmap) {
  DeleteObject();
  Attach(bitmap);
}

bool CEnBitmap::ReadPixels(HBITMAP bitmap, std::vector<RGBX32>& pixels, SIZE& size) {
  if (!bitmap || bitmap->image.isNull()) return false;
  const QImage image = bitmap->image.convertToFormat(QImage::Format_RGB32);
  size.cx = image.width();
  size.cy = image.height();
  pixels.assign(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy), RGBX32{});
  for (int y = 0; y < size.cy; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    RGBX32* out = pixels.data() + static_cast<size_t>(y) * size.cx;
    for (int x = 0; x < size.cx; ++x) {
      out[x].blue = static_cast<BYTE>(qBlue(row[x]));
      out[x].green = static_cast<BYTE>(qGreen(row[x]));
      out[x].red = static_cast<BYTE>(qRed(row[x]));
    }
  }
  return true;
}

BOOL CEnBitmap::ProcessImage(const std::vector<C32BitImageProcessor*>& processors, HBITMAP bitmap) {
  if (!bitmap) bitmap = static_cast<HBITMAP>(m_hObject);
  if (!bitmap) return FALSE;
  if (processors.empty()) return TRUE;

  std::vector<RGBX32> source;
  SIZE sourceSize{};
  if (!ReadPixels(bitmap, source, sourceSize)) return FALSE;

  // Every size the chain passes through; the buffers hold the largest.
  std::vector<SIZE> sizes{sourceSize};
  LONG maxWidth = sourceSize.cx, maxHeight = sourceSize.cy;
  for (C32BitImageProcessor* processor : processors) {
    if (!processor) return FALSE;
    SIZE out = sizes.back();
    processor->CalcDestSize(&out, sizes.back().cx, sizes.back().cy);
    if (out.cx <= 0 || out.cy <= 0 || out.cx > 32767 || out.cy > 32767) return FALSE;
    maxWidth = std::max(maxWidth, out.cx);
    maxHeight = std::max(maxHeight, out.cy);
    sizes.push_back(out);
  }
  const size_t capacity = static_cast<size_t>(maxWidth) * static_cast<size_t>(maxHeight);
  source.resize(capacity);
  std::vector<RGBX32> destination(capacity);

  for (size_t i = 0; i < processors.size(); ++i) {
    if (i > 0) source.swap(destination);
    FillBackground(destination, m_crBackground);
    const SIZE in = sizes[i], out = sizes[i + 1];
    if (!processors[i]->ProcessPixels(source.data(), in.cx, in.cy, destination.data(), out.cx, out.cy)) return FALSE;
  }
  const SIZE finalSize = sizes.back();
  FillOwnerFrame(destination.data(), finalSize, sourceSize);

  CBitmap result;
  // The kit takes rows of 0x00RRGGBB values: a blue, green, red, spare pixel
  // read as a little-endian number.
  if (!result.CreateBitmap(finalSize.cx, finalSize.cy, 1, 32, destination.data())) return FALSE;
  ReplaceBitmap(static_cast<HBITMAP>(result.Detach()));
  return TRUE;
}

void CEnBitmap::FillOwnerFrame(const RGBX32* result, SIZE finalSize, SIZE sourceSize) {
  if (!m_pOwner) return;
  BYTE* frame = m_pOwner->FrameBuffer();
  const int frameWidth = m_pOwner->FrameWidth(), frameHeight = m_pOwner->FrameHeight();
  if (!frame || frameWidth <= 0 || frameHeight <= 0) return;
  std::memset(frame, 0, m_pOwner->FrameSize());
  if (sourceSize.cx <= 0 || sourceSize.cy <= 0) return;
  // Where the picture sits: centred, with integer halves of what is left.
  const double m = std::min(static_cast<double>(finalSize.cx) / sourceSize.cx,
                            static_cast<double>(finalSize.cy) / sourceSize.cy);
  const int contentWidth = static_cast<int>(sourceSize.cx * m);
  const int contentHeight = static_cast<int>(sourceSize.cy * m);
  const int q = (finalSize.cx - contentWidth) / 2;
  const int o = (finalSize.cy - contentHeight) / 2;
  const int columns = finalSize.cx - 2 * q, rows = finalSize.cy - 2 * o;
  // The frame is bottom-up: the result's last copied row is frame row o.
  for (int r = 0; r < rows; ++r) {
    const int frameRow = o + (rows - 1 - r);
    if (frameRow < 0 || frameRow >= frameHeight) continue;
    const RGBX32* in = result + static_cast<size_t>(r) * finalSize.cx;
    BYTE* out = frame + (static_cast<size_t>(frameRow) * frameWidth) * 3;
    for (int c = 0; c < columns; ++c) {
      const int frameColumn = q + c;
      if (frameColumn < 0 || frameColumn >= frameWidth) continue;
      BYTE* px = out + static_cast<size_t>(frameColumn) * 3;
      px[0] = in[c].blue;
      px[1] = in[c].green;
      px[2] = in[c].red;
    }
  }
}

BOOL CEnBitmap::ResizeImage(HBITMAP bitmap, int width, int height) {
  CIMImageResizer resizer(width, height);
  return ProcessImage({&resizer}, bitmap);
}
