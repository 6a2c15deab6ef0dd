#include "game/lobby/LudoraDlg.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "game/lobby/HallGlobal.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinConst.h"

namespace {

// Looks after the IM client's window once a second.
constexpr UINT_PTR kClientWatchTimer = 1;
constexpr UINT kClientWatchMs = 1000;

// The kit's window handles carry their program's process id above bit 32:
// the client is there while that process is.
bool ClientRuns(uint64_t window) {
  const pid_t pid = static_cast<pid_t>(window >> 32);
  return pid > 0 && pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

CLudoraDlg::CLudoraDlg(CWnd* pParent) : CBaseHallDialog(IDD_LUDORA_DIALOG, pParent) {
  RegisterTemplate();
  OnMessage(WM_COPYDATA, &CLudoraDlg::OnCopyData);
}

CLudoraDlg::~CLudoraDlg() = default;

void CLudoraDlg::RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate tmpl;
    tmpl.id = IDD_LUDORA_DIALOG;
    tmpl.cx = 500;
    tmpl.cy = 350;
    tmpl.style = WS_POPUP;
    tmpl.className = LUDORA_WINDOW_CLASS;
    plat::ui::RegisterDialogTemplate(nullptr, tmpl);
  });
}

BOOL CLudoraDlg::OnInitDialog() {
  const BOOL result = CBaseHallDialog::OnInitDialog();
  m_pImMessage = std::make_unique<CImMessage>(reinterpret_cast<HWND>(static_cast<uintptr_t>(m_start.imWindow)));
  // Only a client that runs now is watched.
  if (ClientRuns(m_start.imWindow)) SetTimer(kClientWatchTimer, kClientWatchMs, nullptr);
  if (!m_runLogin) return result;
  CImLoginDlg login(m_start.uin, m_start.password, this);
  login.SetDeviceFlags(m_start.video, m_start.audio, m_start.userType);
  login.SetMainWindow(this);
  m_pLogin = &login;
  const INT_PTR answer = login.DoModal();
  m_pLogin = nullptr;
  // The lobby runs only signed in.
  if (answer != IDOK) EndDialog(IDCANCEL);
  return result;
}

LRESULT CLudoraDlg::OnCopyData(WPARAM, LPARAM lParam) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (!data || !data->lpData || data->cbData == 0 || !m_pImMessage) return 0;
  // The text up to its zero, or all of it when the sender left the zero out.
  const char* bytes = static_cast<const char*>(data->lpData);
  const std::string text(bytes, strnlen(bytes, data->cbData));
  m_pImMessage->ParseXml(text.c_str());
  if (m_pImMessage->m_nCommand == IMMSG_CLOSE_LOBBY) {
    if (g_pHallGlobal) g_pHallGlobal->m_nHallState = kHallStateClosing;
    PostMessage(WM_CLOSE, 0, 0);
  }
  return 1;
}

void CLudoraDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kClientWatchTimer) {
    if (!ClientRuns(m_start.imWindow)) {
      KillTimer(kClientWatchTimer);
      // A login that still waits ends first; the set-up then ends the lobby.
      if (m_pLogin) m_pLogin->Abandon();
      EndDialog(IDCANCEL);
    }
    return;
  }
  CBaseHallDialog::OnTimer(nIDEvent);
}
