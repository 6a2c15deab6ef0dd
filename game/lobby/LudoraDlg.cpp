#include "game/lobby/LudoraDlg.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/ui/Dialog.h"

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

CLudoraDlg::CLudoraDlg(CWnd* pParent) : CBaseHallDialog(IDD_LUDORA_DIALOG, pParent) { RegisterTemplate(); }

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
  // Only a client that runs now is watched.
  if (ClientRuns(m_start.imWindow)) SetTimer(kClientWatchTimer, kClientWatchMs, nullptr);
  return result;
}

void CLudoraDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kClientWatchTimer) {
    if (!ClientRuns(m_start.imWindow)) {
      KillTimer(kClientWatchTimer);
      EndDialog(IDCANCEL);
    }
    return;
  }
  CBaseHallDialog::OnTimer(nIDEvent);
}
