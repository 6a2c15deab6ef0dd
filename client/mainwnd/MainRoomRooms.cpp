// Rooms: entering and reconnecting, settings and the invitation gate. The
// chat-room listener and its caches are MainRoomChatListen.cpp.
#include <arpa/inet.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/app/TalvoApp.h"
#include "client/core/NuqWindow.h"
#include "client/mainwnd/HostRoomMessage.h"
#include "client/mainwnd/HostServices.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/TenRoomPassDlg.h"
#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/RoomRecords.h"

namespace {

// Room types as a RoomRecord keeps them. GetRoomType answers 0 for a room without a record, so
// neither constant may become 0.
constexpr WORD kTenPersonRoom = 1;
constexpr WORD kBigRoom = 2;

// `format` is handed to snprintf as it stands, so it must hold exactly one %d and no other
// conversion. A text longer than 159 bytes is cut to fit the buffer.
std::string WithRoomId(const char* format, DWORD roomId) {
  char text[160];
  std::snprintf(text, sizeof text, format, static_cast<int>(roomId));
  return text;
}

// The notice of a failed big-room log-on; empty for a code without one.
std::string BigRoomFailureText(WPARAM code, DWORD roomId) {
  // `code` is the wParam of the failed log-on message. Code 12 has no text here because
  // OnRoomLogonFail answers it with the password prompt.
  switch (code) {
    case 8: return WithRoomId("房间(%d)禁止游客参观!", roomId);
    case 9: return "保留错误";
    case 10: return WithRoomId("房间(%d)游客已满!", roomId);
    case 11: return WithRoomId("房间(%d)是关闭的!", roomId);
    case 14: return WithRoomId("你是房间(%d)黑名单用户!", roomId);
    case 15: return WithRoomId("你是房间(%d)黑名单ip!", roomId);
    case 16: return WithRoomId("该房间(%d)不允许您进入!", roomId);
    case 21: return WithRoomId("向房间(%d)缴费时,余额不足!", roomId);
    default: return std::string();
  }
}

// The notice of a failed ten-person log-on; empty for a code without one.
std::string TenRoomFailureText(WPARAM code, DWORD roomId) {
  switch (code) {
    case 11: return "房间是关闭的!";
    case 13: return "房间已满!";
    case 14: return WithRoomId("你是房间%d的黑名单用户!", roomId);
    case 15: return WithRoomId("你是房间%d的黑名ip!", roomId);
    default: return std::string();
  }
}

// Null both when there is no connection manager and when the manager has no connection for the
// room, so one test at the caller covers both.
ChatConnection* ConnectionOf(DWORD roomId) {
  ConnectionManager* connections = ConnectionManager::Instance();
  return connections ? connections->GetConnetion(roomId) : nullptr;
}

}  // namespace

void CMainRoomEx::SetInviteGate() {
  // Invitations are switched off first and the timer is started afterwards. A second call before
  // the timer fires starts the wait anew, because SetTimer with the same id replaces the running
  // timer. Without a window no timer starts, and the flag just stays 0.
  m_bInviteAllowed = 0;
  if (m_hWnd) SetTimer(TIMER_INVITE_GATE, INVITE_GATE_MS, nullptr);
}

void CMainRoomEx::UpdateRoomRecord(DWORD roomId, const NuqRoomInfo&) {
  // Without a room record there is nothing to refresh.
  if (!findRoomRecord(roomId)) return;
}

// ---------------------------------------------------------------- entry dialogs

bool CMainRoomEx::CloseEntryDialog(DWORD type, DWORD roomId) {
  // True means that a dialog was registered for the room, not that it is gone: the opener posts
  // WM_CLOSE, so the window may stay registered for a while after this returns.
  NuqWindow* window = findWindow(type, roomId, 0);
  if (!window) return false;
  if (m_Openers.closeEntryDialog) m_Openers.closeEntryDialog(window);
  return true;
}

// Closes an entry dialog of `type` open for a room other than `roomId`.
// True when one was open for `roomId` itself.
static bool EntryDialogOpen(CMainRoomEx& main, DWORD type, DWORD roomId, DWORD* otherRoom) {
  *otherRoom = 0;
  // The walk goes on after a dialog of another room is found, since the one for `roomId` may come
  // later in the list. Nothing is closed here: the first other room is reported through
  // `otherRoom`, where 0 stands for none, and the caller closes it.
  for (NuqWindow* window : main.windows) {
    if (window->type != type) continue;
    if (window->uin == roomId) return true;
    if (*otherRoom == 0) *otherRoom = window->uin;
  }
  return false;
}

// ---------------------------------------------------------------- entering

void CMainRoomEx::EnterBigRoom(DWORD roomId, int type) {
  // A second request for a room whose entry dialog is still open is dropped, and a room that
  // already has a record just gets its window shown. Past those two tests the other rooms are let
  // go and a new log-on begins.
  DWORD other = 0;
  if (EntryDialogOpen(*this, NW_ENTER_BIG_ROOM, roomId, &other)) return;
  if (other != 0) {
    CloseEntryDialog(NW_ENTER_BIG_ROOM, other);
    ExitRoom(roomId);
  }
  if (findRoomRecord(roomId)) {
    ShowRoomWindow(roomId);
    return;
  }
  closeRoomWindow(roomRecords);
  // The list owns these messages through raw pointers, so each is deleted before the list is
  // cleared. They belong to calls for rooms that are being given up.
  for (NuqMsg* msg : m_PendingRoomCalls) delete msg;
  m_PendingRoomCalls.clear();
  closeRecordedRooms();
  // The dialog goes up before the request is sent. CompleteRoomLogon takes a big room with neither
  // an entry dialog nor the reconnecting mark as one nobody waits for, and leaves it.
  if (m_Openers.enterBigRoom) m_Openers.enterBigRoom(roomId, type, this);
  if (session) session->enterRoom(roomId, static_cast<BYTE>(type));
}

void CMainRoomEx::JoinVideoRoom(DWORD roomId) {
  DWORD other = 0;
  if (EntryDialogOpen(*this, NW_ENTER_MINI_ROOM, roomId, &other)) return;
  if (other != 0) {
    CloseEntryDialog(NW_ENTER_MINI_ROOM, other);
    CloseRoom(roomId);
  }
  if (findRoomRecord(roomId)) {
    ShowEventNotice(WithRoomId("已经在此视聊房间(%d)了!", roomId));
    return;
  }
  // Modes 0 and 3 let the user go on; mode 2 is refused with a notice. The test stands before
  // closeRecordedRooms and closeRoomWindow, so that a refused join does not cost the user the
  // rooms now open.
  const int mode = GetChatPluginMode();
  if (mode != 0 && mode != 3) {
    ShowEventNotice(mode == 2 ? "已经有正在视频中!" : "");
    return;
  }
  closeRecordedRooms();
  closeRoomWindow(roomRecords);
  for (NuqMsg* msg : m_PendingRoomCalls) delete msg;
  m_PendingRoomCalls.clear();
  if (m_Openers.enterMiniRoom) m_Openers.enterMiniRoom(roomId, this);
  if (session) session->enterRoom(roomId, static_cast<BYTE>(kTenPersonRoom));
}

// ---------------------------------------------------------------- the connection

void CMainRoomEx::OpenRoomConnection(DWORD roomId, int) { OpenRoomConnectionWith(roomId, std::string()); }

// The room needs a record first, as its type, server address and port come from there. A
// connection the manager already has is opened again, which is what RetryWithPassword relies on
// after closing it; just a newly created one is told the main window's handle. Null when the
// record, the manager or the connection is missing.
ChatConnection* CMainRoomEx::OpenRoomConnectionWith(DWORD roomId, const std::string& roomPassword) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return nullptr;
  ConnectionManager* connections = ConnectionManager::Instance();
  if (!connections) return nullptr;
  ChatConnection* connection = connections->GetConnetion(roomId);
  if (!connection) {
    connection = connections->CreateNewConnection(roomId, record->roomType);
    if (connection) connection->SetMainHwnd(GetSafeHwnd());
  }
  if (!connection) return nullptr;

  // The record keeps address and port in network byte order: the address goes into s_addr
  // unchanged, and the port is turned round by ntohs further down. Port bytes 1F 90 come out as
  // 8080.
  in_addr address{};
  address.s_addr = record->serverAddress;
  char host[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &address, host, sizeof host);
  CTalvoApp* app = GetTalvoApp();
  const DWORD camera = app && app->m_nVideoDevices > 0 ? 2 : 0;
  // Two machine words make one 64-bit number, the second in the upper half: words 2 and 1, in
  // array order, give 0x0000000100000002. The cast comes before the shift, because shifting a
  // 32-bit value by 32 is undefined.
  const ULONGLONG machine = app ? (static_cast<ULONGLONG>(app->m_machineId[1]) << 32) | app->m_machineId[0] : 0;
  connection->Open(record->roomType, ntohs(record->serverPort), host, ownUser.uin, ownUser.passwordDigest.c_str(),
                   roomPassword.c_str(), ownUser.nickname.c_str(), ownUser.face, 0, camera, balance, balance2,
                   static_cast<BYTE>(options.flags & 0xFF), machine, 0, 0, 0);
  return connection;
}

// ---------------------------------------------------------------- the log-on reply

void CMainRoomEx::OnRcvLogonRoomReply(DWORD roomId, const ChatOwnUserInfo* self, const ChatRoomInfo* room) {
  if (!hostsvc::OnUiThread()) {
    // The copies travel with the call: the library's own records change.
    CMainRoomEx* main = this;
    auto own = self ? std::make_shared<ChatOwnUserInfo>(*self) : nullptr;
    auto info = room ? std::make_shared<ChatRoomInfo>(*room) : nullptr;
    // The call may run after this window has gone. The captured pointer is therefore compared with
    // g_pMainRoom before it is used, and a mismatch drops the reply.
    hostsvc::PostToUiThread([main, roomId, own, info] {
      if (g_pMainRoom == main) main->OnRcvLogonRoomReply(roomId, own.get(), info.get());
    });
    return;
  }
  RoomRecord* record = findRoomRecord(roomId);
  if (record && (record->roomType == kTenPersonRoom || record->roomType == kBigRoom)) {
    // Read out now, because CompleteRoomLogon can reach ExitRoom, which deletes the record. From
    // that call on `record` must not be used, and the room is looked up by number again.
    const bool tenPerson = record->roomType == kTenPersonRoom;
    CompleteRoomLogon(roomId);
    // A room nobody waits for was left just now: nothing more goes to it.
    if (findRoomRecord(roomId)) {
      SendRoomXml(RoomXml::MyInfo(roomId, self ? self->byte1 : 0));
      OnRcvRoomInfo(roomId, room);
      if (tenPerson) {
        CompleteRoomLogon(roomId);
        OnRcvRoomInfo(roomId, room);
      }
    }
  }
  // Completing the log-on may have left the room: look again.
  if (RoomRecord* kept = findRoomRecord(roomId)) kept->connected = 1;
  // The new balances are stored before the loop below sends them. A reply without `self` leaves
  // them alone, and the rooms are then sent the values already held.
  if (self) {
    balance = self->money;
    balance2 = self->received;
  }
  // The balance belongs to the user, not to one room, so it goes to every recorded room and not
  // just to the one that answered.
  for (RoomRecord* each : roomRecords) SendRoomXml(RoomXml::UpdateMoney(each->reportedRoomId, balance, balance2));
}

// A ten-person room goes on whether or not its entry dialog was still open. A big room needs
// either the dialog or the reconnecting mark that OnRoomLogon sets; with neither, the user has
// given up waiting and the room is left.
void CMainRoomEx::CompleteRoomLogon(DWORD roomId) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  // Kept before anything may free the record.
  const WORD roomType = record->roomType;
  if (roomType == kTenPersonRoom) {
    CloseEntryDialog(NW_ENTER_MINI_ROOM, roomId);
  } else if (!CloseEntryDialog(NW_ENTER_BIG_ROOM, roomId) && record->reconnecting == 0) {
    // Nobody waits for this room any more: leave it, and open no window
    // for a room that is gone.
    ExitRoom(roomId);
    return;
  }
  // A window that survived a lost connection is told to reconnect; otherwise a new one is asked
  // for.
  if (FindPluginWindow("IMPTPCHAT", roomId)) {
    SendRoomXml(RoomXml::ReconnectRoom(roomId, roomType));
  } else {
    SendRoomXml(RoomXml::OpenRoom(roomId, roomType));
  }
}

void CMainRoomEx::ShowRoomWindow(DWORD roomId) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  // Asked before OpenRoom is sent, since afterwards the answer could be about the window just
  // opened. A window that was there before has had its lists, so they are sent to a new one only.
  const bool hadWindow = FindPluginWindow("IMPTPCHAT", roomId) != nullptr;
  const WORD roomType = record->roomType;
  SendRoomXml(RoomXml::OpenRoom(roomId, roomType));
  if (hadWindow) return;
  NotifyRoomList(roomId);
  NotifyRoomVisitorList(roomId);
  NotifyRoomInfo(roomId);
  NotifyRoomBlackList(roomId);
  if (roomType == kBigRoom) NotifyBigRoomMic(roomId);
}

// ---------------------------------------------------------------- posted room messages

LRESULT CMainRoomEx::OnRoomXml(WPARAM wParam, LPARAM lParam) { return CPluginHost::OnRoomXml(wParam, lParam); }

LRESULT CMainRoomEx::OnRoomLogon(WPARAM, LPARAM lParam) {
  const DWORD roomId = static_cast<DWORD>(lParam);
  // The reconnecting mark lets CompleteRoomLogon accept a big room later although no entry dialog
  // is open for it.
  if (RoomRecord* record = findRoomRecord(roomId)) {
    record->connected = 0;
    record->reconnecting = 1;
    record->name = WithRoomId("%d登陆中...", roomId);
  }
  if (ChatConnection* connection = ConnectionOf(roomId)) {
    // Closed but not destroyed: the manager keeps the object, so OpenRoomConnectionWith can open
    // it again. The timer id is made from the room number, which keeps the waits of several rooms
    // apart.
    connection->Close();
    if (m_hWnd) SetTimer(RoomReconnectTimer(roomId), ROOM_RECONNECT_MS, nullptr);
  }
  return 0;
}

// Used after a password prompt ended with OK. The same connection object is closed and reopened
// with the password, and the entry dialog is shown again because the failed log-on had closed it.
// With no connection left there is nothing to retry, and the room is closed.
void CMainRoomEx::RetryWithPassword(DWORD roomId, bool tenPerson, const std::string& password) {
  RoomRecord* record = findRoomRecord(roomId);
  const int roomType = record ? record->roomType : 0;
  if (ChatConnection* connection = ConnectionOf(roomId)) {
    connection->Close();
    OpenRoomConnectionWith(roomId, password);
    if (tenPerson) {
      if (m_Openers.enterMiniRoom) m_Openers.enterMiniRoom(roomId, this);
    } else if (m_Openers.enterBigRoom) {
      m_Openers.enterBigRoom(roomId, roomType, this);
    }
  } else {
    CloseRoom(roomId);
  }
}

LRESULT CMainRoomEx::OnRoomLogonFail(WPARAM wParam, LPARAM lParam) {
  const DWORD roomId = static_cast<DWORD>(lParam);
  if (RoomRecord* record = findRoomRecord(roomId)) {
    if (record->roomType == kTenPersonRoom) {
      if (CloseEntryDialog(NW_ENTER_MINI_ROOM, roomId)) ExitRoom(roomId);
    } else {
      CloseEntryDialog(NW_ENTER_BIG_ROOM, roomId);
      // Code 12 asks for a password, so a big room keeps its record and connection for
      // RetryWithPassword. With another code the room is left at once.
      if (wParam != 12) ExitRoom(roomId);
    }
  }
  if (wParam != 12) {
    ShowEventNotice(BigRoomFailureText(wParam, roomId));
    return 0;
  }
  // This pointer is good only until the prompt opens, as the prompt's message loop may delete the
  // record. An empty opener counts as IDCANCEL, which leaves the room.
  const RoomRecord* record = findRoomRecord(roomId);
  std::string password;
  const INT_PTR answer =
      m_Openers.roomPassword ? m_Openers.roomPassword(record ? record->roomType : kBigRoom, this, &password) : IDCANCEL;
  // The prompt ran a nested loop: the record may be gone by now.
  if (answer == IDOK && findRoomRecord(roomId)) {
    RetryWithPassword(roomId, false, password);
  } else {
    ExitRoom(roomId);
  }
  return 0;
}

LRESULT CMainRoomEx::OnEnterResult(WPARAM wParam, LPARAM lParam) {
  const DWORD roomId = static_cast<DWORD>(lParam);
  // The failure is reported only while the entry dialog was still open. Code 12 has no text in
  // TenRoomFailureText, so the room is not closed here and its record is still there for the
  // password prompt below.
  if (CloseEntryDialog(NW_ENTER_MINI_ROOM, roomId)) {
    const std::string text = TenRoomFailureText(wParam, roomId);
    if (!text.empty()) {
      ShowEventNotice(text);
      CloseRoom(roomId);
    }
  }
  if (wParam != 12) return 0;
  CTenRoomPassDlg prompt(this);
  const INT_PTR answer = prompt.DoModal();
  if (answer == IDOK && findRoomRecord(roomId)) {
    RetryWithPassword(roomId, true, std::string(prompt.Password()));
  } else {
    CloseRoom(roomId);
  }
  return 0;
}

LRESULT CMainRoomEx::OnRoomClosed(WPARAM, LPARAM lParam) {
  const DWORD roomId = static_cast<DWORD>(lParam);
  // Sent while the room's record and connection still exist; CloseRoom removes both.
  SendRoomXml(RoomXml::CloseRoom(roomId));
  CloseRoom(roomId);
  ShowEventNotice(WithRoomId("你被踢出了十人视频房间%d!", roomId));
  return 0;
}

LRESULT CMainRoomEx::OnKickOutNotice(WPARAM wParam, LPARAM lParam) {
  const DWORD roomId = static_cast<DWORD>(lParam);
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return 0;
  if (record->roomType == kBigRoom) {
    closeRecordedRooms();
  } else {
    closeRoomWindow(roomRecords);
  }
  // The room is closed for any wParam, but the user is told only when it is 0. `record` may be
  // gone by now, so the number from lParam is used from here on.
  if (wParam == 0) ShowEventNotice(WithRoomId("你被踢出了%d房间!", roomId));
  m_RoomMembers.EraseRoom(roomId);
  m_RoomVisitors.EraseRoom(roomId);
  return 0;
}

LRESULT CMainRoomEx::OnOpenRoomWindow(WPARAM, LPARAM lParam) {
  const DWORD roomId = static_cast<DWORD>(lParam);
  ShowRoomWindow(roomId);
  SendRoomXml(RoomXml::InviteEnterConf(roomId));
  return 0;
}

LRESULT CMainRoomEx::OnDetectRoomServer(WPARAM, LPARAM lParam) {
  // The request was allocated by DetectRoomServer and is owned here from now on, so each early
  // return below frees it.
  std::unique_ptr<RoomServerRequest> request(reinterpret_cast<RoomServerRequest*>(lParam));
  if (!request) return 0;
  ChatConnection* connection = ConnectionOf(request->roomId);
  if (!connection) return 0;
  const std::string current = connection->GetCurAVSer();
  std::vector<MediaServerItem> servers;
  // A room without a record still gets the dialog, with an empty server list.
  if (const RoomRecord* record = findRoomRecord(request->roomId)) {
    for (const RoomMediaServer& kept : record->mediaServers) {
      MediaServerItem item;
      item.address = kept.address;
      item.flag = kept.line;
      servers.push_back(item);
    }
  }
  if (!m_Openers.detectServer) return 0;
  std::string chosen;
  WORD port = 0;
  const INT_PTR answer = m_Openers.detectServer(request->roomId, current, servers, request->requester, &chosen, &port);
  // Choosing the server already in use changes nothing, which spares the room a needless switch.
  if (answer != IDOK || chosen == current) return 0;
  // The dialog's loop may have let the room go.
  if (ChatConnection* still = ConnectionOf(request->roomId)) still->ChangeServer(chosen.c_str(), port);
  return 0;
}

