// Draws the own-user panel's bitmap resources into the folder named on the
// command line: the two status badges (grey background, the transparent
// colour) and the money, time and level icon strips (white background, the
// image lists' mask colour). Each icon is a disc of its own colour, so a
// look at any pixel tells which icon was drawn.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

QImage Strip(int cellWidth, int cellHeight, QColor background, std::initializer_list<QColor> discs) {
  QImage image(cellWidth * static_cast<int>(discs.size()), cellHeight, QImage::Format_RGB32);
  image.fill(background);
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  int x = 0;
  for (const QColor& c : discs) {
    painter.setBrush(c);
    // No smoothing: edge pixels blended with the background would escape the mask.
    painter.drawEllipse(x + 1, 1, cellWidth - 3, cellHeight - 3);
    x += cellWidth;
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeOwnerIcons <folder>\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const std::string folder = argv[1];
  const QColor white(255, 255, 255);
  const struct {
    const char* file;
    QImage image;
  } out[] = {
      // left: invisible, right: away
      {"owner_status.bmp", Strip(14, 13, QColor(128, 128, 128), {QColor(40, 40, 160), QColor(255, 255, 0)})},
      {"owner_money.bmp",
       Strip(16, 16, white, {QColor(230, 180, 0), QColor(0, 160, 160), QColor(160, 0, 160), QColor(90, 90, 0)})},
      {"owner_time.bmp", Strip(16, 16, white, {QColor(255, 0, 0), QColor(0, 160, 0), QColor(0, 0, 255)})},
      {"owner_level.bmp",
       Strip(16, 16, white, {QColor(255, 128, 0), QColor(128, 0, 255), QColor(0, 128, 255), QColor(128, 64, 0)})},
  };
  for (const auto& o : out) {
    const std::string path = folder + "/" + o.file;
    if (!o.image.save(QString::fromStdString(path), "BMP")) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
