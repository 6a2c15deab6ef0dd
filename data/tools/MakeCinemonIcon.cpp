// Draws the media plug-in's pictures into OUTDIR/res/cinemon: its group icon,
// a film frame with a play triangle on a round orange ground (icon7209.png,
// 32 x 32, transparent corners); the two faces of its effect check boxes, a
// ticked and an empty box (icon7110.png, icon7115.png, 16 x 16); and its menu
// picture, a small film frame on the menu's transparent grey
// (bitmap7080.bmp, 16 x 16); and the strip of the title panel's preview
// (bitmap7056.bmp, nine 16 x 16 pictures on the mask grey: the small button
// up and pressed, a blank, then the tool bar's camera, sound on and off,
// microphone on and off, and the snapshot).
//   MakeCinemonIcon PROGRAM_FOLDER
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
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
  if (!icon.save(folder + "/icon7209.png", "PNG")) return 1;

  // The check box faces: a white box with a dark green frame, ticked or not.
  for (int ticked = 0; ticked < 2; ++ticked) {
    QImage box(16, 16, QImage::Format_ARGB32);
    box.fill(Qt::transparent);
    QPainter b(&box);
    b.setRenderHint(QPainter::Antialiasing);
    b.setPen(QPen(QColor(0, 100, 50), 1));
    b.setBrush(Qt::white);
    b.drawRect(QRectF(1.5, 1.5, 12, 12));
    if (ticked) {
      b.setPen(QPen(QColor(0, 140, 60), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      b.drawPolyline(QPolygonF({QPointF(4, 7.5), QPointF(6.8, 10.5), QPointF(12, 4)}));
    }
    b.end();
    if (!box.save(folder + (ticked ? "/icon7110.png" : "/icon7115.png"), "PNG")) return 1;
  }

  // The menu picture on RGB(192, 192, 192), the colour the host leaves out.
  QImage menu(16, 16, QImage::Format_RGB32);
  menu.fill(QColor(192, 192, 192));
  QPainter m(&menu);
  m.setPen(Qt::NoPen);
  m.setBrush(QColor(50, 40, 30));
  m.drawRect(QRect(2, 3, 12, 10));
  m.setBrush(QColor(250, 170, 60));
  m.drawPolygon(QPolygon({QPoint(6, 5), QPoint(11, 8), QPoint(6, 11)}));
  m.end();
  if (!menu.save(folder + "/bitmap7080.bmp", "BMP")) return 1;

  QImage strip(9 * 16, 16, QImage::Format_RGB32);
  strip.fill(QColor(192, 192, 192));
  QPainter t(&strip);
  t.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 60, 110), on(0, 140, 60), off(190, 30, 30);
  auto cell = [](int i) { return QPointF(i * 16, 0); };
  // 0, 1: the button up and pressed.
  for (int i = 0; i < 2; ++i) {
    t.setPen(QPen(i ? QColor(90, 90, 90) : Qt::white, 1));
    t.setBrush(i ? QColor(150, 150, 150) : QColor(220, 220, 220));
    t.drawRect(QRectF(cell(i) + QPointF(2.5, 4.5), QSizeF(11, 7)));
    t.setPen(Qt::NoPen);
    t.setBrush(ink);
    t.drawPolygon(QPolygonF({cell(i) + QPointF(5, 6.5), cell(i) + QPointF(11, 6.5), cell(i) + QPointF(8, 10)}));
  }
  // 3: the camera.
  t.setPen(Qt::NoPen);
  t.setBrush(ink);
  t.drawRoundedRect(QRectF(cell(3) + QPointF(2, 5), QSizeF(8, 7)), 1.5, 1.5);
  t.drawPolygon(QPolygonF({cell(3) + QPointF(10, 8.5), cell(3) + QPointF(14, 5.5), cell(3) + QPointF(14, 11.5)}));
  // 4, 5: the speaker, sounding or struck out.
  for (int i = 4; i <= 5; ++i) {
    t.setPen(Qt::NoPen);
    t.setBrush(ink);
    t.drawPolygon(QPolygonF({cell(i) + QPointF(2, 6), cell(i) + QPointF(5, 6), cell(i) + QPointF(9, 3),
                             cell(i) + QPointF(9, 13), cell(i) + QPointF(5, 10), cell(i) + QPointF(2, 10)}));
    t.setPen(QPen(i == 4 ? on : off, 1.6));
    t.setBrush(Qt::NoBrush);
    if (i == 4)
      t.drawArc(QRectF(cell(i) + QPointF(7, 4), QSizeF(7, 8)), -60 * 16, 120 * 16);
    else
      t.drawLine(cell(i) + QPointF(10.5, 5.5), cell(i) + QPointF(14.5, 10.5));
  }
  // 6, 7: the microphone, on or struck out.
  for (int i = 6; i <= 7; ++i) {
    t.setPen(Qt::NoPen);
    t.setBrush(ink);
    t.drawRoundedRect(QRectF(cell(i) + QPointF(6, 2), QSizeF(4, 8)), 2, 2);
    t.setPen(QPen(ink, 1.2));
    t.setBrush(Qt::NoBrush);
    t.drawArc(QRectF(cell(i) + QPointF(4, 5), QSizeF(8, 7)), 180 * 16, 180 * 16);
    t.drawLine(cell(i) + QPointF(8, 12), cell(i) + QPointF(8, 14));
    if (i == 7) {
      t.setPen(QPen(off, 1.6));
      t.drawLine(cell(i) + QPointF(3, 3), cell(i) + QPointF(13, 13));
    } else {
      t.setPen(Qt::NoPen);
      t.setBrush(on);
      t.drawEllipse(QRectF(cell(i) + QPointF(11.5, 1.5), QSizeF(3, 3)));
    }
  }
  // 8: the snapshot.
  t.setPen(Qt::NoPen);
  t.setBrush(ink);
  t.drawRoundedRect(QRectF(cell(8) + QPointF(2, 5), QSizeF(12, 8)), 1.5, 1.5);
  t.drawRect(QRectF(cell(8) + QPointF(5, 3.5), QSizeF(4, 2)));
  t.setBrush(Qt::white);
  t.drawEllipse(QRectF(cell(8) + QPointF(5.5, 6.5), QSizeF(5, 5)));
  t.end();
  return strip.save(folder + "/bitmap7056.bmp", "BMP") ? 0 : 1;
}
