#include "game/tablebase/AVShow.h"

#include <cstring>
#include <vector>

#include "libs/avdevices/PhotoFile.h"
#include "platform/core/Tick.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dib.h"
#include "platform/ui/Snapshot.h"

namespace tablekit {

CString PhotoFolder() { return CString((plat::DataRoot() + "/Photos\\").c_str()); }

std::string PhotoNamePart(const std::string& name) { return avphoto::NamePart(name); }

CString SavePhoto(const QImage& shown, const CString& dir, const std::string& playerName) {
  return avphoto::Save(shown, dir, playerName);
}

}  // namespace tablekit

CAVShow::CAVShow() : m_strPhotoDir(tablekit::PhotoFolder()) {}

void CAVShow::OnPaint() {
  CPaintDC dc(this);
  if (!m_pPlayerShow || !m_pPlayer) return;
  CRect rc;
  GetClientRect(&rc);
  // A player's seat stays in sight while no video comes and he wears no
  // picture yet: a dark well with a rim, where his picture then lies.
  dc.FillSolidRect(&rc, kAVShowWell);
  {
    std::unique_lock<std::recursive_mutex> lock;
    if (m_pShowLock) lock = std::unique_lock<std::recursive_mutex>(*m_pShowLock);
    m_pPlayerShow->SetClipRect(1);
    m_pPlayerShow->DrawPlayerShow(&dc, rc, m_pPlayer->m_UserInfo);
  }
  dc.Draw3dRect(&rc, kAVShowRim, kAVShowRim);
}

CString CAVShow::CapturePhoto() {
  if (!GetSafeHwnd()) return CString("拍照失败。");
  const QImage shown = plat::ui::RenderToImage(this);
  if (shown.isNull()) return CString("拍照失败。");
  return tablekit::SavePhoto(shown, m_strPhotoDir, m_pPlayer ? m_pPlayer->GetPlayerName() : std::string("未知"));
}
