// The main window as the listener of the chat-room connections: each room
// event keeps the room records and the room caches current and goes on to the
// chat-room plug-in as a room document; room audio, video and other media go
// to the plug-in through its media slots.
//
// Threads: the connection library calls nearly every slot on the UI thread
// (inside ChatConnection::ProcessPacket). Room messages, chat-text echoes and
// the media-server report can also come from its own threads; those calls are
// handed to the UI thread, because the records and caches are the UI
// thread's. The media slots run on the media thread and touch only the
// chat-room plug-in pointer.
#include <arpa/inet.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "client/mainwnd/HostRoomMessage.h"
#include "client/mainwnd/HostSession.h"
#include "client/mainwnd/MainRoomEx.h"
#include "include/hostadd/HostAddin.h"
#include "include/hostadd/MediaPacket.h"
#include "libs/chatroom/ConnectionManager.h"

namespace {

// The room messages the window gives itself when it has handed on a list.
constexpr UINT kRoomMsgUsersDone = 1291;     // visitor or ten-person user list
constexpr UINT kRoomMsgManagersDone = 1292;  // manager list
constexpr UINT kRoomMsgMicsDone = 1293;      // microphone or wait list
constexpr UINT kRoomMsgBlackListDone = 1294;
constexpr UINT kRoomMsgLogon = 1295;

// The chat-room plug-in's window class, as the plug-in lists its windows.
constexpr const char* kChatWindowClass = "IMPTPCHAT";

// The two values that the slots compare with RoomRecord::roomType. Slots that test for both do
// nothing kind-specific when a record holds another value, while slots that test for one send the
// rest down the other branch.
constexpr WORD kTenPersonRoom = 1;
constexpr WORD kBigRoom = 2;

// Copies field by field, so the document holds its own values and a later change or erase in the
// cache can't reach it. A field added to RoomMemberEntry gets to the plug-in only when it is added
// here too.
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

// For lists that report bare user numbers, such as black lists and microphone lists: every field
// but uin keeps its default. OnRcvManagerList fills in the rank afterwards.
RoomMemberEntry UinEntry(DWORD uin) {
  RoomMemberEntry e;
  e.uin = uin;
  return e;
}

// A nickname a big room shows: the user number when the user has none.
std::string ShownName(const char* nick, DWORD uin) {
  // A null and an empty nickname are treated alike: user 10001 without a nickname is shown as
  // "10001".
  if (nick && *nick) return nick;
  return std::to_string(uin);
}

// Building a std::string from a null pointer is undefined, so null becomes an empty text here. The
// result is a copy and may outlive the library's buffer.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

DWORD ReadLe32(const unsigned char* p) {
  // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit. The bytes 10 27 00 00 (hex) give 0x2710, which is 10000. Reading
  // byte by byte also works at any alignment.
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

ULONGLONG ReadLe64(const BYTE* p) {
  ULONGLONG v = 0;
  // Starts at the highest byte and shifts it up as the lower ones follow: 01 02 and six zero bytes
  // end as 0x0201, which is 513.
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

// ---------------------------------------------------------------- helpers

HostAddin* CMainRoomEx::LookUpChatPlugin() {
  // A failed search is not stored, so the pointer stays null and the next media call searches
  // again. That way a plug-in that turns up late is still found.
  HostAddin* chat = FindPlugin(kChatPluginClass);
  // Every thread only ever stores this same plug-in.
  if (chat) m_pChatPlugin.store(chat);
  return chat;
}

void CMainRoomEx::SendRoomXml(HostRoomMessage doc) { SendHostRoomMessage(GetSafeHwnd(), doc); }

// The waiting list holds user numbers without a room id, so it can't be thinned out by room and is
// emptied as a whole when a big room is left. The member and visitor caches are keyed by room and
// lose only this room's entries.
void CMainRoomEx::ForgetExitedRoom(DWORD roomId, WORD roomType) {
  if (roomType == kBigRoom) m_MicWaitList.clear();
  m_RoomMembers.EraseRoom(roomId);
  m_RoomVisitors.EraseRoom(roomId);
}

// Unlike ForgetExitedRoom this takes no room id: the entries of all rooms go from these caches.
// Members, visitors, the big rooms' black list and the waiting list stay as they are.
void CMainRoomEx::ForgetClosedRooms() {
  m_RoomManagers.Clear();
  m_TenRoomMics.Clear();
  m_TenRoomUsers.Clear();
  m_TenRoomBlackList.Clear();
}

// The loop runs over pointers, so the caches themselves are cleared and not copies of them. A new
// RoomMemberCache has to be added to this list, or its entries survive the reset. The waiting list
// is a plain container of numbers and is cleared apart.
void CMainRoomEx::ClearRoomCaches() {
  for (RoomMemberCache* cache : {&m_RoomMembers, &m_RoomVisitors, &m_RoomManagers, &m_TenRoomMics, &m_TenRoomUsers,
                                 &m_TenRoomBlackList, &m_RoomBlackList}) {
    cache->Clear();
  }
  m_MicWaitList.clear();
}

// ---------------------------------------------------------------- slots 1 and 2

void CMainRoomEx::OnConnectionStatus(CHAT_CONN_STATUS) {}

// Sorts the codes into four ways: log-on results are posted to the window's own handlers, log-out
// and log-on failure are swallowed, the window's own 1291 to 1295 become log-on documents or end
// here, and the rest goes to the plug-in as a room message. The list slots below also call this
// directly to close a list.
void CMainRoomEx::OnRoomMessage(DWORD roomId, UINT code, DWORD value1, DWORD value2, WORD value3) {
  if (!hostsvc::OnUiThread()) {
    // A loss or a time-out noticed by the library's own threads.
    CMainRoomEx* self = this;
    // The call runs later, when the window may already be gone. `self` is therefore only compared
    // with g_pMainRoom and is not used unless they match. The arguments are plain numbers and are
    // captured by value.
    hostsvc::PostToUiThread([self, roomId, code, value1, value2, value3] {
      if (g_pMainRoom == self) self->OnRoomMessage(roomId, code, value1, value2, value3);
    });
    return;
  }
  RoomRecord* record = findRoomRecord(roomId);
  switch (code) {
    // These results are posted whether or not the room has a record. Posting queues them, so the
    // window handles them after the library's current call has returned.
    case 8:
    case 9:
    case 10:
    case 21:
      PostMessage(WM_IM_ROOMLOGONFAIL, code, roomId);
      return;
    case 13:
      PostMessage(WM_IM_ENTERRESULT, code, roomId);
      return;
    // The receiver of these codes depends on the kind of room: a ten-person room gets
    // WM_IM_ENTERRESULT, any other recorded room WM_IM_ROOMLOGONFAIL. The kind is known only from
    // the record, so nothing is posted without one.
    case 11:
    case 12:
    case 14:
    case 15:
      // Without a record 14 and 15 would go on as own messages, which write
      // nothing without a record either.
      if (record) PostMessage(record->roomType == kTenPersonRoom ? WM_IM_ENTERRESULT : WM_IM_ROOMLOGONFAIL, code, roomId);
      return;
    // Both codes end here: nothing is posted and the plug-in gets no document.
    case CHAT_MSG_LOGGED_OUT:
    case CHAT_MSG_LOGON_FAILED:
      return;
    default:
      break;
  }
  // The range test relies on the five constants staying consecutive. Only 1291 and 1295 are sent
  // on, and only for a recorded room. The codes that close a manager, microphone or black list
  // (1292 to 1294) stop at the return, so they don't fall through to RoomMsg below.
  if (code >= kRoomMsgUsersDone && code <= kRoomMsgLogon) {
    if (record && (code == kRoomMsgUsersDone || code == kRoomMsgLogon)) SendRoomXml(RoomXml::LogonRoomMsg(roomId, code));
    return;
  }
  // From here on only recorded rooms count. For a lost connection the plug-in is told first, and
  // then WM_IM_ROOMLOGON is queued for the same room.
  if (!record) return;
  SendRoomXml(RoomXml::RoomMsg(roomId, code));
  if (code == CHAT_MSG_CONNECTION_LOST) PostMessage(WM_IM_ROOMLOGON, 0, roomId);
}

// ---------------------------------------------------------------- slots 3 to 5 and the media messages

void CMainRoomEx::OnRcvChatVideo(DWORD roomId, DWORD userId, const char* data, UINT length) {
  // The atomic pointer spares the media thread a plug-in search per packet; the search runs only
  // while the pointer is still null. The data is handed through without a copy, and is dropped
  // when there is no plug-in.
  HostAddin* chat = m_pChatPlugin.load();
  if (!chat) chat = LookUpChatPlugin();
  if (chat) chat->OnRcvChatVideo(roomId, userId, data, length);
}

void CMainRoomEx::OnRcvChatAudio(DWORD roomId, DWORD userId, const char* data, UINT length) {
  HostAddin* chat = m_pChatPlugin.load();
  if (!chat) chat = LookUpChatPlugin();
  if (chat) chat->OnRcvChatAudio(roomId, userId, data, length);
}

// Carries media over to the UI thread. The packet made here belongs to the queued message once it
// is posted, and OnChatMedia frees it or leaves it to the plug-in.
void CMainRoomEx::OnRcvMediaData(BYTE mediaKind, DWORD roomId, DWORD userId, const char* data, UINT length) {
  // The library's buffer lives only during this call: the packet keeps a copy.
  auto* packet = new (std::nothrow) MediaPacket(roomId, userId, mediaKind, const_cast<char*>(data), length);
  // Out of memory costs this one piece of media; no exception runs back into the library's thread.
  if (!packet) return;
  const HWND self = GetSafeHwnd();
  // If there is no window or the post fails, OnChatMedia will not see the packet, so it is freed
  // here. After a successful post it must not be touched any more, since the UI thread may already
  // have deleted it.
  if (!self || !::PostMessage(self, WM_IM_CHATMEDIA, 0, reinterpret_cast<LPARAM>(packet))) delete packet;
}

LRESULT CMainRoomEx::OnChatMedia(WPARAM, LPARAM lParam) {
  auto* packet = reinterpret_cast<MediaPacket*>(lParam);
  if (!packet) return 0;
  HostAddin* chat = m_pChatPlugin.load();
  if (!chat) chat = LookUpChatPlugin();
  // The plug-in keeps the packet by clearing the pointer.
  if (chat) chat->OnRcvMediaData(packet);
  // Frees the packet when there was no plug-in or the plug-in left the pointer alone. When the
  // plug-in cleared it, this deletes null, which does nothing, and the packet lives on with the
  // plug-in.
  delete packet;
  return 0;
}

// Buffers of 1253 and 1254: u32 room, u32 user, u32 length, then the data,
// little-endian; allocated with new[] by the poster.
static LRESULT RelayMediaBuffer(CMainRoomEx& self, bool video, WPARAM wParam, LPARAM lParam) {
  auto* buffer = reinterpret_cast<unsigned char*>(lParam);
  if (!buffer) return 0;
  // The same cached pointer and fallback search as in the direct media slots. Without a plug-in
  // the data is dropped, but control still reaches the release at the end.
  HostAddin* chat = self.m_pChatPlugin.load();
  if (!chat) chat = self.LookUpChatPlugin();
  if (chat) {
    const DWORD roomId = ReadLe32(buffer);
    const DWORD userId = ReadLe32(buffer + 4);
    const DWORD length = ReadLe32(buffer + 8);
    const char* data = reinterpret_cast<const char*>(buffer + 12);
    if (video) {
      chat->OnRcvChatVideo(roomId, userId, data, length);
    } else {
      chat->OnRcvChatAudio(roomId, userId, data, length);
    }
  }
  // A non-zero wParam means the poster has given the buffer away; with 0 it stays the poster's.
  // This stands outside the plug-in test so that a buffer given away is released even when nobody
  // took its data.
  if (wParam != 0) delete[] buffer;
  return 0;
}

LRESULT CMainRoomEx::OnChatAudio(WPARAM wParam, LPARAM lParam) { return RelayMediaBuffer(*this, false, wParam, lParam); }
LRESULT CMainRoomEx::OnChatVideo(WPARAM wParam, LPARAM lParam) { return RelayMediaBuffer(*this, true, wParam, lParam); }

LRESULT CMainRoomEx::OnRoomRelay(WPARAM, LPARAM lParam) {
  // The document stays the poster's.
  auto* doc = reinterpret_cast<HostRoomMessage*>(lParam);
  if (!doc) return 0;
  // The document goes to the relay plug-in as it stands and is silently dropped when that plug-in
  // isn't found.
  if (HostAddin* relay = FindPlugin(kRelayPluginClass)) relay->OnRcvXMLMessage(doc->GetDoc().c_str());
  return 0;
}

// ---------------------------------------------------------------- slots 6 to 10

void CMainRoomEx::OnRcvChatText(DWORD roomId, BYTE type, DWORD srcUser, DWORD dstUser, BYTE isPublic, DWORD time,
                                const char* message, DWORD srcRoom, const char* nick) {
  if (!hostsvc::OnUiThread()) {
    // The echo of an own line sent from another thread: the texts go along.
    CMainRoomEx* self = this;
    // The lambda owns copies of both texts, because the caller's pointers need not outlive this
    // call. A null text arrives as an empty one on the second pass, which changes nothing, since
    // the document is built through Text() anyway.
    hostsvc::PostToUiThread([self, roomId, type, srcUser, dstUser, isPublic, time, text = Text(message), srcRoom,
                             name = Text(nick)] {
      if (g_pMainRoom == self)
        self->OnRcvChatText(roomId, type, srcUser, dstUser, isPublic, time, text.c_str(), srcRoom, name.c_str());
    });
    return;
  }
  // Only types 0 and 4 pass through the plug-in's message mode for the room; other types are
  // always sent on, and so is everything when the plug-in isn't found.
  if (type == 0 || type == 4) {
    if (HostAddin* chat = FindPlugin(kChatPluginClass)) {
      const DWORD self = ownUser.uin;
      // Only the addressee decides. Mode 2 drops the line, mode 1 keeps lines to the own user,
      // mode 3 keeps those and lines to user 0, and other modes keep all. With own number 1000, a
      // line to 2000 is dropped in modes 1 and 3, while a line to 0 is dropped in mode 1 but kept
      // in mode 3.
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
  SendRoomXml(RoomXml::RcvTxt(roomId, text));
}

// Two room ids are in play: `roomId` is the room whose document this is, while `room` travels
// inside the text. The room needs no record here.
void CMainRoomEx::OnRcvGlobleMsg(DWORD roomId, DWORD userId, const char* nick, DWORD room, DWORD colour,
                                 BYTE actionType, BYTE bold, BYTE italic, DWORD fontSize, const char* message) {
  RoomXmlBroadcast text;
  text.uin = userId;
  text.nickname = Text(nick);
  text.roomId = room;
  text.color = colour;
  text.actionType = actionType;
  text.isBold = bold;
  text.isItalic = italic;
  text.fontSize = fontSize;
  text.msg = Text(message);
  SendRoomXml(RoomXml::RcvBroadcastTxt(roomId, text));
}

// What happens to the entry depends on where the user is found: ten-person users and big-room
// visitors are removed, but members stay in their list and are only marked. A user found in no
// cache causes no document, so a repeated notice for a removed user has no effect.
void CMainRoomEx::OnRcvUserOffline(DWORD roomId, DWORD userId) {
  RoomRecord* record = findRoomRecord(roomId);
  if (record && record->roomType == kTenPersonRoom) {
    if (!m_TenRoomUsers.Find(roomId, userId)) return;
    SendRoomXml(RoomXml::DeleteTenRoomUser(roomId, userId));
    m_TenRoomUsers.Erase(roomId, userId);
    return;
  }
  if (RoomMemberEntry* member = m_RoomMembers.Find(roomId, userId)) {
    // The member keeps its entry with status 1, and mode 0 takes it off the microphone, the same
    // value OnRcvConfExit sets. The cache is updated even without a room record; only the document
    // needs one.
    member->status = 1;
    member->mode = 0;
    if (record) SendRoomXml(RoomXml::StatusChange(roomId, ToXml(*member)));
    return;
  }
  // Reached only when the user is not a member, so a member is never reported as a visitor who
  // left.
  if (record && m_RoomVisitors.Find(roomId, userId)) {
    SendRoomXml(RoomXml::VisitorOutRoom(roomId, userId));
    m_RoomVisitors.Erase(roomId, userId);
  }
}

void CMainRoomEx::OnRcvRoomInfo(DWORD roomId, const ChatRoomInfo* room) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record || !room) return;
  // Both kinds of room report the id their money and gift notices name.
  record->reportedRoomId = room->roomId;
  if (record->roomType == kBigRoom) {
    record->name = room->name;
    record->description = room->description;
    record->advertisement = room->advertisement;
    record->confStatus = room->confStatus;
    record->isPublic = room->isPublic;
    record->authorisation = room->authorisation;
    record->roomSize = room->roomSize;
    record->maxConfUsers = room->maxConfUsers;
    record->maxMics = room->maxMics;
    record->maxManagers = room->maxManagers;
    record->autoMic = room->autoMic;
    // Each report replaces the server list; without the clear, a second report would append the
    // same servers again. OnAVServerConnected later reads this copy to name the line.
    record->mediaServers.clear();
    for (const MediaServerItem& server : room->mediaServers) {
      RoomMediaServer kept;
      kept.address = server.address;
      kept.line = server.flag;
      record->mediaServers.push_back(kept);
    }
  } else if (record->roomType == kTenPersonRoom) {
    // The room may also be a favourite in the list bar, which keeps its own name and text. Both
    // are set before the refresh, because the new item copies the name from there.
    if (NuqMiniRoomInfo* favourite = findMiniRoom(roomId)) {
      favourite->name = room->name;
      favourite->roomText = room->description;
      RefreshFavouriteRoomItem(favourite);
    }
    // Only these fields are taken from a ten-person report; the others, such as maxConfUsers and
    // autoMic, keep what the record held.
    record->name = room->name;
    record->description = room->description;
    record->advertisement = room->advertisement;
    record->roomSize = room->roomSize;
    record->maxMics = room->maxMics;
    record->maxManagers = room->maxManagers;
    record->isPublic = room->isPublic;
    record->confStatus = room->byte0;  // the ten-person conference status
  }
  const HWND window = FindPluginWindow(kChatWindowClass, roomId);
  // The plug-in gets the new details at once only if its window for this room is open and visible.
  // Otherwise they wait in the record, from which NotifyRoomInfo can send them later.
  if (window && ::IsWindowVisible(window)) NotifyRoomInfo(roomId);
}

void CMainRoomEx::RefreshFavouriteRoomItem(NuqMiniRoomInfo* room) {
  // The list bar draws the item's own copy of the name: the item is made again
  // in its place.
  for (int folder = 0; folder < m_MiniRoomList.GetFolderCount(); ++folder) {
    for (int index = 0; index < m_MiniRoomList.GetFolderItemCount(folder); ++index) {
      // The item is recognised by the address of the favourite it points to, not by its name,
      // which has just changed. The new item gets the same pointer as its data, so the next
      // refresh finds it again.
      if (m_MiniRoomList.GetItemData(folder, index) != room) continue;
      m_MiniRoomList.RemoveItem(folder, index);
      auto* item = new OutBarItem;
      item->name = room->name;
      item->image = static_cast<int>(room->roomType);
      item->data = room;
      m_MiniRoomList.InsertItem(folder, index, item, 0);
      if (m_MiniRoomList.GetSafeHwnd()) m_MiniRoomList.InvalidateItems();
      // Leaving at the first match also keeps the loops from running on over a list that was just
      // changed.
      return;
    }
  }
}

void CMainRoomEx::OnRcvLogonNotice(DWORD roomId, DWORD sender, DWORD time, const char* text) {
  // The notice is turned into a chat line of type 9 and sent straight to the plug-in, so the
  // message mode tested in OnRcvChatText doesn't apply to it. An empty notice or an unknown room
  // yields nothing.
  if (!text || !*text || !findRoomRecord(roomId)) return;
  RoomXmlText notice;
  notice.type = 9;
  notice.src = sender;
  notice.time = time;
  notice.msg = text;
  notice.senderNickname = "0";
  SendRoomXml(RoomXml::RcvTxt(roomId, notice));
}

// ---------------------------------------------------------------- slots 11 to 16: people

void CMainRoomEx::OnRcvRoomVisitor(DWORD roomId, const MemberList& members) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  if (record->roomType == kBigRoom) {
    for (const MemberUnit& m : members) {
      RoomMemberEntry e;
      e.uin = m.userId;
      e.status = m.status;
      e.name = ShownName(m.nick.c_str(), m.userId);
      e.face = static_cast<BYTE>(m.face);
      e.rank = m.rank;
      e.flag = m.memberKind;
      // Bit 4 of the member kind decides the mode: a kind of 6 gives 2 and a kind of 3 gives 0.
      // Mode 2 is also what OnRcvConfJoin sets for a member who joins the conference.
      e.mode = (e.flag & 4) ? 2 : 0;
      e.money = m.money;
      e.level = m.level;
      e.customFace = m.customFace;
      e.richerOrder = m.richerOrder;
      m_RoomVisitors.Replace(roomId, e);
    }
    // The order is list, closing code 1291, then LoginSuccess. An empty list skips the first two,
    // but the plug-in still learns that the log-in succeeded.
    if (!members.empty()) {
      // Replays the whole visitor cache of the room, not just the entries stored above: if 3
      // visitors were cached and 2 others arrive, 5 documents go out.
      NotifyRoomVisitorList(roomId);
      OnRoomMessage(roomId, kRoomMsgUsersDone, 0, 0, 0);
    }
    SendRoomXml(RoomXml::LoginSuccess(roomId));
  } else if (record->roomType == kTenPersonRoom) {
    for (const MemberUnit& m : members) {
      RoomMemberEntry e;
      e.uin = m.userId;
      e.status = m.status;
      // A ten-person room keeps the nickname as it came, even when empty; the number stands in for
      // a missing name only in big rooms.
      e.name = m.nick;
      e.face = static_cast<BYTE>(m.face);
      e.rank = m.rank;
      e.flag = m.memberKind;
      e.money = m.money;
      e.level = m.level;
      e.customFace = m.customFace;
      e.richerOrder = m.richerOrder;
      m_TenRoomUsers.Replace(roomId, e);
    }
    // Unlike in a big room, the replay and the closing code run for an empty list too.
    NotifyAddTenRoomUser(roomId);
    OnRoomMessage(roomId, kRoomMsgUsersDone, 0, 0, 0);
    SendRoomXml(RoomXml::LoginSuccess(roomId));
  }
}

void CMainRoomEx::OnRcvManagerList(DWORD roomId, ManagerList managers) {
  if (!findRoomRecord(roomId)) return;
  for (const ManagerUnit& manager : managers) {
    RoomMemberEntry e = UinEntry(manager.userId);
    e.rank = manager.rank;
    m_RoomManagers.Insert(roomId, e);
  }
  // The managers are cached first because the replay reads only the cache. The closing code 1292
  // then ends inside OnRoomMessage without a document.
  NotifyTenRoomManager(roomId);
  OnRoomMessage(roomId, kRoomMsgManagersDone, 0, 0, 0);
}

void CMainRoomEx::OnRcvRoomOpen(DWORD roomId, DWORD value) {
  if (findRoomRecord(roomId)) SendRoomXml(RoomXml::TenRoomOpen(roomId, value));
}

void CMainRoomEx::OnRcvRoomClose(DWORD roomId, DWORD value) {
  if (findRoomRecord(roomId)) SendRoomXml(RoomXml::TenRoomClose(roomId, value));
}

// Files the arriving user in one of three places: the user list of a ten-person room, the existing
// member entry of another room, or else that room's visitor list. The document sent matches the
// place.
void CMainRoomEx::OnRcvUserOnline(DWORD roomId, DWORD userId, DWORD status, const char* nick, WORD face, WORD rank,
                                  BYTE memberKind, ULONGLONG money, BYTE level, ULONGLONG received, WORD customFace,
                                  BYTE richerOrder) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  RoomMemberEntry e;
  e.uin = userId;
  e.status = status;
  e.face = static_cast<BYTE>(face);
  e.rank = rank;
  e.flag = memberKind;
  e.money = money;
  e.level = level;
  e.received = received;
  e.customFace = customFace;
  e.richerOrder = richerOrder;
  if (record->roomType == kTenPersonRoom) {
    e.name = Text(nick);
    const RoomMemberEntry& kept = m_TenRoomUsers.Insert(roomId, e);
    // The own user is cached but not announced here. NotifyAddTenRoomUser, which goes by the
    // cache, includes it whenever the list is replayed.
    if (userId != ownUser.uin) SendRoomXml(RoomXml::AddTenRoomUser(roomId, ToXml(kept)));
    return;
  }
  // A known member is updated in place, field by field, so what this notice doesn't carry, such as
  // mode and micInfo, keeps its value.
  if (RoomMemberEntry* member = m_RoomMembers.Find(roomId, userId)) {
    member->status = status;
    member->name = Text(nick);
    member->face = e.face;
    member->rank = rank;
    member->flag = memberKind;
    member->money = money;
    member->level = level;
    member->received = received;
    member->customFace = customFace;
    member->richerOrder = richerOrder;
    SendRoomXml(RoomXml::StatusChange(roomId, ToXml(*member)));
    return;
  }
  e.mode = (memberKind & 4) ? 2 : 0;
  e.name = ShownName(nick, userId);
  const RoomMemberEntry& kept = m_RoomVisitors.Insert(roomId, e);
  SendRoomXml(RoomXml::VisitorEnterRoom(roomId, ToXml(kept)));
}

void CMainRoomEx::OnRcvMultiOnline(DWORD roomId, const MultiPlaceList& places) {
  if (findRoomRecord(roomId)) {
    for (const MultiPlaceUnit& place : places) {
      RoomMemberEntry e;
      e.uin = place.userId;
      e.status = place.value;
      e.name = place.nick;
      e.face = static_cast<BYTE>(place.word1);
      e.rank = place.word2;
      // Only the low byte of this field is kept as the flag: 0x104 becomes 0x04.
      e.flag = static_cast<BYTE>(place.dword);
      // The amount arrives as eight raw bytes, lowest first, and is put together by value, so
      // neither alignment nor the machine's byte order matters.
      e.money = ReadLe64(place.raw1);
      e.level = place.byte1;
      e.customFace = place.word3;
      e.richerOrder = place.byte2;
      m_TenRoomUsers.Insert(roomId, e);
    }
  }
  // These steps run without a record as well: the replay then sends whatever the cache holds for
  // the room, OnRoomMessage sends nothing, and LoginSuccess still goes out.
  NotifyAddTenRoomUser(roomId);
  OnRoomMessage(roomId, kRoomMsgUsersDone, 0, 0, 0);
  SendRoomXml(RoomXml::LoginSuccess(roomId));
}

// ---------------------------------------------------------------- slots 17 to 30: conference and managers

void CMainRoomEx::OnRcvConfKickOut(DWORD roomId, DWORD userId, DWORD operatorId) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  // A ten-person room knows only microphone on or off, so being put out of the conference is
  // reported as status 0 and the operator is not passed on. The other rooms get a document that
  // names the operator.
  if (record->roomType == kTenPersonRoom) {
    SendRoomXml(RoomXml::ConfMicStatus(roomId, userId, 0));
    return;
  }
  if (RoomMemberEntry* member = m_RoomMembers.Find(roomId, userId)) member->mode = 0;
  SendRoomXml(RoomXml::KickOutConf(roomId, userId, operatorId));
}

void CMainRoomEx::OnRcvKickOut(DWORD roomId, DWORD targetId, DWORD operatorId, BYTE action, DWORD, WORD) {
  if (targetId != ownUser.uin) {
    SendRoomXml(RoomXml::KickOutNotify(roomId, targetId, operatorId, action));
    return;
  }
  ConnectionManager* rooms = ConnectionManager::Instance();
  // When the own user is the target, the window itself is told instead of the plug-in, and only
  // while the room still has a connection. The action travels in wParam.
  if (rooms && rooms->GetConnetion(roomId)) PostMessage(WM_IM_KICKOUTNOTI, action, roomId);
}

void CMainRoomEx::OnRcvAddManager(DWORD roomId, DWORD userId) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  // The last argument is the kind of change: 0 here for an added manager, 1 in OnRcvDelManager for
  // a removed one.
  if (record->roomType == kTenPersonRoom) SendRoomXml(RoomXml::TenRoomManagerChange(roomId, userId, 0));
  if (record->roomType == kBigRoom) SendRoomXml(RoomXml::BigRoomManagerChange(roomId, userId, 0));
}

void CMainRoomEx::OnRcvDelManager(DWORD roomId, DWORD userId) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  if (record->roomType == kTenPersonRoom) SendRoomXml(RoomXml::TenRoomManagerChange(roomId, userId, 1));
  if (record->roomType == kBigRoom) SendRoomXml(RoomXml::BigRoomManagerChange(roomId, userId, 1));
}

void CMainRoomEx::OnRcvConfStatus(DWORD roomId, DWORD, BYTE status) {
  // The status must be in the record before the call below, which sends the record's contents. An
  // unknown room falls through harmlessly, since NotifyRoomInfo returns without a record.
  if (RoomRecord* record = findRoomRecord(roomId)) record->confStatus = status;
  NotifyRoomInfo(roomId);
}

void CMainRoomEx::OnRcvConfLoseMic(DWORD roomId, DWORD userId) {
  if (findRoomRecord(roomId)) SendRoomXml(RoomXml::ConfMicStatus(roomId, userId, 0));
}

void CMainRoomEx::OnRcvConfGetMic(DWORD roomId, DWORD userId) {
  if (findRoomRecord(roomId)) SendRoomXml(RoomXml::ConfMicStatus(roomId, userId, 1));
}

void CMainRoomEx::OnRcvConfMicList(DWORD roomId, const UinList& mics) {
  RoomRecord* record = findRoomRecord(roomId);
  // Outside a ten-person room the list is not cached: each number goes out as its own document. In
  // a ten-person room the numbers are cached, replayed and closed with 1293, which causes no
  // document of its own.
  if (!record || record->roomType != kTenPersonRoom) {
    for (DWORD uin : mics) SendRoomXml(RoomXml::MicList(roomId, uin));
    return;
  }
  for (DWORD uin : mics) m_TenRoomMics.Insert(roomId, UinEntry(uin));
  NotifyTenRoomMic(roomId);
  OnRoomMessage(roomId, kRoomMsgMicsDone, 0, 0, 0);
}

void CMainRoomEx::OnRcvConfExit(DWORD roomId, DWORD userId, DWORD operatorId) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  if (record->roomType == kTenPersonRoom) {
    SendRoomXml(RoomXml::ConfMicStatus(roomId, userId, 0));
    return;
  }
  if (RoomMemberEntry* member = m_RoomMembers.Find(roomId, userId)) member->mode = 0;
  SendRoomXml(RoomXml::BigRoomExitConf(roomId, userId, operatorId));
}

void CMainRoomEx::OnRcvConfJoin(DWORD roomId, DWORD userId, BYTE micIndex, WORD maxMicTime, DWORD operatorId) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  if (record->roomType == kTenPersonRoom) {
    SendRoomXml(RoomXml::ConfMicStatus(roomId, userId, 1));
    return;
  }
  // Whoever takes the microphone no longer waits for it. The loop has to stop after the erase,
  // because the iterator is no longer valid then.
  for (auto it = m_MicWaitList.begin(); it != m_MicWaitList.end(); ++it) {
    if (*it == userId) {
      m_MicWaitList.erase(it);
      break;
    }
  }
  if (RoomMemberEntry* member = m_RoomMembers.Find(roomId, userId)) member->mode = 2;
  SendRoomXml(RoomXml::BigRoomJoinConf(roomId, userId, micIndex, maxMicTime, operatorId));
}

void CMainRoomEx::OnRcvConfInvite(DWORD roomId, DWORD userId, const char*) {
  PostMessage(WM_IM_CONFINVITE, roomId, userId);
}

void CMainRoomEx::OnChangeMaxMember(DWORD roomId, WORD roomType, WORD, WORD roomSize) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  record->roomSize = roomSize;
  // The kind may change along with the size. Since the other slots read it from the record, they
  // take the branch of the new kind from the next event on.
  record->roomType = roomType;
  SendRoomXml(RoomXml::ChangeRoomSize(roomId, record->roomType, record->roomSize));
}

void CMainRoomEx::OnRcvPlayMusic(DWORD roomId, DWORD, const MusicList&) {
  RoomRecord* record = findRoomRecord(roomId);
  // Big rooms are left out, but a room without a record still gets the document. It carries only
  // the room id; the music list is not passed on.
  if (record && record->roomType == kBigRoom) return;
  SendRoomXml(RoomXml::UpdateTenRoomMedia(roomId));
}

void CMainRoomEx::OnRcvStopMusic(DWORD roomId, DWORD) { SendRoomXml(RoomXml::StopTenRoomMedia(roomId)); }

// ---------------------------------------------------------------- slots 31 to 36: black and wait lists

void CMainRoomEx::OnRcvBlackList(DWORD roomId, const UinList& blackList) {
  RoomRecord* record = findRoomRecord(roomId);
  if (record && record->roomType == kTenPersonRoom) {
    for (DWORD uin : blackList) m_TenRoomBlackList.Insert(roomId, UinEntry(uin));
    NotifyTenRoomBlackList(roomId);
    OnRoomMessage(roomId, kRoomMsgBlackListDone, 0, 0, 0);
    return;
  }
  // An empty list ends here for big and unknown rooms, while a ten-person room above still runs
  // its replay and closing code.
  if (blackList.empty()) return;
  for (DWORD uin : blackList) m_RoomBlackList.Insert(roomId, UinEntry(uin));
  // For a room without a record the numbers above are cached, but this replay sends nothing.
  NotifyRoomBlackList(roomId);
  OnRoomMessage(roomId, kRoomMsgBlackListDone, 0, 0, 0);
}

void CMainRoomEx::OnRcvAddBlackList(DWORD roomId, DWORD userId) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  // A reference, so the insert goes into the real cache and not into a copy.
  RoomMemberCache& list = record->roomType == kTenPersonRoom ? m_TenRoomBlackList : m_RoomBlackList;
  list.Insert(roomId, UinEntry(userId));
  SendRoomXml(RoomXml::RoomAddBlackList(roomId, userId));
}

void CMainRoomEx::OnRcvFreeBlackList(DWORD roomId, DWORD userId) {
  RoomRecord* record = findRoomRecord(roomId);
  // The && binds before the ?:, so a missing record selects the big rooms' list instead of being
  // dereferenced.
  RoomMemberCache& list = record && record->roomType == kTenPersonRoom ? m_TenRoomBlackList : m_RoomBlackList;
  // User 0 frees the whole black list of this room, and of this room only.
  if (userId == 0) {
    list.EraseRoom(roomId);
  } else {
    list.Erase(roomId, userId);
  }
  if (record) SendRoomXml(RoomXml::RoomFreeBlackList(roomId, userId));
}

void CMainRoomEx::OnRcvCfWaitList(DWORD roomId, const UinList& waitList) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  if (record->roomType == kBigRoom) {
    // The report stands for the complete waiting list, so the old one goes first. With 3 users
    // waiting, an empty report leaves the list empty and sends no document.
    m_MicWaitList.clear();
    if (waitList.empty()) return;
    m_MicWaitList.insert(m_MicWaitList.end(), waitList.begin(), waitList.end());
    NotifyBigRoomMic(roomId);
    OnRoomMessage(roomId, kRoomMsgMicsDone, 0, 0, 0);
  } else if (record->roomType == kTenPersonRoom) {
    // In a ten-person room waiting users go into the same cache as those from OnRcvConfMicList,
    // and the replay sends both together.
    for (DWORD uin : waitList) m_TenRoomMics.Insert(roomId, UinEntry(uin));
    NotifyTenRoomMic(roomId);
    OnRoomMessage(roomId, kRoomMsgMicsDone, 0, 0, 0);
  }
}

void CMainRoomEx::OnRcvAddCfWait(DWORD roomId, DWORD userId) {
  if (!findRoomRecord(roomId)) return;
  bool present = false;
  for (DWORD uin : m_MicWaitList) present = present || uin == userId;
  // A user who is already waiting keeps the old place and is not listed twice. The document is
  // sent in either case.
  if (!present) m_MicWaitList.push_back(userId);
  SendRoomXml(RoomXml::BigRoomMicStatus(roomId, userId, 1));
}

void CMainRoomEx::OnRcvRemoveCfWait(DWORD roomId, DWORD userId) {
  if (!findRoomRecord(roomId)) return;
  // Takes out one entry and stops, as the erase invalidates the iterator. If the user wasn't
  // waiting, the list stays as it is and the document is still sent.
  for (auto it = m_MicWaitList.begin(); it != m_MicWaitList.end(); ++it) {
    if (*it == userId) {
      m_MicWaitList.erase(it);
      break;
    }
  }
  SendRoomXml(RoomXml::BigRoomMicStatus(roomId, userId, 0));
}

// ---------------------------------------------------------------- slots 37 to 45: room texts and gifts

void CMainRoomEx::OnRcvSync(DWORD roomId, BYTE value) {
  if (findRoomRecord(roomId)) SendRoomXml(RoomXml::RcvSync(roomId, value));
}

void CMainRoomEx::OnRcvWBUrl(DWORD roomId, const char* url, DWORD, DWORD) {
  if (findRoomRecord(roomId)) SendRoomXml(RoomXml::WbUrl(roomId, Text(url)));
}

void CMainRoomEx::OnRcvWBDef(DWORD roomId, DWORD) {
  if (findRoomRecord(roomId)) SendRoomXml(RoomXml::WbDef(roomId));
}

void CMainRoomEx::OnRcvUseGift(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD gift, DWORD amount,
                               ULONGLONG moneyLeft, ULONGLONG receivedLeft) {
  if (findRoomRecord(roomId)) {
    SendRoomXml(RoomXml::RcvGift(roomId, srcUser, dstUser, gift, amount, moneyLeft, receivedLeft));
  }
}

void CMainRoomEx::OnRcvNtyMsg(DWORD roomId, const char* text) {
  if (findRoomRecord(roomId)) SendRoomXml(RoomXml::RcvNotifyMsg(roomId, Text(text)));
}

void CMainRoomEx::OnRcvSysMsg(DWORD roomId, const char* text) {
  if (findRoomRecord(roomId)) SendRoomXml(RoomXml::RcvSysMsg(roomId, Text(text)));
}

void CMainRoomEx::OnRoomNotify(DWORD roomId, const char* text) {
  // Empty notices are dropped here, whereas OnRcvNtyMsg and OnRcvSysMsg send an empty text on.
  if (text && *text && findRoomRecord(roomId)) SendRoomXml(RoomXml::RoomNotify(roomId, text));
}

// ---------------------------------------------------------------- slots 46 to 70: request replies

void CMainRoomEx::SendModifyInfo(DWORD roomId, WORD result, DWORD oper) {
  // `oper` tells the plug-in which request the result answers: 1 for room details, 2 for opening
  // or closing a room or conference, 3 for passwords, 4 for freeing the black list, 5 and 6 for
  // adding and removing a manager. The result is passed on unchanged, whether it means success or
  // not.
  if (findRoomRecord(roomId)) SendRoomXml(RoomXml::ModifyInfo(roomId, result, oper));
}

void CMainRoomEx::OnRcvAddManagerReply(DWORD roomId, WORD result) { SendModifyInfo(roomId, result, 5); }
void CMainRoomEx::OnRcvDelManagerReply(DWORD roomId, WORD result) { SendModifyInfo(roomId, result, 6); }
void CMainRoomEx::OnRcvConfOpenReply(DWORD roomId, WORD result) { SendModifyInfo(roomId, result, 2); }
void CMainRoomEx::OnRcvConfCloseReply(DWORD roomId, WORD result) { SendModifyInfo(roomId, result, 2); }
void CMainRoomEx::OnRcvFreeBlackListReply(DWORD roomId, WORD result) { SendModifyInfo(roomId, result, 4); }
void CMainRoomEx::OnRcvModifyInfoReply(DWORD roomId, WORD result) { SendModifyInfo(roomId, result, 1); }
void CMainRoomEx::OnRcvConfModifyPassReply(DWORD roomId, WORD result) { SendModifyInfo(roomId, result, 3); }
void CMainRoomEx::OnRcvModifyPassReply(DWORD roomId, WORD result) { SendModifyInfo(roomId, result, 3); }
void CMainRoomEx::OnRcvRoomOpenReply(DWORD roomId, WORD result) { SendModifyInfo(roomId, result, 2); }
void CMainRoomEx::OnRcvRoomCloseReply(DWORD roomId, WORD result) { SendModifyInfo(roomId, result, 2); }

void CMainRoomEx::OnRcvConfExitReply(DWORD roomId, WORD result) {
  RoomRecord* record = findRoomRecord(roomId);
  // Only big rooms report the result of leaving or joining a conference this way; the reply ends
  // here for other or unknown rooms.
  if (record && record->roomType == kBigRoom) SendRoomXml(RoomXml::ExitMeet(roomId, result));
}

void CMainRoomEx::OnRcvConfJoinReply(DWORD roomId, WORD result) {
  RoomRecord* record = findRoomRecord(roomId);
  if (record && record->roomType == kBigRoom) SendRoomXml(RoomXml::JoinMeet(roomId, result));
}

// ---------------------------------------------------------------- slots 71 to 81: replays of the caches

void CMainRoomEx::NotifyRoomList(DWORD roomId) {
  // Like the other replays, this sends one document per cached entry and changes nothing in the
  // cache, so it can be repeated. An empty cache sends nothing.
  for (const RoomMemberEntry* e : m_RoomMembers.RoomEntries(roomId)) SendRoomXml(RoomXml::RoomList(roomId, ToXml(*e)));
}

void CMainRoomEx::NotifyRoomVisitorList(DWORD roomId) {
  for (const RoomMemberEntry* e : m_RoomVisitors.RoomEntries(roomId)) {
    SendRoomXml(RoomXml::RoomVisitorList(roomId, ToXml(*e)));
  }
}

void CMainRoomEx::NotifyRoomInfo(DWORD roomId) {
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  RoomXmlInfo info;
  info.name = record->name;
  info.description = record->description;
  info.confStatus = record->confStatus;
  info.isPublic = record->isPublic;
  // Age and income are not among the fields OnRcvRoomInfo writes; they go out as the record holds
  // them.
  info.age = record->age;
  info.income = record->income;
  info.auth = record->authorisation;
  info.roomSize = record->roomSize;
  info.maxConfUsers = record->maxConfUsers;
  info.maxMics = record->maxMics;
  info.maxManagers = record->maxManagers;
  info.advertisement = record->advertisement;
  info.reportedRoomId = record->reportedRoomId;
  info.autoMic = record->autoMic;
  SendRoomXml(RoomXml::RoomInfo(roomId, info));
}

void CMainRoomEx::NotifyRoomBlackList(DWORD roomId) {
  if (!findRoomRecord(roomId)) return;
  for (const RoomMemberEntry* e : m_RoomBlackList.RoomEntries(roomId)) {
    SendRoomXml(RoomXml::RoomBlackList(roomId, e->uin));
  }
}

void CMainRoomEx::NotifyBigRoomMic(DWORD roomId) {
  if (!findRoomRecord(roomId) || m_MicWaitList.empty()) return;
  // The whole waiting list goes out as one document, in waiting order, unlike the replays that
  // send one document per entry.
  SendRoomXml(RoomXml::BigRoomMic(roomId, std::vector<DWORD>(m_MicWaitList.begin(), m_MicWaitList.end())));
}

void CMainRoomEx::NotifyTenRoomManager(DWORD roomId) {
  for (const RoomMemberEntry* e : m_RoomManagers.RoomEntries(roomId)) {
    SendRoomXml(RoomXml::TenRoomManager(roomId, e->uin, e->rank));
  }
}

void CMainRoomEx::NotifyAddTenRoomUser(DWORD roomId) {
  for (const RoomMemberEntry* e : m_TenRoomUsers.RoomEntries(roomId)) {
    SendRoomXml(RoomXml::AddTenRoomUser(roomId, ToXml(*e)));
  }
}

void CMainRoomEx::NotifyTenRoomMic(DWORD roomId) {
  for (const RoomMemberEntry* e : m_TenRoomMics.RoomEntries(roomId)) SendRoomXml(RoomXml::TenRoomMic(roomId, e->uin));
}

void CMainRoomEx::NotifyLoginTenRoomSuccess(DWORD roomId) { SendRoomXml(RoomXml::LoginTenRoomSuccess(roomId)); }

void CMainRoomEx::NotifyUpdateTenRoomMedia(DWORD roomId) { SendRoomXml(RoomXml::UpdateTenRoomMedia(roomId)); }

void CMainRoomEx::NotifyTenRoomBlackList(DWORD roomId) {
  for (const RoomMemberEntry* e : m_TenRoomBlackList.RoomEntries(roomId)) {
    SendRoomXml(RoomXml::TenRoomBlackList(roomId, e->uin));
  }
}

// ---------------------------------------------------------------- slots 82 to 87

void CMainRoomEx::OnAVServerConnected(DWORD roomId, const char* address) {
  if (!hostsvc::OnUiThread()) {
    // The media probe's thread: the record is read on the UI thread.
    CMainRoomEx* self = this;
    // The address text is copied into the lambda, because the probe's pointer need not last until
    // the UI thread runs it. The window is checked before use, as in OnRoomMessage.
    hostsvc::PostToUiThread([self, roomId, text = Text(address)] {
      if (g_pMainRoom == self) self->OnAVServerConnected(roomId, text.c_str());
    });
    return;
  }
  RoomRecord* record = findRoomRecord(roomId);
  if (!record) return;
  // Turns the record's servers back into the library's type, which AvServerLineName takes; `line`
  // goes back to `flag`, the reverse of the copy in OnRcvRoomInfo.
  std::vector<MediaServerItem> servers;
  for (const RoomMediaServer& kept : record->mediaServers) {
    MediaServerItem item;
    item.address = kept.address;
    item.flag = kept.line;
    servers.push_back(item);
  }
  const std::string ip = Text(address);
  SendRoomXml(RoomXml::AvServerConnect(roomId, ip, AvServerLineName(ip, servers)));
}

void CMainRoomEx::OnAutoMicStateChangeReply(DWORD roomId, WORD result) {
  SendRoomXml(RoomXml::AutoMicStateChangeReply(roomId, result));
}

DWORD CMainRoomEx::GetServerHost() {
  // The session object is read directly only on the UI thread; without a session the answer is 0.
  if (hostsvc::OnUiThread()) return session ? session->getServerIp() : 0;
  // Other threads read the copy the UI thread keeps.
  in_addr address{};
  const char* text = m_SessionSnapshot.ServerAddress();
  if (!text || ::inet_pton(AF_INET, text, &address) != 1) return 0;
  return address.s_addr;
}

void CMainRoomEx::OnRcvPrize(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD prize, DWORD prizeCount) {
  SendRoomXml(RoomXml::WinPrize(roomId, srcUser, dstUser, prize, prizeCount));
}

void CMainRoomEx::OnRecvGreatGiftMsg(DWORD roomId, DWORD giftRoomId, const char* roomName, DWORD srcUser,
                                     const char* srcName, DWORD dstUser, const char* dstName, DWORD gift,
                                     DWORD prize, DWORD amount) {
  RoomXmlGreatGift great;
  // `roomId` is the room whose document this is; the room of the gift travels inside it under its
  // own id and name.
  great.giftRoomId = giftRoomId;
  great.roomName = Text(roomName);
  great.srcUin = srcUser;
  great.srcName = Text(srcName);
  great.destUin = dstUser;
  great.destName = Text(dstName);
  great.giftId = gift;
  great.prize = prize;
  great.amount = amount;
  SendRoomXml(RoomXml::GreatGiftMsg(roomId, great));
}

void CMainRoomEx::OnRcvAutoMicStatusChange(DWORD roomId, bool automatic, DWORD userId) {
  SendRoomXml(RoomXml::AutoMicStateChange(roomId, automatic ? 1 : 0, userId));
}
