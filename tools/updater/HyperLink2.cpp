/*
 * Turns a static text control into a clickable link that opens a URL through the shell. Attaching
 * the window prepares a plain and an underlined font, fits the control to its text and creates a
 * tooltip. After that, mouse moves and a timer switch the hover state, and clicks go through
 * GotoURL. The hover and visited flags do no drawing themselves: they are read when the control is
 * asked for its colours, so each change of them is followed by a redraw.
 */
#include "tools/updater/HyperLink2.h"

#include <algorithm>

#include "platform/registry/WinReg.h"
#include "platform/ui/Beep.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/ToolTipConst.h"
#include "tools/updater/UpdaterIds.h"

namespace {

constexpr UINT_PTR kToolId = 1;
constexpr UINT kHoverMs = 100;

// ShellExecute returns a number dressed as a handle: above 32 means success, lower values are
// error codes.
int ResultCode(HINSTANCE result) { return static_cast<int>(reinterpret_cast<intptr_t>(result)); }

// The default value of a key under HKEY_CLASSES_ROOT; "" when there is none.
std::string ClassesDefault(const std::string& subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "";
  char data[1024] = {0};
  // One byte is held back, so the zeroed buffer stays terminated even if the stored text has no
  // NUL of its own.
  DWORD size = sizeof(data) - 1;
  DWORD type = 0;
  const LSTATUS rc = RegQueryValueEx(key, "", nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
  RegCloseKey(key);
  // Text over 1023 bytes makes the query fail, and a type other than REG_SZ is refused; both read
  // as no value.
  if (rc != ERROR_SUCCESS || type != REG_SZ) return "";
  return std::string(data, strnlen(data, size));
}

}  // namespace

CHyperLink2::CHyperLink2()
    : m_crLinkColour(RGB(0, 0, 238)), m_crVisitedColour(RGB(85, 26, 139)), m_crHoverColour(RGB(255, 0, 0)) {
  OnReflect(STN_CLICKED, [this] {
    OnClicked();
    return FALSE;
  });
  OnMessage(OCM__BASE + WM_CTLCOLORSTATIC, &CHyperLink2::CtlColor);
}

CHyperLink2::~CHyperLink2() = default;

void CHyperLink2::SetURL(const CString& url) {
  m_strURL = url;
  // Before the window exists the URL is just stored; PreSubclassWindow hands it to the tooltip
  // later.
  if (m_hWnd && m_toolTip.m_hWnd) m_toolTip.UpdateTipText(url, this, kToolId);
}

void CHyperLink2::PreSubclassWindow() {
  // Without SS_NOTIFY a static control sends its parent no STN_CLICKED, so the handler set in the
  // constructor would not run.
  ModifyStyle(0, SS_NOTIFY);
  CString text;
  GetWindowText(text);
  // Text and URL stand in for each other: a control without a URL links to its caption, one
  // without a caption shows its URL.
  if (m_strURL.IsEmpty()) m_strURL = text;
  if (text.IsEmpty()) SetWindowText(m_strURL);

  // The control's own font, else the default GUI font; the underlined twin
  // shows while the mouse is over the link.
  LOGFONT lf{};
  CFont* current = GetFont();
  if (current && current->GetSafeHandle()) {
    current->GetLogFont(&lf);
  } else if (CFont* gui = CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)))) {
    gui->GetLogFont(&lf);
  } else {
    CFont::FromHandle(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)))->GetLogFont(&lf);
  }
  m_normalFont.CreateFontIndirect(&lf);
  lf.lfUnderline = 1;
  m_underlineFont.CreateFontIndirect(&lf);
  SetFont(&m_normalFont, TRUE);

  m_hLinkCursor = LoadCursor(nullptr, IDC_HAND);
  // Must follow the creation of both fonts, which it measures, and precede the client rectangle
  // below, so that the tooltip covers the fitted size.
  PositionWindow();

  CRect client;
  GetClientRect(&client);
  m_toolTip.Create(this);
  m_toolTip.AddTool(this, m_strURL, &client, kToolId);
}

void CHyperLink2::PositionWindow() {
  if (!m_hWnd || !m_bAdjustToFit) return;
  CString text;
  GetWindowText(text);
  // As wide as the text in the font the control paints with and in either
  // of the link's own, so that the address never wraps.
  CSize extent;
  {
    CClientDC dc(this);
    extent = dc.GetTextExtent(text);
    for (CFont* font : {&m_normalFont, &m_underlineFont}) {
      CFont* old = dc.SelectObject(font);
      const CSize size = dc.GetTextExtent(text);
      dc.SelectObject(old);
      extent.cx = std::max(extent.cx, size.cx);
      extent.cy = std::max(extent.cy, size.cy);
    }
    extent.cx += 6;
  }
  CRect rect;
  GetWindowRect(&rect);
  // SetWindowPos takes a child's position in parent coordinates, while GetWindowRect gives screen
  // ones.
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&rect);
  const DWORD style = GetStyle();
  int left = rect.left;
  // Resizing keeps the text's alignment. With a control from 10 to 110 and a text extent of 60,
  // centred gives left 30, right-aligned 50, and otherwise it stays 10.
  if ((style & SS_TYPEMASK) == SS_CENTER) {
    left = rect.left + (rect.Width() - extent.cx) / 2;
  } else if ((style & SS_TYPEMASK) == SS_RIGHT) {
    left = rect.right - extent.cx;
  }
  int top = rect.top;
  if (style & SS_CENTERIMAGE) top = rect.top + (rect.Height() - extent.cy) / 2;
  SetWindowPos(nullptr, left, top, extent.cx, extent.cy, SWP_NOZORDER);
}

BOOL CHyperLink2::PreTranslateMessage(MSG* pMsg) {
  if (m_toolTip.m_hWnd && pMsg) m_toolTip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
  return CStatic::PreTranslateMessage(pMsg);
}

void CHyperLink2::OnMouseMove(UINT nFlags, CPoint point) {
  CStatic::OnMouseMove(nFlags, point);
  // Further moves inside the control stop here, so font and timer are set once per visit.
  if (m_bOverControl) return;
  m_bOverControl = TRUE;
  SetFont(&m_underlineFont, TRUE);
  RedrawWindow();
  SetTimer(TIMER_LINK_HOVER, kHoverMs);
}

void CHyperLink2::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_LINK_HOVER) {
    CStatic::OnTimer(nIDEvent);
    return;
  }
  POINT pos{};
  GetCursorPos(&pos);
  ScreenToClient(&pos);
  CRect client;
  GetClientRect(&client);
  // The timer compares the cursor with the client area because a move outside the control sends it
  // no message.
  if (!client.PtInRect(CPoint(pos.x, pos.y))) Leave();
}

void CHyperLink2::Leave() {
  m_bOverControl = FALSE;
  KillTimer(TIMER_LINK_HOVER);
  SetFont(&m_normalFont, TRUE);
  RedrawWindow();
}

BOOL CHyperLink2::OnSetCursor(CWnd*, UINT, UINT) {
  if (!m_hLinkCursor) return FALSE;
  ::SetCursor(m_hLinkCursor);
  return TRUE;
}

void CHyperLink2::OnDestroy() {
  KillTimer(TIMER_LINK_HOVER);
  CStatic::OnDestroy();
}

std::string CHyperLink2::CommandProgram(const std::string& command) {
  std::string text = command;
  size_t cut = text.find("\"%1\"");
  if (cut == std::string::npos) cut = text.find("%1");
  if (cut != std::string::npos) text.resize(cut);
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  if (text[begin] == '"') {
    const size_t end = text.find('"', begin + 1);
    return end == std::string::npos ? text.substr(begin + 1) : text.substr(begin + 1, end - begin - 1);
  }
  const size_t end = text.find(' ', begin);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

HINSTANCE CHyperLink2::GotoURL(LPCTSTR url, int showCmd) {
  HINSTANCE result = ShellExecute(nullptr, "open", url, nullptr, nullptr, showCmd);
  if (ResultCode(result) > 32) return result;
  // The desktop could not open it: the program registered for web pages
  // gets the address as its one argument.
  const std::string htmClass = ClassesDefault(".htm");
  // With no class or program registered, the first failure code is returned, so the message
  // describes that error.
  if (htmClass.empty()) return result;
  const std::string program = CommandProgram(ClassesDefault(htmClass + "\\shell\\open\\command"));
  if (program.empty()) return result;
  return ShellExecuteArgs(nullptr, program.c_str(), {std::string(url)}, nullptr, showCmd);
}

CString CHyperLink2::ErrorText(int error) {
  return CString("Unable to open hyperlink:\n\n") + plat::ui::ShellErrorText(error).c_str();
}

void CHyperLink2::OnClicked() {
  const int result = ResultCode(GotoURL(m_strURL, SW_SHOWNORMAL));
  if (result > 32) {
    m_bVisited = TRUE;
    RedrawWindow();
    return;
  }
  MessageBeep(MB_ICONEXCLAMATION);
  ::MessageBox(m_hWnd, ErrorText(result), PATCHLING_PRODUCT, MB_ICONEXCLAMATION);
}

LRESULT CHyperLink2::CtlColor(WPARAM wParam, LPARAM) {
  CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
  if (dc) {
    // Hover takes precedence over visited, and visited over the plain link colour.
    dc->SetTextColor(m_bOverControl ? m_crHoverColour : (m_bVisited ? m_crVisitedColour : m_crLinkColour));
    dc->SetBkMode(TRANSPARENT);
  }
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}
