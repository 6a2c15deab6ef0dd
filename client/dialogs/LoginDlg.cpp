/*
 * Runs the log-in dialog, and a smaller one that only shows an account number and a question icon.
 * Choosing an account points the data folder at it and loads its options and stored password
 * digest into the members, which ShowFields copies to the controls. OnOK goes the other way,
 * reading the controls back and settling the account number, the account mode and the digest
 * before it closes the dialog. m_bPasswordTyped ties both directions together: it decides whether
 * the loaded digest stands or a new one is made from the password box.
 */
#include "client/dialogs/LoginDlg.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "client/app/TalvoApp.h"
#include "client/core/AccountList.h"
#include "client/core/MD5.h"
#include "client/core/NuqUser.h"
#include "client/core/UpdateCheck.h"
#include "client/core/UserDB.h"
#include "client/dialogs/ClientTemplates.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Shell.h"

namespace {

// The labels' colour.
constexpr COLORREF kLabelColour = RGB(16, 113, 223);
constexpr int kBoldHeight = 12;
constexpr const char* kAccountPrompt = "请输入登陆ID";
constexpr const char* kStoredPassword = "******";
constexpr const char* kFindPasswordPage = "/Main/FindPassword.aspx";
constexpr const char* kFindIdPage = "/Service/help.aspx";

// Takes the leading digits and gives 0 when there are none: "10001" becomes 10001, the prompt text
// becomes 0. OnOK and OnDeleteAccount treat 0 as no account.
DWORD ReadNumber(const CString& text) { return static_cast<DWORD>(std::strtoul(text.GetString(), nullptr, 10)); }

// The page is appended to the host as it stands, so it has to begin with a slash.
void OpenServicePage(HWND owner, const char* page) {
  const std::string url = std::string(SERVICE_WEB_HOST) + page;
  ShellExecute(owner, "open", url.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

}  // namespace

void DeleteAccountFolder(const std::string& winFolder) {
  std::string native;
  if (!plat::NativePath(winFolder, native)) return;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  // Looked at without following a link: a link planted in the folder's place
  // must not lead the deletion elsewhere.
  struct stat st {};
  // This check needs the trailing slashes gone: with one at the end, lstat would follow a link and
  // report the folder behind it.
  if (::lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (DIR* dir = ::opendir(native.c_str())) {
    // The names are collected first, so that the folder is not changed while it is still being
    // read.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // Files (and links, themselves) go; sub-folders stay, as does a folder
    // that is not empty afterwards.
    for (const std::string& name : names) ::unlink((native + "/" + name).c_str());
  }
  ::rmdir(native.c_str());
}

// ---------------------------------------------------------------- CLoginDlg

CLoginDlg::CLoginDlg(CWnd* pParentWnd) : talvo::CMyDlg(IDD_LOGIN, pParentWnd) {
  OnControl(IDC_LOGIN_ACCOUNT, CBN_SELCHANGE, &CLoginDlg::OnAccountSelected);
  OnControl(IDC_LOGIN_PASSWORD, EN_CHANGE, &CLoginDlg::OnPasswordChanged);
  OnCommand(IDC_LOGIN_DELETE, &CLoginDlg::OnDeleteAccount);
  OnCommand(IDC_LOGIN_SIGNUP, &CLoginDlg::OnSignUp);
  OnCommand(IDC_LOGIN_GUEST, &CLoginDlg::OnGuest);
  OnCommand(IDC_LOGIN_FIND_PASSWORD, &CLoginDlg::OnFindPassword);
  OnCommand(IDC_LOGIN_FIND_ID, &CLoginDlg::OnFindId);
  OnMessage(WM_CTLCOLORSTATIC, &CLoginDlg::OnCtlColorStatic);
}

BOOL CLoginDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();

  if (!m_toolTip.GetSafeHwnd()) m_toolTip.Create(this, TTS_BALLOON);
  if (CWnd* findId = GetDlgItem(IDC_LOGIN_FIND_ID)) m_toolTip.AddTool(findId, "原Xolva游戏用户,点击此找回ID帐号");
  m_toolTip.Activate(TRUE);

  CString text;
  text.Format("%s用户登录", GetBrandCaption());
  SetWindowText(text);
  text.Format("%s帐号:", GetBrandCaption());
  SetDlgItemText(IDC_LOGIN_ACCOUNT_LABEL, text);
  text.Format("%s密码:", GetBrandCaption());
  SetDlgItemText(IDC_LOGIN_PASSWORD_LABEL, text);

  FillAccounts();

  CWnd topMost;
  topMost.m_hWnd = HWND_TOPMOST;
  SetWindowPos(&topMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // HWND_TOPMOST is a marker, not a real window. It is taken out again before topMost is
  // destroyed, because a CWnd destructor destroys the window it still holds.
  topMost.m_hWnd = nullptr;

  for (auto [button, id] : {std::pair{&m_rememberCheck, IDC_LOGIN_REMEMBER}, std::pair{&m_hiddenCheck, IDC_LOGIN_HIDDEN},
                            std::pair{&m_autoCheck, IDC_LOGIN_AUTO}}) {
    button->SubclassDlgItem(id, this);
    // Each button owns the icons it is given.
    button->SetIcons(LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_CHECKED)),
                     reinterpret_cast<INT_PTR>(LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_UNCHECKED))));
    button->SetDrawValue(false, false);
  }
  ShowFields();

  CIMImage* strip = &CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_LOGON_BT_DELBK];
  for (auto [button, id] : {std::pair{&m_deleteButton, IDC_LOGIN_DELETE}, std::pair{&m_findIdButton, IDC_LOGIN_FIND_ID},
                            std::pair{&m_findPasswordButton, IDC_LOGIN_FIND_PASSWORD},
                            std::pair{&m_guestButton, IDC_LOGIN_GUEST}}) {
    button->SubclassDlgItem(id, this);
    button->LoadButtonBitmap(strip, true);
    button->SetTranColor(RGB(0, 0, 0));
  }

  // Starts zeroed, so without the stock font the labels still get a font described by height and
  // weight alone. The font is a member because SetFont does not copy it: it has to live as long as
  // the labels use it.
  LOGFONT lf{};
  if (CFont* gui = CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)))) gui->GetLogFont(&lf);
  lf.lfHeight = kBoldHeight;
  lf.lfWeight = FW_BOLD;
  m_boldFont.CreateFontIndirect(&lf);
  if (CWnd* w = GetDlgItem(IDC_LOGIN_ACCOUNT_LABEL)) w->SetFont(&m_boldFont);
  if (CWnd* w = GetDlgItem(IDC_LOGIN_PASSWORD_LABEL)) w->SetFont(&m_boldFont);

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  setTop();
  // Posted, so the log-in goes through the same OK path as a click once the
  // dialog runs; without a kept password there is nothing to sign in with.
  if (m_nRelogin == 0 && m_bAutoLogin && m_bRememberPassword && !m_strPasswordDigest.IsEmpty())
    PostMessage(WM_COMMAND, IDOK, 0);
  return TRUE;
}

void CLoginDlg::FillAccounts() {
  auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_ACCOUNT));
  if (!combo) return;
  combo->ResetContent();
  std::vector<uint32_t> accounts;
  LoadRecentAccounts(accounts);
  if (accounts.empty()) {
    // The prompt is window text, not a list entry. Pressing OK on it finds no match, reads the
    // number 0 and leaves the dialog open.
    combo->SetWindowText(kAccountPrompt);
    return;
  }
  for (uint32_t uin : accounts) {
    char number[16];
    std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(uin));
    combo->AddString(number);
  }
  combo->SetCurSel(0);
  // Called by hand, since SetCurSel sends no selection notification. Without it the first
  // account's options would not be loaded.
  OnAccountSelected();
}

void CLoginDlg::ShowFields() {
  SetDlgItemText(IDC_LOGIN_PASSWORD, m_strPassword);
  CheckDlgButton(IDC_LOGIN_REMEMBER, m_bRememberPassword ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LOGIN_HIDDEN, m_bHiddenLogin ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LOGIN_AUTO, m_bAutoLogin ? BST_CHECKED : BST_UNCHECKED);
}

void CLoginDlg::OnAccountSelected() {
  auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_ACCOUNT));
  if (!combo) return;
  const int sel = combo->GetCurSel();
  if (sel < 0) return;
  CString text;
  combo->GetLBText(sel, text);
  m_nUin = ReadNumber(text);
  if (CTalvoApp* app = GetTalvoApp()) {
    // The data folder is switched before the records are loaded, because the two load calls below
    // name no account themselves.
    const CString folder = app->MakeUserDir(m_nUin);
    SetDataFolder(folder.GetString());
  }
  if (LoadOptionRecord(m_option)) {
    m_bHiddenLogin = (m_option.flags & OF_LOGIN_INVISIBLE) ? 1 : 0;
    m_bRememberPassword = (m_option.flags & OF_REMEMBER_PASSWORD) ? 1 : 0;
    m_bAutoLogin = (m_option.flags & OF_AUTO_LOGIN) ? 1 : 0;
    NuqUser own;
    if (m_bRememberPassword && LoadMyInfoRecord(own)) {
      // Only the digest is known for a kept password, so the box gets six asterisks whatever the
      // real length. They must never be digested as if they were a password; the flag cleared at
      // the end of this method sees to that.
      m_strPasswordDigest = own.passwordDigest.c_str();
      m_strPassword = kStoredPassword;
    } else {
      m_strPasswordDigest.Empty();
      m_strPassword.Empty();
    }
    ShowFields();
  }
  // Filling the edit above is not the user typing.
  m_bPasswordTyped = false;
}

// An edit control also reports text set by the program, so this runs when ShowFields fills the
// box. Code that fills it has to clear the flag afterwards, as OnAccountSelected does.
void CLoginDlg::OnPasswordChanged() { m_bPasswordTyped = true; }

// A number found in the list gives account mode 0 and is passed to AddRecentAccount; any other
// non-zero number gives mode 1 and is not added here. A number of 0 or an empty typed password
// returns early and keeps the dialog open.
void CLoginDlg::OnOK() {
  if (CTalvoApp* app = GetTalvoApp()) app->SetLoginMode(0);
  GetDlgItemText(IDC_LOGIN_PASSWORD, m_strPassword);
  m_bRememberPassword = IsDlgButtonChecked(IDC_LOGIN_REMEMBER) == BST_CHECKED ? 1 : 0;
  m_bHiddenLogin = IsDlgButtonChecked(IDC_LOGIN_HIDDEN) == BST_CHECKED ? 1 : 0;
  m_bAutoLogin = IsDlgButtonChecked(IDC_LOGIN_AUTO) == BST_CHECKED ? 1 : 0;

  auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_ACCOUNT));
  if (!combo) return;
  CString text;
  combo->GetWindowText(text);
  const int found = combo->FindStringExact(-1, text);
  if (found != CB_ERR) {
    m_nAccountMode = 0;
    // The selected entry decides the number when there is one. If the user typed a listed number
    // without selecting it, there is no selection and the typed text is read.
    int sel = combo->GetCurSel();
    if (sel == CB_ERR) {
      sel = found;
      m_nUin = ReadNumber(text);
    } else {
      CString selected;
      combo->GetLBText(sel, selected);
      m_nUin = ReadNumber(selected);
    }
    if (m_nUin == 0) return;
    AddRecentAccount(m_nUin);
  } else {
    const DWORD uin = ReadNumber(text);
    if (uin == 0) return;
    m_nUin = uin;
    m_nAccountMode = 1;
  }

  // Without typing, the digest loaded by OnAccountSelected stays in force.
  if (m_bPasswordTyped) {
    if (m_strPassword.IsEmpty()) {
      MessageBox("密码不能为空", "提示", MB_OK);
      return;
    }
    m_strPasswordDigest = PasswordDigestText(m_strPassword.GetString()).c_str();
  }
  EndDialog(IDOK);
}

void CLoginDlg::OnDeleteAccount() {
  auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_ACCOUNT));
  if (!combo || combo->GetCount() == 0) return;
  const int sel = combo->GetCurSel();
  // A number typed by hand has no selection and so cannot be deleted here.
  if (sel < 0) return;
  CString text;
  combo->GetLBText(sel, text);
  const DWORD uin = ReadNumber(text);
  if (uin == 0) return;
  CString question;
  question.Format("是否确定删除用户[%s]信息及其聊天资料?", text.GetString());
  if (MessageBox(question, "提示", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  if (CTalvoApp* app = GetTalvoApp()) DeleteAccountFolder(app->MakeUserDir(uin).GetString());
  RemoveRecentAccount(uin);
  // Refilling selects the first remaining account, which also moves the data folder away from the
  // deleted one. With none left, the prompt returns.
  FillAccounts();
}

void CLoginDlg::OnSignUp() {
  if (CTalvoApp* app = GetTalvoApp()) app->SetLoginMode(0);
  EndDialog(LOGIN_RESULT_SIGNUP);
}

void CLoginDlg::OnGuest() {
  // Guest is the one path that sets mode 1; OnOK and OnSignUp set 0, so an earlier guest choice
  // does not carry over.
  if (CTalvoApp* app = GetTalvoApp()) app->SetLoginMode(1);
  EndDialog(LOGIN_RESULT_GUEST);
}

void CLoginDlg::OnFindPassword() { OpenServicePage(m_hWnd, kFindPasswordPage); }

void CLoginDlg::OnFindId() { OpenServicePage(m_hWnd, kFindIdPage); }

BOOL CLoginDlg::PreTranslateMessage(MSG* pMsg) {
  // The tool tip sees the mouse moving over the dialog's controls only through messages relayed to
  // it.
  if (m_hWnd && m_toolTip.GetSafeHwnd()) m_toolTip.RelayEvent(pMsg);
  return talvo::CMyDlg::PreTranslateMessage(pMsg);
}

LRESULT CLoginDlg::OnCtlColorStatic(WPARAM wParam, LPARAM lParam) {
  CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
  CWnd* ctl = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
  if (dc) {
    dc->SetBkMode(TRANSPARENT);
    const int id = ctl ? ctl->GetDlgCtrlID() : 0;
    if (id == IDC_LOGIN_REMEMBER_LABEL || id == IDC_LOGIN_HIDDEN_LABEL) dc->SetTextColor(kLabelColour);
  }
  // No brush: the text stands on the painted background.
  return 0;
}

void CLoginDlg::OnPaint() {
  if (IsIconic()) {
    talvo::CMyDlg::OnPaint();
    return;
  }
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The tab background over everything, then the log-in picture at its own
  // size in the top left corner.
  CIMImageHelper tab(&CIMImageLink::m_TabResource.m_BackPic);
  tab.StretchBlt(&dc, client);
  CIMImageHelper back(&CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_LOGIN_BACK]);
  back.BitBlt(&dc, 0, 0);
}

// ---------------------------------------------------------------- CLoginAgainDlg

CLoginAgainDlg::CLoginAgainDlg(DWORD uin, CWnd* pParentWnd) : talvo::CMyDlg(IDD_LOGIN_AGAIN, pParentWnd), m_nUin(uin) {}

// The window goes first, because its static control still shows the icon that is destroyed next.
CLoginAgainDlg::~CLoginAgainDlg() {
  if (m_hWnd) DestroyWindow();
  if (m_questionIcon) DestroyIcon(m_questionIcon);
}

BOOL CLoginAgainDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  CString text;
  text.Format("%s用户登录", GetBrandCaption());
  SetWindowText(text);
  text.Format("%lu", static_cast<unsigned long>(m_nUin));
  SetDlgItemText(IDC_AGAIN_NUMBER, text);
  // Loaded without the shared flag, so this object owns the icon and its destructor frees it.
  m_questionIcon = static_cast<HICON>(
      LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_QUESTION), IMAGE_ICON, 24, 24, 0));
  if (auto* icon = static_cast<CStatic*>(GetDlgItem(IDC_AGAIN_ICON))) {
    icon->SetIcon(m_questionIcon);
    CRect r;
    icon->GetWindowRect(&r);
    // GetWindowRect answers in screen co-ordinates, while MoveWindow places a child within its
    // parent's client area. With the client area's corner at (300, 200), an icon at (320, 215)
    // becomes (20, 15); its place stays and only the size is forced to 24 x 24.
    ScreenToClient(&r);
    icon->MoveWindow(r.left, r.top, 24, 24);
  }
  return TRUE;
}
