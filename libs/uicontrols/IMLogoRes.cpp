/*
 * Loads the stock face pictures of users and rooms from the program folder into pairs of image
 * lists, 32x32 and 16x16, and into separate picture arrays for direct drawing. Init sets the
 * folder and mask colour first, because the loading after it reads both. Large faces are read from
 * disk on each draw, while the user's own custom face is kept in a two-picture cache tagged with
 * its version. All of this is static state shared by the callers, without a lock.
 */
#include "libs/uicontrols/IMLogoRes.h"

#include <sys/stat.h>

#include <QImageReader>
#include <cstdio>

#include "platform/sys/Path.h"

std::string CIMLogoRes::m_szFacePath;
COLORREF CIMLogoRes::m_crBackColor = CIMLogoRes::kDefaultBackColor;
CImageList CIMLogoRes::m_largeImageList;
CImageList CIMLogoRes::m_smallImageList;
ATL::CImage CIMLogoRes::m_LogoPicArray[CIMLogoRes::kLogoPictures];
ATL::CImage CIMLogoRes::m_LogoOutArray[CIMLogoRes::kLogoPictures];
CImageList CIMLogoRes::m_largeRoomList;
CImageList CIMLogoRes::m_smallRoomList;
ATL::CImage CIMLogoRes::m_RoomPicArray[5];
CImageList CIMLogoRes::m_LargetenRoomList;
CImageList CIMLogoRes::m_smalltenRoomList;
ATL::CImage CIMLogoRes::m_tenRoomPicArray[4];
ATL::CImage CIMLogoRes::m_MatchPic;
ATL::CImage CIMLogoRes::m_LostPic;
ATL::CImage CIMLogoRes::m_MyFace[2];
Customface CIMLogoRes::m_nMyCustomVer;

namespace {

// Emptying the list first lets Init run again without images of an earlier run staying in front of
// the new ones.
void MakeList(CImageList& list, int size, int initial, int grow) {
  list.DeleteImageList();
  list.Create(size, size, ILC_COLORDDB | ILC_MASK, initial, grow);
}

}  // namespace

// A directory of that name does not count, nor does a path that NativePath cannot convert.
bool CIMLogoRes::FileExists(const std::string& path) {
  std::string native;
  struct stat st {};
  return plat::NativePath(path, native) && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Both lists get their image in the same call, so one picture has the same position in each as
// long as they are filled together. A file that cannot be decoded adds nothing to either.
bool CIMLogoRes::AddPicture(const std::string& file, COLORREF mask, CImageList& large, CImageList& small) {
  std::string native;
  if (!plat::NativePath(file, native)) return false;
  QImageReader reader(QString::fromUtf8(native.c_str()));
  const QImage image = reader.read();
  if (image.isNull()) return false;
  CBitmap loaded;
  loaded.Attach(plat::ui::BitmapFromImage(image));
  // The small list takes a 16x16 copy of the picture.
  CBitmap copy;
  copy.CreateBitmap(16, 16, 1, 32, nullptr);
  {
    // Both bitmaps are selected out again before the lists take them, since an image list cannot
    // add a bitmap that is still selected into a device context.
    CDC from, to;
    from.CreateCompatibleDC(nullptr);
    to.CreateCompatibleDC(nullptr);
    CBitmap* oldFrom = from.SelectObject(&loaded);
    CBitmap* oldTo = to.SelectObject(&copy);
    const CSize size = loaded.GetSize();
    to.StretchBlt(0, 0, 16, 16, &from, 0, 0, size.cx, size.cy, SRCCOPY);
    from.SelectObject(oldFrom);
    to.SelectObject(oldTo);
  }
  large.Add(&loaded, mask);
  small.Add(&copy, mask);
  return true;
}

void CIMLogoRes::AddStockFaces(const std::string& folder, COLORREF mask, CImageList& large, CImageList& small,
                               ATL::CImage* normal, ATL::CImage* grey) {
  char name[48];
  // The variant is the outer loop, so all faces of one variant lie together. If the lists start
  // empty and each file adds one image, face f of variant v sits at (v - 1) * 84 + f - 1: face 3
  // of variant 2 is image 86.
  for (int v = 1; v <= kVariantCount; ++v) {
    for (int f = 1; f <= kFaceCount; ++f) {
      std::snprintf(name, sizeof name, "face\\small\\%d-%d.bmp", f, v);
      const std::string file = folder + name;
      AddPicture(file, mask, large, small);
      // The arrays count from 0, so face 1 is element 0. They need room for at least kFaceCount
      // pictures.
      if (v == 1 && normal) normal[f - 1].Load(file.c_str());
      if (v == 2 && grey) grey[f - 1].Load(file.c_str());
    }
  }
}

bool CIMLogoRes::Init(LPCTSTR facePath, COLORREF backColor) {
  m_szFacePath = facePath ? facePath : "";
  m_crBackColor = backColor;
  MakeList(m_largeImageList, 32, kFaceCount * kVariantCount, 0);
  MakeList(m_smallImageList, 16, kFaceCount * kVariantCount, 0);
  AddStockFaces(m_szFacePath, m_crBackColor, m_largeImageList, m_smallImageList, m_LogoPicArray, m_LogoOutArray);

  char name[48];
  MakeList(m_largeRoomList, 32, 5, 0);
  MakeList(m_smallRoomList, 16, 5, 0);
  for (int n = 1; n <= 5; ++n) {
    std::snprintf(name, sizeof name, "face\\small\\Room-%d.bmp", n);
    AddPicture(m_szFacePath + name, m_crBackColor, m_largeRoomList, m_smallRoomList);
    if (n == 1) m_RoomPicArray[1].Load((m_szFacePath + name).c_str());
  }
  MakeList(m_LargetenRoomList, 32, 5, 0);
  MakeList(m_smalltenRoomList, 16, 5, 0);
  for (int n = 1; n <= 4; ++n) {
    std::snprintf(name, sizeof name, "face\\small\\tenroom-%d.bmp", n);
    AddPicture(m_szFacePath + name, m_crBackColor, m_LargetenRoomList, m_smalltenRoomList);
    if (n == 1) m_tenRoomPicArray[1].Load((m_szFacePath + name).c_str());
  }
  m_MatchPic.Load((m_szFacePath + "pic\\match.bmp").c_str());
  m_LostPic.Load((m_szFacePath + "pic\\lost.bmp").c_str());
  return true;
}

bool CIMLogoRes::UnInit() {
  m_szFacePath.clear();
  return true;
}

void CIMLogoRes::ForgetMyCustomImage() {
  m_MyFace[0].Destroy();
  m_MyFace[1].Destroy();
  m_nMyCustomVer = Customface();
}

// The remainder keeps any index inside the array: 142 gives picture 0 and 150 gives picture 8.
// AddStockFaces fills only places 0 to 83.
ATL::CImage* CIMLogoRes::GetLogoImage(unsigned index, bool grey) {
  return grey ? &m_LogoOutArray[index % kLogoPictures] : &m_LogoPicArray[index % kLogoPictures];
}

void CIMLogoRes::DrawLargeBackLogo(unsigned index, CDC* pDC, const CRect& rect) {
  ATL::CImage picture;
  // Adding 1ull widens the sum, so the largest unsigned index does not wrap to 0. Index 0 reads
  // 1.bmp.
  if (!pDC || !picture.Load((m_szFacePath + "face\\large\\" + std::to_string(index + 1ull) + ".bmp").c_str())) {
    return;
  }
  HDC src = picture.GetDC();
  if (picture.HasAlphaChannel()) {
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    pDC->AlphaBlend(rect.left, rect.top, rect.Width(), rect.Height(), CDC::FromHandle(src), 0, 0,
                    picture.GetWidth(), picture.GetHeight(), blend);
  } else {
    pDC->StretchBlt(rect.left, rect.top, rect.Width(), rect.Height(), CDC::FromHandle(src), 0, 0,
                    picture.GetWidth(), picture.GetHeight(), SRCCOPY);
  }
  picture.ReleaseDC();
}

ATL::CImage* CIMLogoRes::GetMyCustomImage(DWORD uin, Customface face, unsigned index, int state) {
  ATL::CImage* stock = GetLogoImage(index, state == 1);
  if (!face.hasCustomFace()) return stock;
  const bool cached = !m_MyFace[0].IsNull() && !m_MyFace[1].IsNull();
  // Both pictures must be present besides a matching version, so a load that failed halfway is
  // tried again on the next call.
  if (face.sameVersion(m_nMyCustomVer) && cached) {
    if (state == 0) return &m_MyFace[0];
    if (state == 1) return &m_MyFace[1];
    return &m_LogoPicArray[index % kLogoPictures];
  }
  m_nMyCustomVer = face;
  m_MyFace[0].Destroy();
  m_MyFace[1].Destroy();
  const std::string id = std::to_string(uin);
  // The account's own faces live in its folder under the data root, where
  // the profile page and the downloader write them; the program folder holds
  // only the stock faces.
  const std::string stem = plat::DataRoot() + "/" + id + "/visagio/" + face.fileStem(uin);
  const std::string small = stem + "S.bmp";
  const std::string grey = stem + "SG.bmp";
  // The && chain stops at the first file that is missing or does not load, and the caller then
  // gets the stock face.
  if (FileExists(small) && m_MyFace[0].Load(small.c_str()) && FileExists(grey) && m_MyFace[1].Load(grey.c_str())) {
    return state != 0 ? &m_MyFace[1] : &m_MyFace[0];
  }
  return stock;
}
