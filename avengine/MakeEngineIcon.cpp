// Draws the engine icon at build time: a 16 x 16 picture of a small video
// camera on a transparent ground, which every video window puts in its
// overlay.
//   MakeEngineIcon <output file.png>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeEngineIcon <output.png>\n");
    return 2;
  }
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The body.
    p.setPen(QPen(QColor(20, 40, 90), 1));
    p.setBrush(QColor(50, 100, 190));
    p.drawRoundedRect(QRectF(0.5, 4.5, 10, 8), 2, 2);
    // The lens hood, opening to the right.
    QPainterPath hood;
    hood.moveTo(10.5, 7);
    hood.lineTo(15.5, 4.5);
    hood.lineTo(15.5, 12.5);
    hood.lineTo(10.5, 10);
    hood.closeSubpath();
    p.setBrush(QColor(90, 140, 220));
    p.drawPath(hood);
    // The lens and the recording light.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 240, 250));
    p.drawEllipse(QPointF(5.5, 8.5), 2.2, 2.2);
    p.setBrush(QColor(30, 200, 80));
    p.drawEllipse(QPointF(2.5, 6.3), 0.9, 0.9);
  }
  if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "MakeEngineIcon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
