// The basic controls: static, button, edit, combo box, list box, progress bar
// and slider. Each wraps one Qt widget, converts text at its boundary and
// reports to its parent with the numbered notifications (BN_CLICKED,
// EN_CHANGE, CBN_SELCHANGE, LBN_SELCHANGE, STN_CLICKED as WM_COMMAND; sliders
// with WM_HSCROLL / WM_VSCROLL). Notifications come from the user's actions;
// setting a value from code sends none, except EN_CHANGE, which an edit sends
// for every change. UI thread.
#pragma once

#include <QString>

#include "platform/ui/Dc.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/Wnd.h"

class QLabel;
class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QComboBox;
class QListWidget;
class QProgressBar;
class QSlider;

// Messages it answers: no STM_ message; those of every window (WM_SETTEXT,
// WM_GETTEXT, WM_GETTEXTLENGTH, WM_SETFONT, WM_GETFONT, WM_SETICON, WM_CLOSE).
// Any other control message is reported as unsupported (Diagnostics.h); the
// methods are the way in.
class CStatic : public CWnd {
 public:
  HICON SetIcon(HICON hIcon);
  HICON GetIcon() const { return m_icon; }
  HBITMAP SetBitmap(HBITMAP hBitmap);
  HBITMAP GetBitmap() const { return m_bitmap; }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void SetWidgetText(const QString& text) override;
  QString WidgetText() const override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // A text static whose colours someone answers (WM_CTLCOLORSTATIC) paints
  // itself with them; otherwise the label paints as usual.
  void OnPaint() override;
  QLabel* Label() const;

 private:
  HICON m_icon = nullptr;
  HBITMAP m_bitmap = nullptr;
};

// Messages it answers: BM_GETCHECK, BM_SETCHECK, BM_CLICK, BM_SETSTYLE,
// BM_SETSTATE, and those of every window (WM_SETTEXT, WM_GETTEXT,
// WM_GETTEXTLENGTH, WM_SETFONT, WM_GETFONT, WM_SETICON, WM_CLOSE). Any other
// control message is reported as unsupported (Diagnostics.h); the methods are
// the way in.
class CButton : public CWnd {
 public:
  int GetCheck() const;
  void SetCheck(int nCheck);
  UINT GetState() const;
  UINT GetButtonStyle() const { return GetStyle() & 0xFF; }
  void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
  HICON SetIcon(HICON hIcon);
  HBITMAP SetBitmap(HBITMAP hBitmap);
  // Presses the button as a user would (BN_CLICKED reaches the parent).
  void Click();
  // Owner-drawn buttons (BS_OWNERDRAW) send WM_DRAWITEM to the parent; when
  // the parent leaves it to the default handling it comes here. The base
  // draws nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void SetWidgetText(const QString& text) override;
  QString WidgetText() const override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  QAbstractButton* Button() const;

 private:
  // Check boxes, radio buttons and group boxes ask WM_CTLCOLORSTATIC before
  // each paint; push buttons keep the theme's look.
  void ApplyColours();
  HICON m_icon = nullptr;
  HBITMAP m_bitmap = nullptr;
};

// Messages it answers: EM_SETSEL, EM_REPLACESEL, EM_LIMITTEXT, EM_SETREADONLY,
// WM_CHAR, and those of every window (WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH,
// WM_SETFONT, WM_GETFONT, WM_SETICON, WM_CLOSE). Any other control message is
// reported as unsupported (Diagnostics.h); the methods are the way in.
class CEdit : public CWnd {
 public:
  void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
  void GetSel(int& nStartChar, int& nEndChar) const;
  void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
  void SetLimitText(UINT nMax);
  void LimitText(int nChars = 0) { SetLimitText(static_cast<UINT>(nChars)); }
  UINT GetLimitText() const;
  BOOL SetReadOnly(BOOL bReadOnly = TRUE);
  int GetLineCount() const;
  void SetPasswordChar(char ch);
  void Clear();

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void SetWidgetText(const QString& text) override;
  QString WidgetText() const override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  QLineEdit* Line() const;
  QPlainTextEdit* Multi() const;

 private:
  // WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC when read-only or disabled) before
  // each paint: the brush becomes the field's background, the text colour its text.
  void ApplyColours();
};

// Messages it answers: CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING,
// CB_RESETCONTENT, CB_GETCOUNT, CB_GETCURSEL, CB_SETCURSEL, CB_GETLBTEXTLEN,
// CB_GETLBTEXT, CB_FINDSTRING, CB_FINDSTRINGEXACT, CB_SETITEMDATA,
// CB_GETITEMDATA, CB_LIMITTEXT, CB_GETITEMHEIGHT, CB_SETITEMHEIGHT,
// CB_SETEDITSEL, and those of every window (WM_SETTEXT, WM_GETTEXT,
// WM_GETTEXTLENGTH, WM_SETFONT, WM_GETFONT, WM_SETICON, WM_CLOSE). Any other
// control message is reported as unsupported (Diagnostics.h); the methods are
// the way in.
class CComboBox : public CWnd {
 public:
  int AddString(LPCTSTR lpszString);
  int InsertString(int nIndex, LPCTSTR lpszString);
  int DeleteString(UINT nIndex);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int nSelect);
  int GetLBText(int nIndex, CString& rString) const;
  int GetLBTextLen(int nIndex) const;
  // Searches after `nStartAfter` (-1: from the start), wrapping, ignoring case;
  // CB_ERR when absent.
  int FindString(int nStartAfter, LPCTSTR lpszString) const;
  int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
  int SetItemData(int nIndex, DWORD_PTR dwItemData);
  DWORD_PTR GetItemData(int nIndex) const;
  BOOL LimitText(int nMaxChars);
  BOOL SetEditSel(int nStartChar, int nEndChar);
  void ShowDropDown(BOOL bShowIt = TRUE);
  // Owner-drawn boxes (CBS_OWNERDRAWFIXED / VARIABLE): -1 is the selection
  // field. Fixed boxes have one height for every item.
  int GetItemHeight(int nIndex) const;
  int SetItemHeight(int nIndex, UINT cyItemHeight);
  // WM_DRAWITEM / WM_MEASUREITEM left by the parent come here; the bases do
  // nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void SetWidgetText(const QString& text) override;
  QString WidgetText() const override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  QComboBox* Combo() const;

 private:
  friend class ComboOwnerDraw;
  bool OwnerDrawn() const { return (m_dwStyle & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
  void Measure(int nIndex);
  void DrawOne(QPainter* painter, const QRect& rect, int nIndex, UINT state);
  int m_fieldHeight = -1;
  int m_fixedHeight = -1;  // -1: not asked yet
};

// Messages it answers: LB_FINDSTRINGEXACT, LB_GETITEMHEIGHT, LB_SETITEMHEIGHT,
// LB_GETITEMRECT, LB_ITEMFROMPOINT, WM_SETREDRAW, and those of every window
// (WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH, WM_SETFONT, WM_GETFONT,
// WM_SETICON, WM_CLOSE). Any other control message is reported as unsupported
// (Diagnostics.h); the methods are the way in.
class CListBox : public CWnd {
 public:
  int AddString(LPCTSTR lpszItem);
  int InsertString(int nIndex, LPCTSTR lpszItem);
  int DeleteString(UINT nIndex);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int nSelect);
  int GetText(int nIndex, CString& rString) const;
  int GetTextLen(int nIndex) const;
  int FindString(int nStartAfter, LPCTSTR lpszItem) const;
  int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
  int SetItemData(int nIndex, DWORD_PTR dwItemData);
  DWORD_PTR GetItemData(int nIndex) const;
  int GetSel(int nIndex) const;
  int SetSel(int nIndex, BOOL bSelect = TRUE);
  int GetSelCount() const;
  int GetTopIndex() const;
  int SetTopIndex(int nIndex);
  // Item geometry in client coordinates (the area inside the border).
  int GetItemHeight(int nIndex) const;
  int SetItemHeight(int nIndex, UINT cyItemHeight);
  int GetItemRect(int nIndex, LPRECT lpRect) const;
  // The item at or nearest to `pt`; `bOutside` tells whether the point lies
  // outside every item. 0xFFFF with bOutside for an empty list.
  UINT ItemFromPoint(CPoint pt, BOOL& bOutside) const;
  // Owner-drawn lists (LBS_OWNERDRAWFIXED / VARIABLE) send WM_MEASUREITEM
  // (fixed: once; variable: for each item as it is added) and WM_DRAWITEM
  // to the parent; what the parent leaves comes here. The bases do nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  QListWidget* List() const;

 private:
  friend class ListOwnerDraw;
  bool OwnerDrawn() const { return (m_dwStyle & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
  void Measure(int nIndex);
  void ApplyColours();
  int m_fixedHeight = -1;  // -1: not asked yet
};

// Messages it answers: no PBM_ message; those of every window. Any other
// control message is reported as unsupported (Diagnostics.h); the methods are
// the way in.
class CProgressCtrl : public CWnd {
 public:
  void SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }
  void SetRange32(int nLower, int nUpper);
  void GetRange(int& nLower, int& nUpper) const;
  int SetPos(int nPos);
  int GetPos() const;
  int OffsetPos(int nPos);
  int SetStep(int nStep);
  int StepIt();

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  QProgressBar* Bar() const;

 private:
  int m_step = 10;
};

// The parts of a slider in its NM_CUSTOMDRAW item stages (dwItemSpec), in
// the order they are drawn.
#define TBCD_TICS 0x0001
#define TBCD_THUMB 0x0002
#define TBCD_CHANNEL 0x0003

// Paints through NM_CUSTOMDRAW (the control's own reflected handler first,
// then the parent): CDDS_PREPAINT for the whole control, and with
// CDRF_NOTIFYITEMDRAW an item stage per part (tics, channel, thumb) with the
// part's rectangle; CDRF_SKIPDEFAULT leaves a part (or everything) to the
// handler, CDRF_NOTIFYPOSTPAINT asks for the matching post-paint stage.
// Messages it answers: no TBM_ message; those of every window. Any other
// control message is reported as unsupported (Diagnostics.h); the methods are
// the way in.
class CSliderCtrl : public CWnd {
 public:
  void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
  void SetRangeMin(int nMin, BOOL bRedraw = FALSE);
  void SetRangeMax(int nMax, BOOL bRedraw = FALSE);
  int GetRangeMin() const;
  int GetRangeMax() const;
  void SetPos(int nPos);
  int GetPos() const;
  void SetTicFreq(int nFreq);
  int SetPageSize(int nSize);
  int SetLineSize(int nSize);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  QSlider* Slider() const;
};
