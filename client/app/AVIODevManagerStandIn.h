// CAVIODevManager as the start-up and shut-down use it until the device
// library arrives: the process-wide device manager that keeps the audio codec
// name, the video size index and the frame rate for the next session. No
// session runs here, so the frame rate is never taken. UI thread only.
#pragma once

#include <string>

struct WAVEFORMATEX;

class CAVIODevManager {
 public:
  // The one manager, made on the first call.
  static CAVIODevManager* getInstance();
  // Destroys the manager; a later getInstance makes a new one.
  static void Release();

  // Ignored while a session runs.
  void SetAudioCodec(const char* name, WAVEFORMATEX* format);
  void SetVideoSize(int index);
  // Taken only while a session runs and for a positive rate.
  void SetVideoFrame(int framesPerSecond);

  const std::string& AudioCodec() const { return m_audioCodec; }
  int VideoSize() const { return m_videoSize; }
  int VideoFrame() const { return m_frameRate; }
  int Status() const { return m_status; }

 private:
  CAVIODevManager() = default;
  int m_status = 0;  // 1 while a session runs
  std::string m_audioCodec;
  int m_videoSize = 0;
  int m_frameRate = 0;
};
