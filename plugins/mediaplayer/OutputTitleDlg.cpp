/*
 * Collects a target folder and a set of titles from the user and holds them in members, so the
 * caller can read both after the modal loop ends. The folder edit and m_strFolder meet only in
 * UpdateData: handlers pull the typed text before they use the member and push it back after
 * changing it. OnOK ends the dialog only once both choices have passed its checks.
 */
#include "plugins/mediaplayer/OutputTitleDlg.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/ui/Controls.h"
#include "plugins/call/PathDialog.h"
#include "plugins/mediaplayer/ConfigMrg.h"
#include "plugins/mediaplayer/TitleResources.h"

namespace {

// The user's home folder in the program's encoding.
CString HomeFolder() {
  const char* home = std::getenv("HOME");
  std::string gbk;
  // An unset or empty HOME, or one that cannot be written in GBK, falls back to the root folder.
  if (!home || !*home || !plat::Utf8ToGbk(home, gbk)) return CString("/");
  return CString(gbk);
}

bool IsFolder(const CString& folder) {
  std::string native;
  std::error_code ec;
  // The operands run in order: NativePath has to fill native before is_directory looks at it. With
  // the error_code overload a failed lookup counts as no folder instead of throwing.
  return !folder.IsEmpty() && plat::NativePath(folder.str(), native) && std::filesystem::is_directory(native, ec);
}

}  // namespace

COutputTitleDlg::COutputTitleDlg(CWnd* pParent) : CDialog(IDD_OUTPUT_TITLE, pParent) {
  RegisterTitleResources();
  OnCommand(IDC_OUTPUT_BROWSE, &COutputTitleDlg::OnBrowse);
}

void COutputTitleDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_OUTPUT_FOLDER, m_strFolder); }

BOOL COutputTitleDlg::OnInitDialog() {
  // Set before the base call, which copies the members into the controls through DoDataExchange.
  m_strFolder = HomeFolder();
  CDialog::OnInitDialog();
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_OUTPUT_TITLES))) {
    CStringList titles;
    CConfigMrg::GetInstance()->ListTitles(&titles, 1);
    for (const CString& title : titles) list->AddString(title);
  }
  return TRUE;
}

void COutputTitleDlg::OnBrowse() {
  // Takes in what was typed, so the browser is given that folder; cancelling it leaves the text as
  // it was.
  UpdateData(TRUE);
  const std::string caption = LoadTitleString(IDS_FOLDER_CAPTION);
  const std::string prompt = LoadTitleString(IDS_FOLDER_PROMPT);
  CPathDialog browser(caption.c_str(), prompt.c_str(), m_strFolder, this);
  if (browser.DoModal() != IDOK) return;
  m_strFolder = browser.GetPathName();
  UpdateData(FALSE);
}

void COutputTitleDlg::OnOK() {
  UpdateData(TRUE);
  if (!IsFolder(m_strFolder)) {
    MessageBox(LoadTitleString(IDS_BAD_EXPORT_FOLDER).c_str(), "", MB_OK);
    return;
  }
  // Emptied first so that a repeated OK does not append to earlier picks.
  m_titles.clear();
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_OUTPUT_TITLES))) {
    for (int i = 0; i < list->GetCount(); ++i) {
      // GetSel is positive for a selected entry, 0 for an unselected one and negative on error.
      if (list->GetSel(i) <= 0) continue;
      CString title;
      list->GetText(i, title);
      m_titles.push_back(title);
    }
  }
  if (m_titles.empty()) {
    MessageBox(LoadTitleString(IDS_NO_TITLE_CHOSEN).c_str(), "", MB_OK);
    return;
  }
  EndDialog(IDOK);
}

void COutputTitleDlg::GetSelectedTitles(CStringList* titles) const {
  if (titles) *titles = m_titles;
}

void COutputTitleDlg::GetExportFolder(CString* folder) const {
  if (folder) *folder = m_strFolder;
}
