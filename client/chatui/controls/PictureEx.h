// CPictureEx: a child window that shows one picture, fitted into its display
// area, and plays animated GIFs. A still picture (any format the picture
// readers know, or a GIF of one frame) is rendered once into a back buffer;
// an animation is cut into stand-alone one-frame GIFs at load, decoded once,
// and a drawing thread of the control's own plays the frames with their
// delays and disposal methods into the back buffer, which the window paints.
// The emoticon picker and the custom emoticon manager preview with it.
//
// Threads: the control lives on the UI thread. The drawing thread touches
// only the animation state it shares with the control (frames, back buffer,
// saved area, colour, exit flag and event), never the window object: it
// repaints by posting to the window's handle. One lock covers every drawing
// into the back buffer and the paint's copy of it. StopAnimation wakes the
// thread through the exit event and waits for it at most 5000 ms; a thread
// that has not ended by then is let go with its shared state, so nothing it
// still touches is freed under it. The creator owns the control.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "client/chatui/controls/GifFrame.h"
#include "platform/core/GlobalMemory.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "platform/ui/Wnd.h"

class CPictureEx : public CWnd {
 public:
  // Where the picture goes in the display area, and at what size.
  struct Placement {
    int x = 1;
    int y = 1;
    int width = 0;
    int height = 0;
    // Drawn at its own size, centred.
    bool centred = false;
  };

  // With `border` the control paints a white ground and a 1-pixel frame.
  explicit CPictureEx(UINT border = 0);
  ~CPictureEx() override;

  // Reads the whole file (a GBK path) and loads it as LoadPictureData does.
  bool LoadPictureFile(LPCTSTR path);
  // Loads the picture in the global memory block (not taken over). Nothing
  // shows until StartDraw; on success the back buffer is a white picture of
  // the picture's size.
  bool LoadPictureData(HGLOBAL data, DWORD size);
  // Shows the loaded picture in a display area of that size: true when a
  // still picture was rendered; false when nothing is loaded, and for an
  // animation, whose drawing thread it starts. A running animation is
  // stopped first.
  bool StartDraw(UINT displayWidth, UINT displayHeight);
  // Stops the drawing thread (bounded wait); the pictures stay.
  void StopAnimation();
  // Stops, and lets go of every picture and buffer.
  void FreePicture();
  // After a load: the colour becomes the background and clears the whole
  // back buffer. Before a load it does nothing.
  void SetBackgroundColor(COLORREF color);

  bool IsGif() const { return m_isGif; }
  bool IsAnimation() const { return m_isGif && m_shared && m_shared->frames.size() > 1; }
  bool IsPlaying() const { return m_thread != nullptr && m_thread->Running(); }
  UINT PictureWidth() const { return m_pictureWidth; }
  UINT PictureHeight() const { return m_pictureHeight; }
  COLORREF GetBackgroundColor() const;
  // The frames of the loaded animation (empty for a still picture).
  const std::vector<GifFrame>& Frames() const;
  // A copy of the back buffer as it is now; null before a load.
  QImage BackBuffer() const;

  // Where a picture of pw x ph goes in a display of dw x dh.
  static Placement PlacePicture(UINT dw, UINT dh, UINT pw, UINT ph);

 protected:
  void OnPaint() override;
  void OnDestroy() override;

 private:
  friend struct CPictureExStepper;  // tests play the frames step by step

  // What the drawing thread shares with the control.
  struct Animation {
    std::vector<GifFrame> frames;
    UINT width = 0;
    UINT height = 0;
    mutable std::mutex lock;  // back buffer, saved area, background colour
    QImage backBuffer;
    QImage savedArea;
    bool hasSavedArea = false;
    COLORREF background = 0xFFFFFF;
    UINT current = 0;
    std::atomic<bool> exit{false};
    plat::Event exitEvent{true, false};
    HWND window = nullptr;

    void ApplyDisposal(const GifFrame& frame);
    void SaveArea(const GifFrame& frame);
    bool RenderFrame(const GifFrame& frame);
    // Next frame; after the last one the whole buffer goes back to the
    // background colour.
    void Advance();
    void Run();
  };

  bool LoadStill(const BYTE* data, size_t size, bool keepSize);
  bool CreateBackBuffer();
  LRESULT OnFrameDrawn(WPARAM, LPARAM);

  static const std::vector<GifFrame> kNoFrames;

  UINT m_pictureWidth = 0;
  UINT m_pictureHeight = 0;
  bool m_isGif = false;
  bool m_ready = false;
  UINT m_border = 0;
  UINT m_displayWidth = 0;
  UINT m_displayHeight = 0;
  QImage m_still;
  std::shared_ptr<Animation> m_shared;
  std::unique_ptr<plat::Thread> m_thread;
};

// The control's private note to itself that a frame is in the back buffer.
constexpr UINT WM_PICTUREEX_FRAMEDRAWN = WM_USER + 0x112;
