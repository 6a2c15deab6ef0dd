// The video frame of one chat partner (or of the user) in the friend chat
// window: the engine paints the video into it; between video pictures, and
// whenever the window repaints, it shows the player's show picture through the
// painter the chat window lends it. It can take a photo of what it shows into
// the "Photos" folder under the data root.
//
// UI thread. The painter is also used by the engine's painting threads: every
// use of it here takes the lock the owner hands over. The chat window owns the
// frame and sets the painter, the player record and the lock.
#pragma once

#include <QImage>
#include <mutex>
#include <string>

#include "game/lobby/PlayerRecords.h"
#include "include/tavolex/PlayerShow.h"
#include "platform/ui/Controls.h"

class CAVShow : public CStatic {
 public:
  CAVShow();

  CPlayerShow* m_pPlayerShow = nullptr;
  const user_full_info* m_pPlayer = nullptr;
  // "<data root>/Photos\".
  CString m_strPhotoDir;
  // Held around every use of m_pPlayerShow and m_pPlayer; null: no other
  // thread uses them.
  std::recursive_mutex* m_pShowLock = nullptr;

  // A photo of the frame as shown now, engine picture included, named after
  // `playerName`; the text to show the user.
  CString CapturePhoto(const std::string& playerName);

 protected:
  void OnPaint() override;
};

namespace lobbyav {

// "<data root>/Photos\".
CString PhotoFolder();

// A name as a part of a file name: path separators, drive colons, control
// characters and runs of dots of two or more become "_", so a photo stays
// inside its folder. Double-byte characters are kept whole.
std::string PhotoNamePart(const std::string& name);

// Writes `shown` as a 32-bit bitmap file "<dir>【<name>】<tick>.png", creating
// the folder (one level) when the first attempt fails; the result text
// ("拍照成功..." or "创建文件失败...").
CString SavePhoto(const QImage& shown, const CString& dir, const std::string& playerName);

}  // namespace lobbyav
