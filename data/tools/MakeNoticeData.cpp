// Writes the data of the client's notice windows at build time:
//   MakeNoticeData <output folder>
// writes sound/Warning.wav, the notice box's warning: a quarter of a second
// of an 880 Hz tone, 22050 Hz mono 16-bit PCM, faded in and out so that it
// starts and ends without a click; and res/talvo/cursor588.png, the cursor
// over the tip window outside its text, where a press drags the window: the
// pointer (its tip at (0, 0), the hot spot) with a four-way arrow beside it,
// white outlined in black on a transparent ground.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

void WriteLe(std::ofstream& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool WriteWarning(const std::filesystem::path& path) {
  constexpr int kRate = 22050;
  constexpr int kSamples = kRate / 4;
  constexpr int kFade = kRate / 100;  // 10 ms
  constexpr double kPi = 3.14159265358979323846;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const uint32_t dataBytes = kSamples * 2;
  out.write("RIFF", 4);
  WriteLe(out, 36 + dataBytes, 4);
  out.write("WAVE", 4);
  out.write("fmt ", 4);
  WriteLe(out, 16, 4);
  WriteLe(out, 1, 2);  // PCM
  WriteLe(out, 1, 2);  // mono
  WriteLe(out, kRate, 4);
  WriteLe(out, kRate * 2, 4);
  WriteLe(out, 2, 2);
  WriteLe(out, 16, 2);
  out.write("data", 4);
  WriteLe(out, dataBytes, 4);
  for (int i = 0; i < kSamples; ++i) {
    double gain = 0.5;
    if (i < kFade) gain *= static_cast<double>(i) / kFade;
    if (kSamples - 1 - i < kFade) gain *= static_cast<double>(kSamples - 1 - i) / kFade;
    const double v = gain * std::sin(2 * kPi * 880.0 * i / kRate);
    WriteLe(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))), 2);
  }
  return static_cast<bool>(out);
}

bool WriteMoveCursor(const std::filesystem::path& path) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  // The pointer, its tip at (0, 0).
  const QPointF pointer[] = {{0, 0}, {0, 19}, {5, 15}, {8, 22}, {11, 21}, {8, 14}, {13, 14}};
  p.drawPolygon(pointer, 7);
  // The badge: one small arrow pointing up, turned four times about (23, 23).
  QPainterPath arrow;
  arrow.moveTo(23, 15);
  arrow.lineTo(26, 18);
  arrow.lineTo(24, 18);
  arrow.lineTo(24, 22);
  arrow.lineTo(22, 22);
  arrow.lineTo(22, 18);
  arrow.lineTo(20, 18);
  arrow.closeSubpath();
  QPainterPath badge;
  badge.addRect(21, 21, 4, 4);
  for (int turn = 0; turn < 4; ++turn) {
    QTransform t;
    t.translate(23, 23);
    t.rotate(90.0 * turn);
    t.translate(-23, -23);
    badge = badge.united(t.map(arrow));
  }
  p.drawPath(badge);
  p.end();
  std::filesystem::create_directories(path.parent_path());
  return image.save(QString::fromStdString(path.string()), "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  const std::filesystem::path out = argv[1];
  bool ok = WriteWarning(out / "sound" / "Warning.wav");
  ok = WriteMoveCursor(out / "res" / "talvo" / "cursor588.png") && ok;
  if (!ok) std::fprintf(stderr, "MakeNoticeData: cannot write under %s\n", argv[1]);
  return ok ? 0 : 1;
}
