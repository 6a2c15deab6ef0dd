/*
 * Builds the text code and picture path of a chat face and puts face pictures into a rich edit.
 */
#include "include/tavolex/ImageDataObject.h"

#include <QImage>
#include <cstdio>

namespace {
// The size of the stock faces, for a face whose picture is missing.
constexpr int kBlankSize = 24;
}  // namespace

std::string FaceCodeOf(int face) {
  char code[40];
  std::snprintf(code, sizeof code, "%s%d%s", kFaceCodeStart, face, kFaceCodeEnd);
  return code;
}

std::string FacePictureOf(int face) {
  char path[64];
  // Subtracting in 64 bits keeps extreme face numbers from overflowing.
  std::snprintf(path, sizeof path, "Share/image/Face/%lld.gif", static_cast<long long>(face) - kFirstFaceNumber);
  return path;
}

// A picture that cannot be inserted is replaced by a transparent square with the same dwUser, so
// the face keeps its place in the text.
BOOL CImageDataObject::InsertGif(CRichEditCtrl* pRichEdit, LPCTSTR path, DWORD dwUser) {
  if (!pRichEdit || !pRichEdit->GetSafeHwnd()) return FALSE;
  if (path && pRichEdit->InsertPictureFile(path, dwUser)) return TRUE;
  QImage blank(kBlankSize, kBlankSize, QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::transparent);
  return pRichEdit->InsertPicture(blank, dwUser);
}
