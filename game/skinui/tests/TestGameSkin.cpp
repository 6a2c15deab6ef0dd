// A game module for the message box's tests: it exports the two functions the
// box asks a game for, with frame pieces of plain colours, and a set-up
// function the test calls (on the same loaded module) to choose a piece that
// fails, the skin folder it reports, or a folder that fills the whole buffer.
#include <QImage>
#include <cstring>
#include <string>

#include "platform/ui/Gdi.h"

namespace {
int g_failPiece = 0;
std::string g_folder;
bool g_fillWhole = false;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void TestGameSkinSetup(int failPiece, const char* folder, int fillWhole) {
  g_failPiece = failPiece;
  g_folder = folder ? folder : "";
  g_fillWhole = fillWhole != 0;
}

// Pieces 1-3 (the top) are red and 28 high, the others grey-blue.
__attribute__((visibility("default"))) bool LoadMessageBitmap(CBitmap* bitmap, int piece) {
  if (!bitmap || piece == g_failPiece) return false;
  const bool top = piece >= 1 && piece <= 3;
  QImage img(piece == 2 || piece == 6 || piece == 9 ? 8 : 6, top ? 28 : (piece == 4 || piece == 8 || piece == 9 ? 8 : 6),
             QImage::Format_RGB32);
  img.fill(top ? QColor(200, 30, 30) : QColor(90, 100, 140));
  return bitmap->Attach(plat::ui::BitmapFromImage(img)) != FALSE;
}

__attribute__((visibility("default"))) void GetFilePath(char* buffer) {
  if (g_fillWhole) {
    std::memset(buffer, 'a', 1024);
    return;
  }
  std::strcpy(buffer, g_folder.c_str());
}
}
