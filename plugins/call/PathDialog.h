// The folder browser: lets the user pick a folder with the kit's folder
// chooser or type a path, which it checks and, on request, creates. A path is
// absolute ("/..."); "/" alone stands for the root; each part after it must be
// a valid folder name, and a path ending in "/" is invalid.
//
// CPathDialog holds the caption, the title, the initial path and the chosen
// path and runs the browser window, CPathDialogSub: a small dialog with the
// title text, the path field (14148), a button that runs the kit's folder
// chooser into the field, OK and Cancel. OK is enabled only while the field
// holds text, and closes the window only when the path exists (or was made).
//
// UI thread. The caller owns the CPathDialog; the browser window lives inside
// DoModal.
#pragma once

#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/String.h"

// Controls of the browser window.
constexpr int IDD_PATHDIALOG = 14144;
constexpr int IDC_PATHDIALOG_TITLE = 14146;
constexpr int IDC_PATHDIALOG_PATH = 14148;
constexpr int IDC_PATHDIALOG_BROWSE = 14149;
// The longest path the browser keeps, with its terminating NUL.
constexpr int kPathDialogMax = 260;

class CPathDialog;

class CPathDialogSub : public CDialog {
 public:
  explicit CPathDialogSub(CPathDialog* dialog, CWnd* parent);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void OnPathChanged();
  void OnBrowse();

  CPathDialog* m_pDialog;
};

class CPathDialog {
 public:
  // Each text may be null: no caption (the window keeps its own), no title,
  // the current folder as the initial path.
  CPathDialog(const char* caption, const char* title, const char* initialPath, CWnd* parent);

  // 1 (IDOK) when a valid path was confirmed, -1 otherwise.
  INT_PTR DoModal();
  CString GetPathName() const { return CString(m_szPathName); }

  // 0 when `path` is valid and exists as a folder (possibly after creating it
  // with the user's consent), -1 when the user declined creation, 1 when it
  // is invalid, 2 when creating it failed; each but 0 and -1 with its box.
  int EnsurePathExists(const char* path);
  // 0 valid (and, without `validateOnly`, created), 1 invalid, 2 not
  // creatable.
  static int CheckOrCreatePath(const char* path, bool validateOnly);
  // Appends "/" (unless the path is the root "/") and `name`; 1 when the
  // path is missing or empty, else 0 (also for a missing name, which appends
  // nothing).
  static int AppendPathPart(CString* path, const char* name);
  // False when empty, when it starts or ends with a tab, space or dot, or
  // holds any of " * / : < > ? \ |.
  static bool IsValidFolderName(const char* name);

 private:
  friend class CPathDialogSub;
  int Box(const char* format, const char* path, UINT type);

  std::string m_strCaption;
  std::string m_strTitle;
  std::string m_strInitialPath;
  bool m_bHasCaption = false;
  std::string m_szPathName;
  bool m_bSuccess = false;
  CWnd* m_pOwner = nullptr;
  HWND m_hBrowser = nullptr;
};
