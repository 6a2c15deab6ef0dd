// CHyperLink: a static that looks like a web link (link, visited and hover
// colours, underlined) and opens its address when clicked. UI thread only;
// the dialog that binds it owns it.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"

struct HKEY__;

class CHyperLink : public CStatic {
 public:
  CHyperLink();
  ~CHyperLink() override;

  void SetURL(const CString& url);
  CString GetURL() const { return m_strURL; }
  // A hover colour of -1 takes the system highlight colour.
  void SetColours(COLORREF link, COLORREF visited, COLORREF hover = static_cast<COLORREF>(-1));
  COLORREF GetLinkColour() const { return m_crLinkColour; }
  COLORREF GetVisitedColour() const { return m_crVisitedColour; }
  COLORREF GetHoverColour() const { return m_crHoverColour; }
  void SetVisited(BOOL visited = TRUE);
  BOOL GetVisited() const { return m_bVisited; }
  void SetLinkCursor(HCURSOR cursor) { m_hLinkCursor = cursor; }
  HCURSOR GetLinkCursor() const { return m_hLinkCursor; }
  void SetUnderline(BOOL underline = TRUE);
  BOOL GetUnderline() const { return m_bUnderline; }
  void SetAutoSize(BOOL autoSize = TRUE) { m_bAdjustToFit = autoSize; }
  BOOL GetAutoSize() const { return m_bAdjustToFit; }

  // Opens the address through the shell's "open"; the shell's result
  // (greater than 32 on success, else its error code).
  HINSTANCE GotoURL(LPCTSTR url, int showCmd);
  // The message box for a shell error code.
  void ReportError(int error);
  // No registry lookup is needed to open a link.
  LONG GetRegKey(HKEY__*, LPCTSTR, LPTSTR) { return 0; }

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  void PreSubclassWindow() override {}
  void PositionWindow() {}
  void SetDefaultCursor() {}
  void OnClicked();
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  LRESULT CtlColor(WPARAM wParam, LPARAM lParam);

  BOOL m_bOverControl = FALSE;
  BOOL m_bVisited = FALSE;
  BOOL m_bUnderline = TRUE;
  BOOL m_bAdjustToFit = TRUE;
  CFont m_Font;
  HCURSOR m_hLinkCursor = nullptr;
  CString m_strURL;
  COLORREF m_crLinkColour;
  COLORREF m_crVisitedColour;
  COLORREF m_crHoverColour;
  CToolTipCtrl m_ToolTip;
};
