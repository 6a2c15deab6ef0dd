// The room documents the host sends: which event a document names, the
// values it carries, the plug-in's own state the event changes, and the room
// window that handles it.
#include <cstdio>
#include <cstring>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Wnd.h"
#include "plugins/chatroom/HostRoomXml.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"

namespace IMPTPChat {

namespace {

// Each incoming document is loaded into a reader and compared with a table of event names; the
// first match runs one small function, which reads the document's values and passes them to the
// open room window with that room id. Rows share no state of their own: they reach the reader and
// the plug-in object through one short-lived pair of references. A few rows also change the
// plug-in's video state or pending request, some of them even when no room window is open. Values
// are read in a fixed sequence, including some whose results are dropped, so the order of reads
// within a row matters.
constexpr UINT IDC_ROOM_BANNER_CONTROL = 229;
// To the window showing the result of a room change: wParam the change,
// lParam its result.
constexpr UINT WM_ROOM_MODIFYRESULT = 1679;

// Returns null when there is no host, when the host has no window for this id, or when the window
// found is not a CIMPTPChatDlg. The dynamic_cast makes that last check, so a window of another
// class is treated as an absent room instead of being used through the wrong type. Rows test the
// result before they touch the room, which is why an event for a closed room has no effect on any
// window.
CIMPTPChatDlg* FindRoom(DWORD roomId) {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return nullptr;
  HWND hwnd = host->FindPluginWindow("IMPTPCHAT", roomId);
  if (hwnd == nullptr) return nullptr;
  return dynamic_cast<CIMPTPChatDlg*>(CWnd::FromHandle(hwnd));
}

// Which children a member entry carries beside the always-present ones.
enum MemberParts : unsigned {
  // The values are separate bits, so a caller joins them with |. For example kWithMode | kWithVip
  // is 5, which reads MODE and ISVIP but leaves MICINFO alone and takes FLAG as a byte.
  kWithMode = 1,
  kWithMic = 2,
  kWithVip = 4,
  kFlagAsInt = 8,  // else the flag is a byte
};

// The member events share this one sequence of children, and parts says which optional ones join
// it. An optional child is read at its own place: MODE before MONEY, MICINFO after RECEIVED, ISVIP
// before CUSTOMFACE. A field whose part is not asked for stays as MemberEntry constructs it, so a
// handler can't tell from the entry alone whether the document carried that value.
MemberEntry ReadMember(HostRoomReader& in, unsigned parts) {
  MemberEntry e;
  e.uin = static_cast<DWORD>(in.Int("UIN"));
  e.status = static_cast<DWORD>(in.Int("STATUS"));
  e.name = CString(in.Text("NAME").c_str());
  e.face = in.U16("FACE");
  e.rank = in.U16("RANK");
  // Both forms end in the same WORD. The int form keeps the low 16 bits: 300 stays 300, but 70000
  // would become 4464.
  e.flag = (parts & kFlagAsInt) ? static_cast<WORD>(in.Int("FLAG")) : in.U8("FLAG", 0);
  if (parts & kWithMode) e.mode = in.U8("MODE");
  e.money = in.U64("MONEY");
  e.level = in.U8("LEVEL");
  e.received = in.U64("RECEIVED");
  if (parts & kWithMic) {
    const WORD micInfo = in.U16("MICINFO", 0);
    // MICINFO packs two values: the low two bits go to mic and the other fourteen, shifted down,
    // to micRest. For 13, binary 1101, mic is 1 and micRest is 3.
    e.mic = static_cast<BYTE>(micInfo & 3);
    e.micRest = static_cast<WORD>(micInfo >> 2);
  }
  if (parts & kWithVip) e.vip = in.U8("ISVIP", 0);
  e.customFace = in.U16("CUSTOMFACE");
  e.richOrder = in.U8("RICHERORDER", 0);
  return e;
}

// Holds references only, to a reader and a plug-in object that the caller of the row owns. It is
// valid just while the row runs, so a row must not keep it or hand it to work that finishes later.
struct Dispatch {
  HostRoomReader& in;
  IMPTPChatPlugin& plugin;
};

// Brought to the front with the keyboard, or opened when it is not there.
CIMPTPChatDlg* OpenOrRaise(Dispatch& d, DWORD roomId, WORD roomType) {
  // The return value tells the two cases apart: a room that was already open is raised and
  // returned, while a newly opened one gives null. Null therefore does not mean failure here, and
  // the caller learns nothing about whether the opening worked.
  if (CIMPTPChatDlg* room = FindRoom(roomId)) {
    room->setTop();
    room->SetFocus();
    return room;
  }
  // The user's own face, number and nickname are fetched before the window is opened, so the
  // plug-in's copies are already up to date when OpenRoomWindow runs. Without a host they keep
  // their earlier values and the window is opened all the same.
  if (IMBase* host = IMBase::GetIMInstance()) {
    IMContact me;
    host->GetMyInfo(&me);
    d.plugin.m_MyFace = me.face;
    d.plugin.m_MyUin = me.number;
    d.plugin.m_MyName = me.nickname;
  }
  d.plugin.OpenRoomWindow(roomType, roomId);
  return nullptr;
}

// A room id, then one uin: the room's handler with the uin.
template <class Handler>
void RoomAndUin(Dispatch& d, Handler handler) {
  // Both values are read before the window is looked up, and the handler runs only for an open
  // room. The handler is a template parameter, so each row can pass a small lambda that either
  // calls a room method or changes one of the room's sets directly.
  const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
  const auto uin = static_cast<DWORD>(d.in.Int("UIN"));
  if (CIMPTPChatDlg* room = FindRoom(roomId)) handler(room, uin);
}

// Clears the mark only when it names this same room. If room 7 is pending and an answer for room 9
// arrives, 7 stays pending. Rows call this outside their window check, so the mark is also cleared
// when the room has been closed in the meantime.
void ClearRequestRoom(IMPTPChatPlugin& plugin, DWORD roomId) {
  if (plugin.m_VideoRequestRoom == roomId) plugin.m_VideoRequestRoom = 0;
}

using RowFn = void (*)(Dispatch&);

// Ties an element name to its function. The function is a plain pointer, so the lambdas in the
// table must not capture anything; whatever they need comes in through Dispatch.
struct Row {
  const char* element;
  RowFn run;
};

// The events in the order they are looked for.
const Row kRows[] = {
    {"ABOUTPLUGINS",
     [](Dispatch&) {
       char text[64];
       std::snprintf(text, sizeof text, "Talvo插件版本%s", "版本1.6");
       AfxMessageBox(text, MB_OK);
     }},
    {"LOGINSUCCESS",
     [](Dispatch& d) {
       if (CIMPTPChatDlg* room = FindRoom(static_cast<DWORD>(d.in.Int("RoomID")))) room->OnLoginSuccess();
     }},
    {"OPENROOM",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const WORD type = d.in.U16("ROOMTYPE");
       OpenOrRaise(d, roomId, type);
     }},
    {"RCONNECTROOM",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const WORD type = d.in.U16("ROOMTYPE");
       // Only a window that was already open gets the success line and the reconnect call. When
       // OpenOrRaise had to open the room it returns null and both are skipped.
       if (CIMPTPChatDlg* room = OpenOrRaise(d, roomId, type)) {
         room->ShowLogonSuccessLine();
         room->OnReconnectRoom();
       }
     }},
    {"ROOMLIST",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       // Every optional part is present here and FLAG is an int, which makes this the fullest form
       // of a member entry.
       const MemberEntry e = ReadMember(d.in, kWithMode | kWithMic | kWithVip | kFlagAsInt);
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnRoomList(e);
     }},
    {"ROOMVISITORLIST",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       // Goes to the same handler as VISITORENTERROOM, but this entry also carries MICINFO and so
       // fills mic and micRest.
       const MemberEntry e = ReadMember(d.in, kWithMode | kWithMic | kWithVip);
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnVisitorEnter(e);
     }},
    {"AVSERVERCONNECT",
     [](Dispatch& d) {
       const DWORD roomId = d.in.U32("ROOMID");
       d.in.Text("IP");  // the server's address is not shown
       const CString name(d.in.Text("NAME").c_str());
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnAVServerConnect(name);
     }},
    {"VISITORENTERROOM",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       // No MICINFO is read for this event, so mic and micRest keep their initial values when
       // OnVisitorEnter gets the entry.
       const MemberEntry e = ReadMember(d.in, kWithMode | kWithVip);
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnVisitorEnter(e);
     }},
    {"VISITOROUTROOM",
     [](Dispatch& d) { RoomAndUin(d, [](CIMPTPChatDlg* room, DWORD uin) { room->OnVisitorOut(uin); }); }},
    {"AUTOMICSTATECHANGE",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RMID", 0));
       // The state is read before the user, while the handler takes the user first. Reading into
       // locals fixes the sequence; C++ doesn't define the order in which call arguments are
       // evaluated, so reads placed inside the call could run in either order.
       const bool autoMic = d.in.Flag1("AUTOMIC", false);
       const auto source = static_cast<DWORD>(d.in.Int("SRCUIN", 0));
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnAutoMicStateChange(source, autoMic);
     }},
    {"AUTOMICSTATECHANGEREPLY",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RMID", 0));
       const WORD code = d.in.U16("CODESTATE", 0);
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnAutoMicStateChangeReply(code);
     }},
    {"UPDATEMONEY",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RMID", 0));
       const uint64_t money = d.in.U64("MONEY", 0);
       const uint64_t received = d.in.U64("RECEIVED", 0);
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnUpdateMoney(money, received);
     }},
    {"GIFTFLOATTIME",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RMID", 0));
       // The time is whatever child comes next.
       const int seconds = d.in.NextInt(1);
       CIMPTPChatDlg* room = FindRoom(roomId);
       // The time is stored only if the room window currently has the banner control. Otherwise
       // the value is dropped and m_GiftFloatTime stays as it was.
       if (room != nullptr && room->GetDlgItem(IDC_ROOM_BANNER_CONTROL) != nullptr) room->m_GiftFloatTime = seconds;
     }},
    {"ROOMINFO",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       // The values are gathered into one struct first, so the room gets the whole description in
       // a single call after the last child has been read.
       RoomInfoValues info;
       info.name = CString(d.in.Text("NAME").c_str());
       info.description = CString(d.in.Text("DESCRIPT").c_str());
       info.confStatus = d.in.U8("CONFSTATUS");
       info.isPublic = d.in.U8("PUBLIC");
       info.age = d.in.U8("AGE");
       info.income = d.in.U8("INCOME");
       info.auth = d.in.U8("AUTH");
       info.roomSize = d.in.U16("ROOMSIZE");
       info.maxConfUser = d.in.U16("MAXCONFUSER");
       d.in.Text("MAXMIC");  // not used, but read in their place
       d.in.Text("MAXMANAGER");
       info.advert = CString(d.in.Text("ADV").c_str());
       info.pfid = static_cast<DWORD>(d.in.Int("PFID"));
       info.autoMic = d.in.Flag1("AUTOMIC", false);
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnRoomInfo(info);
     }},
    {"CHANGEROOMSIZE",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       // The type is read before the size, but OnChangeRoomSize takes the size first. Both are
       // WORDs, so the compiler would not notice if they were swapped.
       const WORD type = d.in.U16("ROOMTYPE");
       const WORD size = d.in.U16("ROOMSIZE");
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnChangeRoomSize(size, type);
     }},
    {"STATUSCHANGE",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       // Neither MODE nor MICINFO is read for a status change, so the handler can't take those two
       // from this entry.
       const MemberEntry e = ReadMember(d.in, kWithVip);
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnStatusChange(e);
     }},
    {"RCVTXT",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const BYTE type = d.in.U8("TYPE");
       const auto source = static_cast<DWORD>(d.in.Int("SRC"));
       const auto target = static_cast<DWORD>(d.in.Int("DES"));
       // Read for its place in the sequence only; the value is not passed on.
       d.in.Int("PUBLIC");
       const auto time = static_cast<DWORD>(d.in.Int("MSGTIME"));
       const CString text(d.in.Text("MSG").c_str());
       const auto sourceRoom = static_cast<DWORD>(d.in.Int("SRCROOMID", 0));
       const CString nickname(d.in.Text("SENDERNICKNAME", "").c_str());
       if (CIMPTPChatDlg* room = FindRoom(roomId)) {
         room->OnRcvText(text, source, type, target, time, sourceRoom, nickname);
         // Text of type 1 is delivered like the rest but doesn't flash the window; every other
         // type flashes it once, after the text has been handed over.
         if (type != 1) room->FlashOnce();
       }
     }},
    {"WINPRIZE",
     [](Dispatch& d) {
       const DWORD roomId = d.in.U32("FID", 0);
       const DWORD source = d.in.U32("SRCUIN", 0);
       const DWORD target = d.in.U32("DESTUIN", 0);
       const DWORD prize = d.in.U32("PRIZE", 0);
       const DWORD count = d.in.U32("PRIZECOUNT", 0);
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnWinPrize(source, target, prize, count);
     }},
    {"GREATEGIFTMSG",
     [](Dispatch& d) {
       // Two room ids are involved. This one picks the window that is told about the gift, while
       // FID travels inside the values as gift.roomId, so the two may name different rooms.
       const DWORD localRoom = d.in.U32("LOLCALFID", 0);
       GreatGiftValues gift;
       gift.roomId = d.in.U32("FID", 0);
       gift.roomName = CString(d.in.Text("ROOMNAME").c_str());
       gift.sender = d.in.U32("SRCUIN", 0);
       gift.senderName = CString(d.in.Text("SRCNAME").c_str());
       gift.receiver = d.in.U32("DESTUIN");
       gift.receiverName = CString(d.in.Text("DESTNAME").c_str());
       gift.giftId = d.in.U32("GIFTID", 0);
       // Dropped, but read between GIFTID and AMOUT to keep the sequence.
       d.in.Text("PRIZE");
       gift.amount = d.in.U32("AMOUT", 0);
       if (CIMPTPChatDlg* room = FindRoom(localRoom)) room->OnGreatGiftMsg(gift);
     }},
    {"MYINFO",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("FID", 0));
       const int state = d.in.Int("ACCOUNTSTATE", 0);
       // The state is read as an int and handed over as a byte, so only its low eight bits arrive:
       // 257 would reach the room as 1.
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnMyInfo(static_cast<BYTE>(state));
     }},
    {"RCVBRODMSGTXT",
     [](Dispatch& d) {
       // FID selects the window that shows the broadcast. ROOMID, read further down, is only part
       // of the message and plays no role in finding the window.
       const auto roomId = static_cast<DWORD>(d.in.Int("FID", 0));
       BroadcastTextValues b;
       b.uin = static_cast<DWORD>(d.in.Int("UIN", 0));
       b.nickname = CString(d.in.Text("NICKNAME", "").c_str());
       b.roomId = static_cast<DWORD>(d.in.Int("ROOMID", 0));
       b.color = d.in.Int("COLOR", 0);
       b.actionType = d.in.U8("ACTIONTYPE", 0);
       b.bold = d.in.U8("ISBOLD", 0);
       b.italic = d.in.U8("ISITATIC", 0);
       b.fontSize = d.in.Int("FONTSIZE", 0);
       b.text = CString(d.in.Text("MSG", "").c_str());
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnRcvBroadcastText(b);
     }},
    {"JOINMEET",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const WORD result = d.in.U16("RESULT");
       // The plug-in's state changes only on result 1, and does so before the window is looked up,
       // so it is kept even if the room is closed. The pending request is cleared for every
       // result, since a refusal answers it too.
       if (result == 1) d.plugin.m_VideoChatState = 2;
       ClearRequestRoom(d.plugin, roomId);
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnJoinMeet(result);
     }},
    {"ROOMMSG",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const WORD result = d.in.U16("RESULT");
       // The password answers come back through the join result instead.
       if (result >= 4104 && result <= 4106) return;
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnRoomMsg(result);
     }},
    {"LOGONROOMMSG",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const WORD result = d.in.U16("RESULT");
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnLogonRoomMsg(result);
     }},
    {"EXITMEET",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const WORD result = d.in.U16("RESULT");
       // Only result 1 sets the state back to 0. Any other result still clears this room's pending
       // request but goes no further, so the room's exit handler runs for a successful exit alone.
       if (result == 1) d.plugin.m_VideoChatState = 0;
       ClearRequestRoom(d.plugin, roomId);
       if (result != 1) return;
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnExitMeet();
     }},
    {"CONFUSER", [](Dispatch&) {}},
    {"MICLIST",
     [](Dispatch& d) {
       d.in.Int("RoomID");
       d.in.Int("UIN");
     }},
    {"CONFMICSTATUS",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const auto uin = static_cast<DWORD>(d.in.Int("UIN"));
       const BYTE status = d.in.U8("STATUS", 0);
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnConfMicStatus(uin, status);
     }},
    {"KICKOUTCONF",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const auto uin = static_cast<DWORD>(d.in.Int("UIN"));
       const auto operatorUin = static_cast<DWORD>(d.in.Int("OPUIN", 0));
       // The video state is reset only when the user removed is the signed-in one; for anyone else
       // it stays. m_MyUin is the number that OpenOrRaise stores before it opens a room. The room
       // is told in both cases and gets both numbers.
       if (uin == d.plugin.m_MyUin) d.plugin.m_VideoChatState = 0;
       ClearRequestRoom(d.plugin, roomId);
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnKickOutConf(uin, operatorUin);
     }},
    {"INVITEENTERCONF",
     [](Dispatch& d) {
       if (CIMPTPChatDlg* room = FindRoom(static_cast<DWORD>(d.in.Int("RoomID")))) room->OnInviteEnterConf();
     }},
    {"ROOMNOTIFY",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const CString text(d.in.Text("NOTIFY", "").c_str());
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnRoomNotify(text);
     }},
    {"CLOSEROOM",
     [](Dispatch& d) {
       // The window leaves the room as its Cancel does; it may be gone after.
       if (CIMPTPChatDlg* room = FindRoom(static_cast<DWORD>(d.in.Int("RoomID"))))
         room->SendMessage(WM_COMMAND, IDCANCEL, 0);
     }},
    {"SENDSCREENRESULT",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const int code = d.in.Int("MSGCODE");
       const CString url(d.in.Text("UPURL", "").c_str());
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnSendScreenResult(code, url);
     }},
    {"RCVKEEPSYNC",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       d.in.Int("TYPE");
       const WORD online = d.in.U16("ONLINENUM");
       CIMPTPChatDlg* room = FindRoom(roomId);
       // A count equal to the stored one ends the row here, so repeated sync messages don't update
       // the title again and again.
       if (room == nullptr || room->m_OnlineCount == online) return;
       room->m_OnlineCount = online;
       room->UpdateUserListTitle();
     }},
    {"ROOMBLACKLIST",
     [](Dispatch& d) { RoomAndUin(d, [](CIMPTPChatDlg* room, DWORD uin) { room->m_Blacklist.insert(uin); }); }},
    {"ROOMADDBLACKLIST",
     [](Dispatch& d) { RoomAndUin(d, [](CIMPTPChatDlg* room, DWORD uin) { room->m_Blacklist.insert(uin); }); }},
    {"ROOMREEBLACKLIST",
     [](Dispatch& d) { RoomAndUin(d, [](CIMPTPChatDlg* room, DWORD uin) { room->OnRemoveBlacklist(uin); }); }},
    {"TENROOMMANAGER",
     [](Dispatch& d) {
       // The uin goes straight into the room's set, one per document, with no further call to the
       // room.
       RoomAndUin(d, [](CIMPTPChatDlg* room, DWORD uin) { room->m_TenRoomManagers.insert(uin); });
     }},
    {"ADDTENROOMUSER",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       // Only the always-present children are read, with FLAG as an int. The entry is not const
       // because its income is reset before it is handed over.
       MemberEntry e = ReadMember(d.in, kFlagAsInt);
       e.received = 0;  // carried, but a new record starts without income
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnAddTenRoomUser(e);
     }},
    {"DELETETENROOMUSER",
     [](Dispatch& d) { RoomAndUin(d, [](CIMPTPChatDlg* room, DWORD uin) { room->OnDeleteTenRoomUser(uin); }); }},
    {"TENROOMMIC",
     [](Dispatch& d) { RoomAndUin(d, [](CIMPTPChatDlg* room, DWORD uin) { room->OnTenRoomMic(uin); }); }},
    {"TENROOMBLACKLIST",
     [](Dispatch& d) { RoomAndUin(d, [](CIMPTPChatDlg* room, DWORD uin) { room->m_Blacklist.insert(uin); }); }},
    {"TENROOMOPEN",
     [](Dispatch& d) { RoomAndUin(d, [](CIMPTPChatDlg* room, DWORD uin) { room->OnTenRoomOpen(uin); }); }},
    {"TENROOMCLOSE",
     [](Dispatch& d) { RoomAndUin(d, [](CIMPTPChatDlg* room, DWORD uin) { room->OnTenRoomClose(uin); }); }},
    {"UPDATETENROOMMEDIA", [](Dispatch&) {}},
    {"STOPTETENROOMMEDIA", [](Dispatch&) {}},
    {"LOGINTENROOMSUCESS",
     [](Dispatch& d) {
       if (CIMPTPChatDlg* room = FindRoom(static_cast<DWORD>(d.in.Int("RoomID")))) {
         // Unlike the change made by JOINMEET, this one needs an open room window. The state is
         // set before the handler is called, so code run by OnLoginTenRoomSuccess already finds 3.
         d.plugin.m_VideoChatState = 3;
         room->OnLoginTenRoomSuccess();
       }
     }},
    {"BIGROOMMANAGERCHANGE",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const auto uin = static_cast<DWORD>(d.in.Int("UIN"));
       const BYTE add = d.in.U8("ADD");
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnBigRoomManagerChange(uin, add);
     }},
    {"TENROOMMANAGERCHANGE",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const auto uin = static_cast<DWORD>(d.in.Int("UIN"));
       const BYTE add = d.in.U8("ADD");
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnTenRoomManagerChange(uin, add);
     }},
    {"BIGROOMMIC",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const int size = d.in.Int("SIZE", 0);
       std::vector<DWORD> queue;
       // SIZE is an upper limit, not a promise. With SIZE 5 and three UIN children the loop stops
       // at the fourth search and the queue holds three, in document order. A SIZE of zero or less
       // gives no pass at all.
       for (int i = 0; i < size; ++i) {
         int32_t uin = 0;
         // A search that finds no UIN would find none the next time either.
         if (!d.in.TryInt("UIN", &uin)) break;
         queue.push_back(static_cast<DWORD>(uin));
       }
       // An empty queue is passed on as well, so the room also hears of a queue that has no one in
       // it.
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnBigRoomMic(queue);
     }},
    {"BIGROOMMICSTATUS",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const auto uin = static_cast<DWORD>(d.in.Int("UIN"));
       const int status = d.in.Int("STATUS");
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnBigRoomMicStatus(uin, status);
     }},
    {"RCVGIFT",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const auto source = static_cast<DWORD>(d.in.Int("SRCUIN"));
       const auto target = static_cast<DWORD>(d.in.Int("DSTUIN"));
       // The gift id is read after the two users but is the first argument of OnRcvGift. Keep the
       // reads in document order and do the reordering in the call.
       const int giftId = d.in.Int("GIFTID");
       const int amount = d.in.Int("AMOUNT");
       const uint64_t moneyLeft = d.in.U64("MONEYREMAIN", 0);
       const uint64_t receivedLeft = d.in.U64("RECEIVEDREMAIN", 0);
       if (CIMPTPChatDlg* room = FindRoom(roomId))
         room->OnRcvGift(giftId, source, target, amount, moneyLeft, receivedLeft);
     }},
    {"RCVNTYMSG",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const CString text(d.in.Text("NTYMSG", "").c_str());
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnRcvNotifyMsg(text);
     }},
    {"RCVSYSMSG",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const CString text(d.in.Text("SYSMSG", "").c_str());
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->SystemLine(text, true);
     }},
    {"BIGROOMJOINCONF",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const auto uin = static_cast<DWORD>(d.in.Int("UIN"));
       const BYTE micIndex = d.in.U8("MICINDEX", 0);
       const WORD maxMicTime = d.in.U16("MAXMICTIME", 0);
       const auto operatorUin = static_cast<DWORD>(d.in.Int("OPUIN", 0));
       // Only the pending request is touched here; m_VideoChatState is left as it is. As in the
       // other rows, this happens whether or not the room window is open.
       ClearRequestRoom(d.plugin, roomId);
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnBigRoomJoinConf(uin, micIndex, maxMicTime, operatorUin);
     }},
    {"BIGROOMEXITCONF",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const auto uin = static_cast<DWORD>(d.in.Int("UIN"));
       const auto operatorUin = static_cast<DWORD>(d.in.Int("OPUUIN", 0));
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnBigRoomExitConf(uin, operatorUin);
     }},
    {"MODIFYINFO",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       const WORD result = d.in.U16("RESULT");
       const WORD change = d.in.U16("OPER");
       CIMPTPChatDlg* room = FindRoom(roomId);
       // The result goes to the window recorded in the room, not to the room itself. The handle
       // may outlive its window, so IsWindow is asked before posting. PostMessage doesn't wait, so
       // the window handles the result later from its own message queue, after this row has
       // returned.
       if (room != nullptr && room->m_RoomChangeResultWnd != nullptr && ::IsWindow(room->m_RoomChangeResultWnd))
         ::PostMessage(room->m_RoomChangeResultWnd, WM_ROOM_MODIFYRESULT, change, result);
     }},
    {"KICKOUTNOTI",
     [](Dispatch& d) {
       const auto roomId = static_cast<DWORD>(d.in.Int("RoomID"));
       // Here the target is read before the source, the reverse of RCVGIFT, and OnKickOutNoti
       // takes them in this same order. Both are DWORDs, so a swap would compile without
       // complaint.
       const auto target = static_cast<DWORD>(d.in.Int("DSTUIN"));
       const auto source = static_cast<DWORD>(d.in.Int("SRCUIN"));
       const BYTE action = d.in.U8("ACTION");
       if (CIMPTPChatDlg* room = FindRoom(roomId)) room->OnKickOutNoti(target, source, action);
     }},
};

// Adding or removing a row stops the build until this number is changed too, so a row can't be
// lost unnoticed in an edit. It checks the count only, not the names or their order.
static_assert(sizeof kRows / sizeof kRows[0] == 58, "one row per room event");

}  // namespace

// A fresh reader is made for every document, so no reading position carries over from one message
// to the next. The rows run inside this call, and their handlers have returned before it does.
void IMPTPChatPlugin::OnRcvXMLMessage(const char* xml) {
  HostRoomReader in;
  // Bad text, no text and unknown events do nothing and say nothing.
  if (!in.Load(xml)) return;
  // A plain search from the top: the first row whose name matches is run and the function returns,
  // so at most one row handles a document. If two rows had the same name, the later one would
  // never run.
  for (const Row& row : kRows) {
    if (!in.IsElement(row.element)) continue;
    // The reader is a local of this function, so the references placed here end with the call.
    Dispatch d{in, *this};
    row.run(d);
    return;
  }
}

}  // namespace IMPTPChat
