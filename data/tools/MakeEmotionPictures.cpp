// Writes the 90 animated emoticons ("face/Emotion/Emotion001.gif" ...), the
// picker's strip of the same faces ("face/emotions.bmp") and the format bar's
// button strip (bitmap 577) into the program folder given as the only
// argument. Every emoticon is a 22 x 22 face of two or more frames drawn from
// its number, so each one looks different and moves. The strip holds the
// first frame of each, so the face a person picks is the face that is sent.
#include <gif_lib.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 22;
constexpr int kCount = 90;

// Palette: 0 background (transparent), 1 outline, 2..9 face tints, 10 white,
// 11 red, 12 blue, 13 dark brown, 14 pink, 15 green.
const GifColorType kPalette[16] = {
    {255, 255, 255}, {60, 40, 10},   {255, 214, 40}, {255, 190, 60}, {250, 230, 120}, {255, 170, 90},
    {240, 200, 30},  {200, 230, 120}, {255, 200, 150}, {190, 210, 255}, {255, 255, 255}, {220, 30, 30},
    {40, 90, 220},   {110, 60, 20},  {255, 140, 180}, {40, 160, 60}};

struct Canvas {
  unsigned char px[kSize * kSize] = {};
  void Set(int x, int y, unsigned char c) {
    if (x >= 0 && y >= 0 && x < kSize && y < kSize) px[y * kSize + x] = c;
  }
  void Disc(double cx, double cy, double r, unsigned char c) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r) Set(x, y, c);
  }
  void Ring(double cx, double cy, double r, unsigned char c) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        double d = std::sqrt((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy));
        if (d <= r && d > r - 1.2) Set(x, y, c);
      }
  }
  void HLine(int x0, int x1, int y, unsigned char c) {
    for (int x = x0; x <= x1; ++x) Set(x, y, c);
  }
};

// Mouth shapes by kind: smile, open, flat, frown, grin, o, wave.
void DrawMouth(Canvas& cv, int kind, int frame) {
  int lift = frame % 2;
  switch (kind) {
    case 0:  // smile
      cv.HLine(8, 13, 15 + lift, 1);
      cv.Set(7, 14 + lift, 1);
      cv.Set(14, 14 + lift, 1);
      break;
    case 1:  // open mouth
      cv.Disc(11, 15, 2.0 + lift * 0.8, 11);
      break;
    case 2:  // flat
      cv.HLine(8 - lift, 13 + lift, 15, 1);
      break;
    case 3:  // frown
      cv.HLine(8, 13, 15, 1);
      cv.Set(7, 16 - lift, 1);
      cv.Set(14, 16 - lift, 1);
      break;
    case 4:  // grin with teeth
      cv.HLine(7, 14, 14, 1);
      cv.HLine(7, 14, 16, 1);
      cv.HLine(8, 13, 15, lift ? 10 : 11);
      break;
    case 5:  // small o
      cv.Ring(11, 15.5, 1.8 + lift * 0.5, 1);
      break;
    default:  // wave
      for (int x = 7; x <= 14; ++x) cv.Set(x, 15 + ((x + lift) % 2), 1);
      break;
  }
}

void DrawEyes(Canvas& cv, int kind, int frame) {
  bool blink = frame == 1 && kind % 2 == 0;
  unsigned char c = kind == 3 ? 12 : 1;
  if (blink) {
    cv.HLine(6, 9, 9, 1);
    cv.HLine(13, 16, 9, 1);
    return;
  }
  switch (kind) {
    case 1:  // wide eyes
      cv.Disc(8, 9, 2.0, 10);
      cv.Disc(14, 9, 2.0, 10);
      cv.Disc(8 + frame % 2, 9, 1.0, 1);
      cv.Disc(14 + frame % 2, 9, 1.0, 1);
      break;
    case 2:  // hearts
      cv.Disc(7.5, 8.5, 1.2, 11);
      cv.Disc(9.0, 8.5, 1.2, 11);
      cv.Set(8, 10, 11);
      cv.Disc(13.5, 8.5, 1.2, 11);
      cv.Disc(15.0, 8.5, 1.2, 11);
      cv.Set(14, 10, 11);
      break;
    case 4:  // arcs (happy)
      cv.HLine(6, 9, 8, 1);
      cv.HLine(13, 16, 8, 1);
      cv.Set(6, 9, 1);
      cv.Set(9, 9, 1);
      cv.Set(13, 9, 1);
      cv.Set(16, 9, 1);
      break;
    default:
      cv.Disc(8, 9, 1.3, c);
      cv.Disc(14, 9, 1.3, c);
      break;
  }
}

std::vector<Canvas> DrawEmoticon(int index) {
  int frames = 2 + index % 3;
  unsigned char tint = static_cast<unsigned char>(2 + index % 8);
  int mouth = index % 7;
  int eyes = (index / 7) % 5;
  std::vector<Canvas> out;
  for (int f = 0; f < frames; ++f) {
    Canvas cv;
    double bob = (f % 2) * 0.6;
    cv.Disc(11, 11 + bob, 9.5, tint);
    cv.Ring(11, 11 + bob, 9.8, 1);
    DrawEyes(cv, eyes, f);
    DrawMouth(cv, mouth, f);
    // A mark per index so that no two faces are alike: a dot pattern along
    // the bottom-right edge, the index in binary.
    for (int b = 0; b < 7; ++b)
      if (index & (1 << b)) cv.Set(20 - b, 21 - (b % 2), static_cast<unsigned char>(12 + (f % 4)));
    if (index % 5 == 0) cv.Disc(5.5, 13.5, 1.4, 14);  // blush
    if (index % 9 == 0) cv.Set(17, 4 + f, 12);      // a sweat drop that falls
    out.push_back(cv);
  }
  return out;
}

bool WriteGif(const std::string& path, const std::vector<Canvas>& frames) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  ColorMapObject* map = GifMakeMapObject(16, kPalette);
  bool ok = map && EGifPutScreenDesc(gif, kSize, kSize, 4, 0, map) == GIF_OK;
  EGifSetGifVersion(gif, true);
  // Loop for ever (NETSCAPE2.0 application block).
  const unsigned char app[] = "NETSCAPE2.0";
  const unsigned char loop[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, 11, app) == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
       EGifPutExtensionTrailer(gif) == GIF_OK;
  for (const Canvas& cv : frames) {
    if (!ok) break;
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_BACKGROUND;
    gcb.DelayTime = 30;  // hundredths of a second
    gcb.TransparentColor = 0;
    GifByteType ext[4];
    size_t n = EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, kSize, kSize, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < kSize; ++y)
      ok = EGifPutLine(gif, const_cast<GifPixelType*>(cv.px + y * kSize), kSize) == GIF_OK;
  }
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok;
}

// The picker's strip: the first frame of every emoticon side by side, the
// transparent background in the strip's transparent teal, 24 bits per pixel.
bool WriteEmotionStrip(const QString& path) {
  QImage img(kSize * kCount, kSize, QImage::Format_RGB32);
  img.fill(QColor(0, 128, 128));
  for (int i = 0; i < kCount; ++i) {
    const Canvas first = DrawEmoticon(i).front();
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const unsigned char c = first.px[y * kSize + x];
        if (c == 0) continue;  // the GIF's transparent index
        img.setPixel(i * kSize + x, y, qRgb(kPalette[c].Red, kPalette[c].Green, kPalette[c].Blue));
      }
  }
  return img.save(path, "BMP");
}

// Bitmap 577: three 16 x 16 pictures side by side on the transparent light
// grey: a letter for fonts, a face for emoticons, a framed cut for the
// screenshot. Stored with 8 bits per pixel.
bool WriteFormatBarStrip(const QString& path) {
  QImage img(48, 16, QImage::Format_RGB32);
  img.fill(QColor(192, 192, 192));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Font: a capital A in blue with a red underline.
  p.setPen(QPen(QColor(0, 0, 160), 2));
  p.drawLine(3, 13, 8, 2);
  p.drawLine(8, 2, 13, 13);
  p.drawLine(5, 9, 11, 9);
  p.setPen(QPen(QColor(200, 0, 0), 1));
  p.drawLine(2, 15, 14, 15);
  // Emoticons: a yellow face.
  p.setPen(QColor(90, 60, 0));
  p.setBrush(QColor(255, 210, 0));
  p.drawEllipse(17, 1, 13, 13);
  p.setBrush(QColor(90, 60, 0));
  p.drawRect(21, 5, 1, 2);
  p.drawRect(25, 5, 1, 2);
  p.drawLine(21, 10, 26, 10);
  p.drawPoint(20, 9);
  p.drawPoint(27, 9);
  // Screenshot: a dashed frame with a corner handle.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0, 0, 0), 1, Qt::DashLine));
  p.drawRect(34, 3, 10, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 128, 0));
  p.drawRect(41, 9, 5, 5);
  p.end();
  QVector<QRgb> table;
  for (QRgb c : {qRgb(192, 192, 192), qRgb(0, 0, 160), qRgb(200, 0, 0), qRgb(90, 60, 0), qRgb(255, 210, 0),
                 qRgb(0, 0, 0), qRgb(0, 128, 0)})
    table.push_back(c);
  QImage indexed = img.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
  return indexed.save(path, "BMP");
}

// Bitmaps 106-108: the history menu's icons (copy, cut, delete), 16 x 16 on
// the light grey the menu takes for transparent, sixteen colours.
bool WriteHistoryMenuIcon(const QString& path, int kind) {
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(QColor(192, 192, 192));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (kind == 0) {
    // Copy: two sheets, one over the other.
    p.setPen(QColor(0, 0, 0));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(2, 1, 8, 10);
    p.drawRect(6, 5, 8, 10);
    p.setPen(QColor(0, 0, 128));
    for (int y = 8; y <= 12; y += 2) p.drawLine(8, y, 12, y);
  } else if (kind == 1) {
    // Cut: scissors.
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.drawLine(5, 1, 10, 9);
    p.drawLine(10, 1, 5, 9);
    p.setPen(QPen(QColor(128, 0, 0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(2, 9, 4, 5);
    p.drawEllipse(9, 9, 4, 5);
  } else {
    // Delete: a red cross.
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.drawLine(3, 3, 12, 12);
    p.drawLine(12, 3, 3, 12);
  }
  p.end();
  QVector<QRgb> table;
  for (QRgb c : {qRgb(192, 192, 192), qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 128), qRgb(128, 0, 0),
                 qRgb(255, 0, 0)})
    table.push_back(c);
  while (table.size() < 16) table.push_back(qRgb(0, 0, 0));
  QImage indexed = img.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
  return indexed.save(path, "BMP");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeEmotionPictures <program folder>\n");
    return 2;
  }
  QString root = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(root + "/face/Emotion") || !QDir().mkpath(root + "/res/talvo")) return 1;
  for (int i = 0; i < kCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/face/Emotion/Emotion%03d.gif", i + 1);
    std::string path = std::string(argv[1]) + name;
    if (!WriteGif(path, DrawEmoticon(i))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  if (!WriteEmotionStrip(root + "/face/emotions.bmp")) return 1;
  if (!WriteFormatBarStrip(root + "/res/talvo/bitmap577.bmp")) return 1;
  for (int kind = 0; kind < 3; ++kind) {
    if (!WriteHistoryMenuIcon(root + QString("/res/talvo/bitmap%1.bmp").arg(106 + kind), kind)) return 1;
  }
  return 0;
}
