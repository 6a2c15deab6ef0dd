// The slide show: the ".bmp" pictures of a folder (or of a list the panel
// gives) sent one after the other as video instead of the camera, each read
// from disk again whenever it is shown and fitted to the device library's
// frame size. Named inside Cinemon's namespace: the chat-room plug-in, loaded
// into the same process, has a still-picture input of the same name.
//
// Made, started, stopped and deleted on the UI thread by its creator; the
// pictures are loaded and delivered on the frame timer's own thread, which
// ends before the object does.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/avdevices/AVIOInputBases.h"
#include "libs/udpchannel/GenTimer.h"
#include "libs/udpchannel/ITimerHandler.h"
#include "platform/ui/String.h"

namespace Cinemon {

class CBitmapVideoInput : public IAVIOVideoInputBase, public ITimerHandler {
 public:
  // The frame timer's thread wakes this often: fine enough for up to ten
  // pictures a second.
  static constexpr int kTimerGranularity = 100;
  // The frame timer's id is the input's id plus this.
  static constexpr unsigned kTimerIdBase = 2000;
  // The longest picture interval, in seconds.
  static constexpr double kMaxInterval = 1000.0;

  // `path`: the folder whose pictures are shown.
  CBitmapVideoInput(CAVIODevManager* manager, const char* path, int type, HWND window);
  ~CBitmapVideoInput() override;

  // Lists the folder's "*.bmp" files (letter case ignored, folders skipped,
  // in name order) and starts showing them; 0 when there is none.
  int InitVideoInput() override;
  // Stops the pictures; 1.
  int DestroyVideoInput() override;
  // `fps` pictures a second from now on (kept for the next start when
  // stopped); 0 or less changes nothing.
  int SetVideoInputFrame(int fps) override;
  // Shows these pictures instead, from the first; false for an empty list.
  virtual bool SetFileList(const std::vector<CString>& files);
  // While running, one picture every `seconds` (0 ... 1000; 0.01 or less is 0).
  virtual bool SetInterval(double seconds);

  void OnTimer(unsigned int id) override;

  bool IsRunning() const { return m_bRunning.load(); }
  unsigned GetTimerID() const { return m_nTimerID; }
  // The frame timer's interval as last set, in ms.
  unsigned GetFrameInterval() const { return m_nInterval.load(); }
  std::vector<CString> GetFileList() const;

 protected:
  // Hands one fitted picture to the device manager.
  virtual void DeliverFrame(char* frame, int length);

 private:
  void StartShow();
  void SetFrameTimer(unsigned ms);
  void ShowPicture(const CString& path);

  CString m_strFolder;
  // The list and the next index; the timer thread reads them.
  mutable std::mutex m_listLock;
  std::vector<CString> m_files;
  size_t m_nNext = 0;
  std::unique_ptr<GenTimer> m_pTimer;
  unsigned m_nTimerID;
  int m_nFps = 1;
  std::atomic<bool> m_bRunning{false};
  std::atomic<unsigned> m_nInterval{0};
};

}  // namespace Cinemon
