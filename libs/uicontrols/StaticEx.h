// CStaticEx: a link-like static, underlined in its own colour, with a hand
// cursor; it tells its parent when clicked (SS_NOTIFY). UI thread only; the
// dialog that binds it owns it.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/RuntimeClass.h"

class CStaticEx : public CStatic, public CObject {
  DECLARE_DYNAMIC(CStaticEx)

 public:
  CStaticEx();
  ~CStaticEx() override;

  // Sets the text and gives its size in the underlined font.
  void SetStaticText(LPCTSTR text, CSize& size);
  HCURSOR Cursor() const { return m_hCursor; }
  COLORREF TextColour() const { return m_crText; }

 protected:
  void PreSubclassWindow() override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  LRESULT CtlColor(WPARAM wParam, LPARAM lParam);

  HCURSOR m_hCursor = nullptr;  // owned
  CFont m_Font;
  bool m_bHover = false;
  COLORREF m_crText = RGB(0, 0, 238);

 private:
  void SetDefaultCursor();
};
