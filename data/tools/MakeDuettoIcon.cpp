// Draws the call plug-in's group icon, a camera and a handset on a round
// light-blue ground, as OUTDIR/res/duetto/icon3017.png (32 x 32, transparent
// corners), and its 16 x 16 contact-menu picture, a small camera on the
// menu's transparent grey RGB(192, 192, 192), as OUTDIR/res/duetto/bitmap3051.bmp.
//   MakeDuettoIcon PROGRAM_FOLDER
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeDuettoIcon PROGRAM_FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + "/res/duetto";
  if (!QDir().mkpath(folder)) return 1;
  QImage icon(32, 32, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 90, 160), 1.5));
  p.setBrush(QColor(150, 200, 245));
  p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
  // The camera: a body and its lens.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 60, 120));
  p.drawRoundedRect(QRectF(7, 9, 13, 10), 2, 2);
  QPainterPath lens;
  lens.moveTo(20, 12);
  lens.lineTo(25, 9);
  lens.lineTo(25, 19);
  lens.lineTo(20, 16);
  lens.closeSubpath();
  p.drawPath(lens);
  // The handset below it.
  p.setPen(QPen(QColor(220, 60, 40), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(9, 17, 14, 10), 200 * 16, 140 * 16);
  p.end();
  if (!icon.save(folder + "/icon3017.png", "PNG")) return 1;

  QImage menu(16, 16, QImage::Format_RGB32);
  menu.fill(QColor(192, 192, 192));
  QPainter m(&menu);
  m.setPen(Qt::NoPen);
  m.setBrush(QColor(30, 60, 120));
  m.drawRect(2, 5, 8, 7);
  QPolygon front;
  front << QPoint(10, 7) << QPoint(14, 4) << QPoint(14, 13) << QPoint(10, 10);
  m.drawPolygon(front);
  m.setBrush(QColor(150, 200, 245));
  m.drawRect(4, 7, 3, 3);
  m.end();
  return menu.save(folder + "/bitmap3051.bmp", "BMP") ? 0 : 1;
}
