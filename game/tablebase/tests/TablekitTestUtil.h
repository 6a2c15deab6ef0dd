// Shared pieces of the table library's window tests: the working folder set
// to the program folder (the library reads its pictures relative to it),
// renders kept under test-artefacts/tablekit/, windows found among the live
// ones, strips drawn to order.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <string>

#include "platform/ui/KitInternal.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Wnd.h"
#include "testing/common/Artefacts.h"

namespace tablekit_test {

// The folder the build draws the library's pictures into.
inline void EnterProgramFolder() { ASSERT_EQ(::chdir(TABLEKIT_PROGRAM_FOLDER), 0); }

inline QRgb Rgb(QRgb p) { return p & 0xFFFFFF; }
inline QRgb Rgb(COLORREF c, int) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF; }

inline QImage Keep(const QImage& image, const char* name) {
  const std::string path = testing_support::ArtefactPath("tablekit", name);
  if (!path.empty()) image.save(QString::fromStdString(path));
  return image;
}

inline QImage RenderAndKeep(CWnd* wnd, const char* name) { return Keep(plat::ui::RenderToImage(wnd), name); }

// The live window of type T, or null.
template <typename T>
T* FindWindowOf() {
  for (auto& [h, w] : plat::ui::detail::LocalWindows()) {
    (void)h;
    if (auto* t = dynamic_cast<T*>(w)) return t;
  }
  return nullptr;
}

// A strip of five cells of w x h, cell i filled with colours[i], the top-left
// 3 x 3 pixels of every cell magenta. Saved as PNG at `path`.
inline bool WriteStrip(const std::string& path, int w, int h, const QRgb colours[5]) {
  QImage img(w * 5, h, QImage::Format_RGB32);
  for (int i = 0; i < 5; ++i)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.setPixel(i * w + x, y, (x < 3 && y < 3) ? 0xFFFF00FF : colours[i]);
  return img.save(QString::fromStdString(path), "PNG");
}

}  // namespace tablekit_test
