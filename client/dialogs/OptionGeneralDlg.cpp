/*
 * Unpacks the low bits of an option flag word into one value per check box, shows them, and packs
 * them again in OnOK. The constructor takes the bits from the record, so a later change to them
 * there is not seen by the page. The hot key goes another way: OnInitDialog puts it into its
 * control and OnOK reads it back from there. The click handlers change only the controls, keeping
 * the two hot key radios opposite and the key field enabled to match.
 */
#include "client/dialogs/OptionGeneralDlg.h"

#include "platform/ui/Dialog.h"

namespace {

// The check box of each of the bits 0 to 10.
constexpr UINT kBitControls[11] = {
    IDC_GENERAL_TOPMOST,      IDC_GENERAL_TASKBAR_STYLE, IDC_GENERAL_NOTIFY_ONLINE,     IDC_GENERAL_DETECT_NETWORK,
    IDC_GENERAL_COLOUR_URLS,  IDC_GENERAL_TASKBAR_ICON,  IDC_GENERAL_ONLINE_ONLY,       IDC_GENERAL_POPUP,
    IDC_GENERAL_REJECT_STRANGERS, IDC_GENERAL_LOGIN_INVISIBLE, IDC_GENERAL_USE_HOTKEY,
};
// The bits this page owns: 0 to 11.
constexpr DWORD kPageBits = 0xFFF;

}  // namespace

void COptionGeneralDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_OPTION_GENERAL;
  t.cx = kPageWidth;
  t.cy = kPageHeight;
  t.style = WS_CHILD | DS_CONTROL;
  const DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
  const DWORD kRadio = BS_AUTORADIOBUTTON;
  t.items = {
      {static_cast<int>(IDC_GENERAL_TOPMOST), "Button", "总在最前面", 10, 8, 110, 10, kCheck},
      {static_cast<int>(IDC_GENERAL_TASKBAR_STYLE), "Button", "Windows任务条风格", 10, 22, 110, 10, kCheck},
      {static_cast<int>(IDC_GENERAL_NOTIFY_ONLINE), "Button", "好友上站通知", 10, 36, 110, 10, kCheck},
      {static_cast<int>(IDC_GENERAL_DETECT_NETWORK), "Button", "自动检测网络状态", 10, 50, 110, 10,
       kCheck | WS_DISABLED},
      {static_cast<int>(IDC_GENERAL_COLOUR_URLS), "Button", "以彩色方式显示URL", 10, 64, 110, 10, kCheck | WS_DISABLED},
      {static_cast<int>(IDC_GENERAL_TASKBAR_ICON), "Button", "在任务栏显示图标", 10, 78, 110, 10, kCheck},
      {static_cast<int>(IDC_GENERAL_ONLINE_ONLY), "Button", "只显示在线用户", 128, 8, 110, 10, kCheck},
      {static_cast<int>(IDC_GENERAL_POPUP), "Button", "自动弹出信息", 128, 22, 110, 10, kCheck},
      {static_cast<int>(IDC_GENERAL_REJECT_STRANGERS), "Button", "拒绝陌生人消息", 128, 36, 110, 10, kCheck},
      {static_cast<int>(IDC_GENERAL_LOGIN_INVISIBLE), "Button", "以隐身方式登录", 128, 50, 110, 10, kCheck},
      {static_cast<int>(IDC_GENERAL_USE_HOTKEY), "Button", "使用热键", 10, 100, 110, 10, kCheck},
      {static_cast<int>(IDC_GENERAL_DEFAULT_HOTKEY), "Button", "默认热键", 24, 116, 60, 10,
       kRadio | WS_GROUP | WS_TABSTOP},
      {static_cast<int>(IDC_GENERAL_DEFAULT_KEY_TEXT), "Static", "CTRL + ALT + Z", 90, 117, 100, 10, SS_LEFT},
      {static_cast<int>(IDC_GENERAL_CUSTOM_HOTKEY), "Button", "自定义热键", 24, 132, 60, 10, kRadio},
      {static_cast<int>(IDC_GENERAL_HOTKEY), "msctls_hotkey32", "", 90, 130, 100, 13, WS_BORDER | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

COptionGeneralDlg::COptionGeneralDlg(const char* caption, NuqOption& options)
    : IMOptionDlg(IDD_OPTION_GENERAL, caption), m_options(options) {
  RegisterTemplate();
  // Each bit becomes 0 or 1 at its own index: flags of 0x005 set m_checks[0] and m_checks[2].
  for (int bit = 0; bit < 11; ++bit) m_checks[bit] = (options.flags >> bit) & 1u;
  m_bDefaultKey = (options.flags & OF_DEFAULT_HOTKEY) != 0;
  OnCommand(IDC_GENERAL_USE_HOTKEY, &COptionGeneralDlg::OnUseHotKey);
  OnCommand(IDC_GENERAL_CUSTOM_HOTKEY, &COptionGeneralDlg::OnCustomHotKey);
  OnCommand(IDC_GENERAL_DEFAULT_HOTKEY, &COptionGeneralDlg::OnDefaultHotKey);
}

void COptionGeneralDlg::DoDataExchange(CDataExchange* pDX) {
  IMOptionDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_GENERAL_HOTKEY, m_hotKey);
  // The place in kBitControls is the bit number, so reordering that table would tie a box to
  // another option. Boxes shown disabled are exchanged too, which lets their stored bits survive
  // the page.
  for (int bit = 0; bit < 11; ++bit) DDX_Check(pDX, static_cast<int>(kBitControls[bit]), m_checks[bit]);
  if (pDX->m_bSaveAndValidate) {
    m_bDefaultKey = IsDlgButtonChecked(IDC_GENERAL_DEFAULT_HOTKEY) == BST_CHECKED;
  } else {
    // Both radios are set from the one flag, so exactly one of them is checked.
    CheckDlgButton(IDC_GENERAL_DEFAULT_HOTKEY, m_bDefaultKey ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_GENERAL_CUSTOM_HOTKEY, m_bDefaultKey ? BST_UNCHECKED : BST_CHECKED);
  }
}

BOOL COptionGeneralDlg::OnInitDialog() {
  // Has to come first: the data exchange it runs ties m_hotKey to its control, and SetHotKey below
  // needs that control.
  IMOptionDlg::OnInitDialog();
  const DWORD key = m_options.hotKey;
  // The key code is in bits 0 to 7 and the modifiers in bits 16 to 23. For CTRL + ALT + Z the word
  // is 0x0006005A: key 0x5A, modifiers 6 (control 2 plus alt 4).
  m_hotKey.SetHotKey(static_cast<WORD>(key & 0xFF), static_cast<WORD>((key >> 16) & 0xFF));
  const BOOL use = m_checks[10] != 0;
  GetDlgItem(IDC_GENERAL_DEFAULT_HOTKEY)->EnableWindow(use);
  GetDlgItem(IDC_GENERAL_CUSTOM_HOTKEY)->EnableWindow(use);
  m_hotKey.EnableWindow(!m_bDefaultKey);
  return TRUE;
}

void COptionGeneralDlg::OnUseHotKey() {
  const BOOL use = IsDlgButtonChecked(IDC_GENERAL_USE_HOTKEY) == BST_CHECKED;
  GetDlgItem(IDC_GENERAL_DEFAULT_HOTKEY)->EnableWindow(use);
  GetDlgItem(IDC_GENERAL_CUSTOM_HOTKEY)->EnableWindow(use);
  // The key field needs both conditions, so turning hot keys on again while the default key is
  // chosen leaves it disabled.
  m_hotKey.EnableWindow(use && IsDlgButtonChecked(IDC_GENERAL_CUSTOM_HOTKEY) == BST_CHECKED);
}

void COptionGeneralDlg::OnCustomHotKey() {
  CheckDlgButton(IDC_GENERAL_DEFAULT_HOTKEY, BST_UNCHECKED);
  CheckDlgButton(IDC_GENERAL_CUSTOM_HOTKEY, BST_CHECKED);
  m_hotKey.EnableWindow(TRUE);
  // Follows the enabling, because a disabled window cannot take the focus.
  m_hotKey.SetFocus();
}

void COptionGeneralDlg::OnDefaultHotKey() {
  CheckDlgButton(IDC_GENERAL_DEFAULT_HOTKEY, BST_CHECKED);
  CheckDlgButton(IDC_GENERAL_CUSTOM_HOTKEY, BST_UNCHECKED);
  m_hotKey.EnableWindow(FALSE);
}

void COptionGeneralDlg::OnOK() {
  DWORD bits = 0;
  for (int bit = 0; bit < 11; ++bit) {
    if (m_checks[bit]) bits |= 1u << bit;
  }
  if (m_bDefaultKey) bits |= OF_DEFAULT_HOTKEY;
  // Bits 12 and up belong to others and are carried over. With flags 0x3005 and only bits 0 and 11
  // set here, the result is 0x3000 | 0x801 = 0x3801.
  m_options.flags = (m_options.flags & ~kPageBits) | bits;
  // The control's key is kept whichever choice is made, so a later switch to
  // the user's own key finds it again.
  WORD vk = 0;
  WORD modifiers = 0;
  m_hotKey.GetHotKey(vk, modifiers);
  // Packs the key in the layout that OnInitDialog takes apart; the two must change together.
  m_options.hotKey = (static_cast<DWORD>(modifiers) << 16) | vk;
  IMOptionDlg::OnOK();
}
