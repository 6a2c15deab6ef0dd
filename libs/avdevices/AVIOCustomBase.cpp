#include "libs/avdevices/AVIOCustomBase.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/BmpSnapshot.h"
#include "libs/avdevices/AVIOHost.h"
#include "platform/sys/Path.h"
#include "platform/ui/SendFlags.h"
#include "platform/ui/Wnd.h"

namespace {

void PutU16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

// The largest sample of a 16-bit frame, starting from 0: a frame of only
// negative samples has peak 0.
int PeakOf(const char* pcm, int len) {
  int peak = 0;
  for (int i = 0; i + 1 < len; i += 2) {
    int16_t s;
    std::memcpy(&s, pcm + i, sizeof(s));
    if (s > peak) peak = s;
  }
  return peak;
}

}  // namespace

IAVIOCustomBase::IAVIOCustomBase(unsigned int id)
    : m_nID(id),
      m_pAudioBuffer(new char[kAudioBufferBytes]()),
      m_pVideoBuffer(new char[kVideoBufferBytes]()) {
  if (IAVIOHost* host = GetAVIOHost()) host->GetConfigInt("VIDEOQUALITYMODE", &m_nVideoQualityMode);
}

IAVIOCustomBase::~IAVIOCustomBase() {
  LeaveDevices();
  m_CodecMgr.DestroyCodecA();
  m_CodecMgr.DestroyCodecV();
}

void IAVIOCustomBase::LeaveDevices() {
  if (CAVIODevManager* manager = m_pAVIODevManager.load()) manager->unRegisterAVIOCustom(m_nID);
}

int IAVIOCustomBase::OnReceiverAudioData(unsigned long from, unsigned int bytes, unsigned char, char* data,
                                         unsigned int len, int play) {
  CAVIODevManager* manager = m_pAVIODevManager;
  char* out = m_pAudioBuffer.get();
  if (len == 0) {
    // Silence the peer chose not to send: only its bytes count.
    if (manager) manager->OnDecodeAudioData(from, static_cast<int>(bytes), out, 0);
    m_nDataRcv += bytes;
    return 0;
  }
  int outLen = 0;
  const int packetLen = len > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(len);
  if (m_CodecMgr.DecodeAudioData(data, packetLen, out, &outLen) != 1 || outLen <= 0 ||
      outLen > static_cast<int>(kAudioBufferBytes)) {
    m_nDataRcv += bytes;
    return 0;
  }
  if (manager && play) manager->OnDecodeAudioData(from, static_cast<int>(bytes), out, outLen);
  if (HWND wnd = m_hRemoteAudioWnd) {
    // Sender 0 is no peer: neither a level nor its bytes belong to this
    // endpoint.
    if (from == 0) return 1;
    ::PostMessage(wnd, WM_AVIO_AUDIO, static_cast<WPARAM>(PeakOf(out, outLen)), reinterpret_cast<LPARAM>(this));
  }
  m_nDataRcv += bytes;
  return 1;
}

int IAVIOCustomBase::OnReceiverVideoData(unsigned long from, unsigned int bytes, unsigned char, char* data,
                                         unsigned int len) {
  int delivered = 0;
  if (bytes >= 1 && bytes <= kMaxVideoPacket && data && len <= static_cast<unsigned>(INT_MAX)) {
    char* out = m_pVideoBuffer.get();
    int size = 0;
    if (m_CodecMgr.DecodeVideoData(data, static_cast<int>(len), out, &size, 0) == 1) {
      ++m_nFrameCount;
      if (CAVIODevManager* manager = m_pAVIODevManager) {
        manager->OnDecodeVideoData(from, static_cast<int>(bytes), out, size);
      }
      if (CMedieaInterFace* media = m_pMediaInterface) {
        media->OnVideoFrame(out, m_CodecMgr.GetBitmapInfo());
        delivered = 1;
      } else if (HWND wnd = m_hRemoteVideoWnd) {
        // The window reads the frame in its handler while this thread waits.
        // A UI thread that cannot take it in time (it may be waiting for a
        // lock this thread holds) gets no late notice: the frame is dropped
        // for the window. A handler that started is always waited for, so the
        // buffer stays as it was while it reads.
        DWORD_PTR answer = 0;
        delivered = ::SendMessageTimeout(wnd, WM_AVIO_VIDEO, static_cast<WPARAM>(from),
                                         reinterpret_cast<LPARAM>(this), SMTO_WAITIFSTARTED, kRemoteVideoSendMs,
                                         &answer) != 0
                        ? 1
                        : 0;
      }
    }
  }
  m_nDataRcv += bytes;
  return delivered;
}

int IAVIOCustomBase::SendMediaData(unsigned char, char*, unsigned int, int) { return 0; }

int IAVIOCustomBase::SendCaptureData(unsigned char, char*, unsigned int, int, int) { return 0; }

int IAVIOCustomBase::OnReceiveMediaData(MediaPacket*& packet) {
  if (!packet || packet->length == 0 || !packet->data) return 0;
  const unsigned int length = packet->length;
  switch (packet->kind) {
    case 1:
      return OnReceiverAudioData(m_nID, length, 0, packet->data, length, 1);
    case 2:
      return OnReceiverVideoData(m_nID, length, 0, packet->data, length);
    default:
      return 0;
  }
}

int IAVIOCustomBase::SendCommandData(char*, unsigned int) { return 0; }

int IAVIOCustomBase::OnReceiverCommandData(unsigned long, char* data, unsigned int len) {
  if (!data || len < 7) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  if (p[4] != kLossReportBody || p[5] != 0) return 0;
  CAVIODevManager* manager = m_pAVIODevManager;
  if (!manager) return 0;
  // A loss above 100 is no loss a peer can have measured (an old peer sends
  // a negative loss as its low byte); slowing down on it would be wrong.
  if (p[6] > 100) return 0;
  manager->SetVideoQuality(100u - p[6]);
  return 1;
}

void IAVIOCustomBase::SetMediaWnd(HWND, int) {}

void IAVIOCustomBase::SetAudioCodec(const char* name, WAVEFORMATEX* format) {
  if (m_nStatus != 1) m_CodecMgr.SetAudioCodec(name, format);
}

char* IAVIOCustomBase::GetRemoteAudio(unsigned int& len) {
  len = static_cast<unsigned int>(m_CodecMgr.GetAudioFrameBytes());
  return m_pAudioBuffer.get();
}

char* IAVIOCustomBase::GetRemoteVideo(unsigned int& len) {
  len = static_cast<unsigned int>(m_CodecMgr.GetImageBytes());
  return m_pVideoBuffer.get();
}

char* IAVIOCustomBase::GetLocalAudio(unsigned int& len) {
  len = 0;
  return nullptr;
}

char* IAVIOCustomBase::GetLocalVideo(unsigned int& len) {
  len = 0;
  return nullptr;
}

int IAVIOCustomBase::ReadParam() {
  if (IAVIOHost* host = GetAVIOHost()) host->GetConfigInt("VIDEOQUALITYMODE", &m_nVideoQualityMode);
  return 1;
}

void IAVIOCustomBase::DropRateCounter() {
  const unsigned int frameNo = m_nRcvFrameNo;
  int advance = static_cast<int>(frameNo) - static_cast<int>(m_nLastRcvFrameNo);
  if (advance < 0) advance += 256;
  const unsigned int frames = m_nFrameCount;
  if (advance != 0) {
    const unsigned int decoded = frames - m_nLastFrameCount;
    const long long loss = 100 - static_cast<long long>(decoded * 100u / static_cast<unsigned int>(advance));
    // More frames decoded than numbers advanced (a late burst, numbers the
    // peer skipped) is no loss; the report carries 0 ... 100 only.
    m_nLossRate = static_cast<int>(loss < 0 ? 0 : (loss > 100 ? 100 : loss));
  }
  unsigned char report[kLossReportBytes] = {};
  PutU16(report, kAVIOCommandMarker);
  PutU16(report + 2, 0);
  PutU16(report + 4, kLossReportBody);
  report[6] = static_cast<unsigned char>(m_nLossRate.load() & 0xFF);
  SendCommandData(reinterpret_cast<char*>(report), kLossReportBytes);

  m_nLastRcvFrameNo = frameNo;
  if (m_nDataRcv == m_nDataRcvRef) {
    ++m_nZeroCount;
  } else {
    m_nZeroCount = 0;
  }
  m_nFps = frames - m_nLastFrameCount;
  m_nLastFrameCount = frames;
}

int IAVIOCustomBase::CaptureVideoToPicture(const char* path) {
  return WriteBmpSnapshot(path, m_CodecMgr.GetBitmapInfo()->bmiHeader, m_pVideoBuffer.get(), kVideoBufferBytes);
}

int IAVIOCustomBase::InitShareMemory(HWND, unsigned int) { return 0; }

void IAVIOCustomBase::InitCodec(unsigned int n) {
  if (m_nStatus == 1) return;
  m_bCollecting = 0;
  m_nCollectFrameNo = 0;
  m_nCollectBytes = 0;
  m_nCollectTotal = 0;
  m_nDataSend = 0;
  m_nFrameCount = 0;
  m_nLastFrameCount = 0;
  m_nLossRate = 0;
  m_nFps = 0;
  m_nDataRcv = 0;
  m_nRcvFrameNo = 0;
  m_nLastRcvFrameNo = 0;
  m_nDataRcvRef = 0;
  m_nZeroCount = 0;
  m_nStatus = 1;
  m_bAudioCodecOpened = m_CodecMgr.InitCodecA(n);
  m_bVideoCodecOpened = m_bAudioCodecOpened ? m_CodecMgr.InitCodecV() : 0;
}

void IAVIOCustomBase::DestroyCodec() {
  m_nStatus = 0;
  if (m_bAudioCodecOpened) m_CodecMgr.DestroyCodecA();
  if (m_bVideoCodecOpened) m_CodecMgr.DestroyCodecV();
  m_bAudioCodecOpened = 0;
  m_bVideoCodecOpened = 0;
}
