#include "client/dialogs/SearchAddDlg.h"

#include <mutex>

#include "platform/ui/Dialog.h"

void CSearchAddDlg::RegisterResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_SEARCH_ADD;
    t.cx = 304;
    t.cy = 184;
    t.style = WS_CHILD;
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

CSearchAddDlg::CSearchAddDlg() : CSearchPageDlg(IDD_SEARCH_ADD) {}

int CSearchAddDlg::OnNext() { return 0; }
void CSearchAddDlg::OnVerifyCode(WORD, const char*) {}
void CSearchAddDlg::OnAddFriendReply(BYTE) {}
void CSearchAddDlg::OnAck() {}
void CSearchAddDlg::OnSendError() {}
