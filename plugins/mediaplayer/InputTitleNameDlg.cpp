/*
 * Runs the name and category dialog on top of DoDataExchange, which moves values between the
 * controls and the members. m_nChoice decides both which category control is enabled and which
 * branch OnOK takes. OnOK closes the dialog only when its checks pass; a refusal shows a message
 * and leaves it open.
 */
#include "plugins/mediaplayer/InputTitleNameDlg.h"

#include "platform/ui/Controls.h"
#include "plugins/mediaplayer/ConfigMrg.h"
#include "plugins/mediaplayer/TitleResources.h"

CInputTitleNameDlg::CInputTitleNameDlg(CWnd* pParent) : CDialog(IDD_INPUT_TITLE_NAME, pParent) {
  RegisterTitleResources();
  OnCommand(IDC_NAME_CHOICE_NEW, &CInputTitleNameDlg::OnChoice);
  OnCommand(IDC_NAME_CHOICE_EXISTING, &CInputTitleNameDlg::OnChoice);
}

void CInputTitleNameDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_NAME_TITLE, m_strTitleName);
  DDX_Text(pDX, IDC_NAME_NEW_CATEGORY, m_strNewCategory);
  DDX_Radio(pDX, IDC_NAME_CHOICE_NEW, m_nChoice);
}

BOOL CInputTitleNameDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_NAME_CATEGORIES));
  if (list) {
    for (const CString& category : m_categories) list->AddString(category);
    if (list->GetCount() > 0) list->SetCurSel(0);
  }
  // Starts on the existing categories when there are some, otherwise on a new one. It must be set
  // before UpdateData(FALSE), which puts it into the radio buttons.
  m_nChoice = list && list->GetCount() > 0 ? 1 : 0;
  UpdateData(FALSE);
  UpdateEnabling();
  return TRUE;
}

void CInputTitleNameDlg::UpdateEnabling() {
  if (CWnd* edit = GetDlgItem(IDC_NAME_NEW_CATEGORY)) edit->EnableWindow(m_nChoice == 0);
  if (CWnd* list = GetDlgItem(IDC_NAME_CATEGORIES)) list->EnableWindow(m_nChoice == 1);
}

void CInputTitleNameDlg::OnChoice() {
  // Fetches the clicked radio button first, as m_nChoice still holds the earlier choice.
  UpdateData(TRUE);
  UpdateEnabling();
}

void CInputTitleNameDlg::OnOK() {
  UpdateData(TRUE);
  if (m_strTitleName.IsEmpty()) {
    MessageBox(LoadTitleString(IDS_EMPTY_TITLE_NAME).c_str(), "", MB_OK);
    return;
  }
  // A name the title manager would refuse would make a title that never
  // comes to exist.
  if (!CConfigMrg::IsUsableTitleName(m_strTitleName.str())) {
    MessageBox(LoadTitleString(IDS_UNUSABLE_TITLE_NAME).c_str(), "", MB_OK);
    return;
  }
  if (m_nChoice == 1) {
    // Cleared so that a category from before cannot pass the empty check when no list entry is
    // selected.
    m_strCategory.Empty();
    if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_NAME_CATEGORIES))) {
      const int at = list->GetCurSel();
      if (at >= 0) list->GetText(at, m_strCategory);
    }
    if (m_strCategory.IsEmpty()) {
      MessageBox(LoadTitleString(IDS_EMPTY_CATEGORY).c_str(), "", MB_OK);
      return;
    }
    EndDialog(IDOK);
    return;
  }
  m_strCategory = m_strNewCategory;
  for (const CString& existing : m_categories) {
    if (existing == m_strCategory) {
      MessageBox(LoadTitleString(IDS_CATEGORY_EXISTS).c_str(), "", MB_OK);
      // Only the category is emptied, in the member and in the edit; the typed title name stays.
      m_strNewCategory.Empty();
      SetDlgItemText(IDC_NAME_NEW_CATEGORY, "");
      return;
    }
  }
  EndDialog(IDOK);
}
