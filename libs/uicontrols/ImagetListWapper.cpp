#include "libs/uicontrols/ImagetListWapper.h"

#include "libs/uicontrols/IMLogoRes.h"
#include "platform/sys/Path.h"

namespace {

constexpr int kCapacity = 255;
constexpr int kGrow = 3;

// The program folder, where the stock faces are given, as the start of a
// path the file layer reads back.
std::string ProgramFolderPrefix() { return plat::ProgramFolder() + "/"; }

}  // namespace

CImagetListWapper::CImagetListWapper() {
  m_largeList.Create(32, 32, ILC_COLORDDB | ILC_MASK, kCapacity, kGrow);
  m_smallList.Create(16, 16, ILC_COLORDDB | ILC_MASK, kCapacity, kGrow);
}

CImagetListWapper::~CImagetListWapper() {
  m_largeList.DeleteImageList();
  m_smallList.DeleteImageList();
}

// Custom faces are what the suite writes (the profile page and the face
// download save them in the account folder), so they live under the data root.
void CImagetListWapper::SetCustomFaceDir(DWORD uin) {
  m_szCustomFaceDir = plat::DataRoot() + "/" + std::to_string(uin) + "/";
}

void CImagetListWapper::Initail(LPCTSTR stem) {
  if (!stem) return;
  m_largeList.Remove(-1);
  m_smallList.Remove(-1);
  CIMLogoRes::AddStockFaces(ProgramFolderPrefix(), CIMLogoRes::kDefaultBackColor, m_largeList, m_smallList);
  if (!*stem) return;
  const std::string base = m_szCustomFaceDir + "visagio\\" + stem;
  for (const char* suffix : {"S.bmp", "SG.bmp", "S.bmp"}) {
    const std::string file = base + suffix;
    if (CIMLogoRes::FileExists(file)) {
      CIMLogoRes::AddPicture(file, CIMLogoRes::kDefaultBackColor, m_largeList, m_smallList);
    }
  }
}
