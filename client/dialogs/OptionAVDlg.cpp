/*
 * Moves the sound and video settings between a shared SysConfig and the controls of two preference
 * pages. Each page registers its template in the constructor, fills its device lists and controls
 * in OnInitDialog, and writes to the settings in OnOK alone, so leaving by another way changes
 * nothing. Check boxes and radio pairs pass through member fields in DoDataExchange, while combo
 * boxes and sliders are read straight from the controls. On the video page the fields must be
 * loaded before the controls are first filled, and the radio handlers refresh them at each click.
 */
#include "client/dialogs/OptionAVDlg.h"

#include <QAbstractButton>
#include <algorithm>
#include <cstdio>
#include <string>

#include "client/dialogs/IMCap.h"
#include "client/dialogs/OptionGeneralDlg.h"
#include "platform/media/Wave.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

namespace {

// The cast is unchecked, so the id must belong to a combo box of that page. A missing control
// comes back as null, which the callers test.
CComboBox* Combo(CWnd* page, UINT id) { return static_cast<CComboBox*>(page->GetDlgItem(static_cast<int>(id))); }
CSliderCtrl* Slider(CWnd* page, UINT id) { return static_cast<CSliderCtrl*>(page->GetDlgItem(static_cast<int>(id))); }

// Selects `index` when it names an entry; an index at or past the end (or
// below 0) selects nothing.
void SelectIfListed(CComboBox* box, int index) {
  if (!box) return;
  box->SetCurSel(index >= 0 && index < box->GetCount() ? index : -1);
}

// Gives -1 both for a missing box and for a box with nothing selected, so callers need only one
// test for "no device".
int Selection(CWnd* page, UINT id) {
  CComboBox* box = Combo(page, id);
  return box ? box->GetCurSel() : -1;
}

// The length is bounded by the array, so a name that fills it without a terminating zero is still
// read only to its end.
std::string DeviceName(const char* name, size_t size) { return std::string(name, strnlen(name, size)); }

}  // namespace

// ---------------------------------------------------------------- audio ---

void COptionAudioDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_OPTION_AUDIO;
  t.cx = COptionGeneralDlg::kPageWidth;
  t.cy = COptionGeneralDlg::kPageHeight;
  t.style = WS_CHILD | DS_CONTROL;
  const DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  t.items = {
      {-1, "Button", "音频设备选择", 6, 4, 236, 60, BS_GROUPBOX},
      // The microphone names the capture list, the speaker the playback one.
      {-1, "Static", "话筒(&M):", 14, 20, 50, 10, SS_LEFT},
      {static_cast<int>(IDC_AUDIO_WAVEIN), "ComboBox", "", 66, 18, 168, 80, kList},
      {-1, "Static", "扬声器(&S):", 14, 42, 50, 10, SS_LEFT},
      {static_cast<int>(IDC_AUDIO_WAVEOUT), "ComboBox", "", 66, 40, 168, 80, kList},
      {-1, "Button", "音频参数", 6, 70, 236, 30, BS_GROUPBOX},
      {static_cast<int>(IDC_AUDIO_SILENCE), "Button", "静默检查", 14, 84, 80, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

COptionAudioDlg::COptionAudioDlg(const char* caption, SysConfig& config)
    : IMOptionDlg(IDD_OPTION_AUDIO, caption), m_config(config) {
  // The base was given only the template id, so the template must be registered under that id
  // before the window is created.
  RegisterTemplate();
}

void COptionAudioDlg::DoDataExchange(CDataExchange* pDX) {
  IMOptionDlg::DoDataExchange(pDX);
  int silence = m_bSilence ? 1 : 0;
  DDX_Check(pDX, static_cast<int>(IDC_AUDIO_SILENCE), silence);
  // Brings the control's state back to plain TRUE or FALSE; on the way to the controls the value
  // comes through unchanged.
  m_bSilence = silence != 0;
}

BOOL COptionAudioDlg::OnInitDialog() {
  // Must come before the base's OnInitDialog, whose data exchange puts the field into the check
  // box; set later, the box would show the constructor's FALSE.
  m_bSilence = m_config.m_nSilence != 0;
  IMOptionDlg::OnInitDialog();
  if (CComboBox* in = Combo(this, IDC_AUDIO_WAVEIN)) {
    const UINT count = waveInGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
      WAVEINCAPS caps;
      if (waveInGetDevCaps(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
      in->AddString(DeviceName(caps.szPname, sizeof caps.szPname).c_str());
    }
    // A stored index beyond the devices present is cut to the count, which SelectIfListed treats
    // as not listed. With 2 devices and a stored 5, min gives 2, 2 is not below 2, and nothing is
    // selected. A stored -1 stays -1 and also selects nothing.
    SelectIfListed(in, std::min(m_config.m_nWaveIn, static_cast<int>(count)));
  }
  if (CComboBox* out = Combo(this, IDC_AUDIO_WAVEOUT)) {
    const UINT count = waveOutGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
      WAVEOUTCAPS caps;
      if (waveOutGetDevCaps(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
      out->AddString(DeviceName(caps.szPname, sizeof caps.szPname).c_str());
    }
    SelectIfListed(out, std::min(m_config.m_nWaveOut, static_cast<int>(count)));
  }
  return TRUE;
}

void COptionAudioDlg::OnOK() {
  UpdateData(TRUE);
  // With nothing selected this stores -1, which OnInitDialog shows as an empty selection the next
  // time.
  m_config.m_nWaveIn = Selection(this, IDC_AUDIO_WAVEIN);
  m_config.m_nWaveOut = Selection(this, IDC_AUDIO_WAVEOUT);
  m_config.m_nSilence = m_bSilence ? 1 : 0;
  IMOptionDlg::OnOK();
}

// ---------------------------------------------------------------- video ---

void COptionVideoDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_OPTION_VIDEO;
  t.cx = COptionGeneralDlg::kPageWidth;
  t.cy = COptionGeneralDlg::kPageHeight;
  t.style = WS_CHILD | DS_CONTROL;
  const DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
  const DWORD kSlider = TBS_HORZ | WS_TABSTOP;
  t.items = {
      {-1, "Button", "视频设备选择", 6, 2, 236, 32, BS_GROUPBOX},
      {static_cast<int>(IDC_VIDEO_DEVICE), "ComboBox", "", 14, 15, 160, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
      {static_cast<int>(IDC_VIDEO_PREVIEW), "Button", "图像预览", 180, 14, 54, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {-1, "Button", "视频参数", 6, 38, 236, 54, BS_GROUPBOX},
      {static_cast<int>(IDC_VIDEO_SEND), "Button", "自动传送本地图像", 14, 50, 100, 10, kCheck},
      {static_cast<int>(IDC_VIDEO_VFW), "Button", "强制vfw视频驱动", 124, 50, 100, 10, kCheck},
      {static_cast<int>(IDC_VIDEO_SMALL), "Button", "小图像(160x120)", 14, 66, 100, 10,
       BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
      {static_cast<int>(IDC_VIDEO_LARGE), "Button", "大图像(320x240)", 124, 66, 100, 10, BS_AUTORADIOBUTTON},
      {-1, "Button", "视频传输控制", 6, 96, 236, 86, BS_GROUPBOX},
      {static_cast<int>(IDC_VIDEO_AUTO), "Button", "自动调节(推荐)", 14, 108, 100, 10,
       BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
      {static_cast<int>(IDC_VIDEO_MANUAL), "Button", "手动调节", 124, 108, 100, 10, BS_AUTORADIOBUTTON},
      {-1, "Static", "传输帧数", 14, 126, 40, 10, SS_LEFT},
      {static_cast<int>(IDC_VIDEO_RATE), "msctls_trackbar32", "", 56, 122, 140, 20, kSlider},
      {static_cast<int>(IDC_VIDEO_RATE_TEXT), "Static", "", 200, 126, 36, 10, SS_LEFT},
      {-1, "Static", "图像质量", 14, 154, 40, 10, SS_LEFT},
      {static_cast<int>(IDC_VIDEO_QUALITY), "msctls_trackbar32", "", 56, 150, 140, 20, kSlider},
      {static_cast<int>(IDC_VIDEO_QUALITY_TEXT), "Static", "", 200, 154, 36, 10, SS_LEFT},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

COptionVideoDlg::COptionVideoDlg(const char* caption, SysConfig& config, CIMCap* cap)
    : IMOptionDlg(IDD_OPTION_VIDEO, caption), m_config(config), m_pCap(cap) {
  RegisterTemplate();
  // Each handler names the clicked button first and its partner second; OnRadio checks the first
  // and clears the second.
  OnCommand(IDC_VIDEO_AUTO, [this] { OnRadio(IDC_VIDEO_AUTO, IDC_VIDEO_MANUAL); });
  OnCommand(IDC_VIDEO_MANUAL, [this] { OnRadio(IDC_VIDEO_MANUAL, IDC_VIDEO_AUTO); });
  OnCommand(IDC_VIDEO_SMALL, [this] { OnRadio(IDC_VIDEO_SMALL, IDC_VIDEO_LARGE); });
  OnCommand(IDC_VIDEO_LARGE, [this] { OnRadio(IDC_VIDEO_LARGE, IDC_VIDEO_SMALL); });
  OnCommand(IDC_VIDEO_PREVIEW, &COptionVideoDlg::OnPreview);
  OnMessage(WM_HSCROLL, &COptionVideoDlg::OnHScroll);
}

int COptionVideoDlg::OnCreate() {
  const int result = IMOptionDlg::OnCreate();
  // Runs whatever the base returned, and sets m_bFieldsLoaded so that OnInitDialog does not load
  // the fields a second time.
  LoadFields();
  return result;
}

void COptionVideoDlg::LoadFields() {
  // The device index, frame rate and quality are absent here because they have no fields:
  // OnInitDialog sets their controls from the settings directly.
  m_nSend = m_config.m_nSendVideo;
  m_nSize = m_config.m_nVideoSize;
  m_nMode = m_config.m_nVideoMode;
  m_nForceVfw = m_config.m_nVideoType;
  m_bFieldsLoaded = true;
}

void COptionVideoDlg::DoDataExchange(CDataExchange* pDX) {
  IMOptionDlg::DoDataExchange(pDX);
  DDX_Check(pDX, static_cast<int>(IDC_VIDEO_SEND), m_nSend);
  DDX_Check(pDX, static_cast<int>(IDC_VIDEO_VFW), m_nForceVfw);
  // DDX_Radio is given the first button of a group and exchanges the position within it: 0 for the
  // small picture, 1 for the large one. The WS_GROUP style in the template marks where each pair
  // starts.
  DDX_Radio(pDX, static_cast<int>(IDC_VIDEO_SMALL), m_nSize);
  DDX_Radio(pDX, static_cast<int>(IDC_VIDEO_AUTO), m_nMode);
}

BOOL COptionVideoDlg::OnInitDialog() {
  // A window built from a template gets no creation message in the kit:
  // the fields are loaded here then, before the controls show them.
  if (!m_bFieldsLoaded) LoadFields();
  for (UINT id : {IDC_VIDEO_SMALL, IDC_VIDEO_LARGE, IDC_VIDEO_AUTO, IDC_VIDEO_MANUAL}) {
    CWnd* radio = GetDlgItem(static_cast<int>(id));
    // Qt lets only one auto-exclusive button of a parent be checked, so with all four radios on
    // this page, choosing a picture size would clear the transfer mode. With it off, OnRadio has
    // to keep each pair exclusive.
    if (auto* button = radio ? qobject_cast<QAbstractButton*>(radio->GetWidget()) : nullptr)
      button->setAutoExclusive(false);
  }
  IMOptionDlg::OnInitDialog();
  if (m_pCap) {
    CStringArray video;
    CStringArray audio;
    m_pCap->EnumCaptureDevices(video, audio);
    if (CComboBox* box = Combo(this, IDC_VIDEO_DEVICE)) {
      for (const CString& name : video) box->AddString(name);
      if (!video.empty()) SelectIfListed(box, m_config.m_nVideoIndex);
    }
    // Done once the names are in the combo box, and also when no device was found, so the page
    // does not keep the capture object set up while it is open.
    m_pCap->Teardown();
  }
  if (CSliderCtrl* rate = Slider(this, IDC_VIDEO_RATE)) {
    // The range goes in before the position, because a slider holds its position within its
    // current range: a stored rate of 40 ends up as 30.
    rate->SetRange(1, 30);
    rate->SetPageSize(5);
    rate->SetTicFreq(5);
    rate->SetPos(m_config.m_nFrameRate);
  }
  if (CSliderCtrl* quality = Slider(this, IDC_VIDEO_QUALITY)) {
    quality->SetRange(65, 90);
    quality->SetPageSize(5);
    quality->SetTicFreq(5);
    quality->SetPos(m_config.m_nVideoQuality);
  }
  // Needs the slider positions set above, since the texts are read back from the controls and so
  // show the value after any limiting.
  ShowSliderTexts();
  EnableSliders();
  return TRUE;
}

void COptionVideoDlg::EnableSliders() {
  // Reads the field and not the button, so UpdateData(TRUE) must have run after a click. Mode 1 is
  // the second button of the pair, IDC_VIDEO_MANUAL; every other value leaves both sliders
  // disabled.
  const BOOL manual = m_nMode == 1 ? TRUE : FALSE;
  for (UINT id : {IDC_VIDEO_RATE, IDC_VIDEO_QUALITY})
    if (CWnd* slider = GetDlgItem(static_cast<int>(id))) slider->EnableWindow(manual);
}

void COptionVideoDlg::OnRadio(UINT clicked, UINT partner) {
  // The two choices share one window: each pair keeps its own choice here
  // (the kit's radio buttons of one parent would otherwise form one group).
  CheckDlgButton(static_cast<int>(clicked), BST_CHECKED);
  CheckDlgButton(static_cast<int>(partner), BST_UNCHECKED);
  // Both buttons must be set by now, as the exchange stores the position of the checked one: a
  // click on IDC_VIDEO_MANUAL makes m_nMode 1, and EnableSliders then enables the sliders. The
  // page's other fields are refreshed too, but the settings stay untouched until OnOK.
  UpdateData(TRUE);
  EnableSliders();
}

void COptionVideoDlg::ShowSliderTexts() {
  char text[32];
  if (CSliderCtrl* rate = Slider(this, IDC_VIDEO_RATE)) {
    std::snprintf(text, sizeof text, "%d fps", rate->GetPos());
    SetDlgItemText(static_cast<int>(IDC_VIDEO_RATE_TEXT), text);
  }
  if (CSliderCtrl* quality = Slider(this, IDC_VIDEO_QUALITY)) {
    std::snprintf(text, sizeof text, "%d", quality->GetPos());
    SetDlgItemText(static_cast<int>(IDC_VIDEO_QUALITY_TEXT), text);
  }
}

LRESULT COptionVideoDlg::OnHScroll(WPARAM wParam, LPARAM) {
  // The kit's slider tells its release as the end of a track: that is when
  // the value texts follow the new positions.
  if (LOWORD(wParam) == TB_ENDTRACK) ShowSliderTexts();
  return 0;
}

void COptionVideoDlg::OnPreview() {
  // Uses the device chosen in the list at this moment, which may differ from the stored one, since
  // OnOK has not yet run.
  const int index = Selection(this, IDC_VIDEO_DEVICE);
  if (s_openPreview) s_openPreview(index);
}

void COptionVideoDlg::OnOK() {
  // Brings the check boxes and radio pairs into the fields, which are copied to the settings
  // below; without it, changes made since the last radio click would be lost.
  UpdateData(TRUE);
  m_config.m_nVideoIndex = Selection(this, IDC_VIDEO_DEVICE);
  m_config.m_nSendVideo = m_nSend;
  m_config.m_nVideoType = m_nForceVfw;
  m_config.m_nVideoSize = m_nSize;
  m_config.m_nVideoMode = m_nMode;
  // Slider positions are stored in automatic mode as well, so the manual values are there again
  // when the user switches back. A missing slider leaves its old setting in place.
  if (CSliderCtrl* rate = Slider(this, IDC_VIDEO_RATE)) m_config.m_nFrameRate = rate->GetPos();
  if (CSliderCtrl* quality = Slider(this, IDC_VIDEO_QUALITY)) m_config.m_nVideoQuality = quality->GetPos();
  IMOptionDlg::OnOK();
}
