// Writes the screenshot window's pictures into the program folder given as
// the only argument:
//   res/talvo/bitmap564.bmp  the 183 x 140 help panel: a caption bar reading
//                            "截图" over a pale card with room for three
//                            lines of help, which the window writes itself;
//   res/talvo/cursor857.cur  the window's 32 x 32 arrow, a white arrow
//                            outlined in black with its hot spot at the tip.
// Text needs a font: run on the offscreen platform with a CJK font installed.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <cstdio>

namespace {

constexpr int kPanelWidth = 183;
constexpr int kPanelHeight = 140;

bool WritePanel(const QString& path) {
  QImage img(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
  img.fill(QColor(255, 255, 231));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Caption bar in the selection's colour, so panel and handles belong together.
  p.fillRect(0, 0, kPanelWidth, 28, QColor(10, 100, 130));
  p.setPen(QColor(120, 120, 120));
  p.setBrush(Qt::NoBrush);
  p.drawRect(0, 0, kPanelWidth - 1, kPanelHeight - 1);
  // A small framed cut beside the caption.
  p.setPen(QPen(QColor(255, 255, 255), 1, Qt::DashLine));
  p.drawRect(8, 7, 16, 13);
  p.fillRect(21, 17, 5, 5, QColor(255, 255, 255));
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(14);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(255, 255, 255));
  p.drawText(QRect(32, 0, kPanelWidth - 40, 28), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf16(u"截图"));
  // Faint rules under the three help lines.
  p.setPen(QColor(225, 220, 180));
  for (int i = 0; i < 3; ++i) p.drawLine(8, 58 + 26 * i, kPanelWidth - 9, 58 + 26 * i);
  p.end();
  return img.save(path, "BMP");
}

void Put(QByteArray& out, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A one-picture cursor file: 32-bit colour with alpha and the AND mask.
bool WriteCursor(const QString& path, const QImage& picture, int hotX, int hotY) {
  const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
  const int w = img.width();
  const int h = img.height();
  const int maskStride = ((w + 31) / 32) * 4;
  const int size = 40 + w * h * 4 + maskStride * h;
  QByteArray out;
  Put(out, 0, 2);
  Put(out, 2, 2);  // a cursor
  Put(out, 1, 2);  // one picture
  out.append(static_cast<char>(w));
  out.append(static_cast<char>(h));
  Put(out, 0, 2);  // no palette
  Put(out, static_cast<quint32>(hotX), 2);
  Put(out, static_cast<quint32>(hotY), 2);
  Put(out, static_cast<quint32>(size), 4);
  Put(out, 22, 4);
  Put(out, 40, 4);
  Put(out, static_cast<quint32>(w), 4);
  Put(out, static_cast<quint32>(h * 2), 4);  // colour and mask together
  Put(out, 1, 2);
  Put(out, 32, 2);
  Put(out, 0, 4);
  Put(out, static_cast<quint32>(w * h * 4 + maskStride * h), 4);
  for (int i = 0; i < 4; ++i) Put(out, 0, 4);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) Put(out, img.pixel(x, y), 4);
  }
  for (int y = h - 1; y >= 0; --y) {
    QByteArray row(maskStride, '\0');
    for (int x = 0; x < w; ++x) {
      if (qAlpha(img.pixel(x, y)) == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    }
    out.append(row);
  }
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(out) == out.size();
}

QImage Arrow() {
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QPolygonF arrow({{0, 0}, {0, 17}, {4, 13}, {7, 20}, {10, 19}, {7, 12}, {12, 12}});
  p.setPen(QColor(0, 0, 0));
  p.setBrush(QColor(255, 255, 255));
  p.drawPolygon(arrow);
  p.end();
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeScreenshotPictures <program folder>\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QString root = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(root + "/res/talvo")) return 1;
  if (!WritePanel(root + "/res/talvo/bitmap564.bmp")) return 1;
  if (!WriteCursor(root + "/res/talvo/cursor857.cur", Arrow(), 0, 0)) return 1;
  return 0;
}
