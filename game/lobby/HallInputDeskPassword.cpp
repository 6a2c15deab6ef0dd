/*
 * Builds the desk password prompt from a template held in code. The constructor registers that
 * template and sets the size, OnInitDialog adds the skinned buttons once the window exists, and
 * DoDataExchange ties the controls and m_password to the template's ids.
 */
#include "game/lobby/HallInputDeskPassword.h"

#include <mutex>

#include "game/lobby/HallSkin.h"
#include "platform/ui/Dialog.h"

namespace {

void RegisterTemplate() {
  static std::once_flag once;
  // The template has to be registered once per process, however many of these dialogs are created.
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_INPUT_DESK_PASSWORD;
    t.cx = 153;
    t.cy = 69;
    t.style = WS_POPUP | WS_SYSMENU;
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 9;
    t.items = {
        {static_cast<int>(IDC_INPUT_PASSWORD_LABEL), "Static", "请输入密码", 14, 30, 48, 10},
        {static_cast<int>(IDC_INPUT_PASSWORD_EDIT), "Edit", "", 64, 28, 80, 13,
         ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

}  // namespace

CHallInputDeskPassword::CHallInputDeskPassword(CWnd* parent) : CBaseHallDialog(IDD_INPUT_DESK_PASSWORD, parent) {
  RegisterTemplate();
  CRect size(0, 0, 230, 112);
  SetDlgSize(size);
}

CHallInputDeskPassword::~CHallInputDeskPassword() = default;

BOOL CHallInputDeskPassword::OnInitDialog() {
  CBaseHallDialog::OnInitDialog();
  HideMax();
  HideMin();
  // Without a skin the folder is empty, and the pictures are asked for by their bare file names.
  const std::string folder = g_pHallSkin ? g_pHallSkin->GetSkinPath() : std::string();
  struct Def {
    CBmpButton* button;
    const char* picture;
    UINT id;
    int x, y;
  };
  for (const Def& d : {Def{&m_btnOk, "BtnOK.bmp", IDOK, 48, 80}, Def{&m_btnCancel, "BtnCancel.bmp", IDCANCEL, 138, 80}}) {
    d.button->LoadBMP((folder + d.picture).c_str());
    d.button->CreateBtn(this, d.id);
    d.button->MoveTo(d.x, d.y);
    d.button->ShowWindow(SW_SHOW);
  }
  m_edit.LimitText(kDeskPasswordChars);
  m_edit.SetFocus();
  // FALSE tells the dialog manager that the focus was set here; TRUE would let it choose the
  // control itself.
  return FALSE;
}

void CHallInputDeskPassword::DoDataExchange(CDataExchange* pDX) {
  CBaseHallDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_INPUT_PASSWORD_LABEL, m_label);
  DDX_Control(pDX, IDC_INPUT_PASSWORD_EDIT, m_edit);
  DDX_Text(pDX, IDC_INPUT_PASSWORD_EDIT, m_password);
}
