/*
 * Puts three settings pages on a tab sheet and, on OK, has each write its values to the open title
 * through the shared CConfigMrg.
 */
#include "plugins/mediaplayer/SetTitleDlg.h"

#include "plugins/mediaplayer/ConfigMrg.h"
#include "plugins/mediaplayer/TitleResources.h"

CSetTitleDlg::CSetTitleDlg(CWnd* pParent) : CDialog(IDD_SET_TITLE, pParent) { RegisterTitleResources(); }

void CSetTitleDlg::DoDataExchange(CDataExchange* pDX) { DDX_Control(pDX, IDC_SET_TITLE_TAB, m_sheet); }

BOOL CSetTitleDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The base call has attached m_sheet to the template's tab control by now; CreatePages needs
  // that window as the pages' parent.
  m_sheet.AddPage(LoadTitleString(IDS_PAGE_VIDEO_INPUT).c_str(), &m_videoPage, IDD_VIDEO_INPUT_PAGE);
  m_sheet.AddPage(LoadTitleString(IDS_PAGE_AUDIO_INPUT).c_str(), &m_audioPage, IDD_AUDIO_INPUT_PAGE);
  m_sheet.AddPage(LoadTitleString(IDS_PAGE_VIDEO_EFFECT).c_str(), &m_effectPage, IDD_VIDEO_EFFECT_PAGE);
  m_sheet.CreatePages();
  return TRUE;
}

void CSetTitleDlg::OnOK() {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  // The page saves must stay between the two ResetOrSave calls.
  mrg->ResetOrSave(1);
  m_videoPage.SaveToTitle();
  m_audioPage.SaveToTitle();
  m_effectPage.SaveToTitle();
  mrg->ResetOrSave(0);
  EndDialog(IDOK);
}
