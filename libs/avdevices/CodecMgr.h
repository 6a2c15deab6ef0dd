// The codec manager: the audio coder (Speex, wide-band, stereo folded into
// one channel plus intensity information) and the video codec (H.264) behind
// one object, and the audio frame size and video frame format they fix. The
// device manager owns one to encode; every session endpoint owns one to
// decode what its peer sends. Used by one thread at a time (the encoding
// thread, or the endpoint's receive thread); it takes no locks.
#pragma once

#include <speex/speex.h>
#include <speex/speex_header.h>
#include <speex/speex_stereo.h>

#include <vector>

#include "libs/avdevices/H264Codec.h"
#include "platform/bitmapinfo.h"
#include "platform/media/Vfw.h"
#include "platform/media/Wave.h"

class CCodecMgr {
 public:
  CCodecMgr();
  virtual ~CCodecMgr();
  CCodecMgr(const CCodecMgr&) = delete;
  CCodecMgr& operator=(const CCodecMgr&) = delete;

  // Index 0 ... 4 of the frame sizes 160 × 120, 176 × 144, 320 × 240,
  // 352 × 288 and 640 × 480 (24-bit); other values change nothing.
  void SetVideoSize(int index);
  // "SPEEXSTEREO" (case ignored): wide-band stereo of `format`, or of 16 kHz
  // 16-bit stereo when null. "SPEEX": the narrow-band name, which is kept but
  // opens no coder. Other names change nothing.
  void SetAudioCodec(const char* name, WAVEFORMATEX* format);
  // Kept within 6,000 ... 64,000; the coder runs by quality, so it codes the
  // same either way.
  void SetAudioBitrate(int rate);

  // Opens the audio coder: 1 when it is open, 0 when the chosen name opens
  // none. The argument is not used.
  int InitCodecA(unsigned int);
  void DestroyCodecA();
  // One frame of exactly AudioFrameBytes() bytes of PCM in; 1 and the coded
  // bytes out, or 0.
  int EncodeAudioData(char* pcm, int len, char* out, int* outLen);
  // One coded frame from a peer in; 1 and AudioFrameBytes() bytes of PCM out
  // (`out` holds that many), or 0 for a packet that does not decode.
  int DecodeAudioData(char* data, int len, char* out, int* outLen);

  // Opens the video codec for the current frame format. Reports 1 even when
  // H.264 cannot be opened: the session then runs with audio only and every
  // video call fails.
  int InitCodecV();
  void DestroyCodecV();
  // `out` holds at least the image size.
  int EncodeVideoData(char* in, int len, char* out, int* size, int* keyFrame);
  // `out` holds the image size; nothing is written beyond it.
  int DecodeVideoData(char* in, int len, char* out, int* size, unsigned long);

  // Settings of the second compressor ("ZETV"), which nothing opens: the
  // range checks answer (1 in range, 0 out of it) and the values stay unused.
  int ConfigureVideoCompress();
  int ConfigureVideoIFrame(int interval);
  int ConfigureVideoIFrameQuality(int min, int max);
  int ConfigureVideoQuality(int quality);
  // Quality 0 ... 10,000 of the second compressor's settings, kept only.
  void SetSecondQuality(LONG quality) { m_zetvVars.lQ = quality; }

  BITMAPINFO* GetBitmapInfo() { return &m_bmi; }
  int GetVideoSizeIndex() const { return m_nSizeIndex; }
  int GetImageBytes() const { return static_cast<int>(m_bmi.bmiHeader.biSizeImage); }
  int GetAudioFrameBytes() const { return m_nFrameBytes; }
  int GetAudioBitrate() const { return m_nBitrate; }
  int GetAudioQuality() const { return m_nQuality; }
  int GetStereo() const { return m_nStereo; }
  const WAVEFORMATEX& GetWaveFormat() const { return m_wfx; }
  const COMPVARS& GetSecondCompressor() const { return m_zetvVars; }

 protected:
  int EncodeSpeexStereoAudioData(char* pcm, int len, char* out, int* outLen);
  int DecodeSpeexStereoAudioData(char* data, int len, char* out, int* outLen);

 private:
  void SetSecondCompressorDefaults();

  BITMAPINFO m_bmi;
  int m_nSizeIndex = 3;

  SpeexHeader m_speexHeader{};
  void* m_pEncoder = nullptr;
  SpeexBits m_encBits{};
  void* m_pDecoder = nullptr;
  SpeexBits m_decBits{};
  // Set anew for every frame decoded; kept so that no frame allocates.
  SpeexStereoState* m_pStereo = nullptr;

  int m_nBitrate = 16000;
  int m_nQuality = 5;
  int m_nStereo = 1;
  int m_nFrameBytes = 960;
  WAVEFORMATEX m_wfx;

  COMPVARS m_zetvVars;
  HIC m_hZetv = nullptr;

  std::vector<float> m_work;
  H264Codec m_video;
};
