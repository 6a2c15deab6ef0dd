// The one writer of face pictures: a 24-bit uncompressed bottom-up Windows
// bitmap, whatever the file's extension. Thread-safe (no shared state).
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace visagio {

// The file bytes of `image` (alpha is dropped): BITMAPFILEHEADER,
// BITMAPINFOHEADER, then the rows from the bottom up, each padded to 4 bytes.
std::vector<unsigned char> EncodeBmp24(const QImage& image);

// Writes `image` to the native (UTF-8) path; false when the image is empty or
// the file cannot be written completely.
bool WriteBmp24(const QImage& image, const std::string& nativePath);

}  // namespace visagio
