// Draws the media plug-in's group icon, a film frame with a play triangle on
// a round orange ground, as OUTDIR/res/cinemon/icon7209.png (32 x 32,
// transparent corners).
//   MakeCinemonIcon PROGRAM_FOLDER
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeCinemonIcon PROGRAM_FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + "/res/cinemon";
  if (!QDir().mkpath(folder)) return 1;
  QImage icon(32, 32, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(170, 80, 10), 1.5));
  p.setBrush(QColor(250, 170, 60));
  p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
  // The film frame with its holes.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(50, 40, 30));
  p.drawRect(QRectF(8, 9, 16, 14));
  p.setBrush(QColor(250, 170, 60));
  for (int i = 0; i < 4; ++i) {
    p.drawRect(QRectF(9.5 + i * 3.6, 10, 2, 1.6));
    p.drawRect(QRectF(9.5 + i * 3.6, 20.4, 2, 1.6));
  }
  // The play triangle.
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(13.5, 12.5), QPointF(20, 16), QPointF(13.5, 19.5)}));
  p.end();
  return icon.save(folder + "/icon7209.png", "PNG") ? 0 : 1;
}
