// Draws the video slot menu's picture strip into the program folder given as
// the only argument: bitmap 8191, twenty-one 16 x 16 pictures side by side on
// the transparent light grey 192,192,192. Every slot menu item shows the last
// one (a member's head and shoulders); the others are small coloured marks.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

constexpr int kIcon = 16;
constexpr int kPictures = 21;

void DrawMark(QPainter& p, int index) {
  const QColor ink = QColor::fromHsv((index * 37) % 360, 150, 190);
  p.setPen(QPen(ink.darker(150), 1));
  p.setBrush(ink);
  p.drawRoundedRect(4, 4, 7, 7, 2, 2);
}

void DrawMember(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor(30, 70, 130), 1));
  p.setBrush(QColor(70, 130, 210));
  p.drawEllipse(5, 1, 6, 6);
  p.drawRoundedRect(2, 8, 11, 6, 3, 3);
  p.fillRect(7, 9, 2, 4, QColor(240, 240, 250));
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeSlotMenuPictures PROGRAM_FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + "/res/sallivo";
  if (!QDir().mkpath(folder)) return 1;
  QImage strip(kIcon * kPictures, kIcon, QImage::Format_RGB888);
  strip.fill(QColor(192, 192, 192));
  QPainter p(&strip);
  for (int i = 0; i < kPictures; ++i) {
    p.save();
    p.translate(i * kIcon, 0);
    if (i == kPictures - 1) {
      DrawMember(p);
    } else {
      DrawMark(p, i);
    }
    p.restore();
  }
  p.end();
  return strip.save(folder + "/bitmap8191.bmp", "BMP") ? 0 : 1;
}
