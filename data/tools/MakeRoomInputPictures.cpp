// Draws the pictures of a room's input tool bar into the program folder given
// as the only argument: bitmap 8283 (ten-person rooms: font, emoticons,
// media, screen copy, member actions) and bitmap 8285 (large rooms: font,
// emoticons, screen copy, member actions, broadcast), each five 16 x 16
// pictures side by side on the transparent light grey 192,192,192, and the
// broadcast composer's icon 8232.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

constexpr int kIcon = 16;
enum Glyph { kFont, kEmotion, kMedia, kScreen, kMember, kTrumpet };

void DrawGlyph(QPainter& p, Glyph glyph) {
  p.setRenderHint(QPainter::Antialiasing, true);
  switch (glyph) {
    case kFont: {  // a bold "A" over a red bar
      QFont font("DejaVu Sans");
      font.setPixelSize(13);
      font.setBold(true);
      p.setFont(font);
      p.setPen(QColor(20, 40, 120));
      p.drawText(QRect(0, -2, kIcon, 14), Qt::AlignCenter, "A");
      p.fillRect(3, 13, 10, 2, QColor(210, 40, 30));
      break;
    }
    case kEmotion:  // a smiling face
      p.setPen(QPen(QColor(150, 100, 0), 1));
      p.setBrush(QColor(255, 210, 40));
      p.drawEllipse(1, 1, 13, 13);
      p.setBrush(QColor(60, 40, 0));
      p.drawEllipse(5, 5, 2, 2);
      p.drawEllipse(9, 5, 2, 2);
      p.setBrush(Qt::NoBrush);
      p.drawArc(4, 5, 8, 6, 200 * 16, 140 * 16);
      break;
    case kMedia:  // a note
      p.setPen(QPen(QColor(120, 40, 150), 2));
      p.drawLine(10, 2, 10, 11);
      p.drawLine(10, 2, 14, 4);
      p.setBrush(QColor(120, 40, 150));
      p.drawEllipse(4, 10, 6, 5);
      break;
    case kScreen:  // a dashed frame with scissors' dot
      p.setPen(QPen(QColor(30, 110, 60), 1, Qt::DashLine));
      p.setBrush(QColor(200, 235, 210));
      p.drawRect(1, 2, 13, 10);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 110, 60));
      p.drawEllipse(10, 9, 5, 5);
      break;
    case kMember:  // a head and shoulders with a lock
      p.setPen(QPen(QColor(40, 80, 160), 1));
      p.setBrush(QColor(120, 160, 230));
      p.drawEllipse(3, 1, 6, 6);
      p.drawRoundedRect(1, 8, 10, 6, 2, 2);
      p.setBrush(QColor(230, 170, 20));
      p.drawRect(10, 9, 5, 5);
      break;
    case kTrumpet:  // a loudspeaker horn
      p.setPen(QPen(QColor(170, 60, 20), 1));
      p.setBrush(QColor(240, 120, 40));
      p.drawPolygon(QPolygon({QPoint(2, 6), QPoint(6, 6), QPoint(13, 2), QPoint(13, 14), QPoint(6, 10), QPoint(2, 10)}));
      break;
  }
}

bool WriteStrip(const QString& path, const Glyph (&glyphs)[5]) {
  QImage strip(kIcon * 5, kIcon, QImage::Format_RGB888);
  strip.fill(QColor(192, 192, 192));
  QPainter p(&strip);
  for (int i = 0; i < 5; ++i) {
    p.save();
    p.translate(i * kIcon, 0);
    DrawGlyph(p, glyphs[i]);
    p.restore();
  }
  p.end();
  return strip.save(path, "BMP");
}

bool WriteIcon(const QString& path) {
  QImage icon(32, 32, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.scale(2, 2);
  DrawGlyph(p, kTrumpet);
  p.end();
  return icon.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeRoomInputPictures PROGRAM_FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + "/res/sallivo";
  if (!QDir().mkpath(folder)) return 1;
  const Glyph ten[5] = {kFont, kEmotion, kMedia, kScreen, kMember};
  const Glyph large[5] = {kFont, kEmotion, kScreen, kMember, kTrumpet};
  if (!WriteStrip(folder + "/bitmap8283.bmp", ten)) return 1;
  if (!WriteStrip(folder + "/bitmap8285.bmp", large)) return 1;
  if (!WriteIcon(folder + "/icon8232.png")) return 1;
  return 0;
}
