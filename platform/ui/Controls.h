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
#include "platform/ui/Wnd.h"

class QLabel;
class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QComboBox;
class QListWidget;
class QProgressBar;
class QSlider;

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
  QLabel* Label() const;

 private:
  HICON m_icon = nullptr;
  HBITMAP m_bitmap = nullptr;
};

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
  // Owner-drawn buttons paint here; the base sends WM_DRAWITEM to the parent.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void SetWidgetText(const QString& text) override;
  QString WidgetText() const override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  QAbstractButton* Button() const;

 private:
  HICON m_icon = nullptr;
  HBITMAP m_bitmap = nullptr;
};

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
};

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

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void SetWidgetText(const QString& text) override;
  QString WidgetText() const override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  QComboBox* Combo() const;
};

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

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  QListWidget* List() const;
};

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
