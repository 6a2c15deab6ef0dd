/*
 * Edits the sound switch and one file name per event, sharing a single edit control among the
 * events. OnInitDialog copies the names into m_files, and m_nCurEvent says whose name the edit
 * shows. A typed or browsed name stays in the edit until OnEventChange or OnOK moves it into
 * m_files. The switch is read into m_bSoundOn by the transfer, which must therefore run before
 * OnOK.
 */
#include "client/dialogs/OptionSoundDlg.h"

#include "client/dialogs/OptionGeneralDlg.h"
#include "platform/media/PlaySound.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

namespace {

// The events in the order of the list; event i sounds file i.
constexpr struct {
  UINT id;
  const char* text;
} kEvents[] = {{438, "新上线"}, {436, "客户消息"}, {439, "系统消息"}, {437, "组"}};

// The index goes straight into kEvents, so it must be 0 to 3. The first call registers the texts
// of all the events, whichever one is asked for.
std::string EventText(int index) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    for (const auto& e : kEvents) plat::ui::RegisterString(nullptr, e.id, e.text);
  }
  std::string text;
  plat::ui::LoadStringResource(nullptr, kEvents[index].id, text);
  return text;
}

}  // namespace

void COptionSoundDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_OPTION_SOUND;
  t.cx = COptionGeneralDlg::kPageWidth;
  t.cy = COptionGeneralDlg::kPageHeight;
  t.style = WS_CHILD | DS_CONTROL;
  const DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
  t.items = {
      {static_cast<int>(IDC_SOUND_ON), "Button", "打开声音", 10, 8, 60, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
      {static_cast<int>(IDC_SOUND_OFF), "Button", "关闭声音", 80, 8, 60, 10, BS_AUTORADIOBUTTON},
      {-1, "Static", "事件:", 10, 28, 30, 10, SS_LEFT},
      {static_cast<int>(IDC_SOUND_EVENT), "ComboBox", "", 42, 26, 100, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
      {-1, "Static", "声音文件:", 10, 46, 40, 10, SS_LEFT},
      {static_cast<int>(IDC_SOUND_FILE), "Edit", "", 10, 58, 160, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
      {static_cast<int>(IDC_SOUND_BROWSE), "Button", "浏览", 174, 58, 30, 13, kButton},
      {static_cast<int>(IDC_SOUND_PLAY), "Button", "播放", 208, 58, 30, 13, kButton},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

COptionSoundDlg::COptionSoundDlg(const char* caption, NuqOption& options)
    : IMOptionDlg(IDD_OPTION_SOUND, caption), m_options(options) {
  RegisterTemplate();
  m_bSoundOn = (options.flags & OF_SOUNDS) != 0;
  OnCommand(IDC_SOUND_ON, &COptionSoundDlg::OnSoundOn);
  OnCommand(IDC_SOUND_OFF, &COptionSoundDlg::OnSoundOff);
  OnControl(IDC_SOUND_EVENT, CBN_SELCHANGE, [this]() { OnEventChange(); });
  OnCommand(IDC_SOUND_BROWSE, &COptionSoundDlg::OnBrowse);
  OnCommand(IDC_SOUND_PLAY, &COptionSoundDlg::OnPlay);
}

void COptionSoundDlg::DoDataExchange(CDataExchange* pDX) {
  IMOptionDlg::DoDataExchange(pDX);
  if (pDX->m_bSaveAndValidate) {
    // Reading one button is enough, as the two are kept opposite.
    m_bSoundOn = IsDlgButtonChecked(IDC_SOUND_ON) == BST_CHECKED;
  } else {
    CheckDlgButton(IDC_SOUND_ON, m_bSoundOn ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_SOUND_OFF, m_bSoundOn ? BST_UNCHECKED : BST_CHECKED);
  }
}

BOOL COptionSoundDlg::OnInitDialog() {
  IMOptionDlg::OnInitDialog();
  if (auto* events = static_cast<CComboBox*>(GetDlgItem(IDC_SOUND_EVENT))) {
    events->ResetContent();
    // The list is not sorted, so row i stays event i and the selection can index m_files directly.
    for (int i = 0; i < 4; ++i) events->AddString(EventText(i).c_str());
    events->SetCurSel(0);
  }
  for (int i = 0; i < 4; ++i) m_files[i] = m_options.soundFiles[i];
  m_nCurEvent = 0;
  SetDlgItemText(IDC_SOUND_FILE, m_files[0].c_str());
  EnableControls(m_bSoundOn);
  return TRUE;
}

// The two radio buttons are left out, or the sound could not be turned on again.
void COptionSoundDlg::EnableControls(BOOL on) {
  for (UINT id : {IDC_SOUND_EVENT, IDC_SOUND_FILE, IDC_SOUND_PLAY, IDC_SOUND_BROWSE}) GetDlgItem(id)->EnableWindow(on);
}

// Changes only the controls; m_bSoundOn follows at the next saving transfer.
void COptionSoundDlg::OnSoundOn() {
  CheckDlgButton(IDC_SOUND_ON, BST_CHECKED);
  CheckDlgButton(IDC_SOUND_OFF, BST_UNCHECKED);
  EnableControls(TRUE);
}

void COptionSoundDlg::OnSoundOff() {
  CheckDlgButton(IDC_SOUND_ON, BST_UNCHECKED);
  CheckDlgButton(IDC_SOUND_OFF, BST_CHECKED);
  EnableControls(FALSE);
}

void COptionSoundDlg::OnEventChange() {
  CString shown;
  GetDlgItemText(IDC_SOUND_FILE, shown);
  // The edit still belongs to the event shown before, so its text is stored before m_nCurEvent
  // moves. Going from event 0 to event 2 saves file 0 and then shows file 2.
  if (m_nCurEvent >= 0 && m_nCurEvent < 4) m_files[m_nCurEvent] = shown.str();
  auto* events = static_cast<CComboBox*>(GetDlgItem(IDC_SOUND_EVENT));
  m_nCurEvent = events ? events->GetCurSel() : -1;
  SetDlgItemText(IDC_SOUND_FILE, m_nCurEvent >= 0 && m_nCurEvent < 4 ? m_files[m_nCurEvent].c_str() : "");
}

void COptionSoundDlg::OnBrowse() {
  // The filter is a pair of label and pattern, both "*.wav" here, closed by the double bar.
  CFileDialog dlg(TRUE, "wav", nullptr, OFN_HIDEREADONLY, "*.wav|*.wav||", this);
  if (dlg.DoModal() != IDOK) return;
  SetDlgItemText(IDC_SOUND_FILE, dlg.GetPathName());
}

// Plays what the edit holds now, so a name can be heard before it is stored. SND_ASYNC returns at
// once and the page does not wait for the sound.
void COptionSoundDlg::OnPlay() {
  CString file;
  GetDlgItemText(IDC_SOUND_FILE, file);
  // A file that does not play is not the user's problem here: no message.
  PlaySound(file, nullptr, SND_ASYNC | SND_FILENAME);
}

void COptionSoundDlg::OnOK() {
  if (m_bSoundOn) {
    m_options.flags |= OF_SOUNDS;
  } else {
    m_options.flags &= ~OF_SOUNDS;
  }
  CString shown;
  GetDlgItemText(IDC_SOUND_FILE, shown);
  // The name shown last has had no event change to store it, so it is taken over before the copy
  // goes back.
  if (m_nCurEvent >= 0 && m_nCurEvent < 4) m_files[m_nCurEvent] = shown.str();
  for (int i = 0; i < 4; ++i) m_options.soundFiles[i] = m_files[i];
  IMOptionDlg::OnOK();
}
