/*
 * Draws a player's figure from three stacked pictures whose numbers stand in the player record.
 * The numbers become file paths, and each path is looked up in a cache that loads the image on
 * first use. LoadPlayerShow fills that cache ahead of time; DrawPlayerShow works without it but
 * then loads while painting. A mutex guards the cache, not the clip style.
 */
#include "include/tavolex/PlayerShow.h"

#include <QImage>
#include <QPainter>
#include <cstring>

#include "platform/sys/Path.h"

namespace tavolex {

namespace {
// Reads little-endian byte by byte, so neither alignment nor the machine's byte order matters: 01
// 02 00 00 gives 513.
uint32_t U32At(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
}  // namespace

// The record must reach at least 12 bytes past kPlayerShowOffset; null gives default numbers.
PlayerShowNumbers PlayerShowNumbersOf(const void* record) {
  PlayerShowNumbers n;
  if (!record) return n;
  const auto* p = static_cast<const unsigned char*>(record) + kPlayerShowOffset;
  n.background = U32At(p);
  n.cloth = U32At(p + 4);
  n.front = U32At(p + 8);
  return n;
}

std::string PlayerShowPicturePath(const char* layer, uint32_t number) {
  return std::string("Share/image/Show/") + layer + "/" + std::to_string(number) + ".png";
}

}  // namespace tavolex

namespace {

// The three layers of a record, bottom first.
struct Layers {
  std::string path[3];
};

Layers LayersOf(const void* record) {
  const tavolex::PlayerShowNumbers n = tavolex::PlayerShowNumbersOf(record);
  return {{tavolex::PlayerShowPicturePath("Bk", n.background), tavolex::PlayerShowPicturePath("Cloth", n.cloth),
           tavolex::PlayerShowPicturePath("Fr", n.front)}};
}

}  // namespace

CPlayerShow::CPlayerShow() = default;
CPlayerShow::~CPlayerShow() = default;

// Images still held by a running draw survive the clearing through their shared pointers.
void CPlayerShow::Initialize() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_pictures.clear();
}

// The lock is held during loading, so two threads do not load the same file twice. Failures are
// not remembered, and a file that appears later is found on the next call.
std::shared_ptr<const QImage> CPlayerShow::Picture(const std::string& path) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_pictures.find(path);
  if (it != m_pictures.end()) return it->second;
  std::string native;
  if (!plat::NativePath(path, native)) return nullptr;
  auto image = std::make_shared<QImage>();
  if (!image->load(QString::fromStdString(native)) || image->isNull()) return nullptr;
  std::shared_ptr<const QImage> kept = std::move(image);
  m_pictures.emplace(path, kept);
  return kept;
}

BOOL CPlayerShow::LoadPlayerShow(const void* record) {
  if (!record) return FALSE;
  BOOL any = FALSE;
  // Does not stop at the first success, because each layer should end up in the cache.
  for (const std::string& path : LayersOf(record).path) {
    if (Picture(path)) any = TRUE;
  }
  return any;
}

void CPlayerShow::SetClipRect(int style) { m_clipStyle = style; }

BOOL CPlayerShow::DrawPlayerShow(CDC* pDC, const CRect& rect, const void* record) {
  if (!pDC || !record || rect.Width() <= 0 || rect.Height() <= 0) return FALSE;
  QPainter* painter = pDC->Painter();
  if (!painter) return FALSE;
  const QRect target(rect.left, rect.top, rect.Width(), rect.Height());
  BOOL drawn = FALSE;
  // Saved and restored so the clip and render hint do not stay on the caller's painter.
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (m_clipStyle == 1) painter->setClipRect(target, Qt::IntersectClip);
  for (const std::string& path : LayersOf(record).path) {
    const std::shared_ptr<const QImage> image = Picture(path);
    // A missing layer is skipped; the rest are still drawn and the result is TRUE.
    if (!image) continue;
    // With other clip styles the picture is stretched to the rectangle, whatever its proportions.
    QRect place = target;
    if (m_clipStyle == 1) {
      // The whole rectangle is covered at the picture's proportions; what
      // sticks out is cut off.
      QSize size = image->size().scaled(target.size(), Qt::KeepAspectRatioByExpanding);
      // A 50 x 100 picture in a 100 x 100 target grows to 100 x 200; centred, it loses 50 pixels
      // at the top and at the bottom.
      place = QRect(QPoint(0, 0), size);
      place.moveCenter(target.center());
    }
    painter->drawImage(place, *image);
    drawn = TRUE;
  }
  painter->restore();
  return drawn;
}
