// Draws the small pictures of the room logs and the broadcast pane into the
// program folder: the broadcast horn (face\Notify.gif), the broadcast badge
// (face\gloab_msg.bmp), and under face\vipgif the VIP levels vip_0.gif to
// vip_9.gif, the rich levels richer_1.gif to richer_4.gif and the prize cup
// winprize.gif. Shapes only, so the pictures are the same on every machine.
#include <gif_lib.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Paints each picture on a white QImage and stores it, as a GIF through giflib or, for the badge,
// as a BMP through Qt. On the GIF path WriteGif has Indexed reduce the image to this table, then
// writes the table as the colour map, so the order here fixes what each stored index means. main
// calls the drawing functions one by one and gathers their results into a single exit code.
// Drawing colours for the GIFs are best taken from this table, since others are shifted to the
// nearest entry.
const QRgb kPalette[16] = {0xFFFFFF, 0x000000, 0xC00000, 0xFF4040, 0xFFD700, 0xE0A000, 0x805000, 0x2060D0,
                           0x60A0FF, 0x20A040, 0xA0E0A0, 0x8000A0, 0xD080FF, 0x808080, 0xC0C0C0, 0xFF8000};

// The picture in the 16 colours above, nearest by distance.
std::vector<GifPixelType> Indexed(const QImage& img) {
  std::vector<GifPixelType> out(static_cast<size_t>(img.width() * img.height()));
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      // Squared RGB distance; on a tie the lower index stays. Dark red 0x800000 is 4096 from entry
      // 2 and 6400 from entry 6, so it becomes 2.
      int best = 0;
      long bestD = -1;
      for (int i = 0; i < 16; ++i) {
        const long dr = qRed(p) - qRed(kPalette[i]), dg = qGreen(p) - qGreen(kPalette[i]),
                   db = qBlue(p) - qBlue(kPalette[i]);
        const long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) {
          bestD = d;
          best = i;
        }
      }
      out[static_cast<size_t>(y * img.width() + x)] = static_cast<GifPixelType>(best);
    }
  return out;
}

// Creates the parent folder, replaces an existing file and returns true only if each giflib step
// succeeded, the closing included.
bool WriteGif(const std::filesystem::path& path, const QImage& img) {
  std::filesystem::create_directories(path.parent_path());
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i) {
    colours[i].Red = static_cast<GifByteType>(qRed(kPalette[i]));
    colours[i].Green = static_cast<GifByteType>(qGreen(kPalette[i]));
    colours[i].Blue = static_cast<GifByteType>(qBlue(kPalette[i]));
  }
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  // giflib accepts only a power of two as the map size, and the 4 bits given to the screen
  // descriptor match 16 entries. A null map makes ok false before anything is written.
  ColorMapObject* map = GifMakeMapObject(16, colours);
  std::vector<GifPixelType> px = Indexed(img);
  // The null colour map in the image descriptor makes the picture use the screen's map.
  bool ok = map && EGifPutScreenDesc(gif, img.width(), img.height(), 4, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, img.width(), img.height(), false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < img.height(); ++y)
    ok = EGifPutLine(gif, px.data() + y * img.width(), img.width()) == GIF_OK;
  // Closed even after an error, to release the handle; closing also writes the end of the file, so
  // its result counts.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  // giflib keeps its own copy of the map, so this one is still ours to free.
  if (map) GifFreeMapObject(map);
  return ok;
}

// White is palette entry 0 and is stored as an ordinary opaque colour: the GIFs carry no
// transparency.
QImage Blank(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

// A horn that calls to the whole server.
QImage Horn() {
  QImage img = Blank(20, 20);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(0x805000));
  p.setBrush(QColor(0xFF8000));
  p.drawPolygon(QPolygonF({QPointF(3, 8), QPointF(7, 8), QPointF(15, 3), QPointF(15, 17), QPointF(7, 12),
                           QPointF(3, 12)}));
  p.setPen(QColor(0xC00000));
  p.drawLine(17, 6, 19, 4);
  p.drawLine(17, 10, 19, 10);
  p.drawLine(17, 14, 19, 16);
  return img;
}

// The broadcast badge: a red round seal with a gold centre.
QImage Badge() {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  // Saved as BMP without passing through Indexed, so this red need not be in the palette.
  p.setPen(QColor(0x800000));
  p.setBrush(QColor(0xC00000));
  p.drawEllipse(1, 1, 13, 13);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFFD700));
  p.drawEllipse(5, 5, 6, 6);
  return img;
}

// A crown whose jewels count the level (0 to 9).
QImage Vip(int level) {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  p.setPen(QColor(0xE0A000));
  p.setBrush(QColor(0xFFD700));
  p.drawPolygon(QPolygonF({QPointF(1, 12), QPointF(1, 4), QPointF(5, 8), QPointF(8, 2), QPointF(11, 8),
                           QPointF(15, 4), QPointF(15, 12)}));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xC00000));
  // Jewels lie below the crown, five to a row, in rows 13 and 15. Level 7 gives five and two,
  // level 0 none; more than ten would fall outside the picture.
  for (int i = 0; i < level; ++i) p.drawRect(1 + (i % 5) * 3, 13 + (i / 5) * 2, 2, 1);
  return img;
}

// Stacked coins, one per rich level.
QImage Richer(int level) {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  p.setPen(QColor(0x805000));
  p.setBrush(QColor(0xFFD700));
  // Coins rise from y = 11 in steps of 3 and each covers part of the one below. The fourth sits at
  // y = 2; a fifth would be cut off at the top.
  for (int i = 0; i < level; ++i) p.drawEllipse(2, 11 - i * 3, 11, 4);
  return img;
}

QImage Cup() {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  p.setPen(QColor(0xE0A000));
  p.setBrush(QColor(0xFFD700));
  p.drawRect(4, 2, 8, 6);
  p.drawRect(7, 8, 2, 4);
  p.drawRect(4, 12, 8, 2);
  // Without a brush the handles are open rings; with the gold still set they would be filled
  // discs.
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(1, 3, 4, 4);
  p.drawEllipse(11, 3, 4, 4);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  const std::filesystem::path out = argv[1];
  const std::filesystem::path face = out / "face";
  const std::filesystem::path vip = face / "vipgif";
  bool ok = WriteGif(face / "Notify.gif", Horn());
  // QImage::save creates no folders, so this one must exist before the badge is saved.
  std::filesystem::create_directories(face);
  // ok stands on the right of && here and below, so that each picture is still attempted after an
  // earlier one has failed.
  ok = Badge().save(QString::fromStdString((face / "gloab_msg.bmp").string()), "BMP") && ok;
  for (int i = 0; i <= 9; ++i) ok = WriteGif(vip / ("vip_" + std::to_string(i) + ".gif"), Vip(i)) && ok;
  // Rich levels start at 1, while the VIP levels above start at 0.
  for (int i = 1; i <= 4; ++i) ok = WriteGif(vip / ("richer_" + std::to_string(i) + ".gif"), Richer(i)) && ok;
  ok = WriteGif(vip / "winprize.gif", Cup()) && ok;
  if (!ok) std::fprintf(stderr, "MakeRoomBadges: cannot write under %s\n", argv[1]);
  return ok ? 0 : 1;
}
