// Draws the stock face set and the room pictures into the program folder:
//   face\small\F-V.bmp   faces F = 1 to 84 in three state rows V: 1 normal,
//                        2 offline (the same drawing in grey), 3 away (the
//                        normal drawing with a moon badge);
//   face\small\Room-N.bmp (N = 1 to 5) and face\small\tenroom-N.bmp (1 to 4).
// Every picture is a 24-bit bitmap of 32 x 32 on the lists' transparent
// colour RGB(215, 232, 247): a head and shoulders whose skin, hair, shirt and
// hair style vary with the face number; the rooms a screen and a group of
// heads. Shapes only, no font.
//   MakeFacePictures <program folder>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

constexpr int kFaces = 84;
constexpr int kSize = 32;
const QColor kBack(215, 232, 247);  // left out when the lists draw

QColor Grey(const QColor& c) {
  const int g = qGray(c.rgb());
  return QColor(g, g, g);
}

// The palette of one face; `grey` turns every colour to its grey level.
struct Palette {
  QColor skin, hair, shirt, outline;
};

Palette PaletteOf(int face, bool grey) {
  static const QColor skins[] = {QColor(250, 214, 180), QColor(236, 188, 150), QColor(200, 150, 110),
                                 QColor(150, 104, 72)};
  static const QColor hairs[] = {QColor(40, 30, 20), QColor(110, 70, 30), QColor(200, 160, 60),
                                 QColor(160, 50, 30), QColor(90, 90, 100), QColor(30, 30, 60)};
  Palette p;
  p.skin = skins[face % 4];
  p.hair = hairs[(face / 4) % 6];
  p.shirt = QColor::fromHsl((face * 360 / kFaces * 7) % 360, 190, 115);
  p.outline = QColor(60, 60, 70);
  if (grey) {
    p.skin = Grey(p.skin);
    p.hair = Grey(p.hair);
    p.shirt = Grey(p.shirt);
  }
  return p;
}

void DrawPerson(QPainter& p, int face, const Palette& c) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(c.outline, 1));
  // Shoulders.
  p.setBrush(c.shirt);
  QPainterPath body;
  body.moveTo(3, 32);
  body.cubicTo(3, 22, 10, 20, 16, 20);
  body.cubicTo(22, 20, 29, 22, 29, 32);
  body.closeSubpath();
  p.drawPath(body);
  // Head.
  p.setBrush(c.skin);
  p.drawEllipse(QRectF(9.5, 5.5, 13, 15));
  // Hair: one of seven styles.
  p.setBrush(c.hair);
  switch (face % 7) {
    case 0:  // short cap
      p.drawChord(QRectF(9.5, 4.5, 13, 10), 0, 180 * 16);
      break;
    case 1:  // long at the sides
      p.drawChord(QRectF(9.5, 4.5, 13, 10), 0, 180 * 16);
      p.drawRect(QRectF(8.5, 9.5, 3, 10));
      p.drawRect(QRectF(20.5, 9.5, 3, 10));
      break;
    case 2:  // parting
      p.drawPie(QRectF(9.5, 4.5, 13, 10), 20 * 16, 160 * 16);
      break;
    case 3:  // spikes
      p.drawPolygon(QPolygonF({QPointF(9.5, 11), QPointF(11, 3), QPointF(14, 8), QPointF(16, 2), QPointF(18, 8),
                               QPointF(21, 3), QPointF(22.5, 11)}));
      break;
    case 4:  // bun
      p.drawEllipse(QRectF(13, 1.5, 6, 5));
      p.drawChord(QRectF(9.5, 4.5, 13, 10), 0, 180 * 16);
      break;
    case 5:  // hat with a brim
      p.drawRect(QRectF(11.5, 2.5, 9, 6));
      p.drawRect(QRectF(7.5, 8.5, 17, 2));
      break;
    default:  // bald with side tufts
      p.drawEllipse(QRectF(8.5, 10.5, 3, 5));
      p.drawEllipse(QRectF(20.5, 10.5, 3, 5));
      break;
  }
  // Eyes and mouth.
  p.setPen(Qt::NoPen);
  p.setBrush(c.outline);
  p.drawEllipse(QRectF(12.5, 12, 2, 2));
  p.drawEllipse(QRectF(17.5, 12, 2, 2));
  p.setPen(QPen(c.outline, 1));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(13.5, 13.5, 5, 4), 200 * 16, 140 * 16);
}

// The away badge: a yellow crescent at the top right.
void DrawAwayBadge(QPainter& p) {
  QPainterPath moon;
  moon.addEllipse(QRectF(21, 1, 10, 10));
  QPainterPath bite;
  bite.addEllipse(QRectF(24, -1, 9, 9));
  p.setPen(QPen(QColor(150, 110, 0), 1));
  p.setBrush(QColor(255, 205, 30));
  p.drawPath(moon.subtracted(bite));
}

QImage Face(int face, int variant) {
  QImage img(kSize, kSize, QImage::Format_RGB888);
  img.fill(kBack);
  QPainter p(&img);
  DrawPerson(p, face, PaletteOf(face, variant == 2));
  if (variant == 3) DrawAwayBadge(p);
  p.end();
  return img;
}

// A room: a framed screen with a small figure in it, in a colour per room.
QImage Room(int n) {
  QImage img(kSize, kSize, QImage::Format_RGB888);
  img.fill(kBack);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor frame = QColor::fromHsl((n * 67 + 20) % 360, 170, 90);
  p.setPen(QPen(frame.darker(150), 1));
  p.setBrush(frame);
  p.drawRoundedRect(QRectF(2.5, 4.5, 27, 20), 3, 3);
  p.setBrush(QColor(235, 245, 255));
  p.drawRect(QRectF(5.5, 7.5, 21, 14));
  p.setBrush(frame.lighter(130));
  p.drawEllipse(QRectF(13.5, 9.5, 5, 5));
  p.drawChord(QRectF(10.5, 15.5, 11, 10), 0, 180 * 16);
  p.setBrush(frame.darker(130));
  p.drawRect(QRectF(12.5, 24.5, 7, 3));
  p.drawRect(QRectF(8.5, 27.5, 15, 2));
  p.end();
  return img;
}

// A ten-person room: three heads side by side, in a colour per room.
QImage TenRoom(int n) {
  QImage img(kSize, kSize, QImage::Format_RGB888);
  img.fill(kBack);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor shirt = QColor::fromHsl((n * 83 + 140) % 360, 180, 110);
  for (int i = 0; i < 3; ++i) {
    const double x = 1.5 + i * 10;
    const double y = i == 1 ? 6.5 : 10.5;
    p.setPen(QPen(QColor(60, 60, 70), 1));
    p.setBrush(i == 1 ? shirt : shirt.lighter(125));
    p.drawChord(QRectF(x, y + 9, 10, 14), 0, 180 * 16);
    p.setBrush(QColor(245, 205, 170));
    p.drawEllipse(QRectF(x + 1.5, y, 7, 8));
  }
  p.end();
  return img;
}

bool Save(const QImage& img, const QString& file) {
  if (img.save(file, "BMP")) return true;
  std::fprintf(stderr, "MakeFacePictures: cannot write %s\n", qPrintable(file));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeFacePictures <program folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + "/face/small";
  if (!QDir().mkpath(folder)) return 1;
  for (int v = 1; v <= 3; ++v)
    for (int f = 1; f <= kFaces; ++f)
      if (!Save(Face(f, v), folder + QString("/%1-%2.bmp").arg(f).arg(v))) return 1;
  for (int n = 1; n <= 5; ++n)
    if (!Save(Room(n), folder + QString("/Room-%1.bmp").arg(n))) return 1;
  for (int n = 1; n <= 4; ++n)
    if (!Save(TenRoom(n), folder + QString("/tenroom-%1.bmp").arg(n))) return 1;
  return 0;
}
