// Pictures from memory and the frames of animated GIFs, decoded once: each
// frame is the whole picture as it shows after that frame (earlier frames,
// transparency and disposal already applied), with the time it stays. For
// the picture controls, the rich edit's animated pictures and the video
// inputs that play a GIF. Any thread (the results are plain images).
#pragma once

#include <QImage>
#include <vector>

#include "platform/ui/Gdi.h"
#include "platform/wintypes.h"

namespace plat::ui {

struct GifFrame {
  QImage image;     // ARGB, the size of the picture
  int delayMs = 0;  // as the file says (0 when it says nothing)
};

struct GifAnimation {
  QSize size;
  std::vector<GifFrame> frames;
  int loopCount = -1;  // -1 forever, else the repeats the file asks for
};

// False when the bytes are not a picture with at least one frame; a broken
// frame ends the list there (the frames before it stay).
bool LoadGifAnimation(const void* data, size_t size, GifAnimation* out);
bool LoadGifAnimationFile(LPCTSTR path, GifAnimation* out);

// The first frame of a picture in memory (BMP, JPEG, PNG, GIF, ICO) as a new
// bitmap the caller deletes; null when it cannot be read.
HBITMAP PictureFromMemory(const void* data, size_t size);

}  // namespace plat::ui
