// The frames of an animated GIF as the animated picture control plays them,
// and the block scanner that finds them in the file's bytes. The scanner
// walks the blocks of the data without decoding anything and cuts each frame
// out as a stand-alone one-frame GIF (the file's header and global colour
// table, the frame's blocks, a trailer), which the picture readers decode on
// their own. The bytes come from files other people made (custom emoticons,
// saved web pictures), so every read is checked against the data's size.
// Plain values; any thread; the scanner does not own the data it reads.
#pragma once

#include <QImage>
#include <cstddef>
#include <vector>

#include "platform/wintypes.h"

// One frame of an animation: its picture, cut to the frame's own rectangle,
// and where and how long it is shown.
struct GifFrame {
  QImage picture;
  UINT width = 0;
  UINT height = 0;
  UINT left = 0;
  UINT top = 0;
  // Hundredths of a second; kNoDelay when the frame has no control extension.
  UINT delay = 0;
  // 0 to 7: 2 clears the frame's rectangle to the background, 3 puts back
  // the pixels the frame covered.
  UINT disposal = 0;

  static constexpr UINT kNoDelay = 0xFFFFFFFFu;
};

// How long a frame stays, in milliseconds: the delay in tenths of
// milliseconds, with 100 ms for very short delays (below 5) and for frames
// that carry no delay at all.
DWORD GifFrameWaitMs(UINT delay);

// The block walk over one GIF's bytes.
class GifScanner {
 public:
  enum BlockType { kInvalid, kApplication, kComment, kControl, kPlainText, kImage, kTrailer };

  // A frame cut out of the data, before decoding.
  struct RawFrame {
    std::vector<BYTE> gif;  // a one-frame GIF
    UINT width = 0, height = 0, left = 0, top = 0;
    UINT delay = GifFrame::kNoDelay;
    UINT disposal = 0;
  };

  GifScanner(const BYTE* data, size_t size) : m_data(data), m_size(size) {}

  // Reads the header: false when the data does not begin with "GIF" or is
  // too short for its logical screen descriptor and colour table. Places the
  // scan at the first block.
  bool ReadHeader();
  UINT ScreenWidth() const { return m_screenWidth; }
  UINT ScreenHeight() const { return m_screenHeight; }
  UINT ColorTableSize() const { return m_tableSize; }
  size_t Offset() const { return m_offset; }
  // Back to the first block.
  void Rewind() { m_offset = 13 + static_cast<size_t>(m_tableSize); }

  // The block at `offset` and its whole length; kInvalid (length 0) when it
  // is unrecognised or would reach past the data.
  BlockType TypeAt(size_t offset) const;
  size_t BlockLength(size_t offset) const;

  // Passes over one frame; false when no further frame is found.
  bool SkipFrame();
  // Cuts out the next frame; false when no further frame is found.
  bool ExtractFrame(RawFrame& out);
  // Counts the frames from the first block (the scan is left at the end).
  size_t CountFrames();

 private:
  // Length of a run of data sub-blocks starting at `offset`, terminator
  // included; 0 when it would reach past the data.
  size_t SubBlockRun(size_t offset) const;
  bool Skip();
  // Skips blocks up to the first control extension, image or plain text,
  // which it leaves unread; false on the trailer or an unrecognised block.
  bool ReachFrameStart();
  // After a control extension: skips blocks up to and including the next
  // image or plain text, adding their lengths to `length`.
  bool SkipToImage(size_t& length, size_t& imageOffset);
  UINT U16(size_t offset) const { return m_data[offset] | (static_cast<UINT>(m_data[offset + 1]) << 8); }

  const BYTE* m_data;
  size_t m_size;
  size_t m_offset = 0;
  UINT m_tableSize = 0;
  UINT m_screenWidth = 0;
  UINT m_screenHeight = 0;
};
