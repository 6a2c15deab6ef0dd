// The application's pictures loaded once at start-up: its icon, the emoticon
// strip, the three gift groups ("face\Gift\giftfirst.bmp", "giftSecond.bmp",
// "giftthird.bmp": strips of 32 x 60 pictures on a transparent teal) and the
// main window's two small lists. The application object owns one
// CAppImageLists; filled on the UI thread at start-up, read-only afterwards,
// freed with it.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "platform/ui/Gdi.h"
#include "platform/wintypes.h"

// Resource numbers of the program's own pictures.
constexpr UINT IDR_MAINFRAME_ICON = 128;
constexpr UINT IDB_EMOTIONS = 1375;
constexpr UINT IDI_SMALL_FIRST = 521;
constexpr UINT IDI_SMALL_SECOND = 584;
constexpr UINT IDB_SMALL_STRIP = 1284;

// The colour that is transparent in the emoticon and gift strips.
constexpr COLORREF GIFT_MASK_COLOR = RGB(0, 128, 128);

// A list of same-sized pictures cut from strips, each with its transparency;
// the part of an image list the client's readers use.
class CAppImageList {
 public:
  CAppImageList() = default;
  virtual ~CAppImageList() = default;

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  bool IsCreated() const { return m_created; }
  // Cuts `strip` into pictures of the list's width from the left (a strip
  // narrower than one picture adds nothing); pixels of `mask` become
  // transparent. Returns the index of the first added picture, -1 for none.
  int Add(const QImage& strip, COLORREF mask);
  // One icon picture, scaled to the list's size; -1 for a null icon.
  int Add(HICON icon);
  int GetImageCount() const { return static_cast<int>(m_images.size()); }
  QImage GetImage(int index) const;
  int Width() const { return m_cx; }
  int Height() const { return m_cy; }

 private:
  bool m_created = false;
  int m_cx = 0;
  int m_cy = 0;
  std::vector<QImage> m_images;
};

class CAppImageLists {
 public:
  // `programPath` is the program folder text ending with a backslash.
  explicit CAppImageLists(std::string programPath) : m_strPath(std::move(programPath)) {}
  virtual ~CAppImageLists();
  CAppImageLists(const CAppImageLists&) = delete;
  CAppImageLists& operator=(const CAppImageLists&) = delete;

  // FALSE as soon as a gift picture file is missing (the later lists are then
  // not created); a file that is not a picture leaves its list empty.
  BOOL LoadImageLists();

  // kind 1: first group, 2: second, any other: third.
  CAppImageList* GetGiftImageList(int kind);
  CAppImageList* GetEmotionImageList() { return &m_emotionImageList; }

  HICON m_hAppIcon = nullptr;
  CAppImageList m_emotionImageList;
  CAppImageList m_firstGiftImages;
  CAppImageList m_secondGiftImages;
  CAppImageList m_thirdGiftImages;
  CAppImageList m_smallIconList;
  CAppImageList m_smallBitmapList;

 private:
  std::string m_strPath;
};
