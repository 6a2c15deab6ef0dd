#include "outside/hostadd/TalvoDialog.h"

#include <utility>

TalvoDialog::TalvoDialog(UINT nIDTemplate, std::string name, DWORD key, CWnd* pParentWnd,
                         const CMyDlg::Options& options)
    : CMyDlg(nIDTemplate, pParentWnd, options), IMWindow(std::move(name), key) {}

TalvoDialog::~TalvoDialog() = default;

BOOL TalvoDialog::PreTranslateMessage(MSG* pMsg) { return CMyDlg::PreTranslateMessage(pMsg); }

BOOL TalvoDialog::OnInitDialog() {
  CMyDlg::OnInitDialog();
  AddToPlugWinList(GetSafeHwnd());
  return TRUE;
}

void TalvoDialog::OnDestroy() {
  // A window that has gone is found no more, even while its object lives on.
  RemoveFromPlugWinList();
  CMyDlg::OnDestroy();
}
