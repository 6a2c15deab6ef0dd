// CHyperLink2: the finish page's link, a static that shows a web address in
// link colours, underlines itself while the mouse is over it and opens the
// address when clicked. When the desktop cannot open it, the program that
// the registered ".htm" command names is started with the address as its one
// argument (no shell, no command line made from the texts). UI thread; the
// page that subclasses it owns it.
#pragma once

#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"

class CHyperLink2 : public CStatic {
 public:
  CHyperLink2();
  ~CHyperLink2() override;

  void SetURL(const CString& url);
  CString GetURL() const { return m_strURL; }
  BOOL GetVisited() const { return m_bVisited; }
  BOOL IsHovered() const { return m_bOverControl; }

  // Opens `url`: the shell first, then the ".htm" program; greater than 32 on
  // success, else the shell's error code.
  HINSTANCE GotoURL(LPCTSTR url, int showCmd);
  // The program of a registered open command (the text before "%1"): the
  // quoted first word, else the text up to the first blank; "" when none.
  static std::string CommandProgram(const std::string& command);
  // "Unable to open hyperlink:\n\n" and the text of a shell error code.
  static CString ErrorText(int error);
  // Makes the control as wide as its text.
  void PositionWindow();

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  void PreSubclassWindow() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  void OnDestroy() override;
  void OnClicked();
  LRESULT CtlColor(WPARAM wParam, LPARAM lParam);

 private:
  void Leave();

  CString m_strURL;
  CFont m_normalFont;
  CFont m_underlineFont;
  CToolTipCtrl m_toolTip;
  HCURSOR m_hLinkCursor = nullptr;
  COLORREF m_crLinkColour;
  COLORREF m_crVisitedColour;
  COLORREF m_crHoverColour;
  BOOL m_bOverControl = FALSE;
  BOOL m_bVisited = FALSE;
  BOOL m_bAdjustToFit = TRUE;
};
