// The player's figure ("show"): three pictures laid over each other, the
// background, the clothes and the front picture, each chosen by a number of
// the player's record. The pictures are "Share/image/Show/Bk/N.png",
// "Share/image/Show/Cloth/N.png" and "Share/image/Show/Fr/N.png", looked for
// under the data root first, then in the program folder; a missing picture
// leaves its layer out.
//
// A renderer keeps the pictures it has loaded until Initialize. The lobby's
// main window owns one and lends it to the desk views; a game window owns one
// for its seats. Its picture cache is guarded, so the audio/video engine may
// draw from its own threads while the window's thread draws too.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ui/Dc.h"
#include "platform/ui/Geometry.h"
#include "platform/wintypes.h"

class QImage;

namespace tavolex {
// Offset of the three figure numbers (u32 each, little-endian: background,
// clothes, front) in the player record's memory form.
constexpr int kPlayerShowOffset = 42;
// The record must hold the three numbers.
constexpr int kPlayerShowRecordBytes = kPlayerShowOffset + 12;

struct PlayerShowNumbers {
  uint32_t background = 0;
  uint32_t cloth = 0;
  uint32_t front = 0;
};
// The three numbers of a player record (memory form, 107 bytes).
PlayerShowNumbers PlayerShowNumbersOf(const void* record);
// The picture of a layer ("Bk", "Cloth", "Fr") and number, in the form the
// show-picture updater puts it in place: "Share/image/Show/Bk/5.png".
std::string PlayerShowPicturePath(const char* layer, uint32_t number);
}  // namespace tavolex

class CPlayerShow {
 public:
  CPlayerShow();
  ~CPlayerShow();
  CPlayerShow(const CPlayerShow&) = delete;
  CPlayerShow& operator=(const CPlayerShow&) = delete;

  // Forgets every picture loaded so far (a picture put in place since is
  // read afresh).
  void Initialize();
  // Loads the pictures the record (memory form) wears that are not loaded
  // yet; FALSE for a null record or when none of its three pictures exists.
  BOOL LoadPlayerShow(const void* record);
  // How DrawPlayerShow fits the figure: 0 stretches it over the rectangle,
  // 1 keeps its proportions, centred in the rectangle and cut to it.
  void SetClipRect(int style);
  int GetClipRect() const { return m_clipStyle; }
  // Draws the record's figure into `rect`, background first; loads what is
  // missing. FALSE when nothing was drawn.
  BOOL DrawPlayerShow(CDC* pDC, const CRect& rect, const void* record);

 private:
  // The picture of `path`, loaded when needed; null when there is none.
  std::shared_ptr<const QImage> Picture(const std::string& path);

  std::mutex m_lock;
  // Loaded pictures by their path; missing ones are not remembered, so a
  // picture that arrives later is found.
  std::map<std::string, std::shared_ptr<const QImage>> m_pictures;
  int m_clipStyle = 0;
};
