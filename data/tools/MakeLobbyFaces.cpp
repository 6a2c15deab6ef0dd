// Writes the game side's chat faces "Share/image/Face/<n>.gif" (n from 0)
// into the program folder given as the only argument. Every face is a
// 24 x 24 GIF of two looping frames in one colour of its own: a full square,
// then the same square drawn two pixels smaller on a transparent edge, so
// each face pulses and the middle always shows its colour.
#include <gif_lib.h>

#include <QColor>
#include <QDir>
#include <cstdio>
#include <string>

namespace {

constexpr int kSize = 24;
constexpr int kCount = 40;

bool WriteFace(const std::string& path, const QColor& colour) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  const GifColorType palette[2] = {{255, 255, 255},
                                   {static_cast<GifByteType>(colour.red()), static_cast<GifByteType>(colour.green()),
                                    static_cast<GifByteType>(colour.blue())}};
  ColorMapObject* map = GifMakeMapObject(2, palette);
  bool ok = map && EGifPutScreenDesc(gif, kSize, kSize, 1, 0, map) == GIF_OK;
  EGifSetGifVersion(gif, true);
  const unsigned char app[] = "NETSCAPE2.0";
  const unsigned char loop[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, 11, app) == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
       EGifPutExtensionTrailer(gif) == GIF_OK;
  for (int frame = 0; ok && frame < 2; ++frame) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_BACKGROUND;
    gcb.DelayTime = 40;  // hundredths of a second
    gcb.TransparentColor = 0;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, kSize, kSize, false, nullptr) == GIF_OK;
    const int edge = frame == 0 ? 0 : 2;
    for (int y = 0; ok && y < kSize; ++y) {
      GifPixelType line[kSize];
      for (int x = 0; x < kSize; ++x)
        line[x] = (x >= edge && y >= edge && x < kSize - edge && y < kSize - edge) ? 1 : 0;
      ok = EGifPutLine(gif, line, kSize) == GIF_OK;
    }
  }
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM_FOLDER\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Share/image/Face");
  if (!QDir().mkpath(folder)) return 1;
  for (int i = 0; i < kCount; ++i) {
    // Hues around the wheel, in two brightness rows so neighbours differ.
    const QColor colour = QColor::fromHsv((i * 360 / kCount * 7) % 360, 220, i % 2 ? 170 : 235);
    const std::string path = (folder + QStringLiteral("/%1.gif").arg(i)).toStdString();
    if (!WriteFace(path, colour)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
