/*
 * Connects the chat-room library to the chat plug-in inside a test host. Enter registers this
 * object as listener and opens a connection; WM_IM_CHATPACKET lets that connection process its
 * packets, and the OnRcv callbacks update the room, member and waiting lists and send XML
 * documents. The WM_IM_ROOMXML handler prints each document and gives it to the plug-in. Log-on
 * replies, room messages and chat texts that arrive on another thread are queued for the UI thread
 * through OnUi, while audio and video go straight to the plug-in.
 */
#include "testing/pluginhost/HostRoomLink.h"

#include <memory>
#include <utility>

#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMBase.h"
#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ConnectionManager.h"
#include "platform/core/GbkText.h"
#include "testing/pluginhost/RecordingHost.h"

namespace {

constexpr const char* kChatPluginClass = "CLASS_IM_PTP_CHAT_5/1/2006 1:01";
constexpr const char* kChatWindowClass = "IMPTPCHAT";
// Carries no data of its own: the work waits in m_tasks, and one message is posted for each queued
// task.
constexpr UINT WM_HOSTROOM_TASKS = WM_USER + 0x120;

constexpr WORD kTenPersonRoom = 1;
constexpr WORD kBigRoom = 2;

// The room messages the host gives itself when it has handed on a list.
constexpr UINT kRoomMsgUsersDone = 1291;
constexpr UINT kRoomMsgMicsDone = 1293;
constexpr UINT kRoomMsgLogon = 1295;

// Building a std::string from a null pointer is undefined, so null becomes an empty string.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// A nickname a big room shows: the user number when the user has none.
std::string ShownName(const std::string& nick, DWORD uin) { return nick.empty() ? std::to_string(uin) : nick; }

RoomXmlMember ToXml(const RoomMemberEntry& e) {
  RoomXmlMember m;
  m.uin = e.uin;
  m.status = e.status;
  m.name = e.name;
  m.face = e.face;
  m.rank = e.rank;
  m.flag = e.flag;
  m.mode = e.mode;
  m.money = e.money;
  m.level = e.level;
  m.received = e.received;
  m.micInfo = e.micInfo;
  m.isVip = e.isVip;
  m.customFace = e.customFace;
  m.richerOrder = e.richerOrder;
  return m;
}

// The plug-in's window of the room, without asking through the host's
// recorded services (this is the host looking, not the plug-in).
HWND RoomWindow(DWORD roomId) {
  // The window class alone does not tell rooms apart, so the entry's id must match as well. A null
  // result means the room has no plug-in window at the moment.
  for (const PluginWindowEntry& e : IMBase::GetPluginWindowList()) {
    if (e.name == kChatWindowClass && e.id == roomId) return e.hwnd;
  }
  return nullptr;
}

}  // namespace

HostRoomLink::HostRoomLink(RecordingHost& host, std::function<void(const std::string&)> print)
    : m_host(host), m_print(std::move(print)) {
  // Counts the packets being handled, nested ones included. While the count is above zero, Leave
  // must not destroy a connection, because its ProcessPacket may still be on the stack.
  OnMessage(WM_IM_CHATPACKET, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
    ConnectionManager* rooms = ConnectionManager::Instance();
    ChatConnection* connection = rooms ? rooms->GetConnetion(static_cast<DWORD>(wParam)) : nullptr;
    if (connection) {
      ++m_packetDepth;
      connection->ProcessPacket(static_cast<int>(lParam));
      --m_packetDepth;
    }
    // Only the outermost handler gets here with a count of zero and carries out the postponed
    // destruction. The swap empties the member list first, so a room added meanwhile goes into a
    // fresh list and does not disturb the loop.
    if (m_packetDepth == 0 && !m_destroyLater.empty()) {
      std::vector<DWORD> rooms;
      rooms.swap(m_destroyLater);
      for (DWORD room : rooms) DestroyConnection(room);
    }
    return 0;
  });
  OnMessage(WM_IM_ROOMXML, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
    auto* doc = reinterpret_cast<HostRoomMessage*>(lParam);
    if (doc == nullptr) return 0;
    const std::string text = doc->GetDoc();
    // Printed before the plug-in sees it, so the log shows a document ahead of anything the
    // plug-in does in response.
    if (m_print) m_print("roomxml " + EscapeDocument(text));
    if (HostAddin* chat = ChatPlugin()) chat->OnRcvXMLMessage(text.c_str());
    // A non-zero wParam hands the document over to this handler, which must free it; with zero it
    // stays the sender's.
    if (wParam != 0) delete doc;
    return 0;
  });
  OnMessage(WM_HOSTROOM_TASKS, [this](WPARAM, LPARAM) -> LRESULT {
    // Takes one task per message, oldest first. The task is moved out under the lock but run
    // without it, so other threads can go on queueing while it works.
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(m_tasksLock);
      if (m_tasks.empty()) return 0;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    task();
    return 0;
  });
}

// Gathers both the entered rooms and those whose destruction was postponed. The records are
// cleared before the connections go, so a callback arriving during the destruction finds no room
// and sends nothing for it. The listener is unregistered next, and the window goes last because
// the connections were given its handle.
HostRoomLink::~HostRoomLink() {
  ConnectionManager* connections = ConnectionManager::Instance();
  std::vector<DWORD> rooms;
  for (const auto& [id, room] : m_rooms) rooms.push_back(id);
  m_rooms.clear();
  for (DWORD room : m_destroyLater) rooms.push_back(room);
  m_destroyLater.clear();
  for (DWORD room : rooms) connections->DestroyConnection(room);
  connections->UnRegistListen(this);
  DestroyWindow();
}

// Puts a document on one printed line as UTF-8. A line break becomes the two characters \n, and a
// backslash is doubled so that a literal \n in the text stays distinguishable.
std::string HostRoomLink::EscapeDocument(const std::string& gbkDocument) {
  std::string utf8;
  // Converted before the escaping, because the second byte of a GBK character can be 0x5C, the
  // backslash; in UTF-8 every byte of a multi-byte character is 0x80 or above. If the conversion
  // fails, the original bytes are escaped as they are.
  if (!plat::GbkToUtf8(gbkDocument, utf8)) utf8 = gbkDocument;
  std::string out;
  out.reserve(utf8.size() + 16);
  for (char c : utf8) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// A true result means only that Open reported no failure; the log-on itself is answered later
// through OnRcvLogonRoomReply or OnRoomMessage. `error` must not be null and is written only on
// failure.
bool HostRoomLink::Enter(DWORD roomId, WORD roomType, const std::string& server, unsigned port, std::string* error) {
  if (roomType != kTenPersonRoom && roomType != kBigRoom) {
    *error = "room type must be 1 or 2";
    return false;
  }
  if (IsEntered(roomId)) {
    *error = "already in room " + std::to_string(roomId);
    return false;
  }
  // Created on the first entry and then shared by all rooms. It is never shown here: its handle is
  // what matters, as the target for packets, documents and queued tasks.
  if (GetSafeHwnd() == nullptr &&
      !CreateEx(0, nullptr, "pluginhost rooms", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0)) {
    *error = "no window for the room connections";
    return false;
  }
  ConnectionManager* connections = ConnectionManager::Instance();
  // Registered once, before the first connection, and kept while any lives.
  connections->RegistListen(this);
  ChatConnection* connection = connections->GetConnetion(roomId);
  if (connection == nullptr) {
    connection = connections->CreateNewConnection(roomId, roomType);
    if (connection != nullptr) connection->SetMainHwnd(GetSafeHwnd());
  }
  if (connection == nullptr) {
    *error = "no connection for room " + std::to_string(roomId);
    return false;
  }
  // Recorded before Open, so that a callback made during the call already finds the room.
  m_rooms[roomId].type = roomType;
  const IMContact& me = m_host.MyInfo();
  const int opened = connection->Open(roomType, port, server.c_str(), me.number, me.passwordDigest.c_str(), "",
                                      me.nickname.c_str(), me.face, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  if (opened < 0) {
    // Undoes the record and the connection made above, so the same room can be entered again.
    Leave(roomId);
    *error = "cannot open the connection to " + server + ":" + std::to_string(port);
    return false;
  }
  return true;
}

// Forgets the room at once but may keep its connection a little longer. From here on FindRoom
// returns null, so callbacks from the rest of the current packet that look the room up do nothing.
void HostRoomLink::Leave(DWORD roomId) {
  const auto it = m_rooms.find(roomId);
  if (it != m_rooms.end()) {
    // The waiting list belongs to the whole object and not to one room, so it is emptied only when
    // the room left is a big one.
    if (it->second.type == kBigRoom) m_micWaitList.clear();
    m_rooms.erase(it);
  }
  m_visitors.EraseRoom(roomId);
  m_tenUsers.EraseRoom(roomId);
  if (m_packetDepth > 0) {
    // The connection is handling one of its packets: it goes afterwards.
    m_destroyLater.push_back(roomId);
  } else {
    DestroyConnection(roomId);
  }
}

void HostRoomLink::DestroyConnection(DWORD roomId) {
  // The line is printed only if the manager reports a connection destroyed, so a room that had
  // none leaves no trace in the output.
  if (ConnectionManager::Instance()->DestroyConnection(roomId) && m_print) {
    m_print("room " + std::to_string(roomId) + " left");
  }
}

// Null for a room not entered or already left. The pointer refers into m_rooms and dies with the
// entry, so callers look the room up again after steps that could lead to Leave.
HostRoomLink::Room* HostRoomLink::FindRoom(DWORD roomId) {
  const auto it = m_rooms.find(roomId);
  return it == m_rooms.end() ? nullptr : &it->second;
}

HostAddin* HostRoomLink::ChatPlugin() {
  HostAddin* chat = m_chat.load();
  // Only a hit is cached. A plug-in loaded after the first call is therefore still found, and
  // later calls skip the search.
  if (chat == nullptr) {
    chat = m_host.PluginOfClass(kChatPluginClass);
    if (chat != nullptr) m_chat.store(chat);
  }
  return chat;
}

void HostRoomLink::Send(HostRoomMessage doc) { SendHostRoomMessage(GetSafeHwnd(), doc); }

// Runs the task at once on the UI thread and returns true, or queues it and returns false. A
// queued task outlives the caller's stack, so it must hold copies of what it needs and no
// references to locals.
bool HostRoomLink::OnUi(std::function<void()> task) {
  if (IsUiThread()) {
    task();
    return true;
  }
  {
    // Queued before the message is posted; the other way round, the handler could find the list
    // empty and the task would be left waiting.
    std::lock_guard<std::mutex> lock(m_tasksLock);
    m_tasks.push_back(std::move(task));
  }
  ::PostMessage(GetSafeHwnd(), WM_HOSTROOM_TASKS, 0, 0);
  return false;
}

// ---------------------------------------------------------------- log-on

void HostRoomLink::OnRcvLogonRoomReply(DWORD roomId, const ChatOwnUserInfo* self, const ChatRoomInfo* room) {
  if (!IsUiThread()) {
    // The library's records change meanwhile: copies travel with the call.
    auto own = self ? std::make_shared<ChatOwnUserInfo>(*self) : nullptr;
    auto info = room ? std::make_shared<ChatRoomInfo>(*room) : nullptr;
    OnUi([this, roomId, own, info] { OnRcvLogonRoomReply(roomId, own.get(), info.get()); });
    return;
  }
  if (Room* record = FindRoom(roomId)) {
    // Copied out now, since `record` may no longer be valid after the documents below have been
    // sent.
    const bool tenPerson = record->type == kTenPersonRoom;
    CompleteRoomLogon(roomId);
    // Sending the opening document can set the plug-in to work, so the room is checked again
    // before more is sent about it.
    if (FindRoom(roomId)) {
      Send(RoomXml::MyInfo(roomId, self ? self->byte1 : 0));
      OnRcvRoomInfo(roomId, room);
      // A ten-person room goes through the sequence twice. CompleteRoomLogon looks for the window
      // afresh, so if the first pass led to one being opened, the second sends ReconnectRoom
      // instead of OpenRoom.
      if (tenPerson) {
        CompleteRoomLogon(roomId);
        OnRcvRoomInfo(roomId, room);
      }
    }
  }
  if (Room* kept = FindRoom(roomId)) kept->connected = 1;
  const ULONGLONG money = self ? self->money : 0;
  const ULONGLONG received = self ? self->received : 0;
  // The ids are collected first, so that m_rooms is not being iterated while Send runs. The new
  // sums go out for every entered room, not just the one that logged on.
  std::vector<DWORD> reported;
  for (const auto& [id, each] : m_rooms) reported.push_back(each.info.reportedRoomId);
  for (DWORD id : reported) Send(RoomXml::UpdateMoney(id, money, received));
}

void HostRoomLink::CompleteRoomLogon(DWORD roomId) {
  Room* record = FindRoom(roomId);
  if (record == nullptr) return;
  // The host has no entry dialogs: every log-on is one somebody waits for.
  const WORD roomType = record->type;
  // A plug-in window that is already there means a renewed log-on, so the plug-in is told to
  // reconnect it and not to open another.
  if (RoomWindow(roomId) != nullptr) {
    Send(RoomXml::ReconnectRoom(roomId, roomType));
  } else {
    Send(RoomXml::OpenRoom(roomId, roomType));
  }
}

// ---------------------------------------------------------------- room messages

void HostRoomLink::OnConnectionStatus(CHAT_CONN_STATUS) {}

void HostRoomLink::OnRoomMessage(DWORD roomId, UINT code, DWORD value1, DWORD value2, WORD value3) {
  if (!IsUiThread()) {
    OnUi([this, roomId, code, value1, value2, value3] { OnRoomMessage(roomId, code, value1, value2, value3); });
    return;
  }
  // Looked up only after the switch to the UI thread, so a room left while the task was queued is
  // seen as gone.
  Room* record = FindRoom(roomId);
  switch (code) {
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 21:
      // A refused log-on: the client tells the user and leaves the room.
      if (record) {
        if (m_print) m_print("room " + std::to_string(roomId) + " refused " + std::to_string(code));
        // Drops the room's record, so a second refusal for the same room prints nothing.
        Leave(roomId);
      }
      return;
    case CHAT_MSG_LOGGED_OUT:
      return;
    case CHAT_MSG_LOGON_FAILED:
      // Unlike a refusal, this keeps the room and its connection.
      if (record && m_print) m_print("room " + std::to_string(roomId) + " logon failed");
      return;
    default:
      break;
  }
  // The range is 1291 to 1295. Its first and last codes reach the plug-in as LogonRoomMsg, while
  // 1292 to 1294 end here without a document; codes outside the range go on as RoomMsg.
  if (code >= kRoomMsgUsersDone && code <= kRoomMsgLogon) {
    if (record && (code == kRoomMsgUsersDone || code == kRoomMsgLogon)) Send(RoomXml::LogonRoomMsg(roomId, code));
    return;
  }
  if (record) Send(RoomXml::RoomMsg(roomId, code));
}

// ---------------------------------------------------------------- media

void HostRoomLink::OnRcvChatVideo(DWORD roomId, DWORD userId, const char* data, UINT length) {
  // No thread switch and no copy: the plug-in is called on the thread the library reports from and
  // gets the caller's buffer, without a check that the room is entered.
  if (HostAddin* chat = ChatPlugin()) chat->OnRcvChatVideo(roomId, userId, data, length);
}

void HostRoomLink::OnRcvChatAudio(DWORD roomId, DWORD userId, const char* data, UINT length) {
  if (HostAddin* chat = ChatPlugin()) chat->OnRcvChatAudio(roomId, userId, data, length);
}

// ---------------------------------------------------------------- texts

void HostRoomLink::OnRcvChatText(DWORD roomId, BYTE type, DWORD srcUser, DWORD dstUser, BYTE isPublic, DWORD time,
                                 const char* message, DWORD srcRoom, const char* nick) {
  // The task runs after this call has returned, so both strings are copied into it; a null one
  // arrives as an empty string.
  if (!IsUiThread()) {
    // The echo of an own line sent from another thread.
    OnUi([this, roomId, type, srcUser, dstUser, isPublic, time, text = Text(message), srcRoom, name = Text(nick)] {
      OnRcvChatText(roomId, type, srcUser, dstUser, isPublic, time, text.c_str(), srcRoom, name.c_str());
    });
    return;
  }
  // Types 0 and 4 are subject to the plug-in's message mode; other types pass regardless, and so
  // does everything when no chat plug-in is found.
  if (type == 0 || type == 4) {
    if (HostAddin* chat = ChatPlugin()) {
      const DWORD self = m_host.MyInfo().number;
      // Mode 2 drops every such line, 1 keeps those addressed to the own number, and 3 also keeps
      // those addressed to 0. With own number 100, a line to 200 is dropped by 1 and 3, while a
      // line to 0 is dropped by 1 and kept by 3.
      switch (chat->PluginMsgMode(roomId)) {
        case 2:
          return;
        case 1:
          if (dstUser != self) return;
          break;
        case 3:
          if (dstUser != 0 && dstUser != self) return;
          break;
        default:
          break;
      }
    }
  }
  RoomXmlText text;
  text.type = type;
  text.src = srcUser;
  text.des = dstUser;
  text.isPublic = isPublic;
  text.time = time;
  text.msg = Text(message);
  text.srcRoomId = srcRoom;
  text.senderNickname = Text(nick);
  Send(RoomXml::RcvTxt(roomId, text));
}

// Uses the same document as a chat line, marked type 9. It does not pass through OnRcvChatText, so
// the plug-in's message mode cannot suppress it. Empty notices and rooms not entered are skipped.
void HostRoomLink::OnRcvLogonNotice(DWORD roomId, DWORD sender, DWORD time, const char* text) {
  if (text == nullptr || *text == '\0' || FindRoom(roomId) == nullptr) return;
  RoomXmlText notice;
  notice.type = 9;
  notice.src = sender;
  notice.time = time;
  notice.msg = text;
  notice.senderNickname = "0";
  Send(RoomXml::RcvTxt(roomId, notice));
}

void HostRoomLink::OnRcvGlobleMsg(DWORD, DWORD, const char*, DWORD, DWORD, BYTE, BYTE, BYTE, DWORD, const char*) {}

// ---------------------------------------------------------------- room information

void HostRoomLink::OnRcvRoomInfo(DWORD roomId, const ChatRoomInfo* room) {
  Room* record = FindRoom(roomId);
  if (record == nullptr || room == nullptr) return;
  RoomXmlInfo& info = record->info;
  info.name = room->name;
  info.description = room->description;
  info.advertisement = room->advertisement;
  info.roomSize = room->roomSize;
  info.maxMics = room->maxMics;
  info.maxManagers = room->maxManagers;
  info.isPublic = room->isPublic;
  if (record->type == kBigRoom) {
    info.confStatus = room->confStatus;
    info.auth = room->authorisation;
    info.maxConfUsers = room->maxConfUsers;
    info.autoMic = room->autoMic;
    // The library's own id for the room, which OnRcvLogonRoomReply puts into the money documents
    // in place of the id used as key here.
    info.reportedRoomId = room->roomId;
  } else {
    info.confStatus = room->byte0;  // the ten-person conference status
  }
  const HWND window = RoomWindow(roomId);
  // The record is updated in any case, but the plug-in hears of it only once its window is
  // visible. Until then the data waits for a later NotifyRoomInfo.
  if (window != nullptr && ::IsWindowVisible(window)) NotifyRoomInfo(roomId);
}

// Works from the stored copy, so it needs no fresh data from the library.
void HostRoomLink::NotifyRoomInfo(DWORD roomId) {
  if (Room* record = FindRoom(roomId)) Send(RoomXml::RoomInfo(roomId, record->info));
}

// ---------------------------------------------------------------- people

void HostRoomLink::OnRcvRoomVisitor(DWORD roomId, const MemberList& members) {
  Room* record = FindRoom(roomId);
  if (record == nullptr) return;
  const bool big = record->type == kBigRoom;
  for (const MemberUnit& m : members) {
    RoomMemberEntry e;
    e.uin = m.userId;
    e.status = m.status;
    // In a big room a member without a nickname is shown by number: user 12345 becomes "12345". In
    // a ten-person room the name stays empty.
    e.name = big ? ShownName(m.nick, m.userId) : m.nick;
    e.face = static_cast<BYTE>(m.face);
    e.rank = m.rank;
    e.flag = m.memberKind;
    e.money = m.money;
    e.level = m.level;
    e.customFace = m.customFace;
    e.richerOrder = m.richerOrder;
    if (big) {
      // Tests a single bit: a flag of 5 (binary 101) gives mode 2, a flag of 3 (binary 011) gives
      // 0.
      e.mode = (e.flag & 4) ? 2 : 0;
      m_visitors.Replace(roomId, e);
    } else {
      m_tenUsers.Replace(roomId, e);
    }
  }
  // The entries are sent before the message that ends the list. An empty list produces neither in
  // a big room, but a ten-person room still gets the end message; LoginSuccess follows in both
  // cases.
  if (big) {
    if (!members.empty()) {
      NotifyRoomVisitorList(roomId);
      OnRoomMessage(roomId, kRoomMsgUsersDone, 0, 0, 0);
    }
  } else {
    NotifyAddTenRoomUser(roomId);
    OnRoomMessage(roomId, kRoomMsgUsersDone, 0, 0, 0);
  }
  Send(RoomXml::LoginSuccess(roomId));
}

void HostRoomLink::NotifyRoomVisitorList(DWORD roomId) {
  // Sends what the store holds for the room, not just the latest batch, so members from an earlier
  // batch are repeated.
  for (const RoomMemberEntry* e : m_visitors.RoomEntries(roomId)) Send(RoomXml::RoomVisitorList(roomId, ToXml(*e)));
}

void HostRoomLink::NotifyAddTenRoomUser(DWORD roomId) {
  for (const RoomMemberEntry* e : m_tenUsers.RoomEntries(roomId)) Send(RoomXml::AddTenRoomUser(roomId, ToXml(*e)));
}

void HostRoomLink::OnRcvUserOnline(DWORD roomId, DWORD userId, DWORD status, const char* nick, WORD face, WORD rank,
                                   BYTE memberKind, ULONGLONG money, BYTE level, ULONGLONG received,
                                   WORD customFace, BYTE richerOrder) {
  Room* record = FindRoom(roomId);
  if (record == nullptr) return;
  RoomMemberEntry e;
  e.uin = userId;
  e.status = status;
  // Keeps the low byte only: a face of 300 becomes 44.
  e.face = static_cast<BYTE>(face);
  e.rank = rank;
  e.flag = memberKind;
  e.money = money;
  e.level = level;
  e.received = received;
  e.customFace = customFace;
  e.richerOrder = richerOrder;
  if (record->type == kTenPersonRoom) {
    e.name = Text(nick);
    // The document is built from the entry that Insert returns, so the plug-in is told what the
    // store really holds.
    const RoomMemberEntry& kept = m_tenUsers.Insert(roomId, e);
    // The own user is stored but not announced here; a big room, below, announces every user
    // including oneself.
    if (userId != m_host.MyInfo().number) Send(RoomXml::AddTenRoomUser(roomId, ToXml(kept)));
    return;
  }
  e.mode = (memberKind & 4) ? 2 : 0;
  e.name = ShownName(Text(nick), userId);
  const RoomMemberEntry& kept = m_visitors.Insert(roomId, e);
  Send(RoomXml::VisitorEnterRoom(roomId, ToXml(kept)));
}

void HostRoomLink::OnRcvUserOffline(DWORD roomId, DWORD userId) {
  Room* record = FindRoom(roomId);
  if (record == nullptr) return;
  if (record->type == kTenPersonRoom) {
    // A user who is not stored produces no document, so a repeated offline report has no effect.
    if (m_tenUsers.Find(roomId, userId) == nullptr) return;
    Send(RoomXml::DeleteTenRoomUser(roomId, userId));
    m_tenUsers.Erase(roomId, userId);
    return;
  }
  if (m_visitors.Find(roomId, userId) != nullptr) {
    Send(RoomXml::VisitorOutRoom(roomId, userId));
    m_visitors.Erase(roomId, userId);
  }
}

// ---------------------------------------------------------------- the microphones

void HostRoomLink::OnRcvConfJoin(DWORD roomId, DWORD userId, BYTE micIndex, WORD maxMicTime, DWORD operatorId) {
  Room* record = FindRoom(roomId);
  if (record == nullptr) return;
  if (record->type == kTenPersonRoom) {
    // In a ten-person room joining is a plain on/off status, 1 here and 0 in OnRcvConfExit; the
    // waiting list is not involved.
    Send(RoomXml::ConfMicStatus(roomId, userId, 1));
    return;
  }
  // Someone who has got a microphone no longer waits, so the entry goes before the join is
  // announced. A user who was never on the list is announced all the same.
  for (auto it = m_micWaitList.begin(); it != m_micWaitList.end(); ++it) {
    if (*it == userId) {
      m_micWaitList.erase(it);
      break;
    }
  }
  Send(RoomXml::BigRoomJoinConf(roomId, userId, micIndex, maxMicTime, operatorId));
}

void HostRoomLink::OnRcvConfJoinReply(DWORD roomId, WORD result) {
  Room* record = FindRoom(roomId);
  // The reply is passed on for big rooms only; in a ten-person room it is dropped.
  if (record != nullptr && record->type != kTenPersonRoom) Send(RoomXml::JoinMeet(roomId, result));
}

void HostRoomLink::OnRcvConfExitReply(DWORD roomId, WORD result) {
  Room* record = FindRoom(roomId);
  if (record != nullptr && record->type != kTenPersonRoom) Send(RoomXml::ExitMeet(roomId, result));
}

void HostRoomLink::OnRcvConfExit(DWORD roomId, DWORD userId, DWORD operatorId) {
  Room* record = FindRoom(roomId);
  if (record == nullptr) return;
  if (record->type == kTenPersonRoom) {
    Send(RoomXml::ConfMicStatus(roomId, userId, 0));
    return;
  }
  Send(RoomXml::BigRoomExitConf(roomId, userId, operatorId));
}

void HostRoomLink::OnRcvCfWaitList(DWORD roomId, const UinList& waitList) {
  Room* record = FindRoom(roomId);
  if (record == nullptr || record->type != kBigRoom) return;
  // The new list replaces the old one completely. An empty one therefore just clears it, and the
  // plug-in is sent nothing.
  m_micWaitList.clear();
  if (waitList.empty()) return;
  m_micWaitList.insert(m_micWaitList.end(), waitList.begin(), waitList.end());
  NotifyBigRoomMic(roomId);
  // Code 1293 is one that OnRoomMessage absorbs, so no further document follows the list.
  OnRoomMessage(roomId, kRoomMsgMicsDone, 0, 0, 0);
}

void HostRoomLink::NotifyBigRoomMic(DWORD roomId) {
  if (FindRoom(roomId) == nullptr || m_micWaitList.empty()) return;
  Send(RoomXml::BigRoomMic(roomId, m_micWaitList));
}

void HostRoomLink::OnRcvAddCfWait(DWORD roomId, DWORD userId) {
  if (FindRoom(roomId) == nullptr) return;
  bool present = false;
  // Keeps a user from being listed twice: adding 200 to {100, 200} leaves the list and its order
  // alone. The status document is sent either way.
  for (DWORD uin : m_micWaitList) present = present || uin == userId;
  if (!present) m_micWaitList.push_back(userId);
  Send(RoomXml::BigRoomMicStatus(roomId, userId, 1));
}

void HostRoomLink::OnRcvRemoveCfWait(DWORD roomId, DWORD userId) {
  if (FindRoom(roomId) == nullptr) return;
  for (auto it = m_micWaitList.begin(); it != m_micWaitList.end(); ++it) {
    if (*it == userId) {
      m_micWaitList.erase(it);
      break;
    }
  }
  // Sent even if the user was not on the list, so the plug-in's view is corrected in any case.
  Send(RoomXml::BigRoomMicStatus(roomId, userId, 0));
}

// ---------------------------------------------------------------- reports the test host passes by

void HostRoomLink::OnRcvManagerList(DWORD, ManagerList) {}
void HostRoomLink::OnRcvRoomOpen(DWORD, DWORD) {}
void HostRoomLink::OnRcvRoomClose(DWORD, DWORD) {}
void HostRoomLink::OnRcvMultiOnline(DWORD, const MultiPlaceList&) {}
void HostRoomLink::OnRcvConfKickOut(DWORD, DWORD, DWORD) {}
void HostRoomLink::OnRcvKickOut(DWORD, DWORD, DWORD, BYTE, DWORD, WORD) {}
void HostRoomLink::OnRcvAddManager(DWORD, DWORD) {}
void HostRoomLink::OnRcvDelManager(DWORD, DWORD) {}
void HostRoomLink::OnRcvConfStatus(DWORD, DWORD, BYTE) {}
void HostRoomLink::OnRcvConfLoseMic(DWORD, DWORD) {}
void HostRoomLink::OnRcvConfGetMic(DWORD, DWORD) {}
void HostRoomLink::OnRcvConfMicList(DWORD, const UinList&) {}
void HostRoomLink::OnRcvConfInvite(DWORD, DWORD, const char*) {}
void HostRoomLink::OnChangeMaxMember(DWORD, WORD, WORD, WORD) {}
void HostRoomLink::OnRcvPlayMusic(DWORD, DWORD, const MusicList&) {}
void HostRoomLink::OnRcvStopMusic(DWORD, DWORD) {}
void HostRoomLink::OnRcvBlackList(DWORD, const UinList&) {}
void HostRoomLink::OnRcvAddBlackList(DWORD, DWORD) {}
void HostRoomLink::OnRcvFreeBlackList(DWORD, DWORD) {}
void HostRoomLink::OnRcvSync(DWORD, BYTE) {}
void HostRoomLink::OnRcvWBUrl(DWORD, const char*, DWORD, DWORD) {}
void HostRoomLink::OnRcvWBDef(DWORD, DWORD) {}
void HostRoomLink::OnRcvUseGift(DWORD, DWORD, DWORD, DWORD, DWORD, ULONGLONG, ULONGLONG) {}
void HostRoomLink::OnRcvNtyMsg(DWORD, const char*) {}
void HostRoomLink::OnRcvSysMsg(DWORD, const char*) {}
void HostRoomLink::OnRoomNotify(DWORD, const char*) {}
void HostRoomLink::NotifyRoomList(DWORD) {}
void HostRoomLink::NotifyRoomBlackList(DWORD) {}
void HostRoomLink::NotifyTenRoomManager(DWORD) {}
void HostRoomLink::NotifyTenRoomMic(DWORD) {}
void HostRoomLink::NotifyLoginTenRoomSuccess(DWORD) {}
void HostRoomLink::NotifyUpdateTenRoomMedia(DWORD) {}
void HostRoomLink::NotifyTenRoomBlackList(DWORD) {}
void HostRoomLink::OnAVServerConnected(DWORD, const char*) {}
void HostRoomLink::OnAutoMicStateChangeReply(DWORD, WORD) {}
// The one method in this group that has to return a value; it gives 0 without consulting any
// connection.
DWORD HostRoomLink::GetServerHost() { return 0; }
void HostRoomLink::OnRcvPrize(DWORD, DWORD, DWORD, DWORD, DWORD) {}
void HostRoomLink::OnRecvGreatGiftMsg(DWORD, DWORD, const char*, DWORD, const char*, DWORD, const char*, DWORD, DWORD,
                                      DWORD) {}
void HostRoomLink::OnRcvAutoMicStatusChange(DWORD, bool, DWORD) {}
