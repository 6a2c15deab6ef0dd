// The picture a video message (1076) points at: with wParam set, the endpoint
// in lParam and its newest decoded remote picture; with wParam 0, the device
// manager in lParam and its local picture. Read on the UI thread while the
// sender waits, so the buffer stays put for the copy.
#pragma once

#include "libs/avdevices/AVIOCustomBase.h"
#include "libs/avdevices/AVIOInterface.h"
#include "platform/wintypes.h"

struct VideoMessageFrame {
  const char* pixels = nullptr;
  unsigned length = 0;
  BITMAPINFO* format = nullptr;
};

// False when the message names nothing or no picture is there yet (an
// endpoint's buffer exists from the start; it holds a picture only once a
// frame was decoded).
inline bool ReadVideoMessageFrame(WPARAM wParam, LPARAM lParam, VideoMessageFrame& out) {
  out = VideoMessageFrame{};
  if (lParam == 0) return false;
  if (wParam != 0) {
    auto* endpoint = reinterpret_cast<IAVIOCustomBase*>(lParam);
    if (endpoint->GetFrameCount() == 0) return false;
    out.pixels = endpoint->GetRemoteVideo(out.length);
    out.format = endpoint->GetBitampInfo();
  } else {
    auto* manager = reinterpret_cast<IAVIOInterface*>(lParam);
    out.pixels = manager->GetLocalVideo(out.length);
    out.format = manager->GetBitampInfo();
  }
  return out.pixels != nullptr && out.length != 0;
}
