// The documents in which the main window tells the chat-room plug-in about
// room events. Each event is one small document: the declaration
// <?xml version="1.0"?>, then one top element named by the event, without
// attributes, whose children carry the values as text, in a fixed order.
// 32-bit values are written as signed decimals, 8- and 16-bit values and the
// 64-bit amounts unsigned; texts are the client's GBK bytes with only '<',
// '&' and '>' escaped.
//
// A writer builds its document and sends it to the main window's own handle
// as WM_IM_ROOMXML (wParam 0, lParam the document); the window hands the text
// to the chat-room plug-in and the writer's document is gone when the call
// returns. UI thread only; the writer owns the document unless it passes
// wParam 1, in which case the handler deletes it.
#pragma once

#include <string>
#include <vector>

#include "client/mainwnd/MainRoomIds.h"
#include "platform/wintypes.h"
#include "platform/xml/Markup.h"

struct MediaServerItem;

class HostRoomMessage {
 public:
  // A document with the top element `name` and no children yet.
  explicit HostRoomMessage(const char* name);

  // Children, appended in call order.
  void AddInt(const char* child, DWORD value);      // as a signed 32-bit number
  void AddByte(const char* child, BYTE value);      // unsigned
  void AddWord(const char* child, WORD value);      // unsigned
  void AddAmount(const char* child, ULONGLONG value);  // unsigned 64-bit
  void AddText(const char* child, const std::string& value);

  // The document's text: the declaration, a line break and the element.
  std::string GetDoc() const;
  std::string GetName() const;

 private:
  void Append(const char* child, const std::string& text);

  CMarkup m_xml;  // the element alone: the declaration is written as is
};

// Sends `doc` to `mainWnd` as WM_IM_ROOMXML with wParam 0; the document is
// still the caller's afterwards.
void SendHostRoomMessage(HWND mainWnd, HostRoomMessage& doc);

// The cached data of one room member or visitor that the member elements
// carry; each element takes its own selection of these fields.
struct RoomXmlMember {
  DWORD uin = 0;
  DWORD status = 0;
  std::string name;
  BYTE face = 0;
  WORD rank = 0;
  BYTE flag = 0;
  BYTE mode = 0;  // 0 not on the microphone, 2 on it
  ULONGLONG money = 0;
  BYTE level = 0;
  ULONGLONG received = 0;
  WORD micInfo = 0;
  BYTE isVip = 0;
  WORD customFace = 0;
  BYTE richerOrder = 0;
};

// The room information that ROOMINFO carries.
struct RoomXmlInfo {
  std::string name;
  std::string description;
  BYTE confStatus = 0;
  BYTE isPublic = 0;
  BYTE age = 0;
  BYTE income = 0;
  BYTE auth = 0;
  WORD roomSize = 0;
  WORD maxConfUsers = 0;
  WORD maxMics = 0;
  WORD maxManagers = 0;
  std::string advertisement;
  DWORD reportedRoomId = 0;  // PFID
  BYTE autoMic = 0;
};

// A room text (RCVTXT).
struct RoomXmlText {
  BYTE type = 0;
  DWORD src = 0;
  DWORD des = 0;  // 0: everybody
  BYTE isPublic = 0;
  DWORD time = 0;
  std::string msg;
  DWORD srcRoomId = 0;
  std::string senderNickname;
};

// A broadcast text (RCVBRODMSGTXT).
struct RoomXmlBroadcast {
  DWORD uin = 0;
  std::string nickname;
  DWORD roomId = 0;  // the sender's room
  DWORD color = 0;
  BYTE actionType = 0;
  BYTE isBold = 0;
  BYTE isItalic = 0;
  DWORD fontSize = 0;
  std::string msg;
};

// A great gift announced to every room (GREATEGIFTMSG).
struct RoomXmlGreatGift {
  DWORD giftRoomId = 0;  // FID
  std::string roomName;
  DWORD srcUin = 0;
  std::string srcName;
  DWORD destUin = 0;
  std::string destName;
  DWORD giftId = 0;
  DWORD prize = 0;
  DWORD amount = 0;
};

// The NAME of AVSERVERCONNECT: "网通媒体N服务器" or "电信媒体N服务器" by the line
// flag of the room's media server whose address is `address` (dotted text),
// N the address's last number; "" when no media server of the room has it.
std::string AvServerLineName(const std::string& address, const std::vector<MediaServerItem>& servers);

// One writer per element, in the order of the element table. Each returns
// the built document; the caller sends it with SendHostRoomMessage.
namespace RoomXml {
HostRoomMessage OpenRoom(DWORD roomId, WORD roomType);
HostRoomMessage ReconnectRoom(DWORD roomId, WORD roomType);
HostRoomMessage LoginSuccess(DWORD roomId);
HostRoomMessage LoginTenRoomSuccess(DWORD roomId);
HostRoomMessage LogonRoomMsg(DWORD roomId, DWORD result);
HostRoomMessage RoomMsg(DWORD roomId, DWORD result);
HostRoomMessage CloseRoom(DWORD roomId);
HostRoomMessage MyInfo(DWORD roomId, BYTE accountState);
HostRoomMessage RoomInfo(DWORD roomId, const RoomXmlInfo& info);
HostRoomMessage ChangeRoomSize(DWORD roomId, WORD roomType, WORD roomSize);
HostRoomMessage AvServerConnect(DWORD roomId, const std::string& ip, const std::string& lineName);
HostRoomMessage TenRoomOpen(DWORD roomId, DWORD uin);
HostRoomMessage TenRoomClose(DWORD roomId, DWORD uin);
HostRoomMessage InviteEnterConf(DWORD roomId);
HostRoomMessage UpdateTenRoomMedia(DWORD roomId);
HostRoomMessage StopTenRoomMedia(DWORD roomId);
HostRoomMessage RoomList(DWORD roomId, const RoomXmlMember& member);
HostRoomMessage RoomVisitorList(DWORD roomId, const RoomXmlMember& member);
HostRoomMessage VisitorEnterRoom(DWORD roomId, const RoomXmlMember& member);
HostRoomMessage VisitorOutRoom(DWORD roomId, DWORD uin);
HostRoomMessage StatusChange(DWORD roomId, const RoomXmlMember& member);
HostRoomMessage AddTenRoomUser(DWORD roomId, const RoomXmlMember& member);
HostRoomMessage DeleteTenRoomUser(DWORD roomId, DWORD uin);
HostRoomMessage TenRoomManager(DWORD roomId, DWORD uin, WORD rank);
HostRoomMessage TenRoomMic(DWORD roomId, DWORD uin);
HostRoomMessage MicList(DWORD roomId, DWORD uin);
HostRoomMessage BigRoomMic(DWORD roomId, const std::vector<DWORD>& uins);
HostRoomMessage RoomBlackList(DWORD roomId, DWORD uin);
HostRoomMessage TenRoomBlackList(DWORD roomId, DWORD uin);
HostRoomMessage RoomAddBlackList(DWORD roomId, DWORD uin);
HostRoomMessage RoomFreeBlackList(DWORD roomId, DWORD uin);
HostRoomMessage BigRoomManagerChange(DWORD roomId, DWORD uin, BYTE add);
HostRoomMessage TenRoomManagerChange(DWORD roomId, DWORD uin, BYTE add);
HostRoomMessage ConfMicStatus(DWORD roomId, DWORD uin, BYTE status);
HostRoomMessage BigRoomJoinConf(DWORD roomId, DWORD uin, BYTE micIndex, WORD maxMicTime, DWORD opUin);
HostRoomMessage BigRoomExitConf(DWORD roomId, DWORD uin, DWORD opUin);
HostRoomMessage KickOutConf(DWORD roomId, DWORD uin, DWORD opUin);
HostRoomMessage BigRoomMicStatus(DWORD roomId, DWORD uin, BYTE status);
HostRoomMessage JoinMeet(DWORD roomId, WORD result);
HostRoomMessage ExitMeet(DWORD roomId, WORD result);
HostRoomMessage AutoMicStateChange(DWORD roomId, BYTE autoMic, DWORD srcUin);
HostRoomMessage AutoMicStateChangeReply(DWORD roomId, WORD codeState);
HostRoomMessage ModifyInfo(DWORD roomId, WORD result, DWORD oper);
HostRoomMessage RcvTxt(DWORD roomId, const RoomXmlText& text);
HostRoomMessage RcvBroadcastTxt(DWORD roomId, const RoomXmlBroadcast& text);
HostRoomMessage RcvNotifyMsg(DWORD roomId, const std::string& text);
HostRoomMessage RcvSysMsg(DWORD roomId, const std::string& text);
HostRoomMessage RoomNotify(DWORD roomId, const std::string& text);
HostRoomMessage KickOutNotify(DWORD roomId, DWORD dstUin, DWORD srcUin, BYTE action);
HostRoomMessage RcvGift(DWORD roomId, DWORD srcUin, DWORD dstUin, DWORD giftId, DWORD amount, ULONGLONG moneyRemain,
                        ULONGLONG receivedRemain);
HostRoomMessage GreatGiftMsg(DWORD localRoomId, const RoomXmlGreatGift& gift);
HostRoomMessage WinPrize(DWORD roomId, DWORD srcUin, DWORD destUin, DWORD prize, DWORD prizeCount);
HostRoomMessage UpdateMoney(DWORD reportedRoomId, ULONGLONG money, ULONGLONG received);
HostRoomMessage GiftFloatTime(DWORD reportedRoomId, DWORD time);
HostRoomMessage RcvSync(DWORD roomId, BYTE type);
HostRoomMessage WbUrl(DWORD roomId, const std::string& url);
HostRoomMessage WbDef(DWORD roomId);
HostRoomMessage SendScreenResult(DWORD roomId, DWORD msgCode, const std::string& upUrl);
HostRoomMessage AboutPlugins();
}  // namespace RoomXml
