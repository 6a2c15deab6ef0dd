// The face of one user as the client shows it: a stock face from the UI
// library's face lists, or the user's custom face, four pictures per version
// kept in the signed-in user's "visagio" folder under the data root. Knows
// where those pictures live, loads them when the version changes, tells the
// caller when they are missing (so it can have them downloaded) and draws
// the one that applies. Owned by its record (contact item, room member,
// channel endpoint); UI thread only. A copy duplicates the pictures and
// icons, so each face frees only its own.
#pragma once

#include <string>

#include "client/core/Customface.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Geometry.h"
#include "platform/wintypes.h"

class CCustomFace {
 public:
  // The answers of UpdateCustomFace.
  static constexpr int kFaceReady = 1;
  static constexpr int kFaceMissing = 2;
  static constexpr int kStates = 3;  // normal, grey, normal again

  CCustomFace();
  CCustomFace(const CCustomFace& other);
  CCustomFace& operator=(const CCustomFace& other);
  virtual ~CCustomFace();

  // The stem of the wanted version's files ("%lu_%lu": user id, version) when
  // the face is custom, else "".
  virtual std::string GetCustomFaceFileName();
  // Loads the pictures of the wanted version; false when a file is missing.
  virtual bool LoadCustomVisagio();
  virtual bool IsCustomVisagio();
  // Custom, and all large and small pictures are loaded.
  virtual bool IsVisagioExist();
  // The state-0 large picture of a custom face, else null. Still owned by the face.
  virtual HBITMAP GetCustoLargeBitMap();
  // One state's (0 to 2) picture or icon of a custom face, 32 x 32 when
  // `large`, else 16 x 16; null for a stock face, a state out of range or a
  // picture not loaded. Still owned by the face.
  HBITMAP GetCustomBitmap(bool large, int state) const;
  HICON GetCustomIcon(bool large, int state) const;

  void SetUin(unsigned long uin) { m_nUin = uin; }
  // Takes the value the face is to show without loading anything: the owner
  // loads once it has set the folder.
  void SetCustomfaceValue(Customface value) { m_WantedValue = value; }
  // The faces of the profile of `ownerUin` (the signed-in user).
  void SetCustomDir(unsigned long ownerUin);
  // 1 when the face can be shown now, 2 when this version's pictures are
  // missing and must be downloaded.
  int UpdateCustomFace(Customface value);

  void Draw(CDC* pDC, bool large, POINT& at, unsigned long state, unsigned char face);
  void DrawCustomBackLog(CDC* pDC, CRect& rect, unsigned long state);
  void DestroyImage();

  // Where the face folder and the file paths come from (tests, callers).
  const std::string& GetCustomDir() const { return m_strCustomDir; }
  // The path of one of the wanted version's files ("S.bmp", "B.bmp" ...).
  std::string FacePath(const char* suffix) const;

 private:
  void CopyFrom(const CCustomFace& other);

  std::string m_strCustomDir;
  std::string m_strRootDir;
  Customface m_LoadedValue;
  Customface m_WantedValue;
  unsigned long m_nUin = 0;
  HBITMAP m_hLarge[kStates] = {};
  HBITMAP m_hSmall[kStates] = {};
  HBITMAP m_hBig[kStates] = {};
  HICON m_hLargeIcon[kStates] = {};
  HICON m_hSmallIcon[kStates] = {};
};
