/*
 * Loads a user's own face pictures from disk, keeps them as bitmaps and icons per state, and draws
 * them, with the built-in image lists as the fallback. m_WantedValue says which version is asked
 * for and names the files; m_LoadedValue says which version the held pictures came from, and
 * comparing the two avoids needless reloads. SetCustomDir has to run before a load, because the
 * file paths start from the folder it sets. The object owns its handles and frees them in
 * DestroyImage.
 */
#include "libs/avatars/CustomFace.h"

#include <sys/stat.h>

#include <QImageReader>
#include <cstdio>
#include <cstdlib>

#include "libs/uicontrols/IMLogoRes.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dib.h"
#include "platform/ui/ListViews.h"

namespace {

constexpr int kLargeSize = 32;
constexpr int kSmallSize = 16;

// True for a regular file only; a folder of that name does not count.
bool FileExists(const std::string& path) {
  std::string native;
  struct stat st {};
  return plat::NativePath(path, native) && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A picture file as stored (no scaling), as a bitmap the caller owns.
HBITMAP LoadBitmapFile(const std::string& path) {
  std::string native;
  if (!plat::NativePath(path, native)) return nullptr;
  QImageReader reader(QString::fromUtf8(native.c_str()));
  const QImage image = reader.read();
  return image.isNull() ? nullptr : plat::ui::BitmapFromImage(image);
}

HBITMAP ScaledCopy(HBITMAP from, int size) {
  if (!from) return nullptr;
  return plat::ui::BitmapFromImage(
      from->image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

HBITMAP CopyBitmap(HBITMAP from) { return from ? plat::ui::BitmapFromImage(from->image) : nullptr; }

// Clears the handle after freeing it, so DestroyImage can run again without freeing anything
// twice.
void FreeBitmap(HBITMAP& h) {
  if (h) ::DeleteObject(h);
  h = nullptr;
}

void FreeIcon(HICON& h) {
  if (h) ::DestroyIcon(h);
  h = nullptr;
}

// Takes ownership of the new bitmap, which must not be the one already in the slot: that one is
// freed first.
void Replace(HBITMAP& slot, HBITMAP with) {
  FreeBitmap(slot);
  slot = with;
}

// Copies a bitmap into the device context at (x, y) in its own size, or
// stretched into width x height.
void Blit(CDC* pDC, HBITMAP bitmap, int x, int y, int width, int height) {
  CDC memory;
  if (!bitmap || !memory.CreateCompatibleDC(pDC)) return;
  CBitmap* held = CBitmap::FromHandle(bitmap);
  // The bitmap that was in the context is kept and selected back at the end, so the caller's
  // bitmap is not left selected when the memory context goes.
  CBitmap* old = memory.SelectObject(held);
  const CSize size = held->GetSize();
  if (width == size.cx && height == size.cy) {
    pDC->BitBlt(x, y, width, height, &memory, 0, 0, SRCCOPY);
  } else {
    // HALFTONE averages source pixels when stretching; the caller's mode is put back afterwards.
    const int oldMode = pDC->SetStretchBltMode(HALFTONE);
    pDC->StretchBlt(x, y, width, height, &memory, 0, 0, size.cx, size.cy, SRCCOPY);
    pDC->SetStretchBltMode(oldMode);
  }
  memory.SelectObject(old);
}

}  // namespace

CCustomFace::CCustomFace() : m_strRootDir(plat::DataRoot()) {}

CCustomFace::CCustomFace(const CCustomFace& other) { CopyFrom(other); }

CCustomFace& CCustomFace::operator=(const CCustomFace& other) {
  // Without this test, self-assignment would free the pictures it is about to copy.
  if (this != &other) {
    DestroyImage();
    CopyFrom(other);
  }
  return *this;
}

CCustomFace::~CCustomFace() { DestroyImage(); }

// Overwrites the handles without freeing them, so an object that holds pictures must call
// DestroyImage first. Bitmaps and icons are duplicated, since both objects free their own.
void CCustomFace::CopyFrom(const CCustomFace& other) {
  m_strCustomDir = other.m_strCustomDir;
  m_strRootDir = other.m_strRootDir;
  m_LoadedValue = other.m_LoadedValue;
  m_WantedValue = other.m_WantedValue;
  m_nUin = other.m_nUin;
  for (int s = 0; s < kStates; ++s) {
    m_hLarge[s] = CopyBitmap(other.m_hLarge[s]);
    m_hSmall[s] = CopyBitmap(other.m_hSmall[s]);
    m_hBig[s] = CopyBitmap(other.m_hBig[s]);
    m_hLargeIcon[s] = ::CopyIcon(other.m_hLargeIcon[s]);
    m_hSmallIcon[s] = ::CopyIcon(other.m_hSmallIcon[s]);
  }
}

void CCustomFace::SetCustomDir(unsigned long ownerUin) {
  char folder[32];
  // Owner 10001 gives the root folder followed by "\10001\".
  std::snprintf(folder, sizeof folder, "\\%lu\\", ownerUin);
  m_strCustomDir = m_strRootDir + folder;
}

namespace {

// User number and version joined: 10001 with version 3 gives "10001_3", to which FacePath adds a
// suffix such as "S.bmp". A new version therefore means new file names.
std::string Stem(unsigned long uin, Customface value) {
  char part[24];
  std::snprintf(part, sizeof part, "%lu_", uin);
  std::string stem = part;
  std::snprintf(part, sizeof part, "%lu", static_cast<unsigned long>(value.version()));
  return stem + part;
}

}  // namespace

std::string CCustomFace::GetCustomFaceFileName() {
  return m_WantedValue.hasCustomFace() ? Stem(m_nUin, m_WantedValue) : std::string();
}

std::string CCustomFace::FacePath(const char* suffix) const {
  const std::string stem = Stem(m_nUin, m_WantedValue);
  // The doubled separators are harmless: empty path components are dropped.
  return m_strCustomDir + "\\visagio\\" + "\\" + stem + suffix;
}

bool CCustomFace::IsCustomVisagio() { return m_WantedValue.hasCustomFace(); }

// Tests the large and small bitmaps of every state, but not the big ones or the icons; Blit skips
// a big picture that is null.
bool CCustomFace::IsVisagioExist() {
  if (!m_WantedValue.hasCustomFace()) return false;
  for (int s = 0; s < kStates; ++s) {
    if (!m_hLarge[s] || !m_hSmall[s]) return false;
  }
  return true;
}

HBITMAP CCustomFace::GetCustoLargeBitMap() {
  return m_WantedValue.hasCustomFace() ? m_hLarge[0] : nullptr;
}

// The handle stays owned by this object and is freed by a reload or DestroyImage, so callers must
// not delete it or keep it across an update.
HBITMAP CCustomFace::GetCustomBitmap(bool large, int state) const {
  if (!m_WantedValue.hasCustomFace() || state < 0 || state >= kStates) return nullptr;
  return large ? m_hLarge[state] : m_hSmall[state];
}

HICON CCustomFace::GetCustomIcon(bool large, int state) const {
  if (!m_WantedValue.hasCustomFace() || state < 0 || state >= kStates) return nullptr;
  return large ? m_hLargeIcon[state] : m_hSmallIcon[state];
}

bool CCustomFace::LoadCustomVisagio() {
  if (!m_WantedValue.hasCustomFace()) {
    DestroyImage();
    return true;
  }
  // Matching versions are not enough: the pictures must also be held, or they are read again.
  if (m_LoadedValue.sameVersion(m_WantedValue) && IsVisagioExist()) return true;
  const std::string small = FacePath("S.bmp");
  const std::string smallGrey = FacePath("SG.bmp");
  const std::string big = FacePath("B.bmp");
  const std::string bigGrey = FacePath("BG.bmp");
  // All four files must be there before anything is replaced, so a false return here leaves the
  // held pictures and m_LoadedValue as they were.
  if (!FileExists(small) || !FileExists(smallGrey) || !FileExists(big) || !FileExists(bigGrey)) return false;

  // State 1 uses the grey file; states 0 and 2 share the coloured one, but each loads its own
  // bitmap, so each can be freed separately.
  const std::string* stateFile[kStates] = {&small, &smallGrey, &small};
  for (int s = 0; s < kStates; ++s) {
    HBITMAP loaded = LoadBitmapFile(*stateFile[s]);
    // The 16-pixel copy is made from the loaded bitmap, while the large slot keeps the file's own
    // size.
    HBITMAP copy = ScaledCopy(loaded, kSmallSize);
    Replace(m_hLarge[s], loaded);
    Replace(m_hSmall[s], copy);
  }
  m_LoadedValue = m_WantedValue;

  // These lists serve only to turn the bitmaps into icons of 32 and 16 pixels and go away on
  // return; the extracted icons are kept and freed by this object.
  CImageList largeList, smallList;
  largeList.Create(kLargeSize, kLargeSize, ILC_COLOR32 | ILC_MASK, 6, 3);
  smallList.Create(kSmallSize, kSmallSize, ILC_COLOR32 | ILC_MASK, 6, 3);
  for (int s = 0; s < kStates; ++s) {
    if (m_hLarge[s]) largeList.Add(CBitmap::FromHandle(m_hLarge[s]), static_cast<CBitmap*>(nullptr));
    if (m_hSmall[s]) smallList.Add(CBitmap::FromHandle(m_hSmall[s]), static_cast<CBitmap*>(nullptr));
  }
  for (int s = 0; s < kStates; ++s) {
    FreeIcon(m_hLargeIcon[s]);
    FreeIcon(m_hSmallIcon[s]);
    m_hLargeIcon[s] = largeList.ExtractIcon(s);
    m_hSmallIcon[s] = smallList.ExtractIcon(s);
  }

  Replace(m_hBig[0], LoadBitmapFile(big));
  Replace(m_hBig[1], LoadBitmapFile(bigGrey));
  Replace(m_hBig[2], LoadBitmapFile(big));
  return true;
}

// Moves to another version and reports whether its pictures are ready. With version 3 loaded and 4
// asked for, m_WantedValue becomes 4 and the "_4" files are looked for. If one is absent the
// answer is kFaceMissing and m_LoadedValue stays 3, so a later call with 4 tries the disk again.
int CCustomFace::UpdateCustomFace(Customface value) {
  if (!value.hasCustomFace()) {
    m_WantedValue = value;
    // With no custom face both values are set alike and the pictures dropped, so Draw falls back
    // to the built-in lists.
    m_LoadedValue = value;
    DestroyImage();
    return kFaceReady;
  }
  if (value.sameVersion(m_LoadedValue)) {
    if (value.sameVersion(m_WantedValue) && !IsVisagioExist()) {
      return LoadCustomVisagio() ? kFaceReady : kFaceMissing;
    }
    return kFaceReady;
  }
  m_WantedValue = value;
  return LoadCustomVisagio() ? kFaceReady : kFaceMissing;
}

void CCustomFace::Draw(CDC* pDC, bool large, POINT& at, unsigned long state, unsigned char face) {
  if (!pDC) return;
  if (IsCustomVisagio() && IsVisagioExist() && state < static_cast<unsigned long>(kStates)) {
    HBITMAP picture = large ? m_hLarge[state] : m_hSmall[state];
    const CSize own = CBitmap::FromHandle(picture)->GetSize();
    Blit(pDC, picture, at.x, at.y, own.cx, own.cy);
    return;
  }
  CImageList& list = large ? CIMLogoRes::m_largeImageList : CIMLogoRes::m_smallImageList;
  // The built-in lists are indexed in blocks of kFaceCount pictures per state: face 5 in state 1
  // is picture kFaceCount + 5.
  list.Draw(pDC, static_cast<int>(face + state * CIMLogoRes::kFaceCount), at, ILD_TRANSPARENT);
}

void CCustomFace::DrawCustomBackLog(CDC* pDC, CRect& rect, unsigned long state) {
  if (!pDC || !IsCustomVisagio() || !IsVisagioExist() || state >= static_cast<unsigned long>(kStates)) return;
  // Stretches the big picture over the whole rectangle, without keeping its proportions.
  Blit(pDC, m_hBig[state], rect.left, rect.top, rect.Width(), rect.Height());
}

void CCustomFace::DestroyImage() {
  // Every picture is freed on its own: a face whose "B.bmp" failed to load
  // may still hold the grey big picture.
  for (int s = 0; s < kStates; ++s) {
    FreeBitmap(m_hLarge[s]);
    FreeBitmap(m_hSmall[s]);
    FreeBitmap(m_hBig[s]);
    FreeIcon(m_hLargeIcon[s]);
    FreeIcon(m_hSmallIcon[s]);
  }
}
