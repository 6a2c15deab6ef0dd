/*
 * Paints a player's show picture into a chat frame and turns what the frame shows into a photo.
 * Painting uses a painter, a player record and a lock lent by the owner. Capturing renders the
 * window, lays the held video picture on top and hands the image to the avphoto functions for
 * naming and writing.
 */
#include "game/lobby/AVShow.h"

#include <QPainter>
#include <cstring>
#include <vector>

#include "libs/avdevices/PhotoFile.h"
#include "platform/core/Tick.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dib.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowPicture.h"

namespace lobbyav {

CString PhotoFolder() { return CString((plat::DataRoot() + "/Photos\\").c_str()); }

std::string PhotoNamePart(const std::string& name) { return avphoto::NamePart(name); }

CString SavePhoto(const QImage& shown, const CString& dir, const std::string& playerName) {
  return avphoto::Save(shown, dir, playerName);
}

}  // namespace lobbyav

CAVShow::CAVShow() : m_strPhotoDir(lobbyav::PhotoFolder()) {}

void CAVShow::OnPaint() {
  CPaintDC dc(this);
  std::unique_lock<std::recursive_mutex> lock;
  // Taken before the null test, so both pointers are tested and used under one hold.
  if (m_pShowLock) lock = std::unique_lock<std::recursive_mutex>(*m_pShowLock);
  if (!m_pPlayerShow || !m_pPlayer) return;
  CRect rc;
  GetClientRect(&rc);
  m_pPlayerShow->SetClipRect(1);
  m_pPlayerShow->DrawPlayerShow(&dc, rc, m_pPlayer);
}

CString CAVShow::CapturePhoto(const std::string& playerName) {
  if (!GetSafeHwnd()) return CString("拍照失败。");
  QImage shown = plat::ui::RenderToImage(this);
  if (shown.isNull()) return CString("拍照失败。");
  // The engine's latest picture lies over the frame's own painting.
  const QImage video = plat::ui::HeldWindowPicture(GetSafeHwnd());
  if (!video.isNull()) {
    // QPainter cannot draw on indexed images, hence the conversion.
    shown = shown.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&shown);
    painter.drawImage(QPoint(0, 0), video);
  }
  return lobbyav::SavePhoto(shown, m_strPhotoDir, playerName);
}
