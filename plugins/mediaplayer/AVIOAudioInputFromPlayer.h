// The media player's sound as an audio input of the device library: a
// periodic timer of its own takes one frame a period from the audio tap's
// memory (through CAVInputFromPlayer) and hands it to the device manager.
//
// Made, started, stopped and deleted on the UI thread by its creator; the
// ticks run on the timer's thread, and DestroyAudioInput returns only once
// the last tick has ended.
#pragma once

#include <vector>

#include "libs/avdevices/AVIOInputBases.h"
#include "platform/sys/RoomMediaTimer.h"

class CAVInputFromPlayer;

class CAVIOAudioInputFromPlayer : public IAVIOAudioInputBase {
 public:
  CAVIOAudioInputFromPlayer(CAVIODevManager* manager, HWND window);
  ~CAVIOAudioInputFromPlayer() override;

  // 1 when the timer runs, 0 when it could not be started (the user is told).
  int InitAudioInput() override;
  // 1 when it was running, else 0.
  int DestroyAudioInput() override;

  // One period: the tap's new bytes are taken and at most one frame, padded
  // with silence, delivered; nothing when nothing was buffered.
  void OnTick();

  // The playing time of one frame of 16 kHz 16-bit stereo, in whole ms.
  static unsigned PeriodMs(int frameBytes) { return static_cast<unsigned>(frameBytes) * 8000u / 512000u; }

  bool IsRunning() const { return m_bRunning; }

  // Tests: how InitAudioInput treats the timer. kReal starts it; kFail makes
  // it refuse to start; kManual starts nothing, the test calls OnTick.
  enum class TimerForTest { kReal, kFail, kManual };
  static void SetTimerForTest(TimerForTest mode);

 protected:
  // Hands one frame to the device manager.
  virtual void DeliverFrame(char* frame, int length);

 private:
  int m_bRunning = 0;
  CAVInputFromPlayer* m_pReader = nullptr;
  plat::CRoomMediaTimer m_timer;
  // One frame of the device library's frame size, made when started.
  std::vector<char> m_frame;
};
