// Chat faces: the picture object that shows a face inside a rich edit, and
// the codes in which faces travel in chat text ("//fs", the face number in
// decimal, "//fd"). Face number n shows the picture
// "Share/image/Face/<n - 28209>.gif", relative to the working folder.
#pragma once

#include <string>

#include "platform/ui/RichEdit.h"

constexpr int kFirstFaceNumber = 28209;  // shows 0.gif
constexpr char kFaceCodeStart[] = "//fs";
constexpr char kFaceCodeEnd[] = "//fd";

// "//fs<n>//fd".
std::string FaceCodeOf(int face);
// "Share/image/Face/<n - 28209>.gif".
std::string FacePictureOf(int face);

class CImageDataObject {
 public:
  // Embeds the picture file `path` (GBK; every frame of a GIF plays) at the
  // rich edit's selection, replacing it, with `dwUser` as the object's user
  // value. A file that cannot be read still takes its place in the text, as a
  // blank picture of face size, so that the text keeps one position for it.
  // FALSE when the control has no window.
  static BOOL InsertGif(CRichEditCtrl* pRichEdit, LPCTSTR path, DWORD dwUser = 0);
};
