// Draws the table library's own pictures into the program folder given as the
// only argument:
//   Share/image/BaseGame/Share/BmpDlg/: the nine frame pieces of the picture
//     dialog (Center, Top, Bottom, Left, LeftTop, LeftBottom, Right, RightTop,
//     RightBottom) and its buttons BtnClose, BtnMin, BtnOk, BtnCancel, each a
//     strip of five equal cells (normal, pressed, disabled, hover, checked)
//     with magenta where the parent shows through;
//   Share/image/BaseGame/Share/Present/: the present animation's title, word
//     and digit strip for a gain (title, word, num) and for a loss (titlesub,
//     wordsub, numsub); the digit strips hold 0-9 in ten equal cells.
// Simple shapes only, no fonts, so the pictures are the same on every machine.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <string>

namespace {

constexpr QRgb kMagenta = 0xFFFF00FF;

// Frame colours: a dark blue rim, a lighter caption band, a mid-blue body on
// which the dialogs write in white.
const QColor kRim(0x17, 0x3A, 0x66);
const QColor kBandTop(0x4A, 0x88, 0xD2);
const QColor kBandBottom(0x24, 0x55, 0x94);
const QColor kBody(0x2B, 0x5C, 0x9A);
const QColor kRimLight(0x6E, 0x9E, 0xD8);

constexpr int kEdge = 12;       // width of the left and right pieces
constexpr int kBand = 32;       // height of the top pieces
constexpr int kBottomEdge = 12; // height of the bottom pieces

bool Save(const QImage& img, const QString& path) {
  if (img.save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
  return false;
}

QImage Band(int w) {
  QImage img(w, kBand, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, kBand);
  g.setColorAt(0, kBandTop);
  g.setColorAt(1, kBandBottom);
  p.fillRect(img.rect(), g);
  p.fillRect(0, 0, w, 1, kRim);
  return img;
}

QImage Side(int w, int h, bool left) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(kRim);
  QPainter p(&img);
  // A light inner line along the body.
  p.fillRect(left ? w - 2 : 1, 0, 1, h, kRimLight);
  return img;
}

QImage Corner(int w, int h, bool left, bool top) {
  QImage img = top ? Band(w) : QImage(w, h, QImage::Format_RGB32);
  if (!top) img.fill(kRim);
  QPainter p(&img);
  p.fillRect(left ? 0 : w - 1, 0, 1, h, kRim);
  if (!top) p.fillRect(0, h - 1, w, 1, kRim);
  return img;
}

// A strip of five cells w x h; `face` draws one cell's face with the cell's
// background colour, then the corner pixels are keyed out.
template <typename Face>
QImage Strip(int w, int h, const QColor bg[5], Face face) {
  QImage img(w * 5, h, QImage::Format_RGB32);
  img.fill(kMagenta);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i < 5; ++i) {
    const QRect cell(i * w, 0, w, h);
    p.fillRect(cell, bg[i]);
    p.setPen(bg[i].darker(160));
    p.drawRect(cell.adjusted(0, 0, -1, -1));
    face(p, cell, i);
    for (QPoint c : {cell.topLeft(), cell.topRight(), cell.bottomLeft(), cell.bottomRight()}) img.setPixel(c, kMagenta);
  }
  return img;
}

void Cross(QPainter& p, const QRect& r, int inset, QColor c) {
  p.setPen(QPen(c, 2));
  p.drawLine(r.left() + inset, r.top() + inset - 1, r.right() - inset, r.bottom() - inset + 1);
  p.drawLine(r.right() - inset, r.top() + inset - 1, r.left() + inset, r.bottom() - inset + 1);
}

void Tick(QPainter& p, const QRect& r, QColor c) {
  p.setPen(QPen(c, 3));
  const QPoint m = r.center();
  p.drawLine(m.x() - 9, m.y(), m.x() - 3, m.y() + 6);
  p.drawLine(m.x() - 3, m.y() + 6, m.x() + 9, m.y() - 6);
}

QColor Faded(int cell) { return cell == 2 ? QColor(0xC8, 0xC8, 0xC8) : Qt::white; }

// Seven-segment digits: segments a to g as rectangles of a 16 x 32 cell.
void Digit(QPainter& p, int x0, int digit, const QColor& c) {
  static const QRect seg[7] = {{3, 2, 10, 3},  {12, 4, 3, 11}, {12, 17, 3, 11}, {3, 27, 10, 3},
                               {1, 17, 3, 11}, {1, 4, 3, 11},  {3, 15, 10, 3}};
  static const char* lit[10] = {"abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"};
  for (const char* s = lit[digit]; *s; ++s) p.fillRect(seg[*s - 'a'].translated(x0, 0), c);
}

QImage Digits(const QColor& c) {
  QImage img(160, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (int d = 0; d < 10; ++d) Digit(p, d * 16, d, c);
  return img;
}

// A rose: a red bloom on a green stem.
QImage Rose() {
  QImage img(48, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x2E, 0x9A, 0x3A), 3));
  p.drawLine(24, 16, 24, 31);
  p.setBrush(QColor(0x2E, 0x9A, 0x3A));
  p.drawEllipse(QRect(25, 20, 8, 4));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xE0, 0x10, 0x30));
  p.drawEllipse(QRect(13, 1, 22, 18));
  p.setBrush(QColor(0xA0, 0x00, 0x20));
  p.drawEllipse(QRect(20, 6, 8, 7));
  return img;
}

// An egg, for a loss; drawn 7 pixels lower than the rose, so a little shorter.
QImage Egg() {
  QImage img(48, 25, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x9A, 0x80, 0x50), 1));
  p.setBrush(QColor(0xF6, 0xE8, 0xC8));
  p.drawEllipse(QRect(14, 1, 20, 23));
  return img;
}

// A heart with a plus (charm gained) or a grey heart with a minus (lost).
QImage Word(bool gain) {
  QImage img(28, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath heart;
  heart.moveTo(10, 26);
  heart.cubicTo(-4, 14, 2, 2, 10, 10);
  heart.cubicTo(18, 2, 24, 14, 10, 26);
  p.setPen(Qt::NoPen);
  p.setBrush(gain ? QColor(0xFF, 0x50, 0x9A) : QColor(0x90, 0x98, 0xA8));
  p.drawPath(heart);
  const QColor sign = gain ? QColor(0xFF, 0xD7, 0x00) : QColor(0x7F, 0xB2, 0xFF);
  p.fillRect(19, 14, 8, 3, sign);
  if (gain) p.fillRect(21, 11, 3, 9, sign);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeTablekitPictures PROGRAM_FOLDER\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString dlg = root + "/Share/image/BaseGame/Share/BmpDlg/";
  const QString present = root + "/Share/image/BaseGame/Share/Present/";
  if (!QDir().mkpath(dlg) || !QDir().mkpath(present)) return 1;

  bool ok = true;
  ok &= Save(Corner(kEdge, kBand, true, true), dlg + "LeftTop.png");
  ok &= Save(Band(4), dlg + "Top.png");
  ok &= Save(Corner(kEdge, kBand, false, true), dlg + "RightTop.png");
  ok &= Save(Side(kEdge, 4, true), dlg + "Left.png");
  QImage body(4, 4, QImage::Format_RGB32);
  body.fill(kBody);
  ok &= Save(body, dlg + "Center.png");
  ok &= Save(Side(kEdge, 4, false), dlg + "Right.png");
  ok &= Save(Corner(kEdge, kBottomEdge, true, false), dlg + "LeftBottom.png");
  QImage bottom(4, kBottomEdge, QImage::Format_RGB32);
  bottom.fill(kRim);
  {
    QPainter p(&bottom);
    p.fillRect(0, 1, 4, 1, kRimLight);
    p.fillRect(0, kBottomEdge - 1, 4, 1, kRim.darker(130));
  }
  ok &= Save(bottom, dlg + "Bottom.png");
  ok &= Save(Corner(kEdge, kBottomEdge, false, false), dlg + "RightBottom.png");

  // Button cells: normal, pressed, disabled, hover, checked.
  const QColor red[5] = {QColor(0xC8, 0x46, 0x3C), QColor(0x8E, 0x2A, 0x22), QColor(0x8A, 0x8A, 0x8A),
                         QColor(0xE8, 0x6A, 0x5E), QColor(0x8E, 0x2A, 0x22)};
  const QColor blue[5] = {QColor(0x3A, 0x78, 0xC2), QColor(0x22, 0x4E, 0x88), QColor(0x8A, 0x8A, 0x8A),
                          QColor(0x5C, 0x98, 0xE0), QColor(0x22, 0x4E, 0x88)};
  const QColor green[5] = {QColor(0x3C, 0x9A, 0x4A), QColor(0x26, 0x6A, 0x30), QColor(0x8A, 0x8A, 0x8A),
                           QColor(0x56, 0xBA, 0x64), QColor(0x26, 0x6A, 0x30)};
  ok &= Save(Strip(22, 18, red, [](QPainter& p, const QRect& r, int i) { Cross(p, r, 6, Faded(i)); }),
             dlg + "BtnClose.png");
  ok &= Save(Strip(22, 18, blue,
                   [](QPainter& p, const QRect& r, int i) { p.fillRect(r.left() + 6, r.bottom() - 6, 10, 2, Faded(i)); }),
             dlg + "BtnMin.png");
  ok &= Save(Strip(64, 26, green, [](QPainter& p, const QRect& r, int i) { Tick(p, r, Faded(i)); }),
             dlg + "BtnOk.png");
  ok &= Save(Strip(64, 26, red,
                   [](QPainter& p, const QRect& r, int i) { Cross(p, r.adjusted(20, 0, -20, 0), 6, Faded(i)); }),
             dlg + "BtnCancel.png");

  ok &= Save(Rose(), present + "title.png");
  ok &= Save(Word(true), present + "word.png");
  ok &= Save(Digits(QColor(0xFF, 0xD7, 0x00)), present + "num.png");
  ok &= Save(Egg(), present + "titlesub.png");
  ok &= Save(Word(false), present + "wordsub.png");
  ok &= Save(Digits(QColor(0x7F, 0xB2, 0xFF)), present + "numsub.png");
  return ok ? 0 : 1;
}
