/*
 * Decodes a picture with Qt, scales or greys it and hands the result to visagio::WriteBmp24. The
 * two-argument GenerateBmp drives the rest: it derives four names from the pattern, makes both
 * colour pictures from the source, and makes each grey one by reading back the colour file just
 * written. A colour picture must therefore be on disk before its grey version is asked for. An old
 * target is removed only once the source has been decoded, so an unreadable source leaves it in
 * place.
 */
#include "libs/avatars/ImagetTool.h"

#include <QImageReader>
#include <cstdio>
#include <string>

#include "libs/avatars/BmpWriter.h"
#include "platform/sys/Path.h"

namespace {

constexpr int kBigWidth = 160;
constexpr int kBigHeight = 120;
constexpr int kSmallSize = 32;

// Loads BMP, JPEG, PNG or GIF (its first frame) from a Windows-style path.
QImage LoadPicture(const char* path) {
  std::string native;
  if (!path || !plat::NativePath(path, native)) return QImage();
  QImageReader reader(QString::fromUtf8(native.c_str()));
  return reader.read();
}

// The position after the last '\\' of a GBK path (0 without one); a 0x5C that
// is the second byte of a double-byte character is not a separator.
std::string::size_type NameStart(const std::string& path) {
  std::string::size_type start = 0;
  for (std::string::size_type i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    // Steps over both bytes of a double-byte character. For the bytes 'a' 5C 95 5C 'b' the result
    // is 2: the second 5C belongs to the character begun by 95. A lead byte at the very end has no
    // partner and is passed over alone.
    if (c >= 0x81 && c <= 0xFE && i + 1 < path.size()) {
      ++i;
    } else if (c == '\\') {
      start = i + 1;
    }
  }
  return start;
}

bool NativeTarget(const char* target, std::string& native) {
  return target && plat::NativeWritePath(target, native);
}

}  // namespace

bool CImagetTool::GenerateBmp(const char* source, int width, int height, const char* target) {
  std::string native;
  if (!source || !NativeTarget(target, native) || width <= 0 || height <= 0) return false;
  const QImage picture = LoadPicture(source);
  if (picture.isNull()) return false;
  // The picture is fully in memory by now, so source and target may name the same file.
  std::remove(native.c_str());
  if (picture.width() == width && picture.height() == height) return visagio::WriteBmp24(picture, native);
  // Smooth scaling averages the covered area when shrinking and interpolates
  // when growing, in each direction on its own.
  const QImage scaled = picture.convertToFormat(QImage::Format_RGB32)
                            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return visagio::WriteBmp24(scaled, native);
}

bool CImagetTool::GenerateGrayBmp(const char* source, const char* target) {
  std::string native;
  if (!source || !NativeTarget(target, native)) return false;
  QImage picture = LoadPicture(source);
  if (picture.isNull()) return false;
  std::remove(native.c_str());
  // Palette pictures, at 8 bits per pixel or fewer, are refused here, after the old target has
  // gone.
  if (picture.depth() < 24) return false;
  // Gives every pixel four bytes, which the cast of each row to QRgb below relies on.
  picture = picture.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const unsigned blue = static_cast<unsigned>(qBlue(row[x]));
      const unsigned green = static_cast<unsigned>(qGreen(row[x]));
      const unsigned red = static_cast<unsigned>(qRed(row[x]));
      // The weights add up to 1024, so the shift by 10 brings the sum back to 0..255 and white
      // stays 255. Red 200, green 50, blue 20 give 61200 + 30050 + 2340 = 93590, and 93590 >> 10
      // is 91.
      const int grey = static_cast<int>((blue * 117 + green * 601 + red * 306) >> 10);
      row[x] = qRgba(grey, grey, grey, qAlpha(row[x]));
    }
  }
  return visagio::WriteBmp24(picture, native);
}

bool CImagetTool::Generate32Bmp(const char* source, const char* target) {
  return GenerateBmp(source, kSmallSize, kSmallSize, target);
}

bool CImagetTool::Generate160Bmp(const char* source, const char* target) {
  return GenerateBmp(source, kBigWidth, kBigHeight, target);
}

bool CImagetTool::GenerateBmp(const char* source, const char* pattern) {
  if (!source || !pattern) return false;
  const std::string path = pattern;
  const std::string::size_type nameStart = NameStart(path);
  std::string::size_type dot = path.rfind('.');
  // A dot before the name belongs to a folder, so the name then has no extension.
  // "c:\a.b\77_3.bmp" gives "c:\a.b\77_3B.bmp", while "c:\a.b\77_3" gives "c:\a.b\77_3B".
  if (dot == std::string::npos || dot < nameStart) dot = path.size();
  const std::string dir = path.substr(0, nameStart);
  const std::string name = path.substr(nameStart, dot - nameStart);
  const std::string ext = dot < path.size() ? path.substr(dot) : std::string();
  const std::string big = dir + name + "B" + ext;
  const std::string bigGrey = dir + name + "BG" + ext;
  const std::string small = dir + name + "S" + ext;
  const std::string smallGrey = dir + name + "SG" + ext;
  if (!Generate160Bmp(source, big.c_str())) return false;
  if (!GenerateGrayBmp(big.c_str(), bigGrey.c_str())) return false;
  if (!Generate32Bmp(source, small.c_str())) return false;
  return GenerateGrayBmp(small.c_str(), smallGrey.c_str());
}
