// MessageBeep: the desktop's alert sound, through a seam that tests record.
// Any thread.
#pragma once

#include <mutex>
#include <vector>

#include "platform/wintypes.h"

// Sounds the alert of that type (MB_ICONEXCLAMATION ...); TRUE.
BOOL MessageBeep(UINT uType);

namespace plat::ui {

// Records every beep for its lifetime instead of sounding it.
class RecordingBeeper {
 public:
  RecordingBeeper();
  ~RecordingBeeper();
  RecordingBeeper(const RecordingBeeper&) = delete;
  RecordingBeeper& operator=(const RecordingBeeper&) = delete;
  std::vector<UINT> Beeps() const;
  void Record(UINT type);

 private:
  mutable std::mutex mu_;
  std::vector<UINT> beeps_;
  RecordingBeeper* previous_ = nullptr;
};

}  // namespace plat::ui
