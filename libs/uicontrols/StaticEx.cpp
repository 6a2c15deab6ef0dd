/*
 * Turns a static into a link by giving it an underlined copy of its font, a hand cursor and a text
 * colour. The font and cursor are prepared in PreSubclassWindow, when the control's current font
 * can be read. Colour is supplied later, each time the control's colour request is reflected back
 * to it by the parent.
 */
#include "libs/uicontrols/StaticEx.h"

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Input.h"
#include "platform/ui/Resources.h"

IMPLEMENT_DYNAMIC(CStaticEx, CObject)

namespace {
constexpr UINT kHandCursorId = 146;  // Widgetry's hand
}  // namespace

CStaticEx::CStaticEx() { OnMessage(OCM__BASE + WM_CTLCOLORSTATIC, &CStaticEx::CtlColor); }

CStaticEx::~CStaticEx() {
  if (m_hCursor) ::DestroyCursor(m_hCursor);
}

void CStaticEx::SetDefaultCursor() {
  // Keeps the cursor already held, so a second call doesn't lose the handle.
  if (m_hCursor) return;
  // Widgetry's hand, as a copy of its own.
  if (CIMImageLink::m_hHandCursor) {
    m_hCursor = ::CopyIcon(CIMImageLink::m_hHandCursor);
  } else {
    m_hCursor = ::LoadCursor(plat::ui::ModuleHandle("Widgetry"), MAKEINTRESOURCE(kHandCursorId));
  }
}

void CStaticEx::PreSubclassWindow() {
  ModifyStyle(0, SS_NOTIFY);
  LOGFONT lf{};
  CFont* current = GetFont();
  if (current && current->GetSafeHandle()) {
    current->GetLogFont(&lf);
  } else if (HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT)) {
    CFont::FromHandle(static_cast<HFONT>(gui))->GetLogFont(&lf);
  } else {
    CFont::FromHandle(static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)))->GetLogFont(&lf);
  }
  lf.lfUnderline = 1;
  // The font object must be empty before a new font is created in it.
  m_Font.DeleteObject();
  m_Font.CreateFontIndirect(&lf);
  SetDefaultCursor();
  SetFont(&m_Font);
  CStatic::PreSubclassWindow();
}

void CStaticEx::SetStaticText(LPCTSTR text, CSize& size) {
  {
    CClientDC dc(this);
    CFont* old = m_Font.GetSafeHandle() ? dc.SelectObject(&m_Font) : nullptr;
    // Measured in the underlined font, so the caller can size the control to fit.
    size = dc.GetTextExtent(CString(text ? text : ""));
    if (old) dc.SelectObject(old);
  }
  SetWindowText(text ? text : "");
}

BOOL CStaticEx::OnSetCursor(CWnd*, UINT, UINT) {
  if (!m_hCursor) return FALSE;
  ::SetCursor(m_hCursor);
  return TRUE;
}

void CStaticEx::OnMouseMove(UINT nFlags, CPoint point) {
  // Runs on the first move only, since the flag is not reset here.
  if (!m_bHover) {
    m_bHover = true;
    SetFont(&m_Font);
    Invalidate(TRUE);
  }
  CStatic::OnMouseMove(nFlags, point);
}

LRESULT CStaticEx::CtlColor(WPARAM wParam, LPARAM) {
  if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) {
    dc->SetTextColor(m_crText);
    dc->SetBkMode(TRANSPARENT);
  }
  // An empty brush paints nothing, so the parent's background shows behind the text.
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}
