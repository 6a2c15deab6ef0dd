// The file and font dialogs. Both ask the prompt answerer first (tests);
// without one they show Qt's dialogs, and on the offscreen platform they end
// with IDCANCEL. UI thread.
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define CF_SCREENFONTS 0x00000001
#define CF_EFFECTS 0x00000100
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_ANYCOLOR 0x00000100

class CFileDialog {
 public:
  // `lpszFilter` is pairs of a caption and its patterns, each part ended by
  // '|' and the list by "||": "Pictures (*.bmp)|*.bmp|All (*.*)|*.*||".
  explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                       CWnd* pParentWnd = nullptr);
  virtual ~CFileDialog() = default;
  virtual INT_PTR DoModal();
  CString GetPathName() const;  // the first path when several were chosen
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;
  std::vector<CString> GetPathNames() const { return m_paths; }
  DWORD m_dwFlags;

 private:
  BOOL m_open;
  CString m_defExt, m_fileName, m_filter;
  CWnd* m_parent;
  std::vector<CString> m_paths;
};

class CFontDialog {
 public:
  explicit CFontDialog(LPLOGFONT lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                       CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);
  virtual ~CFontDialog() = default;
  virtual INT_PTR DoModal();
  void GetCurrentFont(LPLOGFONT lplf) const;
  CString GetFaceName() const;
  int GetSize() const;  // tenths of a point
  COLORREF GetColor() const { return m_color; }
  BOOL IsBold() const { return m_lf.lfWeight >= FW_SEMIBOLD; }
  BOOL IsItalic() const { return m_lf.lfItalic != 0; }
  BOOL IsUnderline() const { return m_lf.lfUnderline != 0; }
  COLORREF m_color = 0;

 private:
  LOGFONT m_lf;
  CWnd* m_parent;
};

// The colour chooser: starts on the given colour (with CC_RGBINIT); after
// IDOK, GetColor is the chosen one.
class CColorDialog {
 public:
  explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
  virtual ~CColorDialog() = default;
  virtual INT_PTR DoModal();
  COLORREF GetColor() const { return m_color; }

 private:
  COLORREF m_color;
  DWORD m_flags;
  CWnd* m_parent;
};
