/*
 * Implements the chat room window from creation to deletion, with the member table behind its
 * lists. The constructor installs the message handlers and creates the window; OnInitDialog then
 * builds the panes, where the room type decides which buttons, slots and media exist. OnCancel and
 * OnClose both take the room off the plug-in's books, release media, lists and members, and
 * destroy the window, after which the object deletes itself. The member table owns its records and
 * is guarded by a recursive lock, so a method can hold it while calling FindMember, which locks
 * again. Plug-in state about the current room is changed only while this window is that room.
 */
#include "plugins/chatroom/IMPTPChatDlg.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <utility>

#include "include/hostadd/IMBase.h"
#include "libs/avatars/DownVisagio.h"
#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "plugins/chatroom/BannerStatic.h"
#include "plugins/chatroom/CurrentUser.h"
#include "plugins/chatroom/GiftSelectDlg.h"
#include "plugins/chatroom/GiftStage.h"
#include "plugins/chatroom/TenGiftSelDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/ManaListFrame.h"
#include "plugins/chatroom/MicListFrame.h"
#include "plugins/chatroom/RoomAVSetDlg.h"
#include "plugins/chatroom/RoomMediaMessages.h"
#include "plugins/chatroom/RoomMembers.h"
#include "plugins/chatroom/SystemBroadDlg.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/UserListFrame.h"
#include "plugins/chatroom/VideoAdjust.h"

namespace IMPTPChat {

namespace {

constexpr UINT IDC_ROOM_TOPPICTURE = 238;
constexpr UINT IDC_ROOM_BANNER = 229;
constexpr UINT IDC_ROOM_SENDMODE = 352;
constexpr UINT IDC_ROOM_RELOGIN = 355;
constexpr UINT IDC_ROOM_STATUS = 358;
constexpr UINT IDC_ROOM_TAB_ADJUST = 509;
constexpr UINT IDC_ROOM_TAB_GIFTS = 510;
constexpr UINT IDC_ROOM_MANAGERTAB = 2003;
constexpr UINT IDC_ROOM_USERTAB = 2004;
constexpr UINT IDC_ROOM_AUTOMIC = 2038;
constexpr UINT IDC_ROOM_MICLIST = 2039;
constexpr UINT IDC_ROOM_INVITE = 2006;
constexpr UINT IDC_ROOM_SOUND = 2009;
constexpr UINT IDC_ROOM_MANAGE = 2008;
constexpr UINT IDC_ROOM_FAVOURITE = 2007;
constexpr UINT IDC_ROOM_MIC1 = 2005;
constexpr UINT IDC_ROOM_MIC2 = 2040;
constexpr UINT IDC_ROOM_MIC3 = 2041;

// Built once on first use and kept for the life of the process, so the returned reference stays
// valid. The adjust tab and the manager tab share the position 520, 22, which works because
// OnInitDialog hides the manager and user tabs in a ten-person room.
const DlgTemplate& RoomTemplate() {
  static const DlgTemplate t = [] {
    DlgTemplate d;
    d.id = IDD_ROOM_WINDOW;
    d.caption = "用户聊天室";
    d.cx = 680;
    d.cy = 460;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CLIPCHILDREN;
    d.fontFace = "宋体";
    const DWORD push = BS_PUSHBUTTON;
    d.items = {
        {IDC_ROOM_TOPPICTURE, "Static", "", 0, 0, 680, 20, SS_LEFT, 0, true},
        {IDC_ROOM_BANNER, "Static", "", 200, 4, 300, 12, SS_LEFT, 0, true},
        {IDC_ROOM_SENDMODE, "Button", "发送方式", 420, 440, 40, 12, push, 0, true},
        {IDC_ROOM_RELOGIN, "Button", "重新登陆", 470, 440, 40, 12, push, 0, true},
        {IDC_ROOM_STATUS, "Static", "", 4, 446, 200, 10, SS_LEFT, 0, true},
        {IDC_ROOM_TAB_ADJUST, "Button", "", 520, 22, 40, 12, push, 0, true},
        {IDC_ROOM_TAB_GIFTS, "Button", "", 562, 22, 40, 12, push, 0, true},
        {IDC_ROOM_MANAGERTAB, "Button", "管理列表", 520, 22, 50, 12, push, 0, true},
        {IDC_ROOM_USERTAB, "Button", "用户列表", 572, 22, 50, 12, push, 0, true},
        {IDC_ROOM_AUTOMIC, "Button", "暂停麦序", 520, 300, 50, 12, push, 0, true},
        {IDC_ROOM_MICLIST, "Button", "麦序列表", 572, 300, 50, 12, push, 0, true},
        {IDC_ROOM_INVITE, "Button", "邀请好友", 520, 440, 40, 12, push, 0, true},
        {IDC_ROOM_SOUND, "Button", "关闭声音", 562, 440, 40, 12, push, 0, true},
        {IDC_ROOM_MANAGE, "Button", "房间管理", 604, 440, 40, 12, push, 0, true},
        {IDC_ROOM_FAVOURITE, "Button", "收藏房间", 646, 440, 30, 12, push, 0, true},
        {IDC_ROOM_MIC1, "Button", "", 4, 180, 40, 12, push, 0, true},
        {IDC_ROOM_MIC2, "Button", "", 48, 180, 40, 12, push, 0, true},
        {IDC_ROOM_MIC3, "Button", "", 92, 180, 40, 12, push, 0, true},
    };
    return d;
  }();
  return t;
}

// An id without a control is passed over, so callers can name buttons without checking that they
// exist.
void ShowItem(CWnd* dlg, UINT id, bool show) {
  if (CWnd* w = dlg->GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}
void EnableItem(CWnd* dlg, UINT id, bool enable) {
  if (CWnd* w = dlg->GetDlgItem(id)) w->EnableWindow(enable ? TRUE : FALSE);
}

}  // namespace

CIMPTPChatDlg::CIMPTPChatDlg(DWORD roomId, IMPTPChatPlugin* plugin, std::string serviceName, WORD roomType,
                             bool compact, CWnd* parent, const IMContact& self)
    : TalvoDialog(IDD_ROOM_WINDOW, std::move(serviceName), roomId, parent),
      m_RoomId(roomId),
      m_RoomType(roomType),
      m_Plugin(plugin),
      m_Self(self),
      m_Compact(compact),
      m_TextChat(std::make_unique<CTextChatDlg>()),
      m_Broadcast(std::make_unique<CSystemBroadDlg>()),
      m_AvatarLoader(std::make_unique<CDownVisagio>()) {
  if (m_RoomType == ROOM_TYPE_TEN) {
    m_SlotCount = 10;
    m_ConfState = 2;  // a member of a ten-person room is in its video chat from the start
  } else if (m_RoomType == ROOM_TYPE_LARGE) {
    m_SlotCount = 2;
    m_SoundOn = true;
  }
  m_SidePane = 1;
  // Handlers are installed before the window exists, so that messages arriving during creation
  // already find them.
  OnMessage(WM_ROOM_AVATARREADY, &CIMPTPChatDlg::OnAvatarReady);
  InstallMediaHandlers();
  InstallConferenceHandlers();
  InstallCommandHandlers();
  InstallLayoutHandlers();
  CreateIndirect(RoomTemplate(), nullptr);  // no owner: a window of its own on the desktop
  if (CWnd* autoMic = GetDlgItem(IDC_ROOM_AUTOMIC))
    autoMic->SetWindowText(m_AutoMic ? "暂停自动排麦" : "开启自动排麦");
}

CIMPTPChatDlg::~CIMPTPChatDlg() {
  // The loader is stopped first, as its requests carry this window's handle. The member records
  // are freed last, after the panes that list them are gone.
  if (m_AvatarLoader) m_AvatarLoader->StopDown();
  DestroyMemberPanes();
  DestroyGiftPanes();
  if (m_TextChat && m_TextChat->GetSafeHwnd()) m_TextChat->DestroyWindow();
  if (m_Broadcast && m_Broadcast->GetSafeHwnd()) m_Broadcast->DestroyWindow();
  CloseUdpSocket();
  ClearMembers();
}

int CIMPTPChatDlg::OnCreate() {
  const int result = TalvoDialog::OnCreate();
  m_RootDir = ".\\";
  if (IMBase* host = IMBase::GetIMInstance()) {
    std::string root;
    // An empty setting keeps the default ".\\". The root is joined to file names as it is, so it
    // has to end in a separator.
    if (host->GetConfigString("ROOTDIR", &root) && !root.empty()) m_RootDir = root;
  }
  m_ShutterSound = m_RootDir + "sound\\cap.wav";
  return result;
}

BOOL CIMPTPChatDlg::OnInitDialog() {
  TalvoDialog::OnInitDialog();
  if (m_RootDir.empty()) OnCreate();  // dialogs made from a template get no WM_CREATE here
  LoadGiftPictureSizes();

  // The template's picture buttons carry their skin pictures, captions
  // included.
  struct Picture {
    CNormalBitmapButtonEx* button;
    UINT id;
    int image;
  };
  const Picture pictures[] = {
      {&m_btTakeMic, IDC_ROOM_MIC1, CAFCUBBResource::IMG_Mic_Get},
      {&m_btGiveUpMic, IDC_ROOM_MIC2, CAFCUBBResource::IMG_Mic_Drop},
      {&m_btLeaveQueue, IDC_ROOM_MIC3, CAFCUBBResource::IMG_Mic_Droplist},
      {&m_btAdjustTab, IDC_ROOM_TAB_ADJUST, CAFCUBBResource::IMG_BT_TENMANA},
      {&m_btGiftTab, IDC_ROOM_TAB_GIFTS, CAFCUBBResource::IMG_BT_TENGIFT},
  };
  for (const Picture& p : pictures) {
    // A button that is missing or cannot be subclassed keeps its plain look; the loop goes on with
    // the others.
    if (!GetDlgItem(p.id) || !p.button->SubclassDlgItem(p.id, this)) continue;
    p.button->LoadButtonBitmap(&CIMImageLink::m_UBBResource.m_Image[p.image], true);
    p.button->SetTranColor(CIMImageLink::m_ButtonResource.m_crTrans);
  }

  if (m_RoomType == ROOM_TYPE_LARGE) {
    // Only a large room takes the port. It starts with the take-mic button alone; the give-up and
    // leave-queue buttons share the row and stay hidden.
    BindUdpPort();
    ShowItem(this, IDC_ROOM_MIC1, true);
    ShowItem(this, IDC_ROOM_MIC2, false);
    ShowItem(this, IDC_ROOM_MIC3, false);
  }

  if (m_TextChat->Create(this)) {
    m_TextChat->m_dwRoomId = m_RoomId;
    m_TextChat->m_hRoomWnd = GetSafeHwnd();
    // The room's stored character format (a new room's default one) is what
    // the user types and sends in.
    RoomSettingsRecord settings;
    if (m_Plugin != nullptr) {
      m_Plugin->GetRoomSettings(m_RoomId, &settings);
    } else {
      // Without a plug-in there are no stored settings to ask for, so the default font fills the
      // record by hand.
      settings.font = RoomSettingsRecord::DefaultFont();
    }
    CHARFORMAT format = settings.font;
    // The edit control tells the version of the structure by cbSize, so it is set here whatever
    // the stored record holds.
    format.cbSize = sizeof(CHARFORMAT);
    if (m_TextChat->m_Input.GetSafeHwnd()) m_TextChat->m_Input.SetDefaultCharFormat(format);
    m_TextChat->ShowWindow(SW_SHOW);
  }
  CreateMemberPanes();
  CreateBanner();
  CreateVideoBar();

  if (m_RoomType == ROOM_TYPE_TEN) {
    ShowItem(this, IDC_ROOM_TAB_ADJUST, true);
    ShowItem(this, IDC_ROOM_TAB_GIFTS, true);
    ShowItem(this, IDC_ROOM_SENDMODE, true);
    for (UINT mic : {IDC_ROOM_MIC1, IDC_ROOM_MIC2, IDC_ROOM_MIC3}) ShowItem(this, mic, false);
    ShowItem(this, IDC_ROOM_MANAGERTAB, false);
    ShowItem(this, IDC_ROOM_USERTAB, false);
    ShowItem(this, IDC_ROOM_AUTOMIC, false);
    // The slot windows come before the user's own media is started, so that there is a place to
    // show it.
    CreateSlotWindows();
    StartOwnMedia(0, 0);
    // Posted, not sent: the refresh runs from the message loop, after the rest of this method has
    // built the panes.
    PostMessage(media::WM_ROOM_MICREFRESH, 0, 0);  // the members on the slots
  } else if (m_RoomType == ROOM_TYPE_LARGE) {
    EnableItem(this, IDC_ROOM_MANAGE, false);
    if (CWnd* sendMode = GetDlgItem(IDC_ROOM_SENDMODE)) {
      // The caption is cleared because the picture loaded below takes its place; this button gets
      // a picture only in a large room.
      sendMode->SetWindowText("");
      if (m_btSendMode.SubclassDlgItem(IDC_ROOM_SENDMODE, this)) {
        m_btSendMode.LoadButtonBitmap(&CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_BUTTON_SENDSTYLE], true);
        m_btSendMode.SetTranColor(CIMImageLink::m_ButtonResource.m_crTrans);
      }
    }
    for (UINT id : {IDC_ROOM_SENDMODE, IDC_ROOM_MICLIST, IDC_ROOM_INVITE, IDC_ROOM_FAVOURITE, IDC_ROOM_MANAGE,
                    IDC_ROOM_SOUND, IDC_ROOM_AUTOMIC})
      ShowItem(this, id, true);
    UpdateManagerListTitle();
    if (m_Broadcast->Create(this)) m_Broadcast->ShowWindow(SW_SHOW);
    m_AVSetDlg = std::make_unique<CRoomAVSetDlg>(this);  // hidden until a slot asks for it
    CreateSlotWindows();
    CreateRoomMedia();
    ShowItem(this, IDC_ROOM_BANNER, false);
    EnableItem(this, IDC_ROOM_AUTOMIC, false);
  }

  CreateGiftPanes();

  // A room without a connection still opens; its visitor and waiting lists are just not asked for.
  if (ChatConnection* connection = GetConnection()) {
    connection->RequestRoomVisitor(m_RoomId);
    connection->RequestRoomCFwaitList(m_RoomId);
  }
  m_AvatarLoader->SetCustomFaceDir(m_Self.number);
  // The template asks for a sizing border; it is taken off here, before the layout is worked out
  // for the final frame.
  ModifyStyle(WS_THICKFRAME, 0);
  RecalcLayout();
  return TRUE;
}

void CIMPTPChatDlg::ShowLogonSuccessLine() {
  if (!m_TextChat || !m_TextChat->GetSafeHwnd()) return;
  char line[128];
  std::snprintf(line, sizeof line, "登陆到%s成功,可以继续你的%s操作...", "Xolva", "Xolva");
  PostNoticeLine(line, &m_TextChat->m_PublicLog, static_cast<int64_t>(std::time(nullptr)));
}

HWND CIMPTPChatDlg::GetChatPaneWnd() const { return m_TextChat ? m_TextChat->GetSafeHwnd() : nullptr; }

// Looked up by room id on each call and not kept; callers here test the result for null before
// using it.
ChatConnection* CIMPTPChatDlg::GetConnection() { return ConnectionManager::Instance()->GetConnetion(m_RoomId); }

bool CIMPTPChatDlg::IsCurrentRoom() {
  if (m_Plugin == nullptr) return false;
  std::lock_guard<std::recursive_mutex> lock(m_Plugin->m_RoomLock);
  return m_Plugin->m_pCurRoomDlg == this;
}

void CIMPTPChatDlg::Unlist() {
  if (m_Plugin != nullptr) {
    // The test and the reset are made under one lock, so a room that becomes current in between is
    // not wiped out. The lock is let go before the window list is touched.
    std::lock_guard<std::recursive_mutex> lock(m_Plugin->m_RoomLock);
    // Another room may be current by now: it keeps its media.
    if (m_Plugin->m_pCurRoomDlg == this) m_Plugin->m_pCurRoomDlg = nullptr;
  }
  RemoveFromPlugWinList();
  // A pending video request is cleared only when it belongs to this room.
  if (m_Plugin != nullptr && m_Plugin->m_VideoRequestRoom == m_RoomId) m_Plugin->m_VideoRequestRoom = 0;
}

void CIMPTPChatDlg::OnOK() {}  // Enter never closes the room

// Leaves the room at the user's wish. Everything that can stop the exit comes first: the modal
// prompt, the upload question and the test for the host. After Unlist there is no way back, and
// the steps run through to DestroyWindow.
void CIMPTPChatDlg::OnCancel() {
  if (LeaveAfterModal(false)) return;  // the password prompt ends first
  // Asked before anything is undone, so Cancel leaves the room as it was.
  // Only a sent message whose pictures are still going up is lost by
  // leaving; a picture merely placed in the input is not.
  if (m_TextChat && !m_TextChat->m_WaitingUpload.empty()) {
    if (AfxMessageBox("正有图片正在上传中,关闭窗口将中止上传!", MB_OKCANCEL) == IDCANCEL) return;
  }
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  // Read before Unlist, which clears m_pCurRoomDlg; asked afterwards, the answer would be false
  // and the media flag below would stay set.
  const bool current = IsCurrentRoom();
  Unlist();
  m_AVSetDlg.reset();
  if (m_ConfState == 2) {
    m_ConfState = 0;
    if (m_Plugin != nullptr) m_Plugin->m_VideoChatState = 0;
  }
  // A ten-person room is closed through the host, while the other types tell the room connection
  // that the user leaves the conference.
  if (m_RoomType == ROOM_TYPE_TEN) {
    host->CloseRoom(m_RoomId);
  } else {
    if (ChatConnection* connection = GetConnection()) connection->SendExitConf();
    if (m_RoomType == ROOM_TYPE_LARGE && current && m_Plugin != nullptr) m_Plugin->m_bRoomMediaReady = 0;
  }
  ReleaseRoom();
  CCurrentUser::Instance()->RemoveObservers(RoomKey());
  host->ExitRoom(m_RoomId);
  // Must stay the last step: destroying the window leads to PostNcDestroy, which deletes this
  // object, so no member may be used after it.
  DestroyWindow();
}

// Closes the room without the upload question and without telling the host to exit it, unlike
// OnCancel. The exit message goes out for each room type, and the side window is closed along with
// the room.
void CIMPTPChatDlg::OnClose() {
  if (LeaveAfterModal(true)) return;  // the password prompt ends first
  // As in OnCancel, taken before Unlist resets the current room.
  const bool current = IsCurrentRoom();
  Unlist();
  if (m_ConfState == 2 && m_Plugin != nullptr) m_Plugin->m_VideoChatState = 0;
  if (ChatConnection* connection = GetConnection()) connection->SendExitConf();
  ReleaseRoom();
  CCurrentUser::Instance()->RemoveObservers(RoomKey());
  if (m_RoomType == ROOM_TYPE_LARGE && current && m_Plugin != nullptr) m_Plugin->m_bRoomMediaReady = 0;
  // The handle is checked first because the side window may already be gone. SendMessage waits, so
  // that window has dealt with the close before this one is destroyed.
  if (m_SideWnd != nullptr && ::IsWindow(m_SideWnd)) ::SendMessage(m_SideWnd, WM_CLOSE, 0, 0);
  DestroyWindow();
}

// Empties the room while its window still exists. Media stops first, then the lists and panes are
// cleared, and only then are the member records deleted, so no list is left showing a freed
// record. The destructor repeats some of these steps, which then find nothing to do.
void CIMPTPChatDlg::ReleaseRoom() {
  ReleaseRoomMedia();
  UserListClear();
  MicListClear();
  ManagerListClear();
  m_Managers.clear();
  m_TenRoomManagers.clear();
  m_ConfMembers.clear();
  ClearMemberPanes();
  ClearMembers();
  CloseUdpSocket();
}

void CIMPTPChatDlg::BindUdpPort() {
  // Holds the port while the room is open; nothing goes over it.
  if (m_UdpSocket >= 0) return;
  // Close-on-exec keeps programs started from here from inheriting the socket and holding the port
  // after the room is closed.
  m_UdpSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_UdpSocket < 0) return;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(kRoomUdpPort);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  // When the port is taken, for example by another program, the socket is closed again and
  // m_UdpSocket returns to -1; the room goes on without it.
  if (::bind(m_UdpSocket, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) CloseUdpSocket();
}

void CIMPTPChatDlg::CloseUdpSocket() {
  if (m_UdpSocket >= 0) ::close(m_UdpSocket);
  // Resetting to -1 makes a second call harmless; otherwise it could close a descriptor that has
  // since been given to something else.
  m_UdpSocket = -1;
}

void CIMPTPChatDlg::OnDestroy() {
  TalvoDialog::OnDestroy();
  StopBanner();
  // Also covers a window destroyed without passing through OnCancel or OnClose, which unlist it
  // themselves.
  RemoveFromPlugWinList();
}

// The window owns its object, so it has to be created with new, and no one else may delete it once
// the window exists.
void CIMPTPChatDlg::PostNcDestroy() { delete this; }

// ---- members ----

CChatUserInfoEx* CIMPTPChatDlg::FindMember(DWORD uin) {
  // The lock ends with this call, but the pointer lives on only until the record is deleted,
  // replaced or cleared. Callers that read fields therefore take m_MemberLock themselves first.
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  auto it = m_Members.find(uin);
  if (it == m_Members.end()) return nullptr;
  if (it->second == nullptr) {
    // An entry without a record counts as no member and is removed on the way.
    m_Members.erase(it);
    return nullptr;
  }
  return it->second;
}

int CIMPTPChatDlg::GetMemberInfo(DWORD uin, CChatUserInfo** out) {
  CChatUserInfo* info = FindMember(uin);
  // Set to null for an unknown member, so the caller's pointer does not keep an old value.
  if (out != nullptr) *out = info;
  return info != nullptr ? 1 : 0;
}

void CIMPTPChatDlg::GetMemberName(DWORD uin, CString& out) {
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  if (CChatUserInfo* info = FindMember(uin)) {
    out = info->m_Name;
  } else {
    // Someone not in the table is shown by number, so the caller gets a printable name either way.
    out.Format("%d", static_cast<int>(uin));
  }
}

void CIMPTPChatDlg::GetMemberNameFace(DWORD uin, CString& name, WORD& face, WORD& flag) {
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  if (CChatUserInfo* info = FindMember(uin)) {
    name = info->m_Name;
    face = info->m_Face;
    flag = info->m_Flag;
  } else {
    name.Format("%d", static_cast<int>(uin));
    face = 0;
    flag = 0;
  }
}

WORD CIMPTPChatDlg::GetMemberFlags(DWORD uin) {
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  CChatUserInfo* info = FindMember(uin);
  // Returns m_Rank, not m_Flag: the flag word tested by GetMemberFlagBit2 and given out by
  // GetMemberNameFace is a different field.
  return info != nullptr ? info->m_Rank : 0;
}

WORD CIMPTPChatDlg::GetMyMemberFlags() { return GetMemberFlags(m_Self.number); }

bool CIMPTPChatDlg::GetMemberFlagBit2(DWORD uin) {
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  CChatUserInfo* info = FindMember(uin);
  // An m_Flag of 6 has the bit (6 & 4 is 4) and 3 does not (3 & 4 is 0). An unknown member counts
  // as not having it.
  return info != nullptr && (info->m_Flag & 4) != 0;
}

BYTE CIMPTPChatDlg::GetMemberLevel(DWORD uin) {
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  CChatUserInfo* info = FindMember(uin);
  return info != nullptr ? info->m_Level : 0;
}

CCustomFace* CIMPTPChatDlg::GetMemberFace(DWORD uin) {
  CChatUserInfoEx* info = FindMember(uin);
  // The address lies inside the member's record, so it ends with that record and should not be
  // kept.
  return info != nullptr ? &info->m_Avatar : nullptr;
}

// Takes ownership of info, which must come from new.
void CIMPTPChatDlg::AddMember(CChatUserInfoEx* info) {
  if (info == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  CChatUserInfoEx*& slot = m_Members[info->m_Uin];
  // A newer record for the same number replaces the old one, which is freed. Adding the same
  // pointer again must not delete it, hence the comparison; for a new number the slot starts as
  // null, and deleting null does nothing.
  if (slot != info) delete slot;
  slot = info;
}

void CIMPTPChatDlg::DeleteMember(DWORD uin) {
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  auto it = m_Members.find(uin);
  if (it == m_Members.end()) return;
  delete it->second;
  m_Members.erase(it);
}

void CIMPTPChatDlg::ClearMembers() {
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  for (auto& entry : m_Members) delete entry.second;
  m_Members.clear();
}

size_t CIMPTPChatDlg::MemberCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  return m_Members.size();
}

void CIMPTPChatDlg::CountMembers() {
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  // Counts the records whose m_Status is 0 into a local and stores the total at the end. Adding or
  // deleting a member does not update m_OnlineCount, so this has to run again before the titles
  // are refreshed.
  DWORD online = 0;
  for (auto& entry : m_Members)
    if (entry.second != nullptr && entry.second->m_Status == 0) ++online;
  m_OnlineCount = online;
}

void CIMPTPChatDlg::UpdateUserListTitle() {
  // The row counts are brought up to date first, because both the title and the tab captions are
  // made from them.
  SyncPaneRowCounts();
  char counts[64];
  if (m_RoomType == ROOM_TYPE_LARGE) {
    // Managers have their own list, so their rows are taken off: 12 online with 3 manager rows in
    // a room of 200 gives "(9/200) ". The subtraction is signed because the rows can outnumber the
    // online count; 2 less 3 is then shown as 0.
    const long online = static_cast<long>(m_OnlineCount) - m_ManagerRows;
    std::snprintf(counts, sizeof counts, "(%d/%d) ", static_cast<int>(online < 0 ? 0 : online),
                  static_cast<int>(m_RoomSize));
    char tab[64];
    std::snprintf(tab, sizeof tab, "用户(%d/%d)", m_UserRows, static_cast<int>(m_RoomSize));
    if (CWnd* users = ListTabButton(IDC_ROOM_USERTAB)) users->SetWindowText(tab);
    UpdateManagerListTitle();
  } else {
    std::snprintf(counts, sizeof counts, "(%d/%d) ", static_cast<int>(m_OnlineCount), static_cast<int>(m_RoomSize));
  }
  m_UserListTitle = BuildUserListTitle(counts);
  ShowUserListTitle();
}

void CIMPTPChatDlg::UpdateManagerListTitle() {
  // Synced here too, since OnInitDialog calls this method without going through
  // UpdateUserListTitle.
  SyncPaneRowCounts();
  char tab[32];
  std::snprintf(tab, sizeof tab, "管理(%d)", m_ManagerRows);
  if (CWnd* managers = ListTabButton(IDC_ROOM_MANAGERTAB)) managers->SetWindowText(tab);
}

bool CIMPTPChatDlg::RequestAvatar(DWORD uin, const char* fileName) {
  // The loader is told the room type as 1 for large, 2 for ten-person and 3 for the rest.
  const int kind = m_RoomType == ROOM_TYPE_LARGE ? 1 : m_RoomType == ROOM_TYPE_TEN ? 2 : 3;
  return m_AvatarLoader->AddTaskReq(uin, m_RoomId, kind, fileName, GetSafeHwnd(), 0, 0);
}

LRESULT CIMPTPChatDlg::OnAvatarReady(WPARAM wParam, LPARAM lParam) {
  // wParam holds the member's number; an lParam other than 1 is ignored.
  if (lParam != 1) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  // The member is looked up again because he may have left since the request. The lock is held
  // during the load, so the record cannot be deleted in the middle of it.
  if (CChatUserInfoEx* info = FindMember(static_cast<DWORD>(wParam))) info->m_Avatar.LoadCustomVisagio();
  return 0;
}

void CIMPTPChatDlg::AddChatSystemLine(const CString& text) {
  if (m_TextChat) m_TextChat->AddSystemLine(text, TRUE);
}

}  // namespace IMPTPChat
