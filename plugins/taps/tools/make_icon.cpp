// Draws the video tap's plug-in icon (a small film frame) and writes it as a
// JPEG into a C++ source, which the tap answers as its resource 110.
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon <out.cpp>\n");
    return 1;
  }
  // Qt reads this while building the application object, so it is set first; offscreen needs no
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QImage img(32, 32, QImage::Format_RGB32);
  img.fill(QColor(24, 24, 32));
  {
    // The inner scope ends the painter before the image is saved, so all drawing is finished by
    // then.
    QPainter p(&img);
    p.fillRect(4, 8, 24, 16, QColor(70, 130, 200));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 235));
    // x takes 5, 11, 17 and 23, giving four holes in each row.
    for (int x = 5; x < 28; x += 6) {
      p.drawRect(x, 3, 3, 3);
      p.drawRect(x, 26, 3, 3);
    }
    p.setBrush(QColor(250, 200, 60));
    const QPoint play[3] = {QPoint(13, 11), QPoint(13, 21), QPoint(21, 16)};
    p.drawPolygon(play, 3);
  }
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  if (!img.save(&buf, "JPG", 85) || jpeg.isEmpty()) {
    std::fprintf(stderr, "make_icon: no JPEG writer\n");
    return 1;
  }
  FILE* f = std::fopen(argv[1], "w");
  if (!f) return 1;
  std::fprintf(f, "// Made at build time by make_icon.\n#include <cstddef>\nnamespace taps {\n");
  // A const at namespace scope has internal linkage in C++, so without extern other sources could
  // not link to the array.
  std::fprintf(f, "extern const unsigned char kKinemodIconJpeg[] = {");
  for (int i = 0; i < jpeg.size(); ++i)
    std::fprintf(f, "%s%u,", i % 16 ? "" : "\n  ", static_cast<unsigned char>(jpeg[i]));
  std::fprintf(f, "\n};\nextern const size_t kKinemodIconJpegSize = %lld;\n}  // namespace taps\n",
               static_cast<long long>(jpeg.size()));
  // Closing flushes buffered text, so a failed last write gives a nonzero exit.
  return std::fclose(f) == 0 ? 0 : 1;
}
