// The link's callbacks for messages (ordinary, system and broadcast), the
// signalling of point-to-point channels, call refusals, room and game
// invitations, money, the web key of a waiting upload and the room events;
// the queue of unread messages and the opening of the next system message.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "client/chatui/NotifyWnd.h"
#include "client/core/AccountList.h"
#include "client/core/ImageUpload.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/ChannelCallReader.h"
#include "client/mainwnd/HostRoomMessage.h"
#include "client/mainwnd/InvitationReader.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/ProtocolEvents.h"
#include "client/mainwnd/ReceivedMessageSink.h"
#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMMessage.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "libs/uicontrols/IMMsgDlg.h"
#include "platform/net/Net.h"
#include "platform/xml/Markup.h"

namespace {

// Message types this file treats by name.
constexpr BYTE MSG_TYPE_AUTO_REPLY = 1;
constexpr BYTE MSG_TYPE_FRIEND_ADDED = 2;
constexpr BYTE MSG_TYPE_FRIEND_REQUEST = 3;
constexpr BYTE MSG_TYPE_UNSTORED = 6;
constexpr BYTE MSG_TYPE_BROADCAST = 16;

// Host messages of this file.
constexpr UINT HOST_CONTACT_ONLINE = 6;
constexpr UINT HOST_MESSAGE_RECEIVED = 10;

// How long a call refusal's notice stays, in seconds.
constexpr int CALL_REFUSED_NOTICE_SECONDS = 3;
// The port an entertainment room holds while it is open: a second one cannot
// bind it, which is how the two-rooms rule sees that one is open already.
constexpr WORD ENTERTAINMENT_ROOM_PORT = 63000;
// Member levels from this one up may always hold two entertainment rooms.
constexpr BYTE TWO_ROOMS_LEVEL = 4;

bool InList(const std::vector<uint32_t>& list, DWORD uin) {
  return std::find(list.begin(), list.end(), uin) != list.end();
}

}  // namespace

// ---------------------------------------------------------------- ordinary messages (slot 4)

void CMainRoomEx::onRecvMessage(NuqMsg* msg) {
  if (!msg) return;
  const DWORD peer = msg->peer;
  if (msg->type == MSG_TYPE_FRIEND_ADDED) {
    if (session) session->getUserInfo(peer);
    AddContactToList(peer, 0);
  }
  NuqContact* contact = findContact(peer, 0xFFFFFFFF);
  if (!contact && !msg->isSystem()) {
    AddContactToList(peer, m_ContactList.GetFolderCount() - 2);
    contact = findContact(peer, 0xFFFFFFFF);
  }

  if (msg->isSystem()) {
    if (msg->type == MSG_TYPE_FRIEND_REQUEST) {
      std::vector<uint32_t> rejected;
      LoadRejectedUsers(rejected, RejectedListFolder(ownUser.uin));
      if (InList(rejected, peer)) {
        delete msg;
        return;
      }
    }
    options.playSound(SOUND_SYSTEM_MESSAGE, nullptr);
    QueueUnreadMessage(msg);
    SaveMessageRecord(*msg);
    return;
  }

  // Whoever sends a message is there now, whatever its stored direction says.
  if (contact && contact->status == STATUS_OFFLINE) {
    contact->status = STATUS_ONLINE;
    m_ContactList.UpdateContact(peer, true);
    BroadcastHostMessage(HOST_CONTACT_ONLINE, static_cast<long>(peer));
  }
  if (!findWindow(NW_SEND_MSG, peer, 0) && !getPendingMessage(peer))
    options.playSound(SOUND_CONTACT_MESSAGE, contact);
  if (msg->type == MSG_TYPE_UNSTORED) {
    QueueUnreadMessage(msg);
    return;
  }

  SaveMessageRecord(*msg);
  int handled = 0;
  IMMessage offer(HOST_MESSAGE_RECEIVED, static_cast<long>(peer), 0, 0, &handled, msg->text.c_str(),
                  static_cast<UINT>(msg->text.size()));
  BroadcastHostMessage(offer);
  if (handled) {
    delete msg;
    return;
  }

  if (ownUser.status == STATUS_AWAY && (options.flags & OF_AUTO_REPLY) && !options.autoReplyText.empty() &&
      msg->type != MSG_TYPE_AUTO_REPLY)
    sendText(MSG_TYPE_AUTO_REPLY, options.autoReplyText.c_str(), {peer});

  if (NuqWindow* window = findWindow(NW_SEND_MSG, peer, 0)) {
    if (auto* sink = dynamic_cast<IReceivedMessageSink*>(window))
      sink->OnRecvMessage(msg);
    else if (m_Openers.deliverMessage)
      m_Openers.deliverMessage(window, msg);
    delete msg;
    return;
  }
  QueueUnreadMessage(msg);
}

// ---------------------------------------------------------------- the unread queue

void CMainRoomEx::QueueUnreadMessage(NuqMsg* msg) {
  if (!msg) return;
  if (pendingMessages.empty() && m_hWnd) SetTimer(TIMER_TRAY_BLINK, TRAY_BLINK_MS, nullptr);
  if (!msg->isSystem() && !getPendingMessage(msg->peer) && m_ContactList.m_hWnd)
    m_ContactList.FlashContact(msg->peer, true);
  addPendingMessage(msg);
}

void CMainRoomEx::OpenNextSystemMessage() {
  NuqMsg* msg = getPendingMessage(0);
  if (msg) pendingMessages.remove(msg);
  if (pendingMessages.empty()) {
    if (m_hWnd) KillTimer(TIMER_TRAY_BLINK);
    UpdateStatusUI();
  }
  if (!msg) {
    if (NuqWindow* open = findWindow(NW_SYS_HISTORY, 0, 0)) {
      if (auto* wnd = dynamic_cast<CWnd*>(open)) {
        wnd->ShowWindow(SW_SHOW);
        wnd->SetForegroundWindow();
      }
    } else if (m_Openers.systemHistory) {
      m_Openers.systemHistory(this);
    }
    return;
  }
  const auto& open = msg->type == MSG_TYPE_BROADCAST ? m_Openers.broadcastMessage : m_Openers.systemMessage;
  if (open)
    open(msg, this);  // the window owns the message from here
  else
    delete msg;
}

// ---------------------------------------------------------------- system messages (slot 20)

void CMainRoomEx::onSystemMessage(BYTE, const std::string& title, const std::string& body,
                                  const std::string& signature, DWORD time) {
  // Every kind is kept as a broadcast: the service sends no other kind that
  // the client could show in its own way.
  auto* msg = new NuqMsg;
  msg->type = MSG_TYPE_BROADCAST;
  msg->direction = MSG_DIR_RECEIVED;
  msg->peer = SYSTEM_UIN;
  msg->time = time;
  msg->text = BroadcastText(title, body, signature);
  options.playSound(SOUND_SYSTEM_MESSAGE, nullptr);
  QueueUnreadMessage(msg);
  SaveMessageRecord(*msg);
}

// ---------------------------------------------------------------- channel signalling (slots 22-24)

void CMainRoomEx::HandChannelDocument(DWORD peer, const std::string& text) {
  CMarkup xml;
  if (xml.SetDoc(text)) CUDPChannelManager::getInstance().HandleXMLMessage(peer, xml);
}

void CMainRoomEx::onRecvChannelCall(NuqMsg* msg, bool* keep) {
  if (!msg || msg->type != MSG_TYPE_CHANNEL_CALL) return;
  const ChannelCallText call = ReadChannelCall(msg->text);
  if (!call.valid) return;
  if (!call.roomService || !call.hasRoomId || FindPluginWindow(kRoomVideoVender, call.roomId)) {
    HandChannelDocument(msg->peer, msg->text);
    return;
  }
  // The room's window is not open yet: a CALL waits for it, once per sender.
  if (!call.hasType || !call.isCall) return;
  for (const NuqMsg* held : m_PendingRoomCalls)
    if (held && held->peer == msg->peer) return;
  if (keep) *keep = true;
  m_PendingRoomCalls.push_back(msg);
}

void CMainRoomEx::onRecvChannelMessage(NuqMsg* msg) {
  if (msg && msg->type == MSG_TYPE_CHANNEL && IsChannelSignal(msg->text)) HandChannelDocument(msg->peer, msg->text);
  delete msg;
}

void CMainRoomEx::onRecvCallRefused(NuqMsg* msg) {
  if (msg && msg->type == MSG_TYPE_CALL_REFUSED) {
    const std::string reason = msg->text == "IDS_CALL_NOTAUTH" ? std::string("你没有权限呼叫对方") : msg->text;
    const std::string text = "系统消息:" + reason;
    new CNotifyWnd(GetFaceIcon(0, 0), text.c_str(), CALL_REFUSED_NOTICE_SECONDS);
  }
  delete msg;
}

// ---------------------------------------------------------------- invitations (slot 25)

void CMainRoomEx::onRecvInvitation(NuqMsg* msg) {
  std::unique_ptr<NuqMsg> owned(msg);
  if (!msg) return;
  const InvitationText invitation = ReadInvitation(msg->text);
  if (invitation.kind == InvitationText::kNone) return;
  const DWORD inviter = msg->peer;
  auto rejected = [&] {
    std::vector<uint32_t> list;
    LoadRejectedInviters(list, RejectedListFolder(ownUser.uin));
    return InList(list, inviter);
  };

  if (invitation.kind == InvitationText::kRoomInvite) {
    if (findRoomRecord(invitation.roomId) || rejected()) return;
    if (m_InviteDialogs.count(inviter) == 0 && m_Openers.roomInvite) {
      if (CWnd* dlg = m_Openers.roomInvite(this, inviter, invitation.roomId, 0, invitation.faceKind))
        m_InviteDialogs[inviter] = dlg;
    }
    return;
  }
  if (invitation.kind == InvitationText::kGameInvite) {
    if (rejected()) return;
    if (m_InviteDialogs.count(inviter) == 0 && m_Openers.gameInvite) {
      if (CWnd* dlg = m_Openers.gameInvite(inviter, this)) m_InviteDialogs[inviter] = dlg;
    }
  }
  for (HostAddin* plugin : m_Plugins) {
    if (!plugin || plugin->GetPluginClassName() != invitation.targetClass) continue;
    NuqMsg copy = *msg;
    copy.text = invitation.handOver;
    plugin->OnRcvInvite(&copy);
    return;
  }
}

// ---------------------------------------------------------------- money (slots 16, 18, 30)

void CMainRoomEx::ShowEventNotice(const std::string& text) { ShowNotice(text.c_str()); }

void CMainRoomEx::onSendMoneyReply(WORD result, const std::string& text, DWORD receiver, DWORD amount, DWORD fee,
                                   ULONGLONG newBalance) {
  if (result != 0) {
    ShowEventNotice(text);
    return;
  }
  balance = newBalance;
  ShowEventNotice(MoneySentText(receiver, amount, fee));
  PostMessage(WM_IM_REFRESHOWNER, 0, 0);
}

void CMainRoomEx::onRecvMoney(DWORD sender, DWORD amount, DWORD newBalance) {
  balance = newBalance;
  ShowEventNotice(MoneyReceivedText(sender, amount));
  PostMessage(WM_IM_REFRESHOWNER, 0, 0);
}

void CMainRoomEx::onMoneyUpdate(BYTE kind, ULONGLONG value, ULONGLONG value2) {
  balanceKind = kind;
  balance = value;
  balance2 = value2;
  PostMessage(WM_IM_REFRESHOWNER, 0, 0);
}

// ---------------------------------------------------------------- the web key of an upload (slot 27)

void CMainRoomEx::onWebKey(const std::string&, WORD) {
  // Every picture is uploaded at once with the log-in's session key
  // (UploadImage): no upload ever waits for a web key, so its reply, asked
  // for by a plug-in, starts nothing here.
}

// ---------------------------------------------------------------- rooms (slots 17, 19, 33, 34, 36)

bool CMainRoomEx::EntertainmentPortFree() {
  const plat::net::SOCKET s = plat::net::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == plat::net::INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(ENTERTAINMENT_ROOM_PORT);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool bound = plat::net::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  plat::net::closesocket(s);
  return bound;
}

void CMainRoomEx::onEnterRoomReply(DWORD roomId, DWORD serverIpHost, WORD portHost, WORD roomType) {
  // The session hands the address and port over as numbers read off the
  // wire; the room record keeps them in network order, as sockets take them.
  const DWORD serverIp = htonl(serverIpHost);
  const WORD port = htons(portHost);
  if (roomType == 1) {
    // The entry dialog of this room (one that names no room counts too).
    bool open = false;
    for (NuqWindow* w : windows)
      if (w && w->type == NW_ENTER_MINI_ROOM && (w->uin == roomId || w->uin == 0)) open = true;
    if (!open) return;
  } else {
    NuqWindow* entry = findWindow(NW_ENTER_BIG_ROOM, 0, 0);
    if (!entry) return;
    const BYTE rights = partnerInfo.partnerBits;
    const bool mayHoldTwo = memberLevel < TWO_ROOMS_LEVEL && ((rights >> (7 - memberLevel)) & 1) != 0;
    if (!mayHoldTwo && !EntertainmentPortFree()) {
      if (auto* dlg = dynamic_cast<CWnd*>(entry)) dlg->PostMessage(WM_CLOSE, 0, 0);
      // A notice that waits for nobody: this runs inside the session's
      // reading of the reply, and a modal box here would let the session
      // (and this window) be ended under it, e.g. by a close for update
      // while the box is up. The box deletes itself when dismissed.
      new CIMMsgDlg("提示", "非中会以上用户不能同时进入2个娱乐房间", MB_OK, nullptr, false);
      return;
    }
  }

  if (RoomRecord* record = findRoomRecord(roomId)) {
    record->serverAddress = serverIp;
    record->serverPort = port;
    record->roomType = roomType;
    if (record->connected) {
      if (ConnectionManager* connections = ConnectionManager::Instance()) connections->DestroyConnection(roomId);
      record->connected = 0;
    }
  } else {
    auto* made = new RoomRecord;
    made->roomId = roomId;
    made->serverAddress = serverIp;
    made->serverPort = port;
    made->roomType = roomType;
    made->connected = 0;
    made->entered = 1;
    if (!addRoomRecord(made)) delete made;
  }
  OpenRoomConnection(roomId, 0);
}

void CMainRoomEx::onRoomList(const std::vector<RoomListEntry>& rooms) {
  bool added = false;
  for (const RoomListEntry& entry : rooms) {
    if ((entry.roomType != 1 && entry.roomType != 2) || findMiniRoom(entry.roomId)) continue;
    auto* room = new NuqMiniRoomInfo;
    room->id = entry.roomId;
    room->name = entry.name;
    room->roomType = entry.roomType;
    miniRooms.push_back(room);
    m_MiniRoomList.AddRoom(0, room, false);
    added = true;
  }
  if (added && m_MiniRoomList.GetSafeHwnd()) m_MiniRoomList.InvalidateItems();
}

void CMainRoomEx::CloseRecordedRoom(RoomRecord* record, bool tenPerson) {
  const DWORD roomId = record->roomId;
  HostRoomMessage doc = RoomXml::CloseRoom(roomId);
  SendHostRoomMessage(GetSafeHwnd(), doc);
  // The plug-in may have left the room meanwhile.
  if (!findRoomRecord(roomId)) return;
  if (tenPerson)
    CloseRoom(roomId);
  else
    ExitRoom(roomId);
}

void CMainRoomEx::closeRoomWindow(std::list<RoomRecord*>& rooms) {
  for (RoomRecord* record : rooms) {
    if (record && record->roomType == 1) {
      CloseRecordedRoom(record, true);
      return;
    }
  }
}

void CMainRoomEx::closeAllRoomWindows(std::list<RoomRecord*>& rooms) {
  for (RoomRecord* record : rooms) {
    if (record && record->roomType != 1) {
      CloseRecordedRoom(record, false);
      return;
    }
  }
}

void CMainRoomEx::sendGiftFloatTime(DWORD time) {
  // Taken first: the plug-in may leave rooms while it reads the documents.
  std::vector<DWORD> numbers;
  for (const RoomRecord* record : roomRecords)
    if (record) numbers.push_back(record->reportedRoomId);
  for (DWORD reported : numbers) {
    HostRoomMessage doc = RoomXml::GiftFloatTime(reported, time);
    SendHostRoomMessage(GetSafeHwnd(), doc);
  }
}
