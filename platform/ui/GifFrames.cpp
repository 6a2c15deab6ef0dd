/*
 * Decodes picture bytes or a picture file into ARGB frames with their delays, or into a single
 * bitmap. Both animation loaders check their arguments, open the source as a read-only QIODevice
 * and hand it to Decode, which replaces the result only on success. PictureFromMemory skips that
 * path and lets QImage read the bytes directly.
 */
#include "platform/ui/GifFrames.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

namespace plat::ui {

namespace {

bool Decode(QIODevice* device, GifAnimation* out) {
  QImageReader reader(device);
  reader.setDecideFormatFromContent(true);
  GifAnimation anim;
  // At most as many frames as a file could reasonably hold; a frame that
  // fails to decode ends the list.
  for (int i = 0; i < 100000; ++i) {
    QImage frame;
    if (!reader.read(&frame) || frame.isNull()) break;
    const int delay = reader.nextImageDelay();
    if (anim.frames.empty()) anim.size = frame.size();
    anim.frames.push_back({frame.convertToFormat(QImage::Format_ARGB32), delay < 0 ? 0 : delay});
    // A still format stops here, so a PNG comes out as a one-frame animation.
    if (!reader.supportsAnimation()) break;
  }
  if (anim.frames.empty()) return false;
  anim.loopCount = reader.loopCount();
  *out = std::move(anim);
  return true;
}

}  // namespace

bool LoadGifAnimation(const void* data, size_t size, GifAnimation* out) {
  if (!data || !out || size == 0) return false;
  // fromRawData shares the caller's bytes without copying, so they must stay valid until Decode
  // returns.
  QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  return Decode(&buffer, out);
}

bool LoadGifAnimationFile(LPCTSTR path, GifAnimation* out) {
  if (!path || !out) return false;
  QFile file(FilePath(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  return Decode(&file, out);
}

HBITMAP PictureFromMemory(const void* data, size_t size) {
  if (!data || size == 0) return nullptr;
  const QImage image = QImage::fromData(static_cast<const uchar*>(data), static_cast<int>(size));
  return image.isNull() ? nullptr : BitmapFromImage(image);
}

}  // namespace plat::ui
