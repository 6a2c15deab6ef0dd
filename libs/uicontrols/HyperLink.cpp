/*
 * Draws a static control as a link and opens its address when clicked. The click and the colour
 * request reach the control as reflected messages, hooked up in the constructor: the click goes
 * through OnClicked to the shell, and CtlColor picks the text colour from the hover and visited
 * flags. A change of state therefore sets its flag first and then repaints. Mouse capture, taken
 * when the mouse enters, is what lets OnMouseMove notice that it has left.
 */
#include "libs/uicontrols/HyperLink.h"

#include "platform/ui/Beep.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/ToolTipConst.h"

namespace {
constexpr UINT_PTR kToolId = 1;
}  // namespace

CHyperLink::CHyperLink()
    : m_crLinkColour(RGB(0, 0, 238)), m_crVisitedColour(RGB(85, 26, 139)), m_crHoverColour(GetSysColor(COLOR_HIGHLIGHT)) {
  OnReflect(STN_CLICKED, [this] {
    OnClicked();
    return FALSE;
  });
  OnMessage(OCM__BASE + WM_CTLCOLORSTATIC, &CHyperLink::CtlColor);
}

CHyperLink::~CHyperLink() = default;

void CHyperLink::SetURL(const CString& url) {
  m_strURL = url;
  if (m_hWnd && m_ToolTip.m_hWnd) m_ToolTip.UpdateTipText(url, this, kToolId);
}

void CHyperLink::SetColours(COLORREF link, COLORREF visited, COLORREF hover) {
  m_crLinkColour = link;
  m_crVisitedColour = visited;
  // Looked up once, here: a later change of the system colour is not followed.
  m_crHoverColour = hover == static_cast<COLORREF>(-1) ? GetSysColor(COLOR_HIGHLIGHT) : hover;
  if (m_hWnd) Invalidate();
}

void CHyperLink::SetVisited(BOOL visited) {
  m_bVisited = visited;
  if (m_hWnd) Invalidate();
}

void CHyperLink::SetUnderline(BOOL underline) {
  m_bUnderline = underline;
  // Without a window only the flag is kept, and no font is made.
  if (!m_hWnd) return;
  LOGFONT lf{};
  if (CFont* current = GetFont(); current && current->GetSafeHandle()) {
    current->GetLogFont(&lf);
  } else {
    CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)))->GetLogFont(&lf);
  }
  lf.lfUnderline = underline ? 1 : 0;
  // On a second call the current font can be m_Font itself, so its description has to be read
  // before it is deleted.
  m_Font.DeleteObject();
  m_Font.CreateFontIndirect(&lf);
  SetFont(&m_Font, TRUE);
}

HINSTANCE CHyperLink::GotoURL(LPCTSTR url, int showCmd) {
  return ShellExecute(nullptr, "open", url, nullptr, nullptr, showCmd);
}

void CHyperLink::ReportError(int error) {
  const CString message = CString("Unable to open hyperlink:\n\n") + plat::ui::ShellErrorText(error).c_str();
  ::MessageBox(m_hWnd, message, "提示", MB_ICONEXCLAMATION);
}

void CHyperLink::OnClicked() {
  // The link opens its address; only a shell failure is reported.
  const auto result = static_cast<int>(reinterpret_cast<intptr_t>(GotoURL(m_strURL, SW_SHOW)));
  // The handle is really a number: 33 or more marks the link visited, while 2 (file not found)
  // beeps and shows the message.
  if (result > 32) {
    SetVisited(TRUE);
    return;
  }
  MessageBeep(MB_ICONEXCLAMATION);
  ReportError(result);
}

BOOL CHyperLink::PreTranslateMessage(MSG* pMsg) {
  // The tooltip sees the control's mouse messages only because they are relayed here.
  if (m_ToolTip.m_hWnd && pMsg) m_ToolTip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
  return CStatic::PreTranslateMessage(pMsg);
}

BOOL CHyperLink::OnSetCursor(CWnd*, UINT, UINT) {
  if (!m_hLinkCursor) return FALSE;
  ::SetCursor(m_hLinkCursor);
  return TRUE;
}

void CHyperLink::OnMouseMove(UINT nFlags, CPoint point) {
  CStatic::OnMouseMove(nFlags, point);
  if (!m_bOverControl) {
    // Set before the redraw, because painting asks CtlColor for the colour at once.
    m_bOverControl = TRUE;
    RedrawWindow();
    SetCapture();
    return;
  }
  CRect client;
  GetClientRect(&client);
  if (!client.PtInRect(point)) {
    m_bOverControl = FALSE;
    ::ReleaseCapture();
    RedrawWindow();
  }
}

LRESULT CHyperLink::CtlColor(WPARAM wParam, LPARAM) {
  CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
  if (dc) {
    // Hover wins over visited, and visited over the plain link colour.
    dc->SetTextColor(m_bOverControl ? m_crHoverColour : (m_bVisited ? m_crVisitedColour : m_crLinkColour));
    dc->SetBkMode(TRANSPARENT);
  }
  // The null brush paints nothing, so together with the transparent mode the background behind the
  // text stays.
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}
