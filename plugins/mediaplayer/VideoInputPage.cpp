/*
 * Edits the picture sources of the open title and the way two of them are combined. Load turns the
 * configuration into members, Refresh sets the controls from the members, and SaveToTitle writes
 * them back. Handlers that rebuild the page call TakeControls first, then change the members, then
 * call Refresh; skipping the first step would lose what the user has just chosen. The mode is -1
 * while fewer than two sources are ticked, otherwise 0 for side by side, 1 for overlap with a mask
 * colour and 2 for transparency.
 */
#include "plugins/mediaplayer/VideoInputPage.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/ScrollBar.h"
#include "plugins/mediaplayer/ConfigMrg.h"
#include "plugins/mediaplayer/TitleFileList.h"
#include "plugins/mediaplayer/TitleResources.h"

using namespace titlecfg;

namespace {

constexpr const char* kRates[] = {"1", "2", "3", "4", "5"};
// SaveToTitle indexes this table with the list's selection, so the order must match the list and
// its upper bound of 7 must follow the table's size.
constexpr const char* kPositions[] = {"左上方", "左下方", "右上方", "右下方", "左方", "右方", "上方", "下方"};
// Both prefixes are part of the stored values: SaveToTitle writes them and Load searches for them.
// A changed spelling would leave the values of titles saved earlier unrecognised.
constexpr const char* kMainPrefix = "MIAN VIDEO:";
constexpr const char* kPositionPrefix = "VIDEO POSITION:";
constexpr COLORREF kGrey = RGB(128, 128, 128);

CString SelectedText(CWnd* page, int id) {
  auto* combo = dynamic_cast<CComboBox*>(page->GetDlgItem(id));
  CString text;
  if (combo && combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), text);
  return text;
}

// The text after `prefix` when `value` holds it.
bool After(const std::string& value, const char* prefix, CString* out) {
  // The prefix may stand anywhere in the value: "VIDEO POSITION:左方" gives "左方". Without it `out`
  // is left alone, so Load empties the members beforehand.
  const size_t at = value.find(prefix);
  if (at == std::string::npos) return false;
  *out = value.substr(at + std::char_traits<char>::length(prefix));
  return true;
}

}  // namespace

CVideoInputPage::CVideoInputPage() : CPropertyPage(IDD_VIDEO_INPUT_PAGE) {
  RegisterTitleResources();
  // One handler serves all four boxes, because whether a tick is allowed depends on the others.
  for (int id : {IDC_VIDEO_CAMERA, IDC_VIDEO_PICTURE, IDC_VIDEO_ANIMATION, IDC_VIDEO_PLAYER})
    OnCommand(id, [this] { OnSourceChanged(); });
  for (int id : {IDC_VIDEO_MODE_PART, IDC_VIDEO_MODE_OVERLAP, IDC_VIDEO_MODE_TRANSPARENT})
    OnCommand(id, [this] { OnModeChanged(); });
  OnCommand(IDC_VIDEO_PICTURE_BROWSE, &CVideoInputPage::OnChoosePictures);
  OnCommand(IDC_VIDEO_ANIMATION_BROWSE, &CVideoInputPage::OnChooseAnimation);
  OnCommand(IDC_VIDEO_PLAYER_BROWSE, &CVideoInputPage::OnChooseMediaFiles);
  OnCommand(IDC_VIDEO_MASK_BROWSE, &CVideoInputPage::OnChooseMaskColour);
  OnControl(IDC_VIDEO_ANIMATION_TEXT, EN_KILLFOCUS, [this] { UpdateData(TRUE); });
  OnMessage(WM_HSCROLL, &CVideoInputPage::OnHScroll);
}

void CVideoInputPage::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_VIDEO_CAMERA, m_bCamera);
  DDX_Check(pDX, IDC_VIDEO_PICTURE, m_bPicture);
  DDX_Check(pDX, IDC_VIDEO_ANIMATION, m_bAnimation);
  DDX_Check(pDX, IDC_VIDEO_PLAYER, m_bPlayer);
  // Gives the button's place in its group, or -1 when none is chosen. The two lists and the
  // transparency are not exchanged here: TakeControls reads the lists and OnHScroll keeps the
  // number.
  DDX_Radio(pDX, IDC_VIDEO_MODE_PART, m_nMode);
  DDX_Text(pDX, IDC_VIDEO_PICTURE_TEXT, m_strPictureFiles);
  DDX_Text(pDX, IDC_VIDEO_ANIMATION_TEXT, m_strAnimationFiles);
  DDX_Text(pDX, IDC_VIDEO_PLAYER_TEXT, m_strMediaFiles);
}

BOOL CVideoInputPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The lists are filled before Load, which looks up the stored rate and, through Refresh, the
  // position. The preselected item 1, "2", stays when the title holds no known rate.
  if (auto* rate = dynamic_cast<CComboBox*>(GetDlgItem(IDC_VIDEO_PICTURE_RATE))) {
    for (const char* r : kRates) rate->AddString(r);
    rate->SetCurSel(1);
  }
  if (auto* pos = dynamic_cast<CComboBox*>(GetDlgItem(IDC_VIDEO_POSITION)))
    for (const char* p : kPositions) pos->AddString(p);
  Load();
  // Gives the first refused click a state to go back to.
  RememberSources();
  return TRUE;
}

void CVideoInputPage::Load() {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  CStringList values;
  m_bCamera = mrg->HasKey(kKeyCamera);
  m_bPicture = mrg->HasKey(kKeyPictures);
  m_strPictureFiles.Empty();
  if (m_bPicture) {
    mrg->GetValues(kKeyPictureFiles, &values);
    m_strPictureFiles = JoinTitleEntries(values);
  }
  // The rate is the value of the pictures key itself; the file names have a key of their own.
  mrg->GetValues(kKeyPictures, &values);
  if (!values.empty()) {
    auto* rate = dynamic_cast<CComboBox*>(GetDlgItem(IDC_VIDEO_PICTURE_RATE));
    const int at = rate ? rate->FindStringExact(-1, values.front()) : -1;
    if (at >= 0) rate->SetCurSel(at);
  }
  m_bAnimation = mrg->HasKey(kKeyAnimation);
  m_strAnimationFiles.Empty();
  if (m_bAnimation) {
    mrg->GetValues(kKeyAnimationFiles, &values);
    m_strAnimationFiles = JoinTitleEntries(values);
  }
  m_bPlayer = mrg->HasKey(kKeyPlayerVideo);
  m_strMediaFiles.Empty();
  if (m_bPlayer) {
    mrg->GetValues(kKeyMediaFiles, &values);
    // Entries with none of these extensions do not reach the box, and SaveToTitle stores only what
    // the box holds.
    m_strMediaFiles = JoinTitleEntries(values, {".dat", ".avi", ".mpeg", ".asf"});
  }
  m_nMode = -1;
  // The flags are added up to count the ticked sources. With two or more, the first mode key found
  // decides; with none found the mode stays -1.
  if (m_bCamera + m_bPicture + m_bAnimation + m_bPlayer > 1) {
    if (mrg->HasKey(kKeyPart))
      m_nMode = 0;
    else if (mrg->HasKey(kKeyOverlap))
      m_nMode = 1;
    else if (mrg->HasKey(kKeyTransparent))
      m_nMode = 2;
  }
  m_strMainVideo.Empty();
  m_strPosition.Empty();
  m_maskColour = kGrey;
  m_nTransparency = 50;
  if (m_nMode == 0) {
    mrg->GetValues(kKeyPart, &values);
    if (values.size() > 0) After(values[0].str(), kMainPrefix, &m_strMainVideo);
    if (values.size() > 1) After(values[1].str(), kPositionPrefix, &m_strPosition);
  } else if (m_nMode == 1) {
    mrg->GetValues(kKeyOverlap, &values);
    // The colour is kept as a decimal number with red in the lowest byte: the default grey, 128 in
    // each part, reads "8421504".
    if (!values.empty()) m_maskColour = static_cast<COLORREF>(std::atoi(values.front()));
  } else if (m_nMode == 2) {
    mrg->GetValues(kKeyTransparent, &values);
    if (!values.empty()) m_nTransparency = std::atoi(values.front());
  }
  Refresh();
}

// Can be called at any time, since it works from the members alone. The controls of all modes are
// switched off first, then those of the current mode on, so nothing of the previous mode stays
// usable.
void CVideoInputPage::Refresh() {
  auto enable = [this](int id, bool on) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
  };
  for (int id : {IDC_VIDEO_PICTURE_BROWSE, IDC_VIDEO_PICTURE_TEXT, IDC_VIDEO_PICTURE_RATE}) enable(id, m_bPicture);
  for (int id : {IDC_VIDEO_ANIMATION_BROWSE, IDC_VIDEO_ANIMATION_TEXT}) enable(id, m_bAnimation);
  for (int id : {IDC_VIDEO_PLAYER_BROWSE, IDC_VIDEO_PLAYER_TEXT}) enable(id, m_bPlayer);
  for (int id : {IDC_VIDEO_MODE_PART, IDC_VIDEO_MODE_OVERLAP, IDC_VIDEO_MODE_TRANSPARENT}) enable(id, m_nMode >= 0);
  for (int id : {IDC_VIDEO_MAIN, IDC_VIDEO_POSITION, IDC_VIDEO_MASK_BROWSE, IDC_VIDEO_TRANSPARENCY}) enable(id, false);
  PaintSwatch(kGrey);
  auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(IDC_VIDEO_TRANSPARENCY));
  if (bar) {
    bar->SetScrollRange(0, 100);
    bar->SetScrollPos(m_nTransparency);
  }
  if (m_nMode == 0) {
    enable(IDC_VIDEO_MAIN, true);
    if (auto* main = dynamic_cast<CComboBox*>(GetDlgItem(IDC_VIDEO_MAIN))) {
      // The list holds just the ticked sources, so an item's index shifts with them: animation is
      // item 1 beside the camera but item 0 without it. The choice is therefore remembered by
      // text, and falls back to the first item when its source is gone.
      main->ResetContent();
      if (m_bCamera) main->AddString(LoadTitleString(IDS_CAMERA).c_str());
      if (m_bPicture) main->AddString(LoadTitleString(IDS_PICTURE).c_str());
      if (m_bAnimation) main->AddString(LoadTitleString(IDS_ANIMATION).c_str());
      if (m_bPlayer) main->AddString(LoadTitleString(IDS_VIDEO_INPUT).c_str());
      main->SetCurSel(0);
      if (!m_strMainVideo.IsEmpty()) {
        const int at = main->FindStringExact(-1, m_strMainVideo);
        if (at >= 0) main->SetCurSel(at);
      }
    }
    enable(IDC_VIDEO_POSITION, true);
    if (auto* pos = dynamic_cast<CComboBox*>(GetDlgItem(IDC_VIDEO_POSITION))) {
      const int at = m_strPosition.IsEmpty() ? -1 : pos->FindStringExact(-1, m_strPosition);
      pos->SetCurSel(at >= 0 ? at : 0);
    }
  } else if (m_nMode == 1) {
    enable(IDC_VIDEO_MASK_BROWSE, true);
    PaintSwatch(m_maskColour);
  } else if (m_nMode == 2) {
    enable(IDC_VIDEO_TRANSPARENCY, true);
    if (bar) {
      bar->SetScrollRange(0, 100);
      bar->SetScrollPos(m_nTransparency);
    }
    CString label;
    label.Format("%s%d", LoadTitleString(IDS_TRANSPARENCY).c_str(), m_nTransparency);
    SetDlgItemText(IDC_VIDEO_TRANSPARENCY_LABEL, label);
  }
  UpdateData(FALSE);
}

// Has to run before Refresh, which empties the main video list and selects again from the member.
// The lists are not emptied in the other modes, so a choice survives a change to overlap and back.
void CVideoInputPage::TakeControls() {
  UpdateData(TRUE);
  m_strMainVideo = SelectedText(this, IDC_VIDEO_MAIN);
  m_strPosition = SelectedText(this, IDC_VIDEO_POSITION);
}

void CVideoInputPage::RememberSources() {
  m_prevCamera = m_bCamera;
  m_prevPicture = m_bPicture;
  m_prevAnimation = m_bAnimation;
  m_prevPlayer = m_bPlayer;
}

// The clicked box has already flipped, so the m_prev members hold the last accepted ticks. With
// camera and picture ticked, a click on animation makes two file sources: the old ticks return and
// a message follows. At least one source must stay, and the camera may join one file source.
void CVideoInputPage::OnSourceChanged() {
  TakeControls();
  auto restore = [this] {
    m_bCamera = m_prevCamera;
    m_bPicture = m_prevPicture;
    m_bAnimation = m_prevAnimation;
    m_bPlayer = m_prevPlayer;
    UpdateData(FALSE);
  };
  if (!m_bCamera && !m_bPicture && !m_bAnimation && !m_bPlayer) {
    restore();
    MessageBox(LoadTitleString(IDS_NEED_VIDEO_SOURCE).c_str(), "", MB_OK);
  } else if (m_bPicture + m_bAnimation + m_bPlayer > 1) {
    restore();
    MessageBox(LoadTitleString(IDS_ONE_FILE_SOURCE).c_str(), "", MB_OK);
  }
  RememberSources();
  // Any click on a source, refused ones included, puts the mode back to 0 when two sources are
  // ticked.
  m_nMode = m_bCamera + m_bPicture + m_bAnimation + m_bPlayer < 2 ? -1 : 0;
  Refresh();
}

void CVideoInputPage::OnModeChanged() {
  TakeControls();
  Refresh();
}

void CVideoInputPage::OnChooseMaskColour() {
  // CC_RGBINIT opens the dialog on the current colour; cancelling keeps it.
  CColorDialog dlg(m_maskColour, CC_RGBINIT, this);
  if (dlg.DoModal() != IDOK) return;
  m_maskColour = dlg.GetColor();
  PaintSwatch(m_maskColour);
}

// Draws nothing itself: it stores the colour and asks for a repaint, which OnPaint does. The mask
// colour is a separate member, so a grey swatch in other modes does not overwrite it.
void CVideoInputPage::PaintSwatch(COLORREF colour) {
  m_swatchColour = colour;
  Invalidate();
}

void CVideoInputPage::OnPaint() {
  // Must be created even when there is no swatch: it validates the window, and without that
  // WM_PAINT would keep coming.
  CPaintDC dc(this);
  CWnd* swatch = GetDlgItem(IDC_VIDEO_MASK_SWATCH);
  if (!swatch) return;
  CRect r;
  swatch->GetWindowRect(&r);
  // GetWindowRect gives screen coordinates, while the drawing needs the page's own.
  ScreenToClient(&r);
  CBrush fill(m_swatchColour);
  CPen outline(PS_SOLID, 1, RGB(0, 0, 0));
  CBrush* oldBrush = dc.SelectObject(&fill);
  CPen* oldPen = dc.SelectObject(&outline);
  dc.Rectangle(r.left, r.top, r.right, r.bottom);
  // The old objects go back before the brush and pen are destroyed, as GDI objects must not be
  // deleted while selected.
  dc.SelectObject(oldBrush);
  dc.SelectObject(oldPen);
}

// The bar does not move by itself; the new position is worked out here and set. Arrows step by 1
// and page clicks by 6, stopping at the ends: 50 goes to 56, and 97 to 100.
LRESULT CVideoInputPage::OnHScroll(WPARAM wParam, LPARAM lParam) {
  auto* bar = dynamic_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));
  if (!bar || bar->GetDlgCtrlID() != IDC_VIDEO_TRANSPARENCY) return 0;
  int pos = bar->GetScrollPos();
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: pos = std::max(pos - 1, 0); break;
    case SB_LINERIGHT: pos = std::min(pos + 1, 100); break;
    case SB_PAGELEFT: pos = std::max(pos - 6, 0); break;
    case SB_PAGERIGHT: pos = std::min(pos + 6, 100); break;
    case SB_LEFT: pos = 0; break;
    case SB_RIGHT: pos = 100; break;
    case SB_THUMBPOSITION:
    // While dragging, the position comes in the message's high word, which is ample for 0 to 100.
    case SB_THUMBTRACK: pos = static_cast<short>(HIWORD(wParam)); break;
    default: break;
  }
  pos = std::clamp(pos, 0, 100);
  bar->SetScrollPos(pos);
  m_nTransparency = pos;
  CString label;
  label.Format("(%s%d)", LoadTitleString(IDS_TRANSPARENCY).c_str(), m_nTransparency);
  SetDlgItemText(IDC_VIDEO_TRANSPARENCY_LABEL, label);
  return 0;
}

void CVideoInputPage::OnChoosePictures() {
  // Takes in typed text first, since UpdateData(FALSE) at the end rewrites all boxes from the
  // members.
  UpdateData(TRUE);
  const std::string filter = LoadTitleString(IDS_PICTURE) + "|*.bmp;*.jpg;*.gif;*.pcx|All Files|*.*||";
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter.c_str(),
                  this);
  if (dlg.DoModal() != IDOK) return;
  // New files are added to the list, with the separator supplied if missing: "a.bmp" and a picked
  // C:\p\b.jpg give "a.bmp;C:\p\b.jpg;".
  if (!m_strPictureFiles.IsEmpty() && m_strPictureFiles.Right(1) != ";") m_strPictureFiles += ";";
  for (const CString& path : dlg.GetPathNames()) m_strPictureFiles += path + ";";
  UpdateData(FALSE);
}

void CVideoInputPage::OnChooseAnimation() {
  UpdateData(TRUE);
  const std::string filter = LoadTitleString(IDS_ANIMATION_FILES) + "(*.gif)|*.gif||";
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter.c_str(), this);
  if (dlg.DoModal() != IDOK) return;
  // Replaces the text instead of adding to it, as a title keeps one animation; SaveToTitle cuts a
  // typed list to its first entry too.
  m_strAnimationFiles = dlg.GetPathName() + ";";
  UpdateData(FALSE);
}

void CVideoInputPage::OnChooseMediaFiles() {
  UpdateData(TRUE);
  const std::string filter =
      LoadTitleString(IDS_MEDIA_FILES) + "(*.mpeg;*.dat;*.avi;*.asf)|*.mpeg;*.avi;*.dat;*.asf;|All Files|*.*||";
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter.c_str(),
                  this);
  if (dlg.DoModal() != IDOK) return;
  if (!m_strMediaFiles.IsEmpty() && m_strMediaFiles.Right(1) != ";") m_strMediaFiles += ";";
  for (const CString& path : dlg.GetPathNames()) m_strMediaFiles += path + ";";
  UpdateData(FALSE);
}

void CVideoInputPage::SaveToTitle() {
  if (m_hWnd) TakeControls();
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->AddKey(kKeyCamera, m_bCamera);
  mrg->AddKey(kKeyPictures, m_bPicture);
  // The file lists are stored whether or not their source is ticked, while Load shows them only
  // for a ticked one.
  StoreTitleFileList(kKeyPictureFiles, SplitTitleEntries(m_strPictureFiles.str()));
  const CString rate = SelectedText(this, IDC_VIDEO_PICTURE_RATE);
  if (!rate.IsEmpty()) {
    CStringList values{rate};
    mrg->AddValues(kKeyPictures, &values);
  }
  mrg->AddKey(kKeyAnimation, m_bAnimation);
  std::vector<std::string> animations = SplitTitleEntries(m_strAnimationFiles.str());
  if (animations.size() > 1) animations.resize(1);
  StoreTitleFileList(kKeyAnimationFiles, animations);
  mrg->AddKey(kKeyPlayerVideo, m_bPlayer);
  StoreTitleFileList(kKeyMediaFiles, SplitTitleEntries(m_strMediaFiles.str()));
  if (m_nMode == 0) {
    auto* pos = dynamic_cast<CComboBox*>(GetDlgItem(IDC_VIDEO_POSITION));
    int index = pos ? pos->GetCurSel() : -1;
    // No selection counts as the first position, so the index below stays within the table.
    if (index < 0 || index > 7) index = 0;
    mrg->AddKey(kKeyPart, 1);
    // The order matters: Load expects the main video as the first value and the position as the
    // second.
    CStringList values{CString(kMainPrefix) + m_strMainVideo, CString(kPositionPrefix) + kPositions[index]};
    mrg->AddValues(kKeyPart, &values);
  } else if (m_nMode == 1) {
    mrg->AddKey(kKeyOverlap, 1);
    CString value;
    value.Format("%d", static_cast<int>(m_maskColour));
    CStringList values{value};
    mrg->AddValues(kKeyOverlap, &values);
  } else if (m_nMode == 2) {
    mrg->AddKey(kKeyTransparent, 1);
    CString value;
    value.Format("%d", m_nTransparency);
    CStringList values{value};
    mrg->AddValues(kKeyTransparent, &values);
  }
}
