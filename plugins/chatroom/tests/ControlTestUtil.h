// Renders of the plug-in's control tests: kept under test-artefacts/ in the
// build folder, so a person can look at them.
#pragma once

#include <QDir>
#include <QImage>
#include <string>

#include "platform/ui/Snapshot.h"

namespace sallivo_test {

inline QImage RenderKept(CWnd* wnd, const char* name) {
  QDir().mkpath(QString::fromUtf8(SALLIVO_ARTEFACTS));
  const std::string path = std::string(SALLIVO_ARTEFACTS) + "/" + name + ".png";
  if (!plat::ui::RenderToPng(wnd, path.c_str())) return QImage();
  return QImage(QString::fromStdString(path));
}

inline std::string ArtefactPath(const char* name) { return std::string(SALLIVO_ARTEFACTS) + "/" + name; }

}  // namespace sallivo_test
