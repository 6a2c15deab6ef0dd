/*
 * Makes a static control behave as a link that opens its address on a click. PreSubclassWindow
 * prepares text, font, size, cursor and tool tip once there is a window. A click runs GotoURL,
 * which passes the target to Open; that tries the shell first and then the browser command
 * registered for .htm. Results above 32 mean success along this path, and the outcome sets
 * m_bVisited, one of the states CtlColor picks its colour from. Shell opening, program start and
 * beep go through replaceable global hooks guarded by one mutex.
 */
#include "client/chatui/controls/QVHyperLink.h"

#include <QApplication>
#include <QProcess>
#include <QStringList>
#include <mutex>

#include "platform/core/GbkText.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// Guards the three hooks below. Their users copy a hook under the lock and call the copy after
// releasing it, so a hook may itself set hooks without a deadlock.
std::mutex gSeamMu;
std::function<bool(const std::vector<std::string>&)> gStarter;
std::function<void(UINT)> gBeep;
std::function<intptr_t(const CString&)> gOpener;

intptr_t ShellOpen(const CString& target) {
  std::function<intptr_t(const CString&)> opener;
  {
    std::lock_guard<std::mutex> lock(gSeamMu);
    opener = gOpener;
  }
  if (opener) return opener(target);
  // ShellExecute returns a number above 32 on success and an error code otherwise; the handle type
  // is only a form.
  return reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", target, nullptr, nullptr, SW_SHOW));
}

// Expects UTF-8 strings, the program first. Arguments are passed on as a list, so spaces inside
// one do not split it.
bool StartProgram(const std::vector<std::string>& argv) {
  std::function<bool(const std::vector<std::string>&)> starter;
  {
    std::lock_guard<std::mutex> lock(gSeamMu);
    starter = gStarter;
  }
  if (starter) return starter(argv);
  if (argv.empty()) return false;
  QStringList args;
  for (size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
  return QProcess::startDetached(QString::fromStdString(argv[0]), args);
}

void Beep(UINT type) {
  std::function<void(UINT)> beep;
  {
    std::lock_guard<std::mutex> lock(gSeamMu);
    beep = gBeep;
  }
  if (beep) {
    beep(type);
  } else {
    // Qt's beep has no kinds, so the type matters only to a hook.
    QApplication::beep();
  }
}

// The default value of HKEY_CLASSES_ROOT\`key`.
bool ReadClassesValue(const std::string& key, std::string* value) {
  HKEY h = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  // The first query gets the size, the second the data. An empty value counts as a failure, and
  // the output is written only on success.
  bool ok = RegQueryValueEx(h, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0;
  if (ok) {
    std::string data(size, '\0');
    ok = RegQueryValueEx(h, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) == ERROR_SUCCESS;
    if (ok) {
      // The stored size may count the closing NUL, which would otherwise end up in the middle of
      // the key name that Open builds from this value.
      data.resize(size);
      while (!data.empty() && data.back() == '\0') data.pop_back();
      *value = data;
    }
  }
  RegCloseKey(h);
  return ok;
}

// The browser's command line cut before its "%1": before the opening quote
// of a quoted "%1", else at the first %1; without one, whole.
std::string CutAtPlaceholder(const std::string& command) {
  // The quoted form is tried first, as cutting at the bare %1 would leave its opening quote
  // behind. So browser.exe -url "%1" gives browser.exe -url, and anything after the placeholder is
  // dropped.
  const size_t quoted = command.find("\"%1\"");
  if (quoted != std::string::npos) return command.substr(0, quoted);
  const size_t bare = command.find("%1");
  if (bare != std::string::npos) return command.substr(0, bare);
  return command;
}

}  // namespace

CQVHyperLink::CQVHyperLink() : m_crHover(GetSysColor(COLOR_HIGHLIGHT)) {
  OnMessage(WM_SETCURSOR, [this](WPARAM, LPARAM) -> LRESULT {
    if (!m_hCursor) return FALSE;
    ::SetCursor(m_hCursor);
    return TRUE;
  });
  OnMessage(OCM_CTLCOLORSTATIC, [this](WPARAM w, LPARAM) { return CtlColor(w); });
  // Statics send this only with SS_NOTIFY, which PreSubclassWindow turns on.
  OnReflect(STN_CLICKED, [this]() -> BOOL {
    GotoURL();
    return FALSE;
  });
}

CQVHyperLink::~CQVHyperLink() {
  if (m_ToolTip.GetSafeHwnd()) m_ToolTip.DestroyWindow();
}

// Applies to every link of the program. An empty function brings back the real program start; the
// two setters below work the same way.
void CQVHyperLink::SetProgramStarter(std::function<bool(const std::vector<std::string>&)> starter) {
  std::lock_guard<std::mutex> lock(gSeamMu);
  gStarter = std::move(starter);
}

void CQVHyperLink::SetBeepHook(std::function<void(UINT)> beep) {
  std::lock_guard<std::mutex> lock(gSeamMu);
  gBeep = std::move(beep);
}

void CQVHyperLink::SetShellOpener(std::function<intptr_t(const CString&)> opener) {
  std::lock_guard<std::mutex> lock(gSeamMu);
  gOpener = std::move(opener);
}

// Before the window exists this only stores the address, and PreSubclassWindow picks it up later.
// The window text is not changed.
void CQVHyperLink::SetURL(const CString& url) {
  m_strURL = url;
  if (GetSafeHwnd()) {
    AdjustSize();
    if (m_ToolTip.GetSafeHwnd()) m_ToolTip.UpdateTipText(m_strURL, this, kToolId);
  }
}

BOOL CQVHyperLink::PreTranslateMessage(MSG* msg) {
  // The tip does not see the control's mouse messages by itself, so they are relayed to it.
  if (m_bToolTip && m_ToolTip.GetSafeHwnd()) m_ToolTip.RelayEvent(msg);
  return CStatic::PreTranslateMessage(msg);
}

void CQVHyperLink::PreSubclassWindow() {
  ModifyStyle(0, SS_NOTIFY);
  CString text;
  GetWindowText(text);
  // Text and address stand in for each other: whichever is empty takes the other's value, and both
  // stay empty if neither is given.
  if (m_strURL.IsEmpty()) m_strURL = text;
  if (text.IsEmpty() && !m_strURL.IsEmpty()) SetWindowText(m_strURL);
  LOGFONT lf{};
  // A static made outside a dialog has no font of its own: the GUI font then.
  CFont* font = GetFont();
  if (!font) font = CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  if (font && font->GetLogFont(&lf)) {
    lf.lfUnderline = m_bUnderline ? 1 : 0;
    // The underlined copy lives in a member, because the window goes on using the font after this
    // method ends.
    if (m_Font.CreateFontIndirect(&lf)) SetFont(&m_Font);
  }
  // Must follow SetFont, since the text is measured with the control's current font.
  AdjustSize();
  // The kit's pointing hand stands for the help program's hand cursor; it is
  // the shared system cursor, so it is not destroyed with the control.
  m_hCursor = LoadCursor(nullptr, IDC_HAND);
  // The tip shows where the link leads.
  if (m_ToolTip.Create(this)) {
    CRect client;
    GetClientRect(&client);
    m_ToolTip.AddTool(this, m_strURL, &client, kToolId);
  }
  CStatic::PreSubclassWindow();
}

void CQVHyperLink::AdjustSize() {
  if (!GetSafeHwnd() || !m_bAdjustToFit) return;
  CString text;
  GetWindowText(text);
  CClientDC dc(this);
  CFont* old = nullptr;
  if (CFont* font = GetFont()) old = dc.SelectObject(font);
  const CSize extent = dc.GetTextExtent(text);
  if (old) dc.SelectObject(old);
  CRect r;
  GetWindowRect(&r);
  // GetWindowRect gives screen coordinates, but SetWindowPos wants a child's place in its parent's
  // client area.
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
  const DWORD style = GetStyle();
  if (style & SS_CENTERIMAGE) {
    // Keeps the text's middle where it was: in a control 40 high, text 16 high moves the top down
    // by 12.
    const int d = (r.Height() - extent.cy) / 2;
    r.top += d;
    r.bottom = r.top + extent.cy;
  } else {
    r.bottom = r.top + extent.cy;
  }
  // The side the style aligns to stays put. Centred text 60 wide in a control 100 wide at left 10
  // gives left 30 and right 90; wider text grows to both sides.
  if (style & SS_CENTER) {
    const int d = (r.Width() - extent.cx) / 2;
    r.left += d;
    r.right = r.left + extent.cx;
  } else if (style & SS_RIGHT) {
    r.left = r.right - extent.cx;
  } else {
    r.right = r.left + extent.cx;
  }
  SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER);
}

void CQVHyperLink::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CFont* old = nullptr;
  if (CFont* font = GetFont()) old = dc.SelectObject(font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_crText);
  CString text;
  GetWindowText(text);
  dc.DrawText(text, &client, DT_WORDBREAK);
  if (old) dc.SelectObject(old);
}

// Hovering wins over visited. The hollow brush leaves the parent's background visible and, as a
// stock object, needs no deleting.
LRESULT CQVHyperLink::CtlColor(WPARAM wParam) {
  CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
  if (dc) {
    dc->SetTextColor(m_bOver ? m_crHover : (m_bVisited ? m_crVisited : m_crLink));
    dc->SetBkMode(TRANSPARENT);
  }
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

void CQVHyperLink::OnMouseMove(UINT, CPoint point) {
  CRect client;
  GetClientRect(&client);
  if (!m_bOver) {
    m_bOver = true;
    RedrawWindow();
    // Capture also brings the moves outside the control here. Without it the branch below, which
    // ends the hover state, would not be reached.
    SetCapture();
  } else if (!client.PtInRect(point)) {
    m_bOver = false;
    ReleaseCapture();
    RedrawWindow();
  }
}

intptr_t CQVHyperLink::Open(const CString& target) {
  const intptr_t result = ShellOpen(target);
  if (result > 32) return result;
  std::string klass, command;
  // If no browser command is registered, the shell's own error goes back to the caller, so that
  // the message names the first failure.
  if (!ReadClassesValue(".htm", &klass) || !ReadClassesValue(klass + "\\shell\\open\\command", &command)) {
    return result;
  }
  // The target goes to the browser as one argument of its own, never through
  // a shell, so nothing in it can add arguments or commands.
  std::string commandUtf8, targetUtf8;
  // The registry text is GBK and StartProgram takes UTF-8. Cutting before the conversion cannot
  // split a character, as neither a quote nor a percent sign occurs as the second byte in GBK.
  plat::GbkToUtf8(CutAtPlaceholder(command), commandUtf8);
  plat::GbkToUtf8(static_cast<LPCTSTR>(target), targetUtf8);
  std::vector<std::string> argv = plat::ui::SplitCommandLine(commandUtf8);
  if (argv.empty()) return result;
  argv.push_back(targetUtf8);
  // 33 is the lowest value that counts as success; SE_ERR_FNF makes ErrorText report a file not
  // found.
  return StartProgram(argv) ? 33 : SE_ERR_FNF;
}

bool CQVHyperLink::GotoURL() {
  CString target = m_strURL;
  if (target.IsEmpty()) GetWindowText(target);
  const intptr_t result = Open(target);
  if (result > 32) {
    m_bVisited = true;
    if (GetSafeHwnd()) Invalidate();
    return true;
  }
  // A failure beeps, waits in a message box until the user closes it, and clears the visited mark
  // even if an earlier click had set it.
  Beep(MB_ICONEXCLAMATION);
  const CString text = CString("Unable to open hyperlink:\n\n") + ErrorText(static_cast<int>(result));
  ::MessageBox(GetSafeHwnd(), text, "提示", MB_OK | MB_ICONEXCLAMATION);
  m_bVisited = false;
  return false;
}

// Covers results up to 32, the range Open returns on failure. A code without a text of its own,
// such as 7, gives "Unknown Error (7) occurred."
CString CQVHyperLink::ErrorText(int code) {
  switch (code) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: {
      CString s;
      s.Format("Unknown Error (%d) occurred.", code);
      return s;
    }
  }
}
