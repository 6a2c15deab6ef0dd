/*
 * Moves received packets from whichever thread queues them to the session's dispatch, and keeps
 * the account's lists that the callbacks work on. queuePacket stores a packet and posts one
 * notice; processNextPacket answers a notice by taking one packet, dispatching it and deleting it.
 * onRecvPacketText turns an incoming text into a NuqMsg, after filtering by sender, and hands it
 * to the callback for its type. initUser needs the password digest in place, and destroyUser
 * empties the per-user lists while the session still exists, since signing off goes through it.
 */
#include "client/core/NuqLink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "client/core/FieldText.h"
#include "client/core/MySocket.h"
#include "platform/core/Tick.h"
#include "platform/sys/Random.h"
#include "platform/sys/Thread.h"

NuqLink* theLink = nullptr;

namespace {

NuqLink::WindowPoster g_windowPoster = nullptr;

// Walks a list of pointers and removes the entries that are no longer valid
// records. Only null can be told apart here.
template <class T, class Pred>
T* FindPruning(std::list<T*>& list, Pred pred) {
  // Null entries are erased only as far as the search gets: those behind a match stay until a
  // later search passes them. The predicate is never given null.
  for (auto it = list.begin(); it != list.end();) {
    if (*it == nullptr) {
      it = list.erase(it);
      continue;
    }
    if (pred(*it)) return *it;
    ++it;
  }
  return nullptr;
}

template <class T>
void DeleteAll(std::list<T*>& list) {
  for (T* p : list) delete p;
  list.clear();
}

}  // namespace

void NuqLink::SetWindowPoster(WindowPoster poster) { g_windowPoster = poster; }

NuqLink::NuqLink(const std::string& programDir) {
  options.parseServerAddress();
  // Set before the session is made, so theLink is already valid while the UdpSession constructor
  // runs, though its session member is still null then.
  theLink = this;
  // Session ids come from our generator, the check words of enciphered
  // bodies from the C library's: both start from the time.
  const auto seed = static_cast<unsigned>(plat::Now());
  plat::SRand(seed);
  std::srand(seed);
  session = new UdpSession(this, programDir);
}

NuqLink::~NuqLink() {
  desDone();
  // Must come before the session is deleted, because setOffline may call session->logout.
  destroyUser();
  delete session;
  session = nullptr;
  DeleteAllSockets();
  // Drops the pointers only; clearRoomRecords is the call that frees the records.
  roomRecords.clear();  // the main window frees them before the link goes
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_queueLock);
    DeleteAll(m_receivedQueue);
  }
  // Windows and sessions created later must not reach a destroyed link.
  if (theLink == this) theLink = nullptr;
}

// ---------------------------------------------------------------------------
// Per-user life.

void NuqLink::initUser(const char* userDir) {
  BYTE key[8] = {};
  // The key is the first 8 characters of the digest text, not of the digest bytes. The min keeps
  // the copy inside a shorter text.
  std::memcpy(key, ownUser.passwordDigest.data(), std::min<size_t>(8, ownUser.passwordDigest.size()));
  desSchedule = DesKeySchedule();
  desSetKey(desSchedule, key);
  std::memset(key, 0, sizeof key);
  // The file name is appended with no separator, so userDir has to end in one.
  profile.setPath(std::string(userDir ? userDir : "") + "plugins.cfg");
}

void NuqLink::destroyUser() {
  setOffline();
  // The windows are not the link's to delete (a dialog may be running
  // modally, or be part of another object): each is taken off the list and
  // told, and closes itself the way it was made to. A window going meanwhile
  // takes itself off the list as well.
  while (!windows.empty()) {
    NuqWindow* window = windows.front();
    // Taken off before the call, and the front is read anew on each pass, so onUserGone may remove
    // this or other windows from the list without upsetting the loop.
    windows.pop_front();
    if (window) window->onUserGone();
  }
  DeleteAll(contacts);
  DeleteAll(pendingMessages);
  DeleteAll(miniRooms);
  DeleteAll(gameRooms);
  ownUser.status = STATUS_OFFLINE;
}

void NuqLink::setOffline() {
  // The status check makes a repeated call harmless to the session: when destroyUser runs again
  // from the destructor, no second logout is made. The contacts are reset either way.
  if (ownUser.status != STATUS_OFFLINE) {
    session->logout();
    ownUser.status = STATUS_OFFLINE;
  }
  for (NuqContact* c : contacts) {
    if (!c) continue;
    c->status = STATUS_OFFLINE;
    c->ip = 0;
    c->port = 0;
    c->onlineValue = 0;
  }
}

// ---------------------------------------------------------------------------
// Lookups.

ContactInfo* NuqLink::getContactInfo(DWORD uin) {
  // Uin 0 stands for the own user, so this lookup gives null only for a nonzero number that is not
  // in the contact list.
  if (uin == 0) return &ownUser;
  for (NuqContact* c : contacts)
    if (c && c->uin == uin) return c;
  return nullptr;
}

// A kind of 0xFFFFFFFF matches a contact on whichever list it is.
NuqContact* NuqLink::findContact(DWORD uin, DWORD kind) {
  for (NuqContact* c : contacts)
    if (c && c->uin == uin && (kind == 0xFFFFFFFF || c->listKind == kind)) return c;
  return nullptr;
}

NuqMiniRoomInfo* NuqLink::findMiniRoom(DWORD roomId) {
  return FindPruning(miniRooms, [roomId](NuqMiniRoomInfo* r) { return r->id == roomId; });
}

NuqGameRoomInfo* NuqLink::findGameRoom(DWORD roomId) {
  return FindPruning(gameRooms, [roomId](NuqGameRoomInfo* r) { return r->id == roomId; });
}

NuqWindow* NuqLink::findWindow(DWORD type, DWORD uin, DWORD seq) {
  return FindPruning(windows, [=](NuqWindow* w) {
    return w->type == type && (uin == 0 || w->uin == uin) && (seq == 0 || w->seq == seq);
  });
}

NuqWindow* NuqLink::findWindowBySeq(DWORD seq) {
  return FindPruning(windows, [seq](NuqWindow* w) { return w->isSeq(seq); });
}

RoomRecord* NuqLink::findRoomRecord(DWORD roomId) {
  for (RoomRecord* r : roomRecords)
    if (r && r->roomId == roomId) return r;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Registry and queues.

void NuqLink::unregisterWindow(NuqWindow* window) { windows.remove(window); }

void NuqLink::destroyWindowsOfUser(DWORD uin) {
  // As at sign-off: taken off the list first, then told one by one; a window
  // closing may close another (that one leaves the list itself).
  for (;;) {
    // The search starts over after each window because onUserGone may erase other entries, which
    // would leave a saved iterator dangling.
    auto it = std::find_if(windows.begin(), windows.end(), [uin](NuqWindow* w) { return w && w->uin == uin; });
    if (it == windows.end()) return;
    NuqWindow* window = *it;
    windows.erase(it);
    window->onUserGone();
  }
}

// Uin 0 asks for the first system message, another value for that sender's first ordinary one. The
// message stays in the list and remains the link's.
NuqMsg* NuqLink::getPendingMessage(DWORD uin) {
  if (pendingMessages.empty()) return nullptr;
  // System messages are queued first, but a conversation being opened puts
  // its sender's message back at the very front: look past it.
  if (uin == 0) {
    for (NuqMsg* m : pendingMessages)
      if (m && m->isSystem()) return m;
    return nullptr;
  }
  for (NuqMsg* m : pendingMessages)
    if (m && !m->isSystem() && m->peer == uin) return m;
  return nullptr;
}

void NuqLink::addPendingMessage(NuqMsg* msg) {
  if (!msg) return;
  if (!msg->isSystem()) {
    pendingMessages.push_back(msg);
    return;
  }
  // A system message goes behind the earlier system ones and before the first ordinary one: S1 S2
  // A B plus S3 gives S1 S2 S3 A B. With no ordinary message it goes to the end.
  auto firstOrdinary = std::find_if(pendingMessages.begin(), pendingMessages.end(),
                                    [](const NuqMsg* m) { return m && !m->isSystem(); });
  pendingMessages.insert(firstOrdinary, msg);
}

bool NuqLink::addRoomRecord(RoomRecord* record) {
  // On false the record still belongs to the caller; room ids stay unique in the list.
  if (!record || findRoomRecord(record->roomId)) return false;
  roomRecords.push_back(record);
  return true;
}

RoomRecord* NuqLink::removeRoomRecord(DWORD roomId) {
  for (auto it = roomRecords.begin(); it != roomRecords.end(); ++it) {
    if (*it && (*it)->roomId == roomId) {
      RoomRecord* record = *it;
      roomRecords.erase(it);
      return record;
    }
  }
  return nullptr;
}

void NuqLink::clearRoomRecords() {
  for (RoomRecord* r : roomRecords) {
    if (!r) continue;
    r->clear();
    delete r;
  }
  roomRecords.clear();
}

void NuqLink::closeRecordedRooms() { closeAllRoomWindows(roomRecords); }

// Level 0 allows (0 + 3) * 128 = 384 contacts, so the answer is true at 383 and false at 384; each
// level adds 128. Strangers and blacklisted contacts count too, as they share the list.
bool NuqLink::canAddContact() const { return (memberLevel + 3u) * 128u > contacts.size(); }

void NuqLink::queuePacket(UdpInPacket* packet) {
  if (!packet) return;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_queueLock);
    // Queued before the notice is posted, so the packet is already there when the notice is
    // handled. The lock is released before posting.
    m_receivedQueue.push_back(packet);
  }
  if (mainWindow) {
    if (g_windowPoster) g_windowPoster(mainWindow, WM_IM_PACKETQUEUED, 0, 0);
  } else {
    // With no main window the notice goes to the calling thread itself, which then has to run the
    // message loop. The queue must exist before a message can be posted to it.
    plat::EnsureMessageQueue();
    plat::PostThreadMessage(plat::GetCurrentThreadId(), WM_IM_PACKETQUEUED, 0, 0);
  }
}

UdpInPacket* NuqLink::takeNextPacket() {
  plat::ScopedLock<plat::CriticalSection> lock(m_queueLock);
  if (m_receivedQueue.empty()) return nullptr;
  UdpInPacket* packet = m_receivedQueue.front();
  m_receivedQueue.pop_front();
  return packet;
}

void NuqLink::processNextPacket() {
  // The lock is not held while the packet is parsed.
  UdpInPacket* packet = takeNextPacket();
  if (!packet) return;
  // The packet is passed by reference and deleted right afterwards, so a handler must copy what it
  // wants to keep.
  session->dispatchPacket(*packet);
  delete packet;
}

size_t NuqLink::queuedPacketCount() {
  plat::ScopedLock<plat::CriticalSection> lock(m_queueLock);
  return m_receivedQueue.size();
}

// ---------------------------------------------------------------------------
// Sending.

WORD NuqLink::sendText(BYTE type, const char* text, const std::vector<DWORD>& receivers) {
  return session->sendMessage(type, text, receivers);
}

WORD NuqLink::sendMessage(const NuqMsg* msg, const std::vector<DWORD>& receivers) {
  if (!msg) return 0;
  TextOutStream out;
  // The field order text, face, size, colour, style is the one onRecvPacketText reads back for
  // type 0; change both together. Other types carry the text alone.
  out << msg->text.c_str();
  if (msg->type == MSG_TYPE_TEXT)
    out << msg->fontFace.c_str() << static_cast<unsigned>(msg->fontSize) << static_cast<unsigned>(msg->fontColor)
        << static_cast<unsigned>(msg->fontStyle);
  return session->sendMessage(msg->type, out.text(), receivers);
}

// ---------------------------------------------------------------------------
// Receiving.

void NuqLink::onRecvPacketText(BYTE type, DWORD from, DWORD time, const char* text) {
  if (!text) text = "";
  // These filters apply to known contacts only; a sender on no list passes through. They run
  // before the message is allocated, so returning here leaks nothing.
  if (NuqContact* contact = findContact(from, 0xFFFFFFFF)) {
    if (contact->listKind == CONTACT_BLACKLIST) return;
    if (contact->flags & CF_REJECT_MESSAGES) return;
    if (type == MSG_TYPE_IGNORED_FROM_CONTACT) return;
  }
  auto* msg = new NuqMsg;
  msg->type = type;
  msg->direction = MSG_DIR_RECEIVED;
  msg->peer = from;
  msg->time = time;

  switch (type) {
    case MSG_TYPE_TEXT: {
      // Copies at most 1023 bytes, so font fields lying beyond that point are not decoded.
      const std::string limited(text, strnlen(text, MSG_TEXT_LIMIT));
      TextInStream in(limited.c_str());
      BYTE size = 0;
      DWORD colour = 0;
      BYTE style = 0;
      in.readField(msg->text).readField(msg->fontFace) >> size >> colour >> style;
      msg->fontSize = size;
      msg->fontColor = colour;
      msg->fontStyle = style;
      onRecvMessage(msg);
      break;
    }
    case MSG_TYPE_CHANNEL_CALL: {
      msg->text = text;
      bool handled = false;
      onRecvChannelCall(msg, &handled);
      // Here ownership depends on the callback: unless it sets handled, the message is deleted. In
      // the other cases the callback takes it outright.
      if (!handled) delete msg;
      break;
    }
    case MSG_TYPE_CHANNEL:
      msg->text = text;
      onRecvChannelMessage(msg);
      break;
    case MSG_TYPE_CALL_REFUSED:
      msg->text = text;
      onRecvCallRefused(msg);
      break;
    case MSG_TYPE_INVITATION:
    case MSG_TYPE_INVITATION2:
      msg->text = text;
      onRecvInvitation(msg);
      break;
    default:
      msg->text = text;
      onRecvMessage(msg);
      break;
  }
}

// ---------------------------------------------------------------------------
// Base bodies of the callbacks.

void NuqLink::onUserInfo(NuqContact* info) {
  if (!info) return;
  NuqContact* c = findContact(info->uin, 0xFFFFFFFF);
  if (!c) return;
  // Only profile fields, online time and face flags are copied. The list kind, settings, greeting,
  // status and address stay as they are, so a reply cannot undo them.
  c->face = info->face;
  c->nickname = info->nickname;
  c->gender = info->gender;
  c->age = info->age;
  c->country = info->country;
  c->province = info->province;
  c->city = info->city;
  c->email = info->email;
  c->address = info->address;
  c->zipCode = info->zipCode;
  c->phone = info->phone;
  c->realName = info->realName;
  c->school = info->school;
  c->occupation = info->occupation;
  c->homepage = info->homepage;
  c->description = info->description;
  c->bloodType = info->bloodType;
  c->onlineSeconds = info->onlineSeconds;
  c->faceFlags = info->faceFlags;
  // Without an amount in the reply, the known one is copied back into info: if the contact holds
  // 500, info->money becomes 500 as well, for a caller that goes on using info.
  if (info->moneyPresent == 0)
    info->money = c->money;
  else
    c->money = info->money;
}

void NuqLink::onUserOffline(DWORD uin) {
  // Looks on the friend list only; a stranger or blacklisted contact is left unchanged.
  NuqContact* c = findContact(uin, CONTACT_FRIEND);
  if (!c) return;
  c->ip = 0;
  c->port = 0;
  c->status = STATUS_OFFLINE;
}

void NuqLink::onSendError(DWORD seq) {
  if (NuqWindow* window = findWindowBySeq(seq)) window->onSendError(seq);
}

// Does nothing unless a derived class overrides it, so closeRecordedRooms has no effect on the
// base alone.
void NuqLink::closeRoomWindow(std::list<RoomRecord*>&) {}
void NuqLink::closeAllRoomWindows(std::list<RoomRecord*>&) {}
