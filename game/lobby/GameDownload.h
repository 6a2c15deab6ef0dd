// The download of a missing game: the prompt that asks the user
// (CDownLoadTipDlg), the install window that reads the game's download
// information from the fastest download server, fetches its setup program on
// a worker thread and runs it (CNewInstallDlg), and the bar that shows the
// fetch (CDownLoadProgressCtrl).
//
// Threads: both windows live on the UI thread. The install window's worker
// fetches the setup program and, once it has run, waits for its end; it
// reaches the window only by posted messages, reads the window's cancel flag
// and is joined (bounded) when the window goes. The setup program is run
// only when its whole body arrived: a 200 answer read to its end and, when
// the download information gives a size, of exactly that size. The servers
// offer no signature to check it against.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "game/skinui/BaseHallDialog.h"
#include "game/skinui/BmpButton.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

struct RoomRecord;

// Sent by an installer to the prompt: installed, given up, failed (lParam
// the text to show).
constexpr UINT WM_HALL_INSTALLDONE = 0x83F4;
constexpr UINT WM_HALL_INSTALLABANDONED = 0x83F5;
constexpr UINT WM_HALL_INSTALLFAILED = 0x83F6;
// The prompt to the game tree view: the game is installed, enter the room
// again (wParam the prompt's window, lParam the room record).
constexpr UINT WM_HALL_ENTERROOMAGAIN = 0x80D6;
// The install window's worker to the window: a position of the bar (wParam),
// the fetch's end (wParam 1 when the setup program is on disk whole), the
// setup program's end.
constexpr UINT WM_INSTALL_PROGRESS = 0x8132;
constexpr UINT WM_INSTALL_FETCHED = 0x8133;
constexpr UINT WM_INSTALL_SETUPENDED = 0x8134;

constexpr UINT IDD_DOWNLOAD_TIP = 170;
constexpr UINT IDD_NEW_INSTALL = 177;
constexpr UINT IDB_NEW_INSTALL_BK = 106;
constexpr UINT IDB_DOWNLOAD_TIP_BK = 107;
constexpr UINT IDC_DOWNLOAD_TIP_OK = 4484;
constexpr UINT IDC_DOWNLOAD_TIP_CANCEL = 4485;
constexpr UINT IDC_INSTALL_GAME_NAME = 1005;
constexpr UINT IDC_INSTALL_SIZE = 1006;
constexpr UINT IDC_INSTALL_PROGRESS = 1134;

inline constexpr char kDownLoadTipText[] =
    "您还未安装此游戏，不能进入游戏。\r\n\r\n确定同意游戏规则并立即安装游戏吗？";
// After a setup that left the game missing: the prompt's first sentence,
// told once instead of a new prompt.
inline constexpr char kGameStillMissingText[] = "您还未安装此游戏，不能进入游戏。";
// A downloaded setup program that cannot be started.
inline constexpr char kSetupCannotRunText[] = "安装程序无法运行";

// ---- the download information and the choice of server ----

// The "File%d=" entries of a download-information body: key -> value (the
// rest of the entry, line ends included); the first occurrence of a key counts.
std::map<std::string, std::string> ParseInstallInfo(const std::string& body);
// The "downloadsize" of a body, 0 without one; kept within 0 .. INT_MAX.
int ReadInstallSize(const std::string& body);
// Whether a module name can name a file in the download folder: not empty,
// no "/", "\" or "..".
bool IsSafeGameKey(const std::string& key);
// The address of the server with the lowest latency (the first by name among
// equal ones); without latencies the first server by name; "" without servers.
std::string ChooseDownloadServer(const std::map<std::string, std::string>& servers,
                                 const std::map<std::string, std::string>& latencies);
// Latency value -> address of the servers probed, in name order; a latency
// already present keeps its first server.
std::map<int, std::string> ServersByLatency(const std::map<std::string, std::string>& servers,
                                            const std::map<std::string, std::string>& latencies);
// "%.2fMB" of a size in bytes.
std::string InstallSizeText(int totalSize);

// The tree view's side: acts on the game tree item at a point of the tree
// (as a click there), and the window that hears WM_LEFTVIEW_GAME_READY.
// Installed by the main window; tests install recorders.
struct GameTreeHooks {
  std::function<void(CPoint click)> selectGame;
  std::function<CWnd*()> treeView;
};
void SetGameTreeHooks(GameTreeHooks hooks);

// ---- the bar ----

class CDownLoadProgressCtrl : public CProgressCtrl {
 public:
  CDownLoadProgressCtrl();
  ~CDownLoadProgressCtrl() override;
  // Returns the previous position, -1 without a window.
  int SetPos(int nPos);
  int GetPos() const { return m_nPos; }
  void GetRange(int& nLower, int& nUpper) const {
    nLower = m_nMin;
    nUpper = m_nMax;
  }
  void SetRange32(int nLower, int nUpper);
  void SetBarColour(COLORREF colour) { m_crBar = colour; }
  void SetBkColour(COLORREF colour) { m_crBk = colour; }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT nType, int cx, int cy) override;

 private:
  int m_nPos = 0;
  int m_nMax = 100;
  int m_nMin = 0;
  std::string m_strText;
  BOOL m_bShowText = TRUE;
  int m_nBarWidth = -1;
  COLORREF m_crBar = 0xFF000000;
  COLORREF m_crBk = 0xFF000000;
};

// ---- the install window ----

class CNewInstallDlg : public CBaseHallDialog {
 public:
  explicit CNewInstallDlg(CWnd* parent);
  ~CNewInstallDlg() override;

  // Set before Create.
  std::string m_strServer;
  std::string m_strGameKey;
  std::string m_strGameName;
  CPoint m_ptClick{0, 0};
  // The room's game and the version it asks for, when the prompt knows the
  // room: whether the setup installed it is checked against them.
  bool m_bKnowsGame = false;
  BYTE m_gameId = 0;
  WORD m_requiredVersion = 0;

  int m_nFileCount = 0;
  int m_nNextFile = 0;
  int m_nTotalSize = 0;
  // Shared with the worker, which may outlive a window whose close could
  // not wait for it.
  std::shared_ptr<std::atomic<bool>> m_cancelFlag = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool>& m_bCancel = *m_cancelFlag;
  std::atomic<bool> m_bDone{false};

  // Fetches and reads the download information.
  void ReadInstallInfo();
  CDownLoadProgressCtrl& Progress() { return m_Progress; }
  // Whether a fetch or the wait for the setup program still runs.
  bool WorkerRunning() const { return m_worker.joinable() && !m_workerEnded->load(); }
  // The setup program's path under the data root (native), "" for an unsafe key.
  std::string SetupPath() const;

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnSysCommand(UINT nID, LPARAM lParam) override;
  void OnPaint() override;
  void OnDestroy() override;

 private:
  void StartWorker();
  void Fetch(HWND window);
  void RunSetup();
  void JoinWorker();
  // The room's game is still not there in the version the room asks for.
  bool GameStillMissing() const;
  LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
  LRESULT OnFetched(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetupEnded(WPARAM wParam, LPARAM lParam);

  std::thread m_worker;
  std::shared_ptr<std::atomic<bool>> m_workerEnded = std::make_shared<std::atomic<bool>>(true);
  CFont m_font;
  CDownLoadProgressCtrl m_Progress;
};

// ---- the prompt ----

class CDownLoadTipDlg : public CBaseHallDialog {
 public:
  CDownLoadTipDlg();
  ~CDownLoadTipDlg() override;

  std::string m_strText;
  std::map<std::string, std::string> m_Servers;
  std::map<std::string, std::string> m_Latency;
  std::map<int, std::string> m_ByLatency;
  std::string m_strGameKey;
  std::string m_strGameName;
  RoomRecord* m_pRoom = nullptr;
  CNewInstallDlg* m_pInstallDlg = nullptr;
  CPoint m_ptClick{0, 0};

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override;
  void OnCancel() override;
  void OnPaint() override;
  void OnDestroy() override;

 private:
  bool m_released = false;
  LRESULT OnInstallDone(WPARAM wParam, LPARAM lParam);
  LRESULT OnInstallAbandoned(WPARAM wParam, LPARAM lParam);
  LRESULT OnInstallFailed(WPARAM wParam, LPARAM lParam);
  LRESULT EndPrompt(bool enterAgain);
  void DestroyInstallDlg();

  CBmpButton m_btnOK;
  CBmpButton m_btnCancel;
};

// Puts the real prompt into the lobby's services.
void InstallGameDownloadServices();
