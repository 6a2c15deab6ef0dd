/*
 * Sounds the desktop's alert or, while a recorder lives, stores the beep's type in the newest one.
 * Recorders chain through previous_, so they must be destroyed in reverse order of construction.
 */
#include "platform/ui/Beep.h"

#include <QApplication>

namespace plat::ui {

namespace {
std::mutex gMu;
RecordingBeeper* gRecorder = nullptr;
}  // namespace

RecordingBeeper::RecordingBeeper() {
  std::lock_guard<std::mutex> lock(gMu);
  previous_ = gRecorder;
  gRecorder = this;
}

RecordingBeeper::~RecordingBeeper() {
  std::lock_guard<std::mutex> lock(gMu);
  gRecorder = previous_;
}

std::vector<UINT> RecordingBeeper::Beeps() const {
  std::lock_guard<std::mutex> lock(mu_);
  return beeps_;
}

void RecordingBeeper::Record(UINT type) {
  std::lock_guard<std::mutex> lock(mu_);
  beeps_.push_back(type);
}

}  // namespace plat::ui

BOOL MessageBeep(UINT uType) {
  {
    // Held across Record so that the recorder cannot be destroyed meanwhile; gMu is taken before
    // mu_.
    std::lock_guard<std::mutex> lock(plat::ui::gMu);
    if (plat::ui::gRecorder) {
      plat::ui::gRecorder->Record(uType);
      return TRUE;
    }
  }
  if (QApplication::instance()) QApplication::beep();
  return TRUE;
}
