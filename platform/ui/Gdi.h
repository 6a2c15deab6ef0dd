// Drawing objects: pens, brushes, fonts, bitmaps, regions, icons and cursors,
// as handles (HBITMAP, HFONT, HRGN, HICON ...) with the wrapper classes the
// windows use (CPen, CBrush, CFont, CBitmap, CRgn). A handle is owned by the
// wrapper it was created in, or by whoever calls DeleteObject / DestroyIcon;
// stock objects are never deleted. UI thread, like all drawing; a bitmap
// that is not selected into a device context may be filled on any thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QRegion>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/String.h"
#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

class CDC;
class CGdiObject;

struct LOGFONT {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};
typedef LOGFONT* LPLOGFONT;

struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 0;
  LPVOID bmBits = nullptr;
};

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define GB2312_CHARSET 134
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define FF_DONTCARE 0

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5

#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// LoadImage.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000
#define LR_LOADFROMFILE 0x0010
#define LR_CREATEDIBSECTION 0x2000
#define LR_DEFAULTSIZE 0x0040
#define LR_SHARED 0x8000

// Stock cursors and icons, by the numbers resources use for them.
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)

// What the handles are. Defined here so that the kit and its callers can
// convert them implicitly to HGDIOBJ.
struct HGDIOBJ__ {
  virtual ~HGDIOBJ__();
  bool stock = false;
  // The non-owning wrappers FromHandle hands out (one per wrapper class asked
  // for), made on first request and deleted with the handle.
  std::vector<std::unique_ptr<CGdiObject>> wrappers;
};
struct HBITMAP__ : HGDIOBJ__ {
  QImage image;  // ARGB32 premultiplied; a one-bit bitmap keeps black/white pixels
  bool monochrome = false;
  int selectedInto = 0;  // device contexts that draw on it now
};
struct HFONT__ : HGDIOBJ__ {
  LOGFONT logFont;
  QFont font;
};
struct HRGN__ : HGDIOBJ__ {
  QRegion region;
};
struct HBRUSH__ : HGDIOBJ__ {
  QColor color;
  bool hollow = false;
};
struct HPEN__ : HGDIOBJ__ {
  QColor color;
  int width = 1;
  int style = PS_SOLID;
};
struct HICON__ {
  QImage image;
  bool cursor = false;
  int cursorShape = -1;  // a Qt::CursorShape for the stock cursors, else -1
  QPoint hotSpot;
};

class CGdiObject {
 public:
  CGdiObject() = default;
  virtual ~CGdiObject();
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  HGDIOBJ m_hObject = nullptr;
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }  // NOLINT
  BOOL Attach(HGDIOBJ h);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  static CGdiObject* FromHandle(HGDIOBJ h) { return FromHandleAs<CGdiObject>(h); }
  static CGdiObject* FromStockObject(int index);
  BOOL CreateStockObject(int index);

 protected:
  template <class T>
  static T* FromHandleAs(HGDIOBJ h);
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
  BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }  // NOLINT
  static CPen* FromHandle(HPEN h) { return FromHandleAs<CPen>(h); }
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
  BOOL CreateSolidBrush(COLORREF crColor);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }  // NOLINT
  static CBrush* FromHandle(HBRUSH h) { return FromHandleAs<CBrush>(h); }
};

class CFont : public CGdiObject {
 public:
  // Height < 0: character height in pixels; > 0: cell height. A face name
  // this machine lacks falls back to a font that has the characters.
  BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                  BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                  BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename);
  BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
  // Size in tenths of a point at 96 dots per inch.
  BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC = nullptr);
  int GetLogFont(LOGFONT* pLogFont) const;
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
  static CFont* FromHandle(HFONT h) { return FromHandleAs<CFont>(h); }
};

class CBitmap : public CGdiObject {
 public:
  // From the resource table (platform/ui/Resources.h) of the program.
  BOOL LoadBitmap(UINT nIDResource);
  BOOL LoadBitmap(LPCTSTR lpszResourceName);
  // BMP (8, 24, 32 bit), PNG, JPEG or GIF; the path is GBK text.
  BOOL LoadFromFile(LPCTSTR path);
  BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
  // nBitcount 1 makes a monochrome bitmap; `lpBits` (may be null) holds rows
  // of 32-bit pixels (0x00RRGGBB) for the other depths.
  BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
  int GetBitmap(BITMAP* pBitMap) const;
  CSize GetSize() const;
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
  static CBitmap* FromHandle(HBITMAP h) { return FromHandleAs<CBitmap>(h); }
};

class CRgn : public CGdiObject {
 public:
  BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
  BOOL CreateRectRgnIndirect(LPCRECT lpRect);
  BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2);
  BOOL CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3);
  int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode);
  int CopyRgn(const CRgn* pRgnSrc);
  void SetRectRgn(int x1, int y1, int x2, int y2);
  int OffsetRgn(int x, int y);
  BOOL PtInRegion(int x, int y) const;
  BOOL RectInRegion(LPCRECT lpRect) const;
  BOOL EqualRgn(const CRgn* pRgn) const;
  int GetRgnBox(LPRECT lpRect) const;
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }  // NOLINT
  static CRgn* FromHandle(HRGN h) { return FromHandleAs<CRgn>(h); }
};

template <class T>
T* CGdiObject::FromHandleAs(HGDIOBJ h) {
  if (!h) return nullptr;
  for (auto& w : h->wrappers) {
    if (auto* t = dynamic_cast<T*>(w.get())) return t;
  }
  auto made = std::make_unique<T>();
  made->m_hObject = h;
  T* raw = made.get();
  h->wrappers.push_back(std::move(made));
  return raw;
}

// Free functions of the same names.
BOOL DeleteObject(HGDIOBJ hObject);
HGDIOBJ GetStockObject(int index);
HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
BOOL PtInRegion(HRGN hrgn, int x, int y);
int GetRgnBox(HRGN hrgn, LPRECT lprc);
int GetObject(HGDIOBJ h, int c, LPVOID pv);
// Icons and cursors: from the resource table or, with LR_LOADFROMFILE, from a
// file (ICO, CUR, PNG, BMP). `hInst` selects a module's table (null: the program's).
HANDLE LoadImage(HINSTANCE hInst, LPCTSTR name, UINT type, int cx, int cy, UINT fuLoad);
HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName);
HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName);
HICON CopyIcon(HICON hIcon);
BOOL DestroyIcon(HICON hIcon);
BOOL DestroyCursor(HCURSOR hCursor);
HCURSOR SetCursor(HCURSOR hCursor);

namespace plat::ui {
// The region of the pixels of `bitmap` that are not within `tolerance` of the
// key colour (per channel, key .. key + tolerance); null for a null bitmap.
HRGN RegionFromBitmap(HBITMAP bitmap, COLORREF key, COLORREF tolerance = 0);
// A new bitmap handle over a copy of `image`.
HBITMAP BitmapFromImage(const QImage& image);
HICON IconFromImage(const QImage& image);
// Conversions for the kit's drawing code.
QColor QColorOf(COLORREF c);
COLORREF ColorRefOf(const QColor& c);
QFont QFontOf(HFONT h);
QImage QImageOf(HICON h);
QRegion QRegionOf(HRGN h);
void SetRegion(HRGN h, const QRegion& region);
// A GBK path read as a Qt file name. Backslashes separate, as on the
// desktop: a path starting with one, or an absolute path, is mapped as the
// platform maps the system's paths (plat::NativePath); a relative one keeps
// to the working folder.
QString FilePath(LPCTSTR gbkPath);
}  // namespace plat::ui
