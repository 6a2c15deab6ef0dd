// CMainRoomEx: the client's main window, a child of the session frame. It is
// the link to the IM session (it derives NuqLink and answers its callbacks),
// owns the session's timers, runs the log-in prompt and the log-on, shows the
// frame once signed in, and ends the session. This first form carries only
// what signing in needs; the contact list, presence and the rest of the
// window grow on it.
//
// UI thread only; the session frame owns the object. It holds `theLink` for
// its lifetime.
#pragma once

#include <string>

#include "client/core/NuqLink.h"
#include "client/dialogs/BaseRoom.h"

// Commands of the main window.
constexpr UINT ID_START_LOGIN = 1224;
// Timers of the main window (the session's two are named with it).
constexpr UINT_PTR TIMER_RECONNECT = 1008;
constexpr UINT_PTR TIMER_GUEST = 1011;
constexpr UINT RESEND_TIMER_MS = 3000;
constexpr UINT KEEPALIVE_TIMER_MS = 18000;
constexpr UINT RECONNECT_TIMER_MS = 30000;
// The hot key that toggles the frame, and the tray icon.
constexpr int HOTKEY_TOGGLE = 1002;
constexpr UINT TRAY_ICON_ID = 1004;
constexpr UINT WM_TRAY_NOTIFY = 1126;
// Log-in statuses the main window asks for.
constexpr DWORD LOGIN_STATUS_ONLINE = 0;
constexpr DWORD LOGIN_STATUS_GUEST = 1;
constexpr DWORD LOGIN_STATUS_INVISIBLE = 3;

class CMainRoomEx : public CBaseRoom, public NuqLink {
 public:
  CMainRoomEx();
  ~CMainRoomEx() override;

  // Runs the log-in dialog and starts the log-on it asks for. 0 when the user
  // gave up (the session then ends), 1 otherwise.
  int ShowLoginPrompt(DWORD relogin);
  // Logs out, stops the session's timers and asks the frame to end the session.
  void Shutdown();
  // A command document another program copied to the frame; kept as it came.
  void HandleWebCommand(const char* text, CWnd* sender);
  const CString& LastWebCommand() const { return m_strWebCommand; }
  // Adds the tray icon, or brings its tooltip up to date.
  void UpdateTrayIcon();
  // The signed-in look: the frame shown normally.
  void ShowMainWindow();
  // The "ProductVersion" of the program file as "a.b.c.d"; false and `out`
  // untouched when the program has no version block.
  static bool GetClientVersion(CString* out);
  // "1, 2, 3, 4" -> "1.2.3.4": commas to full stops, blanks dropped.
  static CString FormatProductVersion(const std::string& raw);

  // The game lobby's window once it announced itself (null: none).
  HWND GameLobbyWindow() const { return m_hGameLobby; }
  void SetGameLobbyWindow(HWND h) { m_hGameLobby = h; }

  // The link's callbacks.
  HICON getFaceIcon(int faceIndex, int statusRow) override;
  HWND showNotifyWindow(DWORD value, const std::string& text, DWORD value2) override;
  void onRecvMessage(NuqMsg* msg) override;
  void onNewUserReply(DWORD uin, WORD result, const std::string& text1, const std::string& text2) override;
  void onContactList(const std::vector<DWORD>& uins) override;
  void onLoginReply(LoginReplyInfo& reply) override;
  void onMyInfo() override;
  void onUserOnline(DWORD uin, DWORD status, DWORD ip, WORD port, DWORD contactValue, BYTE flag1, BYTE flag2,
                    BYTE flag3, DWORD contactNumber, DWORD amount, int amountHigh, int fromList,
                    WORD faceValue) override;
  void onStatusChanged(DWORD uin, DWORD status) override;
  void onSearchResult(const std::vector<SearchResultRecord>& results) override;
  void onForceLogout(const std::string& text) override;
  void onAddFriendReply(DWORD uin, BYTE result) override;
  void onSendMoneyReply(WORD result, const std::string& unit, DWORD receiver, DWORD amount, DWORD fee,
                        ULONGLONG balance) override;
  void onEnterRoomReply(DWORD roomId, DWORD serverIp, WORD port, WORD result) override;
  void onRecvMoney(DWORD sender, DWORD amount, DWORD value) override;
  void onRoomList(const std::vector<RoomListEntry>& rooms) override;
  void onSystemMessage(BYTE kind, const std::string& text1, const std::string& text2, const std::string& text3,
                       DWORD time) override;
  void onTipNotice(WORD value1, DWORD value2, DWORD value3, const std::string& title,
                   const std::string& text) override;
  void onRecvChannelCall(NuqMsg* msg, bool* handled) override;
  void onRecvChannelMessage(NuqMsg* msg) override;
  void onRecvCallRefused(NuqMsg* msg) override;
  void onRecvInvitation(NuqMsg* msg) override;
  void onServerAddress(std::string address, BYTE flag) override;
  void onWebKey(const std::string& key, WORD seq) override;
  void onConnect(bool up) override;
  void onPeerAddress(DWORD uin, DWORD ip, WORD port, BYTE value1, BYTE value2) override;
  void onMoneyUpdate(BYTE kind, ULONGLONG balance, ULONGLONG balance2) override;
  void onWebQueryReply(WORD result, BYTE kind, std::string code) override;
  void sendGiftFloatTime(DWORD time) override;
  void onServerList(const std::vector<DWORD>& servers) override;

  // The base's layout hooks; nothing to lay out yet.
  void OnRoomSize(UINT, int, int) override {}
  void ArrangeControls(int, int) override {}

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnStartLogin();
  LRESULT OnPacketQueued(WPARAM, LPARAM);

  // The account's folder made and made current; its text.
  std::string SelectAccountFolder(DWORD uin);
  // Starts a log-on with the own user as it stands and the status asked for.
  void StartLogon(DWORD status);
  // Probes for the server and connects the session; false when no server.
  bool ConnectToServer();
  void ShowConnectDialog();
  void CloseConnectDialog();
  void RemoveTrayIcon();

  DWORD m_nRelogin = 0;
  DWORD m_nLoginStatus = LOGIN_STATUS_ONLINE;
  CString m_strPendingRoom;
  CString m_strWebCommand;
  HWND m_hGameLobby = nullptr;
  bool m_bTrayIcon = false;
  HICON m_trayIcon = nullptr;
};
