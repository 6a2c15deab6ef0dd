// The media player's picture as a video input of the device library: a timer
// thread of its own takes the video tap's frames (through CInputVideoData) at
// the device library's frame size and hands them on.
//
// Made, started, stopped and deleted on the UI thread by its creator; OnTimer
// runs on the timer thread, which ends before the object does.
#pragma once

#include <memory>
#include <mutex>

#include "libs/avdevices/AVIOInputBases.h"
#include "libs/udpchannel/GenTimer.h"
#include "libs/udpchannel/ITimerHandler.h"

class CInputVideoData;

class CAVIOVideoInputFromPlayer : public IAVIOVideoInputBase, public ITimerHandler {
 public:
  // `file` is not used: the plug-in's video inputs share this constructor form.
  CAVIOVideoInputFromPlayer(CAVIODevManager* manager, const char* file, int type, HWND window);
  ~CAVIOVideoInputFromPlayer() override;

  int InitVideoInput() override;
  int DestroyVideoInput() override;
  // The timer fires every 1000 / fps ms; a rate of 0 or below changes nothing.
  int SetVideoInputFrame(int fps) override;

  void OnTimer(unsigned int id) override;

  unsigned int TimerId() const { return m_nTimerId; }
  // The interval the timer was last set to, in ms.
  unsigned int IntervalMs() const { return m_nIntervalMs; }
  bool IsRunning() const { return m_bRunning; }

 private:
  GenTimer* m_pTimer;
  unsigned int m_nTimerId;
  unsigned int m_nIntervalMs = 0;
  bool m_bRunning = false;
  // Kept from the UI thread's deleting while a tick reads through it.
  std::mutex m_readerLock;
  std::unique_ptr<CInputVideoData> m_pReader;
  char* m_pLastFrame = nullptr;
  int m_nLastLength = 0;
};
