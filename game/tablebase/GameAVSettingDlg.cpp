/*
 * Sends speaker volume changes to the engine while the dialog is open, so Cancel has to restore
 * the earlier state instead of just discarding input. OnInitDialog registers the window with the
 * engine, takes the volume range from the answer and keeps the starting state; TakeSavedVolume
 * refreshes that state for a later showing. While the mute box is ticked the slider keeps its
 * position without sending it, and unticking the box sends it.
 */
#include "game/tablebase/GameAVSettingDlg.h"

#include <QPainter>
#include <mutex>

#include "avengine/session/MevoLibApi.h"
#include "game/tablebase/BaseGameDlg.h"
#include "platform/core/GbkText.h"
#include "platform/ui/Dc.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/SliderNotify.h"

#ifndef SWP_FRAMECHANGED
#define SWP_FRAMECHANGED 0x0020
#endif

namespace {

// Where the controls lie on the background picture, in pixels.
const RECT kSliderRect{40, 46, 224, 68};
const RECT kMuteRect{40, 74, 56, 90};

// The template is registered once per process. Its control positions are only starting values,
// since OnInitDialog moves both controls to the pixel rectangles above.
void RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_GAME_AV_SETTING;
    t.cx = 160;
    t.cy = 86;
    t.style = WS_POPUP | WS_CLIPCHILDREN;
    t.items = {{static_cast<int>(IDC_AVSETTING_MUTE), "Button", "", 26, 49, 11, 11, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
               {static_cast<int>(IDC_AVSETTING_VOLUME), "msctls_trackbar32", "", 26, 31, 122, 15,
                TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, 0}};
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

}  // namespace

CGameAVSettingDlg::CGameAVSettingDlg(CWnd* parent) : CDialog(IDD_GAME_AV_SETTING, parent) {
  RegisterTemplate();
  m_pGameDlg = dynamic_cast<CBaseGameDlg*>(parent);
  OnCommand(IDC_AVSETTING_MUTE, &CGameAVSettingDlg::OnMuteClicked);
  OnNotify(IDC_AVSETTING_VOLUME, NM_RELEASEDCAPTURE, &CGameAVSettingDlg::OnVolumeReleased);
  // The kit's paint does not erase by itself; the background goes in on erase.
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
}

// The handle identifies the registration, so the engine is told before DestroyWindow takes the
// handle away.
CGameAVSettingDlg::~CGameAVSettingDlg() {
  // The engine tells registered windows of volume changes: not a gone one.
  if (MevoLibApiImpl* engine = Engine(); engine && GetSafeHwnd()) engine->UnregisterSpeakerVolumeWindow(GetSafeHwnd());
  if (GetSafeHwnd()) DestroyWindow();
  delete m_pBackground;
  m_pBackground = nullptr;
}

QWidget* CGameAVSettingDlg::CreateWidget(QWidget* parent) {
  QWidget* w = CDialog::CreateWidget(parent);
  plat::ui::UseOwnFrame(w, m_dwStyle);
  return w;
}

MevoLibApiImpl* CGameAVSettingDlg::Engine() const { return m_pGameDlg ? m_pGameDlg->m_pSessionManager : nullptr; }

void CGameAVSettingDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_AVSETTING_MUTE, m_chkMute);
  DDX_Control(pDX, IDC_AVSETTING_VOLUME, m_sldVolume);
}

// The base call comes first: it runs DoDataExchange, which ties the slider and the mute box to
// their members before they are moved and filled here.
BOOL CGameAVSettingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED);
  const std::string folder = static_cast<std::string>(m_strPicPath);
  delete m_pBackground;
  m_pBackground = new QImage;
  m_pBackground->load(plat::GbkToQString(folder + "GameSettingBackGround.png"));
  m_nWidth = m_pBackground->width();
  m_nHeight = m_pBackground->height();

  // Positions follow the picture's size: at 240 by 130 pixels the close button lies at (193, 2),
  // Cancel at (120, 95) and OK at (60, 95). Close and Cancel share IDCANCEL, so both restore the
  // saved volume.
  const struct {
    CBmpButton* button;
    const char* file;
    UINT id;
    int x, y;
  } buttons[] = {{&m_btnClose, "BtnClose.png", IDCANCEL, m_nWidth - 47, 2},
                 {&m_btnCancel, "BtnCancel.png", IDCANCEL, m_nWidth / 2, m_nHeight - 35},
                 {&m_btnOK, "BtnOk.png", IDOK, m_nWidth / 4, m_nHeight - 35}};
  for (const auto& b : buttons) {
    b.button->LoadBMP((folder + b.file).c_str());
    b.button->CreateBtn(this, b.id);
    b.button->MoveTo(b.x, b.y);
  }
  m_sldVolume.MoveWindow(&kSliderRect);
  m_chkMute.MoveWindow(&kMuteRect);

  MevoLibApiImpl* engine = Engine();
  const VolumeRange* range = engine ? engine->RegisterSpeakerVolumeWindow(GetSafeHwnd()) : nullptr;
  if (range) {
    m_sldVolume.SetRange(range->min, range->max, TRUE);
    m_sldVolume.SetPos(range->current);
    m_nSavedVolume = range->current;
    m_nMinVolume = range->min;
    // A volume already at the minimum counts as muted, so the box starts ticked.
    if (m_sldVolume.GetPos() == range->min) m_chkMute.SetCheck(BST_CHECKED);
  } else {
    // Nothing to set the volume with: the buttons only close the dialog.
    m_sldVolume.EnableWindow(FALSE);
    m_chkMute.SetCheck(BST_UNCHECKED);
    m_chkMute.EnableWindow(FALSE);
  }
  m_bSavedMute = m_chkMute.GetCheck() == BST_CHECKED;

  MoveWindow(0, 0, m_nWidth, m_nHeight);
  CenterWindow();
  ShowWindow(SW_SHOW);
  return TRUE;
}

// A disabled slider means there was no engine range, so there is no volume to save.
void CGameAVSettingDlg::TakeSavedVolume() {
  if (!GetSafeHwnd() || !m_sldVolume.IsWindowEnabled()) return;
  m_nSavedVolume = m_sldVolume.GetPos();
  m_bSavedMute = m_chkMute.GetCheck() == BST_CHECKED;
}

void CGameAVSettingDlg::OnVolumeReleased(NMHDR*, LRESULT* result) {
  MevoLibApiImpl* engine = Engine();
  if (engine && m_chkMute.GetCheck() != BST_CHECKED) engine->SetSpeakerVolume(m_sldVolume.GetPos());
  if (result) *result = 0;
}

// The slider does not move on a mute, which makes its position the volume to return to. With a
// range of 0 to 100 and the slider at 80, ticking sends 0 and unticking sends 80.
void CGameAVSettingDlg::OnMuteClicked() {
  MevoLibApiImpl* engine = Engine();
  if (!engine) return;
  if (m_chkMute.GetCheck() == BST_CHECKED)
    engine->SetSpeakerVolume(m_nMinVolume);
  else
    engine->SetSpeakerVolume(m_sldVolume.GetPos());
}

// The slider and mute handlers have already sent their changes, so OK has nothing left to apply.
void CGameAVSettingDlg::OnOK() { CDialog::OnOK(); }

// If the dialog was shown muted with the slider at 80, the slider goes back to 80 but the engine
// gets the minimum, because the box is ticked again.
void CGameAVSettingDlg::OnCancel() {
  if (MevoLibApiImpl* engine = Engine(); engine && m_sldVolume.IsWindowEnabled()) {
    // Back to what was set when the dialog was shown, the mute box too.
    m_sldVolume.SetPos(m_nSavedVolume);
    m_chkMute.SetCheck(m_bSavedMute ? BST_CHECKED : BST_UNCHECKED);
    engine->SetSpeakerVolume(m_bSavedMute ? m_nMinVolume : m_nSavedVolume);
  }
  CDialog::OnCancel();
}

BOOL CGameAVSettingDlg::OnEraseBkgnd(CDC* pDC) {
  if (!pDC || !m_pBackground || m_pBackground->isNull()) return TRUE;
  if (QPainter* p = pDC->Painter()) p->drawImage(0, 0, *m_pBackground);
  return TRUE;
}

// The window has no caption, so a press on the background is posted as a caption press to let the
// user drag it.
void CGameAVSettingDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  CDialog::OnLButtonDown(nFlags, point);
}
