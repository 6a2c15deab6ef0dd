/*
 * Drives the updater's wizard as a numbered state machine: RunStep enters a step, sets up its page
 * and buttons and may start work, and the download and install workers report back through window
 * messages that choose the next step. A usual run checks (0, 1), fetches (2), lists the packages
 * (4), installs (5) and shows the result (6); 7, 10, 11 and 13 are other endings, and 14 resumes
 * from the local manifest. m_step decides how a report or the button is taken, so it is set before
 * work starts. m_visible decides whether most endings wait for the user or close the window.
 */
#include "tools/updater/SetUpDlg.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/sys/Path.h"
#include "platform/sys/Process.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowIpc.h"
#include "tools/updater/UpdaterIds.h"
#include "tools/updater/UpdaterStart.h"

namespace {

// Only the backslash separates here: "C:\app\down\a.exe" gives "a.exe", and a text without a
// backslash comes back whole.
std::string AfterLastSeparator(const std::string& text) {
  const size_t slash = text.find_last_of('\\');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string Product(const char* format) {
  CString text;
  text.Format(format, PATCHLING_PRODUCT);
  return text.str();
}

bool IsSetupPackage(const std::string& name) { return strcasecmp(name.c_str(), "Instalo.exe") == 0; }

// The file a program path as the system writes it stands for: "X.exe" is the
// file "X" here. Empty when it names no file.
std::string ProgramFileOf(const std::string& path) {
  std::string native;
  if (!plat::NativePath(path, native)) return std::string();
  struct stat st{};
  if (::stat(native.c_str(), &st) == 0) return native;
  // Only when nothing lies at the full path is the ending cut off, so "/opt/app/Client.exe" can
  // stand for "/opt/app/Client". The length test keeps the pointer to the last four characters
  // inside the text.
  if (native.size() > 4 && strcasecmp(native.c_str() + native.size() - 4, ".exe") == 0) {
    native.resize(native.size() - 4);
    if (::stat(native.c_str(), &st) == 0) return native;
  }
  return std::string();
}

// Instances of this installation's program `path`, this user's only: another
// user's client or updater, or a program elsewhere of the same name, is none
// of this one's business.
size_t RunningInstances(const std::string& path) {
  const std::string file = ProgramFileOf(path);
  return file.empty() ? 0 : plat::ProcessIdsOfProgram(file).size();
}

}  // namespace

// The arguments are moved into the members, so m_manifest is built from m_installFolder and
// m_programFolder, not from the emptied parameters; those two must be declared ahead of it in the
// class. The handlers are bound here so that they are in place before the window gets its first
// message.
CSetUpDlg::CSetUpDlg(std::string clientPath, std::string installFolder, std::string programFolder, bool visible,
                     std::string updateBase, std::string siteAddress)
    : CDialog(IDD_SETUP),
      m_clientPath(std::move(clientPath)),
      m_installFolder(std::move(installFolder)),
      m_programFolder(std::move(programFolder)),
      m_updateBase(std::move(updateBase)),
      m_visible(visible),
      m_manifest(m_installFolder, m_programFolder),
      m_over(CString(siteAddress.c_str())) {
  OnCommand(IDC_SETUP_NEXT, &CSetUpDlg::OnNext);
  OnCommand(IDC_SETUP_EXIT, [this] { PostMessage(WM_CLOSE); });
  OnCommand(IDC_SETUP_PAUSE, &CSetUpDlg::TogglePause);
  OnMessage(WM_DOWNLOAD_TOTAL, &CSetUpDlg::OnDownloadTotal);
  OnMessage(WM_DOWNLOAD_PROGRESS, &CSetUpDlg::OnDownloadProgress);
  OnMessage(WM_DOWNLOAD_DONE, &CSetUpDlg::OnDownloadDone);
  OnMessage(WM_DOWNLOAD_FAILED, &CSetUpDlg::OnDownloadFailed);
  OnMessage(WM_SETUP_INSTALLED, &CSetUpDlg::OnInstalled);
  OnMessage(WM_SETUP_INSTALLFAILED, &CSetUpDlg::OnInstallFailed);
  OnMessage(WM_SHOWUPDATER, &CSetUpDlg::OnShowUpdater);
  OnMessage(WM_SETUP_CLIENTCONTROL, &CSetUpDlg::OnClientControl);
  OnMessage(WM_SETUP_CLIENTFLAG, [](WPARAM, LPARAM) -> LRESULT { return 0; });
}

// Both workers are created in OnInitDialog, so the pointers are still empty if no window was made.
// Resetting the queue joins its thread, which can block until a running package ends.
CSetUpDlg::~CSetUpDlg() {
  // The workers end before the window they report to.
  m_installs.reset();
  m_download.reset();
}

BOOL CSetUpDlg::CreateWizard() {
  if (!Create(IDD_SETUP)) return FALSE;
  if (m_visible && m_hWnd) ShowWindow(SW_SHOW);
  return m_hWnd != nullptr;
}

BOOL CSetUpDlg::PreTranslateMessage(MSG* pMsg) {
  // Escape never closes the wizard, Enter does nothing.
  if (pMsg && pMsg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

BOOL CSetUpDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The workers need the window handle, and the step started at the end of this method needs the
  // workers and the pages' lists, so the order is handle, workers, pages, first step.
  m_download = std::make_unique<CDownloadFile>(m_hWnd);
  m_installs = std::make_unique<InstallQueue>();
  m_installs->SetOwner(m_hWnd);

  m_welcome.Create(IDD_SETUP_WELCOME, this);
  m_down.Create(IDD_SETUP_DOWN, this);
  m_copy.Create(IDD_SETUP_COPY, this);
  m_over.Create(IDD_SETUP_OVER, this);
  SetWindowText(Product("%s在线升级程序").c_str());
  CRect place;
  if (CWnd* placeholder = GetDlgItem(IDC_SETUP_PLACE)) {
    placeholder->GetWindowRect(&place);
    ScreenToClient(&place);
  }
  for (CDialog* page : {static_cast<CDialog*>(&m_welcome), static_cast<CDialog*>(&m_down),
                        static_cast<CDialog*>(&m_copy), static_cast<CDialog*>(&m_over)}) {
    page->MoveWindow(&place);
  }
  ShowPage(&m_welcome);
  PaintStrip();

  // The limit is one because this updater's own process can be in the count. Above it, the window
  // closes through a posted message and no step is run.
  if (RunningInstances(m_programFolder + "Patchling.exe") > 1) {
    PostMessage(WM_CLOSE);
    return TRUE;
  }
  GetWindowRect(&m_windowRect);
  if (m_manifest.HasPendingDownload()) {
    RunStep(14);
  } else {
    RunStep(0);
  }
  return TRUE;
}

void CSetUpDlg::PaintStrip() {
  // The strip on the left: a blue that lightens downwards.
  auto* strip = dynamic_cast<CStatic*>(GetDlgItem(IDC_SETUP_STRIP));
  if (!strip) return;
  CRect rect;
  strip->GetClientRect(&rect);
  const int width = std::max(1, static_cast<int>(rect.Width()));
  const int height = std::max(1, static_cast<int>(rect.Height()));
  std::vector<uint32_t> bits(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // The colour is blended row by row: with a height of 100, row 0 is (24, 72, 160) and row 50 is
    // (24+48, 72+49, 160+35) = (72, 121, 195).
    const uint32_t r = 24 + 96 * static_cast<uint32_t>(y) / static_cast<uint32_t>(height);
    const uint32_t g = 72 + 98 * static_cast<uint32_t>(y) / static_cast<uint32_t>(height);
    const uint32_t b = 160 + 70 * static_cast<uint32_t>(y) / static_cast<uint32_t>(height);
    for (int x = 0; x < width; ++x) bits[static_cast<size_t>(y) * width + x] = (r << 16) | (g << 8) | b;
  }
  if (m_strip.CreateBitmap(width, height, 1, 32, bits.data())) strip->SetBitmap(static_cast<HBITMAP>(m_strip.m_hObject));
}

void CSetUpDlg::ShowPage(CDialog* page) {
  for (CDialog* p : {static_cast<CDialog*>(&m_welcome), static_cast<CDialog*>(&m_down),
                     static_cast<CDialog*>(&m_copy), static_cast<CDialog*>(&m_over)}) {
    if (p->m_hWnd) p->ShowWindow(p == page ? SW_SHOW : SW_HIDE);
  }
}

void CSetUpDlg::SetNext(const char* text, bool enabled) {
  if (CWnd* next = GetDlgItem(IDC_SETUP_NEXT)) {
    next->SetWindowText(text);
    next->EnableWindow(enabled ? TRUE : FALSE);
  }
}

void CSetUpDlg::ShowNext(bool next) {
  if (CWnd* w = GetDlgItem(IDC_SETUP_NEXT)) w->ShowWindow(next ? SW_SHOW : SW_HIDE);
  if (CWnd* w = GetDlgItem(IDC_SETUP_EXIT)) w->ShowWindow(next ? SW_HIDE : SW_SHOW);
}

// Leaving step 6 behind stops RestartClient from starting the client once the window is gone. The
// close is posted, not sent, so a caller can still use the window afterwards, as OnDownloadFailed
// does when it sets a text after RunStep(10).
void CSetUpDlg::CloseWizard() {
  m_step = 0;
  PostMessage(WM_CLOSE);
}

// Steps can nest: a case may lead to another RunStep, which finishes before the outer case goes
// on. A visible start with packages ready to install records 14, 4, 5 in m_stepsRun and ends with
// m_step at 5, so code after such a call must not assume that m_step still equals step.
void CSetUpDlg::RunStep(int step) {
  m_step = step;
  m_stepsRun.push_back(step);
  if (step != 14) SetWindowText(Product("%s在线升级程序").c_str());
  CWnd* exitButton = GetDlgItem(IDC_SETUP_EXIT);
  switch (step) {
    case 0:
      ShowPage(&m_welcome);
      m_welcome.SetText("");
      SetNext("下一步", true);
      // StartCheck works only in step 0, which is set above, and moves on to step 1 itself. The
      // ShowNext call after it overrides step 1's choice, so Exit is the button that shows during
      // this check.
      StartCheck();
      ShowNext(false);
      break;
    case 1:
      ShowPage(&m_welcome);
      SetNext("下一步", false);
      ShowNext(true);
      m_welcome.SetText("正在检查可用更新.....");
      m_down.m_list.ResetContent();
      m_down.m_list.AddString("srvfileinfo.xml");
      break;
    case 2:
      ShowPage(&m_down);
      SetNext("下一步", false);
      ShowNext(false);
      break;
    case 4:
      SetNext("安装", true);
      ShowNext(true);
      m_copy.m_list.ResetContent();
      for (const UpdateFileEntry& entry : m_manifest.m_updateList)
        m_copy.m_list.AddString(CUpdateManifest::ListLine(entry, ")").c_str());
      // A hidden run lists its packages but does not install them; it closes here and leaves them
      // in "down".
      if (!m_visible) {
        SendMessage(WM_CLOSE);
        break;
      }
      ShowPage(&m_copy);
      StartInstall();
      break;
    case 5:
      ShowPage(&m_copy);
      SetNext("完成", false);
      if (exitButton) {
        exitButton->SetWindowText("退出");
        exitButton->EnableWindow(FALSE);
      }
      ShowNext(true);
      break;
    case 6:
      m_down.m_list.ResetContent();
      ShowPage(&m_over);
      SetNext("完成", true);
      if (exitButton) {
        exitButton->SetWindowText("退出");
        exitButton->EnableWindow(FALSE);
      }
      ShowNext(true);
      if (!m_visible) SendMessage(WM_CLOSE);
      break;
    case 7:
      ShowPage(&m_over);
      m_over.SetText(Product("感谢使用%s在线升级\r\n 您已经是最新版本").c_str());
      SetNext("完成", true);
      ShowNext(true);
      DeleteNative(m_manifest.ServerManifestPath());
      DeleteNative(m_manifest.LocalManifestPath());
      if (!m_visible) CloseWizard();
      break;
    case 10:
    case 11:
      ShowPage(&m_welcome);
      SetNext("完成", true);
      ShowNext(true);
      if (step == 10 && !m_visible) CloseWizard();
      break;
    case 13:
      ShowPage(&m_welcome);
      m_welcome.SetText("当前磁盘空间不足,请删除一些空间");
      SetNext("完成", true);
      ShowNext(true);
      if (!m_visible) CloseWizard();
      break;
    case 14:
      // Resumes without asking the server: the list is read from the local manifest and reordered,
      // and step 4 then shows and installs it. A hidden run only closes again.
      m_manifest.ReadLocalManifest();
      m_manifest.MoveSetupPackageLast();
      m_welcome.SetText(Product("%s已经检测有新版本可用\r\n请点击下一步下载安装新版本!").c_str());
      if (m_visible) {
        RunStep(4);
      } else {
        PostMessage(WM_CLOSE);
      }
      break;
    default:
      break;
  }
}

// The button's meaning follows m_step. Step 6 posts a plain close and keeps m_step at 6, so the
// client can be restarted; 7, 10, 11 and 13 go through CloseWizard, which prevents that.
void CSetUpDlg::OnNext() {
  switch (m_step) {
    case 0:
      StartCheck();
      break;
    case 4:
      StartInstall();
      break;
    case 6:
      PostMessage(WM_CLOSE);
      break;
    case 7:
    case 10:
    case 11:  // a finish button that finishes: the run ended with a failed package
    case 13:
      CloseWizard();
      break;
    case 14:
      RunStep(4);
      break;
    default:
      break;
  }
}

void CSetUpDlg::TogglePause() {
  if (m_step == 0 || !m_download) return;
  if (m_paused) {
    m_download->Resume();
  } else {
    m_download->Pause();
  }
  m_paused = !m_paused;
}

void CSetUpDlg::StartCheck() {
  if (m_step != 0) return;
  m_paused = false;
  m_manifest.CreateLocalManifest();
  m_manifest.m_serverList.clear();
  m_manifest.m_outdatedList.clear();
  m_manifest.m_updateList.clear();
  m_manifest.m_downloadedList.clear();
  // Step 1 must be set before the job is queued, because m_step alone tells a report about the
  // manifest from one about a package.
  RunStep(1);
  DeleteNative(m_manifest.ServerManifestPath());
  QueueDownload(m_updateBase + "/srvfileinfo.xml", m_installFolder + "\\down\\", "srvfileinfo.xml");
  ResumeDownloads();
}

// ---- the pages' texts and lists

namespace {

std::vector<std::string> Lines(const CListBox& list) {
  std::vector<std::string> lines;
  if (!list.m_hWnd) return lines;
  for (int i = 0; i < list.GetCount(); ++i) {
    CString text;
    list.GetText(i, text);
    lines.push_back(text.str());
  }
  return lines;
}

CString ItemText(const CWnd& page, int id) {
  CString text;
  if (page.m_hWnd) page.GetDlgItemText(id, text);
  return text;
}

}  // namespace

CString CSetUpDlg::WelcomeText() const { return ItemText(m_welcome, IDC_PAGE_TEXT); }
CString CSetUpDlg::ResultText() const { return ItemText(m_over, IDC_PAGE_TEXT); }
std::vector<std::string> CSetUpDlg::DownloadLines() const { return Lines(m_down.m_list); }
std::vector<std::string> CSetUpDlg::InstallLines() const { return Lines(m_copy.m_list); }

void CSetUpDlg::SetWelcomeText(const std::string& text) { m_welcome.SetText(text.c_str()); }

void CSetUpDlg::ClearDownloadList() {
  m_down.m_list.ResetContent();
  m_failedDownloads.clear();
}

void CSetUpDlg::AddDownloadLine(const std::string& line) { m_down.m_list.AddString(line.c_str()); }

void CSetUpDlg::SetDownloadLine(int index, const std::string& line) {
  if (index < 0 || index >= m_down.m_list.GetCount()) return;
  m_down.m_list.DeleteString(static_cast<UINT>(index));
  m_down.m_list.InsertString(index, line.c_str());
}

void CSetUpDlg::SelectDownloadLine(int index) {
  if (m_down.m_list.GetCount() > 0) m_down.m_list.SetCurSel(index);
}

void CSetUpDlg::SetProgressBase(uint64_t bytes) { m_progressBase = bytes; }

void CSetUpDlg::QueueDownload(const std::string& url, const std::string& folder, const std::string& fileName) {
  if (m_download) m_download->AddJob(url.c_str(), folder.c_str(), fileName.c_str());
}

void CSetUpDlg::ResumeDownloads() {
  if (m_download) m_download->Resume();
}

void CSetUpDlg::SetInstallLine(int index, const char* ending) {
  // An index past the end is ignored, so the install reports can mark the "next" line after the
  // last package without a check of their own.
  if (index < 0 || index >= static_cast<int>(m_manifest.m_updateList.size()) || index >= m_copy.m_list.GetCount())
    return;
  m_copy.m_list.DeleteString(static_cast<UINT>(index));
  m_copy.m_list.InsertString(index, CUpdateManifest::ListLine(m_manifest.m_updateList[index], ending).c_str());
}

// Finds the n-th entry, counted from 0, that is not marked as fetched. With the states fetched,
// open, open, n = 0 gives the second entry, n = 1 the third and n = 2 null. The pointer goes into
// m_updateList and is good only until that list changes.
const UpdateFileEntry* CSetUpDlg::PendingEntry(int n) const {
  int seen = 0;
  for (const UpdateFileEntry& entry : m_manifest.m_updateList) {
    if (entry.FILEDATA == DOWNLOAD_STATE_FETCHED) continue;
    if (seen++ == n) return &entry;
  }
  return nullptr;
}

std::string CSetUpDlg::DownFile(const std::string& fileName) const { return m_installFolder + "\\down\\" + fileName; }

// A path that cannot be converted, a missing file and anything but a regular file are passed over
// in silence, so callers need not check first.
void CSetUpDlg::DeleteNative(const std::string& winPath) const {
  std::string native;
  if (!plat::NativePath(winPath, native)) return;
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  ::chmod(native.c_str(), 0644);
  ::unlink(native.c_str());
}

// ---- the download worker's reports

LRESULT CSetUpDlg::OnDownloadTotal(WPARAM wParam, LPARAM) {
  if (m_step == 1) m_progressBase = static_cast<uint64_t>(wParam);
  return 0;
}

LRESULT CSetUpDlg::OnDownloadProgress(WPARAM wParam, LPARAM) {
  // A base of 0 means that no size is known and would divide by zero. With a base of 2000 bytes,
  // 500 received give 500 * 100 / 2000 = 25.
  if (m_progressBase != 0 && m_down.m_progress.m_hWnd) {
    m_down.m_progress.SetPos(static_cast<int>(static_cast<uint64_t>(wParam) * 100 / m_progressBase));
  }
  return 0;
}

LRESULT CSetUpDlg::OnDownloadDone(WPARAM, LPARAM lParam) {
  const std::string path = lParam ? reinterpret_cast<const char*>(lParam) : "";
  if (m_down.m_progress.m_hWnd) m_down.m_progress.SetPos(0);
  if (m_step == 1) {
    m_counters.currentDownload = 0;
    m_lastFile = path;
    // The download page shows once packages are queued: a check that finds
    // nothing to fetch goes from checking straight to its result.
    m_manifest.PrepareDownloads(*this);
    return 0;
  }
  if (m_step != 2) return 0;
  if (const UpdateFileEntry* done = PendingEntry(m_counters.currentDownload))
    SetDownloadLine(m_counters.currentDownload, CUpdateManifest::ListLine(*done, ")下载完成"));
  m_counters.currentDownload += 1;
  // The last package has no next line to move on to.
  if (const UpdateFileEntry* next = PendingEntry(m_counters.currentDownload)) {
    m_progressBase = std::strtoull(next->FILESIZE.c_str(), nullptr, 10);
    SetDownloadLine(m_counters.currentDownload, CUpdateManifest::ListLine(*next, ")正在下载"));
    SelectDownloadLine(m_counters.currentDownload);
  }
  m_lastFile = path;
  const std::string name = AfterLastSeparator(path);
  if (m_manifest.VerifyDownloadedFile(0, name)) {
    m_manifest.UpdateLocalManifest("down\\" + name, DOWNLOAD_STATE_FETCHED);
    // The error value remembers an earlier failure: if the second of three packages failed, the
    // third brings currentDownload to 3, equal to filesToDownload, and the run ends in step 10
    // instead of 4.
    if (m_counters.currentDownload == m_counters.filesToDownload) RunStep(m_counters.error == 1 ? 10 : 4);
    return 0;
  }
  // OnDownloadFailed marks the current line and counts up itself, so the count is taken back
  // first: for the second package it goes 1, 2, 1, 2. The message is sent, not posted, so the path
  // in lParam is used while this report is still being handled.
  m_counters.currentDownload -= 1;
  SendMessage(WM_DOWNLOAD_FAILED, 0, lParam);
  return 0;
}

LRESULT CSetUpDlg::OnDownloadFailed(WPARAM, LPARAM lParam) {
  const std::string what = lParam ? reinterpret_cast<const char*>(lParam) : "";
  if (m_down.m_progress.m_hWnd) m_down.m_progress.SetPos(0);
  m_counters.error = 1;
  // The worker names a job by its file name alone: that file lies in "down",
  // never in whatever folder the updater runs in.
  const std::string name = AfterLastSeparator(what);
  if (CUpdateManifest::IsPlainFileName(name)) DeleteNative(DownFile(name));
  // Without the manifest there is nothing to fetch, so a failure in step 1 ends the check at once;
  // in step 2 the run goes on until the last package has been counted.
  if (m_step == 1) {
    RunStep(10);
    m_welcome.SetText("下载服务器的更新文件出错!");
    return 0;
  }
  if (m_step != 2) return 0;
  if (const UpdateFileEntry* failed = PendingEntry(m_counters.currentDownload))
    SetDownloadLine(m_counters.currentDownload, CUpdateManifest::ListLine(*failed, ")下载失败"));
  m_counters.currentDownload += 1;
  // Every package that failed is named, not only the last one.
  if (std::find(m_failedDownloads.begin(), m_failedDownloads.end(), name) == m_failedDownloads.end())
    m_failedDownloads.push_back(name);
  std::string names;
  for (const std::string& failedName : m_failedDownloads) names += (names.empty() ? "" : ", ") + failedName;
  m_welcome.SetText(("下载组件文件出错: " + names).c_str());
  if (m_counters.currentDownload == m_counters.filesToDownload) RunStep(10);
  return 0;
}

// ---- installation

void CSetUpDlg::StartInstall() {
  // Nothing runs unless every fetched package still matches its digest: a
  // package changed after its check is deleted and fetched again next time.
  for (size_t i = 0; i < m_manifest.m_updateList.size(); ++i) {
    const UpdateFileEntry& entry = m_manifest.m_updateList[i];
    std::string native;
    if (!CUpdateManifest::IsPlainFileName(entry.FILENAME) || !plat::NativePath(DownFile(entry.FILENAME), native))
      continue;
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) continue;
    // The checks are complete before the first AddJob, so one mismatch means that no package is
    // run.
    if (m_manifest.VerifyDownloadedFile(i, entry.FILENAME)) continue;
    DeleteNative(DownFile(entry.FILENAME));
    m_manifest.UpdateLocalManifest("down\\" + entry.FILENAME, DOWNLOAD_STATE_GONE);
    m_welcome.SetText(("下载组件文件出错: " + entry.FILENAME).c_str());
    RunStep(10);
    return;
  }
  // The counters are reset before the first AddJob, because the installer thread may start a
  // package as soon as it is queued.
  m_installsQueued = 0;
  m_installsFinished = 0;
  for (const UpdateFileEntry& entry : m_manifest.m_updateList) {
    if (!CUpdateManifest::IsPlainFileName(entry.FILENAME)) continue;
    // Only accepted jobs count, so m_installsQueued is the number of reports to wait for: three
    // entries with one file missing give 2, and the second report ends the installation.
    if (m_installs && m_installs->AddJob(DownFile(entry.FILENAME), m_installFolder)) ++m_installsQueued;
  }
  if (m_installsQueued == 0) {
    RunStep(0);
    return;
  }
  RunStep(5);
  if (m_copy.m_list.GetCount() > 0) m_copy.m_list.SetCurSel(0);
}

LRESULT CSetUpDlg::OnInstalled(WPARAM, LPARAM) {
  // m_installsFinished serves as the report count and as the row: the first report marks row 0 as
  // installed and row 1 as being installed.
  SetInstallLine(m_installsFinished, ")安装完成!");
  m_installsFinished += 1;
  SetInstallLine(m_installsFinished, ")正在安装!");
  if (m_installNow && m_installsFinished < m_copy.m_list.GetCount()) m_copy.m_list.SetCurSel(m_installsFinished);
  if (m_installsFinished == m_installsQueued) FinishInstall();
  return 0;
}

LRESULT CSetUpDlg::OnInstallFailed(WPARAM, LPARAM lParam) {
  const std::string package = lParam ? reinterpret_cast<const char*>(lParam) : "";
  const std::string name = AfterLastSeparator(package);
  // A failed package counts as finished and the queue goes on with the next one; the failure is
  // kept in m_counters.error until FinishInstall reads it.
  m_installsFinished += 1;
  SetInstallLine(m_installsFinished, ")正在安装!");
  m_counters.error = 2;
  // The package leaves "down" and the local manifest: the next check fetches it again.
  if (CUpdateManifest::IsPlainFileName(name)) {
    DeleteNative(DownFile(name));
    m_manifest.RemoveLocalManifestEntry(m_manifest.LocalManifestPath(), "down\\" + name);
  }
  m_welcome.SetText(("安装过程中,不能正确安装" + name).c_str());
  if (m_installsFinished == m_installsQueued) FinishInstall();
  return 0;
}

void CSetUpDlg::FinishInstall() {
  const int queued = m_installsQueued;
  CleanUpAfterInstall();
  if (m_counters.error == 2) {
    m_welcome.SetText("安装过程中出现了问题");
    m_installNow = true;
    RunStep(11);
    return;
  }
  std::string result = Product("感谢使用%s在线升级\r\n升级已经完成，您已经是最新版本.");
  if (!m_installNow) {
    // With a single package the text says that the update completes next time; with more, that a
    // part of it does.
    result = queued == 1 ? Product("感谢使用%s在线升级\r\n升级将在下次完成.")
                         : Product("感谢使用%s在线升级\r\n部分升级将在下次完成.");
  }
  // The text is set before the step, because a hidden run closes its window inside RunStep(6).
  m_over.SetText(result.c_str());
  RunStep(6);
  m_installNow = true;
}

void CSetUpDlg::CleanUpAfterInstall() {
  // With m_installNow false, the local manifest is kept, and so are the setup package and its
  // entry: of a.exe and Instalo.exe, only a.exe is deleted and struck out.
  if (m_installNow) DeleteNative(m_manifest.LocalManifestPath());
  DeleteNative(m_manifest.ServerManifestPath());
  for (const UpdateFileEntry& entry : m_manifest.m_updateList) {
    if (!m_installNow && IsSetupPackage(entry.FILENAME)) continue;
    if (!CUpdateManifest::IsPlainFileName(entry.FILENAME)) continue;
    DeleteNative(DownFile(entry.FILENAME));
    m_manifest.RemoveLocalManifestEntry(m_manifest.LocalManifestPath(), "down\\" + entry.FILENAME);
  }
  m_manifest.m_updateList.clear();
}

// ---- other programs

LRESULT CSetUpDlg::OnShowUpdater(WPARAM, LPARAM) {
  // From here on the steps treat the run as visible, so one that started hidden now installs in
  // step 4 instead of closing there.
  m_visible = true;
  ModifyStyleEx(WS_EX_TOOLWINDOW, WS_EX_APPWINDOW);
  // Topmost and back, so that the wizard comes in front of everything.
  CWnd order;
  order.m_hWnd = HWND_TOPMOST;
  SetWindowPos(&order, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  order.m_hWnd = HWND_NOTOPMOST;
  SetWindowPos(&order, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The two order values are not real windows, so the handle is cleared before the destructor of
  // this temporary object could act on it.
  order.m_hWnd = nullptr;
  CenterWindow();
  ShowWindow(SW_SHOWNORMAL);
  SetForegroundWindow();
  KillTimer(TIMER_SETUP_DELAYED_CHECK);
  return 0;
}

LRESULT CSetUpDlg::OnClientControl(WPARAM wParam, LPARAM) {
  // 0 keeps the setup package for a later run, 1 asks the client to end, and other values are
  // ignored.
  if (wParam == 0) {
    m_installNow = false;
    return 0;
  }
  if (wParam != 1) return 0;
  // The client's log-in window is closed when it shows; otherwise its
  // session frame, whose title carries the version, ends its session.
  const std::vector<ClassWindowInfo> windows = EnumClassWindows(CLIENT_WINDOW_CLASS);
  const std::string login = std::string(PATCHLING_PRODUCT) + CLIENT_LOGIN_TITLE_TAIL;
  // The whole list is searched for the log-in title first; only when no window has it do they get
  // the session message.
  for (const ClassWindowInfo& w : windows) {
    if (w.title == login) {
      ::PostMessage(w.hWnd, WM_CLOSE, 0, 0);
      return 0;
    }
  }
  for (const ClassWindowInfo& w : windows) ::PostMessage(w.hWnd, WM_IM_CLOSEFORUPDATE, 0, 0);
  return 0;
}

// ---- the end

void CSetUpDlg::OnDestroy() {
  DeleteNative(m_manifest.ServerManifestPath());
  KillTimer(TIMER_SETUP_275);
  CDialog::OnDestroy();
}

void CSetUpDlg::PostNcDestroy() {
  RestartClient();
  CDialog::PostNcDestroy();
}

void CSetUpDlg::RestartClient() {
  // Other endings pass through CloseWizard or close in their own step, so they fail this test. The
  // next two tests keep a running client from being started twice and a path that names no program
  // from being opened.
  if (m_step != 6) return;
  if (RunningInstances(m_clientPath) > 0) return;
  if (!ClientPathNamesProgram(m_clientPath)) return;
  ShellExecute(nullptr, "open", m_clientPath.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
