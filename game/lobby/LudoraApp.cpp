/*
 * Runs the lobby program from its command line to its exit. RunLudoraProgram chooses between the
 * crash notice and the real application. InitInstance takes the start document, claims the
 * instance mutex, loads the skin, fills the service table and runs the main window modally; it
 * returns FALSE even on success, because the work is over by then. ExitInstance takes the objects
 * down and gives up the mutex last. AskRestartHall frees the mutex early instead, so that a new
 * lobby can start while this one closes.
 */
#include "game/lobby/LudoraApp.h"

#include "game/lobby/AdminDlgs.h"
#include "game/lobby/BankDlg.h"
#include "game/lobby/GameDeskServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/FriendMessageDlgs.h"
#include "game/lobby/GameDownload.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LeftViewEx.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/MatchDlgs.h"
#include "game/lobby/ShowUpdater.h"
#include "game/lobby/LobbyCrashHandler.h"
#include "include/tavolex/Markup.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/core/GbkText.h"
#include "platform/core/Tick.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/sys/Process.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowIpc.h"

const char* const LUDORA_HOTLINE = "4006-018-618";

namespace {

CLudoraApp* g_app = nullptr;

constexpr const char* kAppName = "Xolvane";
constexpr const char* kCompanyKey = "QOMR";
constexpr const char* kLobbyProgram = "Ludora";
constexpr const char* kGameHostProgram = "Jugaro.exe";
constexpr const char* kPicembedLibrary = "Picembed.dll";
constexpr const char* kDefaultSkinFolder = "lobby/skin/skin1/";
constexpr size_t kSkinFolderLimit = 1022;
constexpr size_t kPathLimit = 1023;
constexpr DWORD kPicembedValueLimit = 1024;
// How long a second lobby waits for the running one to come forward.
constexpr UINT kRaiseTimeoutMs = 5000;

constexpr const char* kCloseGameFirst = "请关闭游戏窗口后重试。";
constexpr const char* kPicembedFailed = "注册Picembed.dll时失败，请与客服人员联系。客服热线：";
constexpr const char* kCrashNotice = "Xolvane客户端发生问题！请联系客服寻求解决方法，联系电话";

// Lives outside the application object and stays empty until SetLeaveRoom fills it. While it is
// empty, AskRestartHall cannot restart the lobby during a game.
std::function<bool()>& LeaveRoomHook() {
  static std::function<bool()> hook;
  return hook;
}

// stat follows links, so a link to a regular file counts; a folder or an empty path does not.
bool IsFile(const std::string& native) {
  struct stat st{};
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A given file under the lobby's folder, looked up as every given file is.
bool GivenFileExists(const std::string& winPath) {
  std::string native;
  return plat::NativePath(winPath, native) && IsFile(native);
}

// Text that cannot be converted is passed on as it is, so an argument is never lost.
std::string Utf8ToGbkOrSame(const std::string& text) {
  std::string gbk;
  return plat::Utf8ToGbk(text, gbk) ? gbk : text;
}

// The restart question receives only a string id and looks its text up here. An empty text would
// make AskRestartHall close the lobby without asking.
void RegisterLobbyStrings() {
  plat::ui::RegisterString(nullptr, IDS_SERVER_CLOSED,
                           "服务器断开了你的连接\r\n你可能已经掉线\r\n或者长时间没有活动了\r\n\r\n是否重新启动大厅?");
  plat::ui::RegisterString(nullptr, IDS_PROXY_FAILED, "代理服务器错误,是否重新启动大厅?");
}

}  // namespace

// ---------------------------------------------------------------- the start document

std::string LudoraInstanceMutexName() {
  // Lobbies with different data roots get different names and so do not block each other: with the
  // root /home/u/data the name ends in "@/home/u/data". The plain name is used when the data lies
  // in the program folder itself.
  const std::string root = plat::DataRoot();
  if (root == plat::ProgramFolder()) return LUDORA_INSTANCE_MUTEX;
  return std::string(LUDORA_INSTANCE_MUTEX) + "@" + root;
}

// Only the low byte counts: 257 is 0x101, so it is treated as 1 and gives 12. Values other than 1,
// 2 and 3 pass unchanged, so a 12 stays 12.
BYTE MapUserType(int userType) {
  const BYTE low = static_cast<BYTE>(userType & 0xFF);
  switch (low) {
    case 1: return 12;
    case 2: return 22;
    case 3: return 32;
    default: return low;
  }
}

// Text that does not parse gives the default values. With several MSG elements the last one
// decides every field, because a child it lacks is stored as 0 or as empty text over the earlier
// value.
GameStartValues ReadGameStartCommandLine(const std::string& document) {
  GameStartValues values;
  // The client writes one element after a declaration; more than one element
  // at the top level is read too, so the elements are read inside a wrapper.
  std::string body = document;
  // A declaration may not stand inside the wrapper element, so it is cut off. One without its
  // closing "?>" leaves nothing to read, and the defaults are returned.
  if (body.compare(0, 2, "<?") == 0) {
    const size_t end = body.find("?>");
    body = end == std::string::npos ? std::string() : body.substr(end + 2);
  }
  CMarkup xml;
  if (!xml.SetDoc("<START>" + body + "</START>") || !xml.FindElem() || !xml.IntoElem()) return values;
  while (xml.FindElem("MSG")) {
    auto child = [&xml](const char* name) {
      // CMarkup searches forward from the last child found; the reset lets the children stand in
      // any order.
      xml.ResetChildPos();
      return xml.FindChildElem(name) ? xml.GetChildData() : std::string();
    };
    values.cmd = static_cast<BYTE>(std::atoi(child("CMD").c_str()));
    values.imWindow = std::strtoull(child("HANDLE").c_str(), nullptr, 10);
    values.uin = static_cast<UINT>(std::atoi(child("UIN").c_str()));
    values.password = child("PWD");
    values.video = static_cast<UINT>(std::atoi(child("VIDEO").c_str()));
    values.audio = static_cast<UINT>(std::atoi(child("AUDIO").c_str()));
    values.roomType = static_cast<BYTE>(std::atoi(child("ROOMTYPE").c_str()));
    values.userType = MapUserType(std::atoi(child("USERTYPE").c_str()));
  }
  return values;
}

// ---------------------------------------------------------------- flags

void CCommandLineInfoApp::ParseParam(const char* pszParam, BOOL bFlag, BOOL) {
  if (!bFlag || !pszParam) return;
  const std::string p = pszParam;
  // Compared whole, so "desk3" is not taken for "d" and reaches its own prefix test, which gives
  // desk 3. The number follows the name directly: "id5" gives 5, and a bare "id" gives 0.
  if (p == "d") {
    m_bDebug = TRUE;
  } else if (p.rfind("id", 0) == 0) {
    m_id = static_cast<BYTE>(std::atoi(p.c_str() + 2));
  } else if (p.rfind("desk", 0) == 0) {
    m_desk = static_cast<BYTE>(std::atoi(p.c_str() + 4));
  } else if (p.rfind("pid", 0) == 0) {
    m_pid = static_cast<DWORD>(std::atol(p.c_str() + 3));
  } else if (p.rfind("is", 0) == 0) {
    if (m_pInProcess) *m_pInProcess = TRUE;
  } else if (p == "od") {
    // "od" and "os" both turn the in-process launch off and differ only in the debug launch. They
    // are handled in the order given, so the last of several launch switches wins. A null pointer
    // leaves its setting alone.
    if (m_pInProcess) *m_pInProcess = FALSE;
    if (m_pDebugLaunch) *m_pDebugLaunch = TRUE;
  } else if (p == "os") {
    if (m_pInProcess) *m_pInProcess = FALSE;
    if (m_pDebugLaunch) *m_pDebugLaunch = FALSE;
  }
}

void CCommandLineInfoApp::ParseCommandLine(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // One leading '-' or '/' is removed, so "-desk3" and "/desk3" both arrive as "desk3". An
    // argument without either is passed on unflagged, and ParseParam ignores it.
    const bool flag = !a.empty() && (a[0] == '-' || a[0] == '/');
    ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag ? TRUE : FALSE, i + 1 == args.size() ? TRUE : FALSE);
  }
}

// ---------------------------------------------------------------- the application

CLudoraApp* GetLudoraApp() { return g_app; }

// Set here so that AskRestartHall, which has no object of its own to work on, can find the
// application.
CLudoraApp::CLudoraApp() : CWinApp(kAppName) { g_app = this; }

CLudoraApp::~CLudoraApp() {
  if (g_app == this) g_app = nullptr;
}

// Leaves out the program name and converts the rest to GBK, the encoding StartDocument also gives
// to the environment's text.
void CLudoraApp::SetArguments(int argc, char** argv) {
  m_args.clear();
  for (int i = 1; i < argc; ++i) m_args.push_back(Utf8ToGbkOrSame(argv[i]));
}

void CLudoraApp::SetLeaveRoom(std::function<bool()> leave) { LeaveRoomHook() = std::move(leave); }

// The environment variable wins over the arguments, of which the first that starts with '<' is
// taken. With neither, the empty result makes InitInstance give up.
std::string CLudoraApp::StartDocument() const {
  if (const char* env = std::getenv(LUDORA_START_VARIABLE); env && *env) return Utf8ToGbkOrSame(env);
  for (const std::string& a : m_args) {
    if (!a.empty() && a[0] == '<') return a;
  }
  return std::string();
}

void CLudoraApp::ParseFlags(const std::vector<std::string>& args) {
  CCommandLineInfoApp info;
  // The launch switches write straight into the application, whose values stay as they were when
  // no such switch is given.
  info.m_pInProcess = &m_bInProcess;
  info.m_pDebugLaunch = &m_bDebugLaunch;
  std::vector<std::string> flags;
  for (const std::string& a : args) {
    if (a.empty() || a[0] != '<') flags.push_back(a);  // the document is no flag
  }
  info.ParseCommandLine(flags);
}

// FALSE has two meanings: m_otherLobbyRuns is set only when somebody else holds the mutex, not
// when it could not be made. InitInstance brings the other lobby forward only in the first case.
bool CLudoraApp::TakeInstanceMutex() {
  m_instanceMutex = std::make_unique<plat::NamedMutex>(LudoraInstanceMutexName());
  if (!m_instanceMutex->IsValid()) {
    m_instanceMutex.reset();
    return false;
  }
  // An abandoned one (its lobby died) is taken over.
  const DWORD r = m_instanceMutex->Lock(0);
  if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) return true;
  // Held elsewhere: another lobby of this user runs.
  m_instanceMutex.reset();
  m_otherLobbyRuns = true;
  return false;
}

void CLudoraApp::BringRunningLobbyForward() {
  // The running lobby's main window, found by its class among the user's
  // programs: it is asked to come forward and answers at once.
  for (const ClassWindowInfo& w : EnumClassWindows(LUDORA_WINDOW_CLASS)) {
    // Windows of this process are passed over. The first one of another process gets the request
    // and ends the search, even if it does not answer within five seconds.
    if (w.processId == static_cast<DWORD>(::getpid())) continue;
    COPYDATASTRUCT cds;
    // The number alone is the request, so no data goes with it.
    cds.dwData = LUDORA_RAISE_REQUEST;
    cds.cbData = 0;
    cds.lpData = nullptr;
    DWORD_PTR result = 0;
    ::SendMessageTimeout(w.hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG,
                         kRaiseTimeoutMs, &result);
    return;
  }
}

// Does nothing when the mutex is already gone, so ExitInstance may call it again after a restart
// has released it.
void CLudoraApp::ReleaseInstanceMutex() {
  if (!m_instanceMutex) return;
  m_instanceMutex->Unlock();
  m_instanceMutex.reset();
}

// Stores the program folder, in its Windows form, as the current user's "Path" value. A failure is
// passed over in silence, and the lobby starts all the same. The stored size counts the
// terminating zero, as a REG_SZ value's does.
void CLudoraApp::WriteLobbyPath() {
  std::string folder;
  if (!plat::NativeToWin(plat::ProgramFolder(), folder)) return;
  if (folder.size() > kPathLimit - 1) folder.resize(kPathLimit - 1);
  const std::string key = std::string("Software\\") + kCompanyKey + "\\" + kAppName;
  HKEY h = nullptr;
  if (::RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return;
  ::RegSetValueExA(h, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
  ::RegCloseKey(h);
}

// Null before the main window exists, after it is gone, and when pane 0 holds another kind of
// view; the hooks must cope with null.
CLeftViewEx* CLudoraApp::GameTreeView() const {
  return m_pDlg && m_pDlg->GetSafeHwnd() ? dynamic_cast<CLeftViewEx*>(m_pDlg->GetSplitter().GetSplitterWndInfo(0))
                                         : nullptr;
}

// Falls back to the default skin when the configured folder has no skin.ini, and returns an empty
// string when the default has none either. The names are simply joined, so the configured path
// needs its final slash: "lobby/skin/skin2" would be checked as "lobby/skin/skin2skin.ini" and
// rejected.
std::string CLudoraApp::SkinFolder() const {
  char buffer[kSkinFolderLimit + 1] = {};
  ::GetPrivateProfileString("Skin", "Path", kDefaultSkinFolder, buffer, sizeof buffer, "lobby/config.ini");
  std::string folder = buffer;
  if (!GivenFileExists(folder + "skin.ini")) folder = kDefaultSkinFolder;
  if (!GivenFileExists(folder + "skin.ini")) return std::string();
  return folder;
}

BOOL CLudoraApp::InitInstance() {
  // Comes first so that a crash during the rest of the start-up is handled too.
  InstallLobbyCrashHandler(nullptr, nullptr);
  std::setlocale(LC_ALL, "chs");
  CWinApp::InitInstance();

  const std::string document = StartDocument();
  // The start document holds the password digest: the programs this lobby
  // starts (the game host) do not get it.
  ::unsetenv(LUDORA_START_VARIABLE);
  if (document.empty()) return FALSE;
  // Kept because the environment variable is gone by now, and AskRestartHall must hand the
  // document to the next lobby.
  SetStartDocument(document);
  // Sockets, OLE and rich-edit controls need no set-up here.

  SetRegistryKey(kCompanyKey);
  WriteLobbyPath();
  std::srand(::GetTickCount());

  if (!TakeInstanceMutex()) {
    if (m_otherLobbyRuns) BringRunningLobbyForward();
    return FALSE;
  }

  // Made only once the mutex is held, and owned by the application until ExitInstance deletes
  // them.
  m_pHallGlobal = new CHallGlobal;
  m_pSkinMaker = new CSkinMaker;
  const std::string skin = SkinFolder();
  if (skin.empty()) return FALSE;
  m_pSkinMaker->LoadSkin(skin.c_str());

  RegisterLobbyStrings();
  // The table is filled before the main window exists, since callers skip a service whose entry is
  // empty.
  InstallItemShopServices();
  InstallMatchServices();
  InstallShowUpdaterServices();
  InstallMyItemServices();
  InstallBankServices();
  InstallGameDownloadServices();
  InstallChatServices();
  InstallMessageDlgServices();
  InstallAdminDlgServices();
  // The download prompt reaches the game tree, pane 0 of the main window's splitter.
  SetGameTreeHooks(GameTreeHooks{[this](CPoint click) {
                                   if (CLeftViewEx* tree = GameTreeView()) tree->SelectGame(click);
                                 },
                                 [this]() -> CWnd* { return GameTreeView(); }});
  m_pHallSkin = new CHallSkin;
  m_pConnection = new CCharServerConnection;
  CCharServerConnection::SetRestartQuestion([](UINT textId, int stayOnNo, int whileInGame) {
    std::string text;
    plat::ui::LoadStringResource(nullptr, textId, text);
    AskRestartHall(text, stayOnNo, whileInGame);
  });

  if (!RegisterPicembed()) {
    const std::string text = std::string(kPicembedFailed) + LUDORA_HOTLINE;
    ::MessageBox(nullptr, text.c_str(), "警告", MB_ICONERROR);
    return FALSE;
  }

  // The flags come before Install, which takes the debug launch setting that "-od" turns on and
  // "-os" turns off.
  ParseFlags(m_args);
  CGameDeskServer::Install(m_bDebugLaunch);

  // A second lobby searches for the running one by this class name.
  RegisterWindowClass(LUDORA_WINDOW_CLASS);
  m_pDlg = new CLudoraDlg;
  m_pMainWnd = m_pDlg;
  GiveStartValues(m_pDlg);
  m_pDlg->DoModal();
  // Cleared before the delete, so that AskRestartHall cannot pick up a window that is being
  // destroyed.
  m_pMainWnd = nullptr;
  delete m_pDlg;
  m_pDlg = nullptr;
  return FALSE;
}

int CLudoraApp::ExitInstance() {
  // These hooks hold a pointer to this application, so they are removed before anything they reach
  // is taken down.
  SetGameTreeHooks({});
  const int code = CWinApp::ExitInstance();
  CCharServerConnection::SetRestartQuestion(nullptr);
  if (m_hPicembed) {
    ::FreeLibrary(m_hPicembed);
    m_hPicembed = nullptr;
  }
  delete m_pConnection;
  m_pConnection = nullptr;
  delete m_pSkinMaker;
  m_pSkinMaker = nullptr;
  delete m_pHallSkin;
  m_pHallSkin = nullptr;
  delete m_pHallGlobal;
  m_pHallGlobal = nullptr;
  // Comes last, so that another lobby normally starts only after this one has finished its
  // clean-up.
  ReleaseInstanceMutex();
  return code;
}

// Succeeds at once when the registry already names an existing file. Otherwise the library is
// copied from the program folder to the data root's system folder, and the copy is loaded and
// asked to register itself. A FALSE ends the start-up with an error message.
BOOL CLudoraApp::RegisterPicembed() {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, PICEMBED_SERVER_KEY, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char value[kPicembedValueLimit] = {};
    // One byte is held back, so the zero-filled buffer stays terminated even if the stored value
    // has no terminator.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const LSTATUS rc = ::RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    ::RegCloseKey(key);
    if (rc == ERROR_SUCCESS && IsFile(value)) return TRUE;
  }
  const std::string file = plat::ModuleFileName(kPicembedLibrary);
  const std::string source = plat::ProgramFolder() + "/" + file;
  if (!IsFile(source)) return FALSE;
  const std::string systemFolder = plat::DataRoot() + "/system";
  if (!plat::CreateNativeDirectories(systemFolder)) return FALSE;
  const std::string target = systemFolder + "/" + file;
  std::error_code ec;
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return FALSE;
  m_hPicembed = ::LoadLibraryA((systemFolder + "/" + kPicembedLibrary).c_str());
  if (!m_hPicembed) return FALSE;
  using RegisterServer = long (*)();
  const auto reg = reinterpret_cast<RegisterServer>(::GetProcAddress(m_hPicembed, "DllRegisterServer"));
  // A library without this entry point counts as registered and stays loaded until ExitInstance.
  if (!reg) return TRUE;
  if (reg() < 0) {
    ::FreeLibrary(m_hPicembed);
    m_hPicembed = nullptr;
    return FALSE;
  }
  return TRUE;
}

// Closes this lobby unless one of the early returns is taken. An empty text skips the question.
// While a game runs, the user is told to close it first, or, with whileInGame set, the leave hook
// must succeed before he is asked. Yes starts a new lobby and closes this one; No closes it as
// well, unless stayOnNo is set.
void CLudoraApp::AskRestartHall(const std::string& text, BOOL stayOnNo, BOOL whileInGame) {
  CLudoraApp* app = g_app;
  if (app) app->m_restartMessage = text;
  HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd() : nullptr;
  if (!text.empty()) {
    if (CLudoraDlg::IsProcessRunning(kGameHostProgram)) {
      if (!whileInGame) {
        ::MessageBox(owner, kCloseGameFirst, kAppName, MB_OK);
        return;
      }
      // The copy keeps the function alive even if the hook is replaced while it runs.
      const std::function<bool()> leave = LeaveRoomHook();
      if (!leave || !leave()) return;
    }
    const int answer = ::MessageBox(owner, text.c_str(), kAppName, MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES) {
      // The new lobby must find the instance mutex free, so it goes first.
      if (app) app->ReleaseInstanceMutex();
      plat::ProcessStart how;
      // The document is kept in GBK and goes back to UTF-8, which StartDocument expects in the
      // variable. The new lobby gets no arguments, so without the variable it would end at once.
      if (app && !app->m_startDocument.empty()) {
        std::string utf8;
        if (plat::GbkToUtf8(app->m_startDocument, utf8))
          how.environment.push_back(std::string(LUDORA_START_VARIABLE) + "=" + utf8);
      }
      plat::StartProcess(plat::ProgramFolder() + "/" + kLobbyProgram, {}, how, nullptr);
    } else if (stayOnNo) {
      return;
    }
  }
  if (app) app->ReleaseInstanceMutex();
  // Set before the close message is posted, so the window's handler already finds the closing
  // state.
  if (g_pHallGlobal) g_pHallGlobal->m_nHallState = kHallStateClosing;
  // Posted rather than sent, so this call returns before the window handles the close.
  if (owner) ::PostMessage(owner, WM_CLOSE, 0, 0);
}

// Needs no CLudoraApp, since the run that shows it does not create one.
void ShowLudoraCrashNotice() {
  const std::string text = std::string(kCrashNotice) + LUDORA_HOTLINE;
  ::MessageBox(nullptr, text.c_str(), nullptr, MB_OK);
}

namespace {

// The run that only tells the user of a crash.
class CCrashNoticeApp : public CWinApp {
 public:
  CCrashNoticeApp() : CWinApp(kAppName) {}
  // Takes no instance mutex, so the notice can appear while the crashed lobby still holds it.
  // Returning FALSE ends the run after the message.
  BOOL InitInstance() override {
    CWinApp::InitInstance();
    ShowLudoraCrashNotice();
    return FALSE;
  }
};

}  // namespace

int RunLudoraProgram(int argc, char** argv) {
  // The lobby runs beside the client that started it and inherits its
  // window-driver socket: it listens beside it rather than in its place.
  // A "%p" in it gives each program its own socket already.
  if (const char* driver = std::getenv("TALVO_WINDRIVER"); driver && *driver && !std::strstr(driver, "%p"))
    ::setenv("TALVO_WINDRIVER", (std::string(driver) + ".ludora").c_str(), 1);
  // Only the lone argument selects the notice; with anything beside it the normal lobby starts.
  // The changed driver setting above applies to both: an inherited "/tmp/w" has become
  // "/tmp/w.ludora".
  if (argc == 2 && std::string(argv[1]) == LUDORA_CRASH_NOTICE_ARG) {
    CCrashNoticeApp notice;
    return notice.Main(argc, argv);
  }
  CLudoraApp app;
  app.SetArguments(argc, argv);
  return app.Main(argc, argv);
}
