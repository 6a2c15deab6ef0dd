/*
 * Takes a player from the "game missing" prompt to an installed game. OK in the prompt times the
 * servers, picks the fastest and gives the address, game key and room facts to a new install
 * window before creating it. That window reads the download size, then two one-shot timers drive
 * it: one starts the fetch thread, the other, set once the program arrived whole, runs it and
 * starts a second thread that waits for its end. The threads post messages and share a cancel and
 * an ended flag with the window. The setup's end closes it and either reports the game missing or
 * selects the game again.
 */
#include "game/lobby/GameDownload.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/ImLoginDlg.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/ShowUpdater.h"
#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SystemMetrics.h"

namespace {

constexpr char kSizeKey[] = "downloadsize";
// More than any download information; a longer body is not one.
constexpr int64_t kMaxInfoBytes = 64 * 1024;
constexpr int kTipWidth = 274;
constexpr int kTipHeight = 174;
constexpr int kInstallWidth = 350;
constexpr int kInstallHeight = 150;
constexpr UINT_PTR kStartTimer = 0;
constexpr UINT_PTR kSetupTimer = 1;
constexpr UINT kTimerMs = 50;
// How long a closing install window waits for its worker to notice.
constexpr auto kJoinBound = std::chrono::seconds(5);
constexpr uint16_t kDefaultHttpPort = 80;
constexpr uint16_t kProbePort = 5100;
// The font family of a proportional face without serifs.
constexpr BYTE kSwissFamily = 0x20;

std::mutex gHooksMu;
GameTreeHooks gHooks;

// Returns a copy, so callers run the callbacks after the lock is released; a callback that itself
// calls SetGameTreeHooks then cannot deadlock.
GameTreeHooks Hooks() {
  std::lock_guard<std::mutex> lock(gHooksMu);
  return gHooks;
}

// "host:port" -> host and port; a bare host gets the default port.
std::pair<std::string, uint16_t> HostAndPort(const std::string& address) {
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos) return {address, kDefaultHttpPort};
  const long port = std::strtol(address.c_str() + colon + 1, nullptr, 10);
  // Text without digits gives 0 from strtol and so the default: "host:" becomes {"host", 80},
  // "host:8080" becomes {"host", 8080}, and "host:70000" falls back to 80 as well.
  return {address.substr(0, colon), port > 0 && port < 65536 ? static_cast<uint16_t>(port) : kDefaultHttpPort};
}

// The closing "=" is part of the marker, so a search for entry 1 does not stop at "File10=".
std::string Marker(int index) { return "File" + std::to_string(index) + "="; }

void RegisterTemplates() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate tip;
    tip.id = IDD_DOWNLOAD_TIP;
    tip.cx = 183;
    tip.cy = 116;
    tip.style = WS_POPUP | WS_SYSMENU;
    tip.fontFace = "MS Shell Dlg";
    tip.pointSize = 8;
    plat::ui::RegisterDialogTemplate(nullptr, tip);

    DlgTemplate install;
    install.id = IDD_NEW_INSTALL;
    install.cx = 233;
    install.cy = 100;
    install.style = WS_POPUP | WS_SYSMENU;
    install.fontFace = "MS Shell Dlg";
    install.pointSize = 8;
    install.items = {
        {1002, "Static", "安装信息：", 22, 25, 41, 8},
        {1003, "Static", "下载大小：", 22, 48, 41, 8},
        {1004, "Static", "下载进度：", 22, 74, 41, 8},
        {static_cast<int>(IDC_INSTALL_GAME_NAME), "Static", "0", 73, 24, 135, 12},
        {static_cast<int>(IDC_INSTALL_SIZE), "Static", "0", 73, 48, 135, 13},
    };
    plat::ui::RegisterDialogTemplate(nullptr, install);
  });
}

// The windows' two backgrounds live in the program folder's res/ludora/ by number.
void RegisterBitmaps() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::string folder;
    // A folder name that GBK cannot express registers no bitmap, and the once flag is spent all
    // the same, so later windows do not try again.
    if (!plat::Utf8ToGbk(plat::ProgramFolder() + "/res/ludora/", folder)) return;
    for (UINT id : {IDB_NEW_INSTALL_BK, IDB_DOWNLOAD_TIP_BK})
      plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, id, folder + std::to_string(id) + ".bmp");
  });
}

std::string SkinFolder() { return g_pHallSkin ? g_pHallSkin->GetSkinPath() : std::string("Lobby/Skins/Skin2/"); }

// A double-click on the window itself and Enter addressed to it do nothing.
bool Swallowed(const CWnd* wnd, const MSG* msg) {
  if (!msg || msg->hwnd != wnd->GetSafeHwnd()) return false;
  return msg->message == WM_LBUTTONDBLCLK || msg->wParam == VK_RETURN;
}

// 0xFF000000 stands for "no colour set". RGB() leaves the top byte zero, so a colour made with it
// cannot be mistaken for this mark.
COLORREF Resolved(COLORREF colour, int systemColour) {
  return colour == 0xFF000000 ? ::GetSysColor(systemColour) : colour;
}

}  // namespace

// ---------------------------------------------------------------- the information

std::map<std::string, std::string> ParseInstallInfo(const std::string& body) {
  // Walks the markers in number order, each search starting behind the previous marker.
  // "File0=a,1File1=downloadsize,2048" gives a -> "1" and downloadsize -> "2048". The numbers must
  // run on from 0 without a gap: if File1 is absent, a later File2 stays inside the value of
  // File0. The bound on index keeps index + 1 from overflowing.
  std::map<std::string, std::string> entries;
  size_t at = body.find(Marker(0));
  for (int index = 0; at != std::string::npos && index < INT_MAX; ++index) {
    const size_t start = at + Marker(index).size();
    const size_t next = body.find(Marker(index + 1), start);
    const std::string entry = body.substr(start, next == std::string::npos ? std::string::npos : next - start);
    const size_t comma = entry.find(',');
    // Without a comma the count is npos, so the whole entry becomes the key and its value is
    // empty.
    const std::string key = entry.substr(0, comma);
    const std::string value = comma == std::string::npos ? std::string() : entry.substr(comma + 1);
    // emplace leaves an existing key alone, which is what makes the first occurrence count.
    entries.emplace(key, value);
    at = next;
  }
  return entries;
}

int ReadInstallSize(const std::string& body) {
  const auto entries = ParseInstallInfo(body);
  const auto it = entries.find(kSizeKey);
  if (it == entries.end()) return 0;
  errno = 0;
  // strtoll stops at the first character that is no digit, so a line end left in the value does no
  // harm; text without digits gives 0.
  const long long size = std::strtoll(it->second.c_str(), nullptr, 10);
  if (size <= 0) return 0;
  // Clamped because the bar's range and m_nTotalSize are ints: 3000000000 becomes 2147483647.
  return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

bool IsSafeGameKey(const std::string& key) {
  // The key becomes part of a file name and of a URL. Separators and ".." could lead out of the
  // download folder, and an embedded NUL would cut the path short when it is passed on as a C
  // string. ".." is refused anywhere, so "a..b" fails too.
  return !key.empty() && key.find_first_of("/\\") == std::string::npos && key.find("..") == std::string::npos &&
         key.find('\0') == std::string::npos;
}

std::map<int, std::string> ServersByLatency(const std::map<std::string, std::string>& servers,
                                            const std::map<std::string, std::string>& latencies) {
  std::map<int, std::string> byLatency;
  for (const auto& [name, text] : latencies) {
    const auto server = servers.find(name);
    // The map sorts by the number, not the text, so 9 comes before 30. Latencies a=30, b=12, c=12
    // give {12: b's address, 30: a's address}; c is dropped because emplace keeps the first. Names
    // without a server entry are skipped.
    if (server != servers.end()) byLatency.emplace(std::atoi(text.c_str()), server->second);
  }
  return byLatency;
}

std::string ChooseDownloadServer(const std::map<std::string, std::string>& servers,
                                 const std::map<std::string, std::string>& latencies) {
  const std::map<int, std::string> byLatency = ServersByLatency(servers, latencies);
  // The map is ordered by latency, so its first element is the fastest server.
  if (!byLatency.empty()) return byLatency.begin()->second;
  return servers.empty() ? std::string() : servers.begin()->second;
}

std::string InstallSizeText(int totalSize) {
  // 1572864 bytes divided by 1048576 gives "1.50MB".
  char text[64];
  std::snprintf(text, sizeof text, "%.2fMB",
                static_cast<double>(static_cast<float>(static_cast<uint32_t>(totalSize)) / 1048576.0f));
  return text;
}

void SetGameTreeHooks(GameTreeHooks hooks) {
  std::lock_guard<std::mutex> lock(gHooksMu);
  gHooks = std::move(hooks);
}

// ---------------------------------------------------------------- the bar

CDownLoadProgressCtrl::CDownLoadProgressCtrl() = default;
CDownLoadProgressCtrl::~CDownLoadProgressCtrl() = default;

QWidget* CDownLoadProgressCtrl::CreateWidget(QWidget* parent) { return CWnd::CreateWidget(parent); }

void CDownLoadProgressCtrl::SetRange32(int nLower, int nUpper) {
  m_nMin = nLower;
  m_nMax = nUpper;
  // -1 marks the drawn width as unknown, so the next SetPos with a position inside the range
  // repaints even if the width comes out as before.
  m_nBarWidth = -1;
  if (m_hWnd) Invalidate();
}

// The position is stored even without a window, so a later paint starts from it. With one, the
// text is refreshed on each call, while an immediate repaint is forced only when the bar's width
// in pixels changes; this keeps frequent progress messages cheap.
int CDownLoadProgressCtrl::SetPos(int nPos) {
  const int previous = m_nPos;
  m_nPos = nPos;
  if (!m_hWnd) return -1;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %%", m_nMax > 0 ? m_nPos * 100.0 / m_nMax : 0.0);
  // The kit may set a window's text without a WM_SETTEXT; the bar keeps its own.
  SetWindowText(text);
  m_strText = text;
  CRect client;
  GetClientRect(&client);
  // With range 0 to 1000, position 250 and a client 200 pixels wide this is 50. An empty range
  // gives 0 instead of dividing by zero.
  const int width =
      m_nMax > m_nMin ? static_cast<int>(static_cast<double>(m_nPos - m_nMin) / (m_nMax - m_nMin) * client.Width()) : 0;
  if (width != m_nBarWidth) {
    m_nBarWidth = width;
    Invalidate();
    UpdateWindow();
  }
  return previous;
}

LRESULT CDownLoadProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) {
    // The base class handles the text first; the bar then updates its own copy, which OnPaint
    // draws and WM_GETTEXT returns, and repaints only if the text differs.
    const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
    const std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    if (text != m_strText) {
      m_strText = text;
      Invalidate();
    }
    return result;
  }
  if (message == WM_GETTEXT) {
    if (wParam == 0 || !lParam) return 0;
    // wParam is the buffer size including the terminator, and the zero case has returned above, so
    // the subtraction cannot wrap. A buffer of 4 gets "50." from "50.00 %", and the result is 3.
    const size_t n = std::min(m_strText.size(), static_cast<size_t>(wParam) - 1);
    std::memcpy(reinterpret_cast<char*>(lParam), m_strText.data(), n);
    reinterpret_cast<char*>(lParam)[n] = '\0';
    return static_cast<LRESULT>(n);
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

void CDownLoadProgressCtrl::OnSize(UINT nType, int cx, int cy) {
  // A new client width makes the remembered bar width meaningless, so the next SetPos has to
  // repaint.
  m_nBarWidth = -1;
  CWnd::OnSize(nType, cx, cy);
}

void CDownLoadProgressCtrl::OnPaint() {
  CPaintDC dc(this);
  // An empty range paints nothing, and the division below relies on this return. The install
  // window has such a range, 0 to 0, when no download size is known.
  if (m_nMin >= m_nMax) return;
  CRect client;
  GetClientRect(&client);
  // Clamped to 0 .. 1, because a position may lie outside the range, for instance when more bytes
  // arrive than were announced.
  const double fraction =
      m_nPos >= m_nMax ? 1.0 : std::max(0.0, static_cast<double>(m_nPos - m_nMin) / (m_nMax - m_nMin));
  const COLORREF bar = Resolved(m_crBar, COLOR_HIGHLIGHT);
  const COLORREF bk = Resolved(m_crBk, COLOR_WINDOW);
  CRect inner = client;
  inner.DeflateRect(2, 2);
  CRect filled = inner;
  // A client 150 pixels wide leaves 146 inside the border; half done fills 73 of them.
  filled.right = inner.left + static_cast<int>(fraction * inner.Width());
  CRect empty = client;
  // The empty part starts where the filled one ends and runs to the client's edge. The two clip
  // areas therefore do not overlap, and each piece of text is drawn in one colour.
  empty.left = filled.right;
  // The background covers the whole client here, which is why OnEraseBkgnd reports the erasing as
  // done; erasing first would only add flicker.
  dc.FillSolidRect(&client, bk);
  dc.FillSolidRect(&filled, bar);
  if (!m_bShowText) return;
  std::string text = m_strText;
  // No text has been set yet, neither by SetPos nor by WM_SETTEXT, so a whole percentage is worked
  // out from the position.
  if (text.empty()) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%d%%", static_cast<int>(fraction * 100));
    text = percent;
  }
  CFont* font = CFont::FromHandle(reinterpret_cast<HFONT>(GetParent() ? GetParent()->SendMessage(WM_GETFONT) : 0));
  CFont* old = font ? dc.SelectObject(font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  // Twice, so that the text reads on both parts: over the filled part in the
  // empty part's colour and the other way round.
  for (const auto& [clip, colour] : {std::pair{filled, bk}, std::pair{empty, bar}}) {
    if (clip.IsRectEmpty()) continue;
    dc.SaveDC();
    dc.IntersectClipRect(&clip);
    dc.SetTextColor(colour);
    CRect area = client;
    dc.DrawText(text.c_str(), &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.RestoreDC(-1);
  }
  if (old) dc.SelectObject(old);
}

// ---------------------------------------------------------------- the install window

CNewInstallDlg::CNewInstallDlg(CWnd* parent) : CBaseHallDialog(IDD_NEW_INSTALL, parent) {
  RegisterTemplates();
  RegisterBitmaps();
  // The handlers are bound in the constructor, so they are in place before a window exists and
  // before a worker can post to it.
  CWnd::OnMessage(WM_INSTALL_PROGRESS, &CNewInstallDlg::OnProgress);
  CWnd::OnMessage(WM_INSTALL_FETCHED, &CNewInstallDlg::OnFetched);
  CWnd::OnMessage(WM_INSTALL_SETUPENDED, &CNewInstallDlg::OnSetupEnded);
}

CNewInstallDlg::~CNewInstallDlg() {
  // The flag comes before the join, so a running transfer can notice it and end within the wait.
  // The join or detach must happen before the members go: destroying a std::thread that is still
  // joinable ends the process.
  m_bCancel = true;
  JoinWorker();
  if (m_hWnd) DestroyWindow();
}

std::string CNewInstallDlg::SetupPath() const {
  if (!IsSafeGameKey(m_strGameKey)) return std::string();
  std::string native;
  return plat::NativeWritePath("download/" + m_strGameKey + ".exe", native) ? native : std::string();
}

BOOL CNewInstallDlg::OnInitDialog() {
  CRect size(0, 0, kInstallWidth, kInstallHeight);
  SetDlgSize(size);
  // Without its background the window stops here: no labels, no bar and no start timer, so nothing
  // is fetched.
  if (!LoadBitMapByID(IDB_NEW_INSTALL_BK)) return TRUE;
  CBaseHallDialog::OnInitDialog();
  HideMax();
  HideMin();
  m_font.CreateFont(16, 0, 0, 0, 500, 0, 0, 0, 0, 0, 0, 0, kSwissFamily, "Verdana");
  // Runs on the UI thread and must come before the size label and the bar's range are set, as both
  // use m_nTotalSize.
  ReadInstallInfo();
  const std::string sizeText = InstallSizeText(m_nTotalSize);
  for (const auto& [id, text] : {std::pair{IDC_INSTALL_GAME_NAME, m_strGameName}, std::pair{IDC_INSTALL_SIZE, sizeText}}) {
    if (CWnd* label = GetDlgItem(static_cast<int>(id))) {
      label->SetWindowText(text.c_str());
      label->SetFont(&m_font);
    }
  }
  // The rectangle is in dialog units, like the template's items, and becomes pixels here.
  CRect bar(72, 71, 72 + 148, 71 + 14);
  MapDialogRect(&bar);
  m_Progress.Create(nullptr, "", WS_CHILD | WS_VISIBLE, bar, this, IDC_INSTALL_PROGRESS);
  m_Progress.ShowWindow(SW_SHOW);
  m_Progress.SetBkColour(RGB(115, 130, 165));
  m_Progress.SetBarColour(RGB(0, 182, 255));
  m_Progress.SetRange32(0, m_nTotalSize);
  m_Progress.SetPos(0);
  // The fetch starts from a timer, so that OnInitDialog can return and the window be shown first.
  SetTimer(kStartTimer, kTimerMs, nullptr);
  CenterWindow();
  return TRUE;
}

// Fetches the information into a temporary file, reads it and deletes it. Every failure returns
// with m_nFileCount still 0, and OnTimer then starts no worker: the window stays open with the
// size shown as 0.00MB.
void CNewInstallDlg::ReadInstallInfo() {
  // A module name from the server never leaves the download folder.
  if (!IsSafeGameKey(m_strGameKey)) return;
  const std::string local = "download/" + m_strGameKey + ".info";
  CShowUpdater::DownloadWatch watch;
  // Returning false stops the transfer, so an oversized answer is given up while it is still
  // arriving.
  watch.progress = [](int64_t written) { return written <= kMaxInfoBytes; };
  if (!CShowUpdater::DownloadFile("http://" + m_strServer + "//QOMR//FileInfo//" + m_strGameKey + ".bmp", local,
                                  watch))
    return;
  std::string native;
  if (!plat::NativeWritePath(local, native)) return;
  std::ifstream in(native, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  in.close();
  std::error_code error;
  std::filesystem::remove(native, error);
  const std::string body = text.str();
  if (body.empty()) return;
  m_nTotalSize = ReadInstallSize(body);
  // Set for any body that is not empty, even one without a size: the setup program is then fetched
  // with no expected length.
  m_nFileCount = 1;
}

BOOL CNewInstallDlg::PreTranslateMessage(MSG* pMsg) {
  if (Swallowed(this, pMsg)) return TRUE;
  return CBaseHallDialog::PreTranslateMessage(pMsg);
}

void CNewInstallDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kStartTimer) {
    // Killing the timer first makes it fire once. The loop below runs at most one time, since
    // m_nFileCount is 0 or 1.
    KillTimer(kStartTimer);
    while (m_nNextFile < m_nFileCount) {
      StartWorker();
      ++m_nNextFile;
    }
    return;
  }
  if (nIDEvent == kSetupTimer) {
    // Stopped before RunSetup, which may open a message box; its loop would otherwise deliver the
    // timer again and start the setup a second time.
    KillTimer(kSetupTimer);
    RunSetup();
    return;
  }
  CBaseHallDialog::OnTimer(nIDEvent);
}

void CNewInstallDlg::StartWorker() {
  // Assigning to a std::thread that is still joinable ends the process, so an earlier worker is
  // joined or detached first.
  JoinWorker();
  const std::string url = "http://" + m_strServer + "//QOMR//" + m_strGameKey + ".exe";
  const std::string local = "download/" + m_strGameKey + ".exe";
  // -1 tells the download that no size is known; a real size must be matched exactly.
  const int64_t expected = m_nTotalSize > 0 ? m_nTotalSize : -1;
  const HWND window = GetSafeHwnd();
  // Each worker gets its own flag. A detached earlier worker sets only the old one and cannot make
  // the new worker look finished.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  m_workerEnded = ended;
  // The worker holds copies and the flags it shares; the window only through
  // its handle.
  const std::shared_ptr<std::atomic<bool>> cancel = m_cancelFlag;
  const bool done = m_bDone;
  // The body captures neither this nor a member, so it can outlive the window. It posts its result
  // before it sets the ended flag, so whoever sees the flag knows that the message is already
  // queued and that joining takes hardly any time.
  m_worker = std::thread([url, local, expected, window, ended, cancel, done] {
    bool whole = false;
    if (!done && !cancel->load()) {
      CShowUpdater::DownloadWatch watch;
      watch.expectedSize = expected;
      watch.progress = [window, cancel](int64_t written) {
        if (cancel->load()) return false;
        ::PostMessage(window, WM_INSTALL_PROGRESS, static_cast<WPARAM>(std::min<int64_t>(written, INT_MAX)), 0);
        return true;
      };
      // The flag is read again because a cancel may come after the last progress call; a file
      // completed at that moment counts as not fetched and is deleted below.
      whole = CShowUpdater::DownloadFile(url, local, watch) && !cancel->load();
      if (!whole) {
        std::string native;
        std::error_code error;
        if (plat::NativeWritePath(local, native)) std::filesystem::remove(native, error);
      }
    }
    ::PostMessage(window, WM_INSTALL_FETCHED, whole ? 1 : 0, 0);
    *ended = true;
  });
}

// Does not ask the worker to stop; a caller that wants a fetch cut short sets m_bCancel first. The
// calling thread is blocked for up to kJoinBound.
void CNewInstallDlg::JoinWorker() {
  if (!m_worker.joinable()) return;
  // Bounded: a transfer notices the cancel flag within a second, but a
  // waiting setup program cannot be told to end.
  const auto until = std::chrono::steady_clock::now() + kJoinBound;
  // std::thread has no join with a time limit, so the ended flag is polled every 10 ms.
  while (!m_workerEnded->load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (m_workerEnded->load()) {
    m_worker.join();
  } else {
    // The worker runs on alone. Its copies and shared flags stay valid for as long as it holds
    // them, even after this window is deleted.
    m_worker.detach();
  }
}

LRESULT CNewInstallDlg::OnProgress(WPARAM wParam, LPARAM) {
  // wParam counts bytes, and the bar's range is in bytes as well, so no scaling is needed.
  m_Progress.SetPos(static_cast<int>(wParam));
  return 0;
}

LRESULT CNewInstallDlg::OnFetched(WPARAM wParam, LPARAM) {
  // The cancel flag is checked again because this message may have been queued before the user
  // closed the window.
  if (!wParam || m_bCancel) return 0;  // nothing runs; the window stays
  const std::string path = SetupPath();
  if (path.empty()) return 0;
  // Only the user may run or change what was fetched.
  if (::chmod(path.c_str(), 0700) != 0) return 0;
  m_bDone = true;
  SetTimer(kSetupTimer, kTimerMs, nullptr);
  return 0;
}

// Called from the setup timer after OnFetched accepted the file. It either closes the window with
// an error text or leaves it hidden until WM_INSTALL_SETUPENDED arrives.
void CNewInstallDlg::RunSetup() {
  ShowWindow(SW_HIDE);
  std::string file;
  if (!plat::Utf8ToGbk(SetupPath(), file)) file.clear();
  SHELLEXECUTEINFO info;
  // Asks for the process handle in hProcess; without it there would be nothing to wait for.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = GetSafeHwnd();
  info.lpVerb = "open";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteEx(&info)) {
    // Not a program this machine can run: it goes, and the player hears why
    // nothing was installed instead of being asked again. Nothing of this
    // window is touched once the box runs its loop.
    std::error_code error;
    // The path is built from members, so the file is removed before OnOK ends the window.
    if (const std::string path = SetupPath(); !path.empty()) std::filesystem::remove(path, error);
    OnOK();
    ::MessageBox(nullptr, kSetupCannotRunText, nullptr, MB_OK);
    return;
  }
  // The wait runs off the UI thread, which keeps serving the lobby; its end
  // comes back as a message. A program that did not start ends the wait at once.
  JoinWorker();
  const HWND window = GetSafeHwnd();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  m_workerEnded = ended;
  const HANDLE process = info.hProcess;
  // This assignment relies on the JoinWorker above: the fetch thread has ended but stays joinable
  // until it is joined.
  m_worker = std::thread([window, process, ended] {
    WaitForShellProcess(process);
    ::PostMessage(window, WM_INSTALL_SETUPENDED, 0, 0);
    *ended = true;
  });
}

LRESULT CNewInstallDlg::OnSetupEnded(WPARAM, LPARAM) {
  // This window's part ends first: acting on the tree may open a new prompt,
  // which deletes the earlier one and this window with it, and a box runs a
  // loop in which the same may happen. Only copies are used from here on.
  const CPoint click = m_ptClick;
  // Reads members, so it has to run before OnOK.
  const bool missing = GameStillMissing();
  OnOK();
  if (missing) {
    // Entering again would only prompt for the same download: told once.
    ::MessageBox(nullptr, kGameStillMissingText, nullptr, MB_OK);
    return 0;
  }
  // The local copy keeps the callback alive during the call, even if the hooks are replaced or
  // this window is deleted meanwhile.
  if (const GameTreeHooks hooks = Hooks(); hooks.selectGame) hooks.selectGame(click);
  return 0;
}

bool CNewInstallDlg::GameStillMissing() const {
  // Without a room or a connection there is nothing to compare, so the game counts as present and
  // the tree item is selected.
  if (!m_bKnowsGame || !g_pCharServerConnection) return false;
  // Only an exact match counts as installed; any other version, a higher one too, is treated as
  // missing.
  return g_pCharServerConnection->GetInstalledGameVersion(m_gameId, m_requiredVersion) != m_requiredVersion;
}

void CNewInstallDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  // The system uses the low four bits of a command for itself, so they are masked off: 0xF063
  // still compares equal to SC_CLOSE, 0xF060.
  if ((nID & 0xFFF0) == SC_CLOSE) m_bCancel = true;
  CBaseHallDialog::OnSysCommand(nID, lParam);
}

// Constructing the CPaintDC marks the window as painted; without it WM_PAINT would keep coming.
void CNewInstallDlg::OnPaint() { CPaintDC dc(this); }

void CNewInstallDlg::OnDestroy() {
  // Only signals the worker; the bounded wait for it happens in the destructor or before the next
  // worker starts.
  m_bCancel = true;
  CBaseHallDialog::OnDestroy();
}

// ---------------------------------------------------------------- the prompt

CDownLoadTipDlg::CDownLoadTipDlg() : CBaseHallDialog(IDD_DOWNLOAD_TIP, nullptr) {
  RegisterTemplates();
  RegisterBitmaps();
  CWnd::OnMessage(WM_HALL_INSTALLDONE, &CDownLoadTipDlg::OnInstallDone);
  CWnd::OnMessage(WM_HALL_INSTALLABANDONED, &CDownLoadTipDlg::OnInstallAbandoned);
  CWnd::OnMessage(WM_HALL_INSTALLFAILED, &CDownLoadTipDlg::OnInstallFailed);
  CWnd::OnCommand(IDC_DOWNLOAD_TIP_OK, [this] { OnOK(); });
  CWnd::OnCommand(IDC_DOWNLOAD_TIP_CANCEL, [this] { OnCancel(); });
}

CDownLoadTipDlg::~CDownLoadTipDlg() {
  // The install window was created with this prompt as its parent, so it goes first.
  DestroyInstallDlg();
  if (m_hWnd) DestroyWindow();
}

BOOL CDownLoadTipDlg::OnInitDialog() {
  CRect size(0, 0, kTipWidth, kTipHeight);
  SetDlgSize(size);
  if (!LoadBitMapByID(IDB_DOWNLOAD_TIP_BK)) return TRUE;
  CBaseHallDialog::OnInitDialog();
  HideMax();
  HideMin();
  const std::string skin = SkinFolder();
  m_btnOK.LoadBMP((skin + "Btn_Ok.bmp").c_str());
  m_btnCancel.LoadBMP((skin + "Btn_Cancle.bmp").c_str());
  m_btnOK.CreateBtn(this, IDC_DOWNLOAD_TIP_OK);
  m_btnCancel.CreateBtn(this, IDC_DOWNLOAD_TIP_CANCEL);
  CRect client;
  GetClientRect(&client);
  const int w = m_btnOK.GetRect().Width();
  const int h = m_btnOK.GetRect().Height();
  // The space left by two buttons is split into three gaps. With a client 274 wide and buttons of
  // 70 the gap is 44, which puts OK at 44 and Cancel at 158. The OK button's size is used for
  // both.
  const int gap = (client.Width() - 2 * w) / 3;
  const int y = client.bottom - h - 10;
  m_btnOK.MoveTo(client.left + gap, y);
  m_btnCancel.MoveTo(client.left + gap + w + gap, y);
  m_btnOK.ShowWindow(SW_SHOW);
  m_btnCancel.ShowWindow(SW_SHOW);
  m_Servers = CShowUpdater::ReadServerList(kShowServerListFile);
  CenterWindow();
  ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CDownLoadTipDlg::PreTranslateMessage(MSG* pMsg) {
  if (Swallowed(this, pMsg)) return TRUE;
  return CBaseHallDialog::PreTranslateMessage(pMsg);
}

void CDownLoadTipDlg::OnPaint() {
  CPaintDC dc(this);
  if (m_strText.empty()) m_strText = kDownLoadTipText;
  CRect client;
  GetClientRect(&client);
  const int cx = dc.GetTextExtent(m_strText.c_str()).cx;
  CFont font;
  font.CreatePointFont(100, "宋体");
  CFont* old = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  // The extent measures the whole text as one run, so half of it approximates one of the default
  // text's two sentences. A client 274 wide with an extent of 360 gives (274 - 180) / 2 + 15 = 62.
  const int x = client.left + (client.Width() - cx / 2) / 2 + 15;
  int y = client.top + 50;
  const int lineHeight = dc.GetTextExtent("国").cy;
  size_t start = 0;
  // Draws line by line because TextOut does not break lines. An empty line draws nothing but still
  // moves y, so the default text's second sentence starts two line heights below the first.
  while (start <= m_strText.size()) {
    size_t end = m_strText.find("\r\n", start);
    const std::string line = m_strText.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) dc.TextOut(x, y, line.c_str());
    y += lineHeight;
    if (end == std::string::npos) break;
    start = end + 2;
  }
  // The font is declared after the dc and destroyed before it, so it must be deselected first.
  dc.SelectObject(old);
}

// Does not call the base OnOK: the prompt is only hidden and lives on as the install window's
// parent.
void CDownLoadTipDlg::OnOK() {
  // The probe times the host; a server named with a port is fetched there.
  std::map<std::string, std::string> hosts;
  // The names stay as keys, so the measured latencies can be matched to the full addresses, ports
  // included.
  for (const auto& [name, address] : m_Servers) hosts[name] = HostAndPort(address).first;
  m_Latency.clear();
  CImLoginDlg::PingServers(hosts, m_Latency, kProbePort);
  m_ByLatency = ServersByLatency(m_Servers, m_Latency);
  ShowWindow(SW_HIDE);
  const std::string address = ChooseDownloadServer(m_Servers, m_Latency);
  DestroyInstallDlg();
  m_pInstallDlg = new CNewInstallDlg(this);
  // All of this has to be set before Create, because OnInitDialog already uses the server, key and
  // name to fetch the information.
  m_pInstallDlg->m_strServer = address;
  m_pInstallDlg->m_strGameKey = m_strGameKey;
  m_pInstallDlg->m_strGameName = m_strGameName;
  m_pInstallDlg->m_ptClick = m_ptClick;
  if (m_pRoom) {
    m_pInstallDlg->m_bKnowsGame = true;
    m_pInstallDlg->m_gameId = m_pRoom->gameId;
    m_pInstallDlg->m_requiredVersion = m_pRoom->requiredVersion;
  }
  if (m_pInstallDlg->Create(IDD_NEW_INSTALL, this)) m_pInstallDlg->ShowWindow(SW_SHOW);
}

void CDownLoadTipDlg::DestroyInstallDlg() {
  if (!m_pInstallDlg) return;
  CNewInstallDlg* install = m_pInstallDlg;
  // Cleared before the delete, so a call that comes back here while the window is being destroyed
  // finds nothing to delete twice.
  m_pInstallDlg = nullptr;
  delete install;
}

void CDownLoadTipDlg::OnDestroy() {
  CBaseHallDialog::OnDestroy();
  m_pRoom = nullptr;
  DestroyInstallDlg();
}

// Ends the prompt after an installer's message. The tree is told with SendMessage, so it has
// handled the room record and this window's handle before the pointer is cleared and the window
// closes.
LRESULT CDownLoadTipDlg::EndPrompt(bool enterAgain) {
  const GameTreeHooks hooks = Hooks();
  if (enterAgain) {
    if (CWnd* tree = hooks.treeView ? hooks.treeView() : nullptr)
      tree->SendMessage(WM_HALL_ENTERROOMAGAIN, reinterpret_cast<WPARAM>(GetSafeHwnd()),
                        reinterpret_cast<LPARAM>(m_pRoom));
  }
  m_pRoom = nullptr;
  const bool connected = g_pCharServerConnection != nullptr;
  // Nobody holds the prompt any more: it goes with its window.
  if (connected) g_pCharServerConnection->ForgetDownLoadTip(this);
  // Must be set before WM_CLOSE is handled, because OnCancel chooses by it between deleting the
  // prompt and the ordinary cancel. The close is posted, so the current handler returns before the
  // object goes.
  m_released = true;
  PostMessage(WM_CLOSE);
  return connected ? 0 : 1;
}

void CDownLoadTipDlg::OnCancel() {
  if (m_released) {
    // With this set the object goes together with its window, so no member is touched after
    // DestroyWindow.
    m_bAutoDelete = true;
    DestroyWindow();
    return;
  }
  CBaseHallDialog::OnCancel();
}

LRESULT CDownLoadTipDlg::OnInstallDone(WPARAM, LPARAM) { return EndPrompt(true); }

LRESULT CDownLoadTipDlg::OnInstallAbandoned(WPARAM, LPARAM) { return EndPrompt(false); }

LRESULT CDownLoadTipDlg::OnInstallFailed(WPARAM, LPARAM lParam) {
  // The text is read through the sender's pointer while the box is open, so the pointer must stay
  // valid until this handler returns.
  const char* text = lParam ? reinterpret_cast<const char*>(lParam) : "";
  ::MessageBox(GetSafeHwnd(), text, nullptr, MB_OK);
  EndPrompt(false);
  return 1;
}

// ---------------------------------------------------------------- the services

void InstallGameDownloadServices() {
  LobbyServices& services = GetLobbyServices();
  services.newDownLoadTip = [] { return new CDownLoadTipDlg(); };
  // The mode tells nothing the prompt shows.
  services.setTipMode = [](CDownLoadTipDlg*, int) {};
  services.setTipModule = [](CDownLoadTipDlg* tip, const std::string& module) { tip->m_strGameKey = module; };
  services.setTipGameName = [](CDownLoadTipDlg* tip, const std::string& name) { tip->m_strGameName = name; };
  services.setTipValues = [](CDownLoadTipDlg* tip, int x, int y) { tip->m_ptClick = CPoint(x, y); };
  services.setTipRoom = [](CDownLoadTipDlg* tip, RoomRecord* room) { tip->m_pRoom = room; };
  services.createDownLoadTip = [](CDownLoadTipDlg* tip, UINT templateId, CWnd* parent) {
    return tip->Create(templateId, parent);
  };
  services.showDownLoadTip = [](CDownLoadTipDlg* tip, int show) { tip->ShowWindow(show); };
  // Removes only the window and keeps the object; deleteDownLoadTip frees the object and, through
  // its destructor, any window still left.
  services.destroyDownLoadTip = [](CDownLoadTipDlg* tip) {
    if (tip->GetSafeHwnd()) tip->DestroyWindow();
  };
  services.deleteDownLoadTip = [](CDownLoadTipDlg* tip) { delete tip; };
}
