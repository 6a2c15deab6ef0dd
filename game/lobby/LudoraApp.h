// CLudoraApp: the lobby program's application object. Its start-up reads the
// start document the IM client hands over, makes sure one lobby runs per
// user, loads the skin, creates the lobby-wide objects, registers the picture
// object Picembed and runs the main window modally; its exit frees them. The
// restart question (AskRestartHall) is what the main-server connection asks
// when it has lost its server. One instance per process, on the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/LudoraDlg.h"
#include "platform/sys/Sync.h"
#include "platform/ui/WinApp.h"

class CCharServerConnection;
class CHallGlobal;
class CHallSkin;
class CSkinMaker;
class CLeftViewEx;

// The environment variable that carries the start document: only the user can
// read a process's environment, while every local user can read its command
// line, and the document holds the password digest.
constexpr const char* LUDORA_START_VARIABLE = "LUDORA_START";
// The lone argument of the run that tells the user of a crash.
constexpr const char* LUDORA_CRASH_NOTICE_ARG = "--crash-notice";
constexpr const char* LUDORA_INSTANCE_MUTEX = "CLudora_{602B1012-2500-4872-AD49-66206768C436}";
constexpr const char* PICEMBED_SERVER_KEY = "CLSID\\{06ADA938-0FB0-4BC0-B19B-0A38AB17F182}\\InprocServer32";

// The single-instance mutex's name: one lobby per user and data root. A data
// root of its own (TALVO_DATA_ROOT) is another installation, whose lobby
// runs apart from this one's.
std::string LudoraInstanceMutexName();

// The start document's values; the elements MSG at its top level are read in
// turn and the last one stands. A document without MSG gives zeros and empty
// texts.
GameStartValues ReadGameStartCommandLine(const std::string& document);
// 1, 2 and 3 become 12, 22 and 32; other values are kept (their low byte).
BYTE MapUserType(int userType);

// The flags of the command line, each argument given without its leading '-'
// or '/'.
class CCommandLineInfoApp {
 public:
  virtual ~CCommandLineInfoApp() = default;
  virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);
  // Calls ParseParam for every argument; those beginning with '-' or '/' are
  // flags, given without that character.
  void ParseCommandLine(const std::vector<std::string>& args);

  BOOL m_bDebug = FALSE;  // "d"
  BYTE m_id = 0;          // "id<n>"
  BYTE m_desk = 0;        // "desk<n>"
  DWORD m_pid = 0;        // "pid<n>"
  BOOL* m_pInProcess = nullptr;
  BOOL* m_pDebugLaunch = nullptr;
};

class CLudoraApp : public CWinApp {
 public:
  CLudoraApp();
  ~CLudoraApp() override;

  // The program's arguments one by one (UTF-8, as the system gave them); the
  // start-up reads them instead of the joined command line.
  void SetArguments(int argc, char** argv);

  BOOL InitInstance() override;
  int ExitInstance() override;

  // The restart question; see the class comment. Static: the connection asks
  // it without an application object at hand.
  static void AskRestartHall(const std::string& text, BOOL stayOnNo, BOOL whileInGame);
  // Leaves the current room; false when there is none. Set by whoever owns
  // the room connection.
  static void SetLeaveRoom(std::function<bool()> leave);

  BOOL RegisterPicembed();

  // The start values and flags as read.
  void SetStartDocument(const std::string& document) {
    m_startDocument = document;
    m_start = ReadGameStartCommandLine(document);
  }
  const GameStartValues& StartValues() const { return m_start; }
  void GiveStartValues(CLudoraDlg* dlg) const { dlg->SetStartValues(m_start); }
  void ParseFlags(const std::vector<std::string>& args);

  // The start document: LUDORA_START, else the argument that begins with "<";
  // empty when neither is there.
  std::string StartDocument() const;

  // The single-instance mutex, taken without waiting (an abandoned one is
  // taken over); false when another lobby holds it.
  bool TakeInstanceMutex();

  BOOL m_bDebugLaunch = FALSE;
  BOOL m_bInProcess = FALSE;
  std::string m_restartMessage;

 private:
  // Asks the running lobby of this user (another process) to bring its main
  // window forward.
  static void BringRunningLobbyForward();
  void WriteLobbyPath();
  std::string SkinFolder() const;
  void ReleaseInstanceMutex();
  // The game tree of the main window's left pane; null before it exists.
  CLeftViewEx* GameTreeView() const;

  std::vector<std::string> m_args;  // GBK
  std::string m_startDocument;
  GameStartValues m_start;
  std::unique_ptr<plat::NamedMutex> m_instanceMutex;
  bool m_otherLobbyRuns = false;  // the mutex was refused: another lobby holds it
  CCharServerConnection* m_pConnection = nullptr;
  CHallGlobal* m_pHallGlobal = nullptr;
  CSkinMaker* m_pSkinMaker = nullptr;
  CHallSkin* m_pHallSkin = nullptr;
  HMODULE m_hPicembed = nullptr;
  CLudoraDlg* m_pDlg = nullptr;
};

CLudoraApp* GetLudoraApp();

// The text of the crash notice and of the failed Picembed registration end
// with the service's hotline.
extern const char* const LUDORA_HOTLINE;
// Shows the crash notice (the lone argument --crash-notice).
void ShowLudoraCrashNotice();
// The whole program: the crash notice for the lone argument --crash-notice,
// else the lobby.
int RunLudoraProgram(int argc, char** argv);
