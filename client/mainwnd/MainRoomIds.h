// Numbers of the main window: its child controls, its own window messages,
// its timers and its command ids. Other windows post these messages to the
// main window, so they are kept apart from the class.
#pragma once

#include "client/core/ImageUpload.h"
#include "platform/wintypes.h"

// ------------------------------------------------------------ child controls
constexpr UINT IDC_MAIN_CONTACTS = 1001;    // the contact list
constexpr UINT IDC_MAIN_MINIROOMS = 1012;   // favourite video rooms
constexpr UINT IDC_MAIN_GAMES = 1013;       // game-room favourites
constexpr UINT IDC_MAIN_SPLIT = 961;        // vertical split bar
constexpr UINT IDC_MAIN_BROWSER = 1192;     // right-hand web area, kept hidden
constexpr UINT IDC_MAIN_MENU = 1130;        // opens the main menu
constexpr UINT IDC_MAIN_FIND = 1197;        // find friends
constexpr UINT IDC_MAIN_TAB_CONTACTS = 1063;
constexpr UINT IDC_MAIN_TAB_ROOMS = 1266;
constexpr UINT IDC_MAIN_TAB_GAMES = 1004;
constexpr UINT IDC_MAIN_1083 = 1083;        // a picture button with no command
constexpr UINT IDC_MAIN_STATUS = 969;       // opens the status menu
constexpr UINT IDC_MAIN_ROOM_LOBBY = 1270;  // the lobby for video rooms
constexpr UINT IDC_MAIN_GAME_LOBBY = 1006;  // the game lobby
constexpr UINT IDC_MAIN_EDIT_PROFILE = 1322;  // "资料修改", guests only
constexpr UINT IDC_MAIN_ROOM_OWNER = 1361;    // "室主管理平台"
constexpr UINT IDC_MAIN_SELF_SERVICE = 1365;  // "用户自服务"
constexpr UINT_PTR MAIN_TOOLTIP_TOOL = 1003;  // the window's one tip tool

// ------------------------------------------------------------ window messages
constexpr UINT WM_IM_HOSTRESOLVED = 1125;
constexpr UINT WM_IM_TRAYNOTIFY = 1126;
constexpr UINT WM_IM_ROOMXML = 1127;
constexpr UINT WM_IM_CONFINVITE = 1128;
constexpr UINT WM_IM_ROOMLOGON = 1130;
constexpr UINT WM_IM_ROOMLOGONFAIL = 1131;
constexpr UINT WM_IM_ROOMRELAY = 1132;
constexpr UINT WM_IM_ROOMCLOSED = 1135;
constexpr UINT WM_IM_ENTERRESULT = 1136;
constexpr UINT WM_IM_KICKOUTNOTI = 1140;
constexpr UINT WM_IM_REFRESHOWNER = 1244;
constexpr UINT WM_IM_CHATAUDIO = 1253;
constexpr UINT WM_IM_CHATVIDEO = 1254;
constexpr UINT WM_IM_CHATMEDIA = 1259;
constexpr UINT WM_IM_OPENROOMWINDOW = 1324;
constexpr UINT WM_IM_SHOWCONTACTINFO = 1726;
constexpr UINT WM_IM_OPENCHAT = 1728;
// 2033 (WM_IM_UPLOADRESULT) is the picture upload's, client/core/ImageUpload.h.
// 2034 (WM_IM_PACKETQUEUED) is the link's, client/core/NuqLink.h.
// 2035 (WM_IM_CHATPACKET) is the chat-room library's, libs/chatroom/ChatRoomCodes.h.
constexpr UINT WM_IM_DETECTROOMSERVER = 2075;
constexpr UINT WM_IM_ENTERROOM = 2076;
constexpr UINT WM_IM_VIEWCONTACT = 2224;
constexpr UINT WM_IM_MENUCOMMAND = 2824;
constexpr UINT WM_IM_GAMEINVITE = 3024;
constexpr UINT WM_IM_STARTPLUGIN = 4024;
// The main-menu window's items: wParam carries the same value.
constexpr UINT WM_IM_MAINMENU_FIRST = 4440;
constexpr UINT WM_IM_MAINMENU_HOMEPAGE = 4441;
constexpr UINT WM_IM_MAINMENU_SERVICE = 4443;
constexpr UINT WM_IM_MAINMENU_4444 = 4444;
constexpr UINT WM_IM_MAINMENU_EXIT = 4445;
constexpr UINT WM_IM_MAINMENU_RESTART = 4446;
constexpr UINT WM_IM_MAINMENU_PERSONAL = 4447;
constexpr UINT WM_IM_MAINMENU_SYSTEM = 4448;
constexpr UINT WM_IM_MAINMENU_UPDATE = 4449;
constexpr UINT WM_IM_MAINMENU_4450 = 4450;
constexpr UINT WM_IM_MAINMENU_AVWIZARD = 4451;
constexpr UINT WM_IM_MAINMENU_SYSMSG = 4455;

// ------------------------------------------------------------ timers
// TIMER_RESEND (1001) and TIMER_KEEPALIVE (1002) are the session's,
// client/core/UdpSession.h.
constexpr UINT_PTR TIMER_ROOM_RECONNECT_BASE = 2000;  // + room id
constexpr UINT_PTR TIMER_ONESHOT_50 = 50;
constexpr UINT_PTR TIMER_ONESHOT_1012 = 1012;
constexpr UINT_PTR TIMER_TRAY_ANIMATE = 1003;
constexpr UINT_PTR TIMER_TRAY_BLINK = 1004;
constexpr UINT_PTR TIMER_TRAY_MENU = 1005;
constexpr UINT_PTR TIMER_RECONNECT = 1008;
constexpr UINT_PTR TIMER_UPDATE_CHECK = 101;
constexpr UINT_PTR TIMER_TIP = 1011;
constexpr UINT_PTR TIMER_AUTO_AWAY = 1013;
constexpr UINT_PTR TIMER_INVITE_GATE = 1000;

constexpr UINT RESEND_TIMER_MS = 3000;
constexpr UINT KEEPALIVE_TIMER_MS = 18000;
constexpr UINT TRAY_ANIMATE_MS = 250;
constexpr UINT TRAY_BLINK_MS = 400;
constexpr UINT RECONNECT_TIMER_MS = 30000;
constexpr UINT UPDATE_CHECK_MS = 120000;
constexpr UINT TIP_TIMER_MS = 120000;
constexpr UINT AUTO_AWAY_MS = 5000;
constexpr UINT INVITE_GATE_MS = 30000;
constexpr UINT ROOM_RECONNECT_MS = 2000;

// ------------------------------------------------------------ commands
constexpr UINT ID_START_LOGIN = 1224;
constexpr UINT ID_OPEN_MESSAGES = 32801;   // "收发讯息"
constexpr UINT ID_VIEW_PROFILE = 32812;    // "查看资料"
constexpr UINT ID_ADD_FRIEND = 32772;      // "加为好友"
constexpr UINT ID_SMALL_ICONS = 32803;     // "小图标"
constexpr UINT ID_LARGE_ICONS = 32790;     // "大图标"
constexpr UINT ID_ADD_FOLDER = 32773;      // "添加组"
constexpr UINT ID_LIST_RENAME = 50002;     // "改名" / "重命名"
constexpr UINT ID_LIST_DELETE = 50003;     // "从该组中删除" / "删除该组"
constexpr UINT ID_LIST_ONLINE_ONLY = 50001;  // "只显示在线用户" / "显示全部用户"
constexpr UINT ID_ROOM_ENTER = 32833;
constexpr UINT ID_ROOM_DELETE = 32834;
constexpr UINT ID_GAME_ENTER = 32780;
constexpr UINT ID_GAME_DELETE = 32781;
constexpr UINT ID_PERSONAL_SETTINGS = 32792;  // "个人设定"
constexpr UINT ID_SYSTEM_SETTINGS = 32809;    // "系统参数"
constexpr UINT ID_AWAY_CUSTOM = 32804;        // "自定义..."
constexpr UINT ID_NETWORK_LINE = 32825;       // "用户网络选择"
constexpr UINT ID_STATUS_ONLINE = 32808;      // "上线"
constexpr UINT ID_STATUS_INVISIBLE = 32806;   // "隐身"
constexpr UINT ID_STATUS_OFFLINE = 32807;     // "离线"
constexpr UINT ID_STATUS_NO_REPLY = 32805;    // "无回复消息"
constexpr UINT ID_AUTO_REPLY_FIRST = 40000;   // .. 40009
constexpr UINT ID_AUTO_REPLY_LAST = 40009;
constexpr UINT ID_SIGN_UP = 32799;            // "注册向导"
constexpr UINT ID_CHANGE_USER = 32776;        // "更改用户"
constexpr UINT ID_UPDATE = 32811;             // "系统升级"
constexpr UINT ID_AV_WIZARD = 32774;          // "音频调节向导"
constexpr UINT ID_ABOUT = 32771;              // "关于"
constexpr UINT ID_PLUGIN_INFO = 32823;        // "插件信息"
constexpr UINT ID_APP_EXIT = 57665;           // "退出"
constexpr UINT ID_HELP = 57670;               // "帮助"
constexpr UINT ID_DEFAULT_HELP = 57667;       // "系统帮助"
constexpr UINT ID_PLUGIN_FIRST = 60000;       // 60000 .. 61999: a plug-in's own command
constexpr UINT ID_PLUGIN_MENU_FIRST = 62000;  // 62000 .. 63999
constexpr UINT ID_CONTACT_MENU_FIRST = 64000; // 64000 .. 65999: contact-menu items
constexpr UINT ID_PLUGIN_LAST = 65999;

// The hot key that opens the next unread message.
constexpr int HOTKEY_OPEN_UNREAD = 1002;
// The tray icon's id.
constexpr UINT TRAY_ICON_ID = 1004;

// Host-message types the main window itself broadcasts to the plug-ins.
constexpr UINT HOSTMSG_HIDDEN = 0;
constexpr UINT HOSTMSG_SHOWN = 1;
constexpr UINT HOSTMSG_SESSION_CLEARED = 5;
constexpr UINT HOSTMSG_FRIEND_DELETED = 9;
constexpr UINT HOSTMSG_SMALL_ICONS = 11;
constexpr UINT HOSTMSG_LARGE_ICONS = 12;
constexpr UINT HOSTMSG_CONTACT_HOVER = 13;

// Class names of plug-ins the main window looks for.
constexpr const char* kCallPluginClass = "CLASS_IM_DUETTOPLUGIN_8/30/2006/23:39:12";
constexpr const char* kMultiCallPluginClass = "CLASS_IM_AVIOMULTIPLUGIN_1/10/2006/12:00:00";
constexpr const char* kRelayPluginClass = "CLASS_IM_RELAYFTPPLUGIN_8/7/2006/10:17:12";

// Talvo's pictures the main window uses.
constexpr UINT IDB_STATUS_AWAY = 112;
constexpr UINT IDB_STATUS_INVISIBLE = 113;
constexpr UINT IDB_STATUS_OFFLINE = 114;
constexpr UINT IDB_STATUS_ONLINE = 115;
constexpr UINT IDB_CONTACT_MENU = 116;    // the contact menu's 16 x 16 icons
constexpr UINT IDB_LIST_MENU_118 = 118;
constexpr UINT IDB_LIST_MENU = 119;       // the lists' right-button menu icons
constexpr UINT IDB_CALL_MENU = 125;       // the sub-icon menu's icons
constexpr UINT IDI_BLANK = 184;
constexpr UINT IDI_SYSMSG = 193;
