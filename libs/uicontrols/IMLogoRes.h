// The stock face pictures of users and rooms (files under the program
// folder) in image lists and picture arrays, and the own user's custom face.
// Static records, constructed when Widgetry is loaded; the client fills them
// at start-up. UI thread only.
#pragma once

#include <string>

#include "client/core/Customface.h"
#include "libs/uicontrols/AtlImage.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ListViews.h"
#include "platform/wintypes.h"

class CIMLogoRes {
 public:
  static constexpr int kFaceCount = 84;     // stock faces 1 to 84
  static constexpr int kVariantCount = 3;   // normal, grey, third variant
  static constexpr int kLogoPictures = 142;
  static constexpr COLORREF kDefaultBackColor = RGB(215, 232, 247);

  CIMLogoRes() = default;
  CIMLogoRes(const CIMLogoRes&) {}
  CIMLogoRes& operator=(const CIMLogoRes&) { return *this; }
  virtual ~CIMLogoRes() = default;

  // `facePath` ends with a path separator; the stock pictures lie under it.
  static bool Init(LPCTSTR facePath, COLORREF backColor);
  static bool UnInit();
  static COLORREF GetBackColor() { return m_crBackColor; }
  static ATL::CImage* GetMatchImage() { return &m_MatchPic; }
  static ATL::CImage* GetLogoImage(unsigned index, bool grey);
  // Draws "face\large\<index+1>.bmp" stretched into the rectangle when it loads.
  static void DrawLargeBackLogo(unsigned index, CDC* pDC, const CRect& rect);
  // The own user's custom face (state 0 normal, 1 grey) when both of its
  // files load, else the stock face `index`.
  static ATL::CImage* GetMyCustomImage(DWORD uin, Customface face, unsigned index, int state);
  // Drops the own custom face read so far: the next GetMyCustomImage reads
  // its files again (they have just been downloaded anew).
  static void ForgetMyCustomImage();

  // Adds the 252 stock faces from `folder` to two lists (32x32 and 16x16),
  // and, when `normal`/`grey` are given, fills them with variants 1 and 2.
  static void AddStockFaces(const std::string& folder, COLORREF mask, CImageList& large, CImageList& small,
                            ATL::CImage* normal = nullptr, ATL::CImage* grey = nullptr);
  // Adds one picture file to both lists; false when it does not load.
  static bool AddPicture(const std::string& file, COLORREF mask, CImageList& large, CImageList& small);
  static bool FileExists(const std::string& path);

  static std::string m_szFacePath;
  static COLORREF m_crBackColor;
  static CImageList m_largeImageList;
  static CImageList m_smallImageList;
  static ATL::CImage m_LogoPicArray[kLogoPictures];
  static ATL::CImage m_LogoOutArray[kLogoPictures];
  static CImageList m_largeRoomList;
  static CImageList m_smallRoomList;
  static ATL::CImage m_RoomPicArray[5];
  static CImageList m_LargetenRoomList;
  static CImageList m_smalltenRoomList;
  static ATL::CImage m_tenRoomPicArray[4];
  static ATL::CImage m_MatchPic;
  static ATL::CImage m_LostPic;
  static ATL::CImage m_MyFace[2];  // small and grey
  static Customface m_nMyCustomVer;
};
