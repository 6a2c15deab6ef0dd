// The application's pictures loaded once at start-up: its icon, the emoticon
// strip, the three gift groups ("face\Gift\giftfirst.bmp", "giftSecond.bmp",
// "giftthird.bmp": strips of 32 x 60 pictures on a transparent teal) and the
// main window's two small lists. The application object owns one
// CAppImageLists; filled on the UI thread at start-up, read-only afterwards,
// freed with it.
#pragma once

#include <string>

#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"
#include "platform/wintypes.h"

// Resource numbers of the program's own pictures.
constexpr UINT IDR_MAINFRAME_ICON = 128;
constexpr UINT IDB_EMOTIONS = 1375;
constexpr UINT IDI_SMALL_FIRST = 521;
constexpr UINT IDI_SMALL_SECOND = 584;
constexpr UINT IDB_SMALL_STRIP = 1284;

// The colour that is transparent in the emoticon and gift strips.
constexpr COLORREF GIFT_MASK_COLOR = RGB(0, 128, 128);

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
  CImageList* GetGiftImageList(int kind);
  CImageList* GetEmotionImageList() { return &m_emotionImageList; }

  HICON m_hAppIcon = nullptr;
  CImageList m_emotionImageList;
  CImageList m_firstGiftImages;
  CImageList m_secondGiftImages;
  CImageList m_thirdGiftImages;
  CImageList m_smallIconList;
  CImageList m_smallBitmapList;

 private:
  std::string m_strPath;
};
