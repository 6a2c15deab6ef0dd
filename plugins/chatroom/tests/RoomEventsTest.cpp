// The host's room documents through the plug-in object: which room window
// operation or plug-in state each event reaches with which values, how the
// children are read, and what the room window does with members, room
// information, result codes and room text.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "plugins/chatroom/ChatTextFormat.h"
#include "plugins/chatroom/RoomMembers.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/UserListFrame.h"
#include "plugins/chatroom/tests/RoomEventsFixture.h"
#include "testing/common/WaitFor.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine behind the room's logs frees some of its own objects through
// a base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

using namespace room_events_test;
using testing_support::WaitFor;

// The separator goes in only once something is already in the result, so an empty list gives an
// empty string and one entry gives itself. Expected texts lean on this: "" means nothing was
// recorded, and "A; B" means exactly two entries in that order.
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

// A window that keeps what is posted to it.
class PostedWnd : public CWnd {
 public:
  // The handler captures this, so the object has to stay where it is for as long as its window can
  // receive messages. The first number kept is the WPARAM, the second the LPARAM.
  PostedWnd() {
    OnMessage(1679, [this](WPARAM w, LPARAM l) -> LRESULT {
      got.push_back(Str("%lu %ld", static_cast<unsigned long>(w), static_cast<long>(l)));
      return 0;
    });
  }
  // One "wparam lparam" text per received message, in order of arrival.
  std::vector<std::string> got;
};

class RoomEventsTest : public RoomEventsFixture {
 public:
  // Room 5 is the large room and room 6 the ten-person room in every test that calls this, and the
  // documents address them by these numbers. The log is cleared last so that whatever opening
  // records does not count towards the first expectation.
  void OpenBoth() {
    large = OpenRecording(5, IMPTPChat::ROOM_TYPE_LARGE);
    ten = OpenRecording(6, IMPTPChat::ROOM_TYPE_TEN);
    logs.Clear();
  }
  // Both pointers are null until OpenBoth has run, so a test that skips it must not use them.
  RecordingRoom* large = nullptr;
  RecordingRoom* ten = nullptr;
};

// One document per event, written as the client writes them; what it must
// reach; and what else must have changed.
struct TableRow {
  // Most rows address room 5 or 6. The room number comes first and picks the window, under varying
  // names such as RoomID, RMID, FID or LOLCALFID.
  const char* doc;
  // The joined call log the document must leave behind; an empty text demands that no recorded
  // operation was called. Values appear as the operation received them, after narrowing: FLAG 300
  // arrives as 44 in the visitor row (300 - 256), 70000 as 4464 in the ten-room row (70000 -
  // 65536), and PRIZE -1 as 4294967295.
  const char* calls;
  // Runs after the call comparison, for state that does not show in the call log. A nullptr row
  // leaves the function empty, and the loop tests for that before calling it.
  std::function<void(RoomEventsTest&)> check;
};

// The documents are also the fuzzer's seeds (fuzz/corpus/hostroomxml).
const std::vector<TableRow>& Table() {
  // Built once, on the first call. The rows run in this order against the same two windows, and
  // some depend on it: uin 31 enters the black list before the row that takes it out. MICINFO
  // shows as two values: 6 gives 2 and 1, and 13 gives 1 and 3, which fits the low two bits
  // followed by the bits above them.
  static const std::vector<TableRow> rows = {
      {R"(<?xml version="1.0"?><ABOUTPLUGINS/>)", "", nullptr},
      {R"(<?xml version="1.0"?><LOGINSUCCESS><RoomID>5</RoomID></LOGINSUCCESS>)", "OnLoginSuccess", nullptr},
      {R"(<?xml version="1.0"?><OPENROOM><RoomID>7</RoomID><ROOMTYPE>1</ROOMTYPE></OPENROOM>)", "",
       [](RoomEventsTest& t) {
         // Type 1 in the document is the ten-person type. The name and face checked below are not
         // in the document, so opening a room must also fill them in on the plug-in.
         CIMPTPChatDlg* opened = t.Room(7);
         ASSERT_NE(opened, nullptr);
         EXPECT_EQ(opened->m_RoomType, IMPTPChat::ROOM_TYPE_TEN);
         EXPECT_EQ(t.plugin.m_MyName, "me");
         EXPECT_EQ(t.plugin.m_MyFace, 7);
         EXPECT_EQ(t.plugin.m_pCurRoomDlg, opened);
         // Room 7 is closed again so that later rows meet only the windows they expect. The
         // pointer must not be used after this.
         opened->SendMessage(WM_CLOSE, 0, 0);
       }},
      {R"(<?xml version="1.0"?><RCONNECTROOM><RoomID>5</RoomID><ROOMTYPE>2</ROOMTYPE></RCONNECTROOM>)",
       "OnReconnectRoom", nullptr},
      {R"(<?xml version="1.0"?>
<ROOMLIST><RoomID>5</RoomID><UIN>20002</UIN><STATUS>0</STATUS><NAME>amy</NAME><FACE>3</FACE><RANK>4</RANK>
<FLAG>300</FLAG><MODE>0</MODE><MONEY>1000</MONEY><LEVEL>2</LEVEL><RECEIVED>77</RECEIVED><MICINFO>6</MICINFO>
<ISVIP>1</ISVIP><CUSTOMFACE>5</CUSTOMFACE><RICHERORDER>4</RICHERORDER></ROOMLIST>)",
       "OnRoomList 20002 0 amy 3 4 300 0 1000 2 77 2 1 1 5 4", nullptr},
      {R"(<?xml version="1.0"?><ROOMVISITORLIST><RoomID>5</RoomID><UIN>20003</UIN><STATUS>0</STATUS><NAME>bob</NAME><FACE>1</FACE><RANK>0</RANK><FLAG>300</FLAG><MODE>0</MODE><MONEY>5</MONEY><LEVEL>0</LEVEL><RECEIVED>0</RECEIVED><MICINFO>13</MICINFO><ISVIP>2</ISVIP><CUSTOMFACE>0</CUSTOMFACE><RICHERORDER>0</RICHERORDER></ROOMVISITORLIST>)",
       "OnVisitorEnter 20003 0 bob 1 0 44 0 5 0 0 1 3 2 0 0", nullptr},
      {R"(<?xml version="1.0"?><AVSERVERCONNECT><ROOMID>5</ROOMID><IP>127.0.0.9</IP><NAME>电信</NAME></AVSERVERCONNECT>)",
       "OnAVServerConnect 电信", nullptr},
      {R"(<?xml version="1.0"?><VISITORENTERROOM><RoomID>5</RoomID><UIN>20004</UIN><STATUS>0</STATUS><NAME>cat</NAME><FACE>2</FACE><RANK>0</RANK><FLAG>2</FLAG><MODE>0</MODE><MONEY>0</MONEY><LEVEL>1</LEVEL><RECEIVED>0</RECEIVED><ISVIP>1</ISVIP><CUSTOMFACE>0</CUSTOMFACE><RICHERORDER>3</RICHERORDER></VISITORENTERROOM>)",
       "OnVisitorEnter 20004 0 cat 2 0 2 0 0 1 0 0 0 1 0 3", nullptr},
      {R"(<?xml version="1.0"?><VISITOROUTROOM><RoomID>5</RoomID><UIN>20004</UIN></VISITOROUTROOM>)",
       "OnVisitorOut 20004", nullptr},
      {R"(<?xml version="1.0"?><AUTOMICSTATECHANGE><RMID>5</RMID><AUTOMIC>1</AUTOMIC><SRCUIN>10000</SRCUIN></AUTOMICSTATECHANGE>)",
       "OnAutoMicStateChange 10000 1", nullptr},
      {R"(<?xml version="1.0"?><AUTOMICSTATECHANGEREPLY><RMID>5</RMID><CODESTATE>4613</CODESTATE></AUTOMICSTATECHANGEREPLY>)",
       "OnAutoMicStateChangeReply 4613", nullptr},
      {R"(<?xml version="1.0"?><UPDATEMONEY><RMID>5</RMID><MONEY>18446744073709551615</MONEY><RECEIVED>9</RECEIVED></UPDATEMONEY>)",
       "OnUpdateMoney 18446744073709551615 9", nullptr},
      {R"(<?xml version="1.0"?><GIFTFLOATTIME><RMID>5</RMID><TIME>12</TIME></GIFTFLOATTIME>)", "",
       [](RoomEventsTest& t) { EXPECT_EQ(t.large->m_GiftFloatTime, 12); }},
      {R"(<?xml version="1.0"?><ROOMINFO><RoomID>5</RoomID><NAME>大厅</NAME><DESCRIPT>welcome</DESCRIPT><CONFSTATUS>1</CONFSTATUS><PUBLIC>2</PUBLIC><AGE>3</AGE><INCOME>4</INCOME><AUTH>5</AUTH><ROOMSIZE>300</ROOMSIZE><MAXCONFUSER>6</MAXCONFUSER><MAXMIC>2</MAXMIC><MAXMANAGER>9</MAXMANAGER><ADV>ad</ADV><PFID>5</PFID><AUTOMIC>1</AUTOMIC></ROOMINFO>)",
       "OnRoomInfo 大厅 welcome 1 2 3 4 5 300 6 ad 5 1", nullptr},
      {R"(<?xml version="1.0"?><CHANGEROOMSIZE><RoomID>5</RoomID><ROOMTYPE>2</ROOMTYPE><ROOMSIZE>500</ROOMSIZE></CHANGEROOMSIZE>)",
       "OnChangeRoomSize 500 2", nullptr},
      {R"(<?xml version="1.0"?><STATUSCHANGE><RoomID>5</RoomID><UIN>20002</UIN><STATUS>1</STATUS><NAME>amy</NAME><FACE>3</FACE><RANK>4</RANK><FLAG>258</FLAG><MONEY>1</MONEY><LEVEL>2</LEVEL><RECEIVED>3</RECEIVED><ISVIP>1</ISVIP><CUSTOMFACE>0</CUSTOMFACE><RICHERORDER>0</RICHERORDER></STATUSCHANGE>)",
       "OnStatusChange 20002 1 amy 3 4 2 0 1 2 3 0 0 1 0 0", nullptr},
      {R"(<?xml version="1.0"?><RCVTXT><RoomID>5</RoomID><TYPE>0</TYPE><SRC>20002</SRC><DES>0</DES><PUBLIC>1</PUBLIC><MSGTIME>1700000000</MSGTIME><MSG>$CHAT$hi</MSG><SRCROOMID>0</SRCROOMID><SENDERNICKNAME></SENDERNICKNAME></RCVTXT>)",
       "OnRcvText $CHAT$hi 20002 0 0 1700000000 0 ; FlashOnce", nullptr},
      {R"(<?xml version="1.0"?><WINPRIZE><FID>5</FID><SRCUIN>1</SRCUIN><DESTUIN>2</DESTUIN><PRIZE>-1</PRIZE><PRIZECOUNT>3</PRIZECOUNT></WINPRIZE>)",
       "OnWinPrize 1 2 4294967295 3", nullptr},
      {R"(<?xml version="1.0"?><GREATEGIFTMSG><LOLCALFID>5</LOLCALFID><FID>9</FID><ROOMNAME>other</ROOMNAME><SRCUIN>1</SRCUIN><SRCNAME>a</SRCNAME><DESTUIN>2</DESTUIN><DESTNAME>b</DESTNAME><GIFTID>7</GIFTID><PRIZE>0</PRIZE><AMOUT>10</AMOUT></GREATEGIFTMSG>)",
       "OnGreatGiftMsg 9 other 1 a 2 b 7 10", nullptr},
      {R"(<?xml version="1.0"?><MYINFO><FID>5</FID><ACCOUNTSTATE>258</ACCOUNTSTATE></MYINFO>)", "OnMyInfo 2", nullptr},
      {R"(<?xml version="1.0"?><RCVBRODMSGTXT><FID>5</FID><UIN>1</UIN><NICKNAME>n</NICKNAME><ROOMID>9</ROOMID><COLOR>255</COLOR><ACTIONTYPE>1</ACTIONTYPE><ISBOLD>1</ISBOLD><ISITATIC>1</ISITATIC><FONTSIZE>12</FONTSIZE><MSG>hello</MSG></RCVBRODMSGTXT>)",
       "OnRcvBroadcastText hello n 1 9 255 1 1 1 12", nullptr},
      {R"(<?xml version="1.0"?><JOINMEET><RoomID>5</RoomID><RESULT>1</RESULT></JOINMEET>)", "OnJoinMeet 1",
       [](RoomEventsTest& t) {
         // The loop starts this row with state 1 and requested room 5, so both values have to
         // change: 1 becomes 2 and 5 becomes 0.
         EXPECT_EQ(t.plugin.m_VideoChatState, 2u);
         EXPECT_EQ(t.plugin.m_VideoRequestRoom, 0u);
       }},
      {R"(<?xml version="1.0"?><ROOMMSG><RoomID>5</RoomID><RESULT>4107</RESULT></ROOMMSG>)", "OnRoomMsg 4107",
       nullptr},
      {R"(<?xml version="1.0"?><LOGONROOMMSG><RoomID>5</RoomID><RESULT>1291</RESULT></LOGONROOMMSG>)",
       "OnLogonRoomMsg 1291", nullptr},
      {R"(<?xml version="1.0"?><EXITMEET><RoomID>5</RoomID><RESULT>1</RESULT></EXITMEET>)", "OnExitMeet",
       [](RoomEventsTest& t) {
         // The loop raises the state to 2 before this row, so that 0 can only come from the event
         // itself.
         EXPECT_EQ(t.plugin.m_VideoChatState, 0u);
         EXPECT_EQ(t.plugin.m_VideoRequestRoom, 0u);
       }},
      {R"(<?xml version="1.0"?><CONFUSER><RoomID>5</RoomID></CONFUSER>)", "", nullptr},
      {R"(<?xml version="1.0"?><MICLIST><RoomID>5</RoomID><UIN>1</UIN></MICLIST>)", "", nullptr},
      {R"(<?xml version="1.0"?><CONFMICSTATUS><RoomID>5</RoomID><UIN>20002</UIN><STATUS>1</STATUS></CONFMICSTATUS>)",
       "OnConfMicStatus 20002 1", nullptr},
      {R"(<?xml version="1.0"?><KICKOUTCONF><RoomID>5</RoomID><UIN>10001</UIN><OPUIN>3</OPUIN></KICKOUTCONF>)",
       "OnKickOutConf 10001 3",
       [](RoomEventsTest& t) {
         // The uin in this document, 10001, is the user's own, so being removed from the video
         // chat also ends the plug-in's own chat state, which the loop had set to 2.
         EXPECT_EQ(t.plugin.m_VideoChatState, 0u);
         EXPECT_EQ(t.plugin.m_VideoRequestRoom, 0u);
       }},
      {R"(<?xml version="1.0"?><INVITEENTERCONF><RoomID>5</RoomID></INVITEENTERCONF>)", "OnInviteEnterConf", nullptr},
      {R"(<?xml version="1.0"?><ROOMNOTIFY><RoomID>5</RoomID><NOTIFY>hello all</NOTIFY></ROOMNOTIFY>)",
       "OnRoomNotify hello all", nullptr},
      {R"(<?xml version="1.0"?><CLOSEROOM><RoomID>8</RoomID></CLOSEROOM>)", "",
       [](RoomEventsTest& t) {
         // The loop opened room 8 just before this row. Its window must be gone and the host told
         // so; the host's list is searched, not compared whole, because closing may record other
         // calls as well.
         EXPECT_EQ(t.Room(8), nullptr);
         bool closed = false;
         for (const std::string& c : t.host.Calls()) closed = closed || c == "CloseRoom 8";
         EXPECT_TRUE(closed);
       }},
      {R"(<?xml version="1.0"?><SENDSCREENRESULT><RoomID>5</RoomID><MSGCODE>1</MSGCODE><UPURL>http://127.0.0.1/a.jpg</UPURL></SENDSCREENRESULT>)",
       "OnSendScreenResult 1 http://127.0.0.1/a.jpg", nullptr},
      {R"(<?xml version="1.0"?><RCVKEEPSYNC><RoomID>5</RoomID><TYPE>1</TYPE><ONLINENUM>42</ONLINENUM></RCVKEEPSYNC>)", "",
       [](RoomEventsTest& t) {
         // This event has no operation of its own in the call log. It shows as the stored count
         // and as a refreshed title of the user list.
         EXPECT_EQ(t.large->m_OnlineCount, 42u);
         EXPECT_TRUE(t.HasEffect("UpdateUserListTitle"));
       }},
      {R"(<?xml version="1.0"?><ROOMBLACKLIST><RoomID>5</RoomID><UIN>31</UIN></ROOMBLACKLIST>)", "",
       [](RoomEventsTest& t) { EXPECT_EQ(t.large->m_Blacklist.count(31), 1u); }},
      {R"(<?xml version="1.0"?><ROOMADDBLACKLIST><RoomID>5</RoomID><UIN>32</UIN></ROOMADDBLACKLIST>)", "",
       [](RoomEventsTest& t) { EXPECT_EQ(t.large->m_Blacklist.count(32), 1u); }},
      {R"(<?xml version="1.0"?><ROOMREEBLACKLIST><RoomID>5</RoomID><UIN>31</UIN></ROOMREEBLACKLIST>)",
       "OnRemoveBlacklist 31", [](RoomEventsTest& t) { EXPECT_EQ(t.large->m_Blacklist.count(31), 0u); }},
      {R"(<?xml version="1.0"?><TENROOMMANAGER><RoomID>6</RoomID><UIN>33</UIN><RANK>4</RANK></TENROOMMANAGER>)", "",
       [](RoomEventsTest& t) { EXPECT_EQ(t.ten->m_TenRoomManagers.count(33), 1u); }},
      {R"(<?xml version="1.0"?><ADDTENROOMUSER><RoomID>6</RoomID><UIN>20005</UIN><STATUS>0</STATUS><NAME>dan</NAME><FACE>4</FACE><RANK>1</RANK><FLAG>70000</FLAG><MONEY>8</MONEY><LEVEL>3</LEVEL><RECEIVED>99</RECEIVED><CUSTOMFACE>0</CUSTOMFACE><RICHERORDER>2</RICHERORDER></ADDTENROOMUSER>)",
       "OnAddTenRoomUser 20005 0 dan 4 1 4464 0 8 3 0 0 0 0 0 2", nullptr},
      {R"(<?xml version="1.0"?><DELETETENROOMUSER><RoomID>6</RoomID><UIN>20005</UIN></DELETETENROOMUSER>)",
       "OnDeleteTenRoomUser 20005", nullptr},
      {R"(<?xml version="1.0"?><TENROOMMIC><RoomID>6</RoomID><UIN>20006</UIN></TENROOMMIC>)", "OnTenRoomMic 20006",
       nullptr},
      {R"(<?xml version="1.0"?><TENROOMBLACKLIST><RoomID>6</RoomID><UIN>34</UIN></TENROOMBLACKLIST>)", "",
       [](RoomEventsTest& t) { EXPECT_EQ(t.ten->m_Blacklist.count(34), 1u); }},
      {R"(<?xml version="1.0"?><TENROOMOPEN><RoomID>6</RoomID><UIN>1</UIN></TENROOMOPEN>)", "OnTenRoomOpen 1", nullptr},
      {R"(<?xml version="1.0"?><TENROOMCLOSE><RoomID>6</RoomID><UIN>1</UIN></TENROOMCLOSE>)", "OnTenRoomClose 1",
       nullptr},
      {R"(<?xml version="1.0"?><UPDATETENROOMMEDIA><RoomID>6</RoomID></UPDATETENROOMMEDIA>)", "", nullptr},
      {R"(<?xml version="1.0"?><STOPTETENROOMMEDIA><RoomID>6</RoomID></STOPTETENROOMMEDIA>)", "", nullptr},
      {R"(<?xml version="1.0"?><LOGINTENROOMSUCESS><RoomID>6</RoomID></LOGINTENROOMSUCESS>)", "OnLoginTenRoomSuccess",
       [](RoomEventsTest& t) {
         // The state moves from the 2 set by the loop to 3, and the ten-person window itself also
         // notes the login.
         EXPECT_EQ(t.plugin.m_VideoChatState, 3u);
         EXPECT_TRUE(t.ten->m_LoggedIn);
       }},
      {R"(<?xml version="1.0"?><BIGROOMMANAGERCHANGE><RoomID>5</RoomID><UIN>20002</UIN><ADD>1</ADD></BIGROOMMANAGERCHANGE>)",
       "OnBigRoomManagerChange 20002 1", nullptr},
      {R"(<?xml version="1.0"?><TENROOMMANAGERCHANGE><RoomID>6</RoomID><UIN>20006</UIN><ADD>0</ADD></TENROOMMANAGERCHANGE>)",
       "OnTenRoomManagerChange 20006 0", nullptr},
      {R"(<?xml version="1.0"?><BIGROOMMIC><RoomID>5</RoomID><SIZE>3</SIZE><UIN>1</UIN><UIN>2</UIN></BIGROOMMIC>)",
       "OnBigRoomMic 1 2", nullptr},
      {R"(<?xml version="1.0"?><BIGROOMMICSTATUS><RoomID>5</RoomID><UIN>1</UIN><STATUS>1</STATUS></BIGROOMMICSTATUS>)",
       "OnBigRoomMicStatus 1 1", nullptr},
      {R"(<?xml version="1.0"?><RCVGIFT><RoomID>5</RoomID><SRCUIN>1</SRCUIN><DSTUIN>2</DSTUIN><GIFTID>3</GIFTID><AMOUNT>4</AMOUNT><MONEYREMAIN>5</MONEYREMAIN><RECEIVEDREMAIN>6</RECEIVEDREMAIN></RCVGIFT>)",
       "OnRcvGift 3 1 2 4 5 6", nullptr},
      {R"(<?xml version="1.0"?><RCVNTYMSG><RoomID>5</RoomID><NTYMSG>送礼成功</NTYMSG></RCVNTYMSG>)",
       "OnRcvNotifyMsg 送礼成功", nullptr},
      {R"(<?xml version="1.0"?><RCVSYSMSG><RoomID>5</RoomID><SYSMSG>系统消息</SYSMSG></RCVSYSMSG>)", "",
       [](RoomEventsTest& t) { EXPECT_TRUE(t.HasLine("system! 系统消息")); }},
      {R"(<?xml version="1.0"?><BIGROOMJOINCONF><RoomID>5</RoomID><UIN>1</UIN><MICINDEX>2</MICINDEX><MAXMICTIME>300</MAXMICTIME><OPUIN>3</OPUIN></BIGROOMJOINCONF>)",
       "OnBigRoomJoinConf 1 2 300 3", [](RoomEventsTest& t) { EXPECT_EQ(t.plugin.m_VideoRequestRoom, 0u); }},
      {R"(<?xml version="1.0"?><BIGROOMEXITCONF><RoomID>5</RoomID><UIN>1</UIN><OPUUIN>3</OPUUIN></BIGROOMEXITCONF>)",
       "OnBigRoomExitConf 1 3", nullptr},
      {R"(<?xml version="1.0"?><MODIFYINFO><RoomID>5</RoomID><RESULT>1</RESULT><OPER>2</OPER></MODIFYINFO>)", "", nullptr},
      {R"(<?xml version="1.0"?><KICKOUTNOTI><RoomID>5</RoomID><DSTUIN>20002</DSTUIN><SRCUIN>3</SRCUIN><ACTION>1</ACTION></KICKOUTNOTI>)",
       "OnKickOutNoti 20002 3 1", nullptr},
  };
  return rows;
}

// Every row runs in one pass over the same pair of windows. Logs and the two video chat fields are
// set afresh per row, but members, black lists and other window state carry over from row to row.
TEST_F(RoomEventsTest, EveryEventReachesItsOperationWithTheValuesRead) {
  OpenBoth();
  // Has to exist before the first document, because the ABOUTPLUGINS row opens a message box and
  // the box is read back from here after the loop.
  plat::ui::RecordingAnswerer answers;
  PostedWnd result;
  // A real window is needed because the MODIFYINFO row hands its handle to the large room, which
  // posts the result there.
  ASSERT_TRUE(result.Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), large, 9100));
  // Pins the number of rows, so that one dropped or added by mistake is noticed; a new event needs
  // this number raised with it.
  ASSERT_EQ(Table().size(), 58u);
  for (const TableRow& row : Table()) {
    SCOPED_TRACE(row.doc);
    logs.Clear();
    host.ClearCalls();
    // Both fields start away from 0. A row that expects them cleared would otherwise pass even if
    // the event did nothing.
    plugin.m_VideoRequestRoom = 5;
    plugin.m_VideoChatState = 1;
    const std::string doc = row.doc;
    // Closing needs an open room, so number 8 is opened here, after the logs were cleared and
    // before the document goes in.
    if (doc.find("<CLOSEROOM>") != std::string::npos) plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_TEN, 8);
    if (doc.find("<MODIFYINFO>") != std::string::npos) large->m_RoomChangeResultWnd = result.GetSafeHwnd();
    // These three events are checked from a running video chat: the login must turn 2 into 3, and
    // the other two must turn 2 into 0.
    if (doc.find("<LOGINTENROOMSUCESS>") != std::string::npos || doc.find("<KICKOUTCONF>") != std::string::npos ||
        doc.find("<EXITMEET>") != std::string::npos)
      plugin.m_VideoChatState = 2;
    Xml(doc);
    // Comparing the whole joined log also catches extra calls and a wrong order, not only missing
    // ones.
    EXPECT_EQ(Join(logs.calls), row.calls);
    if (row.check) row.check(*this);
  }
  // The two rows with effects outside the windows.
  QApplication::processEvents();
  // The document carries RESULT 1 and OPER 2, and the text is "2 1": the operation travels as
  // WPARAM, the result as LPARAM.
  EXPECT_EQ(Join(result.got), "2 1");
  const auto boxes = answers.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text), "Talvo插件版本版本1.6");
  // The low four bits of a message box type select its buttons; masking leaves icon and other
  // flags out of the comparison.
  EXPECT_EQ(boxes[0].type & 0xF, static_cast<UINT>(MB_OK));
  result.DestroyWindow();
}

// Element names are matched with exact case. A miss on the outer element drops the document, while
// a miss on a child only leaves that child's value at its default and the event goes on.
TEST_F(RoomEventsTest, WrongCaseNamesAreNotSeen) {
  // A wrong-case element does nothing.
  Xml(R"(<?xml version="1.0"?><Openroom><RoomID>5</RoomID><ROOMTYPE>2</ROOMTYPE></Openroom>)");
  EXPECT_EQ(host.FindPluginWindow("IMPTPCHAT", 0), nullptr);
  // A wrong-case child is absent: room 0, type 1 still read after it.
  Xml(R"(<?xml version="1.0"?><OPENROOM><roomid>5</roomid><ROOMTYPE>1</ROOMTYPE></OPENROOM>)");
  // The room number was not read, so the window is fetched through the plug-in's current room and
  // not by number.
  CIMPTPChatDlg* opened = plugin.m_pCurRoomDlg;
  ASSERT_NE(opened, nullptr);
  // The missed RoomID gives 0 and does not use up ROOMTYPE behind it, so type 1 is still found.
  EXPECT_EQ(opened->m_RoomId, 0u);
  EXPECT_EQ(opened->m_RoomType, IMPTPChat::ROOM_TYPE_TEN);
  opened->SendMessage(WM_CLOSE, 0, 0);
  // JOINMEET without its room still sets the video chat state.
  plugin.m_VideoChatState = 0;
  // No room number is read here, so no window can be meant, yet the plug-in's own state still
  // moves from 0 to 2.
  Xml(R"(<?xml version="1.0"?><JOINMEET><roomid>5</roomid><RESULT>1</RESULT></JOINMEET>)");
  EXPECT_EQ(plugin.m_VideoChatState, 2u);
}

// Children are looked up going forward from the last one found. Once RoomID is taken, a ROOMTYPE
// in front of it is out of reach and reads as 0.
TEST_F(RoomEventsTest, ChildrenOrderSignedFormsAndTexts) {
  // ROOMTYPE before RoomID is not seen: the room opens as type 0.
  Xml(R"(<?xml version="1.0"?><OPENROOM><ROOMTYPE>2</ROOMTYPE><RoomID>9</RoomID></OPENROOM>)");
  CIMPTPChatDlg* typeless = Room(9);
  ASSERT_NE(typeless, nullptr);
  EXPECT_EQ(typeless->m_RoomType, 0);
  typeless->SendMessage(WM_CLOSE, 0, 0);

  // As an unsigned 32-bit number this is 2147483649. The documents below write the same number as
  // -2147483647, and both spellings have to lead to one window.
  RecordingRoom* big = OpenRecording(static_cast<DWORD>(-2147483647), IMPTPChat::ROOM_TYPE_LARGE);
  (void)big;
  logs.Clear();
  // The room number in its signed form reaches the window of that number.
  Xml(R"(<?xml version="1.0"?><AVSERVERCONNECT><ROOMID>-2147483647</ROOMID><IP>x</IP><NAME>n1</NAME></AVSERVERCONNECT>)");
  // The name is put together from three literals because a raw string would keep \xC4 as four
  // characters. Its four high bytes must pass through unchanged, while the entities before them
  // are decoded to "<b> & ".
  Xml(R"(<?xml version="1.0"?><ROOMLIST><RoomID>-2147483647</RoomID><UIN>-1</UIN><STATUS>abc</STATUS><NAME>&lt;b&gt; &amp; )"
      "\xC4\xE3\xBA\xC3"
      R"(</NAME><FACE>1</FACE><RANK>0</RANK><FLAG>0</FLAG><MODE>0</MODE><MONEY>0</MONEY><LEVEL>0</LEVEL><RECEIVED>0</RECEIVED><MICINFO>0</MICINFO><ISVIP>0</ISVIP><CUSTOMFACE>0</CUSTOMFACE><RICHERORDER>0</RICHERORDER></ROOMLIST>)");
  // Asserted before indexing, since a document that missed the window would leave fewer entries
  // than are read below.
  ASSERT_EQ(logs.calls.size(), 2u);
  EXPECT_EQ(logs.calls[0], "OnAVServerConnect n1");
  // UIN -1 wraps to 4294967295 and the STATUS "abc", having no digits, reads as 0. Neither stops
  // the rest of the children from being read.
  EXPECT_EQ(logs.calls[1], "OnRoomList 4294967295 0 <b> & \xC4\xE3\xBA\xC3 1 0 0 0 0 0 0 0 0 0 0 0");
}

// Borders of single events: which codes are passed on, how a count that disagrees with its list is
// handled, and what repeated or incomplete documents change.
TEST_F(RoomEventsTest, EdgeCasesOfTheDispatcher) {
  OpenBoth();
  // Codes 4103 and 4107 reach OnRoomMsg and the three between them do not. Text of type 1 arrives
  // without a flash, types 0 and 9 with one. For BIGROOMMIC, reading ends at SIZE or at the last
  // UIN, whichever comes first: 3 with two entries gives both, 0 gives none, and 2147483647 with
  // one gives just that one.
  struct Case {
    const char* doc;
    const char* calls;
  } cases[] = {
      {R"(<ROOMMSG><RoomID>5</RoomID><RESULT>4103</RESULT></ROOMMSG>)", "OnRoomMsg 4103"},
      {R"(<ROOMMSG><RoomID>5</RoomID><RESULT>4104</RESULT></ROOMMSG>)", ""},
      {R"(<ROOMMSG><RoomID>5</RoomID><RESULT>4105</RESULT></ROOMMSG>)", ""},
      {R"(<ROOMMSG><RoomID>5</RoomID><RESULT>4106</RESULT></ROOMMSG>)", ""},
      {R"(<ROOMMSG><RoomID>5</RoomID><RESULT>4107</RESULT></ROOMMSG>)", "OnRoomMsg 4107"},
      {R"(<RCVTXT><RoomID>5</RoomID><TYPE>1</TYPE><SRC>1</SRC><DES>0</DES><PUBLIC>0</PUBLIC><MSGTIME>0</MSGTIME><MSG>x</MSG></RCVTXT>)",
       "OnRcvText x 1 1 0 0 0 "},
      {R"(<RCVTXT><RoomID>5</RoomID><TYPE>9</TYPE><SRC>1</SRC><DES>0</DES><PUBLIC>0</PUBLIC><MSGTIME>0</MSGTIME><MSG>x</MSG></RCVTXT>)",
       "OnRcvText x 1 9 0 0 0 ; FlashOnce"},
      {R"(<BIGROOMMIC><RoomID>5</RoomID><SIZE>3</SIZE><UIN>11</UIN><UIN>12</UIN></BIGROOMMIC>)", "OnBigRoomMic 11 12"},
      {R"(<BIGROOMMIC><RoomID>5</RoomID><SIZE>0</SIZE><UIN>11</UIN><UIN>12</UIN></BIGROOMMIC>)", "OnBigRoomMic"},
      {R"(<BIGROOMMIC><RoomID>5</RoomID><SIZE>2147483647</SIZE><UIN>11</UIN></BIGROOMMIC>)", "OnBigRoomMic 11"},
      {R"(<EXITMEET><RoomID>5</RoomID><RESULT>0</RESULT></EXITMEET>)", ""},
      {R"(<MICLIST><RoomID>5</RoomID><UIN>1</UIN></MICLIST>)", ""},
      {R"(<CONFUSER/>)", ""},
      {R"(<WINPRIZE><FID>5</FID><SRCUIN>abc</SRCUIN><DESTUIN>-1</DESTUIN></WINPRIZE>)", "OnWinPrize 0 4294967295 0 0"},
  };
  for (const Case& c : cases) {
    logs.Clear();
    // A running chat in room 5 is the starting point of each case, so any unwanted change to
    // either field shows.
    plugin.m_VideoChatState = 2;
    plugin.m_VideoRequestRoom = 5;
    Xml(c.doc);
    EXPECT_EQ(Join(logs.calls), c.calls) << c.doc;
    // Only the video-chat rows touch the plug-in's state.
    if (std::string(c.doc).find("EXITMEET") != std::string::npos) {
      // An EXITMEET with RESULT 0 makes no call and keeps state 2, yet it still clears the
      // requested room. With RESULT 1, as in the table, the state drops to 0 as well.
      EXPECT_EQ(plugin.m_VideoRequestRoom, 0u);
    } else {
      EXPECT_EQ(plugin.m_VideoRequestRoom, 5u) << c.doc;
    }
    EXPECT_EQ(plugin.m_VideoChatState, 2u) << c.doc;
  }

  // The gift float time is the second child whatever its name; 1 without one.
  Xml(R"(<GIFTFLOATTIME><RMID>5</RMID><SECONDS>30</SECONDS></GIFTFLOATTIME>)");
  EXPECT_EQ(large->m_GiftFloatTime, 30);
  Xml(R"(<GIFTFLOATTIME><RMID>5</RMID></GIFTFLOATTIME>)");
  // The value was 30 a moment ago, so 1 shows that a missing child sets the default and does not
  // leave the old time standing.
  EXPECT_EQ(large->m_GiftFloatTime, 1);

  // The same online count a second time changes nothing.
  logs.Clear();
  // The first 17 differs from the count held so far and refreshes the title; the second equals it
  // and must add no further effect.
  Xml(R"(<RCVKEEPSYNC><RoomID>5</RoomID><TYPE>0</TYPE><ONLINENUM>17</ONLINENUM></RCVKEEPSYNC>)");
  Xml(R"(<RCVKEEPSYNC><RoomID>5</RoomID><TYPE>0</TYPE><ONLINENUM>17</ONLINENUM></RCVKEEPSYNC>)");
  EXPECT_EQ(Join(logs.effects), "UpdateUserListTitle");

  // An open room only comes to the front.
  plugin.m_pCurRoomDlg = ten;
  Xml(R"(<OPENROOM><RoomID>5</RoomID><ROOMTYPE>2</ROOMTYPE></OPENROOM>)");
  EXPECT_EQ(Room(5), large);
  EXPECT_EQ(plugin.m_pCurRoomDlg, ten);
  // Still two windows: the request for room 5 neither opened a second one nor replaced the first.
  EXPECT_EQ(IMBase::GetPluginWindowList().size(), 2u);
}

// No room is open here at all. It separates events that change the plug-in's state by themselves
// from those that need a window of that number to do so.
TEST_F(RoomEventsTest, VideoChatStateWithoutAWindow) {
  plugin.m_VideoChatState = 0;
  plugin.m_VideoRequestRoom = 44;
  Xml(R"(<JOINMEET><RoomID>44</RoomID><RESULT>1</RESULT></JOINMEET>)");
  EXPECT_EQ(plugin.m_VideoChatState, 2u);
  EXPECT_EQ(plugin.m_VideoRequestRoom, 0u);
  plugin.m_VideoChatState = 0;
  Xml(R"(<LOGINTENROOMSUCESS><RoomID>44</RoomID></LOGINTENROOMSUCESS>)");
  // Unlike JOINMEET, the ten-room login has no effect without its window; with one, and from state
  // 2, it leads to 3.
  EXPECT_EQ(plugin.m_VideoChatState, 0u);
  plugin.m_VideoChatState = 2;
  Xml(R"(<KICKOUTCONF><RoomID>44</RoomID><UIN>10001</UIN></KICKOUTCONF>)");
  // The uin is the user's own, and the chat state ends even though room 44 has no window.
  EXPECT_EQ(plugin.m_VideoChatState, 0u);
  plugin.m_VideoRequestRoom = 44;
  Xml(R"(<BIGROOMJOINCONF><RoomID>44</RoomID><UIN>1</UIN></BIGROOMJOINCONF>)");
  // The request was set to 44 again above, so the 0 comes from this event and is not left over
  // from JOINMEET.
  EXPECT_EQ(plugin.m_VideoRequestRoom, 0u);
}

// Malformed, unknown and extremely deep documents. The first group must leave the call log empty;
// the last document is valid and must still be delivered.
TEST_F(RoomEventsTest, BadInputDoesNothing) {
  OpenBoth();
  std::string nested;
  // The loop adds "<A>" until 524280 bytes are reached, which is 174760 nested elements. That
  // depth would exhaust the stack of a reader that recurses once per level.
  nested.reserve(1 << 20);
  while (nested.size() < (1u << 20) / 2 - 8) nested += "<A>";
  std::string deep = "<ROOMLIST><RoomID>5</RoomID>" + nested;
  std::string deepClosed = "<ROOMLIST><RoomID>5</RoomID><UIN>" + nested;
  // Adds one "</A>" for each three-byte "<A>", so the nesting closes exactly and the document
  // grows to about 1.2 million bytes.
  for (size_t i = 0; i + 3 <= nested.size(); i += 3) deepClosed += "</A>";
  deepClosed += "</UIN></ROOMLIST>";
  // The last entry opens all its levels and closes none, so depth and an unexpected end are met
  // together.
  const std::string docs[] = {"", "<", "<ROOMLIST><RoomID>5</RoomID>", "<UNKNOWN><RoomID>5</RoomID></UNKNOWN>",
                              "text only", "<?xml version=\"1.0\"?>", deep};
  for (const std::string& doc : docs) {
    logs.Clear();
    Xml(doc);
    // Only the first 60 characters go into a failure message, as one of these documents is half a
    // megabyte long.
    EXPECT_TRUE(logs.calls.empty()) << doc.substr(0, 60);
  }
  // A null text has to be accepted; returning from the call is the whole check.
  plugin.OnRcvXMLMessage(nullptr);
  // Well-formed but a megabyte deep: read without harm.
  logs.Clear();
  Xml(deepClosed);
  // The UIN holds elements in place of a number, and the event still reaches its operation exactly
  // once.
  EXPECT_EQ(logs.calls.size(), 1u);
}

// ---- room events in the window ----

std::string MemberDoc(const char* element, DWORD room, DWORD uin, const char* name, WORD rank, BYTE mode,
                      BYTE level, WORD face = 1, DWORD status = 0, BYTE rich = 0) {
  // The element name goes in twice, to open and to close. The name is inserted as it stands, so it
  // must not contain markup characters. MONEY 50, RECEIVED 60 and FLAG 0 are fixed here, and later
  // checks compare against them.
  return Str("<%s><RoomID>%u</RoomID><UIN>%u</UIN><STATUS>%u</STATUS><NAME>%s</NAME><FACE>%u</FACE><RANK>%u</RANK>"
             "<FLAG>0</FLAG><MODE>%u</MODE><MONEY>50</MONEY><LEVEL>%u</LEVEL><RECEIVED>60</RECEIVED>"
             "<MICINFO>0</MICINFO><ISVIP>0</ISVIP><CUSTOMFACE>0</CUSTOMFACE><RICHERORDER>%u</RICHERORDER></%s>",
             element, room, uin, status, name, face, rank, mode, level, rich, element);
}

// The first listing of a uin creates the record, and a repeat updates only part of it. The test
// also fixes which lists a member's row appears in.
TEST_F(RoomEventsTest, RoomListKeepsAListedMembersNameAndFace) {
  OpenBoth();
  Xml(MemberDoc("ROOMLIST", 5, 20002, "amy", 0, 0, 1, 3));
  // Rank 4 puts him among the managers, and in the large room he keeps a row in the user list too.
  // Mode 2 is what leads to the microphone effect checked below.
  Xml(MemberDoc("ROOMLIST", 5, 20003, "boss", 4, 2, 0, 3));
  IMPTPChat::CChatUserInfoEx* amy = large->FindMember(20002);
  ASSERT_NE(amy, nullptr);
  EXPECT_EQ(large->m_UserListRows.count(20002), 1u);
  EXPECT_EQ(large->m_ManagerListRows.count(20003), 1u);
  EXPECT_EQ(large->m_UserListRows.count(20003), 1u);
  EXPECT_TRUE(HasEffect("SetMemberMicState 20003 2 1 0 0"));
  EXPECT_EQ(large->m_OnlineCount, 2u);
  // Listed again with other values: rank, level and income change only.
  Xml(Str("<ROOMLIST><RoomID>5</RoomID><UIN>20002</UIN><STATUS>0</STATUS><NAME>other</NAME><FACE>9</FACE><RANK>2</RANK>"
          "<FLAG>4</FLAG><MODE>0</MODE><MONEY>1</MONEY><LEVEL>3</LEVEL><RECEIVED>88</RECEIVED></ROOMLIST>"));
  // Looked up again and not reused, so that the test does not depend on the record staying at the
  // same address.
  amy = large->FindMember(20002);
  ASSERT_NE(amy, nullptr);
  EXPECT_EQ(std::string(amy->m_Name.GetString()), "amy");
  EXPECT_EQ(amy->m_Face, 3);
  // The second document said FLAG 4 and MONEY 1. The record keeps 0 and 50 from the first listing,
  // while rank, level and RECEIVED take the new values.
  EXPECT_EQ(amy->m_Flag, 0);
  EXPECT_EQ(amy->m_Money, 50u);
  EXPECT_EQ(amy->m_Rank, 2);
  EXPECT_EQ(amy->m_Level, 3);
  EXPECT_EQ(amy->m_Received, 88u);
}

// Follows one visitor in and out, checking the member record, the row sets and the visible list at
// each stage, since all three have to agree.
TEST_F(RoomEventsTest, VisitorsComeAndGoWithTheirLines) {
  OpenBoth();
  // The last arguments are level 2, face 1, status 0 and order 5. The 2 and the 5 come back at the
  // end of the flagged line.
  Xml(MemberDoc("VISITORENTERROOM", 5, 20004, "cat", 0, 0, 2, 1, 0, 5));
  EXPECT_TRUE(HasLine("system 游客cat(20004)进入此Xolva，欢迎房间外人士来参观"));
  EXPECT_TRUE(HasLine("flagged cat(20004)进入房间 2 5"));
  EXPECT_EQ(large->m_UserListRows.count(20004), 1u);
  // The member list shows him.
  ASSERT_NE(large->UserListPane(), nullptr);
  // The pane answers with a position, so 0 is a hit and a negative number means not found.
  EXPECT_GE(large->UserListPane()->FindMember(20004), 0);
  // The own entry has no lines.
  logs.Clear();
  // The own uin goes through the same event, but the user is not told about his own arrival.
  Xml(MemberDoc("VISITORENTERROOM", 5, kMe, "me", 0, 0, 2));
  EXPECT_TRUE(logs.lines.empty());
  logs.Clear();
  Xml("<VISITOROUTROOM><RoomID>5</RoomID><UIN>20004</UIN></VISITOROUTROOM>");
  // The joined comparison proves that leaving writes this single line and no flagged one, unlike
  // entering.
  EXPECT_EQ(Join(logs.lines), "system 游客cat(20004)离开了此房间");
  EXPECT_TRUE(HasEffect("RemoveMemberMedia 20004"));
  EXPECT_TRUE(HasEffect("ChatPaneRemoveTarget 20004 cat"));
  // The departure line uses the name, so it has to be built before the record is removed.
  EXPECT_EQ(large->FindMember(20004), nullptr);
  EXPECT_EQ(large->m_UserListRows.count(20004), 0u);
  EXPECT_LT(large->UserListPane()->FindMember(20004), 0);
  // A ten-person room: a manager visitor goes to the manager list only.
  Xml(MemberDoc("VISITORENTERROOM", 6, 20007, "mgr", 4, 0, 0));
  // Here the two room types differ: a listed manager in the large room has a row in both sets.
  EXPECT_EQ(ten->m_ManagerListRows.count(20007), 1u);
  EXPECT_EQ(ten->m_UserListRows.count(20007), 0u);
}

// Entering a ten-person room also sets up the connection between users, so a repeated entry must
// not start over with a new record.
TEST_F(RoomEventsTest, TenRoomUsersKeepTheirFirstRecordAndAreConnected) {
  OpenBoth();
  Xml("<LOGINTENROOMSUCESS><RoomID>6</RoomID></LOGINTENROOMSUCESS>");
  // Login alone puts the user's own microphone state to 2, before any entry for uin 10001 has
  // arrived.
  EXPECT_TRUE(HasEffect("SetMemberMicState 10001 2 1 0 0"));
  logs.Clear();
  const char* first = "<ADDTENROOMUSER><RoomID>6</RoomID><UIN>20005</UIN><STATUS>0</STATUS><NAME>dan</NAME><FACE>4</FACE>"
                      "<RANK>1</RANK><FLAG>0</FLAG><MONEY>8</MONEY><LEVEL>3</LEVEL><RECEIVED>9</RECEIVED>"
                      "<CUSTOMFACE>0</CUSTOMFACE><RICHERORDER>0</RICHERORDER></ADDTENROOMUSER>";
  Xml(first);
  IMPTPChat::CChatUserInfoEx* dan = ten->FindMember(20005);
  ASSERT_NE(dan, nullptr);
  // The document has no MODE, so 2 is given by the room on entry. Its RECEIVED of 9 is not taken
  // over either, and the record shows 0.
  EXPECT_EQ(dan->m_Mode, 2);
  EXPECT_EQ(dan->m_Received, 0u);
  EXPECT_TRUE(HasEffect("ConnectPeer 20005 1"));
  EXPECT_TRUE(HasEffect("SetMemberMicState 20005 2 1 0 0"));
  EXPECT_TRUE(HasLine("system [dan(20005)]进入此房间,大家鼓掌欢迎"));
  Xml("<ADDTENROOMUSER><RoomID>6</RoomID><UIN>20005</UIN><STATUS>0</STATUS><NAME>again</NAME><FACE>9</FACE></ADDTENROOMUSER>");
  // The same address as before means that the record was kept and not replaced; the name "again"
  // in the second document is ignored.
  EXPECT_EQ(ten->FindMember(20005), dan);
  EXPECT_EQ(std::string(dan->m_Name.GetString()), "dan");
  logs.Clear();
  Xml("<ADDTENROOMUSER><RoomID>6</RoomID><UIN>10001</UIN><NAME>me</NAME></ADDTENROOMUSER>");
  EXPECT_EQ(Join(logs.lines), "system 你进入了此十人视频Xolva,请遵守本房间的秩序");
  // The user is greeted in the second person and no connection is made to himself.
  EXPECT_FALSE(HasEffect("ConnectPeer 10001 1"));
  logs.Clear();
  Xml("<DELETETENROOMUSER><RoomID>6</RoomID><UIN>20005</UIN></DELETETENROOMUSER>");
  EXPECT_EQ(Join(logs.lines), "system [dan(20005)]离开了");
  EXPECT_EQ(ten->FindMember(20005), nullptr);
}

// The line about a kicked member depends on two things: the reader's own rank decides whether the
// operator is named, and the action decides the wording.
TEST_F(RoomEventsTest, KickOutNamesTheOperatorOnlyToManagers) {
  OpenBoth();
  Xml(MemberDoc("ROOMLIST", 5, 20002, "amy", 0, 0, 0));
  Xml(MemberDoc("ROOMLIST", 5, 20003, "op", 4, 0, 0));
  Xml(MemberDoc("ROOMLIST", 5, kMe, "me", 1, 0, 0));
  // With rank 1 the operator is left out, with 3 and 4 he is named. Actions 0, 1 and 3 have their
  // own wording; action 7 has none, so the sentence stands without a verb.
  struct Case {
    WORD myRank;
    int action;
    const char* line;
  } cases[] = {
      {1, 0, "system! 用户amy(20002)被踢出了本房间!"},
      {3, 0, "system! 用户amy(20002)被op(20003)踢出了本房间!"},
      {4, 1, "system! 用户amy(20002)被op(20003)挤出了本房间!"},
      {1, 3, "system! 试听用户amy(20002)被请出了本房间!"},
      {4, 7, "system! 用户amy(20002)被op(20003)了本房间!"},
  };
  for (const Case& c : cases) {
    // Each case removes amy from the room, so she has to be listed again before the next one.
    Xml(MemberDoc("ROOMLIST", 5, 20002, "amy", 0, 0, 0));
    // The rank is set directly because only its effect on the line matters here. The own entry was
    // listed above and is not the one kicked, so the lookup finds it.
    large->FindMember(kMe)->m_Rank = c.myRank;
    logs.Clear();
    Xml(Str("<KICKOUTNOTI><RoomID>5</RoomID><DSTUIN>20002</DSTUIN><SRCUIN>20003</SRCUIN><ACTION>%d</ACTION></KICKOUTNOTI>",
            c.action));
    EXPECT_EQ(Join(logs.lines), c.line);
    EXPECT_EQ(large->FindMember(20002), nullptr);
  }
  // Unknown uins are named by number.
  logs.Clear();
  Xml("<KICKOUTNOTI><RoomID>5</RoomID><DSTUIN>777</DSTUIN><SRCUIN>888</SRCUIN><ACTION>0</ACTION></KICKOUTNOTI>");
  // The own rank is still 4 from the last case, which is why the operator appears. Without a
  // record, the uin also takes the place of the name: 777(777).
  EXPECT_EQ(Join(logs.lines), "system! 用户777(777)被888(888)踢出了本房间!");
}

// A change of manager touches the member's rank, the set of managers and the rows of both lists,
// and these have to move together.
TEST_F(RoomEventsTest, ManagersChangeRankAndRows) {
  OpenBoth();
  Xml(MemberDoc("ROOMLIST", 5, 20002, "amy", 0, 0, 0));
  Xml("<BIGROOMMANAGERCHANGE><RoomID>5</RoomID><UIN>20002</UIN><ADD>1</ADD></BIGROOMMANAGERCHANGE>");
  EXPECT_EQ(large->FindMember(20002)->m_Rank, IMPTPChat::RANK_MANAGER);
  EXPECT_EQ(large->m_Managers.count(20002), 1u);
  EXPECT_EQ(large->m_ManagerListRows.count(20002), 1u);
  // Promotion moves the row out of the user list, whereas a member already listed as manager in
  // the large room has a row in both.
  EXPECT_EQ(large->m_UserListRows.count(20002), 0u);
  Xml("<BIGROOMMANAGERCHANGE><RoomID>5</RoomID><UIN>20002</UIN><ADD>0</ADD></BIGROOMMANAGERCHANGE>");
  // Removal sets rank 1 and does not restore the 0 he was listed with.
  EXPECT_EQ(large->FindMember(20002)->m_Rank, 1);
  EXPECT_EQ(large->m_Managers.count(20002), 0u);
  EXPECT_EQ(large->m_ManagerListRows.count(20002), 0u);
  // The owner keeps his rank.
  Xml(MemberDoc("ROOMLIST", 6, 20009, "own", 8, 0, 0));
  Xml("<TENROOMMANAGERCHANGE><RoomID>6</RoomID><UIN>20009</UIN><ADD>0</ADD></TENROOMMANAGERCHANGE>");
  // He was listed with rank 8, the owner's, and taking manager rights away does not lower it. His
  // slot is refreshed all the same.
  EXPECT_EQ(ten->FindMember(20009)->m_Rank, IMPTPChat::RANK_OWNER);
  EXPECT_TRUE(HasEffect("RefreshSlotUser 20009"));
  // Black list: one uin out, then all.
  Xml("<ROOMBLACKLIST><RoomID>5</RoomID><UIN>1</UIN></ROOMBLACKLIST>");
  Xml("<ROOMBLACKLIST><RoomID>5</RoomID><UIN>2</UIN></ROOMBLACKLIST>");
  Xml("<ROOMREEBLACKLIST><RoomID>5</RoomID><UIN>1</UIN></ROOMREEBLACKLIST>");
  EXPECT_EQ(large->m_Blacklist, std::set<DWORD>({2}));
  // Uin 0 stands for the whole list here, so uin 2 goes as well although it was not named.
  Xml("<ROOMREEBLACKLIST><RoomID>5</RoomID><UIN>0</UIN></ROOMREEBLACKLIST>");
  EXPECT_TRUE(large->m_Blacklist.empty());
}

// Long names are shortened in the window title only. Fifty bytes are shown in full and sixty are
// cut to the first twenty plus dots.
TEST_F(RoomEventsTest, RoomInfoTitles) {
  OpenBoth();
  const std::string fifty(50, 'n');
  const std::string sixty = "ABCDEFGHIJKLMNOPQRST" + std::string(40, 'x');
  std::string chinese = "a";
  for (int i = 0; i < 30; ++i) chinese += "房";
  // One letter and thirty characters of two bytes each make 61. The odd start matters: it puts the
  // twentieth byte in the middle of a character, and the assertion stops the test if the text
  // encoding is not the two-byte one this relies on.
  ASSERT_EQ(chinese.size(), 61u);
  struct Case {
    std::string name;
    std::string title;
  } cases[] = {
      {fifty, fifty + "(房间号:5)"},
      {sixty, "ABCDEFGHIJKLMNOPQRST...(房间号:5)"},
      {chinese, "a房房房房房房房房房...(房间号:5)"},
  };
  for (const Case& c : cases) {
    logs.Clear();
    Xml("<ROOMINFO><RoomID>5</RoomID><NAME>" + c.name +
        "</NAME><DESCRIPT>hello</DESCRIPT><ROOMSIZE>300</ROOMSIZE><MAXCONFUSER>2</MAXCONFUSER><AUTOMIC>1</AUTOMIC></ROOMINFO>");
    CString text;
    large->GetWindowText(text);
    EXPECT_EQ(std::string(text.GetString()), c.title);
    // The stored name stays complete; only the title is shortened.
    EXPECT_EQ(std::string(large->m_RoomName.GetString()), c.name);
    EXPECT_TRUE(HasEffect("SetBannerText hello"));
  }
  EXPECT_EQ(large->m_RoomSize, 300);
  EXPECT_EQ(large->m_MaxConfUser, 2);
  EXPECT_TRUE(large->m_AutoMic);
  CString button;
  // With AUTOMIC 1 the button offers to pause, so its caption names the next action and not the
  // present state.
  large->GetDlgItem(2038)->GetWindowText(button);
  EXPECT_EQ(std::string(button.GetString()), "暂停自动排麦");
}

// The size line quotes the old and the new value, so the events build on each other: 0 to 100,
// then 100 to 200.
TEST_F(RoomEventsTest, RoomSizeAndTypeChanges) {
  OpenBoth();
  Xml("<CHANGEROOMSIZE><RoomID>5</RoomID><ROOMTYPE>2</ROOMTYPE><ROOMSIZE>100</ROOMSIZE></CHANGEROOMSIZE>");
  EXPECT_EQ(Join(logs.lines), "system! 注意,本房间的最大容量由原来的0人更改为现在的100人!祝大家在本房间有个愉快的一天!");
  logs.Clear();
  Xml("<CHANGEROOMSIZE><RoomID>5</RoomID><ROOMTYPE>1</ROOMTYPE><ROOMSIZE>200</ROOMSIZE></CHANGEROOMSIZE>");
  // Type 1 differs from the large room's type 2, which adds the request to reopen the room. The
  // first document named the type the room already had and got no such line.
  EXPECT_EQ(Join(logs.lines),
            "system! 注意,本房间的最大容量由原来的100人更改为现在的200人!祝大家在本房间有个愉快的一天!; "
            "system! 请注意,由于本房间的类型发生了改变,为了请使用正常,请关闭此房间,重新打开,谢谢!");
  EXPECT_EQ(large->m_RoomSize, 200);
  logs.Clear();
  // The own uin is shown as "you", while 42, who has no record, is shown by his number.
  Xml("<TENROOMOPEN><RoomID>6</RoomID><UIN>10001</UIN></TENROOMOPEN>");
  Xml("<TENROOMCLOSE><RoomID>6</RoomID><UIN>42</UIN></TENROOMCLOSE>");
  Xml("<ROOMNOTIFY><RoomID>6</RoomID><NOTIFY>note</NOTIFY></ROOMNOTIFY>");
  Xml("<LOGONROOMMSG><RoomID>6</RoomID><RESULT>1295</RESULT></LOGONROOMMSG>");
  Xml("<LOGONROOMMSG><RoomID>6</RoomID><RESULT>1296</RESULT></LOGONROOMMSG>");
  Xml("<AVSERVERCONNECT><ROOMID>6</ROOMID><IP>x</IP><NAME></NAME></AVSERVERCONNECT>");
  Xml("<AVSERVERCONNECT><ROOMID>6</ROOMID><IP>x</IP><NAME>网通</NAME></AVSERVERCONNECT>");
  // Seven documents give five lines: the two logon codes produce one line between them, and a
  // server with an empty name produces none.
  EXPECT_EQ(Join(logs.lines), "system! 房间被你打开了!; system! 房间被42关闭了!; system! note; notice 收到房间信息; notice 连接到网通");
}

// Each code is sent to both rooms, because some texts speak of the public screen in the large room
// and of the video chat in the ten-person room.
TEST_F(RoomEventsTest, ResultCodesRowByRowForBothRoomTypes) {
  OpenBoth();
  // An empty text means that no line may appear, as for 4117 in the large room, where only the
  // effect is expected. A null effect is simply not checked, so it does not claim that there was
  // none.
  struct Case {
    WORD code;
    const char* large;
    const char* ten;
    const char* effect;  // in the large room
  } cases[] = {
      {1, "黑名单操作成功", "黑名单操作成功", nullptr},
      {4096, "您没有权限", "您没有权限", nullptr},
      {4097, "此房间不是视频房间，升级后才可以使用视频功能", "视聊房间已满员", nullptr},
      {4098, "你不在公屏中", "你不在视聊中", nullptr},
      {4099, "你已在公屏中", "你已在视聊中", nullptr},
      {4100, "你已有麦克", "你已有麦克", nullptr},
      {4101, "你没有麦克", "你没有麦克", nullptr},
      {4102, "没有多余麦克", "没有多余麦克", "SetMicState 0 -1"},
      {4103, "视聊房间是关闭的", "视聊房间是关闭的", nullptr},
      {4107, "此用户已是成员", "此用户已是成员", nullptr},
      {4108, "此用户不是成员", "此用户不是成员", nullptr},
      {4109, "房间已经是打开的", "房间已经是打开的", nullptr},
      {4110, "房间已经是关闭的", "房间已经是关闭的", nullptr},
      {4111, "房间已经是冻结的", "房间已经是冻结的", nullptr},
      {4112, "房间已经是非冻结的", "房间已经是非冻结的", nullptr},
      {4113, "你不是在线，无法进行本操作", "你不是在线，无法进行本操作", nullptr},
      {4114, "房间已经是打开着", "房间已经是打开着", nullptr},
      {4115, "房间已经是关闭着", "房间已经是关闭着", nullptr},
      {4117, "", "你已在麦序中!", "SetMicState 1 -1"},
      {4118, "麦序已满!", "麦序已满!", nullptr},
      {4352, "对方不在公屏", "对方不在视聊", nullptr},
      {4353, "对方已在公屏", "对方已在视聊", nullptr},
      {4354, "对方已有麦克", "对方已有麦克", nullptr},
      {4355, "对方没有麦克", "对方没有麦克", nullptr},
      {4356, "对方已是成员", "对方已是成员", nullptr},
      {4357, "对方不是成员", "对方不是成员", nullptr},
      {4358, "对方已是管理员", "对方已是管理员", nullptr},
      {4359, "对方不是管理员", "对方不是管理员", nullptr},
      {4361, "对方已在黑名单", "对方已在黑名单", nullptr},
      {4362, "对方不在黑名单列表中", "对方不在黑名单列表中", nullptr},
      {4363, "对方不在麦序中!", "对方不在麦序中!", nullptr},
      {4365, "对方不在房间", "对方不在房间", nullptr},
      {4608, "超过成员个数限制，无法添加成员", "超过成员个数限制，无法添加成员", nullptr},
      {4609, "超过管理员个数限制，无法再加管理员", "超过管理员个数限制，无法再加管理员", nullptr},
      {4610, "超过当天重要消息最大条数限制", "超过当天重要消息最大条数限制", nullptr},
      {4611, "超过当天发送图片最大条数限制", "超过当天发送图片最大条数限制", "ChatPaneClearInput"},
      {4612, "黑名单数量超过最大数", "黑名单数量超过最大数", nullptr},
      {4116, "网络延时,操作错误", "网络延时,操作错误", nullptr},
      {4360, "网络延时,操作错误", "网络延时,操作错误", nullptr},
  };
  for (const Case& c : cases) {
    for (DWORD room : {5u, 6u}) {
      logs.Clear();
      Xml(Str("<ROOMMSG><RoomID>%u</RoomID><RESULT>%u</RESULT></ROOMMSG>", room, c.code));
      // Room 5 takes the large column, room 6 the other one.
      const std::string text = room == 5 ? c.large : c.ten;
      EXPECT_EQ(Join(logs.lines), text.empty() ? "" : "notice " + text) << c.code << " in " << room;
      if (c.effect != nullptr && room == 5) {
        EXPECT_TRUE(HasEffect(c.effect)) << c.code;
      }
    }
  }
  // The 4102 bar step in both types, 4117's queue step only in the large room.
  logs.Clear();
  Xml("<ROOMMSG><RoomID>6</RoomID><RESULT>4102</RESULT></ROOMMSG>");
  // The exact comparison shows that this is the only effect in the ten-person room, where
  // SetMicState is not called.
  EXPECT_EQ(Join(logs.effects), "EndVideoBarRequest 1 235");
  logs.Clear();
  Xml("<ROOMMSG><RoomID>6</RoomID><RESULT>4117</RESULT></ROOMMSG>");
  EXPECT_TRUE(logs.effects.empty());
  // With video seats a full room says so.
  large->m_MaxConfUser = 2;
  logs.Clear();
  Xml("<ROOMMSG><RoomID>5</RoomID><RESULT>4097</RESULT></ROOMMSG>");
  EXPECT_EQ(Join(logs.lines), "notice 公屏已满");
  // The password answers, reached through the window itself.
  logs.Clear();
  // The dispatcher does not pass 4104 on to OnRoomMsg, so the window is called directly here. It
  // must end the pending request before asking for the password, and write no line.
  large->OnRoomMsg(4104);
  EXPECT_EQ(Join(logs.effects), "EndVideoBarRequest 2 283; AskPasswordAndJoin");
  EXPECT_TRUE(logs.lines.empty());
}

// Code 1542 resets the whole room. The order matters, because the line must go out when the old
// members are already gone.
TEST_F(RoomEventsTest, LostConnectionEmptiesTheRoomBeforeItsLine) {
  OpenBoth();
  Xml(MemberDoc("ROOMLIST", 5, 20002, "amy", 4, 0, 0));
  Xml(MemberDoc("ROOMLIST", 5, 20003, "bob", 0, 0, 0));
  // Video members, state, size and the plug-in's state are all given values other than their reset
  // values, so each later check proves a real change.
  large->m_ConfMembers.insert(20002);
  large->m_ConfState = 2;
  large->m_RoomSize = 100;
  plugin.m_VideoChatState = 3;
  logs.Clear();
  Xml("<ROOMMSG><RoomID>5</RoomID><RESULT>1542</RESULT></ROOMMSG>");
  // The window was already empty when its line went out.
  ASSERT_EQ(logs.membersAtLine.size(), 1u);
  EXPECT_EQ(logs.membersAtLine[0], 0u);
  EXPECT_TRUE(large->m_UserListRows.empty());
  EXPECT_TRUE(large->m_ManagerListRows.empty());
  EXPECT_EQ(Join(logs.lines), "notice 你与此Xolva失去联系,正在试图连接中...");
  ASSERT_FALSE(logs.effects.empty());
  // The reset has to come first; the other effects are only required to have happened.
  EXPECT_EQ(logs.effects.front(), "ResetRoomState");
  EXPECT_TRUE(HasEffect("ResetVideoBarButtons"));
  EXPECT_TRUE(HasEffect("ClearSlotWindows"));
  EXPECT_TRUE(large->m_ConfMembers.empty());
  EXPECT_EQ(large->m_ConfState, 0);
  EXPECT_EQ(large->m_RoomSize, 0);
  EXPECT_EQ(large->m_OnlineCount, 0u);
  EXPECT_EQ(plugin.m_VideoChatState, 0u);
}

// Runs against the real chat pane and reads its log back, so formatting, name lookup and filtering
// are tested together. The second half produces a picture of the window.
TEST_F(RoomEventsTest, RoomTextShowsOnlyPrefixedChatAndPublishedLines) {
  OpenBoth();
  Xml(MemberDoc("ROOMLIST", 5, 20002, "amy", 0, 0, 0));
  IMPTPChat::CTextChatDlg* pane = large->TextChatPane();
  ASSERT_NE(pane, nullptr);
  // The message goes into the document as it stands, so callers have to escape it first. PUBLIC
  // and the time are the same for all lines.
  const auto rcv = [&](int type, DWORD src, const char* msg, DWORD srcRoom, const char* nick) {
    Xml(Str("<RCVTXT><RoomID>5</RoomID><TYPE>%d</TYPE><SRC>%u</SRC><DES>0</DES><PUBLIC>1</PUBLIC>"
            "<MSGTIME>1700000000</MSGTIME><MSG>%s</MSG><SRCROOMID>%u</SRCROOMID><SENDERNICKNAME>%s</SENDERNICKNAME></RCVTXT>",
            type, src, msg, srcRoom, nick));
  };
  // Chat text is the pane's wire form behind the prefix, escaped as the
  // client writes text values.
  const auto wire = [](DWORD sender, const char* body) {
    // The sender is part of the formatted text as well as of the document's SRC child, and both
    // are given the same uin by the calls below.
    IMPTPChat::ChatTextFormat f;
    f.text = body;
    f.face = "宋体";
    f.size = 9;
    f.sender = sender;
    std::string out;
    // Copying into a std::string matters: the loop keeps that string alive, whereas a bare pointer
    // from GetString would outlive the temporary it points into.
    for (char ch : std::string(IMPTPChat::FormatChatText(f).GetString())) {
      out += ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : ch == '&' ? "&amp;" : std::string(1, ch);
    }
    return out;
  };
  rcv(0, 20002, wire(20002, "no prefix here").c_str(), 0, "");
  rcv(0, 20002, ("$CHAT$" + wire(20002, "first text")).c_str(), 0, "");
  // Uin 20003 is not listed in this room, so the name shown has to come from the nickname sent
  // along with source room 9.
  rcv(0, 20003, ("$CHAT$" + wire(20003, "from elsewhere")).c_str(), 9, "visitor9");
  rcv(2, 20002, "published", 0, "");
  // Sent last on purpose: once it is in the log, the earlier lines have had their turn, and the
  // absence of the first one means something.
  rcv(9, 20002, "timed line", 0, "");
  // The log pane fills with a delay, so it is polled. On failure the text reached so far is
  // printed.
  ASSERT_TRUE(WaitFor([&] { return pane->GetLogText(0).Find("timed line") >= 0; }, 30000))
      << pane->GetLogText(0).GetString();
  const std::string log = pane->GetLogText(0).GetString();
  EXPECT_EQ(log.find("no prefix here"), std::string::npos) << log;
  // The prefix marks chat text and must be stripped before display, while the text behind it
  // stays.
  EXPECT_EQ(log.find("$CHAT$"), std::string::npos) << log;
  EXPECT_NE(log.find("first text"), std::string::npos) << log;
  EXPECT_NE(log.find("amy"), std::string::npos) << log;
  EXPECT_NE(log.find("visitor9"), std::string::npos) << log;
  // A published line names the member from the room's list, not from the document, whose nickname
  // is empty here.
  EXPECT_NE(log.find("(amy发布)published"), std::string::npos) << log;

  // The window as the user sees it after these events.
  large->MoveWindow(0, 0, 1024, 734);
  large->ShowWindow(SW_SHOW);
  Xml("<ROOMINFO><RoomID>5</RoomID><NAME>欢乐大厅</NAME><ROOMSIZE>300</ROOMSIZE></ROOMINFO>");
  Xml("<ROOMNOTIFY><RoomID>5</RoomID><NOTIFY>今晚八点有活动</NOTIFY></ROOMNOTIFY>");
  Xml("<ROOMMSG><RoomID>5</RoomID><RESULT>4096</RESULT></ROOMMSG>");
  // This is the text of the last document above, so the picture is not taken before the log has
  // caught up.
  ASSERT_TRUE(WaitFor([&] { return pane->GetLogText(0).Find("您没有权限") >= 0; }, 30000));
  CRect rect, logRect;
  large->GetWindowRect(&rect);
  pane->m_PublicLog.GetWindowRect(&logRect);
  // Both rectangles are in screen coordinates. Subtracting the room window's corner gives the
  // log's place inside the rendered image.
  logRect.OffsetRect(-rect.left, -rect.top);
  // Counts dark pixels inside the log area as a sign that text has been painted. The bounds are
  // clamped to the image, so a log reaching past its edge does not read outside it.
  const auto inked = [&](const QImage& image) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(logRect.top)); y < std::min(image.height(), static_cast<int>(logRect.bottom)); ++y)
      for (int x = std::max(0, static_cast<int>(logRect.left)); x < std::min(image.width(), static_cast<int>(logRect.right)); ++x)
        if (qGray(image.pixel(x, y)) < 110) ++n;
    return n;
  };
  QImage shot;
  // The window is rendered again on each try until more than 200 dark pixels appear. The outcome
  // is not asserted: if the text is slow to paint, the last picture is kept and only a null image
  // fails the test.
  WaitFor(
      [&] {
        shot = plat::ui::RenderToImage(large);
        return !shot.isNull() && inked(shot) > 200;
      },
      15000);
  ASSERT_FALSE(shot.isNull());
  // Saving does not create missing directories, so the path is made first.
  QDir().mkpath(QString::fromUtf8(SALLIVO_ARTEFACTS));
  shot.save(QString::fromUtf8(SALLIVO_ARTEFACTS) + QStringLiteral("/room_events_large.png"));
}

}  // namespace
