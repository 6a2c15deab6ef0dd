/*
 * Asks for a folder and accepts it only once it exists. DoModal runs the browser window, whose
 * handlers write straight into the owning CPathDialog: OnPathChanged mirrors the field into
 * m_szPathName, and OnOK passes that text to EnsurePathExists and sets m_bSuccess only on 0.
 * EnsurePathExists runs CheckOrCreatePath first to validate and, after the user agrees, again to
 * create. While the window is up, m_hBrowser makes it the owner of the message boxes.
 */
#include "plugins/call/PathDialog.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FolderDialog.h"
#include "platform/ui/MessageBox.h"

namespace {

bool IsFolder(const std::string& winPath) {
  std::string native;
  if (!plat::NativePath(winPath, native)) return false;
  std::error_code ec;
  // The error_code form reports a failed lookup as false instead of throwing.
  return std::filesystem::is_directory(native, ec);
}

// Makes the one folder `winPath` (its parent exists) unless it is there.
bool MakeFolder(const std::string& winPath) {
  std::string native;
  if (!plat::NativePath(winPath, native)) return false;
  std::error_code ec;
  // The result is ignored because an existing folder also gives false; the check below decides.
  std::filesystem::create_directory(native, ec);
  return std::filesystem::is_directory(native, ec);
}

void RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_PATHDIALOG;
  t.caption = "浏览文件夹";
  t.cx = 240;
  t.cy = 78;
  t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.fontFace = "宋体";
  t.pointSize = 9;
  t.items = {
      {IDC_PATHDIALOG_TITLE, "Static", "", 7, 7, 226, 10, SS_LEFT, 0},
      {IDC_PATHDIALOG_PATH, "Edit", "", 7, 21, 172, 14, static_cast<DWORD>(ES_AUTOHSCROLL | WS_TABSTOP),
       WS_EX_CLIENTEDGE},
      {IDC_PATHDIALOG_BROWSE, "Button", "浏览...", 183, 21, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
      {IDOK, "Button", "确定", 129, 57, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
      {IDCANCEL, "Button", "取消", 183, 57, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

}  // namespace

// ---------------------------------------------------------------- browser

CPathDialogSub::CPathDialogSub(CPathDialog* dialog, CWnd* parent)
    : CDialog(IDD_PATHDIALOG, parent), m_pDialog(dialog) {
  RegisterTemplate();
  OnControl(IDC_PATHDIALOG_PATH, EN_CHANGE, &CPathDialogSub::OnPathChanged);
  OnCommand(IDC_PATHDIALOG_BROWSE, &CPathDialogSub::OnBrowse);
}

BOOL CPathDialogSub::OnInitDialog() {
  CDialog::OnInitDialog();
  // Set before the user can press a button, so that every box raised from here on belongs to this
  // window.
  m_pDialog->m_hBrowser = GetSafeHwnd();
  if (m_pDialog->m_bHasCaption) SetWindowText(m_pDialog->m_strCaption.c_str());
  if (CWnd* title = GetDlgItem(IDC_PATHDIALOG_TITLE)) title->SetWindowText(m_pDialog->m_strTitle.c_str());
  std::string start = m_pDialog->m_strInitialPath;
  if (start.empty()) {
    char here[4096];
    std::string gbk;
    // The system's path is converted from UTF-8 to GBK for the field. If either step fails, the
    // field starts empty.
    if (::getcwd(here, sizeof here) != nullptr && plat::Utf8ToGbk(here, gbk)) start = gbk;
  }
  // A path of 260 bytes or more is dropped whole, not cut, since a cut path would name another
  // folder; 259 still fits.
  if (start.size() >= static_cast<size_t>(kPathDialogMax)) start.clear();
  if (CWnd* edit = GetDlgItem(IDC_PATHDIALOG_PATH)) edit->SetWindowText(start.c_str());
  // Brings m_szPathName and the OK button in line with the starting text.
  OnPathChanged();
  if (CWnd* edit = GetDlgItem(IDC_PATHDIALOG_PATH)) GotoDlgCtrl(edit);
  // FALSE because the focus was set here; TRUE would let the dialog move it to its first control.
  return FALSE;
}

void CPathDialogSub::OnPathChanged() {
  CString text;
  if (CWnd* edit = GetDlgItem(IDC_PATHDIALOG_PATH)) edit->GetWindowText(text);
  m_pDialog->m_szPathName = std::string(text).substr(0, kPathDialogMax - 1);
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(!m_pDialog->m_szPathName.empty());
}

void CPathDialogSub::OnBrowse() {
  char display[MAX_PATH] = {};
  BROWSEINFO bi;
  bi.hwndOwner = GetSafeHwnd();
  bi.pszDisplayName = display;
  bi.lpszTitle = m_pDialog->m_strTitle.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST chosen = SHBrowseForFolder(&bi);
  if (chosen == nullptr) return;  // cancelled: the field stays as it was
  char path[MAX_PATH] = {};
  // A choice without a file system path empties the field, which also disables OK.
  if (!SHGetPathFromIDList(chosen, path)) path[0] = '\0';
  // The item list belongs to the caller and is needed only until the path has been read.
  ILFree(chosen);
  const std::string text = path;
  if (CWnd* edit = GetDlgItem(IDC_PATHDIALOG_PATH)) edit->SetWindowText(text.c_str());
  OnPathChanged();
}

// Does not call the base OnOK, which would close the window regardless. On failure the window
// stays open with the focus back in the path field.
void CPathDialogSub::OnOK() {
  OnPathChanged();
  const std::string path = m_pDialog->m_szPathName;
  if (m_pDialog->EnsurePathExists(path.c_str()) == 0) {
    m_pDialog->m_bSuccess = true;
    EndDialog(IDOK);
    return;
  }
  if (CWnd* edit = GetDlgItem(IDC_PATHDIALOG_PATH)) GotoDlgCtrl(edit);
}

// ---------------------------------------------------------------- dialog

CPathDialog::CPathDialog(const char* caption, const char* title, const char* initialPath, CWnd* parent)
    : m_strCaption(caption != nullptr ? caption : ""),
      m_strTitle(title != nullptr ? title : ""),
      m_strInitialPath(initialPath != nullptr ? initialPath : ""),
      m_bHasCaption(caption != nullptr),
      m_pOwner(parent) {}

INT_PTR CPathDialog::DoModal() {
  m_bSuccess = false;
  CPathDialogSub browser(this, m_pOwner);
  browser.DoModal();
  m_hBrowser = nullptr;
  // After a cancel m_szPathName still holds the last text of the field, so callers must check this
  // result before using GetPathName.
  return m_bSuccess ? IDOK : -1;
}

int CPathDialog::Box(const char* format, const char* path, UINT type) {
  std::string text = format;
  const size_t at = text.find("%s");
  // Plain replacement, not printf formatting, so a percent sign in the path does no harm. The path
  // must not be null here.
  if (at != std::string::npos) text.replace(at, 2, path);
  HWND owner = m_hBrowser != nullptr ? m_hBrowser : (m_pOwner != nullptr ? m_pOwner->GetSafeHwnd() : nullptr);
  return ::MessageBox(owner, text.c_str(), m_bHasCaption ? m_strCaption.c_str() : nullptr, type);
}

int CPathDialog::EnsurePathExists(const char* path) {
  int r = CheckOrCreatePath(path, true);
  // A null path has already given 1, so IsFolder, which builds a string from it, is not reached.
  if (r == 0 && !IsFolder(path)) {
    if (Box("The folder:\n\n%s\n\ndoes not exist. Do you want the folder to be created?", path,
            MB_ICONQUESTION | MB_YESNO) != IDYES) {
      return -1;
    }
    // Only now are folders made; the first pass has checked every part, so a bad name near the end
    // leaves no half-made chain behind.
    r = CheckOrCreatePath(path, false);
  }
  if (r == 0) return 0;
  Box(r == 1 ? "The folder:\n\n%s\n\nis invalid. Please reenter."
             : "The folder:\n\n%s\n\ncan not be created. Please double check.",
      path != nullptr ? path : "", MB_ICONWARNING | MB_OK);
  return r;
}

int CPathDialog::CheckOrCreatePath(const char* path, bool validateOnly) {
  if (path == nullptr || path[0] != '/') return 1;
  const std::string whole = path;
  // The root has no parts for the loop below to check, and it can only exist, not be created.
  if (whole == "/") return validateOnly || IsFolder("/") ? 0 : 2;
  size_t start = 1;
  while (true) {
    const size_t slash = whole.find('/', start);
    const std::string part = whole.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // An empty part: a trailing "/" or two in a row.
    if (!IsValidFolderName(part.c_str())) return 1;
    // Parents come first, as MakeFolder makes one level: "/a/b" gives "/a", then "/a/b", where
    // slash is npos and substr takes the whole text.
    const std::string upTo = whole.substr(0, slash);
    if (!validateOnly && !MakeFolder(upTo)) return 2;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return 0;
}

int CPathDialog::AppendPathPart(CString* path, const char* name) {
  if (path == nullptr || path->IsEmpty()) return 1;
  if (name == nullptr) return 0;
  // "/x" and "a" give "/x/a", but "/" and "a" give "/a" without a doubled slash.
  if (std::string(*path) != "/") *path += "/";
  *path += name;
  return 0;
}

bool CPathDialog::IsValidFolderName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  const size_t n = std::strlen(name);
  auto edge = [](char c) { return c == '\t' || c == ' ' || c == '.'; };
  // Testing the last byte alone is enough even for GBK text: second bytes start at 0x40, above
  // tab, space and dot.
  if (edge(name[0]) || edge(name[n - 1])) return false;
  // The second byte of a double-byte character may look like '\\' or '|';
  // it is part of that character, not one of the forbidden ones.
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, because bytes from 0x80 up could be negative as plain char and miss the range test
    // below.
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < n) {
      ++i;
      continue;
    }
    if (std::strchr("\"*/:<>?\\|", c) != nullptr) return false;
  }
  return true;
}
