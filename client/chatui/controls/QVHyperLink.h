// A clickable link: underlined text with the pointing-hand cursor; a click
// opens the target in the browser, failures are reported in a message box.
// UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"

class CQVHyperLink : public CStatic {
 public:
  CQVHyperLink();
  ~CQVHyperLink() override;

  // The link target; when the window exists the size follows the text.
  void SetURL(const CString& url);
  CString GetURL() const { return m_strURL; }
  bool IsVisited() const { return m_bVisited; }
  bool IsOver() const { return m_bOver; }
  void SetTextColor(COLORREF colour) { m_crText = colour; }
  // The tip over the link, showing its target (null before subclassing).
  CToolTipCtrl* GetToolTip() { return m_ToolTip.GetSafeHwnd() ? &m_ToolTip : nullptr; }

  // Opens the target (the click does this); true when it was opened.
  bool GotoURL();

  // The text shown for a failed open with this shell error code.
  static CString ErrorText(int code);

  // Seams for tests: how the program of the registered browser is started
  // (argument vector, program first; true when started), and the warning beep.
  static void SetProgramStarter(std::function<bool(const std::vector<std::string>&)> starter);
  static void SetBeepHook(std::function<void(UINT)> beep);
  // And the shell's open of the target (ShellExecute's result; null: the kit's).
  static void SetShellOpener(std::function<intptr_t(const CString&)> opener);

 protected:
  void PreSubclassWindow() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnPaint() override;
  void OnMouseMove(UINT nFlags, CPoint point) override;

 private:
  void AdjustSize();
  LRESULT CtlColor(WPARAM wParam);
  // ShellExecute, then the browser registered for web pages; the result as
  // ShellExecute's (above 32: opened).
  intptr_t Open(const CString& target);

  COLORREF m_crText = 0;
  COLORREF m_crLink = RGB(0, 0, 238);
  COLORREF m_crVisited = RGB(85, 26, 139);
  COLORREF m_crHover;
  bool m_bOver = false;
  bool m_bVisited = false;
  bool m_bUnderline = true;
  bool m_bAdjustToFit = true;
  CString m_strURL;
  CFont m_Font;
  HCURSOR m_hCursor = nullptr;
  static constexpr UINT_PTR kToolId = 1;
  CToolTipCtrl m_ToolTip;
  bool m_bToolTip = true;
};
