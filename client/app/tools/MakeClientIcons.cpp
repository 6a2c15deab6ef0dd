// Draws the client's own icons at build time, as PNG files named after their
// resource number:
//   MakeClientIcons <output folder>
// 128 the application (32 x 32), 185/186 the unchecked and checked box
// (16 x 16), 515 the question of the re-login dialog (32 x 32), 1281/1286
// the two network lines (16 x 16) and 1337 the tray picture (16 x 16).
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

QImage Blank(int size) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  return img;
}

QImage AppIcon(int size) {
  QImage img = Blank(size);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(32, 112, 220));
  p.setPen(QPen(QColor(16, 60, 140), size / 16.0));
  p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
  // A speech bubble: the client is for talking.
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(size * 0.18, size * 0.2, size * 0.64, size * 0.46));
  QPainterPath tail;
  tail.moveTo(size * 0.32, size * 0.58);
  tail.lineTo(size * 0.26, size * 0.82);
  tail.lineTo(size * 0.48, size * 0.62);
  p.drawPath(tail);
  return img;
}

QImage Box(bool checked) {
  QImage img = Blank(16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(70, 110, 160), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(2.5, 2.5, 11, 11));
  if (checked) {
    p.setPen(QPen(QColor(20, 140, 40), 2));
    p.drawLine(QPointF(4.5, 8), QPointF(7, 11));
    p.drawLine(QPointF(7, 11), QPointF(12, 4.5));
  }
  return img;
}

QImage Question() {
  QImage img = Blank(32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(40, 120, 230));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(1, 1, 30, 30));
  p.setPen(Qt::white);
  QFont f;
  f.setPixelSize(22);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, "?");
  return img;
}

QImage Dot(QColor c) {
  QImage img = Blank(16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(c);
  p.setPen(QPen(c.darker(150), 1));
  p.drawEllipse(QRectF(3, 3, 10, 10));
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeClientIcons <output folder>\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  const struct {
    int id;
    QImage image;
  } icons[] = {
      {128, AppIcon(32)},   {185, Box(false)},
      {186, Box(true)},     {515, Question()},
      {1281, Dot(QColor(40, 170, 60))}, {1286, Dot(QColor(230, 150, 30))},
      {1337, AppIcon(16)},
  };
  for (const auto& icon : icons) {
    if (!icon.image.save(out + QString("/%1.png").arg(icon.id))) return 1;
  }
  return 0;
}
