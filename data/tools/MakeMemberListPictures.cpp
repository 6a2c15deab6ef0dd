// Draws the picture strips of the room's member lists into the program
// folder (res/sallivo): the state pictures (bitmap8281.bmp, three), the role
// pictures (bitmap8225.bmp: owner, manager), the seven money tiers
// (bitmap8217.bmp) and the level pictures (bitmap8290.bmp: levels 1-3 and
// the rich mark). Each picture is 16 x 16 on magenta, the lists' mask
// colour. Shapes only, so the pictures are the same on every machine.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int kIcon = 16;

bool WriteStrip(const QString& path, int count, const std::function<void(QPainter&, int)>& draw) {
  QImage strip(kIcon * count, kIcon, QImage::Format_RGB888);
  strip.fill(QColor(255, 0, 255));
  QPainter p(&strip);
  for (int i = 0; i < count; ++i) {
    p.save();
    p.translate(i * kIcon, 0);
    draw(p, i);
    p.restore();
  }
  p.end();
  return strip.save(path, "BMP");
}

QPolygonF Star(double cx, double cy, double outer, double inner) {
  QPolygonF star;
  for (int k = 0; k < 10; ++k) {
    const double r = (k % 2) ? inner : outer;
    const double a = -3.14159265 / 2 + k * 3.14159265 / 5;
    star << QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return star;
}

void State(QPainter& p, int i) {
  p.setPen(QPen(QColor(40, 40, 40), 1));
  if (i == 0) {  // presence dot
    p.setBrush(QColor(40, 170, 60));
    p.drawEllipse(4, 4, 7, 7);
  } else if (i == 1) {  // microphone
    p.setBrush(QColor(30, 90, 200));
    p.drawRoundedRect(5, 1, 6, 9, 3, 3);
    p.drawLine(8, 10, 8, 14);
    p.drawLine(5, 14, 11, 14);
  } else {  // camera
    p.setBrush(QColor(230, 130, 0));
    p.drawRect(1, 4, 10, 8);
    p.drawPolygon(QPolygonF({QPointF(11, 7), QPointF(15, 4), QPointF(15, 12), QPointF(11, 9)}));
  }
}

void Role(QPainter& p, int i) {
  p.setPen(QPen(QColor(60, 40, 0), 1));
  if (i == 0) {  // owner: a crown
    p.setBrush(QColor(255, 200, 0));
    p.drawPolygon(QPolygonF({QPointF(1, 13), QPointF(1, 4), QPointF(5, 8), QPointF(8, 2), QPointF(11, 8),
                             QPointF(15, 4), QPointF(15, 13)}));
  } else {  // manager: a shield
    p.setBrush(QColor(40, 120, 220));
    p.drawPolygon(QPolygonF({QPointF(2, 2), QPointF(14, 2), QPointF(14, 8), QPointF(8, 15), QPointF(2, 8)}));
  }
}

void Money(QPainter& p, int i) {
  // More coins for each tier, then gold bars.
  p.setPen(QPen(QColor(120, 80, 0), 1));
  p.setBrush(i < 4 ? QColor(255, 215, 0) : QColor(240, 170, 20));
  const int coins = i % 4 + 1;
  for (int c = 0; c < coins; ++c) p.drawEllipse(2 + c * 2, 10 - c * 3, 9, 5);
  if (i >= 4) {
    p.setBrush(QColor(200, 30, 30));
    p.drawRect(11, 1, 4, 4 + (i - 4) * 3);
  }
}

void Level(QPainter& p, int i) {
  p.setPen(QPen(QColor(60, 30, 0), 1));
  if (i < 3) {
    const QColor colours[3] = {QColor(120, 200, 255), QColor(60, 200, 90), QColor(255, 140, 0)};
    p.setBrush(colours[i]);
    p.drawPolygon(Star(8, 8, 7, 3));
  } else {  // the rich mark
    p.setBrush(QColor(220, 0, 40));
    p.drawEllipse(1, 1, 14, 14);
    p.setPen(QPen(QColor(255, 230, 0), 2));
    p.drawLine(8, 4, 8, 12);
    p.drawLine(5, 6, 11, 6);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: MakeMemberListPictures <program folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + "/res/sallivo";
  QDir().mkpath(folder);
  if (!WriteStrip(folder + "/bitmap8281.bmp", 3, State)) return 1;
  if (!WriteStrip(folder + "/bitmap8225.bmp", 2, Role)) return 1;
  if (!WriteStrip(folder + "/bitmap8217.bmp", 7, Money)) return 1;
  if (!WriteStrip(folder + "/bitmap8290.bmp", 4, Level)) return 1;
  return 0;
}
