/*
 * Shows a small countdown window while a request is on its way and decides which replies a request
 * dialog still accepts. A dialog names the reply ids it expects, sends, then blocks in the modal
 * wait, so the ids must be set before the wait begins. A reply that is taken clears those ids, and
 * closing the wait lets the blocked call return. If the countdown ends first, the wait window
 * calls back into its owner through a shared alive flag, which keeps a timeout from reaching a
 * destroyed dialog.
 */
#include "game/lobby/MessageHandleDlg.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/skinui/TableskinResources.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Dib.h"
#include "platform/ui/Resources.h"

namespace {

// Each wait window's constructor calls this, but the template is registered just once per process.
void RegisterWaitTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_COMMON_WAIT;
    t.cx = 260;
    t.cy = 72;
    t.style = WS_POPUP;
    t.items = {
        {static_cast<int>(IDC_WAIT_TEXT), "Static", "", 10, 17, 179, 12},
        {static_cast<int>(IDC_WAIT_SECONDS), "Static", "", 225, 56, 19, 13},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

// The skin's picture as a file: under the data root, else the program folder.
std::string SkinFile(const char* name) {
  // Without a skin the path is empty, which the picture loader treats as a missing picture.
  return g_pHallSkin ? tableskin::GivenFile(g_pHallSkin->GetSkinFilePath(name)) : std::string();
}

}  // namespace

// The fallback also replaces a string that loads but is empty.
std::string LobbyString(UINT id, const char* fallback) {
  std::string text;
  if (!plat::ui::LoadStringResource(nullptr, id, text) || text.empty()) text = fallback;
  return text;
}

// ---------------------------------------------------------------- the wait window

CCommonWaitDlg::CCommonWaitDlg(CWnd* parent) : CBaseHallDialog(IDD_COMMON_WAIT, parent) { RegisterWaitTemplate(); }

CCommonWaitDlg::~CCommonWaitDlg() = default;

void CCommonWaitDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_WAIT_TEXT, m_text);
  DDX_Text(pDX, IDC_WAIT_SECONDS, m_seconds);
}

// Runs the change, then pushes the members into the fields if the window exists. Before creation
// only the members change, and the start-up exchange shows them.
template <class F>
void CCommonWaitDlg::Exchange(F change) {
  // The members are what the window shows: only code writes its fields, so
  // they are written, never read back (an empty seconds field is no number).
  const bool window = m_hWnd != nullptr;
  change();
  if (window) {
    UpdateData(FALSE);
    Invalidate(TRUE);
  }
}

void CCommonWaitDlg::SetText(const CString& text) {
  Exchange([&] { m_text = text; });
}

// Arms a countdown that reports to a request dialog and drops any plain call set earlier, so one
// countdown has one receiver. With no window yet, OnInitDialog starts the timer from m_seconds.
void CCommonWaitDlg::StartTimeout(int seconds, CMessageHandleDlg* owner, std::weak_ptr<bool> ownerAlive,
                                  DWORD argument) {
  Exchange([&] {
    m_seconds = seconds;
    m_callback = &CMessageHandleDlg::GuardedTimeOut;
    m_ownTimeOut = nullptr;
    m_owner = owner;
    m_ownerAlive = std::move(ownerAlive);
    m_argument = argument;
  });
  // A wait that runs already counts from the new start.
  if (m_hWnd && seconds >= 1) SetTimer(kWaitCountdownTimer, kWaitCountdownMs, nullptr);
}

// The same countdown for callers without a request dialog. Clearing m_callback matters because
// OnTimer tries it first and would otherwise never reach this call.
void CCommonWaitDlg::SetTimeOut(int seconds, std::function<void()> call) {
  Exchange([&] {
    m_seconds = seconds;
    m_callback = nullptr;
    m_ownTimeOut = std::move(call);
  });
  if (m_hWnd && seconds >= 1) SetTimer(kWaitCountdownTimer, kWaitCountdownMs, nullptr);
}

// Does nothing when no window is open. The timer stops first, so a closed wait can't report a
// timeout.
void CCommonWaitDlg::CloseWait() {
  if (!m_hWnd) return;
  KillTimer(kWaitCountdownTimer);
  CDialog::OnCancel();
}

BOOL CCommonWaitDlg::OnInitDialog() {
  if (m_seconds >= 1) SetTimer(kWaitCountdownTimer, kWaitCountdownMs, nullptr);
  SetTimer(kWaitAnimationTimer, kWaitAnimationMs, nullptr);

  if (g_pHallSkin) {
    const std::string ini = g_pHallSkin->GetSkinIniPath();
    char value[1024] = {};
    if (::GetPrivateProfileStringA("WaitLoading", "ProgressPos", "", value, sizeof value, ini.c_str()) > 0) {
      int x = 0, y = 0, w = 0;
      // A value that doesn't parse in full leaves the earlier position untouched.
      if (std::sscanf(value, "%d,%d,%d", &x, &y, &w) == 3) {
        m_progressX = x;
        m_progressY = y;
        m_progressWidth = w;
      }
    }
    if (::GetPrivateProfileStringA("WaitLoading", "LogoRect", "", value, sizeof value, ini.c_str()) > 0) {
      int l = 0, t = 0, r = 0, b = 0;
      if (std::sscanf(value, "%d,%d,%d,%d", &l, &t, &r, &b) == 4) m_logo = RECT{l, t, r, b};
    }
  }
  SetBtnPos(0, 0, 0, 0, 0, 0, 0, 0);

  auto load = [](const char* name) {
    auto bitmap = std::make_unique<CMaskBitmap>();
    const std::string path = SkinFile(name);
    // A missing or unreadable picture becomes a null pointer, which the drawing code and the
    // animation timer both test for.
    if (path.empty() || !bitmap->LoadFromFile(path.c_str(), RGB(255, 0, 255))) bitmap.reset();
    return bitmap;
  };
  m_progress = load("LoadingProgressBar.bmp");
  m_background = load("LoadingBK.bmp");
  if (m_background) {
    m_backgroundWidth = m_background->GetWidth();
    m_backgroundHeight = m_background->GetHeight();
  }
  // Without its picture the window keeps the template's size.
  if (m_backgroundWidth > 0 && m_backgroundHeight > 0) {
    MoveWindow(0, 0, m_backgroundWidth, m_backgroundHeight);
    CRect size(0, 0, m_backgroundWidth, m_backgroundHeight);
    SetDlgSize(size);
  }
  CBaseHallDialog::OnInitDialog();
  // No countdown: the seconds field stays empty (the base's exchange wrote 0).
  if (m_seconds < 1) SetDlgItemText(IDC_WAIT_SECONDS, "");
  HideClose();
  HideMax();
  HideMin();
  return TRUE;
}

// A wait of 3 seconds shows 2, 1 and 0 on successive ticks; the third stops the timer and makes
// the call.
void CCommonWaitDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kWaitCountdownTimer && m_seconds < 1) {
    // No countdown runs: a stray tick changes nothing.
    KillTimer(kWaitCountdownTimer);
  } else if (nIDEvent == kWaitCountdownTimer) {
    --m_seconds;
    UpdateData(FALSE);
    if (CWnd* seconds = GetDlgItem(IDC_WAIT_SECONDS)) {
      CRect r;
      seconds->GetWindowRect(&r);
      ScreenToClient(&r);
      InvalidateRect(&r, TRUE);
    }
    if (m_seconds <= 0) {
      KillTimer(kWaitCountdownTimer);
      if (m_callback) {
        // Once only; the call may end this window and its owner.
        const TimeOutCall call = m_callback;
        // Cleared before the call, because the call may start a new wait whose callback must
        // survive.
        m_callback = nullptr;
        call(m_owner, m_ownerAlive, m_argument);
        // The base handler is skipped, since this object may no longer exist.
        return;
      }
      if (m_ownTimeOut) {
        // Once only; the call may end and delete this window.
        const std::function<void()> call = std::move(m_ownTimeOut);
        m_ownTimeOut = nullptr;
        call();
        return;
      }
    }
  } else if (nIDEvent == kWaitAnimationTimer) {
    --m_frame;
    const int height = m_progress ? m_progress->GetHeight() : 0;
    CRect r(m_progressX, m_progressY, m_progressX + m_progressWidth, m_progressY + height);
    InvalidateRect(&r, TRUE);
  }
  CBaseHallDialog::OnTimer(nIDEvent);
}

// Composes background and progress strip in memory, then copies just the clipped part in one step,
// so no half-drawn frame shows. FALSE reports the background as not erased.
BOOL CCommonWaitDlg::OnEraseBkgnd(CDC* pDC) {
  CRect clip;
  if (!pDC || pDC->GetClipBox(&clip) == ERROR || clip.IsRectEmpty()) return TRUE;
  if (!m_background) return FALSE;
  CDC mem;
  if (!mem.CreateCompatibleDC(pDC)) return FALSE;
  CBitmap canvas;
  if (!canvas.CreateCompatibleBitmap(pDC, m_backgroundWidth, m_backgroundHeight)) return FALSE;
  CBitmap* old = mem.SelectObject(&canvas);
  mem.SetStretchBltMode(COLORONCOLOR);
  m_background->Draw(&mem, 0, 0);
  if (m_progress && m_progressWidth > 0) {
    // The strip moves 2 pixels a tick and repeats every 10 ticks.
    const int left = 2 * (((m_frame % 10) + 10) % 10);
    CDC strip;
    if (strip.CreateCompatibleDC(pDC)) {
      CBitmap* oldStrip = strip.SelectObject(m_progress->GetBitmap());
      mem.BitBlt(m_progressX, m_progressY, m_progressWidth, m_progress->GetHeight(), &strip, left, 0, SRCCOPY);
      strip.SelectObject(oldStrip);
    }
  }
  pDC->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &mem, clip.left, clip.top, SRCCOPY);
  // The canvas must leave the DC before it is destroyed, because GDI doesn't delete a selected
  // bitmap.
  mem.SelectObject(old);
  return TRUE;
}

void CCommonWaitDlg::OnPaint() {
  // Constructed before the early return, because it validates the update region; otherwise
  // WM_PAINT would keep coming.
  CPaintDC dc(this);
  const QImage& desk = g_pHallSkin ? g_pHallSkin->GetDeskPicture() : QImage();
  if (desk.isNull() || m_logo.right <= m_logo.left || m_logo.bottom <= m_logo.top) return;
  if (QPainter* p = dc.Painter()) {
    p->drawImage(QRect(m_logo.left, m_logo.top, m_logo.right - m_logo.left, m_logo.bottom - m_logo.top), desk);
  }
}

void CCommonWaitDlg::OnLButtonDown(UINT, CPoint point) {
  // Dragged by its title strip only.
  if (point.y <= m_rcTitle.Height()) PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

// Labels get no background of their own, so the skin shows through. Changed text therefore needs
// its area erased, as the countdown tick does.
LRESULT CCommonWaitDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC) {
    if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) dc->SetBkMode(TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
  }
  return CBaseHallDialog::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- the request dialog

CMessageHandleDlg::CMessageHandleDlg(UINT nIDTemplate, CWnd* pParent)
    : CBaseHallDialog(nIDTemplate, pParent), m_pWaitDlg(std::make_unique<CCommonWaitDlg>(this)) {}

// The flag falls first, so a timeout arriving during teardown finds the owner dead and returns.
CMessageHandleDlg::~CMessageHandleDlg() {
  *m_alive = false;
  if (m_pWaitDlg && m_pWaitDlg->GetSafeHwnd()) m_pWaitDlg->DestroyWindow();
  m_pWaitDlg.reset();
  UnregisterAll();
}

// Also FALSE after a timeout while the window still exists, so code resuming after a wait can tell
// that the request failed.
BOOL CMessageHandleDlg::IsAlive() {
  return ::IsWindow(GetSafeHwnd()) && m_bTimedOut == 0 ? TRUE : FALSE;
}

// Replaces the earlier ids; replies to a previous request no longer count.
void CMessageHandleDlg::ExpectReply(std::initializer_list<WORD> replyIds) { m_awaited.assign(replyIds); }

// One match settles the whole request. With ids A and B awaited, B returns TRUE and clears both,
// so a later A is logged and dropped.
BOOL CMessageHandleDlg::TakeReply(WORD id) {
  for (WORD awaited : m_awaited) {
    if (awaited != id) continue;
    m_awaited.clear();
    return TRUE;
  }
  char line[128];
  std::snprintf(line, sizeof line, "request dialog %u: reply 0x%04x answers no request of its own, dropped\n",
                static_cast<unsigned>(m_nIDTemplate), static_cast<unsigned>(id));
  ::OutputDebugString(line);
  return FALSE;
}

// Blocks until the wait closes, unless the window is already open: then it changes the text,
// restarts the countdown and returns at once. A zero m_dwTimeOut arms no countdown.
void CMessageHandleDlg::BeginWait(const char* text, DWORD argument) {
  m_bTimedOut = 0;
  const std::string shown = text ? std::string(text) : LobbyString(IDS_WAIT_SENDING, kWaitSendingText);
  m_pWaitDlg->SetText(CString(shown.c_str()));
  if (m_dwTimeOut != 0) m_pWaitDlg->StartTimeout(static_cast<int>(m_dwTimeOut), this, m_alive, argument);
  if (m_pWaitDlg->GetSafeHwnd()) return;
  m_pWaitDlg->DoModal();
}

// The arguments must match the placeholders of the loaded string. Text beyond 1023 bytes is cut,
// and an empty format shows empty text, not the default.
void CMessageHandleDlg::BeginWaitFormat(DWORD argument, UINT stringId, ...) {
  std::string format;
  plat::ui::LoadStringResource(nullptr, stringId, format);
  char text[1024];
  va_list args;
  va_start(args, stringId);
  std::vsnprintf(text, sizeof text, format.c_str(), args);
  va_end(args);
  BeginWait(text, argument);
}

void CMessageHandleDlg::EndWait() {
  if (m_pWaitDlg) m_pWaitDlg->CloseWait();
}

// Both checks are needed: the flag is false while the owner's destructor runs and expired once its
// members are gone. The state is set before OnTimeOut, so an override already sees IsAlive as
// FALSE.
void CMessageHandleDlg::GuardedTimeOut(CMessageHandleDlg* owner, std::weak_ptr<bool> ownerAlive, DWORD argument) {
  const std::shared_ptr<bool> alive = ownerAlive.lock();
  if (!alive || !*alive || !owner) return;
  owner->m_bTimedOut = 1;
  // Whatever answers the request now comes too late to act on.
  owner->m_awaited.clear();
  owner->OnTimeOut(argument);
}

// Closes the wait, then cancels the dialog itself, and shows the message last. The qualified call
// bypasses any OnCancel override in a derived dialog.
void CMessageHandleDlg::OnTimeOut(DWORD) {
  EndWait();
  CDialog::OnCancel();
  CRect rect;
  ShowMessageDlg(kTimedOutText, rect);
}

// The same message goes out under roomId if a room connection exists, else under mainId on the
// main connection. Without a main connection object nothing is sent and the result is FALSE.
BOOL CMessageHandleDlg::SendRequest(msg_header* msg, int size, WORD mainId, WORD roomId) {
  if (!g_pCharServerConnection) return FALSE;
  if (CHallRoomInfo* room = g_pCharServerConnection->PeekRoomConnection()) return room->SendMessageA(msg, roomId, size);
  return g_pCharServerConnection->SendMessageA(msg, mainId, size);
}
