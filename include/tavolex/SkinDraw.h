// The game framework's skinned drawing classes, shared by the lobby, Tableskin
// and Tablekit: the off-screen DC, the masked bitmap, the hot-tracking button
// base, the skin engine with its skinned scroll bars, and the skinned edit and
// button. UI thread; each object is owned by the window or code that made it
// (the skin engine by the program, which makes one at start-up).
#pragma once

#include <map>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"
#include "platform/wintypes.h"

// Drawing off-screen: the context draws on a bitmap the size of `rect` (the
// client rectangle when null) in the same coordinates as `pDC`, and copies it
// to `pDC` when destroyed.
class CMemDC : public CDC {
 public:
  CMemDC(CDC* pDC, const CRect* pRect = nullptr);
  ~CMemDC() override;
  CMemDC* operator->() { return this; }

 private:
  CDC* m_pDC;
  CRect m_rect;
  CBitmap m_bitmap;
  CBitmap* m_oldBitmap = nullptr;
  bool m_valid = false;
};

// A bitmap drawn as it is, with one colour left out (masked), or stretched.
class CMaskBitmap {
 public:
  CMaskBitmap();
  ~CMaskBitmap();

  // From a picture file (BMP, PNG, JPEG, GIF) or the program's resources.
  BOOL LoadFromFile(LPCTSTR path, COLORREF transparent = RGB(255, 0, 255));
  BOOL LoadBitmap(UINT resourceId, COLORREF transparent = RGB(255, 0, 255));
  void SetTransparentColor(COLORREF transparent) { m_transparent = transparent; }
  COLORREF GetTransparentColor() const { return m_transparent; }
  BOOL IsLoaded() const { return m_bitmap.GetSafeHandle() != nullptr; }
  int GetWidth() const;
  int GetHeight() const;
  CBitmap* GetBitmap() { return &m_bitmap; }

  // Every pixel, at (x, y).
  BOOL Draw(CDC* pDC, int x, int y);
  // Every pixel except those of the transparent colour.
  BOOL DrawTransparent(CDC* pDC, int x, int y);
  // Stretched to `rect`, masked or not.
  BOOL DrawStretch(CDC* pDC, const CRect& rect, BOOL masked = TRUE);

 private:
  CBitmap m_bitmap;
  COLORREF m_transparent;
};

// A push button that knows whether the mouse is over it: m_bHover turns
// non-zero on the first mouse move over it and back to zero on WM_MOUSELEAVE,
// each time with one repaint. Derived buttons paint by the flag.
class CHotTrackButton : public CButton {
 public:
  CHotTrackButton();
  BOOL m_bHover = FALSE;

 protected:
  int OnCreate() override;
  void PreSubclassWindow() override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnMouseLeave() override;

 private:
  // A button hears of the mouse only while it is pressed, unless tracking.
  void TrackMouse();
};

// WM_NOTIFY code with which a skinned scroll bar asks to be painted, part by
// part; offered to the window itself first (reflected), then to its parent.
constexpr UINT NM_COOLSB_CUSTOMDRAW = 0xF001;

// The parts of a skinned scroll bar.
constexpr UINT CSB_PART_LINEUP = 0;    // the arrow at the top or left
constexpr UINT CSB_PART_LINEDOWN = 1;  // the arrow at the bottom or right
constexpr UINT CSB_PART_PAGEUP = 2;    // the track before the thumb
constexpr UINT CSB_PART_PAGEDOWN = 3;  // the track after the thumb
constexpr UINT CSB_PART_THUMB = 4;

// The record of one paint request: stage (CDDS_ITEMPREPAINT per part), the
// bar (SB_VERT, SB_HORZ), the part, its state (0, CDIS_HOT, CDIS_SELECTED),
// the DC and the part's rectangle in the bar's coordinates. An answer of
// CDRF_SKIPDEFAULT says the part was painted.
struct NMCSBCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage = 0;
  UINT nBar = SB_VERT;
  UINT uItem = 0;
  UINT uState = 0;
  HDC hdc = nullptr;
  RECT rect{};
};

// The skin engine: the colours of the skin folder's skin.ini, and the skinned
// scroll bars. The program makes one; m_spSkinMaker is that one.
//
// skin.ini: section [Colors], keys by name with "R,G,B" values, e.g.
// "ScrollTrack=230,230,230".
class CSkinMaker {
 public:
  CSkinMaker();
  virtual ~CSkinMaker();

  static CSkinMaker* m_spSkinMaker;

  // Reads folder + "skin.ini" (the folder ends with a separator); FALSE, and
  // nothing changed, when there is no such file.
  BOOL LoadSkin(LPCTSTR folder);
  const std::string& GetSkinFolder() const { return m_folder; }
  // The colour named `name`, or `fallback` when the skin has none.
  COLORREF GetColor(LPCTSTR name, COLORREF fallback = RGB(0, 0, 0)) const;
  // The skin's colour by number (key "Color<n>" of [Colors]), else the
  // engine's own colour of that number.
  COLORREF GetColor(int index) const;
  static COLORREF DefaultColor(int index);

  // Gives `pWnd` (a scrolling control: a list, an edit, a rich edit, a view)
  // skinned scroll bars that ask for their painting with NM_COOLSB_CUSTOMDRAW.
  // `pNotify` is not used.
  BOOL SetupCoolScrollBar(CWnd* pWnd, CWnd* pNotify = nullptr);

  // Paints a part with the skin's colours; the answer for a window without a
  // scroll bar skin of its own.
  virtual LRESULT OnCoolSBCustromDraw(NMHDR* pNMHDR, CWnd* pWnd);

 private:
  std::string m_folder;
  std::map<std::string, COLORREF> m_colors;
};

// A window's scroll bar skin: the colours of the skin folder's skin.ini
// ([ScrollBar] Track, Thumb, ThumbHot, Arrow, ArrowDown), painted part by part.
class CSkinScrollBar {
 public:
  CSkinScrollBar();
  virtual ~CSkinScrollBar();

  // FALSE when the folder has no skin.ini (the defaults stay).
  BOOL Initialize(LPCTSTR folder);
  virtual LRESULT OnCoolSBCustromDraw(NMHDR* pNMHDR, CWnd* pWnd);

  COLORREF m_clrTrack;
  COLORREF m_clrThumb;
  COLORREF m_clrThumbHot;
  COLORREF m_clrArrow;
  COLORREF m_clrArrowDown;
};

// Sent by an input control to its parent whenever what it holds changes
// (wParam the control's id, lParam 0).
constexpr UINT WM_SKIN_INPUT_CHANGED = 0x825D;

// An edit box with the skin's border colour ("EditBorder") and text colour
// ("EditText"). Every change of its text, typed or set, also sends
// WM_SKIN_INPUT_CHANGED to its parent.
class CSkinEdit : public CEdit {
 public:
  CSkinEdit();

 protected:
  int OnCreate() override;
  void PreSubclassWindow() override;

 private:
  void ApplySkin();
};

// A group box whose frame and caption take the skin's "GroupText" colour.
class CSkinGroupBox : public CButton {
 public:
  CSkinGroupBox();

 protected:
  void PreSubclassWindow() override;
};

// A push button painted from the skin: "ButtonFace" and, while the mouse is
// over it, "ButtonHot", with its caption in "ButtonText", a frame in
// "ButtonBorder".
class CSkinButton : public CHotTrackButton {
 public:
  CSkinButton();

 protected:
  void OnPaint() override;
};
