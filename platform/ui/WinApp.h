// CWinApp: the application object of a program. Main() makes the Qt
// application (offscreen when QT_QPA_PLATFORM says so), runs InitInstance and,
// when it returns TRUE, the message loop until the main window is destroyed or
// PostQuitMessage is called; ExitInstance always runs last. One per process,
// on the UI thread.
#pragma once

#include "platform/ui/Wnd.h"

class CWinApp {
 public:
  explicit CWinApp(LPCTSTR lpszAppName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // The message loop until the main window is destroyed; returns the exit
  // code. Returns at once when there is no main window.
  virtual int Run();
  // The whole life of the program: returns its exit code.
  int Main(int argc, char** argv);

  // The application's settings in the registry store: after
  // SetRegistryKey(key), section values live under
  // HKEY_CURRENT_USER\Software\<key>\<application name>\<section>
  // (AppProfile.cpp). Without a key nothing is read or written.
  void SetRegistryKey(LPCTSTR lpszRegistryKey);
  // `nDefault` when the value is missing or not a number.
  UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
  BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
  CString m_pszRegistryKey;

  CWnd* m_pMainWnd = nullptr;
  CString m_pszAppName;
  CString m_lpCmdLine;  // the arguments after the program, GBK, blank-separated
  HINSTANCE m_hInstance = nullptr;

 protected:
  int m_exitCode = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Ends the message loop with `nExitCode`.
void PostQuitMessage(int nExitCode);
