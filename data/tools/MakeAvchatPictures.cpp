// Draws the placeholder pictures of the members on the microphone slots of a
// video room: avchat\pic\1.bmp to 84.bmp, one per stock face, in the program
// folder. Each is a 24-bit bitmap of 176 x 144: a head-and-shoulders outline
// on a background of its own colour, with the face's number. Beside them
// avchat\defpic\default.bmp, the picture of a user without a stock face: the
// same outline on a slate background, without a number. Shapes and the
// default font only.
//   MakeAvchatPictures <program folder>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

constexpr int kFaces = 84;
constexpr int kWidth = 176;
constexpr int kHeight = 144;

// The default picture's background.
const QColor kDefaultBack(96, 128, 160);

// Number 0 draws the default picture.
QImage Placeholder(int number) {
  QImage img(kWidth, kHeight, QImage::Format_RGB888);
  const QColor back = number == 0 ? kDefaultBack : QColor::fromHsl((number * 37) % 360, 90, 200);
  img.fill(back);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor figure = back.darker(160);
  p.setPen(Qt::NoPen);
  p.setBrush(figure);
  p.drawEllipse(QRectF(kWidth / 2.0 - 26, 22, 52, 58));
  p.drawRoundedRect(QRectF(kWidth / 2.0 - 56, 88, 112, 70), 30, 30);
  QFont font = p.font();
  font.setPixelSize(16);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  if (number != 0)
    p.drawText(QRect(0, kHeight - 26, kWidth - 6, 22), Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeAvchatPictures <program folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + "/avchat/pic";
  if (!QDir().mkpath(folder)) return 1;
  for (int n = 1; n <= kFaces; ++n) {
    if (!Placeholder(n).save(folder + QString("/%1.bmp").arg(n), "BMP")) {
      std::fprintf(stderr, "MakeAvchatPictures: cannot write %d.bmp\n", n);
      return 1;
    }
  }
  const QString defaults = QString::fromLocal8Bit(argv[1]) + "/avchat/defpic";
  if (!QDir().mkpath(defaults) || !Placeholder(0).save(defaults + "/default.bmp", "BMP")) {
    std::fprintf(stderr, "MakeAvchatPictures: cannot write default.bmp\n");
    return 1;
  }
  return 0;
}
