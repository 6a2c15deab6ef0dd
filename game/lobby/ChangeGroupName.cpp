/*
 * Offers friend group names read from the skin's settings file and hands back the one chosen or
 * typed. The constructor registers the template, sets the size and binds the two buttons;
 * OnInitDialog then fills the combo box through ReadGroupNames and creates the buttons from skin
 * pictures. The text travels one way only, from the combo box into m_strGroupName when OK is
 * pressed.
 */
#include "game/lobby/ChangeGroupName.h"

#include <mutex>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallSkin.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// The group travels in 20-byte fields.
constexpr size_t kMaxGroupBytes = 20;
// Keys of [GroupName] start here.
constexpr int kFirstGroupKey = 4;
constexpr int kDialogWidth = 300;
constexpr int kDialogHeight = 200;
constexpr char kTitle[] = "选择分组";

void RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_CHANGE_GROUP_NAME;
    t.cx = 186;
    t.cy = 95;
    t.style = WS_POPUP | WS_SYSMENU;
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 8;
    t.items = {
        {static_cast<int>(IDC_GROUP_NAME_COMBO), "ComboBox", "", 69, 30, 90, 57,
         CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
        {static_cast<int>(IDC_STATIC), "Static", "选择组名", 21, 35, 40, 8},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

}  // namespace

CChangeGroupName::CChangeGroupName(CWnd* parent) : CBaseHallDialog(IDD_CHANGE_GROUP_NAME, parent) {
  RegisterTemplate();
  CRect size(0, 0, kDialogWidth, kDialogHeight);
  SetDlgSize(size);
  m_titleFont.CreateFont(14, 0, 0, 0, FW_BOLD, 0, 0, 0, 0x86, 0, 0, 0, 0, "宋体");
  OnCommand(IDC_GROUP_NAME_OK, &CChangeGroupName::OnGroupOk);
  OnCommand(IDC_GROUP_NAME_CANCEL, &CChangeGroupName::OnGroupCancel);
}

CChangeGroupName::~CChangeGroupName() = default;

std::vector<std::string> CChangeGroupName::ReadGroupNames(const std::string& friendListIni) {
  // The default group comes first whatever the file holds, so the list is never empty.
  std::vector<std::string> names{kDefaultFriendGroup};
  // The count has no upper limit: the first missing or empty key ends it, so names stored after a
  // gap in the numbering are not found.
  for (int key = kFirstGroupKey;; ++key) {
    // Well over 20 bytes, so an overlong value still arrives longer than the limit and is
    // recognised, not cut to an acceptable length.
    char value[100] = {};
    ::GetPrivateProfileStringA("GroupName", std::to_string(key).c_str(), "", value, sizeof value,
                               friendListIni.c_str());
    const std::string name(value);
    if (name.empty()) break;
    // An overlong name is passed over without ending the search: with "A" at 4, 25 bytes at 5, "B"
    // at 6 and nothing at 7, the result is the default group, A and B.
    if (name.size() > kMaxGroupBytes) continue;
    names.push_back(name);
  }
  return names;
}

BOOL CChangeGroupName::OnInitDialog() {
  CBaseHallDialog::OnInitDialog();
  m_screen = CSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  if (!g_pHallSkin) return FALSE;
  m_pictureFolder = g_pHallSkin->GetSkinPath() + "FriendList/";

  m_combo.SetWindowText(kDefaultFriendGroup);
  for (const std::string& name : ReadGroupNames(m_pictureFolder + "FriendList.ini")) m_combo.AddString(name.c_str());
  // The edit field starts on the default group, so pressing OK without a change chooses it.
  m_combo.SetWindowText(kDefaultFriendGroup);

  struct Def {
    CBmpButton* button;
    const char* picture;
    UINT id;
    int x, y;
  };
  const Def defs[2] = {{&m_btnGroupOk, "BtnOK.bmp", IDC_GROUP_NAME_OK, 58, 160},
                       {&m_btnGroupCancel, "BtnCancel.bmp", IDC_GROUP_NAME_CANCEL, 182, 160}};
  for (const Def& d : defs) {
    d.button->LoadBMP((m_pictureFolder + d.picture).c_str());
    d.button->CreateBtn(this, d.id);
    d.button->MoveTo(d.x, d.y);
    d.button->ShowWindow(SW_SHOW);
  }
  HideMax();
  HideMin();
  return TRUE;
}

void CChangeGroupName::DoDataExchange(CDataExchange* pDX) {
  CBaseHallDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_GROUP_NAME_COMBO, m_combo);
  // Text is exchanged only when saving. The other direction would put m_strGroupName into the box,
  // whose first text OnInitDialog sets itself.
  if (pDX->m_bSaveAndValidate) DDX_CBString(pDX, IDC_GROUP_NAME_COMBO, m_strGroupName);
}

void CChangeGroupName::OnPaint() {
  CPaintDC dc(this);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  CFont* old = dc.SelectObject(&m_titleFont);
  dc.TextOut(12, 8, kTitle);
  // The earlier font goes back before dc is destroyed, so that m_titleFont is not left selected in
  // it.
  dc.SelectObject(old);
}

void CChangeGroupName::OnGroupOk() {
  // The text must be fetched while the combo box still exists, hence before the dialog ends.
  // Cancel skips this and leaves m_strGroupName as it was.
  UpdateData(TRUE);
  EndDialog(IDOK);
}

void CChangeGroupName::OnGroupCancel() { EndDialog(IDCANCEL); }
