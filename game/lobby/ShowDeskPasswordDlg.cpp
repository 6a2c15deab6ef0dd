/*
 * Builds a small dialog from a template made in code and fills it by data exchange. The
 * constructor registers the template, once per process. SetPassword stores both strings and pushes
 * them to the controls only when the window exists; before that they wait in the members.
 */
#include "game/lobby/ShowDeskPasswordDlg.h"

#include <cstdio>
#include <mutex>

#include "game/lobby/MessageHandleDlg.h"
#include "platform/ui/Dialog.h"

namespace {

// EM_SCROLLCARET and WM_COPY, as the edit field answers them.
constexpr UINT kScrollCaret = 0x00B7;
constexpr UINT kCopy = 0x0301;

void RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_SHOW_DESK_PASSWORD;
    t.caption = "显示桌子密码";
    t.cx = 186;
    t.cy = 68;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.items = {
        {IDOK, "Button", "复制密码", 6, 42, 50, 18, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {IDCANCEL, "Button", "关闭", 126, 42, 50, 18, WS_TABSTOP},
        {static_cast<int>(IDC_DESK_PASSWORD_EDIT), "Edit", "", 84, 12, 90, 14,
         ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
        {static_cast<int>(IDC_DESK_PASSWORD_CAPTION), "Static", "第100桌的密码是:", 6, 12, 72, 12},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

}  // namespace

CShowDeskPasswordDlg::CShowDeskPasswordDlg(CWnd* pParent) : CBaseHallDialog(IDD_SHOW_DESK_PASSWORD, pParent) {
  RegisterTemplate();
}

CShowDeskPasswordDlg::~CShowDeskPasswordDlg() = default;

void CShowDeskPasswordDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_DESK_PASSWORD_EDIT, m_edit);
  DDX_Control(pDX, IDOK, m_btnCopy);
  DDX_Control(pDX, IDCANCEL, m_btnClose);
  DDX_Text(pDX, IDC_DESK_PASSWORD_EDIT, m_password);
  DDX_Text(pDX, IDC_DESK_PASSWORD_CAPTION, m_caption);
}

void CShowDeskPasswordDlg::SetPassword(const char* password, int deskIndex) {
  m_password = password ? password : "";
  const std::string format = LobbyString(IDS_DESK_PASSWORD_CAPTION, kDeskPasswordCaption);
  char line[128];
  // The index counts from zero and the caption from one, so index 99 reads as desk 100. A line
  // longer than 127 bytes is cut.
  std::snprintf(line, sizeof line, format.c_str(), deskIndex + 1);
  m_caption = line;
  if (m_hWnd) UpdateData(FALSE);
}

// The base handler is not called, which keeps the dialog open. WM_COPY takes only the selection,
// so the whole text is selected first, and a start of -1 drops the selection afterwards.
void CShowDeskPasswordDlg::OnOK() {
  m_edit.SendMessage(EM_SETSEL, 0, -1);
  m_edit.SendMessage(kScrollCaret, 0, 0);
  m_edit.SendMessage(kCopy, 0, 0);
  m_edit.SendMessage(EM_SETSEL, static_cast<WPARAM>(-1), 0);
  m_edit.SendMessage(kScrollCaret, 0, 0);
}
