// CTalvoApp: the application object of the IM client. Its start-up prepares
// every process-wide service in a fixed order and then runs the whole session
// inside the modal session frame; its shut-down releases the libraries'
// singletons and the plug-in modules. In between it holds what the client's
// windows read through GetTalvoApp(): the program folder and the data root,
// the version text, the machine id, the capture-device counts, the login mode,
// the settings, the image and gift lists and two face-icon caches.
//
// One per process (the program's `theApp`; a test makes its own), on the UI
// thread only.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "client/app/FaceIconCache.h"
#include "client/dialogs/IMCap.h"
#include "client/core/AppImageLists.h"
#include "client/core/DataLists.h"
#include "client/core/GiftList.h"
#include "client/core/SysConfig.h"
#include "client/core/UpdateCheck.h"
#include "platform/sys/Module.h"
#include "platform/ui/RichEditConst.h"
#include "platform/ui/WinApp.h"

class NuqMsg;

// The string table of the client.
constexpr UINT IDS_ABOUTBOX = 101;
constexpr UINT IDS_SOCKETS_INIT_FAILED = 209;
constexpr UINT IDS_AUTH_PASSED = 235;
constexpr UINT IDS_AUTH_REFUSED = 236;
constexpr UINT IDS_AUTH_REQUEST = 237;
constexpr UINT IDS_WRONG_PASSWORD_CAPTION = 267;
constexpr UINT IDS_ADDED_YOU = 310;
constexpr UINT IDS_WRONG_PASSWORD = 467;

// Icons of the program.
constexpr UINT IDI_APP = 128;           // the application icon
constexpr UINT IDI_UNCHECKED = 185;     // check box off; first server-line picture
constexpr UINT IDI_CHECKED = 186;       // check box on; last server-line picture
constexpr UINT IDI_QUESTION = 515;      // the re-login question
constexpr UINT IDI_LINE_TELECOM = 1281;
constexpr UINT IDI_LINE_NETCOM = 1286;
constexpr UINT IDI_TRAY = 1337;

class CTalvoApp : public CWinApp {
 public:
  CTalvoApp();
  ~CTalvoApp() override;

  // Start-up; FALSE after a normal session and on every failure, TRUE only
  // when the updater was started in place of a session.
  BOOL InitInstance() override;
  int ExitInstance() override;

  // `m_strDataRoot` + the number + "\", created (an existing folder is no
  // error); the folder of an account's files.
  CString MakeUserDir(unsigned long uin);
  void SetLoginMode(int mode) { m_nLoginMode = mode; }
  int GetLoginMode() const { return m_nLoginMode; }
  // The debug-log folder of earlier runs goes.
  void CleanDebugLogs();
  // The 8 bytes of config\pcmac.db, or a new random id written there when the
  // file is missing or holds eight zero bytes or eight spaces.
  void InitMachineId();
  // The icon of a stock face (0..83) of the large list; null for an invalid index.
  HICON GetFaceImage(int index) { return m_largeFaces.GetFaceImage(index); }

  HICON AppIcon() const { return m_imageLists.m_hAppIcon; }

  CAppImageLists m_imageLists;
  CGiftList m_giftList;
  CDataLists m_dataLists;
  int m_nLoginMode = 0;   // 0 account login, 1 guest login
  std::string m_strPath;  // the program folder, ending with a backslash
  // The folder everything written lives under (talvo.cfg, config\, the
  // account folders), ending with a backslash.
  std::string m_strDataRoot;
  std::list<HMODULE> m_pluginModules;  // freed in this order at shut-down
  BOOL m_bWin4 = TRUE;
  int m_nDefFont = 17;  // DEFAULT_GUI_FONT
  SysConfig m_sysConfig;
  CUpdateCheck m_update;  // holds the version text
  const std::string& Version() const { return m_update.m_strVersion; }
  DWORD m_machineId[2] = {0, 0};
  // The chat font every message window starts from; the signed-in user's
  // font.db holds it between sessions.
  CHARFORMAT m_charFormat = ZeroCharFormat();
  static CHARFORMAT ZeroCharFormat() {
    CHARFORMAT cf;
    cf.cbSize = 0;
    return cf;
  }
  CIMCap m_cap;
  int m_nVideoDevices = 0;
  int m_nAudioDevices = 0;
  FaceIconCache m_largeFaces;
  FaceIconCache m_smallFaces;

 protected:
  // Frees one plug-in module at shut-down.
  virtual void FreePluginModule(HMODULE module);
  // The session: the frame runs modally until the session ends.
  virtual void RunSession();

 private:
  BOOL StartUp();
};

// The application object of this process, or null.
CTalvoApp* GetTalvoApp();

// Both texts from the string table; the parent's message box (or the
// desktop's for no parent). Returns the button pressed.
int MessageBoxById(UINT textId, UINT captionId, CWnd* parent, UINT style);

// The text shown for a system notice of message type 2 to 5; other types
// give the message text unchanged.
void FormatNoticeText(const NuqMsg* msg, CString* out);

// The client's own resources: the string table, the icons drawn at build
// time (res\talvo under the program folder) and the dialog templates.
void RegisterClientResources();
