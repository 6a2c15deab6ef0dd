// Arbitrary files as .bmp files for the chat-room plug-in's bitmap loader:
// taken as they are, and again with the type and size fields made right so
// the bytes reach the info block and the rows. A load must either fail and
// leave no bitmap, or give a bitmap whose rows all came from the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugins/chatroom/BitmapFile.h"

namespace {

// The file lives in memory: a disk file rewritten for every input would make
// the run wait on the file system rather than test the loader.
int ScratchFile() {
  static const int fd = memfd_create("fuzz_bitmap_file", 0);
  if (fd < 0) std::abort();
  return fd;
}

void LoadAs(const uint8_t* data, size_t size) {
  const int fd = ScratchFile();
  if (ftruncate(fd, 0) != 0) std::abort();
  if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  CBitmapFile file;
  if (!file.LoadBitmapFile(path.c_str())) {
    if (file.GetSafeHandle() || file.GetBitmapDesc().bmBits) std::abort();
    return;
  }
  const BITMAP& bm = file.GetBitmapDesc();
  if (!file.GetSafeHandle() || !bm.bmBits || bm.bmWidth <= 0 || bm.bmHeight <= 0) std::abort();
  if (static_cast<uint64_t>(bm.bmWidthBytes) * static_cast<uint64_t>(bm.bmHeight) > size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  LoadAs(data, size);
  if (size >= 6) {
    std::string fixed(reinterpret_cast<const char*>(data), size);
    fixed[0] = 'B';
    fixed[1] = 'M';
    for (int i = 0; i < 4; ++i) fixed[2 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    LoadAs(reinterpret_cast<const uint8_t*>(fixed.data()), size);
  }
  return 0;
}
