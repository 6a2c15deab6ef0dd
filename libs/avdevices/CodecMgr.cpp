#include "libs/avdevices/CodecMgr.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

struct VideoSize {
  int width;
  int height;
};
constexpr VideoSize kVideoSizes[] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};
constexpr int kDefaultSizeIndex = 3;

constexpr int kMinBitrate = 6000;
constexpr int kMaxBitrate = 64000;
constexpr int kDefaultBitrate = 16000;

constexpr int kOpenQuality = 9;
constexpr int kComplexity = 3;
// Bytes of one coded wide-band frame with its stereo information, by quality
// 0 ... 10: what the decoder takes from a packet.
constexpr int kPacketBytes[] = {12, 17, 22, 27, 35, 45, 54, 62, 72, 88, 108};
constexpr int kMaxCodedBytes = 640;
constexpr int kNarrowFrameBytes = 960;

// Decoded samples stay a little inside the 16-bit range: the intensity stereo
// can push a loud mono frame past it, and a hard edge at full scale sounds
// worse than a slightly lower ceiling.
constexpr float kSampleLimit = 32000.0f;
constexpr size_t kWorkFloats = 32000;

const char kStereoName[] = "SPEEXSTEREO";
const char kNarrowName[] = "SPEEX";

WAVEFORMATEX DefaultWaveFormat() {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.nSamplesPerSec = 16000;
  f.nAvgBytesPerSec = 32000;
  f.nBlockAlign = 4;
  f.wBitsPerSample = 16;
  f.cbSize = 0;
  return f;
}

int16_t SampleFromFloat(float value) {
  const float clamped = std::clamp(value, -kSampleLimit, kSampleLimit);
  return static_cast<int16_t>(std::floor(clamped + 0.5f));
}

}  // namespace

CCodecMgr::CCodecMgr() : m_wfx(DefaultWaveFormat()), m_work(kWorkFloats), m_video(8, 1) {
  SetVideoSize(kDefaultSizeIndex);
  m_pStereo = speex_stereo_state_init();
}

CCodecMgr::~CCodecMgr() {
  DestroyCodecA();
  m_video.DestoryCodec();
  if (m_pStereo != nullptr) speex_stereo_state_destroy(m_pStereo);
}

void CCodecMgr::SetVideoSize(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kVideoSizes))) return;
  const VideoSize& size = kVideoSizes[index];
  m_nSizeIndex = index;
  m_bmi = BITMAPINFO();
  BITMAPINFOHEADER& h = m_bmi.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = size.width;
  h.biHeight = size.height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(size.width * size.height * 3);
  SetSecondCompressorDefaults();
}

void CCodecMgr::SetSecondCompressorDefaults() {
  m_zetvVars = COMPVARS();
  m_zetvVars.cbSize = 64;
  m_zetvVars.dwFlags = ICMF_COMPVARS_VALID;
  m_zetvVars.fccType = ICTYPE_VIDEO;
  m_zetvVars.fccHandler = mmioFOURCC('Z', 'E', 'T', 'V');
  m_zetvVars.lKey = 10;
  m_zetvVars.lDataRate = 6;
  m_zetvVars.lQ = 10000;
}

void CCodecMgr::SetAudioCodec(const char* name, WAVEFORMATEX* format) {
  if (name == nullptr) return;
  if (strcasecmp(name, kStereoName) == 0) {
    m_nStereo = 1;
    m_wfx = format != nullptr ? *format : DefaultWaveFormat();
    speex_init_header(&m_speexHeader, static_cast<int>(m_wfx.nSamplesPerSec), m_wfx.nChannels, &speex_wb_mode);
    m_nFrameBytes = m_speexHeader.frame_size * m_speexHeader.nb_channels * 2;
  } else if (strcasecmp(name, kNarrowName) == 0) {
    m_nStereo = 0;
    m_nFrameBytes = kNarrowFrameBytes;
  }
}

void CCodecMgr::SetAudioBitrate(int rate) { m_nBitrate = std::clamp(rate, kMinBitrate, kMaxBitrate); }

int CCodecMgr::InitCodecA(unsigned int) {
  // Reopening starts from fresh states rather than leaking the old ones.
  const int bitrate = m_nBitrate;
  DestroyCodecA();
  m_nBitrate = bitrate;
  // The narrow-band name is accepted for its frame size, but every frame of
  // the device path goes through the stereo coder, so nothing is opened.
  if (m_nStereo != 1) return 0;
  spx_int32_t rate = static_cast<spx_int32_t>(m_wfx.nSamplesPerSec);
  m_pEncoder = speex_encoder_init(&speex_wb_mode);
  m_pDecoder = speex_decoder_init(&speex_wb_mode);
  if (m_pEncoder == nullptr || m_pDecoder == nullptr) {
    DestroyCodecA();
    m_nBitrate = bitrate;
    return 0;
  }
  m_nQuality = kOpenQuality;
  spx_int32_t value = kOpenQuality;
  speex_encoder_ctl(m_pEncoder, SPEEX_SET_QUALITY, &value);
  value = kComplexity;
  speex_encoder_ctl(m_pEncoder, SPEEX_SET_COMPLEXITY, &value);
  speex_encoder_ctl(m_pEncoder, SPEEX_SET_SAMPLING_RATE, &rate);
  speex_bits_init(&m_encBits);
  value = 1;  // perceptual enhancement
  speex_decoder_ctl(m_pDecoder, SPEEX_SET_ENH, &value);
  speex_decoder_ctl(m_pDecoder, SPEEX_SET_SAMPLING_RATE, &rate);
  speex_bits_init(&m_decBits);
  return 1;
}

void CCodecMgr::DestroyCodecA() {
  if (m_pEncoder != nullptr) {
    speex_encoder_destroy(m_pEncoder);
    speex_bits_destroy(&m_encBits);
    m_pEncoder = nullptr;
  }
  if (m_pDecoder != nullptr) {
    speex_decoder_destroy(m_pDecoder);
    speex_bits_destroy(&m_decBits);
    m_pDecoder = nullptr;
  }
  m_nBitrate = kDefaultBitrate;
}

int CCodecMgr::EncodeAudioData(char* pcm, int len, char* out, int* outLen) {
  return EncodeSpeexStereoAudioData(pcm, len, out, outLen);
}

int CCodecMgr::DecodeAudioData(char* data, int len, char* out, int* outLen) {
  return DecodeSpeexStereoAudioData(data, len, out, outLen);
}

int CCodecMgr::EncodeSpeexStereoAudioData(char* pcm, int len, char* out, int* outLen) {
  if (pcm == nullptr || out == nullptr || outLen == nullptr || m_pEncoder == nullptr) return 0;
  if (len != m_nFrameBytes) return 0;
  const int frameSize = m_speexHeader.frame_size;
  const size_t samples = static_cast<size_t>(frameSize) * static_cast<size_t>(m_speexHeader.nb_channels);
  if (frameSize <= 0 || samples == 0 || samples > m_work.size()) return 0;
  float* work = m_work.data();
  for (size_t i = 0; i < samples; ++i) {
    int16_t s;
    std::memcpy(&s, pcm + i * 2, sizeof(s));
    work[i] = s;
  }
  speex_bits_reset(&m_encBits);
  // Folds the two channels into one and puts their balance into the bits.
  speex_encode_stereo(work, frameSize, &m_encBits);
  speex_encode(m_pEncoder, work, &m_encBits);
  *outLen = speex_bits_write(&m_encBits, out, kMaxCodedBytes);
  return 1;
}

int CCodecMgr::DecodeSpeexStereoAudioData(char* data, int len, char* out, int* outLen) {
  if (data == nullptr || out == nullptr || outLen == nullptr || m_pDecoder == nullptr) return 0;
  const int frameSize = m_speexHeader.frame_size;
  const size_t samples = static_cast<size_t>(frameSize) * static_cast<size_t>(m_speexHeader.nb_channels);
  // The decoder writes the mono frame and then spreads it over two channels.
  if (frameSize <= 0 || samples == 0 || samples > m_work.size() ||
      static_cast<size_t>(frameSize) * 2 > m_work.size()) {
    return 0;
  }
  const int quality = std::clamp(m_nQuality, 0, static_cast<int>(std::size(kPacketBytes)) - 1);
  const int take = std::max(0, std::min(kPacketBytes[quality], len));
  speex_bits_read_from(&m_decBits, data, take);
  float* work = m_work.data();
  // A packet that does not decode leaves the work area as the last frame left
  // it; playing that would repeat old sound, so the frame is dropped.
  if (speex_decode(m_pDecoder, &m_decBits, work) != 0) return 0;
  speex_stereo_state_reset(m_pStereo);
  speex_decode_stereo(work, frameSize, m_pStereo);
  for (size_t i = 0; i < samples; ++i) {
    const int16_t s = SampleFromFloat(work[i]);
    std::memcpy(out + i * 2, &s, sizeof(s));
  }
  *outLen = m_nFrameBytes;
  return 1;
}

int CCodecMgr::InitCodecV() {
  CodecParam param;
  param.nReserved1 = 2;
  param.nReserved2 = 1;
  param.nBitCount = 24;
  param.nWidth = m_bmi.bmiHeader.biWidth;
  param.nHeight = m_bmi.bmiHeader.biHeight;
  m_video.InitCodec(&param);
  // The session start relies on this: without video the call goes on with
  // audio alone, and the video calls fail one by one.
  return 1;
}

void CCodecMgr::DestroyCodecV() { m_video.DestoryCodec(); }

int CCodecMgr::EncodeVideoData(char* in, int len, char* out, int* size, int* keyFrame) {
  if (size == nullptr || keyFrame == nullptr) return 0;
  return m_video.EncodeData(in, len, out, *size, *keyFrame) ? 1 : 0;
}

int CCodecMgr::DecodeVideoData(char* in, int len, char* out, int* size, unsigned long) {
  if (size == nullptr) return 0;
  return m_video.DecodeData(in, len, out, *size) ? 1 : 0;
}

int CCodecMgr::ConfigureVideoCompress() {
  // Nothing to check while the second compressor stays closed.
  return 1;
}

int CCodecMgr::ConfigureVideoIFrame(int interval) { return static_cast<unsigned int>(interval) <= 300 ? 1 : 0; }

int CCodecMgr::ConfigureVideoIFrameQuality(int min, int max) {
  return min >= 2 && min <= 30 && max >= 2 && max <= 30 ? 1 : 0;
}

int CCodecMgr::ConfigureVideoQuality(int quality) { return quality >= 65 && quality <= 84 ? 1 : 0; }
