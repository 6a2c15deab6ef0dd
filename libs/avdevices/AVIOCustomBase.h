// A session endpoint: one remote peer or room stream. The derived class (in a
// plug-in or the client) carries the network side: it implements the two
// send slots, frames and sends what they get, and feeds what it receives
// back into the receive slots, which decode and deliver here.
//
// Threads: the manager calls slots 1 and 2 on its encoding threads and
// DropRateCounter on the UI thread, all under "CustomToken". Slots 3, 4, 7 and
// 9 run on the owner's receive thread; the decoded buffers belong to that one
// thread. The UI thread reads them in its 1076 handler while the receive
// thread waits for that handler.
//
// Ownership: the owner registers the endpoint with the manager and
// unregisters it before deleting it. The destructor unregisters too, but only
// after the derived part is gone, while the manager may still call slot 1 or
// 2 on another thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "include/hostadd/MediaPacket.h"
#include "libs/avdevices/CodecMgr.h"
#include "platform/bitmapinfo.h"
#include "platform/wintypes.h"

class CAVIODevManager;

// Receives decoded remote frames in place of the remote video window; called
// on the endpoint's receive thread.
class CMedieaInterFace {
 public:
  CMedieaInterFace() = default;
  virtual int OnVideoFrame(const void* pixels, BITMAPINFO* format) = 0;

 protected:
  // Never deleted through this interface: its owner keeps the real type.
  ~CMedieaInterFace() = default;
};

// The loss report one endpoint sends its peer once a second through slot 8.
constexpr unsigned kAVIOCommandMarker = 0x3133;
constexpr unsigned kLossReportBody = 21;  // the bytes behind the 6-byte head
constexpr unsigned kLossReportBytes = 6 + kLossReportBody;

// How long a receive thread offers a frame to the remote video window before
// it drops it for that window.
constexpr UINT kRemoteVideoSendMs = 200;

class IAVIOCustomBase {
 public:
  explicit IAVIOCustomBase(unsigned int id);
  virtual ~IAVIOCustomBase();  // slot 0
  IAVIOCustomBase(const IAVIOCustomBase&) = delete;
  IAVIOCustomBase& operator=(const IAVIOCustomBase&) = delete;

  // Slot 1: one encoded audio frame for the peer; len 0 while audio sending
  // is switched off. `sent` gets the bytes that went out.
  virtual int SendAudioData(unsigned int& sent, unsigned char seq, char* data, unsigned int len) = 0;
  // Slot 2: one encoded video frame.
  virtual int SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data,
                            unsigned int len) = 0;
  // Slot 3: decodes one audio packet of the peer and delivers it.
  virtual int OnReceiverAudioData(unsigned long from, unsigned int bytes, unsigned char seq, char* data,
                                  unsigned int len, int play);
  // Slot 4: decodes one whole video frame of the peer and delivers it.
  virtual int OnReceiverVideoData(unsigned long from, unsigned int bytes, unsigned char frameNo, char* data,
                                  unsigned int len);
  // Slots 5 and 6: nothing here.
  virtual int SendMediaData(unsigned char kind, char* data, unsigned int len, int);
  virtual int SendCaptureData(unsigned char kind, char* data, unsigned int len, int, int);
  // Slot 7: a room packet to slot 3 (kind 1) or slot 4 (kind 2), as coming
  // from this endpoint; the packet stays the caller's.
  virtual int OnReceiveMediaData(MediaPacket*& packet);
  // Slot 8: nothing here; the derived class sends commands to its peer.
  virtual int SendCommandData(char* data, unsigned int len);
  // Slot 9: applies the peer's loss report.
  virtual int OnReceiverCommandData(unsigned long from, char* data, unsigned int len);
  // Slot 10: nothing here.
  virtual void SetMediaWnd(HWND wnd, int);

  void SetAudioCodec(const char* name, WAVEFORMATEX* format);

  char* GetRemoteAudio(unsigned int& len);
  char* GetRemoteVideo(unsigned int& len);
  BITMAPINFO* GetBitampInfo() { return m_CodecMgr.GetBitmapInfo(); }
  char* GetLocalAudio(unsigned int& len);
  char* GetLocalVideo(unsigned int& len);

  void SetMainWnd(HWND wnd) { m_hMainWnd = wnd; }
  void SetLocalVideoRcvWnd(HWND wnd) { m_hLocalVideoWnd = wnd; }
  void SetLocalAudioRcvWnd(HWND wnd) { m_hLocalAudioWnd = wnd; }
  void SetRemoteVideoRcvWnd(HWND wnd) { m_hRemoteVideoWnd = wnd; }
  void SetRemoteAudioRcvWnd(HWND wnd) { m_hRemoteAudioWnd = wnd; }
  void SetRemoteMedieaInterFace(CMedieaInterFace* media) { m_pMediaInterface = media; }

  unsigned int GetFrameCount() const { return m_nFrameCount; }
  unsigned int GetFps() const { return m_nFps; }
  unsigned int GetDataSend() const { return m_nDataSend; }
  unsigned int GetDataRcv() const { return m_nDataRcv; }
  int GetStatus() const { return m_nStatus; }
  unsigned int GetZeroCount() const { return m_nZeroCount; }
  int GetInitSMFlag() const { return m_bShareMemory; }
  int GetVideoSize() const { return m_nVideoSize; }
  bool GetScreenCodecIniteStatus() const { return m_bScreenCodecInited != 0; }
  int GetLossRate() const { return m_nLossRate; }
  unsigned int GetID() const { return m_nID; }

  void SetAVIODevManager(CAVIODevManager* manager) { m_pAVIODevManager = manager; }
  CAVIODevManager* GetAVIODevManager() const { return m_pAVIODevManager; }

  // Reads "VIDEOQUALITYMODE" from the host again; 1.
  int ReadParam();
  // The statistics tick, once a second from the manager under "CustomToken".
  void DropRateCounter();
  // The last decoded frame as a bitmap file; 1, or 0 when the file cannot be
  // made.
  int CaptureVideoToPicture(const char* path);
  // The shared-memory output is not provided: nothing starts it. 0.
  int InitShareMemory(HWND notify, unsigned int id);

 protected:
  // Opens the endpoint's decoders and clears its counters; nothing while
  // already open. The argument is not used.
  void InitCodec(unsigned int);
  void DestroyCodec();
  // Takes the endpoint off the device manager's list under the manager's
  // lock: a device thread handing it a frame finishes first, and none
  // reaches it afterwards. An endpoint whose own parts serve the devices
  // calls it first in its destructor; the base's own call comes only once
  // those parts are gone.
  void LeaveDevices();

  // Largest frame of the size table (640 × 480, 24-bit) plus spare.
  static constexpr unsigned kVideoBufferBytes = 640 * 480 * 3 + 64;
  static constexpr unsigned kAudioBufferBytes = 16064;
  // Frames larger than this are never decoded.
  static constexpr unsigned kMaxVideoPacket = 304127;

  std::atomic<CMedieaInterFace*> m_pMediaInterface{nullptr};
  int m_nReserved1 = -1;
  int m_nReserved2 = 0;
  unsigned int m_nID;
  std::string m_strReserved;
  int m_nVideoSize = 1;
  std::atomic<CAVIODevManager*> m_pAVIODevManager{nullptr};
  CCodecMgr m_CodecMgr;

  // Video reassembly, kept by the derived class while it collects a frame.
  unsigned char m_bCollecting = 0;
  unsigned char m_nCollectFrameNo = 0;
  unsigned int m_nCollectBytes = 0;
  unsigned int m_nCollectTotal = 0;

  // Counters. The derived class keeps m_nRcvFrameNo, the number (0-255) of
  // the last frame it received.
  std::atomic<unsigned int> m_nDataSend{0};
  std::atomic<unsigned int> m_nFrameCount{0};  // frames decoded
  unsigned int m_nLastFrameCount = 0;          // at the last tick
  std::atomic<int> m_nLossRate{0};
  std::atomic<unsigned int> m_nFps{0};
  std::atomic<unsigned int> m_nDataRcv{0};
  std::atomic<unsigned int> m_nRcvFrameNo{0};
  unsigned int m_nLastRcvFrameNo = 0;  // at the last tick
  unsigned int m_nDataRcvRef = 0;
  std::atomic<unsigned int> m_nZeroCount{0};

  std::unique_ptr<char[]> m_pAudioBuffer;
  std::unique_ptr<char[]> m_pVideoBuffer;

  std::atomic<int> m_nStatus{0};
  int m_bAudioCodecOpened = 0;
  int m_bVideoCodecOpened = 0;

  std::atomic<HWND> m_hMainWnd{nullptr};
  std::atomic<HWND> m_hLocalVideoWnd{nullptr};
  std::atomic<HWND> m_hLocalAudioWnd{nullptr};
  std::atomic<HWND> m_hRemoteVideoWnd{nullptr};
  std::atomic<HWND> m_hRemoteAudioWnd{nullptr};

  int m_nVideoQualityMode = 0;
  int m_bShareMemory = 0;
  unsigned char m_bScreenCodecInited = 0;
};
