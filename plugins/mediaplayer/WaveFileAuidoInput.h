// The WAV file input: a sound file (or a wave resource of the program of that
// name) played over and over into the user's calls and rooms. At start the
// whole file is read and converted to the device library's format (16 kHz,
// 16-bit, 2 channels); a periodic timer then hands the device library one
// frame per frame time. Only PCM files of 8 or 16 bits play.
//
// Made, started, stopped and deleted on the UI thread by its creator; the
// ticks run on the timer's thread, and DestroyAudioInput returns only once
// the last tick has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/avdevices/AVIOInputBases.h"
#include "platform/media/Wave.h"
#include "platform/sys/RoomMediaTimer.h"
#include "platform/ui/String.h"

class WaveFileReader;

class CWaveFileAuidoInput : public IAVIOAudioInputBase {
 public:
  // The most data a file may have, in bytes.
  static constexpr DWORD kMaxDataBytes = 10000000;

  // `path`: the sound file (GBK), or the name of a wave resource.
  CWaveFileAuidoInput(CAVIODevManager* manager, const char* path, HWND window);
  ~CWaveFileAuidoInput() override;

  // 1 when playing; 0 (the user is told) when the file cannot be opened, is
  // too large, is no 8- or 16-bit PCM, or the timer will not start.
  int InitAudioInput() override;
  // 1 when it was running, else 0.
  int DestroyAudioInput() override;

  // One frame time: the next whole frame, if any, goes to the device manager.
  void OnTick();

  // Converts PCM of `format` to 16 kHz 16-bit stereo; false for formats that
  // do not convert or a result above 256 MiB (a tiny sample rate). `out`
  // holds what the converter made.
  static bool ConvertPcm(const WAVEFORMATEX& format, const uint8_t* data, size_t length, std::vector<uint8_t>& out);
  // The playing time of one frame of 16 kHz 16-bit stereo, in whole ms.
  static unsigned PeriodMs(int frameBytes) { return static_cast<unsigned>(frameBytes) * 8000u / 512000u; }

  bool IsRunning() const { return m_bRunning; }
  const std::vector<uint8_t>& Converted() const { return m_pcm; }
  size_t Position() const { return m_nPosition; }

  // Tests: how InitAudioInput treats the timer. kReal starts it; kFail makes
  // it refuse to start; kManual starts nothing, the test calls OnTick.
  enum class TimerForTest { kReal, kFail, kManual };
  static void SetTimerForTest(TimerForTest mode);

 private:
  // The failure path: the user is told, everything is let go.
  int Fail();

  CString m_strPath;
  bool m_bRunning = false;
  std::unique_ptr<WaveFileReader> m_pReader;
  std::vector<uint8_t> m_pcm;
  size_t m_nPosition = 0;
  plat::CRoomMediaTimer m_timer;
};
