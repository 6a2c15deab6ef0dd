// The video frame of one player at the table: the engine paints his video
// into it; between video pictures, and whenever the window repaints, it shows
// the player's show picture through the window's picture painter. It can take
// a photo of what it shows into the "Photos" folder.
//
// UI thread, except that the painter it shares with the game window is also
// used by the engine's painting threads: every use of it here takes the lock
// the owner hands over. The owner (the game window or a seat panel) owns the
// frame and sets the painter, the player and the lock.
#pragma once

#include <QImage>
#include <mutex>
#include <string>

#include "include/tavolex/GamePlayerInfo.h"
#include "include/tavolex/PlayerShow.h"
#include "platform/ui/Controls.h"

// The seat's own look under the player's picture: its well and its rim.
constexpr COLORREF kAVShowWell = RGB(16, 16, 24);
constexpr COLORREF kAVShowRim = RGB(120, 150, 190);

class CAVShow : public CStatic {
 public:
  CAVShow();

  CPlayerShow* m_pPlayerShow = nullptr;
  CGamePlayerInfo* m_pPlayer = nullptr;
  CString m_strPhotoDir;
  // Held around every use of m_pPlayerShow; null: no other thread uses it.
  std::recursive_mutex* m_pShowLock = nullptr;

  // A photo of the frame as shown now, named after the player; the text to
  // show the player.
  CString CapturePhoto();

 protected:
  void OnPaint() override;
};

namespace tablekit {

// The folder photos go to: "Photos\" under the folder the suite writes in.
CString PhotoFolder();

// A player's name as a part of a file name: path separators, ".." and control
// characters become "_", so the photo stays inside its folder. Double-byte
// characters are kept whole.
std::string PhotoNamePart(const std::string& name);

// Writes `image` as a 32-bit bitmap file "<dir><name>【<name>】<tick>.png",
// creating the folder when the first attempt fails; the result text for the
// player ("拍照成功..." or "创建文件失败...").
CString SavePhoto(const QImage& image, const CString& dir, const std::string& playerName);

}  // namespace tablekit
