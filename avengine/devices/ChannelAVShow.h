// ChannelAVShow paints one media stream on one or more host windows: the video
// of a remote player's channel, or the local camera preview. Over the picture
// it lays a small overlay (the engine's speaker icon with an audio-level bar
// beside it, or the icon struck through while the stream is muted). While no
// video has come for more than a second the stream counts as idle: the host
// draws its own picture of the player (the idle picture) and the overlay goes
// over that.
//
// Each picture is composed on the calling thread into a 32-bit picture of the
// window's outer size and handed to the window, which shows it at its next
// paint (platform/ui/WindowPicture.h).
//
// Threads: ShowVideoFrame, ShowAudioLevel and PaintIdle run on the engine
// threads that decode or capture media, the other operations on the host's
// thread. The window list is copied under the window lock and painted without
// it, so the host's draw callback never runs with the lock held and may call
// back into the engine; a window detached during a paint may get that one
// last picture. Flags, the last level and the last paint time are atomics;
// the frame format and the overlay pixels sit under a lock of their own that
// is never held while calling out.
//
// Owner: the session manager for the local preview, a channel's dispatcher
// for a channel; decode-play objects only hold a pointer and are stopped
// before it is deleted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "avengine/devices/SectionLock.h"
#include "platform/ui/Dib.h"
#include "platform/ui/ImageDc.h"
#include "platform/wintypes.h"

namespace mevo {

// Calls the host's draw callback with (uin, dc, {0, 0, width, height}); false
// when the host registered none. The session layer defines it; without the
// session layer every stream shows its snapshot when idle.
bool InvokeDrawShowCallback(uint32_t uin, HDC dc, int width, int height);

class ChannelAVShowBase {
 public:
  virtual ~ChannelAVShowBase() = default;
  virtual void SetAudioMode(bool on) = 0;
  virtual void ShowAudioLevel(uint16_t level) = 0;
  virtual void ShowVideoFrame(const void* bits, int byteCount) = 0;
  virtual int SetVideoSize(int width, int height) = 0;
  virtual void AttachWindow(HWND window, bool attach) = 0;
  virtual void DetachAllWindows() = 0;
  virtual bool IsIdle() = 0;
  virtual void SetMicMuted(bool muted) = 0;
  virtual void PaintIdle() = 0;
};

class ChannelAVShow : public ChannelAVShowBase {
 public:
  // The overlay picture's size.
  static constexpr int kOverlayWidth = 64;
  static constexpr int kOverlayHeight = 32;
  // How long without a paint makes the stream idle.
  static constexpr DWORD kIdleTimeoutMs = 1000;

  // Null when there is no memory for it.
  static ChannelAVShow* Create(HWND window, int width, int height, HICON icon, uint32_t uin);

  // `window` (may be null) is the first window painted on; the overlays are
  // built and its present contents kept as the snapshot, shown when idle if
  // the host draws nothing. Frames are width x height. `icon` (16 x 16, not
  // owned) goes into the overlays; `uin` is handed to the host's draw
  // callback (0: the local preview).
  ChannelAVShow(HWND window, int width, int height, HICON icon, uint32_t uin);
  ~ChannelAVShow() override;
  ChannelAVShow(const ChannelAVShow&) = delete;
  ChannelAVShow& operator=(const ChannelAVShow&) = delete;

  // While set, frames carry the overlay and a repeated level may bring the
  // idle picture.
  void SetAudioMode(bool on) override;
  // Updates the level bar (0..100) and paints the idle picture when due.
  void ShowAudioLevel(uint16_t level) override;
  // Paints one frame (bottom-up rows of blue, green, red, in the current
  // format) on every attached window. A frame shorter than the format asks
  // for is not painted.
  void ShowVideoFrame(const void* bits, int byteCount) override;
  // The format of the next frames; returns width x height x 3.
  int SetVideoSize(int width, int height) override;
  // Null is ignored; a window is listed at most once. A window taken off the
  // list goes back to its own painting.
  void AttachWindow(HWND window, bool attach) override;
  void DetachAllWindows() override;
  // True when more than a second passed since the last paint (tick
  // difference in unsigned arithmetic, right across the tick's wrap).
  bool IsIdle() override;
  // Also forgets the last level, so that the first level after unmuting
  // draws the bar again.
  void SetMicMuted(bool muted) override;
  // Paints the idle picture on every attached window.
  void PaintIdle() override;

 private:
  void BuildOverlays(HICON icon);
  void TakeSnapshot(HWND window);
  // Draws the bar of `level` into the normal overlay; state lock held.
  void DrawLevelBar(uint16_t level);
  // Blends the overlay that applies now into a w x h bottom-up picture.
  void BlendCurrentOverlay(uint32_t* pixels, int w, int h);
  // Hands the finished picture to the window; true when the window took it.
  bool HandOver(HWND window, const uint32_t* pixels, int w, int h);
  std::vector<HWND> WindowsNow();

  std::unique_ptr<uint32_t[]> m_normalOverlay;  // null when building it failed
  std::unique_ptr<uint32_t[]> m_mutedOverlay;   // null when building it failed
  std::unique_ptr<plat::ui::CImageDC> m_snapshot;
  const uint32_t m_uin;
  const DWORD m_idleTimeout = kIdleTimeoutMs;
  std::atomic<DWORD> m_lastPaint;
  std::atomic<bool> m_audioMode{false};
  std::vector<HWND> m_windows;
  CSectionLock m_windowLock;
  std::atomic<uint16_t> m_lastLevel{0};
  HICON m_icon;
  std::atomic<bool> m_muted{false};

  std::mutex m_stateLock;  // the frame format and the overlay pixels
  BITMAPINFO m_frameHeader;
};

}  // namespace mevo
