/*
 * Carries out two requests from a room: inviting contacts and putting a member out. An invitation
 * is built as an XML document with a question and handed to the host together with the plugin's
 * class and name. A kick-out asks its question here and then goes through the room's own
 * connection. Both look the room window up through the host at the time of use and keep no pointer
 * to it between calls.
 */
#include "plugins/chatroom/RoomInvite.h"

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/chatroom/ChatConnection.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/String.h"
#include "platform/xml/Markup.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/IRoomWindow.h"

namespace IMPTPChat {

namespace {

constexpr const char* kRoomWindowClass = "IMPTPCHAT";

// The handle is optional for the caller; if given, it is set to null when no window is found.
IRoomWindow* FindRoomWindow(IMBase* host, DWORD roomId, HWND* hWnd) {
  const HWND found = host->FindPluginWindow(kRoomWindowClass, roomId);
  if (hWnd != nullptr) *hWnd = found;
  return found != nullptr ? RoomWindowFromHandle(found) : nullptr;
}

}  // namespace

std::string BuildRoomInvitation(DWORD roomId, WORD roomType) {
  CMarkup xml("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<ROOMINVITE/>");
  // The root must be the current element before children can be added beneath it.
  xml.FindElem("ROOMINVITE");
  xml.AddChildElem("ROOMID", static_cast<int>(roomId));
  xml.AddChildElem("FACEKIND", static_cast<int>(roomType));
  return xml.GetDoc();
}

void InviteContactsToRoom(IMPTPChatPlugin* plugin, DWORD roomId, std::vector<DWORD> uins, WORD roomType) {
  // The question below reads the first entry, so an empty list has to end here.
  if (uins.empty()) return;
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  IMContact contact;
  host->GetContactInfo(uins.front(), &contact);
  const std::string nickname = contact.isValid() ? contact.nickname : std::string();
  CString question;
  // Only the first contact is named, even if several are invited; an unknown contact leaves the
  // name empty and shows just the number.
  question.Format("%s%s[%d]%s[%d]?", "是否邀请用户", nickname.c_str(), static_cast<int>(uins.front()),
                  roomType == 1 ? "进入十人视聊房间" : "进入房间", static_cast<int>(roomId));
  // The window is only tested for existence; the invitation itself doesn't use it.
  if (FindRoomWindow(host, roomId, nullptr) == nullptr) return;
  const std::string invitation = BuildRoomInvitation(roomId, roomType);
  SendRoomInvitation(plugin, uins, invitation.c_str(), question.GetString());
}

void SendRoomInvitation(IMPTPChatPlugin* plugin, const std::vector<DWORD>& uins, const char* invitation,
                        const char* question) {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  // Without a plugin the room's window class is used and the name stays empty.
  const std::string className = plugin != nullptr ? plugin->GetPluginClassName() : std::string(kRoomWindowClass);
  const std::string name = plugin != nullptr ? plugin->GetPluginName() : std::string();
  host->InviteToRoom(className.c_str(), name.c_str(), uins, invitation, question);
}

void ConfirmKickOutOfRoom(DWORD roomId, DWORD uin) {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  IMContact contact;
  host->GetContactInfo(uin, &contact);
  const std::string nickname = contact.isValid() ? contact.nickname : std::string();
  CString text;
  text.Format("将用户%s[%d]请出房间[%d]?", nickname.c_str(), static_cast<int>(uin), static_cast<int>(roomId));
  HWND owner = nullptr;
  // Also fills the owner, so the question opens over the room window.
  IRoomWindow* room = FindRoomWindow(host, roomId, &owner);
  if (room == nullptr) return;
  if (::MessageBox(owner, text, "提示", MB_ICONQUESTION | MB_YESNO) != IDYES) return;
  // The room window may have gone while the question was open.
  room = FindRoomWindow(host, roomId, nullptr);
  if (room == nullptr) return;
  // A room without a connection sends nothing, even after a Yes.
  if (ChatConnection* connection = room->GetConnection()) connection->SendKickOutRoom(uin, 0);
}

}  // namespace IMPTPChat
