/*
 * Turns a sound file into one block of PCM in memory and feeds it to the device manager in frames.
 * InitAudioInput opens, reads and converts before it starts the timer, so OnTick finds a finished
 * buffer. The buffer and play position are shared with the tick thread without a lock, which holds
 * only because they are filled before the timer starts and released after it is killed. ConvertPcm
 * keeps no object state and uses libswresample for input not yet in the target format.
 */
#include "plugins/mediaplayer/WaveFileAuidoInput.h"

#include <atomic>
#include <climits>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/wavereader/WaveFileReader.h"
#include "platform/ui/MessageBox.h"

namespace {

using TimerMode = CWaveFileAuidoInput::TimerForTest;
// One setting for all instances, read by InitAudioInput each time it starts.
std::atomic<TimerMode> g_timerMode{TimerMode::kReal};

constexpr int kTargetRate = 16000;
constexpr int kTargetChannels = 2;
constexpr int kTargetBits = 16;
// Bytes of one sample across both channels: 2 * 16 / 8 = 4.
constexpr int kTargetBlock = kTargetChannels * kTargetBits / 8;
// The most converted sound held: a file of a tiny sample rate would
// otherwise ask for more memory than there is.
constexpr int64_t kMaxConvertedBytes = 256 * 1024 * 1024;

}  // namespace

void CWaveFileAuidoInput::SetTimerForTest(TimerForTest mode) { g_timerMode = mode; }

CWaveFileAuidoInput::CWaveFileAuidoInput(CAVIODevManager* manager, const char* path, HWND window)
    : IAVIOAudioInputBase(manager, window), m_strPath(path ? path : "") {}

CWaveFileAuidoInput::~CWaveFileAuidoInput() { DestroyAudioInput(); }

bool CWaveFileAuidoInput::ConvertPcm(const WAVEFORMATEX& format, const uint8_t* data, size_t length,
                                     std::vector<uint8_t>& out) {
  out.clear();
  // These limits also keep the later arithmetic valid: inBlock cannot be zero, and the sample rate
  // fits the int that the converter takes.
  if (format.wFormatTag != WAVE_FORMAT_PCM || (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) ||
      format.nChannels < 1 || format.nChannels > 8 || format.nSamplesPerSec == 0 ||
      format.nSamplesPerSec > 1000000)
    return false;
  if (format.nChannels == kTargetChannels && format.wBitsPerSample == kTargetBits &&
      format.nSamplesPerSec == static_cast<DWORD>(kTargetRate)) {
    out.assign(data, data + length);
    return true;
  }
  const int inBlock = format.nChannels * (format.wBitsPerSample / 8);
  // Counts samples per channel; the division drops an incomplete sample at the end of the data.
  const size_t inSamples = length / static_cast<size_t>(inBlock);
  if (inSamples > static_cast<size_t>(INT_MAX)) return false;
  AVChannelLayout in{}, target{};
  av_channel_layout_default(&in, format.nChannels);
  av_channel_layout_default(&target, kTargetChannels);
  SwrContext* swr = nullptr;
  const int rc = swr_alloc_set_opts2(&swr, &target, AV_SAMPLE_FMT_S16, kTargetRate, &in,
                                     format.wBitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16,
                                     static_cast<int>(format.nSamplesPerSec), 0, nullptr);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&target);
  // Mono goes to both sides at its full level.
  static const double kMonoToStereo[2] = {1.0, 1.0};
  // The matrix has to be set between allocating the converter and swr_init.
  bool ok = rc >= 0 && swr && (format.nChannels != 1 || swr_set_matrix(swr, kMonoToStereo, 1) >= 0) &&
            swr_init(swr) >= 0;
  if (ok) {
    // An upper estimate in samples per channel, not bytes. One second of 8000 Hz sound needs about
    // 16000 samples, or 64000 bytes, plus the 64 spare.
    const int64_t room = swr_get_out_samples(swr, static_cast<int>(inSamples)) + 64;
    if (room <= 0 || room > kMaxConvertedBytes / kTargetBlock) ok = false;
    if (ok) {
      out.resize(static_cast<size_t>(room) * kTargetBlock);
      const uint8_t* src = data;
      uint8_t* dst = out.data();
      int made = swr_convert(swr, &dst, static_cast<int>(room), inSamples ? &src : nullptr,
                             static_cast<int>(inSamples));
      size_t total = made > 0 ? static_cast<size_t>(made) : 0;
      // Flushed: the converter's last samples belong to the sound too.
      while (made >= 0) {
        // Room still free, in samples. Below 64 the buffer grows by 1024 samples (4096 bytes)
        // before the next flush call.
        const int64_t left = static_cast<int64_t>(out.size() / kTargetBlock) - static_cast<int64_t>(total);
        if (left < 64) {
          if (static_cast<int64_t>(out.size()) > kMaxConvertedBytes) {
            ok = false;
            break;
          }
          out.resize(out.size() + 1024 * kTargetBlock);
        }
        // Worked out anew each round, since resize may have moved the buffer.
        dst = out.data() + total * kTargetBlock;
        made = swr_convert(swr, &dst, static_cast<int>(out.size() / kTargetBlock - total), nullptr, 0);
        // Zero means the converter is drained; a negative value is an error, caught after the
        // loop.
        if (made <= 0) break;
        total += static_cast<size_t>(made);
      }
      if (made < 0) ok = false;
      // What the converter made, not what it was expected to make.
      out.resize(total * kTargetBlock);
    }
  }
  swr_free(&swr);
  if (!ok) out.clear();
  return ok;
}

int CWaveFileAuidoInput::InitAudioInput() {
  DestroyAudioInput();
  m_pcm.clear();
  m_nPosition = 0;
  // Set before the timer starts, because both the period and every tick depend on it.
  if (m_pAVIODevManager) m_nFrameSize = m_pAVIODevManager->GetAudioFrameSize();

  m_pReader = std::make_unique<WaveFileReader>();
  if (FAILED(m_pReader->Open(static_cast<LPCTSTR>(m_strPath), nullptr, kWaveReadMode))) return Fail();
  if (m_pReader->GetSize() > kMaxDataBytes) {
    AfxMessageBox("打开文件过大", MB_OK);
    return Fail();
  }
  const WAVEFORMATEX format = m_pReader->GetFormat();
  std::vector<uint8_t> data(m_pReader->GetSize(), 0);
  DWORD read = 0;
  if (!data.empty() && FAILED(m_pReader->Read(data.data(), static_cast<DWORD>(data.size()), &read))) return Fail();
  // Passes the count really read, so a short read does not play the zero filling of the buffer.
  if (!ConvertPcm(format, data.data(), read, m_pcm)) return Fail();

  // 64 bytes last one millisecond, so a frame of 1280 bytes gives 20 ms.
  const unsigned period = PeriodMs(m_nFrameSize > 0 ? m_nFrameSize : 0);
  const TimerMode mode = g_timerMode;
  const bool started = mode == TimerMode::kManual ||
                       (mode == TimerMode::kReal && m_timer.Start(period, [this] { OnTick(); }));
  if (!started) return Fail();
  m_bRunning = true;
  return 1;
}

// Reached only before a timer runs, so there is no tick to wait for.
int CWaveFileAuidoInput::Fail() {
  AfxMessageBox("初始化音频文件输入失败", MB_OK);
  if (m_pReader) m_pReader->Close();
  m_pReader.reset();
  m_pcm.clear();
  m_pcm.shrink_to_fit();
  m_nPosition = 0;
  return 0;
}

int CWaveFileAuidoInput::DestroyAudioInput() {
  // After a failed start there is nothing to release, as Fail has already done it.
  if (!m_bRunning) return 0;
  m_bRunning = false;
  // Joins the tick thread: no tick reads the data after this.
  m_timer.Kill();
  if (m_pReader) m_pReader->Close();
  m_pReader.reset();
  m_pcm.clear();
  m_pcm.shrink_to_fit();
  m_nPosition = 0;
  return 1;
}

void CWaveFileAuidoInput::OnTick() {
  if (m_nFrameSize <= 0) return;
  const size_t frame = static_cast<size_t>(m_nFrameSize);
  // With 3000 bytes and a frame of 1280, ticks send from 0 and 1280; the position then reaches
  // 2560, where no whole frame fits, and returns to 0. Sound shorter than one frame sends nothing.
  if (m_nPosition + frame <= m_pcm.size() && m_pAVIODevManager)
    m_pAVIODevManager->InputAudioData(m_nID, reinterpret_cast<char*>(m_pcm.data() + m_nPosition), m_nFrameSize);
  m_nPosition += frame;
  // The file plays in a loop; a last part shorter than a frame is left out.
  if (m_nPosition + frame > m_pcm.size()) m_nPosition = 0;
}
