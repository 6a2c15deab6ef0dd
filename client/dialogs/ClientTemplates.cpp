/*
 * Builds the dialog templates for log-in, failed local password check, connection progress,
 * session frame and main window, and puts them into the table from which dialogs are created by
 * number. Each builder fills a fresh DlgTemplate and returns it by value, with no state kept
 * between them. RegisterClientTemplates runs the builders, hands each result to the platform and
 * then has the media-server dialog register its own template. It has to run before one of these
 * windows is created by its number.
 */
#include "client/dialogs/ClientTemplates.h"

#include "client/dialogs/ConnectDlg.h"
#include "client/dialogs/DetectServerOpener.h"
#include "client/dialogs/LoginDlg.h"
#include "platform/ui/Dialog.h"

namespace talvo {

namespace {

// For a window that lives inside a parent: it has no caption or border of its own and shows as
// soon as it is created.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Positions are fixed, so a control that grows has to be checked against its neighbours and the
// form: the right-hand buttons end at 158 + 48 = 206 of 212, the bottom row at 124 + 14 = 138 of
// 146. Two of the check boxes have an empty caption and a separate Static beside them (box at 62,
// label at 74), so box and label must be moved together. The height of 100 on the drop-down combo
// box covers its opened list, not just the closed field.
DlgTemplate LoginTemplate() {
  DlgTemplate t;
  t.id = IDD_LOGIN;
  t.caption = "用户登录";
  t.cx = 212;
  t.cy = 146;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME;
  t.className = CLIENT_DIALOG_CLASS;
  // The number first and the password second: the tab order of the form.
  t.items = {
      {IDC_LOGIN_ACCOUNT, "ComboBox", "", 62, 46, 92, 100, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP},
      {IDC_LOGIN_PASSWORD, "Edit", "", 62, 66, 92, 13, ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
      {IDC_LOGIN_ACCOUNT_LABEL, "Static", "帐号:", 14, 48, 46, 10, SS_RIGHT},
      {IDC_LOGIN_PASSWORD_LABEL, "Static", "密码:", 14, 68, 46, 10, SS_RIGHT},
      {IDC_LOGIN_DELETE, "Button", "删除帐号", 158, 46, 48, 13, BS_PUSHBUTTON | WS_TABSTOP},
      {IDC_LOGIN_FIND_PASSWORD, "Button", "找回密码", 158, 66, 48, 13, BS_PUSHBUTTON | WS_TABSTOP},
      {IDC_LOGIN_REMEMBER, "Button", "", 62, 86, 10, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
      {IDC_LOGIN_REMEMBER_LABEL, "Static", "记住密码", 74, 87, 36, 10, SS_LEFT},
      {IDC_LOGIN_HIDDEN, "Button", "", 112, 86, 10, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
      {IDC_LOGIN_HIDDEN_LABEL, "Static", "隐身登陆", 124, 87, 36, 10, SS_LEFT},
      {IDC_LOGIN_AUTO, "Button", "  自动登录", 62, 100, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0, true},
      {IDC_LOGIN_FIND_ID, "Button", "找回ID", 158, 86, 48, 13, BS_PUSHBUTTON | WS_TABSTOP},
      {IDC_LOGIN_GUEST, "Button", "游客登陆", 158, 104, 48, 13, BS_PUSHBUTTON | WS_DISABLED, 0, true},
      {IDC_LOGIN_FORGOT, "Static", "忘记密码", 14, 104, 40, 10, SS_LEFT, 0, true},
      {IDC_LOGIN_PROTECT, "Static", "设置密码保护", 14, 116, 60, 10, SS_LEFT, 0, true},
      {IDC_LOGIN_SIGNUP, "Button", "免费注册", 14, 124, 48, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {IDOK, "Button", "登陆", 104, 124, 48, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", "取消", 158, 124, 48, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  return t;
}

// Reuses IDC_LOGIN_PASSWORD from the log-in form; control numbers need to be unique only within
// one dialog, so a lookup must go through the right parent. The question is split over two
// Statics, at 10 and 24. The edit ends at 38 + 12 = 50, just above the buttons at 52.
DlgTemplate LoginAgainTemplate() {
  DlgTemplate t;
  t.id = IDD_LOGIN_AGAIN;
  t.caption = "密码本地验证失败";
  t.cx = 190;
  t.cy = 76;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME;
  t.items = {
      {IDC_AGAIN_ICON, "Static", "", 10, 10, 16, 16, SS_ICON},
      {IDC_AGAIN_LINE1, "Static", "输入的密码与上次成功登陆的密码不一致,", 34, 10, 150, 10, SS_LEFT},
      {IDC_AGAIN_LINE2, "Static", "是否到服务器验证?", 34, 24, 150, 10, SS_LEFT},
      {IDOK, "Button", "确定", 46, 52, 44, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", "取消", 100, 52, 44, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {IDC_LOGIN_PASSWORD, "Edit", "", 34, 38, 60, 12, ES_PASSWORD | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, true},
      {IDC_AGAIN_NUMBER, "Static", "", 100, 38, 60, 10, SS_LEFT, 0, true},
  };
  return t;
}

DlgTemplate ConnectTemplate() {
  DlgTemplate t;
  t.id = IDD_CONNECT;
  t.cx = 120;
  t.cy = 52;
  // No caption and no system menu, so the cancel button is the one visible control for closing it.
  // The button is centred by its numbers: (120 - 40) / 2 = 40.
  t.style = WS_POPUP | DS_CENTER;
  t.items = {
      {IDC_CONNECT_TEXT, "Static", "正在连接...", 10, 10, 100, 12, SS_CENTER},
      {IDC_CONNECT_CANCEL, "Button", "取消", 40, 30, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  return t;
}

// Has no items: the frame's content is the main window, which is created as its child. Both
// templates use 146 by 383, so change the two sizes together.
DlgTemplate FrameTemplate() {
  DlgTemplate t;
  t.id = IDD_IMPLACE;
  t.caption = "Xolva";
  t.cx = 146;
  t.cy = 383;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_VISIBLE | DS_CENTER;
  // WS_EX_APPWINDOW gives the frame its own taskbar button while it is visible.
  t.exStyle = WS_EX_APPWINDOW | WS_EX_STATICEDGE;
  t.className = CLIENT_DIALOG_CLASS;
  return t;
}

DlgTemplate MainRoomTemplate() {
  DlgTemplate t;
  t.id = IDD_MAINROOM;
  t.cx = 146;
  t.cy = 383;
  t.style = kChild;
  // The main window lays these out itself on every resize; the positions
  // here only matter until the first one.
  constexpr DWORD kPicture = BS_OWNERDRAW | WS_TABSTOP;
  // The controls are known here by bare numbers, so code that looks one up must use the same
  // number. Owner-drawn buttons get no standard face from the system; something has to paint them.
  // 1270 and 1006 share one rectangle at 6, 70.
  t.items = {
      {961, "Static", "", 0, 40, 3, 300, SS_NOTIFY},
      {1192, "Static", "", 146, 0, 0, 10, 0, 0, true},
      {1130, "Button", "", 6, 340, 16, 16, kPicture},
      {1197, "Button", "", 26, 340, 16, 16, kPicture},
      {1063, "Button", "", 3, 42, 16, 16, kPicture},
      {1266, "Button", "", 23, 42, 16, 16, kPicture},
      {1004, "Button", "", 43, 42, 16, 16, kPicture},
      {1083, "Button", "", 46, 80, 16, 16, kPicture},
      {969, "Button", "", 100, 6, 40, 16, kPicture},
      {1270, "Button", "", 6, 70, 42, 16, kPicture, 0, true},
      {1006, "Button", "", 6, 70, 42, 16, kPicture, 0, true},
      {1322, "Button", "资料修改", 50, 340, 42, 16, kPicture, 0, true},
      {1361, "Button", "室主管理平台", 50, 360, 60, 16, kPicture, 0, true},
      {1365, "Button", "用户自服务", 96, 340, 48, 16, kPicture, 0, true},
  };
  return t;
}

}  // namespace

void RegisterClientTemplates() {
  for (const DlgTemplate& t : {LoginTemplate(), LoginAgainTemplate(), ConnectTemplate(), FrameTemplate(),
                               MainRoomTemplate()}) {
    plat::ui::RegisterDialogTemplate(nullptr, t);
  }
  // Goes through a free function so that this code need not include the dialog's class.
  RegisterDetectServerTemplate();
}

}  // namespace talvo
