// Draws the room text pane's pictures into the program folder given as the
// only argument: the menus' icon strip (bitmap 8190, 16 x 16 pictures side by
// side on the transparent light grey 192,192,192: the text pane's target menu
// takes the first nine, the member panes' menu picture 20) and the two
// check-box icons (8196 ticked, 8223 empty).
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

constexpr int kIcon = 16;
constexpr int kMenuPictures = 9;
constexpr int kMemberPicture = 20;  // the member panes' menu
constexpr int kStripPictures = kMemberPicture + 1;

// One simple glyph per menu command, in the strip's order: message, add
// friend, details, kick out, blacklist, mute, microphone, money, public screen.
void DrawMenuGlyph(QPainter& p, int index) {
  const QColor ink[kMenuPictures] = {QColor(40, 110, 200), QColor(40, 150, 60),  QColor(90, 90, 160),
                                     QColor(200, 60, 40),  QColor(30, 30, 30),   QColor(200, 120, 20),
                                     QColor(120, 60, 160), QColor(210, 170, 20), QColor(20, 140, 150)};
  p.setPen(QPen(ink[index].darker(140), 1));
  p.setBrush(ink[index]);
  switch (index) {
    case 0:  // envelope
      p.drawRect(2, 4, 11, 8);
      p.drawLine(2, 4, 8, 9);
      p.drawLine(13, 4, 8, 9);
      break;
    case 1:  // person with plus
      p.drawEllipse(3, 2, 6, 6);
      p.drawRoundedRect(1, 9, 10, 5, 2, 2);
      p.fillRect(11, 6, 4, 1, Qt::black);
      p.fillRect(12, 5, 1, 3, Qt::black);
      p.fillRect(12, 4, 1, 5, ink[index]);
      p.fillRect(10, 6, 5, 1, ink[index]);
      break;
    case 2:  // card
      p.drawRect(2, 3, 11, 10);
      p.fillRect(4, 6, 7, 1, Qt::white);
      p.fillRect(4, 9, 7, 1, Qt::white);
      break;
    case 3:  // arrow out
      p.drawRect(2, 3, 6, 10);
      p.drawPolygon(QPolygon({QPoint(8, 5), QPoint(14, 8), QPoint(8, 11)}));
      break;
    case 4:  // black disc
      p.drawEllipse(2, 2, 11, 11);
      break;
    case 5:  // crossed mouth
      p.drawEllipse(2, 2, 11, 11);
      p.setPen(QPen(Qt::white, 2));
      p.drawLine(4, 4, 11, 11);
      break;
    case 6:  // microphone
      p.drawRoundedRect(5, 1, 5, 9, 2, 2);
      p.drawLine(7, 10, 7, 14);
      p.drawLine(4, 14, 11, 14);
      break;
    case 7:  // coin
      p.drawEllipse(2, 2, 11, 11);
      p.setPen(QPen(Qt::white, 1));
      p.drawLine(7, 5, 7, 10);
      break;
    default:  // screen
      p.drawRect(1, 2, 13, 9);
      p.drawLine(7, 11, 7, 13);
      p.drawLine(4, 13, 10, 13);
      break;
  }
}

// The member panes' menu picture: a person beside a list.
void DrawMemberGlyph(QPainter& p) {
  const QColor ink(50, 110, 180);
  p.setPen(QPen(ink.darker(150), 1));
  p.setBrush(ink);
  p.drawEllipse(2, 2, 5, 5);
  p.drawRoundedRect(1, 8, 8, 6, 2, 2);
  p.fillRect(10, 3, 5, 2, ink.darker(150));
  p.fillRect(10, 7, 5, 2, ink.darker(150));
  p.fillRect(10, 11, 5, 2, ink.darker(150));
}

bool WriteMenuStrip(const QString& path) {
  QImage strip(kIcon * kStripPictures, kIcon, QImage::Format_RGB888);
  strip.fill(QColor(192, 192, 192));
  QPainter p(&strip);
  for (int i = 0; i < kMenuPictures; ++i) {
    p.save();
    p.translate(i * kIcon, 0);
    DrawMenuGlyph(p, i);
    p.restore();
  }
  p.translate(kMemberPicture * kIcon, 0);
  DrawMemberGlyph(p);
  p.end();
  return strip.save(path, "BMP");
}

bool WriteCheckIcon(const QString& path, bool ticked) {
  QImage icon(kIcon, kIcon, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing, ticked);
  p.setPen(QPen(QColor(70, 110, 160), 1));
  p.setBrush(QColor(250, 252, 255));
  p.drawRect(2, 2, 11, 11);
  if (ticked) {
    QPainterPath tick;
    tick.moveTo(4.5, 8);
    tick.lineTo(7, 10.5);
    tick.lineTo(11.5, 4.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(30, 120, 40), 2));
    p.drawPath(tick);
  }
  p.end();
  return icon.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeTextChatPictures PROGRAM_FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + "/res/sallivo";
  if (!QDir().mkpath(folder)) return 1;
  if (!WriteMenuStrip(folder + "/bitmap8190.bmp")) return 1;
  if (!WriteCheckIcon(folder + "/icon8196.png", true)) return 1;
  if (!WriteCheckIcon(folder + "/icon8223.png", false)) return 1;
  return 0;
}
