// File names as the transfer handles them: paths are GBK Windows-style paths,
// in which '\' and '/' separate folders and a 0x5C that is the second byte of
// a double-byte character is part of that character.
#pragma once

#include <string>

namespace ferrovo {

// The last component of `path`: what follows its last separator.
inline std::string BareFileName(const std::string& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < path.size()) {
      ++i;
    } else if (c == '\\' || c == '/') {
      start = i + 1;
    }
  }
  return path.substr(start);
}

// The name under which a peer's offered file is shown and saved: only its
// last component, so that the peer's text cannot pick a folder; a name that
// is no file name at all becomes "file".
inline std::string OfferedFileName(const std::string& peerText) {
  std::string name = BareFileName(peerText);
  if (name.empty() || name == "." || name == "..") name = "file";
  return name;
}

}  // namespace ferrovo
