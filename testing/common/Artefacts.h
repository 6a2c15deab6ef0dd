// Where tests leave files for people to look at (renders of windows, recorded
// sounds): test-artefacts/<area>/ under the build folder. Test programs are
// built into the build folder's bin/, so the folder is found from the running
// program. The folder is created on demand and kept after the run.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <string>

namespace testing_support {

// The build folder's test-artefacts/<area>/ (created); empty when it cannot be.
inline std::string ArtefactFolder(const std::string& area) {
  QDir dir(QCoreApplication::applicationDirPath());
  dir.cdUp();
  const QString path = dir.absoluteFilePath(QStringLiteral("test-artefacts/") + QString::fromStdString(area));
  if (!QDir().mkpath(path)) return std::string();
  return path.toStdString();
}

// The path of `file` in that folder (UTF-8, as the file system has it).
inline std::string ArtefactPath(const std::string& area, const std::string& file) {
  const std::string folder = ArtefactFolder(area);
  return folder.empty() ? std::string() : folder + "/" + file;
}

}  // namespace testing_support
