// Photographs of the desktop: the primary screen's pixels as they are now,
// for screenshots (CDC::CreateDC("DISPLAY") copies from one). Tests and
// machines without a screen inject a frame source that stands for the
// desktop behind the windows; the kit's own visible top-level windows are
// then drawn over it where they stand, top-most ones last, so a full-screen
// top-most window covers everything. UI thread.
#pragma once

#include <QImage>
#include <QSize>
#include <functional>

namespace plat::ui {

// Returns the desktop behind the windows; its size is the screen's.
using DesktopSource = std::function<QImage()>;

// Null: the real primary screen again.
void SetDesktopSource(DesktopSource source);
// The primary screen with the windows on it; null when there is no screen.
QImage GrabDesktop();
// The size of the primary screen (of the injected source when there is one).
QSize DesktopSize();

// Installs a source for its lifetime (tests).
class ScopedDesktopSource {
 public:
  explicit ScopedDesktopSource(DesktopSource source);
  ~ScopedDesktopSource();
  ScopedDesktopSource(const ScopedDesktopSource&) = delete;
  ScopedDesktopSource& operator=(const ScopedDesktopSource&) = delete;

 private:
  DesktopSource previous_;
};

}  // namespace plat::ui
