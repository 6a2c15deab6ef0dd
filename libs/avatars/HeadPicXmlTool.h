// The avatar index "userhead.xml": for every user id the picture from which
// that user's current face set was made, so that the previous set can be
// removed when a new version arrives. GB2312 text, root "VISAGIO", one "ITEM"
// per user with the attributes "UIN" then "PICPATH". One thread at a time
// (the downloader's worker, or the UI thread for the own face); no locks.
#pragma once

#include <string>

#include "platform/ui/String.h"

class CHeadPicXmlTool {
 public:
  CHeadPicXmlTool() = default;
  ~CHeadPicXmlTool() = default;

  // The index path, a Windows-style GBK path.
  void SetXmlPath(const char* path) { m_strXmlPath = path ? path : ""; }
  std::string GetXmlPath() const { return m_strXmlPath; }

  // Records `picPath` (kept byte for byte) as the picture of `uin`; false when
  // the index cannot be read or written.
  bool SetItem(unsigned long uin, const char* picPath);
  // The recorded picture of `uin`; false, with `picPath` left alone, when the
  // user has no record or the index cannot be read.
  bool GetPicPath(unsigned long uin, CString& picPath);

 private:
  // Writes an empty index when none exists (making its folder, one level).
  bool CreateXml();

  std::string m_strXmlPath;
};
