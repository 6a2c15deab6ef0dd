// CBitmapVideoInput: a still picture fed to the device library as if a
// camera had taken it, one frame per second, so that a member who sends no
// camera video can show a picture to the room. The room window makes one
// when the user takes a microphone slot with "show a picture" chosen,
// switches the device manager to replace the camera with it (video input
// mode 0) and starts it.
//
// Threads: made, started, stopped and deleted on the UI thread; OnTimer runs
// on the frame timer's own thread and only reads the frame, which a start
// changes under the frame lock. The room window owns it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/avdevices/AVIOInputBases.h"
#include "libs/udpchannel/GenTimer.h"
#include "libs/udpchannel/ITimerHandler.h"
#include "platform/ui/String.h"
#include "libs/pictures/IMPictrue.h"

class CBitmapVideoInput : public IAVIOVideoInputBase, public ITimerHandler {
 public:
  // The frame timer's thread wakes once a second.
  static constexpr int kTimerGranularity = 1000;
  // The frame timer's id is the input's id plus this.
  static constexpr unsigned kTimerIdBase = 2000;
  // The longest picture interval, in seconds.
  static constexpr int kMaxPictureInterval = 1000;

  CBitmapVideoInput(CAVIODevManager* manager, const char* path, HWND window);
  ~CBitmapVideoInput() override;

  // False when the picture file does not exist (or there is no manager);
  // otherwise the picture is fitted to the manager's video size and a frame
  // goes out every 1000 / fps ms.
  int InitVideoInput() override;
  // Stops the frames; always true.
  int DestroyVideoInput() override;
  // While running, a frame every 1000 / fps ms from now on. Nothing changes
  // for fps of 0 or less (false).
  int SetVideoInputFrame(int fps) override;
  // Keeps the names and starts the frames; false for an empty list.
  virtual bool StartWithFileList(const std::vector<CString>& files);
  // A frame every `seconds` (0 ... 1000) seconds while running.
  virtual bool SetPictureInterval(int seconds);

  void OnTimer(unsigned int id) override;

  bool IsRunning() const { return m_bRunning.load(); }
  unsigned GetTimerID() const { return m_nTimerID; }
  // The frame timer's interval as last set, in ms.
  unsigned GetFrameInterval() const { return m_nInterval.load(); }
  const std::vector<CString>& GetFileList() const { return m_files; }
  const CIMPictrue& GetPicture() const { return m_Picture; }

 private:
  void StartFrames();
  void SetFrameTimer(unsigned ms);

  CString m_strPath;
  std::vector<CString> m_files;
  CIMPictrue m_Picture;
  std::unique_ptr<GenTimer> m_pTimer;
  unsigned m_nTimerID;
  int m_nFps = 1;
  std::atomic<bool> m_bRunning{false};
  std::atomic<unsigned> m_nInterval{0};
  // Held while a frame is handed over and while the picture is remade.
  std::mutex m_frameLock;
};
