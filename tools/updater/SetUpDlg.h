// CSetUpDlg: the updater's wizard. It fetches the server manifest, chooses
// and downloads the outdated packages (CUpdateManifest, CDownloadFile), runs
// them one after the other (InstallQueue) and, closed after a successful
// visible installation, starts the client again. Its numbered steps decide
// which page and which button show; RunStep is the one place that moves
// between them. A hidden wizard only downloads and closes.
//
// Lives on the UI thread as a modeless dialog of the registered class
// "QOPATCHLING#32770"; the application object owns it. The download worker
// and the installer thread report by synchronous sends, so all state changes
// on the UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "tools/updater/DownloadFile.h"
#include "tools/updater/InstallQueue.h"
#include "tools/updater/SetUpPages.h"
#include "tools/updater/UpdateManifest.h"

class CSetUpDlg : public CDialog, public IUpdateWizard {
 public:
  // `installFolder` ends with a separator; `programFolder` (where installed
  // files are looked for) too. `updateBase` has no trailing slash.
  CSetUpDlg(std::string clientPath, std::string installFolder, std::string programFolder, bool visible,
            std::string updateBase, std::string siteAddress);
  ~CSetUpDlg() override;

  // Makes the wizard window (shown when visible).
  BOOL CreateWizard();
  int Step() const { return m_step; }
  // Every step run so far, in order (what a person saw the wizard go through).
  const std::vector<int>& StepsRun() const { return m_stepsRun; }
  // The pages' texts and lists as they show.
  CString WelcomeText() const;
  CString ResultText() const;
  std::vector<std::string> DownloadLines() const;
  std::vector<std::string> InstallLines() const;

  // IUpdateWizard
  void RunStep(int step) override;
  void SetWelcomeText(const std::string& text) override;
  void ClearDownloadList() override;
  void AddDownloadLine(const std::string& line) override;
  void SetDownloadLine(int index, const std::string& line) override;
  void SelectDownloadLine(int index) override;
  void SetProgressBase(uint64_t bytes) override;
  UpdateDownloadCounters& Counters() override { return m_counters; }
  void QueueDownload(const std::string& url, const std::string& folder, const std::string& fileName) override;
  void ResumeDownloads() override;

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { DestroyWindow(); }
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  void OnNext();
  void TogglePause();
  void StartCheck();
  void StartInstall();
  void FinishInstall();
  void CleanUpAfterInstall();
  void CloseWizard();
  void RestartClient();

  LRESULT OnDownloadTotal(WPARAM wParam, LPARAM lParam);
  LRESULT OnDownloadProgress(WPARAM wParam, LPARAM lParam);
  LRESULT OnDownloadDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnDownloadFailed(WPARAM wParam, LPARAM lParam);
  LRESULT OnInstalled(WPARAM wParam, LPARAM lParam);
  LRESULT OnInstallFailed(WPARAM wParam, LPARAM lParam);
  LRESULT OnShowUpdater(WPARAM wParam, LPARAM lParam);
  LRESULT OnClientControl(WPARAM wParam, LPARAM lParam);

  void PaintStrip();
  void ShowPage(CDialog* page);
  // Next with its text and state, and which of Next and Exit shows.
  void SetNext(const char* text, bool enabled);
  void ShowNext(bool next);
  // The n-th update entry still to download (status not "2"); null when none.
  const UpdateFileEntry* PendingEntry(int n) const;
  void SetInstallLine(int index, const char* ending);
  std::string DownFile(const std::string& fileName) const;
  void DeleteNative(const std::string& winPath) const;

  std::string m_clientPath;
  std::string m_installFolder;
  std::string m_programFolder;
  std::string m_updateBase;
  std::string m_lastFile;
  std::vector<std::string> m_failedDownloads;
  bool m_visible;
  int m_step = 0;
  std::vector<int> m_stepsRun;
  bool m_paused = true;
  bool m_installNow = true;
  UpdateDownloadCounters m_counters;  // files to download, current download, error
  int m_installsQueued = 0;
  int m_installsFinished = 0;
  uint64_t m_progressBase = 0;
  CRect m_windowRect;

  CUpdateManifest m_manifest;
  std::unique_ptr<CDownloadFile> m_download;
  std::unique_ptr<InstallQueue> m_installs;
  CSetUpWelcome m_welcome;
  CSetUpDownDlg m_down;
  CCSetUpCopyDlg m_copy;
  CSetUpOverDlg m_over;
  CBitmap m_strip;
};
