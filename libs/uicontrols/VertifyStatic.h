// CVertifyStatic: a framed white box showing a short verification code, each
// character stretched to an equal share of the box, and the check of what the
// user typed against it. The dialog that subclasses it owns it; UI thread only.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/RuntimeClass.h"

class CVertifyStatic : public CStatic, public CObject {
  DECLARE_DYNAMIC(CVertifyStatic)

 public:
  CVertifyStatic();
  ~CVertifyStatic() override;

  // The code the server sent; repainted without erasing.
  void SetVertifyText(LPCTSTR text);
  // Four random lower-case letters from the C generator, seeded with the time.
  void CreateVertify();
  // True exactly when the input is not empty and equals the code, ignoring case.
  BOOL CheckVertivy(LPCTSTR input) const;

  CString GetVertifyText() const { return m_strVertify; }
  // The font the last paint drew the code with (width 0 before any code was drawn).
  const LOGFONT& GetLastPaintFont() const { return m_lastPaintFont; }

 protected:
  void PreSubclassWindow() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;

 private:
  COLORREF m_crText = RGB(0, 0, 0);
  CString m_strVertify;
  CFont m_font;
  LOGFONT m_lastPaintFont{};
};
