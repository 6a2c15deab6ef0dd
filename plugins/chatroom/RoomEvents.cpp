// The room window's handlers of the host's room events: members and
// visitors, managers, the room's information, result codes and room text.
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ChatRoomCodes.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/RoomMembers.h"
#include "plugins/chatroom/TextChatDlg.h"

namespace IMPTPChat {

namespace {

constexpr const char* kBrand = "Xolva";
// Same number as conference::IDC_ROOM_AUTOMIC in RoomConference.h; the two must change together.
constexpr UINT IDC_ROOM_AUTOMIC_BUTTON = 2038;
// Posted with a member's uin in lParam when he joins a ten-person room, and with 0 after a
// reconnect.
constexpr UINT WM_ROOM_MICREFRESH = 1639;
// The video adjust bar's request timers and the buttons they guard.
constexpr UINT kMicRequestTimer = 1;
constexpr UINT kVideoChatTimer = 2;
constexpr UINT IDC_VIDEOBAR_TAKEMIC = 235;
constexpr UINT IDC_VIDEOBAR_JOIN = 283;
// A title shows long room names cut to this many bytes.
constexpr int kLongRoomName = 51;
// Far below the limit that triggers the cut: a 50-byte name stays whole, while a 51-byte one
// shrinks to at most 20 bytes plus "...".
constexpr size_t kShortRoomName = 20;

bool IsManagerRank(WORD rank) { return (rank & (RANK_MANAGER | RANK_OWNER)) != 0; }

CString Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 1023 bytes is cut off. The format attribute lets the compiler check literal formats,
// so callers pass GetString() and cast each uin to match its specifier.
CString Fmt(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return CString(buffer);
}

}  // namespace

// ---- members ----

CChatUserInfoEx* CIMPTPChatDlg::CreateMemberRecord(const MemberEntry& e, WORD mode, BYTE mic, BYTE vip) {
  // Mode, mic and vip are separate arguments because OnAddTenRoomUser supplies fixed values
  // instead of those in the event. Every caller here holds m_MemberLock, and has found no record
  // for this uin, before coming in.
  auto* info = new CChatUserInfoEx(e.uin, e.name.GetString(), e.level, e.face, e.flag, mode, e.rank, e.status, e.money,
                                   mic, vip, e.richOrder, e.customFace);
  // The custom face directory is chosen by our own number, not the member's, and must be set
  // before the load below looks for the file. A custom face that fails to load is requested from
  // its owner's uin.
  info->m_Avatar.SetCustomDir(m_Self.number);
  if (info->m_Avatar.IsCustomVisagio() && !info->m_Avatar.LoadCustomVisagio())
    RequestAvatar(e.uin, info->m_Avatar.GetCustomFaceFileName().c_str());
  AddMember(info);
  return info;
}

// Stores the new face number and requests the picture only when the update reports its file
// missing. Callers hold m_MemberLock, since info points into the member records.
void CIMPTPChatDlg::RefreshMemberAvatar(CChatUserInfoEx* info, WORD customFace) {
  info->m_CustomFace = customFace;
  if (info->m_Avatar.UpdateCustomFace(Customface(customFace)) == CCustomFace::kFaceMissing)
    RequestAvatar(info->m_Uin, info->m_Avatar.GetCustomFaceFileName().c_str());
}

// Runs after the record has changed, so the count sees the new state. Callers that still have list
// rows to change pass withTitle false and update the title themselves afterwards.
void CIMPTPChatDlg::RefreshAfterMemberEvent(DWORD uin, bool withTitle) {
  CountMembers();
  if (uin == m_Self.number) UpdateRightsButtons(uin);
  if (withTitle) UpdateUserListTitle();
}

void CIMPTPChatDlg::OnRoomList(const MemberEntry& e) {
  {
    // The inner block ends the lock before the counting and microphone steps below. The mutex is
    // recursive, so the same thread may take it again inside the block.
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    if (CChatUserInfoEx* info = FindMember(e.uin)) {
      // A member listed again keeps his name and face.
      info->m_Rank = e.rank;
      info->m_Level = e.level;
      info->m_Received = e.received;
      RefreshMemberAvatar(info, e.customFace);
      if (IsManagerRank(info->m_Rank)) {
        ManagerListUpdate(e.uin);
      } else {
        UserListUpdate(e.uin);
      }
    } else {
      CreateMemberRecord(e, e.mode, e.mic, e.vip);
      // In a large room a manager gets a row in both lists; in other rooms a new member from this
      // event goes to the user list only.
      if (m_RoomType == ROOM_TYPE_LARGE && IsManagerRank(e.rank)) ManagerListAppend(e.uin);
      UserListInsert(e.uin);
    }
  }
  RefreshAfterMemberEvent(e.uin, true);
  // Mode 2 means the member is in the conference. This has to follow the block above, which makes
  // sure that a record for the uin exists.
  if (e.mode == 2) SetMemberMicState(e.uin, 2, 1, 0, 0);
}

// A returning visitor has his whole record overwritten, mode and microphone included, unlike
// OnRoomList, which keeps the name and face. The list rows are then rebuilt from the rank in the
// event.
void CIMPTPChatDlg::OnVisitorEnter(const MemberEntry& e) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    if (CChatUserInfoEx* info = FindMember(e.uin)) {
      info->m_Name = e.name;
      info->m_Status = e.status;
      info->m_Face = e.face;
      info->m_Rank = e.rank;
      info->m_Flag = e.flag;
      info->m_Mode = e.mode;
      info->m_Money = e.money;
      info->m_Level = e.level;
      info->m_Received = e.received;
      info->m_Mic = e.mic;
      info->m_Vip = e.vip;
      RefreshMemberAvatar(info, e.customFace);
    } else {
      CreateMemberRecord(e, e.mode, e.mic, e.vip);
    }
  }
  RefreshAfterMemberEvent(e.uin, false);
  if (e.mode == 2) SetMemberMicState(e.uin, 2, 1, 0, 0);

  const bool manager = IsManagerRank(e.rank);
  // Large rooms show a manager in both lists. Other rooms keep each person in one list, so adding
  // to one also deletes from the other; a manager who comes back as an ordinary visitor therefore
  // moves over instead of appearing twice.
  if (m_RoomType == ROOM_TYPE_LARGE) {
    if (manager) ManagerListInsert(e.uin);
    UserListInsert(e.uin);
  } else if (manager) {
    ManagerListInsert(e.uin);
    UserListDelete(e.uin);
  } else {
    UserListAppend(e.uin);
    ManagerListDelete(e.uin);
  }
  UpdateUserListTitle();

  // Our own entry updates the lists but prints no welcome.
  if (e.uin == m_Self.number) return;
  SystemLine(Fmt("游客%s(%d)进入此%s，欢迎房间外人士来参观", e.name.GetString(), static_cast<int>(e.uin), kBrand),
             false);
  if (e.level != 0 || e.richOrder != 0)
    FlaggedLine(Fmt("%s(%lu)进入房间", e.name.GetString(), static_cast<unsigned long>(e.uin)), e.level,
                e.richOrder);
}

// Shared end of a membership. lineFormat must take the name as %s and then the uin as %d, since
// the compiler cannot check it here; null prints nothing. largeRoomRows also clears the microphone
// and manager rows, but only in a large room.
void CIMPTPChatDlg::MemberLeaves(DWORD uin, const char* lineFormat, bool largeRoomRows) {
  CString name;
  bool known = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    if (CChatUserInfoEx* info = FindMember(uin)) {
      known = true;
      // The name is copied because DeleteMember comes before its last use in ChatPaneRemoveTarget.
      // An unknown uin such as 12345 uses "12345" as its name.
      name = info->m_Name;
    } else {
      name.Format("%d", static_cast<int>(uin));
    }
  }
  // An unknown uin has no media, line or record to handle, but the calls after this block still
  // remove any rows left for it.
  if (known) {
    RemoveMemberMedia(uin);
    if (lineFormat != nullptr) SystemLine(Fmt(lineFormat, name.GetString(), static_cast<int>(uin)), false);
    DeleteMember(uin);
  }
  ChatPaneRemoveTarget(uin, name);
  UserListDelete(uin);
  if (largeRoomRows && m_RoomType == ROOM_TYPE_LARGE) {
    MicListDelete(uin);
    ManagerListDelete(uin);
  }
  RefreshAfterMemberEvent(uin, true);
}

void CIMPTPChatDlg::OnVisitorOut(DWORD uin) { MemberLeaves(uin, "游客%s(%d)离开了此房间", true); }

void CIMPTPChatDlg::OnDeleteTenRoomUser(DWORD uin) { MemberLeaves(uin, "[%s(%d)]离开了", false); }

// Updates the record in place and treats status 1 as going offline. Unlike MemberLeaves, going
// offline keeps the record and the list row.
void CIMPTPChatDlg::OnStatusChange(const MemberEntry& e) {
  CString name;
  bool known = false;
  bool wasInConference = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    if (CChatUserInfoEx* info = FindMember(e.uin)) {
      known = true;
      // The event carries no mode or microphone: those stay.
      info->m_Name = e.name;
      info->m_Status = e.status;
      info->m_Face = e.face;
      info->m_Rank = e.rank;
      info->m_Flag = e.flag;
      info->m_Money = e.money;
      info->m_Level = e.level;
      info->m_Received = e.received;
      info->m_Vip = e.vip;
      RefreshMemberAvatar(info, e.customFace);
      name = info->m_Name;
      // Remembered here because the offline branch sets the mode to 0, and the line about a lost
      // connection is only for someone who was in the conference.
      wasInConference = info->m_Mode == 2;
    }
  }
  CountMembers();
  if (e.status == 1) {
    if (known) {
      ChatPaneRemoveTarget(e.uin, name);
      if (wasInConference && m_ConfState == 2) SystemLine(Fmt("用户%s断开连接或离线", name.GetString()), false);
      // The lock was released in between, so the record is looked up again rather than reusing the
      // earlier pointer.
      std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
      if (CChatUserInfoEx* info = FindMember(e.uin)) info->m_Mode = 0;
    }
    RemoveMemberMedia(e.uin);
  }
  if (m_RoomType == ROOM_TYPE_LARGE && IsManagerRank(e.rank)) {
    ManagerListUpdate(e.uin);
  } else {
    UserListUpdate(e.uin);
  }
  UpdateUserListTitle();
}

// Everyone added by this event is in the conference, so a new record starts with mode 2 and with
// microphone and vip 0, whatever the entry holds.
void CIMPTPChatDlg::OnAddTenRoomUser(const MemberEntry& e) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    // A uin already in the map keeps the record it has.
    if (FindMember(e.uin) == nullptr) CreateMemberRecord(e, 2, 0, 0);
  }
  RefreshAfterMemberEvent(e.uin, false);
  UserListInsert(e.uin);
  UpdateUserListTitle();
  SetMemberMicState(e.uin, 2, 1, 0, 0);
  if (e.uin != m_Self.number) {
    // Until OnLoginTenRoomSuccess has set m_LoggedIn, an arrival is only recorded and listed: no
    // peer connection is opened and no line is printed.
    if (m_LoggedIn) {
      ConnectPeer(e.uin, 1);
      PostMessage(WM_ROOM_MICREFRESH, 0, static_cast<LPARAM>(e.uin));
      SystemLine(Fmt("[%s(%d)]进入此房间,大家鼓掌欢迎", e.name.GetString(), static_cast<int>(e.uin)), false);
    }
  } else {
    SystemLine(Fmt("你进入了此十人视频%s,请遵守本房间的秩序", kBrand), false);
  }
}

void CIMPTPChatDlg::OnKickOutNoti(DWORD target, DWORD source, BYTE action) {
  // Action 0 is kicked out, 1 is pushed out by someone else and 3 is a trial listener asked to
  // leave. Any other value leaves the verb empty.
  const char* verb = action == 0 ? "踢出" : action == 1 ? "挤出" : action == 3 ? "请出" : "";
  CString targetName, sourceName;
  // Both names are read now because MemberLeaves below deletes the target's record.
  GetMemberName(target, targetName);
  GetMemberName(source, sourceName);
  CString text;
  if (action == 3) {
    text = Fmt("试听用户%s(%d)被%s了本房间!", targetName.GetString(), static_cast<int>(target), verb);
  } else if (GetMyMemberFlags() < 3) {
    // Ordinary members are not told who did it.
    text = Fmt("用户%s(%d)被%s了本房间!", targetName.GetString(), static_cast<int>(target), verb);
  } else {
    text = Fmt("用户%s(%d)被%s(%d)%s了本房间!", targetName.GetString(), static_cast<int>(target),
                  sourceName.GetString(), static_cast<int>(source), verb);
  }
  SystemLine(text, true);
  // The null format suppresses a second line, since the removal has just been announced.
  MemberLeaves(target, nullptr, true);
}

// Keeps the manager set, the member's rank and the two lists in step under one lock. The set
// changes even when the uin has no record. Ranks from RANK_OWNER upwards are left alone, so an
// owner is neither promoted nor demoted; a removed manager drops to rank 1.
void CIMPTPChatDlg::OnBigRoomManagerChange(DWORD uin, BYTE add) {
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  CChatUserInfoEx* info = FindMember(uin);
  if (add == 0) {
    m_Managers.erase(uin);
    ManagerListDelete(uin);
    if (info != nullptr && info->m_Rank < RANK_OWNER) info->m_Rank = 1;
    UserListUpdate(uin);
  } else {
    m_Managers.insert(uin);
    if (info != nullptr && info->m_Rank < RANK_OWNER) info->m_Rank = RANK_MANAGER;
    UserListDelete(uin);
    ManagerListInsert(uin);
  }
}

// Same rank rules as OnBigRoomManagerChange but with its own set. Here the row stays in the user
// list and is refreshed, together with the member's slot.
void CIMPTPChatDlg::OnTenRoomManagerChange(DWORD uin, BYTE add) {
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  CChatUserInfoEx* info = FindMember(uin);
  if (add == 0) {
    m_TenRoomManagers.erase(uin);
    if (info != nullptr && info->m_Rank < RANK_OWNER) info->m_Rank = 1;
  } else {
    m_TenRoomManagers.insert(uin);
    if (info != nullptr && info->m_Rank < RANK_OWNER) info->m_Rank = RANK_MANAGER;
  }
  UserListUpdate(uin);
  RefreshSlotUser(uin);
}

void CIMPTPChatDlg::OnRemoveBlacklist(DWORD uin) {
  // A uin of 0 stands for the whole list.
  if (uin == 0) {
    m_Blacklist.clear();
  } else {
    m_Blacklist.erase(uin);
  }
}

// ---- room state ----

CString RoomWindowTitle(const CString& roomName, DWORD roomId) {
  std::string title = roomName.GetString();
  // A long name keeps its first bytes, never half of a double-byte character.
  if (static_cast<int>(title.size()) >= kLongRoomName) title = CutGbk(title, kShortRoomName) + "...";
  return Fmt("%s(房间号:%d)", title.c_str(), static_cast<int>(roomId));
}

void CIMPTPChatDlg::OnRoomInfo(const RoomInfoValues& info) {
  m_RoomName = info.name;
  m_RoomSize = info.roomSize;
  m_MaxConfUser = info.maxConfUser;
  if (m_RoomType == ROOM_TYPE_LARGE) {
    // m_AutoMic follows the server only when the button exists, so the flag and the caption change
    // together.
    if (CWnd* autoMic = GetDlgItem(IDC_ROOM_AUTOMIC_BUTTON)) {
      autoMic->SetWindowText(info.autoMic ? "暂停自动排麦" : "开启自动排麦");
      m_AutoMic = info.autoMic;
    }
  }
  SetWindowText(RoomWindowTitle(info.name, m_RoomId));
  UpdateUserListTitle();
  SetBannerText(info.description);
  // Only the top 30 pixels of the client area are repainted, not the whole window.
  CRect top;
  GetClientRect(&top);
  top.bottom = top.top + 30;
  InvalidateRect(&top);
}

void CIMPTPChatDlg::OnChangeRoomSize(WORD roomSize, WORD roomType) {
  // Printed before m_RoomSize is overwritten, because the line quotes both the old and the new
  // size.
  SystemLine(Fmt("注意,本房间的最大容量由原来的%d人更改为现在的%d人!祝大家在本房间有个愉快的一天!",
                    static_cast<int>(m_RoomSize), static_cast<int>(roomSize)),
             true);
  m_RoomSize = roomSize;
  UpdateUserListTitle();
  // The new type is not stored. The window keeps working as the type it was opened with, so the
  // user is asked to close and reopen it.
  if (roomType != m_RoomType)
    SystemLine("请注意,由于本房间的类型发生了改变,为了请使用正常,请关闭此房间,重新打开,谢谢!", true);
}

void CIMPTPChatDlg::OnRoomNotify(const CString& text) { SystemLine(text, true); }

void CIMPTPChatDlg::OnTenRoomOpen(DWORD uin) {
  SystemLine(uin == m_Self.number ? CString("房间被你打开了!") : Fmt("房间被%d打开了!", static_cast<int>(uin)),
             true);
}

void CIMPTPChatDlg::OnTenRoomClose(DWORD uin) {
  SystemLine(uin == m_Self.number ? CString("房间被你关闭了!") : Fmt("房间被%d关闭了!", static_cast<int>(uin)),
             true);
}

void CIMPTPChatDlg::OnLoginSuccess() {
  if (m_RoomType != ROOM_TYPE_TEN) return;
  OnLoginTenRoomSuccess();
}

void CIMPTPChatDlg::OnLoginTenRoomSuccess() {
  // From here on OnAddTenRoomUser connects to new arrivals and announces them.
  m_LoggedIn = true;
  SetMemberMicState(m_Self.number, 2, 1, 0, 0);
}

// Progress of entering the room, shown step by step. Unknown codes are ignored, whereas
// RoomMsgText turns them into a general error.
void CIMPTPChatDlg::OnLogonRoomMsg(WORD result) {
  const char* text = nullptr;
  switch (result) {
    case 1289: text = "正在获取房数据"; break;
    case 1290: text = "获取房间相关信息成功"; break;
    case 1291: text = "收到房间在线人"; break;
    case 1292: text = "收到房间管理员列表"; break;
    case 1293: text = "收到麦列表"; break;
    case 1294: text = "收到黑名单列表"; break;
    case 1295: text = "收到房间信息"; break;
    default: break;
  }
  if (text != nullptr) NoticeLine(text);
}

// Only picks the text; the actions belonging to a code are in OnRoomMsg. An empty result means no
// line: 4104 and 4105 open the password prompt instead, and 4117 in a large room only changes the
// microphone state.
CString CIMPTPChatDlg::RoomMsgText(WORD result) const {
  const bool large = m_RoomType == ROOM_TYPE_LARGE;
  switch (result) {
    case 1: return "黑名单操作成功";
    case CHAT_MSG_CONNECTION_LOST: return Fmt("你与此%s失去联系,正在试图连接中...", kBrand);
    case 4096: return "您没有权限";
    case 4097:
      // A nonzero conference limit means the conference is really full. With a limit of 0, a large
      // room is told that it has no video until it is upgraded.
      if (m_MaxConfUser != 0) return "公屏已满";
      return large ? "此房间不是视频房间，升级后才可以使用视频功能" : "视聊房间已满员";
    case 4098: return large ? "你不在公屏中" : "你不在视聊中";
    case 4099: return large ? "你已在公屏中" : "你已在视聊中";
    case 4100: return "你已有麦克";
    case 4101: return "你没有麦克";
    case 4102: return "没有多余麦克";
    case 4103: return "视聊房间是关闭的";
    case 4104:
    case 4105: return "";
    case 4106: return "错误旧密码";
    case 4107: return "此用户已是成员";
    case 4108: return "此用户不是成员";
    case 4109: return "房间已经是打开的";
    case 4110: return "房间已经是关闭的";
    case 4111: return "房间已经是冻结的";
    case 4112: return "房间已经是非冻结的";
    case 4113: return "你不是在线，无法进行本操作";
    case 4114: return "房间已经是打开着";
    case 4115: return "房间已经是关闭着";
    case 4117: return large ? "" : "你已在麦序中!";
    case 4118: return "麦序已满!";
    case 4352: return large ? "对方不在公屏" : "对方不在视聊";
    case 4353: return large ? "对方已在公屏" : "对方已在视聊";
    case 4354: return "对方已有麦克";
    case 4355: return "对方没有麦克";
    case 4356: return "对方已是成员";
    case 4357: return "对方不是成员";
    case 4358: return "对方已是管理员";
    case 4359: return "对方不是管理员";
    case 4361: return "对方已在黑名单";
    case 4362: return "对方不在黑名单列表中";
    case 4363: return "对方不在麦序中!";
    case 4365: return "对方不在房间";
    case 4608: return "超过成员个数限制，无法添加成员";
    case 4609: return "超过管理员个数限制，无法再加管理员";
    case 4610: return "超过当天重要消息最大条数限制";
    case 4611: return "超过当天发送图片最大条数限制";
    case 4612: return "黑名单数量超过最大数";
    default: return "网络延时,操作错误";
  }
}

void CIMPTPChatDlg::OnRoomMsg(WORD result) {
  // The lists are emptied before the line saying why.
  if (result == CHAT_MSG_CONNECTION_LOST) ResetRoomState();
  const CString text = RoomMsgText(result);
  if (!text.IsEmpty()) NoticeLine(text);
  switch (result) {
    case 4102:
      // The server has answered, so the pending take request ends: its timer and button are
      // released, and a large room also resets its microphone state.
      EndVideoBarRequest(kMicRequestTimer, IDC_VIDEOBAR_TAKEMIC);
      if (m_RoomType == ROOM_TYPE_LARGE) SetMicState(0, -1);
      break;
    case 4104:
    case 4105:
      // The join request is closed before the password is asked for, since AskPasswordAndJoin
      // starts a new attempt.
      EndVideoBarRequest(kVideoChatTimer, IDC_VIDEOBAR_JOIN);
      AskPasswordAndJoin();
      break;
    case 4117:
      if (m_RoomType == ROOM_TYPE_LARGE) SetMicState(1, -1);
      break;
    case 4611:
      ChatPaneClearInput();
      break;
    default:
      break;
  }
}

// Empties what the lost connection had filled in: members, managers, counters, chat and media.
// OnReconnectRoom later rebuilds the media and requests the lists again.
void CIMPTPChatDlg::ResetRoomState() {
  ClearMembers();
  m_TenRoomManagers.clear();
  m_Managers.clear();
  m_ConfMembers.clear();
  m_RoomSize = 0;
  m_OnlineCount = 0;
  UpdateUserListTitle();
  UserListClear();
  if (m_TextChat && m_TextChat->GetSafeHwnd()) m_TextChat->ResetChat();
  ResetVideoBarButtons();
  ReleaseRoom();
  // Only an active state, 2, falls back to 0; other values stay as they are.
  if (m_ConfState == 2) m_ConfState = 0;
  // This state lives in the plug-in, not in the window, so it needs its own reset, and only from 2
  // or 3.
  if (m_Plugin != nullptr && (m_Plugin->m_VideoChatState == 2 || m_Plugin->m_VideoChatState == 3))
    m_Plugin->m_VideoChatState = 0;
  ClearSlotWindows();
}

void CIMPTPChatDlg::OnAVServerConnect(const CString& name) {
  if (!name.IsEmpty()) NoticeLine(Fmt("连接到%s", name.GetString()));
}

// Counterpart of ResetRoomState. A large room binds its UDP port before creating its media; other
// rooms restart their own media and post a refresh with uin 0.
void CIMPTPChatDlg::OnReconnectRoom() {
  if (m_RoomType == ROOM_TYPE_LARGE) {
    BindUdpPort();
    CreateRoomMedia();
  } else {
    StartOwnMedia(0, 0);
    PostMessage(WM_ROOM_MICREFRESH, 0, 0);
  }
  // The visitors and the microphone queue are requested anew because the reset emptied the lists.
  // Without a connection this step is skipped.
  if (ChatConnection* connection = GetConnection()) {
    connection->RequestRoomVisitor(m_RoomId);
    connection->RequestRoomCFwaitList(m_RoomId);
  }
  if (m_TextChat && m_TextChat->GetSafeHwnd() && m_TextChat->m_btnSend.GetSafeHwnd())
    m_TextChat->m_btnSend.EnableWindow(TRUE);
}

// ---- room text ----

void CIMPTPChatDlg::OnRcvText(const CString& text, DWORD source, BYTE type, DWORD target, DWORD time,
                              DWORD sourceRoom, const CString& senderNickname) {
  if (!m_TextChat || !m_TextChat->GetSafeHwnd()) return;
  // The 32-bit time is read as signed before widening, so 0xFFFFFFFF becomes -1 rather than
  // 4294967295.
  const int64_t when = static_cast<int64_t>(static_cast<int32_t>(time));
  // Types 2 and 9 are shown as they come and return before the prefix check, so their text needs
  // no "$CHAT$".
  if (type == 2) {
    m_TextChat->AddPublishedLine(text, source, when);
    return;
  }
  if (type == 9) {
    m_TextChat->AddTimedLine(text, when);
    return;
  }
  CString name;
  GetMemberName(source, name);
  // A sender in another room need not be a member here, so the nickname sent with the line
  // replaces the one looked up.
  if (sourceRoom != 0 && !senderNickname.IsEmpty()) name = senderNickname;
  static const char kPrefix[] = "$CHAT$";
  // sizeof counts the closing zero, so minus 1 gives the 6 visible characters: "$CHAT$hello"
  // passes and is shown as "hello". Text shorter than the prefix fails the comparison and is
  // dropped.
  const std::string wire = text.GetString();
  // Room text always comes with its prefix; anything else is not shown.
  if (wire.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return;
  m_TextChat->ShowRoomText(source, target, name, CString(wire.substr(sizeof kPrefix - 1).c_str()), when, sourceRoom);
}

void CIMPTPChatDlg::OnSendScreenResult(int code, const CString& url) { ChatPaneSendResult(code, url); }

void CIMPTPChatDlg::FlashOnce() { FlashWindow(TRUE); }

// ---- lines and the chat pane ----

void CIMPTPChatDlg::SystemLine(const CString& text, bool forced) {
  // The chat pane may be absent or have no window yet; this and the helpers below then do nothing,
  // so event handlers can call them at any time.
  if (m_TextChat && m_TextChat->GetSafeHwnd()) m_TextChat->AddSystemLine(text, forced ? TRUE : FALSE);
}

void CIMPTPChatDlg::NoticeLine(const CString& text) {
  // Notices go to the public log, stamped with the local current time, as the result codes bring
  // no time of their own.
  if (m_TextChat && m_TextChat->GetSafeHwnd())
    PostNoticeLine(text, &m_TextChat->m_PublicLog, static_cast<int64_t>(std::time(nullptr)));
}

void CIMPTPChatDlg::FlaggedLine(const CString& text, BYTE level, BYTE richOrder) {
  if (m_TextChat && m_TextChat->GetSafeHwnd()) m_TextChat->AddFlaggedLine(text, level, richOrder);
}

void CIMPTPChatDlg::ChatPaneRemoveTarget(DWORD uin, const CString& name) {
  if (m_TextChat && m_TextChat->GetSafeHwnd()) m_TextChat->UpdateRecentTarget(uin, name, false);
}

void CIMPTPChatDlg::ChatPaneClearInput() {
  if (m_TextChat && m_TextChat->GetSafeHwnd()) m_TextChat->ClearInput();
}

}  // namespace IMPTPChat
