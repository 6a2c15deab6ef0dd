/*
 * Saves a video picture as a bitmap file and returns a message in Chinese for the user. Save
 * converts the picture, builds a bottom-up pixel block with a matching header, puts the player's
 * name through NamePart to form the file name, and passes all of it to WriteBmpSnapshot.
 */
#include "libs/avdevices/PhotoFile.h"

#include <cstring>
#include <vector>

#include "libs/avdevices/BmpSnapshot.h"
#include "platform/core/Tick.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dib.h"

namespace avphoto {

std::string NamePart(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // Both bytes are copied as a pair, so 0x95 0x5C passes unchanged. A lead byte at the very end
    // has no partner and is copied alone by the last branch.
    if (c >= 0x81 && c <= 0xFE && i + 1 < name.size()) {
      // A lead byte: its trail byte may be 0x5C and is not a separator.
      out += name[i];
      out += name[++i];
    } else if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') {
      out += '_';
    } else if (c == '.' && i + 1 < name.size() && name[i + 1] == '.') {
      // A run of dots gives one underscore: "a...b" becomes "a_b", while the single dot in "a.b"
      // stays.
      out += '_';
      while (i + 1 < name.size() && name[i + 1] == '.') ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

CString Save(const QImage& shown, const CString& dir, const std::string& playerName) {
  // The display's depth: 32 bits, rows bottom-up.
  const QImage image = shown.convertToFormat(QImage::Format_RGB32);
  const int w = image.width();
  const int h = image.height();
  const size_t stride = plat::ui::DibStride(w, 32);
  std::vector<char> pixels(stride * static_cast<size_t>(h));
  // The rows are turned over: with h = 144, image row 0 goes to row 143 of the block.
  for (int y = 0; y < h; ++y)
    std::memcpy(pixels.data() + stride * static_cast<size_t>(h - 1 - y), image.constScanLine(y), static_cast<size_t>(w) * 4);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = 0;
  header.biSizeImage = static_cast<DWORD>(pixels.size());

  CString file;
  file.Format("%s【%s】%d.png", static_cast<const char*>(dir), NamePart(playerName).c_str(),
              static_cast<int>(GetTickCount()));
  const auto bytes = static_cast<uint32_t>(pixels.size());
  if (!WriteBmpSnapshot(file, header, pixels.data(), bytes)) {
    plat::CreateDirectories(static_cast<const char*>(dir));
    if (!WriteBmpSnapshot(file, header, pixels.data(), bytes)) {
      CString text;
      text.Format("创建文件失败，路径为'%s'", static_cast<const char*>(file));
      return text;
    }
  }
  CString text;
  text.Format("拍照成功，文件保存路径为'%s'\n", static_cast<const char*>(file));
  return text;
}

}  // namespace avphoto
