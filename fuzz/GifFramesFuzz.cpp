// Arbitrary bytes as a picture for the animated picture control: the block
// walk must stay inside the data, every stand-alone frame must be the data's
// header and colour table, blocks of the data and a trailer, and the control
// must load the bytes (scan, extraction, decoding) without reading outside
// them.
#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/chatui/controls/GifFrame.h"
#include "client/chatui/controls/PictureEx.h"
#include "platform/core/GlobalMemory.h"
#include "platform/ui/Geometry.h"

namespace {

// The application and the control live until the process ends: tearing
// windows down behind the driver's exit would only race the kit's own
// clean-up.
CPictureEx* Control() {
  static CPictureEx* control = nullptr;
  if (!control) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_gif_frames";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    control = new CPictureEx(1);
    control->Create(nullptr, "", WS_POPUP, CRect(0, 0, 80, 80), nullptr, 0);
  }
  return control;
}

void CheckWalk(const uint8_t* data, size_t size) {
  GifScanner scanner(data, size);
  if (!scanner.ReadHeader()) return;
  const size_t header = 13 + scanner.ColorTableSize();
  if (header > size) std::abort();
  const size_t count = scanner.CountFrames();
  if (scanner.Offset() > size) std::abort();
  scanner.Rewind();
  size_t extracted = 0;
  GifScanner::RawFrame frame;
  while (scanner.ExtractFrame(frame)) {
    ++extracted;
    if (scanner.Offset() > size) std::abort();
    if (frame.gif.size() < header + 2 || frame.gif.back() != 0x3B) std::abort();
    if (std::memcmp(frame.gif.data(), data, header) != 0) std::abort();
    // The frame's blocks are a run of the data ending where the scan is.
    const size_t length = frame.gif.size() - header - 1;
    if (length > scanner.Offset()) std::abort();
    if (std::memcmp(frame.gif.data() + header, data + scanner.Offset() - length, length) != 0) std::abort();
    if (frame.disposal > 7) std::abort();
  }
  if (extracted != count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckWalk(data, size);
  CPictureEx* control = Control();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return 0;
  if (void* bytes = GlobalLock(block)) {
    if (size) std::memcpy(bytes, data, size);
    GlobalUnlock(block);
  }
  const bool loaded = control->LoadPictureData(block, static_cast<DWORD>(size));
  GlobalFree(block);
  if (loaded && control->BackBuffer().isNull()) std::abort();
  if (!loaded && (!control->BackBuffer().isNull() || !control->Frames().empty())) std::abort();
  // Animations are not started: a thread per input would only slow the run.
  return 0;
}
