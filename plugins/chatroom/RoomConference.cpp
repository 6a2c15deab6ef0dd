// The room window's conference and microphone control: the requests to
// enter or leave the conference and to take or give up a microphone, the
// server's answers and manager actions about them, the large room's
// microphone buttons and queue, the automatic queue, the room password
// prompt, and the video adjust bar's side of it all. UI thread.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/chatroom/ChatConnection.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/MicListFrame.h"
#include "plugins/chatroom/PersonManaDlg.h"
#include "plugins/chatroom/RoomConference.h"
#include "plugins/chatroom/RoomMediaMessages.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/VideoAdjust.h"

namespace IMPTPChat {

using namespace conference;

namespace {

constexpr const char* kBrand = "Xolva";
constexpr const char* kNoVideoSeats = "此房间不是视频房间，升级后才可以使用视频功能";

// How a leave asked for while the password prompt is open goes on once the
// prompt has ended.
enum PendingLeave : int { kLeaveNone = 0, kLeaveCancel = 1, kLeaveClose = 2 };

CAVIODevManager& Devices() { return CAVIODevManager::getInstance(); }

// Blocks the calling thread; on the UI thread no message is handled meanwhile.
void Pause(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Either bit is enough.
bool IsManagerRank(WORD rank) { return (rank & (RANK_MANAGER | RANK_OWNER)) != 0; }

// The attribute lets the compiler check the arguments against a literal format. Where a call
// chooses between two formats, both must take the same arguments.
CString Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
CString Fmt(const char* format, ...) {
  // Longer text is cut to 1023 bytes plus the terminator, so a long name shortens the line but
  // cannot overrun the buffer.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return CString(buffer);
}

}  // namespace

// ---- the window's messages, buttons and timers ----

void CIMPTPChatDlg::InstallConferenceHandlers() {
  OnMessage(WM_ROOM_CONFBUTTON, [this](WPARAM wParam, LPARAM) -> LRESULT {
    OnConferenceButton(wParam);
    return 0;
  });
  OnMessage(WM_ROOM_VIDEOCHAT, [this](WPARAM wParam, LPARAM) -> LRESULT {
    OnConferenceRequest(wParam);
    return 0;
  });
  OnMessage(WM_ROOM_TAKEMIC, [this](WPARAM wParam, LPARAM) -> LRESULT {
    OnSpeakRequest(wParam);
    return 0;
  });
  OnMessage(WM_ROOM_MICREQUEST, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
    OnSlotMicRequest(static_cast<int>(wParam), lParam);
    return 0;
  });
  // This handler sees every timer of the window, so ids it does not know must be passed on to
  // OnTimer or they would be lost.
  OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) -> LRESULT {
    if (id == TIMER_ROOM_TAKEMIC) {
      // The take request went unanswered: every slot can be asked for again.
      KillTimer(TIMER_ROOM_TAKEMIC);
      for (int i = 0; i < m_SlotCount; ++i) {
        if (CVideoPanel* panel = SlotPanel(i)) {
          panel->SetButtonState(0);
          panel->EnableToolButton(true);
          panel->Invalidate();
        }
      }
    } else if (id == TIMER_ROOM_LEAVEMIC) {
      // A window timer repeats until it is killed, so one tick ends it.
      KillTimer(TIMER_ROOM_LEAVEMIC);
    } else {
      OnTimer(id);
    }
    return 0;
  });
  OnCommand(IDC_ROOM_TAKEMIC, [this] {
    // lParam 1 asks and 0 gives up, for slot 0. Posting lets the button's own handler finish
    // first.
    PostMessage(WM_ROOM_MICREQUEST, 0, m_MicState == 0 ? 1 : 0);
    // Until the answer comes (or the next microphone state) no second request.
    for (UINT id : {IDC_ROOM_TAKEMIC, IDC_ROOM_GIVEUPMIC})
      if (CWnd* button = GetDlgItem(id)) button->EnableWindow(FALSE);
  });
  // Giving up the microphone and leaving the queue are the same request, which ends in
  // SendExitConf.
  for (UINT id : {IDC_ROOM_GIVEUPMIC, IDC_ROOM_LEAVEQUEUE})
    OnCommand(id, [this] { PostMessage(WM_ROOM_MICREQUEST, 0, 0); });
  OnCommand(IDC_ROOM_AUTOMIC, [this] { OnAutoMicButton(); });
  // Reads m_SelectedUin when the command arrives, so it concerns the member selected at that
  // moment.
  OnCommand(ID_ROOM_ADJUSTWAIT, [this] { AdjustWaitPosition(m_SelectedUin); });
}

// The bar's room type, id and window are filled in before Create, so they are in place while its
// dialog starts up. If Create fails the object stays, but VideoBar() reports it as absent.
void CIMPTPChatDlg::CreateVideoBar() {
  m_VideoAdjust = std::make_unique<CVideoAdjust>();
  m_VideoAdjust->m_RoomType = m_RoomType;
  m_VideoAdjust->m_dwRoomId = m_RoomId;
  m_VideoAdjust->m_hRoomWnd = GetSafeHwnd();
  if (!m_VideoAdjust->Create(this)) return;
  // Only a ten room with side pane 1 open shows the bar; elsewhere it exists hidden and still
  // takes messages.
  const bool shown = m_RoomType == ROOM_TYPE_TEN && m_SidePane == 1;
  m_VideoAdjust->ShowWindow(shown ? SW_SHOW : SW_HIDE);
  // Group management belongs to other room kinds.
  if (m_RoomType == ROOM_TYPE_TEN)
    if (CWnd* group = m_VideoAdjust->GetDlgItem(IDC_ADJUST_GROUPMANAGE)) group->EnableWindow(FALSE);
}

// Null unless the bar has a live window. The members that touch the bar go through this and do
// nothing on null.
CVideoAdjust* CIMPTPChatDlg::VideoBar() {
  return m_VideoAdjust && m_VideoAdjust->GetSafeHwnd() ? m_VideoAdjust.get() : nullptr;
}

void CIMPTPChatDlg::PostToVideoBar(UINT message, WPARAM wParam) {
  if (CVideoAdjust* bar = VideoBar()) bar->PostMessage(message, wParam, 0);
}

// Guards a join request: the button is disabled and a timer started on the bar, whose ticks go to
// the bar's window and not to the room's.
void CIMPTPChatDlg::StartVideoBarJoinRequest() {
  CVideoAdjust* bar = VideoBar();
  if (bar == nullptr) return;
  bar->SetTimer(TIMER_ADJUST_VIDEOCHAT, kAdjustGuardMs, nullptr);
  if (CWnd* join = bar->GetDlgItem(IDC_ADJUST_VIDEOCHAT)) join->EnableWindow(FALSE);
}

// The counterpart of a guarded request. The caller names the timer and button that belong
// together, since the guard stops one and enables the other.
void CIMPTPChatDlg::EndVideoBarRequest(UINT timerId, UINT buttonId) {
  CVideoAdjust* bar = VideoBar();
  if (bar == nullptr) return;
  bar->KillTimer(timerId);
  if (CWnd* button = bar->GetDlgItem(static_cast<int>(buttonId))) button->EnableWindow(TRUE);
}

void CIMPTPChatDlg::ResetVideoBarButtons() {
  if (CVideoAdjust* bar = VideoBar()) bar->ResetVideoChatButtons();
}

// The numbers flip on the way: button value 0 is posted as request 1, join, and 1 as request 0,
// leave. Other values are ignored.
void CIMPTPChatDlg::OnConferenceButton(WPARAM wParam) {
  if (wParam == 0) {
    m_ConfState = 2;
    PostMessage(WM_ROOM_VIDEOCHAT, 1, 1);
  } else if (wParam == 1) {
    PostMessage(WM_ROOM_VIDEOCHAT, 0, 1);
  }
}

void CIMPTPChatDlg::OnConferenceRequest(WPARAM wParam) {
  // A request without a chosen seat falls back to slot 0, the one a later SetMicState with slot -1
  // will mark.
  m_ChosenSlot = 0;
  ChatConnection* connection = GetConnection();
  if (wParam == 0) {
    if (connection != nullptr) connection->SendExitConf();
    return;
  }
  // A large room without conference seats refuses locally. The pending request is cleared too, or
  // OnInviteEnterConf would keep reporting one.
  if (m_RoomType == ROOM_TYPE_LARGE && m_MaxConfUser == 0) {
    NoticeLine(kNoVideoSeats);
    if (m_Plugin != nullptr) m_Plugin->m_VideoRequestRoom = 0;
    return;
  }
  if (connection != nullptr) connection->SendJoinConf("", 0);
}

// wParam tells whether the user is on the microphone now, so nonzero leaves and zero joins.
void CIMPTPChatDlg::OnSpeakRequest(WPARAM onMic) {
  ChatConnection* connection = GetConnection();
  if (connection == nullptr) return;
  if (onMic != 0)
    connection->SendExitConf();
  else
    connection->SendJoinConf("", 0);
}

// Remembers the slot for the answer and locks each slot's tool button so no second request goes
// out. SetMicState unlocks as the new state allows.
void CIMPTPChatDlg::OnSlotMicRequest(int slot, LPARAM lParam) {
  m_ChosenSlot = static_cast<DWORD>(slot);
  for (int i = 0; i < m_SlotCount; ++i) {
    if (CVideoPanel* panel = SlotPanel(i)) {
      panel->EnableToolButton(false);
      panel->Invalidate();
    }
  }
  ChatConnection* connection = GetConnection();
  if (lParam == 1) {
    // Slots count from 0 here but from 1 in the request: slot 2 is sent as 3. The joins that name
    // no seat send 0.
    if (connection != nullptr) connection->SendJoinConf("", static_cast<BYTE>(slot + 1));
    SetTimer(TIMER_ROOM_TAKEMIC, kMicRequestMs, nullptr);
  } else {
    if (connection != nullptr) connection->SendExitConf();
    SetTimer(TIMER_ROOM_LEAVEMIC, kMicRequestMs, nullptr);
  }
}

// Only asks the server for the opposite state; m_AutoMic itself changes in OnAutoMicStateChange,
// when the server reports it.
void CIMPTPChatDlg::OnAutoMicButton() {
  if (!IsManagerRank(GetMyMemberFlags())) return;
  if (ChatConnection* connection = GetConnection()) connection->SendChangeAutoMicStatus(!m_AutoMic);
}

void CIMPTPChatDlg::AdjustWaitPosition(DWORD uin) {
  if (!IsManagerRank(GetMyMemberFlags())) return;
  if (ChatConnection* connection = GetConnection()) connection->SendAdjustCfWait(uin);
}

// state is 0 without microphone, 1 waiting in the queue, 2 holding it. slot -1 means the slot last
// asked for, m_ChosenSlot; otherwise it is the slot counted from 0.
void CIMPTPChatDlg::SetMicState(DWORD state, int slot) {
  m_MicState = state;
  if (m_RoomType == ROOM_TYPE_LARGE) {
    // Each of the three buttons belongs to one state, so exactly one of them is visible at a time.
    const struct {
      UINT id;
      DWORD shownIn;
    } buttons[] = {{IDC_ROOM_TAKEMIC, 0}, {IDC_ROOM_GIVEUPMIC, 2}, {IDC_ROOM_LEAVEQUEUE, 1}};
    for (const auto& b : buttons) {
      if (CWnd* button = GetDlgItem(b.id)) {
        button->ShowWindow(state == b.shownIn ? SW_SHOW : SW_HIDE);
        // Undoes the disabling done when the take button was pressed.
        button->EnableWindow(TRUE);
      }
    }
  }
  // With state 1 and m_ChosenSlot 2, slot 2 shows state 1 and stays usable while the others are
  // disabled. State 0 frees every slot and resets its button.
  if (slot == -1) {
    const int chosen = static_cast<int>(m_ChosenSlot);
    if (CVideoPanel* panel = SlotPanel(chosen)) panel->SetButtonState(static_cast<int>(state));
    for (int i = 0; i < m_SlotCount; ++i) {
      CVideoPanel* panel = SlotPanel(i);
      if (panel == nullptr) continue;
      if (state != 0) {
        panel->EnableToolButton(i == chosen);
      } else {
        panel->EnableToolButton(true);
        panel->SetButtonState(0);
      }
    }
  } else {
    // With state 2 and slot 1, only slot 1 shows the state and keeps its tool button enabled.
    for (int i = 0; i < m_SlotCount; ++i) {
      CVideoPanel* panel = SlotPanel(i);
      if (panel == nullptr) continue;
      panel->EnableToolButton(i == slot);
      if (i == slot) panel->SetButtonState(static_cast<int>(state));
      if (state == 0) panel->SetButtonState(0);
    }
  }
  // Any new microphone state counts as the answer, so neither guard timer may fire afterwards.
  KillTimer(TIMER_ROOM_TAKEMIC);
  KillTimer(TIMER_ROOM_LEAVEMIC);
}

// ---- the server's answers ----

CString CIMPTPChatDlg::OperatorText(DWORD operatorUin) {
  // Gives "name(number)" for a member. Someone not in the room has no name to show, so the number
  // stands in for it: 12345 becomes "12345(12345)".
  if (operatorUin == kSystemUin) return "系统";
  // The lock is recursive, so a caller that already holds it can call this. The text is built
  // before the lock is released because the record belongs to the member list.
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  if (CChatUserInfoEx* op = FindMember(operatorUin))
    return Fmt("%s(%d)", op->m_Name.GetString(), static_cast<int>(operatorUin));
  return Fmt("%d(%d)", static_cast<int>(operatorUin), static_cast<int>(operatorUin));
}

// Result 1 is success; any other code is turned into its message, and a code without text passes
// silently.
void CIMPTPChatDlg::OnJoinMeet(WORD result) {
  if (result != 1) {
    const CString text = RoomMsgText(result);
    if (!text.IsEmpty()) NoticeLine(text);
    return;
  }
  // In the large room this answer does not start the media; OnBigRoomJoinConf does that for the
  // own user, with the seat and time it is given.
  if (m_RoomType == ROOM_TYPE_LARGE) {
    if (m_Plugin != nullptr) m_Plugin->m_VideoChatState = 0;
    return;
  }
  PostToVideoBar(WM_ADJUST_VIDEOCHATSTATE, 1);
  m_ConfState = 2;
  SystemLine("你进入视聊", true);
  StartOwnMedia(0, 0);
  PostMessage(media::WM_ROOM_MICREFRESH, 0, 0);
}

void CIMPTPChatDlg::OnExitMeet() {
  // Makes leaving happen once. A kick and the server's exit answer can both lead here, and the
  // second finds the state already 0.
  if (m_ConfState != 2) return;
  const bool large = m_RoomType == ROOM_TYPE_LARGE;
  if (large) Devices().DestroyVideoInput();
  SystemLine(large ? "你退出公屏" : "你退出视聊", true);
  PostToVideoBar(WM_ADJUST_VIDEOCHATSTATE, 0);
  m_ConfState = 0;
  StopOwnMedia();
  RemoveMemberMedia(m_Self.number);
  // The large room stops here; closing the peer links and clearing m_ConfMembers is done for the
  // other room types only.
  if (large) {
    SetMicState(0, -1);
    return;
  }
  // The peer links go, then the slots show nobody's sound any more.
  Pause(10);
  std::map<DWORD, PeerLinkEntry> links;
  {
    std::lock_guard<std::mutex> hold(m_PeerLinkLock);
    // The whole map is taken out under the lock and worked through afterwards, so the lock is not
    // held while links stop and others find the map empty.
    links.swap(m_PeerLinks);
  }
  for (auto& entry : links) {
    if (entry.second.link == nullptr) continue;
    unsigned long seq = 0;
    // The link is stopped and its device registration removed before the object is deleted, so
    // neither outlives it.
    entry.second.link->StopLink(seq);
    Devices().unRegisterAVIOCustom(entry.first);
    delete entry.second.link;
  }
  m_ConfMembers.clear();
  Pause(50);
  for (int i = 0; i < m_SlotCount; ++i) {
    if (CIpVideoShow* show = SlotShow(i)) {
      show->SetAudioIndicator(0);
      show->Invalidate();
    }
  }
}

// Refuses while a video chat is running elsewhere (states 2 and 3) or a request is pending in some
// room, and otherwise sends one join with the bar's button guarded.
void CIMPTPChatDlg::OnInviteEnterConf() {
  const DWORD videoChat = m_Plugin != nullptr ? m_Plugin->m_VideoChatState : 0;
  if (videoChat == 2) {
    MessageBox(Fmt("已经有%s正在视聊中,请退出当前视聊!", kBrand).GetString(), "注意", MB_OK);
    return;
  }
  if (videoChat == 3) {
    MessageBox("已经在十人房间中视频,请先退出十人房间!", "注意", MB_OK);
    return;
  }
  if (m_Plugin != nullptr && m_Plugin->m_VideoRequestRoom != 0) {
    MessageBox(Fmt("已经有%s正在申请视聊,请稍候...", kBrand).GetString(), "注意", MB_OK);
    return;
  }
  if (CVideoAdjust* bar = VideoBar()) bar->SetTimer(TIMER_ADJUST_VIDEOCHAT, kAdjustGuardMs, nullptr);
  if (ChatConnection* connection = GetConnection()) connection->SendJoinConf("", 0);
  if (CVideoAdjust* bar = VideoBar())
    if (CWnd* join = bar->GetDlgItem(IDC_ADJUST_VIDEOCHAT)) join->EnableWindow(FALSE);
}

void CIMPTPChatDlg::AskPasswordAndJoin() {
  // One prompt at a time: a second request while one is open waits for it.
  if (m_ModalDlg != nullptr) return;
  CPasswordDlg dlg(this);
  // Points to a local dialog, so it is valid only while DoModal runs. LeaveAfterModal uses it to
  // tell whether a prompt is open.
  m_ModalDlg = &dlg;
  const INT_PTR answer = dlg.DoModal();
  m_ModalDlg = nullptr;
  // Copied and cleared before it is acted on, because the window may no longer exist after the
  // close or cancel.
  const int leave = m_PendingLeave;
  m_PendingLeave = kLeaveNone;
  // The room was left while the prompt was open: the leave goes on now that
  // the prompt is gone, and nothing is asked of the server. The window may
  // be gone after either call.
  if (leave == kLeaveClose) {
    SendMessage(WM_CLOSE, 0, 0);
    return;
  }
  if (leave == kLeaveCancel) {
    OnCancel();
    return;
  }
  if (answer != IDOK) return;
  // The guard starts only after OK, so a cancelled prompt leaves the join button usable.
  StartVideoBarJoinRequest();
  // The connection keeps the password off the wire.
  if (ChatConnection* connection = GetConnection()) connection->SendJoinConf(dlg.m_strPassword.GetString(), 0);
}

// Returns true when a prompt is open and the leave has been put off, so the caller must stop
// there; false means it can leave at once. A close replaces a pending cancel, but a cancel never
// replaces a close.
bool CIMPTPChatDlg::LeaveAfterModal(bool close) {
  if (m_ModalDlg == nullptr) return false;
  if (close) {
    // The host stops finding the room at once; the rest of the close waits
    // until the prompt's loop has returned.
    Unlist();
    m_PendingLeave = kLeaveClose;
  } else if (m_PendingLeave == kLeaveNone) {
    m_PendingLeave = kLeaveCancel;
  }
  // This only tells the prompt's loop to end. AskPasswordAndJoin carries on with the pending leave
  // once DoModal returns.
  m_ModalDlg->EndDialog(IDCANCEL);
  return true;
}

// For the own user the conference is torn down first, so the line about the kick follows the one
// about leaving. For others it only writes a line, and an unknown member gets none.
void CIMPTPChatDlg::ShowConfKickNotice(DWORD uin, const CString& operatorText) {
  const bool large = m_RoomType == ROOM_TYPE_LARGE;
  if (uin == m_Self.number) {
    OnExitMeet();
    SystemLine(Fmt(large ? "你被%s抱下公屏" : "你被%s踢出视聊房间", operatorText.GetString()), true);
    return;
  }
  CString name;
  {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    CChatUserInfoEx* info = FindMember(uin);
    if (info == nullptr) return;
    // Copied under the lock because the record may change or go once it is released.
    name = info->m_Name;
  }
  SystemLine(Fmt(large ? "用户%s被%s抱下公屏" : "用户%s被%s踢出视聊房间", name.GetString(), operatorText.GetString()),
             true);
}

// The lock is let go before the notice, since for the own user that runs OnExitMeet, which can
// block for a while.
void CIMPTPChatDlg::OnKickOutConf(DWORD uin, DWORD operatorUin) {
  const CString operatorText = OperatorText(operatorUin);
  {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    CChatUserInfoEx* info = FindMember(uin);
    if (info == nullptr) return;
    info->m_Mode = 0;
  }
  ShowConfKickNotice(uin, operatorText);
  // The own user's media was already taken down by OnExitMeet.
  if (uin != m_Self.number) SetMemberMicState(uin, 0, 1, 0, 0);
}

// Someone who is their own operator came up unaided; otherwise the operator brought them, and the
// line names both. micIndex counts from 1.
void CIMPTPChatDlg::OnBigRoomJoinConf(DWORD uin, BYTE micIndex, WORD maxMicTime, DWORD operatorUin) {
  const bool large = m_RoomType == ROOM_TYPE_LARGE;
  const bool self = operatorUin == uin;
  CString operatorText;
  CString name;
  {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    // The operator's name is looked up only when a line may need it. OperatorText takes the same
    // lock again, which its recursive type permits.
    if (!(self && FindMember(operatorUin) != nullptr)) operatorText = OperatorText(operatorUin);
    CChatUserInfoEx* info = FindMember(uin);
    if (info == nullptr) return;
    name = info->m_Name;
    info->m_Mode = 2;
  }
  // Whoever has come up no longer waits, so the queue row goes for the own user and others alike.
  MicListDelete(uin);
  if (uin != m_Self.number) {
    if (!large)
      SystemLine(Fmt("用户%s进入视聊", name.GetString()), true);
    else if (self)
      SystemLine(Fmt("用户%s进入公屏", name.GetString()), true);
    else
      SystemLine(Fmt("用户%s被%s抱上公屏", name.GetString(), operatorText.GetString()), true);
    SetMemberMicState(uin, 2, 1, micIndex, maxMicTime);
    PostMessage(media::WM_ROOM_MICREFRESH, 0, uin);
    return;
  }
  // The conference state, recording and buttons change only after the own media has started.
  if (!StartOwnMedia(micIndex, maxMicTime)) {
    NoticeLine("不好意思,要申请麦失败!");
    return;
  }
  m_ConfState = 2;
  if (!large)
    SystemLine("你进入视聊", true);
  else if (self)
    SystemLine("你进入公屏", true);
  else
    SystemLine(Fmt("你被%s抱上公屏", operatorText.GetString()), true);
  PostMessage(media::WM_ROOM_MICREFRESH, 0, uin);
  Devices().SetAudioRec(1);
  Devices().InitVideoInput();
  // Back to a slot counted from 0: micIndex 3 marks slot 2.
  if (large) SetMicState(2, micIndex - 1);
}

// The mode is cleared for everyone, but the line and the media change below are for other members
// only.
void CIMPTPChatDlg::OnBigRoomExitConf(DWORD uin, DWORD operatorUin) {
  const bool large = m_RoomType == ROOM_TYPE_LARGE;
  const CString operatorText = OperatorText(operatorUin);
  CString name;
  {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    CChatUserInfoEx* info = FindMember(uin);
    if (info == nullptr) return;
    info->m_Mode = 0;
    name = info->m_Name;
  }
  // The own user leaves with the server's EXITMEET.
  if (uin == m_Self.number) return;
  if (!large)
    SystemLine(Fmt("用户%s退出视聊", name.GetString()), true);
  else if (operatorUin == uin)
    SystemLine(Fmt("用户%s退出公屏", name.GetString()), true);
  else
    SystemLine(Fmt("用户%s被%s抱下公屏", name.GetString(), operatorText.GetString()), true);
  SetMemberMicState(uin, 0, 0, 0, 0);
}

// The row is noted in m_MicListRows even when the list has no window. The lock stays held
// throughout because the insertion reads the record's fields directly.
void CIMPTPChatDlg::MicListInsert(DWORD uin) {
  std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
  CChatUserInfoEx* m = FindMember(uin);
  if (m == nullptr) return;
  m_MicListRows.insert(uin);
  // Inserting at the current count appends, which keeps the queue's order. The picture index moves
  // by 84 per status step: face 5 with status 2 gives 5 + 168 = 173.
  if (m_MicList && m_MicList->GetSafeHwnd())
    m_MicList->InsertMember(m_MicList->GetMemberCount(), uin, m->m_Name.GetString(),
                            m->m_Face + static_cast<int>(m->m_Status) * 84, m->m_Flag, m->m_Rank, m->m_Status,
                            m->m_Money, m->m_Level, m->m_Vip, m->m_RichOrder);
}

// Replaces the whole list in the order received; an empty queue leaves the present list alone.
void CIMPTPChatDlg::OnBigRoomMic(const std::vector<DWORD>& queue) {
  if (queue.empty()) return;
  MicListClear();
  bool ownListed = false;
  for (DWORD uin : queue) {
    MicListInsert(uin);
    ownListed = ownListed || uin == m_Self.number;
  }
  // Finding the own number means the user is waiting, state 1, so the leave-queue button appears.
  if (ownListed) SetMicState(1, -1);
}

void CIMPTPChatDlg::OnBigRoomMicStatus(DWORD uin, int status) {
  const bool self = uin == m_Self.number;
  // Only this room's own pending request is settled; one made from another room stays.
  if (self && m_Plugin != nullptr && m_Plugin->m_VideoRequestRoom == m_RoomId) m_Plugin->m_VideoRequestRoom = 0;
  if (status == 1)
    MicListInsert(uin);
  else
    MicListDelete(uin);
  if (self) SetMicState(status == 1 ? 1 : 0, -1);
}

void CIMPTPChatDlg::OnConfMicStatus(DWORD uin, BYTE status) {
  const bool self = uin == m_Self.number;
  const bool holds = status == 1;
  // The set is updated before the member lookup, so it is right even for someone the member list
  // does not hold.
  if (holds)
    m_ConfMembers.insert(uin);
  else
    m_ConfMembers.erase(uin);
  CString name;
  bool known = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    if (CChatUserInfoEx* info = FindMember(uin)) {
      known = true;
      name = info->m_Name;
      // Bit 4 of m_Flag marks a microphone holder: flags 1 become 5 here, and clearing the bit
      // turns 5 back into 1 with the other bits kept.
      if (holds)
        info->m_Flag |= 4;
      else
        info->m_Flag &= static_cast<WORD>(~4u);
    }
  }
  // The list and slot are redrawn after the lock has been released, from the flag just changed.
  if (known) {
    UserListUpdate(uin);
    RefreshSlotUser(uin);
  }
  if (!self) {
    if (!known) return;
    if (holds) {
      SystemLine(Fmt("用户%s得到麦", name.GetString()), true);
      PostMessage(media::WM_ROOM_MICREFRESH, 1, uin);
    } else {
      SetMemberMicState(uin, 2, 0, 0, 0);
      SystemLine(Fmt("用户%s失去麦", name.GetString()), true);
    }
    return;
  }
  // Outside the conference the devices are not the room's to switch.
  if (m_ConfState != 2) return;
  if (holds) {
    PostToVideoBar(WM_ADJUST_MICSTATE, 1);
    SystemLine("你得到麦", true);
    Devices().SetAudioRec(1);
  } else {
    PostToVideoBar(WM_ADJUST_MICSTATE, 0);
    // Recording stops before the slot state and the chat line are updated.
    Devices().SetAudioRec(0);
    SetMemberMicState(uin, 2, 0, 0, 0);
    SystemLine("你失去麦", true);
  }
}

// Marks a member as already holding a microphone, without a chat line or any device change. An
// unknown member is still kept in m_ConfMembers.
void CIMPTPChatDlg::OnTenRoomMic(DWORD uin) {
  m_ConfMembers.insert(uin);
  {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    CChatUserInfoEx* info = FindMember(uin);
    if (info == nullptr) return;
    info->m_Flag |= 4;
  }
  UserListUpdate(uin);
  if (CIpVideoShow* show = SlotShow(FindSlotByUin(uin))) {
    show->m_bOccupied = 1;
    RefreshSlotUser(uin);
  }
}

void CIMPTPChatDlg::OnAutoMicStateChange(DWORD source, bool autoMic) {
  // The caption names what the next press will do, so it offers to pause while the queue runs
  // automatically.
  if (CWnd* button = GetDlgItem(IDC_ROOM_AUTOMIC)) button->SetWindowText(autoMic ? "暂停自动排麦" : "开启自动排麦");
  // OnAutoMicButton sends the negation of this value.
  m_AutoMic = autoMic;
  CString who;
  if (source == kSystemUin) {
    who = "系统";
  } else {
    std::lock_guard<std::recursive_mutex> lock(m_MemberLock);
    if (CChatUserInfoEx* info = FindMember(source))
      who = Fmt("%s(%d)", info->m_Name.GetString(), static_cast<int>(source));
  }
  // The state and caption are updated even without a text chat window; only the notice needs one.
  if (m_TextChat && m_TextChat->GetSafeHwnd())
    NoticeLine(Fmt(autoMic ? "%s开启自动排麦" : "%s关闭自动排麦", who.GetString()));
}

void CIMPTPChatDlg::OnAutoMicStateChangeReply(WORD code) {
  // Other codes produce no notice and change nothing.
  if (code == kAutoMicOutOfHours) NoticeLine("非系统许可人气时间段，暂停自动排麦");
}

}  // namespace IMPTPChat
