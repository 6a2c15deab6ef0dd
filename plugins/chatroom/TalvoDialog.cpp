/*
 * Gives plug-in dialogs their entry in the host's window list, made after the base initialisation,
 * when the handle it records exists.
 */
#include "plugins/chatroom/TalvoDialog.h"

#include <utility>

TalvoDialog::TalvoDialog(UINT nIDTemplate, std::string name, DWORD id, CWnd* pParentWnd)
    : IMPTPChat::CMyDlg(nIDTemplate, pParentWnd), IMWindow(std::move(name), id) {}

TalvoDialog::~TalvoDialog() = default;

BOOL TalvoDialog::PreTranslateMessage(MSG* pMsg) { return IMPTPChat::CMyDlg::PreTranslateMessage(pMsg); }

BOOL TalvoDialog::OnInitDialog() {
  IMPTPChat::CMyDlg::OnInitDialog();
  AddToPlugWinList(GetSafeHwnd());
  return TRUE;
}
