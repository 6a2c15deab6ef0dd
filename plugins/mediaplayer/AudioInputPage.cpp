/*
 * Lets the user choose which audio sources a title uses: the microphone, a sound file, media
 * files, or several at once. OnInitDialog loads the choice from CConfigMrg into the members and
 * SaveToTitle writes it back; in between, UpdateData moves values between members and controls.
 * OnSourceChanged refuses to leave no source chosen, falling back on the copy kept by
 * RememberSources.
 */
#include "plugins/mediaplayer/AudioInputPage.h"

#include "platform/ui/CommonDialogs.h"
#include "plugins/mediaplayer/ConfigMrg.h"
#include "plugins/mediaplayer/TitleFileList.h"
#include "plugins/mediaplayer/TitleResources.h"

using namespace titlecfg;

CAudioInputPage::CAudioInputPage() : CPropertyPage(IDD_AUDIO_INPUT_PAGE) {
  RegisterTitleResources();
  OnCommand(IDC_AUDIO_MIC, &CAudioInputPage::OnSourceChanged);
  OnCommand(IDC_AUDIO_SOUNDFILE, &CAudioInputPage::OnSourceChanged);
  OnCommand(IDC_AUDIO_PLAYER, &CAudioInputPage::OnSourceChanged);
  OnCommand(IDC_AUDIO_SOUNDFILE_BROWSE, &CAudioInputPage::OnChooseSoundFile);
  OnCommand(IDC_AUDIO_PLAYER_BROWSE, &CAudioInputPage::OnChooseMediaFiles);
  OnControl(IDC_AUDIO_PLAYER_TEXT, EN_KILLFOCUS, [this] { UpdateData(TRUE); });
}

void CAudioInputPage::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_AUDIO_MIC, m_bMicrophone);
  DDX_Check(pDX, IDC_AUDIO_SOUNDFILE, m_bSoundFile);
  DDX_Check(pDX, IDC_AUDIO_PLAYER, m_bPlayer);
  DDX_Text(pDX, IDC_AUDIO_SOUNDFILE_TEXT, m_strSoundFiles);
  DDX_Text(pDX, IDC_AUDIO_PLAYER_TEXT, m_strMediaFiles);
}

BOOL CAudioInputPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  m_bMicrophone = mrg->HasKey(kKeyMicrophone);
  m_bPlayer = mrg->HasKey(kKeyPlayerAudio);
  m_bSoundFile = mrg->HasKey(kKeySoundFile);
  CStringList values;
  m_strSoundFiles.Empty();
  // The list is read only for a ticked source; for an unticked one the field starts empty even if
  // the title stores file names.
  if (m_bSoundFile) {
    mrg->GetValues(kKeySoundFiles, &values);
    m_strSoundFiles = JoinTitleEntries(values);
  }
  m_strMediaFiles.Empty();
  if (m_bPlayer) {
    mrg->GetValues(kKeyMediaFiles, &values);
    m_strMediaFiles = JoinTitleEntries(values, {".mp3", ".mid", ".wav"});
  }
  UpdateData(FALSE);
  UpdateEnabling();
  // Sets the state OnSourceChanged falls back to, so it must run before the first click.
  RememberSources();
  return TRUE;
}

void CAudioInputPage::UpdateEnabling() {
  for (int id : {IDC_AUDIO_PLAYER_BROWSE, IDC_AUDIO_PLAYER_TEXT})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(m_bPlayer != 0);
  for (int id : {IDC_AUDIO_SOUNDFILE_BROWSE, IDC_AUDIO_SOUNDFILE_TEXT})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(m_bSoundFile != 0);
}

void CAudioInputPage::RememberSources() {
  m_prevMicrophone = m_bMicrophone;
  m_prevSoundFile = m_bSoundFile;
  m_prevPlayer = m_bPlayer;
}

void CAudioInputPage::OnSourceChanged() {
  UpdateData(TRUE);
  // With only the microphone chosen, unticking it leaves all three at 0, so the remembered 1 is
  // put back and the box is ticked again before the message appears.
  if (!m_bMicrophone && !m_bSoundFile && !m_bPlayer) {
    m_bMicrophone = m_prevMicrophone;
    m_bSoundFile = m_prevSoundFile;
    m_bPlayer = m_prevPlayer;
    UpdateData(FALSE);
    MessageBox(LoadTitleString(IDS_NEED_AUDIO_SOURCE).c_str(), "", MB_OK);
  }
  UpdateEnabling();
  RememberSources();
  UpdateData(FALSE);
}

void CAudioInputPage::OnChooseSoundFile() {
  // Reads the controls first, because the UpdateData(FALSE) at the end rewrites them all from the
  // members and would undo typing not yet read.
  UpdateData(TRUE);
  const std::string filter = LoadTitleString(IDS_SOUND_FILES) + "(*.wav)|*.wav||";
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter.c_str(), this);
  if (dlg.DoModal() != IDOK) return;
  // The pick replaces the old text, whereas OnChooseMediaFiles appends to it.
  m_strSoundFiles = dlg.GetPathName() + ";";
  UpdateData(FALSE);
}

void CAudioInputPage::OnChooseMediaFiles() {
  UpdateData(TRUE);
  const std::string filter = LoadTitleString(IDS_MEDIA_FILES) + "(*.wav;*.mid;*.mp3)|*.wav;*.mid;*.mp3||";
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter.c_str(),
                  this);
  if (dlg.DoModal() != IDOK) return;
  // Hand-typed text may lack the closing separator: "a.mp3" plus a picked b.wav becomes
  // "a.mp3;b.wav;" and not "a.mp3b.wav;".
  if (!m_strMediaFiles.IsEmpty() && m_strMediaFiles.Right(1) != ";") m_strMediaFiles += ";";
  for (const CString& path : dlg.GetPathNames()) m_strMediaFiles += path + ";";
  UpdateData(FALSE);
}

void CAudioInputPage::SaveToTitle() {
  // Without a window there are no controls to read, so the members are stored as they stand.
  if (m_hWnd) UpdateData(TRUE);
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->AddKey(kKeyMicrophone, m_bMicrophone);
  mrg->AddKey(kKeySoundFile, m_bSoundFile);
  StoreTitleFileList(kKeySoundFiles, SplitTitleEntries(m_strSoundFiles.str()));
  mrg->AddKey(kKeyPlayerAudio, m_bPlayer);
  StoreTitleFileList(kKeyMediaFiles, SplitTitleEntries(m_strMediaFiles.str()));
}
