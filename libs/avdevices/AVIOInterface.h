// The device manager's interface as the plug-ins see it: they call these
// slots virtually, so their order is a contract and never changes. Slot 0 is
// the destructor, slots 1 to 18 follow in declaration order; the manager adds
// SetStatus as slot 19.
#pragma once

#include "platform/bitmapinfo.h"
#include "platform/wintypes.h"

// Window messages of the device library; their receivers rely on the numbers.
// A device or codec could not be opened: wParam the error code, lParam the
// object that failed. Posted to the main window.
constexpr UINT WM_AVIO_ERROR = 1074;
// One audio frame was encoded (or decoded): wParam its peak sample 0-32767,
// lParam the manager (or the endpoint).
constexpr UINT WM_AVIO_AUDIO = 1075;
// A new local (or remote) frame can be read: wParam 0 from the manager (or the
// sender id from an endpoint), lParam the manager (or the endpoint).
constexpr UINT WM_AVIO_VIDEO = 1076;

// Error codes of WM_AVIO_ERROR.
constexpr WPARAM AVIO_ERROR_MICROPHONE = 0x20005;
constexpr WPARAM AVIO_ERROR_PLAYBACK = 0x30005;
constexpr WPARAM AVIO_ERROR_CAMERA = 0x40005;
constexpr WPARAM AVIO_ERROR_AUDIO_CODEC = 0x60005;

// The manager's timers: statistics every second while the audio coder is
// open, and the video pace.
constexpr UINT TIMER_AVIO_STATS = 1000;
constexpr UINT TIMER_AVIO_PACE = 1001;

class IAVIOInterface {
 public:
  virtual ~IAVIOInterface() = default;                              // 0
  virtual unsigned GetFps() = 0;                                    // 1
  virtual unsigned GetFrameCount() = 0;                             // 2
  virtual unsigned GetDataRcv() = 0;                                // 3
  virtual unsigned GetDataSend() = 0;                               // 4
  virtual int GetStatus() = 0;                                      // 5
  virtual void AddRefWnd() = 0;                                     // 6
  virtual void ReleaseRefWnd() = 0;                                 // 7
  virtual int GetRefWnd() = 0;                                      // 8
  virtual BITMAPINFO* GetBitampInfo() = 0;                          // 9
  virtual char* GetRemoteAudio(unsigned& len) = 0;                  // 10
  virtual char* GetRemoteVideo(unsigned& len) = 0;                  // 11
  virtual char* GetLocalAudio(unsigned& len) = 0;                   // 12
  virtual char* GetLocalVideo(unsigned& len) = 0;                   // 13
  virtual void SetRemoteAudioRcvWnd(HWND wnd) = 0;                  // 14
  virtual void SetRemoteVideoRcvWnd(HWND wnd) = 0;                  // 15
  virtual void SetLocalAudioRcvWnd(HWND wnd) = 0;                   // 16
  virtual void SetLocalVideoRcvWnd(HWND wnd) = 0;                   // 17
  virtual void SetMainWnd(HWND wnd) = 0;                            // 18
};
