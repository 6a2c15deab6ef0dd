/*
 * Shows the video effects of the open title and writes them back. OnInitDialog fills the level
 * lists, reads the configuration into the members and sends them to the controls; DoDataExchange
 * carries them both ways, with SelectLevel and LevelOf handling the two lists by their text. The
 * configuration is touched again only in SaveToTitle, so clicks on the page change nothing stored.
 */
#include "plugins/mediaplayer/VideoEffectPage.h"

#include "platform/ui/Controls.h"
#include "plugins/mediaplayer/ConfigMrg.h"
#include "plugins/mediaplayer/TitleResources.h"

using namespace titlecfg;

namespace {

// The levels as the list offers them; the first keeps its trailing blank.
constexpr const char* kLevels[] = {"1 ", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

// The list's item of that text, else the first that begins with it (an
// empty level shows the first item).
void SelectLevel(CWnd* page, int listId, const CString& level) {
  auto* list = dynamic_cast<CComboBox*>(page->GetDlgItem(listId));
  if (!list) return;
  int at = level.IsEmpty() ? 0 : list->FindStringExact(-1, level);
  // A stored "1" has no exact match because the item is "1 "; the search by beginning then finds
  // item 0, ahead of "10". A text that matches neither way, such as "11", gives -1, which clears
  // the selection.
  if (at < 0) at = list->FindString(-1, level);
  list->SetCurSel(at);
}

// Empty when the list is missing or nothing is selected.
CString LevelOf(CWnd* page, int listId) {
  auto* list = dynamic_cast<CComboBox*>(page->GetDlgItem(listId));
  CString text;
  if (list && list->GetCurSel() >= 0) list->GetLBText(list->GetCurSel(), text);
  return text;
}

}  // namespace

CVideoEffectPage::CVideoEffectPage() : CPropertyPage(IDD_VIDEO_EFFECT_PAGE) {
  RegisterTitleResources();
  OnCommand(IDC_EFFECT_BLUR, [this] { OnLevelSwitch(IDC_EFFECT_BLUR, IDC_EFFECT_BLUR_LEVEL); });
  OnCommand(IDC_EFFECT_SHARPEN, [this] { OnLevelSwitch(IDC_EFFECT_SHARPEN, IDC_EFFECT_SHARPEN_LEVEL); });
}

void CVideoEffectPage::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_EFFECT_GRAY, m_bGray);
  DDX_Check(pDX, IDC_EFFECT_NEGATIVE, m_bNegative);
  DDX_Check(pDX, IDC_EFFECT_MIRROR_H, m_bMirrorH);
  DDX_Check(pDX, IDC_EFFECT_MIRROR_V, m_bMirrorV);
  DDX_Check(pDX, IDC_EFFECT_BLUR, m_bBlur);
  DDX_Check(pDX, IDC_EFFECT_SHARPEN, m_bSharpen);
  if (pDX->m_bSaveAndValidate) {
    m_strBlurLevel = LevelOf(this, IDC_EFFECT_BLUR_LEVEL);
    m_strSharpenLevel = LevelOf(this, IDC_EFFECT_SHARPEN_LEVEL);
  } else {
    SelectLevel(this, IDC_EFFECT_BLUR_LEVEL, m_strBlurLevel);
    SelectLevel(this, IDC_EFFECT_SHARPEN_LEVEL, m_strSharpenLevel);
  }
}

BOOL CVideoEffectPage::OnInitDialog() {
  // The lists must be filled before UpdateData(FALSE) below, as SelectLevel searches their items.
  for (int id : {IDC_EFFECT_BLUR_LEVEL, IDC_EFFECT_SHARPEN_LEVEL})
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(id)))
      for (const char* level : kLevels) list->AddString(level);
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  m_bGray = mrg->HasKey(kKeyGray);
  m_bNegative = mrg->HasKey(kKeyNegative);
  m_bMirrorH = mrg->HasKey(kKeyMirrorH);
  m_bMirrorV = mrg->HasKey(kKeyMirrorV);
  m_bBlur = mrg->HasKey(kKeyBlur);
  m_bSharpen = mrg->HasKey(kKeySharpen);
  // The flags are copied into this table, so it has to follow the reads above.
  struct Level {
    int on;
    const char* key;
    CString* text;
    int listId;
  } levels[] = {{m_bBlur, kKeyBlur, &m_strBlurLevel, IDC_EFFECT_BLUR_LEVEL},
                {m_bSharpen, kKeySharpen, &m_strSharpenLevel, IDC_EFFECT_SHARPEN_LEVEL}};
  for (const Level& l : levels) {
    l.text->Empty();
    if (l.on) {
      CStringList values;
      mrg->GetValues(l.key, &values);
      // Anything but exactly one value leaves the level empty, which shows as the first item.
      if (values.size() == 1) *l.text = values.front();
    } else if (CWnd* list = GetDlgItem(l.listId)) {
      list->EnableWindow(FALSE);
    }
  }
  UpdateData(FALSE);
  return TRUE;
}

// Switching an effect on always starts it at the first level, whatever the list showed before. The
// level member follows at the next exchange, at the latest in SaveToTitle.
void CVideoEffectPage::OnLevelSwitch(int checkId, int listId) {
  UpdateData(TRUE);
  const bool on = IsDlgButtonChecked(checkId) != 0;
  if (CWnd* list = GetDlgItem(listId)) list->EnableWindow(on);
  if (on)
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(listId))) list->SetCurSel(0);
}

void CVideoEffectPage::SaveToTitle() {
  // Without a window there are no controls to read, and the members are written as they stand.
  if (m_hWnd) UpdateData(TRUE);
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->AddKey(kKeyGray, m_bGray);
  mrg->AddKey(kKeyNegative, m_bNegative);
  mrg->AddKey(kKeyMirrorH, m_bMirrorH);
  mrg->AddKey(kKeyMirrorV, m_bMirrorV);
  // A level is stored as the value of the effect's own key, and only while the effect is on.
  if (m_bBlur) {
    mrg->AddKey(kKeyBlur, m_bBlur);
    CStringList values{m_strBlurLevel};
    mrg->AddValues(kKeyBlur, &values);
  }
  if (m_bSharpen) {
    mrg->AddKey(kKeySharpen, m_bSharpen);
    CStringList values{m_strSharpenLevel};
    mrg->AddValues(kKeySharpen, &values);
  }
}
