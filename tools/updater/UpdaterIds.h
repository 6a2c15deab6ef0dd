// The updater's window messages, dialog templates and control ids, named once.
#pragma once

#include "platform/wintypes.h"
#include "tools/updater/DownloadFile.h"

// The wizard's window class: the client and the installer packages find the
// running updater by it.
constexpr const char* PATCHLING_WINDOW_CLASS = "QOPATCHLING#32770";
// The product's short name, which fills every "%s" of the wizard's texts.
constexpr const char* PATCHLING_PRODUCT = "Xolva";

// Messages besides the download worker's (DownloadFile.h).
constexpr UINT WM_SETUP_INSTALLED = 1530;      // lParam: the package path (const char*, valid during the send)
constexpr UINT WM_SETUP_INSTALLFAILED = 1533;  // lParam: the package path of an installation that failed
constexpr UINT WM_SHOWUPDATER = 2033;          // the client brings a running updater to the front
constexpr UINT WM_IM_CLOSEFORUPDATE = 2034;    // to the client's session frame: end the session
constexpr UINT WM_SETUP_CLIENTCONTROL = 3024;  // from a package: 0 install later, 1 close the client
constexpr UINT WM_SETUP_CLIENTFLAG = 3025;     // sets a flag nothing reads

// The client's window class, the title of its log-in window after the product's name.
constexpr const char* CLIENT_WINDOW_CLASS = "QOIM#32770";
constexpr const char* CLIENT_LOGIN_TITLE_TAIL = "用户登录";

// Dialog templates.
constexpr UINT IDB_SETUP_STRIP = 177;
constexpr UINT IDD_SETUP = 178;
constexpr UINT IDD_SETUP_WELCOME = 179;
constexpr UINT IDD_SETUP_DOWN = 180;
constexpr UINT IDD_SETUP_COPY = 181;
constexpr UINT IDD_SETUP_OVER = 183;

// Controls of the wizard.
constexpr int IDC_SETUP_NEXT = 1020;
constexpr int IDC_SETUP_EXIT = 1021;
constexpr int IDC_SETUP_LINE = 1022;
constexpr int IDC_SETUP_STRIP = 1023;
constexpr int IDC_SETUP_PAUSE = 1027;
constexpr int IDC_SETUP_PLACE = 1029;
// Controls of the pages.
constexpr int IDC_PAGE_STATIC = 1000;
constexpr int IDC_PAGE_TITLE = 1001;
constexpr int IDC_PAGE_PROGRESS = 1007;
constexpr int IDC_PAGE_DONE_LABEL = 1009;
constexpr int IDC_PAGE_LIST = 1024;
constexpr int IDC_PAGE_TEXT = 1030;
constexpr int IDC_PAGE_LINK = 1031;

// Timers of the wizard: 9 the idle watch, 12 the delayed check (neither is
// armed), 275 stopped on destruction; 100 the link's hover watch.
constexpr UINT_PTR TIMER_SETUP_IDLE = 9;
constexpr UINT_PTR TIMER_SETUP_DELAYED_CHECK = 12;
constexpr UINT_PTR TIMER_SETUP_275 = 275;
constexpr UINT_PTR TIMER_LINK_HOVER = 100;
