// Writes one picture per gift, "face/gift/Gift001.gif" to "Gift030.gif", cut
// from the three gift strips (face/gift/giftfirst.bmp, giftSecond.bmp,
// giftthird.bmp, ten 32 x 60 gifts each), and the gift stage's backdrop
// "face/Stage.bmp", into the program folder given as the only argument. The
// strips must be there already.
#include <gif_lib.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kCellWidth = 32;
constexpr int kCellHeight = 60;

// The strips' background, which the client's gift lists mask out too.
constexpr QRgb kStripBackground = qRgb(0, 128, 128);

// The cell as a one-frame GIF whose first palette entry (the strips'
// background) is transparent.
bool WriteGif(const std::string& path, const QImage& cell) {
  QImage rgb = cell.convertToFormat(QImage::Format_RGB32);
  std::vector<QRgb> colours{kStripBackground};
  std::vector<GifPixelType> px(static_cast<size_t>(rgb.width() * rgb.height()));
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb c = rgb.pixel(x, y) | 0xFF000000u;
      size_t i = 0;
      while (i < colours.size() && colours[i] != c) ++i;
      if (i == colours.size()) {
        if (colours.size() == 256) i = 0;  // more colours than a GIF holds: background
        else colours.push_back(c);
      }
      px[static_cast<size_t>(y * rgb.width() + x)] = static_cast<GifPixelType>(i);
    }
  GifColorType palette[256] = {};
  for (size_t i = 0; i < colours.size(); ++i)
    palette[i] = {static_cast<GifByteType>(qRed(colours[i])), static_cast<GifByteType>(qGreen(colours[i])),
                  static_cast<GifByteType>(qBlue(colours[i]))};
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  ColorMapObject* map = GifMakeMapObject(256, palette);
  bool ok = map && EGifPutScreenDesc(gif, rgb.width(), rgb.height(), 8, 0, map) == GIF_OK;
  EGifSetGifVersion(gif, true);
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_BACKGROUND;
  gcb.TransparentColor = 0;
  GifByteType ext[4];
  const size_t n = EGifGCBToExtension(&gcb, ext);
  ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK &&
       EGifPutImageDesc(gif, 0, 0, rgb.width(), rgb.height(), false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < rgb.height(); ++y)
    ok = EGifPutLine(gif, px.data() + y * rgb.width(), rgb.width()) == GIF_OK;
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok;
}

// A dark stage: a deep blue to purple backdrop, a warm floor and two spot
// lights, so the log's yellow lines stay readable over it.
QImage Stage() {
  QImage image(480, 240, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient back(0, 0, 0, 240);
  back.setColorAt(0, QColor(10, 10, 40));
  back.setColorAt(0.75, QColor(50, 10, 60));
  back.setColorAt(1, QColor(80, 30, 20));
  p.fillRect(image.rect(), back);
  p.setPen(Qt::NoPen);
  for (int x : {120, 360}) {
    QRadialGradient spot(x, 200, 90);
    spot.setColorAt(0, QColor(120, 100, 60, 150));
    spot.setColorAt(1, QColor(0, 0, 0, 0));
    p.setBrush(spot);
    p.drawEllipse(QPoint(x, 200), 90, 40);
  }
  p.setBrush(QColor(90, 40, 20));
  p.drawRect(0, 228, 480, 12);
  p.end();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeGiftPictures PROGRAM_FOLDER\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out + "/face/gift");
  bool ok = true;
  const char* const strips[3] = {"giftfirst.bmp", "giftSecond.bmp", "giftthird.bmp"};
  for (int kind = 0; kind < 3; ++kind) {
    const QImage strip(out + "/face/gift/" + strips[kind]);
    if (strip.width() < 10 * kCellWidth || strip.height() < kCellHeight) {
      std::fprintf(stderr, "MakeGiftPictures: no gift strip %s\n", strips[kind]);
      return 1;
    }
    for (int i = 0; i < 10; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/face/gift/Gift%03d.gif", kind * 10 + i + 1);
      ok = WriteGif((out + name).toStdString(), strip.copy(i * kCellWidth, 0, kCellWidth, kCellHeight)) && ok;
    }
  }
  ok = Stage().save(out + "/face/Stage.bmp", "BMP") && ok;
  if (!ok) std::fprintf(stderr, "MakeGiftPictures: cannot write under %s\n", argv[1]);
  return ok ? 0 : 1;
}
