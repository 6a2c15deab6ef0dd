/*
 * Walks a GIF's blocks by offset and cuts each frame out as a small GIF of its own, without
 * decoding pixels. ReadHeader must succeed first, because it finds the colour table size that
 * fixes where the blocks begin. TypeAt and BlockLength look at a block without moving; Skip and
 * the methods built on it move the shared m_offset. Counting and extracting use that same offset,
 * so a Rewind is needed between them.
 */
#include "client/chatui/controls/GifFrame.h"

#include <cstring>

namespace {
constexpr size_t kHeaderSize = 13;  // signature, version, logical screen descriptor
}  // namespace

// A delay of 5 gives 50 ms, while 4 is raised to 100 ms.
DWORD GifFrameWaitMs(UINT delay) {
  // A frame without a control extension carries no delay; multiplying the
  // marker would wrap and stall the animation on that frame.
  if (delay == GifFrame::kNoDelay || delay < 5) return 100;
  return static_cast<DWORD>(delay) * 10;
}

bool GifScanner::ReadHeader() {
  m_offset = 0;
  m_tableSize = 0;
  m_screenWidth = m_screenHeight = 0;
  if (!m_data || m_size < kHeaderSize || std::memcmp(m_data, "GIF", 3) != 0) return false;
  // The low three bits give the number of table entries, three bytes each: a value of 7 means 3 <<
  // 8 = 768 bytes, so the first block lies at 781.
  if (m_data[10] & 0x80) m_tableSize = 3u << ((m_data[10] & 7) + 1);
  m_screenWidth = U16(6);
  m_screenHeight = U16(8);
  if (kHeaderSize + m_tableSize > m_size) return false;
  Rewind();
  return true;
}

// The bytes 02 AA BB 00 give 4. The shortest run is the lone terminator with length 1, so 0 is
// free to mean failure.
size_t GifScanner::SubBlockRun(size_t offset) const {
  size_t p = offset;
  for (;;) {
    if (p >= m_size) return 0;
    const BYTE length = m_data[p];
    p += static_cast<size_t>(length) + 1;
    if (length == 0) break;
  }
  return p - offset;
}

GifScanner::BlockType GifScanner::TypeAt(size_t offset) const {
  if (offset >= m_size) return kInvalid;
  switch (m_data[offset]) {
    case 0x2C:
      return kImage;
    case 0x3B:
      return kTrailer;
    case 0x21:
      if (offset + 1 >= m_size) return kInvalid;
      switch (m_data[offset + 1]) {
        case 0xFF:
          return kApplication;
        case 0xFE:
          return kComment;
        case 0xF9:
          return kControl;
        case 0x01:
          return kPlainText;
        default:
          return kInvalid;
      }
    default:
      return kInvalid;
  }
}

size_t GifScanner::BlockLength(size_t offset) const {
  // Fixed part of each block; a run of data sub-blocks follows it, except
  // for the control extension and the trailer.
  size_t fixed = 0;
  switch (TypeAt(offset)) {
    case kApplication:
      fixed = 14;
      break;
    case kComment:
      fixed = 2;
      break;
    case kControl:
      // The terminator is already counted in these 8 bytes, so no sub-block run is measured.
      return offset + 8 <= m_size ? 8 : 0;
    case kPlainText:
      fixed = 15;
      break;
    case kImage:
      if (offset + 10 > m_size) return 0;
      // Ten bytes of image descriptor plus the LZW code size byte; a local colour table comes on
      // top.
      fixed = 11;
      if (m_data[offset + 9] & 0x80) fixed += 3u << ((m_data[offset + 9] & 7) + 1);
      break;
    case kTrailer:
      return 1;
    case kInvalid:
      return 0;
  }
  if (offset + fixed > m_size) return 0;
  const size_t run = SubBlockRun(offset + fixed);
  return run == 0 ? 0 : fixed + run;
}

// On failure the offset stays put, and a success moves at least one byte, so the loops built on
// this end.
bool GifScanner::Skip() {
  const size_t length = BlockLength(m_offset);
  if (length < 1 || m_offset + length > m_size) return false;
  m_offset += length;
  return true;
}

bool GifScanner::ReachFrameStart() {
  for (;;) {
    switch (TypeAt(m_offset)) {
      case kControl:
      case kImage:
      case kPlainText:
        return true;
      case kApplication:
      case kComment:
        if (!Skip()) return false;
        break;
      case kTrailer:
      case kInvalid:
        return false;
    }
  }
}

bool GifScanner::SkipToImage(size_t& length, size_t& imageOffset) {
  for (;;) {
    const BlockType type = TypeAt(m_offset);
    if (type == kTrailer || type == kInvalid) return false;
    const size_t start = m_offset;
    if (!Skip()) return false;
    length += m_offset - start;
    if (type == kImage || type == kPlainText) {
      imageOffset = start;
      return true;
    }
  }
}

bool GifScanner::SkipFrame() {
  if (!ReachFrameStart()) return false;
  // Without a control extension the image or plain text block is the whole frame.
  if (TypeAt(m_offset) != kControl) return Skip();
  if (!Skip()) return false;
  size_t length = 0, image = 0;
  return SkipToImage(length, image);
}

// Leaves the scan after the last frame; call Rewind before extracting.
size_t GifScanner::CountFrames() {
  Rewind();
  size_t count = 0;
  while (SkipFrame()) ++count;
  return count;
}

// `out` is written only on success, but a failed call may already have moved the scan.
bool GifScanner::ExtractFrame(RawFrame& out) {
  if (!ReachFrameStart()) return false;
  const size_t start = m_offset;
  RawFrame frame;
  size_t image = start;
  if (TypeAt(start) == kControl) {
    // The control extension was checked to lie inside the data.
    if (BlockLength(start) == 0) return false;
    frame.delay = U16(start + 4);
    frame.disposal = (m_data[start + 3] >> 2) & 7;
    if (!Skip()) return false;
    size_t length = 0;
    if (!SkipToImage(length, image)) return false;
  } else if (!Skip()) {
    return false;
  }
  // A plain text frame keeps width and height 0.
  if (TypeAt(image) == kImage) {
    frame.left = U16(image + 1);
    frame.top = U16(image + 3);
    frame.width = U16(image + 5);
    frame.height = U16(image + 7);
  }
  const size_t header = kHeaderSize + m_tableSize;
  const size_t length = m_offset - start;
  // The extra byte holds the trailer. The copy runs from the control extension to the image's end,
  // including blocks between them.
  frame.gif.resize(header + length + 1);
  std::memcpy(frame.gif.data(), m_data, header);
  std::memcpy(frame.gif.data() + header, m_data + start, length);
  frame.gif.back() = 0x3B;
  out = std::move(frame);
  return true;
}
