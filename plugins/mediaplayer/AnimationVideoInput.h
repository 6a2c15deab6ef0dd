// The animation input: an animated GIF file played frame by frame as video
// instead of the camera. Every frame of the file is made into a standalone
// one-frame GIF and decoded once at start; a thread of its own then draws the
// frames onto a canvas of the GIF's screen size (honouring each frame's delay
// and disposal), fits the canvas into the device library's frame size (24-bit,
// bottom-up, aspect kept, centred, black around) and hands it over. A GIF with
// one image is sent as that picture once a second.
//
// The file comes from others: the walk over its blocks checks the end of the
// data before every read.
//
// Made, started, stopped and deleted on the UI thread by its creator; the
// animation thread alone touches the canvas while it runs, and stopping
// returns only once it has ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/avdevices/AVIOInputBases.h"
#include "platform/sys/Thread.h"
#include "platform/ui/Dc.h"
#include "platform/ui/String.h"

struct IPicture;

// The walk over a GIF's blocks in memory: the logical screen, then frame by
// frame. Every read checks the data's end first.
class CGifWalk {
 public:
  enum BlockKind { kUnknown, kApplication, kComment, kGraphicControl, kPlainText, kImage, kTrailer };

  // One frame cut out of the file: where it sits, how it is shown, and a
  // standalone one-frame GIF of its own size holding it.
  struct Frame {
    uint16_t width = 0, height = 0, left = 0, top = 0;
    int delay = -1;    // hundredths of a second; -1 without a control extension
    int disposal = 0;  // 0 without a control extension
    std::vector<uint8_t> gif;
  };

  CGifWalk(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  // Reads the signature and the logical screen; false when the data is no
  // GIF or too short for what its header claims. The read position is then
  // the first block.
  bool ReadHeader();
  uint16_t ScreenWidth() const { return m_screenWidth; }
  uint16_t ScreenHeight() const { return m_screenHeight; }
  // The global table's entry for the header's background index (0x00BBGGRR);
  // 0xFFFFFF without a table or an entry there.
  uint32_t Background() const { return m_background; }
  size_t FirstBlock() const { return m_first; }

  BlockKind BlockKindAt(size_t pos) const;
  // The block's whole length; 0 when its bytes (or its sub-blocks' chain)
  // run past the end.
  size_t BlockLengthAt(size_t pos) const;
  // The length of the sub-block chain at `pos` up to and including its
  // terminator; 0 when the chain runs past the end.
  size_t DataBlocksLength(size_t pos) const;
  // Moves past the block at the read position; false when it has no length.
  bool StepBlock();
  // Moves past the next frame (control extension and image); false at the
  // trailer, at an unknown block or at a cut block.
  bool StepFrame();
  // As StepFrame, filling `frame` from the extension and the descriptor.
  bool ExtractFrameGif(Frame& frame);

  size_t Position() const { return m_pos; }
  void Rewind() { m_pos = m_first; }

  // The whole walk: header, frames counted, each frame extracted. False when
  // the data is no GIF or holds no frame.
  static bool Parse(const uint8_t* data, size_t size, CGifWalk* header, std::vector<Frame>* frames);

 private:
  // The frame's blocks from `start`: skips application, comment and plain
  // text blocks, then a control extension (noted in `*control`) and what
  // follows it up to the image (its offset in `*image`), and the image.
  bool WalkFrame(size_t* control, size_t* image);
  bool Has(size_t pos, size_t n) const { return pos <= m_size && n <= m_size - pos; }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  size_t m_first = 0;
  size_t m_globalTable = 0;
  uint16_t m_screenWidth = 0, m_screenHeight = 0;
  uint32_t m_background = 0xFFFFFF;
};

class CAnimationVideoInput : public IAVIOVideoInputBase {
 public:
  // The timer id SetVideoInputFrame would use is the input's id plus this.
  static constexpr unsigned kTimerIdBase = 2000;
  // A GIF with one image is sent this often.
  static constexpr unsigned kStillPeriodMs = 1000;

  // `path`: the GIF file (GBK).
  CAnimationVideoInput(CAVIODevManager* manager, const char* path, int type, HWND window);
  ~CAnimationVideoInput() override;

  // Loads the file and starts the animation; 0 when the file is missing, no
  // GIF, holds no frame that decodes, or the canvas cannot be made.
  int InitVideoInput() override;
  // Stops the animation (waiting for its thread) and frees the frames; 1.
  int DestroyVideoInput() override;
  // The frames' delays set the pace: nothing changes; 1.
  int SetVideoInputFrame(int fps) override;

  // Tests: the animation thread calls this with each wait's length in ms
  // instead of waiting itself; a stop still ends the loop afterwards.
  using WaitHook = std::function<void(unsigned ms)>;
  static void SetWaitHookForTest(WaitHook hook);

  bool IsStarted() const { return m_bStarted; }
  // True while the animation thread exists (from its start until it ended).
  bool IsThreadAlive() const { return m_thread.Running(); }
  size_t FrameCount() const { return m_frames.size(); }
  unsigned GetTimerID() const { return m_nTimerID; }

 protected:
  // Hands one fitted frame to the device manager.
  virtual void DeliverFrame(char* frame, int length);

 private:
  struct AnimationFrame {
    IPicture* picture = nullptr;
    int width = 0, height = 0, left = 0, top = 0;
    int delay = -1;
    int disposal = 0;
  };

  bool LoadGifFile();
  bool ParseGif(const std::vector<uint8_t>& data);
  bool CreateCanvas();
  void StartAnimation();
  void StopAnimation();
  void FreeFrames();
  void AnimationLoop();
  // Draws `picture` at the rectangle; false when it does not render.
  bool Render(IPicture* picture, int left, int top, int width, int height);
  // Fits the canvas into the device frame size and hands it over.
  void SendCanvas();
  // Waits `ms` or until stopped; true when stopped.
  bool WaitStop(unsigned ms);

  CString m_strPath;
  std::vector<AnimationFrame> m_frames;
  IPicture* m_pSinglePicture = nullptr;
  int m_nScreenWidth = 0, m_nScreenHeight = 0;
  COLORREF m_crBackground = 0xFFFFFF;

  std::unique_ptr<CDC> m_pCanvasDC;
  std::unique_ptr<CBitmap> m_pCanvasBitmap;
  bool m_bCanvasReady = false;
  std::unique_ptr<CDC> m_pSavedDC;
  std::unique_ptr<CBitmap> m_pSavedBitmap;
  size_t m_nCurrent = 0;

  plat::Thread m_thread;
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bStop{false};
  // The manual-reset stop event.
  std::mutex m_eventLock;
  std::condition_variable m_eventWake;
  bool m_bEvent = false;

  unsigned m_nTimerID;
  bool m_bStarted = false;
};
