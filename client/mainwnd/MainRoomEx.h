// CMainRoomEx: the client's main window and its central object, a child of
// the session frame. It is at once the skinned main dialog (contact, room and
// game lists, own-user panel, buttons, tray icon), the IM link (NuqLink and
// its callbacks), the listener of the three lists, the host of the plug-ins
// (IMBase) and the listener of the chat-room connections.
//
// The work is spread over files by area, each named after what it serves:
//   MainRoomEx.cpp        construction, window set-up, layout, painting,
//                         session start and end, destruction
//   MainRoomMessages.cpp  the message, timer and command tables and their
//                         handlers; automatic away
//   MainRoomListener.cpp  the list-bar listener, ConfirmRemoveFriend
//   MainRoomLogin.cpp     log-in prompt, connection, status commands, sign-up
//   MainRoomLink.cpp      the link's protocol callbacks
//   MainRoomHost.cpp      plug-in loading, host messages, IMBase services
//   MainRoomMenu.cpp      main menu, status menu and tray icon
//   MainRoomSettings.cpp  the system settings dialog
//   MainRoomWeb.cpp       commands from the web-link handler
//   MainRoomRooms.cpp     room entry and connection management
//   MainRoomChatListen.cpp the chat-room listener, its room caches and the
//                         room media relay
//   MainRoomGames.cpp     game lobby bridge, invitations
//
// UI thread only (except the room media paths, which touch only the chat
// plug-in). The session frame owns the object; one per process, reachable
// through g_pMainRoom.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "client/core/NuqLink.h"
#include "client/dialogs/BaseRoom.h"
#include "client/mainwnd/GameCtrl.h"
#include "client/mainwnd/HostLookup.h"
#include "client/mainwnd/IMCtrl.h"
#include "client/mainwnd/HostSession.h"
#include "client/mainwnd/MainRoomIds.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "client/mainwnd/MiniRoomCtrl.h"
#include "client/mainwnd/OutBarCtrl.h"
#include "client/mainwnd/PluginHost.h"
#include "client/mainwnd/RoomCaches.h"
#include "include/hostadd/IMBase.h"
#include "libs/chatroom/IChatConnectionListen.h"
#include "libs/uicontrols/BitmapButton.h"
#include "client/mainwnd/NavigationDlg.h"
#include "libs/uicontrols/ControlMessage.h"
#include "libs/uicontrols/IEClass.h"
#include "libs/uicontrols/OwnerInfoView.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/TrayIcon.h"

class HostAddin;
class IMMessage;
class CMenuWnd;
class CIMMsgDlg;
class CInviteVertifyDlg;
class CGfxPopupMenu;
class NuqRoomInfo;
class HostRoomMessage;
class ChatConnection;

class CMainRoomEx : public CBaseRoom,
                    public NuqLink,
                    public OutBarListener,
                    public IMBase,
                    public IChatConnectionListen,
                    public CPluginHost {
 public:
  CMainRoomEx();
  ~CMainRoomEx() override;

  // ---------------------------------------------------------- window (MainRoomEx.cpp)
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // The base's layout hooks lead to OnSizeChanged and RecalcLayout.
  void OnRoomSize(UINT nType, int cx, int cy) override { OnSizeChanged(nType, cx, cy); }
  void ArrangeControls(int cx, int cy) override { RecalcLayout(cx, cy); }
  virtual void OnSizeChanged(UINT nType, int cx, int cy);
  virtual void RecalcLayout(int cx, int cy);
  // Two hooks nothing calls; kept for the derived windows' slot order.
  virtual void OnReservedHook3(DWORD, DWORD, DWORD) {}
  virtual void UpdateRoomRecord(DWORD roomId, const NuqRoomInfo& info);
  virtual void OnReservedHook2(DWORD, DWORD) {}

  // Session start and end.
  void Shutdown();
  void ClearSession();
  void GoOffline();
  void UpdateStatusUI();
  void InitUserSession();
  bool IsRoomEntered(DWORD roomId);
  // The IM session of the process's link, or null.
  static UdpSession* GetUdpSession();
  void RemoveGameInvite(DWORD uin);
  // Shows list 1 contacts, 2 video rooms or 3 games.
  void SelectTab(int tab);
  // The window's tool-tip text: the online count or the program's name.
  CString ToolTipText();
  // The same for a given number of users online.
  static CString ToolTipTextFor(DWORD online);
  // The "ProductVersion" of the program file as "a.b.c.d"; false and `out`
  // untouched when the program has no version block.
  static bool GetClientVersion(CString* out);
  // "1, 2, 3, 4" -> "1.2.3.4": commas to full stops, blanks dropped; at
  // most 29 characters.
  static CString FormatProductVersion(const std::string& raw);
  // The split bar's x for a client width: max(250, cx * 2 / 7 - 8).
  static int SplitBarX(int cx);

  // ---------------------------------------------------------- messages and commands (MainRoomMessages.cpp)
  // The reconnection timer of a room: 2000 + the room id, in 64 bits.
  static UINT_PTR RoomReconnectTimer(DWORD roomId);
  // Automatic away: one tick of TIMER_AUTO_AWAY.
  void AutoAwayTick();
  // Command 32801: the selected contact's message window and its unread messages.
  void OpenSelectedMessages();
  // Command 50003 on the contact list's hot element.
  void DeleteSelection();
  // Commands 32803 / 32790.
  void SetLargeIcons(bool large);
  // Command 32792, message 2824, menu item 4447.
  void OpenPersonalSettings();
  // The silent (0) or visible (1) update check.
  virtual void CheckForUpdate(int visible);
  // The windows of the other subsystems that the main window opens.
  MainRoomOpeners& Openers() { return m_Openers; }

  // ---------------------------------------------------------- list-bar listener (MainRoomListener.cpp)
  void OnRenamed(int kind, int index, const char* text) override;
  void OnItemDropped(int item, int folder, UINT flags, int x, int y) override;
  void OnFolderChanging(int oldFolder) override;
  void OnItemClick(int item) override;
  void OnItemDblClick(int item) override;
  void OnSubIconClick(int item, int reserved) override;
  // The contact under a click becomes the selected one and the menus' target.
  NuqContact* SelectClickedContact(int folder, int item);
  void OnSubIconDblClick(int item, int reserved) override;
  void OnRightClick(int kind, int index) override;
  void OnItemHover(int item) override;
  // Removes `contact` from its friend folder: to `targetFolder`, or out of
  // the list altogether with -1; asks first.
  void ConfirmRemoveFriend(NuqContact* contact, int targetFolder);
  // Shows a list's pop-up menu at the cursor; its choice comes as a command.
  void TrackMenu(CGfxPopupMenu& menu);

  // ---------------------------------------------------------- log-in and connection (MainRoomLogin.cpp)
  int ShowLoginPrompt(int autoLogin);
  int RunSignUp(int fromLoginDialog);
  void LoginWithStatus(int status);
  void ConnectServer();
  void ConnectToAddress(const DWORD* address);
  void LoadChatFont();
  void SaveChatFont();
  void InitNewAccountDefaults();
  // Status commands: 0 online, 2 away, 3 invisible.
  virtual void OnStatusCommand(int status);
  virtual void OnStatusOffline();
  void OnStatusNoReply();
  void OnAutoReply(int index);
  void OnSignUpCommand();
  void OnChangeUser();
  LRESULT OnHostResolved(WPARAM wParam, LPARAM lParam);
  // Command 1224: the prompt with m_bAutoLogin; the session ends when it is given up.
  void OnStartLogin();
  // The account's folder made and made current; its text.
  std::string SelectAccountFolder(DWORD uin);
  // Starts a log-on with the own user as it stands and the status asked for.
  void StartLogon(DWORD status);
  // Probes for the server and connects the session; false when no server.
  bool ConnectToServer();
  void ShowConnectDialog();
  void CloseConnectDialog();
  // Whether the per-user store open now is the signed-in account's own.
  bool OwnStoreOpen();
  // Lets go of the user signed in: link data, hot key, tray icon.
  void DropUser();
  // A known account's options, own record, contacts and layout, game rooms
  // and chat font; false when any of it cannot be read.
  bool LoadKnownAccount(DWORD typedUin);

  // ---------------------------------------------------------- the link's callbacks (MainRoomLink.cpp)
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
  void onUserOffline(DWORD uin) override;
  void onUserInfo(NuqContact* info) override;
  // A refused log-in: told, and the prompt comes back.
  void OnLoginRefused(WORD result);
  void AddContactToList(DWORD uin, int folder);
  void ApplyTrayAndListOptions();
  void NotifyContactOnline(DWORD uin);
  void QueueUnreadMessage(NuqMsg* msg);

  // ---------------------------------------------------------- messages, invitations, money and rooms (MainRoomEvents.cpp)
  void closeRoomWindow(std::list<RoomRecord*>& rooms) override;
  void closeAllRoomWindows(std::list<RoomRecord*>& rooms) override;
  // A signalling document of `peer` to the channel library.
  virtual void HandChannelDocument(DWORD peer, const std::string& text);
  // A money notice with the brand caption (CMsgDlg).
  virtual void ShowEventNotice(const std::string& text);
  // The two-rooms rule's probe: binds UDP port 63000 on any address and lets
  // it go at once; false when another entertainment room holds it.
  static bool EntertainmentPortFree();
  // Sends CLOSEROOM for `record`'s room, then leaves it (slot 33) or exits it.
  void CloseRecordedRoom(RoomRecord* record, bool tenPerson);

  // ---------------------------------------------------------- plug-in host and IMBase (MainRoomHost.cpp)
  void LoadPlugins();
  void BroadcastHostMessage(IMMessage& msg);
  // A host message of `type` with its three values (no pointer, no text).
  virtual void BroadcastHostMessage(UINT type, long p1 = 0, long p2 = 0, long p3 = 0);
  // Deletes the plug-in objects, last loaded first.
  void DeletePlugins();
  int GetChatPluginMode();
  LRESULT OnStartPlugin(WPARAM wParam, LPARAM lParam);
  // Commands 60000 .. 65999.
  void OnPluginCommand(UINT id);
  // Command 32823: the plug-ins' about document to the chat-room plug-in.
  void OnPluginInfo();
  // The class name of the plug-in at `index` of m_ContactMenuPlugins, or "".
  virtual std::string ContactMenuPluginClass(size_t index);
  // Hands `uin` to the contact-menu plug-in at `index`.
  virtual void RunContactMenuPlugin(size_t index, DWORD uin);
  // The service's home page (main-menu item 4441), a setting.
  std::string HomePageAddress();
  // The signed-in user's folder of custom-face pictures, ending with a separator.
  std::string AvatarFolder();
  // The copy the channel library's threads read (after every protocol event).
  void RefreshSessionSnapshot();
  // A notice box (CMsgDlg) with the brand caption.
  void ShowNotice(const char* text);
  // Message 1728: the contact's message window brought to the front (made
  // when none is open); no unread message handed over, flashing left alone.
  void OpenChatWindowNow(DWORD uin);

  // IMBase, in slot order (MainRoomServices.cpp; 25, 26, 81 here).
  HWND FindPluginWindow(std::string className, DWORD id) override;
  void CloseAllPluginWindows() override;
  bool GetConfigString(std::string key, std::string* value) override;
  bool GetConfigInt(std::string key, int* value) override;
  int GetGroupImageIndex(int kind) override;
  int GetFaceImageIndex(int face, int state) override;
  HICON GetContactFaceIcon(DWORD uin, int face, int state) override;
  HICON GetFaceIcon(int face, int state) override;
  bool FillFaceImageList(CImageList* list) override;
  HBITMAP GetContactFaceBitmap(DWORD uin, bool large, int state) override;
  CCustomFace* FindContactItem(DWORD uin) override;
  void OpenChatWindow(DWORD uin) override;
  void ShowContactInfo(DWORD uin) override;
  WORD SendTextMessage(BYTE type, DWORD uin, const char* text) override;
  const char* GetServerAddress() override;
  WORD GetLoginInfoWord() override;
  void GetContactInfo(DWORD uin, IMContact* out) override;
  void GetUserDir(std::string* out, DWORD uin) override;
  void UploadImage(DWORD id, CString file, int type) override;
  void OnUploadImageResult(DWORD id, int code, CString url, int type) override;
  HWND GetMainWnd() override;
  void ShowMainWindow() override;
  CString GetMainWndHandleText() override;
  void HideMainWindow() override;
  void RegisterMessageHandler(WORD type, HostAddin* plugin) override;
  void AddPluginMenuItem(const char* caption, HostAddin* plugin, BYTE flag, CBitmap* bitmap, COLORREF transparent) override;
  void GetMainWndRect(RECT* rect) override;
  int GetGroupCount() override;
  void GetGroupName(int group, CString* name) override;
  int GetCurrentGroup() override;
  int GetGroupContactCount(int group) override;
  void GetGroupContact(int group, int index, DWORD* uin, DWORD* face, CString* nickname, bool* online) override;
  void GetMyInfo(IMContact* out) override;
  void UpdateMyInfo(IMContact* in) override;
  bool IsLoggedIn() override;
  bool IsContactOnline(DWORD uin) override;
  void AddFriend(DWORD uin, int flag) override;
  void ShowPhotoDialog(void* unused) override;
  void ExitRoom(DWORD roomId) override;
  void CloseRoom(DWORD roomId) override;
  void AddFavoriteRoom(DWORD roomId, int roomType, CString name) override;
  void SendLongTextMessage(const char* line1, const char* line2, int type, std::vector<DWORD>* receivers, const char* text) override;
  void SendLongTextMessage2(HostAddin* plugin, int type, const NuqMsg* fields, std::vector<DWORD>* receivers) override;
  void SendLongTextMessage3(HostAddin* plugin, int type, std::vector<DWORD>* receivers, const char* text) override;
  ParterInfo* GetPartnerInfo() override;
  int GetAppSizeValue() override;
  CDC* GetAppDC() override;
  CImageList* GetEmotionImageList() override;
  CImageList* GetGiftImageList(int giftClass) override;
  CImageList* GetSmallLogoImageList() override;
  CImageList* GetLargeLogoImageList() override;
  void FillListCombo(CComboBox* combo, CString key) override;
  void FillCityCombo(CComboBox* combo, CString province) override;
  void FillSubFuncyCombo(CComboBox* combo, CString funcy) override;
  CString GetServiceHost(CString kind) override;
  void OnRoomChatSent(DWORD roomId, DWORD sender, DWORD receiver, int flag, DWORD time, CString text) override;
  void Reserved57(DWORD value) override;
  void ReplayRoomCalls() override;
  void AddCustomEmotion(DWORD id, CString file, CString source, CString extension) override;
  DWORD FindCustomEmotion(CString path) override;
  void DeleteCustomEmotion(DWORD id) override;
  std::list<NuqUserExpress*> GetCustomEmotionList() override;
  void AddMediaFavorite(DWORD id, DWORD kind, CString name, CString address) override;
  void DeleteMediaFavorite(DWORD id) override;
  std::list<NuqUserMedia*> GetMediaFavoriteList() override;
  void AddPlayListItem(DWORD index, DWORD value, CString path) override;
  void DeletePlayListItem(DWORD index) override;
  std::list<NuqMediaList*> GetPlayList() override;
  void ShowContactInfoLater(DWORD uin) override;
  void OpenChatWindowLater(DWORD uin) override;
  CString GetSessionKey() override;
  void ShowSendMoneyDialog(DWORD uin, CString name) override;
  ULONGLONG GetMyMoney() override;
  void AdjustMyMoney(ULONGLONG amount, bool add) override;
  void SetMyMoney(ULONGLONG amount) override;
  void SetMyReceived(ULONGLONG amount) override;
  ULONGLONG GetMyReceived() override;
  void AdjustMyReceived(ULONGLONG amount, bool add) override;
  void DetectRoomServer(DWORD roomId, int roomType, CWnd* requester) override;
  void EnterRoomLater(DWORD roomId, int roomType) override;
  HostAddin* FindPluginByClass(const char* className) override;
  void SetOptionFlag(BYTE bit, bool on) override;
  bool GetOptionFlag(BYTE bit, bool* on) override;
  bool OpenUserWebPage(int target) override;
  bool OpenURL(CString address) override;
  void RequestWebKey(DWORD unused) override;
  void CloseCallWindow() override;
  WORD GetRoomType(DWORD roomId) override;
  void NotifyServerAddress(DWORD address) override;
  void InviteToRoom(const char* line1, const char* line2, std::vector<DWORD> receivers, const char* text, const char* prompt) override;
  CString GetListItemText(int code) override;

  // ---------------------------------------------------------- menus and tray (MainRoomMenu.cpp)
  // Deletes the tray icon and, with option bit 5 and a user signed in, adds
  // it again with the own status's picture (or `icon` when given).
  void UpdateTrayIcon();
  void RecreateTrayIcon(HICON icon);
  void RemoveTrayIcon();
  // Changes the tray icon's picture (null: none), when there is an icon.
  void SetTrayIconImage(HICON icon);
  void ShowMainMenu();
  void ShowMainMenuAtCursor();
  CMenuWnd* MenuWnd() const { return m_pMenuWnd; }
  // The restart confirmation while it is open, else null.
  CIMMsgDlg* ExitConfirmation() const { return m_pExitConfirmDlg; }
  void ShowStatusMenu(int x, int y, UINT align);
  void OpenNextUnread();
  void OpenNextSystemMessage();
  void OpenConversation(NuqContact* contact);
  void ConfirmRestart();
  void CreateMenuWnd();
  // The plug-ins' main-menu entries into the menu window.
  void ListPluginsInMenu();
  void DestroyMenuWnd();
  // The main-menu window gets the own user's face, nick, number and face value.
  void UpdateMenuOwner();
  void TrayAnimateTick();
  void TrayBlinkTick();
  void TrayMenuTimer();
  LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
  void CloseExitConfirmation();
  // The pop-up menu being shown that holds the owner-drawn line `itemData`.
  CGfxPopupMenu* MenuOfItem(ULONG_PTR itemData);

  // ---------------------------------------------------------- rooms (MainRoomRooms.cpp)
  virtual void OpenRoomConnection(DWORD roomId, int flag);
  void EnterBigRoom(DWORD roomId, int type);
  void JoinVideoRoom(DWORD roomId);
  void ShowRoomWindow(DWORD roomId);
  void CompleteRoomLogon(DWORD roomId);
  // Opens the room's connection (made first when needed) with `roomPassword`
  // as the room password; the connection, or null without record or one.
  ChatConnection* OpenRoomConnectionWith(DWORD roomId, const std::string& roomPassword);
  // Closes the room's open entry dialog of `type`; false when none is open.
  bool CloseEntryDialog(DWORD type, DWORD roomId);
  // After a password prompt: reopens the room with the password and shows
  // the entry dialog again, or closes the room that has no connection.
  void RetryWithPassword(DWORD roomId, bool tenPerson, const std::string& password);
  void ClearRoomCaches();
  // The system settings on page `page` (built-in pages, then the
  // plug-ins'); saves the options after OK.
  void ShowSettingsDialog(int page);
  void SetInviteGate();
  LRESULT OnRoomXml(WPARAM wParam, LPARAM lParam);
  LRESULT OnRoomRelay(WPARAM wParam, LPARAM lParam);
  LRESULT OnRoomLogon(WPARAM wParam, LPARAM lParam);
  LRESULT OnRoomLogonFail(WPARAM wParam, LPARAM lParam);
  LRESULT OnRoomClosed(WPARAM wParam, LPARAM lParam);
  LRESULT OnEnterResult(WPARAM wParam, LPARAM lParam);
  LRESULT OnKickOutNotice(WPARAM wParam, LPARAM lParam);
  LRESULT OnChatAudio(WPARAM wParam, LPARAM lParam);
  LRESULT OnChatVideo(WPARAM wParam, LPARAM lParam);
  LRESULT OnChatMedia(WPARAM wParam, LPARAM lParam);
  LRESULT OnOpenRoomWindow(WPARAM wParam, LPARAM lParam);
  LRESULT OnDetectRoomServer(WPARAM wParam, LPARAM lParam);
  LRESULT OnUploadResult(WPARAM wParam, LPARAM lParam);
  // IChatConnectionListen.
  void OnConnectionStatus(CHAT_CONN_STATUS status) override;
  void OnRoomMessage(DWORD roomId, UINT code, DWORD value1, DWORD value2, WORD value3) override;
  void OnRcvChatText(DWORD roomId, BYTE type, DWORD srcUser, DWORD dstUser, BYTE isPublic, DWORD time,
                     const char* message, DWORD srcRoom, const char* nick) override;
  void OnRcvGlobleMsg(DWORD roomId, DWORD userId, const char* nick, DWORD room, DWORD colour, BYTE actionType,
                      BYTE bold, BYTE italic, DWORD fontSize, const char* message) override;
  void OnRcvUserOffline(DWORD roomId, DWORD userId) override;
  void OnRcvRoomInfo(DWORD roomId, const ChatRoomInfo* room) override;
  void OnRcvLogonNotice(DWORD roomId, DWORD sender, DWORD time, const char* text) override;
  void OnRcvRoomVisitor(DWORD roomId, const MemberList& members) override;
  void OnRcvManagerList(DWORD roomId, ManagerList managers) override;
  void OnRcvRoomOpen(DWORD roomId, DWORD value) override;
  void OnRcvRoomClose(DWORD roomId, DWORD value) override;
  void OnRcvUserOnline(DWORD roomId, DWORD userId, DWORD status, const char* nick, WORD face, WORD rank,
                       BYTE memberKind, ULONGLONG money, BYTE level, ULONGLONG received, WORD customFace,
                       BYTE richerOrder) override;
  void OnRcvMultiOnline(DWORD roomId, const MultiPlaceList& places) override;
  void OnRcvConfKickOut(DWORD roomId, DWORD userId, DWORD operatorId) override;
  void OnRcvKickOut(DWORD roomId, DWORD targetId, DWORD operatorId, BYTE action, DWORD value1,
                    WORD value2) override;
  void OnRcvAddManager(DWORD roomId, DWORD userId) override;
  void OnRcvDelManager(DWORD roomId, DWORD userId) override;
  void OnRcvConfStatus(DWORD roomId, DWORD userId, BYTE status) override;
  void OnRcvConfLoseMic(DWORD roomId, DWORD userId) override;
  void OnRcvConfGetMic(DWORD roomId, DWORD userId) override;
  void OnRcvConfMicList(DWORD roomId, const UinList& mics) override;
  void OnRcvConfExit(DWORD roomId, DWORD userId, DWORD operatorId) override;
  void OnRcvConfJoin(DWORD roomId, DWORD userId, BYTE micIndex, WORD maxMicTime, DWORD operatorId) override;
  void OnRcvConfInvite(DWORD roomId, DWORD userId, const char* text) override;
  void OnChangeMaxMember(DWORD roomId, WORD value1, WORD value2, WORD value3) override;
  void OnRcvPlayMusic(DWORD roomId, DWORD value, const MusicList& music) override;
  void OnRcvStopMusic(DWORD roomId, DWORD value) override;
  void OnRcvBlackList(DWORD roomId, const UinList& blackList) override;
  void OnRcvAddBlackList(DWORD roomId, DWORD userId) override;
  void OnRcvFreeBlackList(DWORD roomId, DWORD userId) override;
  void OnRcvCfWaitList(DWORD roomId, const UinList& waitList) override;
  void OnRcvAddCfWait(DWORD roomId, DWORD userId) override;
  void OnRcvRemoveCfWait(DWORD roomId, DWORD userId) override;
  void OnRcvSync(DWORD roomId, BYTE value) override;
  void OnRcvWBUrl(DWORD roomId, const char* url, DWORD value1, DWORD value2) override;
  void OnRcvWBDef(DWORD roomId, DWORD value) override;
  void OnRcvUseGift(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD gift, DWORD amount, ULONGLONG moneyLeft,
                    ULONGLONG receivedLeft) override;
  void OnRcvNtyMsg(DWORD roomId, const char* text) override;
  void OnRcvSysMsg(DWORD roomId, const char* text) override;
  void OnRcvLogonRoomReply(DWORD roomId, const ChatOwnUserInfo* self, const ChatRoomInfo* room) override;
  void OnRoomNotify(DWORD roomId, const char* text) override;
  void NotifyRoomList(DWORD roomId) override;
  void NotifyRoomVisitorList(DWORD roomId) override;
  void NotifyRoomInfo(DWORD roomId) override;
  void NotifyRoomBlackList(DWORD roomId) override;
  void NotifyBigRoomMic(DWORD roomId) override;
  void NotifyTenRoomManager(DWORD roomId) override;
  void NotifyAddTenRoomUser(DWORD roomId) override;
  void NotifyTenRoomMic(DWORD roomId) override;
  void NotifyLoginTenRoomSuccess(DWORD roomId) override;
  void NotifyUpdateTenRoomMedia(DWORD roomId) override;
  void NotifyTenRoomBlackList(DWORD roomId) override;
  void OnAVServerConnected(DWORD roomId, const char* address) override;
  void OnAutoMicStateChangeReply(DWORD roomId, WORD result) override;
  DWORD GetServerHost() override;
  void OnRcvPrize(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD prize, DWORD prizeCount) override;
  void OnRecvGreatGiftMsg(DWORD roomId, DWORD giftRoomId, const char* roomName, DWORD srcUser, const char* srcName,
                          DWORD dstUser, const char* dstName, DWORD gift, DWORD prize, DWORD amount) override;
  void OnRcvAutoMicStatusChange(DWORD roomId, bool automatic, DWORD userId) override;
  // The chat-room listener's media slots (the media thread), the replies it
  // answers, its room caches and their helpers (MainRoomChatListen.cpp).
  void OnRcvChatVideo(DWORD roomId, DWORD userId, const char* data, UINT length) override;
  void OnRcvChatAudio(DWORD roomId, DWORD userId, const char* data, UINT length) override;
  void OnRcvMediaData(BYTE mediaKind, DWORD roomId, DWORD userId, const char* data, UINT length) override;
  void OnRcvAddManagerReply(DWORD roomId, WORD result) override;
  void OnRcvDelManagerReply(DWORD roomId, WORD result) override;
  void OnRcvConfOpenReply(DWORD roomId, WORD result) override;
  void OnRcvConfCloseReply(DWORD roomId, WORD result) override;
  void OnRcvFreeBlackListReply(DWORD roomId, WORD result) override;
  void OnRcvModifyInfoReply(DWORD roomId, WORD result) override;
  void OnRcvConfModifyPassReply(DWORD roomId, WORD result) override;
  void OnRcvModifyPassReply(DWORD roomId, WORD result) override;
  void OnRcvRoomOpenReply(DWORD roomId, WORD result) override;
  void OnRcvRoomCloseReply(DWORD roomId, WORD result) override;
  void OnRcvConfExitReply(DWORD roomId, WORD result) override;
  void OnRcvConfJoinReply(DWORD roomId, WORD result) override;
  // MODIFYINFO with `oper` for an entered room.
  void SendModifyInfo(DWORD roomId, WORD result, DWORD oper);
  // The favourite-room list's item of `room` shows its new name.
  void RefreshFavouriteRoomItem(NuqMiniRoomInfo* room);
  RoomMemberCache m_RoomMembers;       // registered members of big rooms
  RoomMemberCache m_RoomVisitors;      // users in big rooms
  RoomMemberCache m_RoomManagers;      // managers of any room, with their rank
  RoomMemberCache m_TenRoomMics;       // microphone entries of ten-person rooms
  RoomMemberCache m_TenRoomUsers;      // users of ten-person rooms
  RoomMemberCache m_TenRoomBlackList;  // black list of ten-person rooms
  RoomMemberCache m_RoomBlackList;     // black list of big rooms
  std::list<DWORD> m_MicWaitList;      // big rooms' wait list, all rooms, arrival order
  // The chat-room plug-in, looked up and remembered when not yet known.
  HostAddin* LookUpChatPlugin();
  // A document to the chat-room plug-in through WM_IM_ROOMXML.
  void SendRoomXml(HostRoomMessage doc);
  // Leaving a big room (ExitRoom) and closing a ten-person room (CloseRoom):
  // what they take out of the caches.
  void ForgetExitedRoom(DWORD roomId, WORD roomType);
  void ForgetClosedRooms();

  // ---------------------------------------------------------- game lobby (MainRoomGames.cpp)
  virtual void StartGameHall(int roomType);
  void LoadGameRoomList();
  // 3024: lParam is a copied, zero-ended text this handler frees.
  virtual LRESULT OnGameInvite(WPARAM wParam, LPARAM lParam);
  LRESULT OnConfInvite(WPARAM wParam, LPARAM lParam);
  void OnGameHallMessage(const char* text);
  // A command document another program copied to the frame: enters the
  // video room it names (MainRoomWeb.cpp).
  void HandleWebCommand(const char* text, CWnd* sender);
  const CString& LastWebCommand() const { return m_strWebCommand; }
  HWND GameLobbyWindow() const { return m_hGameHallWnd; }
  void SetGameLobbyWindow(HWND h) { m_hGameHallWnd = h; }

  // ---------------------------------------------------------- members used across the window
  IMCtrl m_ContactList;
  MiniRoomCtrl m_MiniRoomList;
  CGameCtrl m_GameList;
  // m_Plugins, m_MsgTypeMap and the contact-menu lists are the plug-in
  // host's (CPluginHost).
  // The chat-room plug-in once found; the media thread reads and sets it too.
  std::atomic<HostAddin*> m_pChatPlugin{nullptr};
  NOTIFYICONDATA m_TrayIcon;
  HICON m_SysMsgIcon = nullptr;
  HICON m_BlankIcon = nullptr;
  HICON m_StatusIcons[4] = {};
  CToolTipCtrl m_ToolTip;
  NuqContact* m_pSelectedContact = nullptr;
  int m_LoginStatus = 0;
  std::list<DWORD> m_PendingProfileUins;
  int m_ProfileSyncMode = -1;
  int m_FirstLocalLogin = -1;
  CString m_PrevPasswordDigest;
  int m_bAutoLogin = 1;
  int m_CurrentTab = 1;
  BYTE m_bAutoAwayArmed = 1;
  CIEClass m_AdBrowser;
  CControlMessage m_SplitBar;
  CNavigationDlg m_NavigationDlg{this};
  COwnerInfoView m_OwnerInfoView;
  CNormalBitmapButtonEx m_MenuButton;       // 1130
  CNormalBitmapButtonEx m_FindButton;       // 1197
  CNormalBitmapButtonEx m_ContactsTab;      // 1063
  CNormalBitmapButtonEx m_RoomsTab;         // 1266
  CNormalBitmapButtonEx m_GamesTab;         // 1004
  CNormalBitmapButtonEx m_Button1083;       // 1083
  CNormalBitmapButtonEx m_StatusButton;     // 969
  CNormalBitmapButtonEx m_RoomLobbyButton;  // 1270
  CNormalBitmapButtonEx m_GameLobbyButton;  // 1006
  CNormalBitmapButtonEx m_EditProfileButton;  // 1322
  CNormalBitmapButtonEx m_RoomOwnerButton;    // 1361
  CNormalBitmapButtonEx m_SelfServiceButton;  // 1365
  std::list<NuqMsg*> m_PendingRoomCalls;
  CMenuWnd* m_pMenuWnd = nullptr;
  int m_bReconnectTried = 0;
  CIMMsgDlg* m_pExitConfirmDlg = nullptr;
  CInviteVertifyDlg* m_pInviteVerifyDlg = nullptr;
  BYTE m_bInviteAllowed = 1;
  std::map<DWORD, CWnd*> m_InviteDialogs;
  HWND m_hGameHallWnd = nullptr;
  // The server's host-name lookup; its outcome comes as WM_IM_HOSTRESOLVED.
  CHostLookup m_HostLookup;
  // What other threads read of the session (slots 15-17).
  hostsvc::SessionSnapshot m_SessionSnapshot;
  std::string m_strServerAddress;  // slot 15's answer on the UI thread
  CDC m_ScreenDC;                  // slot 47, made on first request

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnTimer(UINT_PTR nIDEvent) override;
  // Also the registration helpers of the message map, which the override hides.
  using CBaseRoom::OnCommand;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnDestroy() override;

  // The message map, filled by the constructor (MainRoomMessages.cpp).
  void RegisterMessageMap();
  LRESULT OnPacketQueued(WPARAM, LPARAM);
  LRESULT OnChatPacket(WPARAM wParam, LPARAM lParam);
  LRESULT OnRefreshOwner(WPARAM wParam, LPARAM lParam);
  // The downloader's "download done": the own face is read again and the
  // panel redrawn; a contact's face goes to the contact list.
  LRESULT OnFaceDownloaded(WPARAM wParam, LPARAM lParam);
  // Asks the downloader for the own custom face when its pictures of the
  // version in ownUser.faceFlags are missing; the answer comes back as 5024.
  void RequestOwnFace();
  LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
  LRESULT OnHotKeyMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnMainMenu(WPARAM wParam, LPARAM lParam);
  LRESULT OnEnterRoomLater(WPARAM wParam, LPARAM lParam);
  void OnToolTipNeedText(NMHDR* hdr, LRESULT* result);
  void OnFindFriends();
  void OnSplitMoved();

  // The contact list's hot element when it is an item of the selected folder:
  // the contact, its folder and index; null otherwise.
  NuqContact* HotContact(int* folder, int* index);
  // Folder kinds of the contact list: 0 friend, 1 strangers, 2 blacklist.
  int FolderKind(int folder);
  // Saves the contact list's layout in the per-user store.
  void SaveContactLayout();

  MainRoomOpeners m_Openers;
  void PopUpMenuWnd(int left, int top);
  bool m_bTrayIcon = false;
  HICON m_hTrayDefault = nullptr;  // the program's icon, until a status is known
  CGfxPopupMenu* m_pActiveMenu = nullptr;  // the pop-up menu being shown
  CGfxPopupMenu* m_pActiveSubMenu = nullptr;  // and its sub-menu, when it has one
  CString m_strWebCommand;
  int m_nTrayFrame = 0;

 public:
  // ---------------------------------------------------------- game lobby bridge and invitation gate (MainRoomLobby.cpp)
  // The start document of the lobby for the user signed in now.
  std::string GameStartDocument(int roomType);
  // Stores a game room the lobby asks to keep, with a notice of the outcome.
  void AddGameRoomFavourite(long roomId, CString name);
  // Lobby command 2: the friend picker, then the invitation with its check.
  void InviteFriendsToGame();
  // sent: the gate closes for 30 s (timer 1000); otherwise it opens.
  void SetInviteGate(bool sent);
  // The most game rooms one folder takes.
  static constexpr int kMaxGameRooms = 128;
};

// The process's main window, set by its constructor, cleared by its destructor.
extern CMainRoomEx* g_pMainRoom;
