// Picture files for the picture tests: made at run time in a scratch folder,
// from pixels the tests choose, so every expected colour is known.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <string>

namespace picture_test {

// One red pixel as a GIF: header, a 1 x 1 screen with a two-colour table (red,
// black), one image of LZW minimum code size 2, trailer.
inline QByteArray RedPixelGif() {
  static const char bytes[] =
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
  return QByteArray(bytes, sizeof bytes - 1);
}

// A picture of w x h: the top `band` rows `top`, the bottom `band` rows
// `bottom`, the rest `middle`.
inline QImage Striped(int w, int h, int band, QColor top, QColor middle, QColor bottom) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    const QColor c = y < band ? top : (y >= h - band ? bottom : middle);
    for (int x = 0; x < w; ++x) image.setPixelColor(x, y, c);
  }
  return image;
}

class ScratchFolder {
 public:
  // Writes `bytes` as `name`; the path as UTF-8 (ASCII here, so also GBK).
  std::string Write(const char* name, const QByteArray& bytes) {
    const QString path = m_dir.filePath(QString::fromUtf8(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return std::string();
    f.write(bytes);
    return path.toStdString();
  }
  // Saves `image` in `format` as `name`.
  std::string Save(const char* name, const QImage& image, const char* format) {
    const QString path = m_dir.filePath(QString::fromUtf8(name));
    return image.save(path, format, 95) ? path.toStdString() : std::string();
  }
  std::string Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)).toStdString(); }

 private:
  QTemporaryDir m_dir;
};

// A 24-bit bottom-up frame as a .bmp file's bytes, to be looked at.
inline QByteArray FrameAsBmp(const unsigned char* frame, int w, int h) {
  const int stride = ((w * 3 + 3) / 4) * 4;
  const int size = 54 + stride * h;
  QByteArray out(size, '\0');
  auto put32 = [&](int at, unsigned v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<unsigned>(size));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<unsigned>(w));
  put32(22, static_cast<unsigned>(h));
  out[26] = 1;
  out[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) out[54 + y * stride + x] = static_cast<char>(frame[(y * w) * 3 + x]);
  return out;
}

}  // namespace picture_test
