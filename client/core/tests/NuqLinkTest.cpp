// The link without a network: packet queue and its notices, window registry,
// pending messages, room records, contact limit, per-user set-up and the
// routing of incoming instant messages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "client/core/NuqLink.h"
#include "client/core/tests/NuqLinkRecording.h"

using session_test::RecordingLink;

namespace {

// The notices land in the queue of the thread that runs the tests, which outlives each fixture.
// Draining before and after keeps one test's leftovers out of the next one's count.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override { RecordingLink::DrainPacketNotices(); }
  void TearDown() override { RecordingLink::DrainPacketNotices(); }

  NuqMsg* Msg(DWORD peer, BYTE type) {
    auto* m = new NuqMsg;
    m->peer = peer;
    m->type = type;
    return m;
  }
  // Appends straight to the link's list, past any limit or duplicate check, and returns the
  // contact so that a test can set more fields.
  NuqContact* AddContact(DWORD uin, DWORD kind) {
    auto* c = new NuqContact;
    c->uin = uin;
    c->listKind = kind;
    link.contacts.push_back(c);
    return c;
  }

  RecordingLink link;
};

// Writes its id into `deaths` when destroyed, so tests can check which windows went and in what
// order. The vector must outlive the window.
class TestWindow : public NuqWindow {
 public:
  TestWindow(DWORD type, DWORD uin, DWORD s, std::vector<int>* deaths = nullptr, int id = 0)
      : NuqWindow(type, uin), m_deaths(deaths), m_id(id) {
    // The base constructor takes just type and uin, so the sequence number is set here.
    seq = s;
  }
  ~TestWindow() override {
    if (m_deaths) m_deaths->push_back(m_id);
  }
  // Made with new: goes when its user does, as a modeless window closes.
  void onUserGone() override { delete this; }

 private:
  std::vector<int>* m_deaths;
  int m_id;
};

// Builds a bare 20-byte header with version 1 and no body. The command sits big-endian at offsets
// 14 and 15, so 0x0777 becomes 07 77. The caller gets a new packet and hands it to the queue.
UdpInPacket* ServerPacket(WORD command) {
  BYTE bytes[20] = {0, 1};
  bytes[14] = static_cast<BYTE>(command >> 8);
  bytes[15] = static_cast<BYTE>(command);
  auto* p = new UdpInPacket;
  p->setData(bytes, sizeof bytes);
  return p;
}

}  // namespace

TEST_F(LinkTest, OneNoticePerQueuedPacketAndEachProcessTakesExactlyOne) {
  EXPECT_EQ(theLink, &link);
  // A null packet is ignored: it is not queued and posts no notice.
  link.queuePacket(nullptr);
  EXPECT_EQ(RecordingLink::DrainPacketNotices(), 0);
  for (int i = 0; i < 3; ++i) link.queuePacket(ServerPacket(0x0777));
  EXPECT_EQ(RecordingLink::DrainPacketNotices(), 3);
  // Draining the notices leaves the packets where they are, since notices and packets are kept in
  // separate queues.
  EXPECT_EQ(link.queuedPacketCount(), 3u);
  link.processNextPacket();
  EXPECT_EQ(link.queuedPacketCount(), 2u);
  link.processNextPacket();
  link.processNextPacket();
  link.processNextPacket();  // empty: nothing
  EXPECT_EQ(link.queuedPacketCount(), 0u);
}

// The pending list holds system messages first, then ordinary ones, each group in order of
// arrival. Asking for uin 0 means the next system message, and any other uin means the oldest
// message from that peer.
TEST_F(LinkTest, SystemMessagesGoBeforeTheFirstOrdinaryOne) {
  EXPECT_EQ(link.getPendingMessage(0), nullptr);
  NuqMsg* a = Msg(20001, 0);
  NuqMsg* b = Msg(20002, 0);
  link.addPendingMessage(a);
  link.addPendingMessage(b);
  EXPECT_EQ(link.getPendingMessage(0), nullptr);  // only ordinary messages
  NuqMsg* s1 = Msg(SYSTEM_UIN, 0);
  NuqMsg* s2 = Msg(30000, 3);  // a system type from anyone
  link.addPendingMessage(s1);
  link.addPendingMessage(s2);
  NuqMsg* c = Msg(20001, 0);
  link.addPendingMessage(c);
  // s1 went in front of a, s2 behind s1 but still in front of a, and c at the end. System messages
  // therefore do not overtake one another.
  EXPECT_EQ(std::vector<NuqMsg*>(link.pendingMessages.begin(), link.pendingMessages.end()),
            (std::vector<NuqMsg*>{s1, s2, a, b, c}));
  EXPECT_EQ(link.getPendingMessage(0), s1);
  EXPECT_EQ(link.getPendingMessage(20002), b);
  EXPECT_EQ(link.getPendingMessage(20001), a);
  EXPECT_EQ(link.getPendingMessage(99), nullptr);

  // A conversation's message put back at the front does not hide the next
  // system message.
  link.pendingMessages.remove(s1);
  delete s1;
  link.pendingMessages.remove(b);
  // The list is now b, s2, a, c. The lookup for 0 has to walk past b, so it cannot stop at the
  // first entry when that one is ordinary.
  link.pendingMessages.push_front(b);
  EXPECT_EQ(link.getPendingMessage(0), s2);
  link.pendingMessages.remove(s2);
  delete s2;
  EXPECT_EQ(link.getPendingMessage(0), nullptr);
}

TEST_F(LinkTest, WindowsAreFoundByTypeUinAndSeqAndLeaveTheRegistryWhenDestroyed) {
  std::vector<int> deaths;
  auto* w1 = new TestWindow(NW_SEND_MSG, 5, 7, &deaths, 1);
  auto* w2 = new TestWindow(NW_SEND_MSG, 6, 8, &deaths, 2);
  auto* w3 = new TestWindow(NW_VIEW_PERSON, 5, 9, &deaths, 3);
  auto* w4 = new TestWindow(NW_VIEW_PERSON, 6, 10, &deaths, 4);
  struct Case {
    DWORD type, uin, seq;
    NuqWindow* expected;
  };
  // A uin or seq of 0 matches anything, and the earliest registered match wins, so NW_SEND_MSG/0/0
  // gives w1. Values that are not 0 must all fit the same window: uin 5 belongs to w3 and seq 10
  // to w4, so 5/10 finds nothing.
  for (const Case& c : {Case{NW_SEND_MSG, 0, 0, w1}, Case{NW_SEND_MSG, 6, 0, w2}, Case{NW_SEND_MSG, 0, 8, w2},
                        Case{NW_VIEW_PERSON, 5, 9, w3}, Case{NW_VIEW_PERSON, 5, 10, nullptr},
                        Case{NW_DEL_FRIEND, 0, 0, nullptr}})
    EXPECT_EQ(link.findWindow(c.type, c.uin, c.seq), c.expected) << c.type << "/" << c.uin << "/" << c.seq;
  EXPECT_EQ(link.findWindowBySeq(10), w4);

  link.windows.push_front(nullptr);  // a stale entry is pruned by the walk
  EXPECT_EQ(link.findWindowBySeq(9), w3);
  // Five entries counting the null one, four after the walk removed it.
  EXPECT_EQ(link.windows.size(), 4u);

  link.destroyWindowsOfUser(5);
  // Windows 1 and 3 carry uin 5 and go in list order, although their types differ. The list
  // changes while it is being walked, because each window unregisters itself as it dies.
  EXPECT_EQ(deaths, (std::vector<int>{1, 3}));
  EXPECT_EQ(std::vector<NuqWindow*>(link.windows.begin(), link.windows.end()), (std::vector<NuqWindow*>{w2, w4}));
  // Deleting a window directly must also take it off the list, or the lookup below would follow a
  // dangling pointer.
  delete w2;
  EXPECT_EQ(link.findWindowBySeq(8), nullptr);
  link.destroyUser();
  EXPECT_EQ(deaths, (std::vector<int>{1, 3, 2, 4}));
  EXPECT_TRUE(link.windows.empty());
}

// A registration that is part of another object (a dialog running modally, a
// member) is not the link's to delete: sign-off and a removed contact only
// take it off the list, and it leaves on its own later.
TEST_F(LinkTest, WindowsTheLinkDidNotMakeOutliveSignOffAndUnregisterThemselves) {
  // Unlike TestWindow, the registration keeps the base class's onUserGone. It is a member, so
  // deleting it through the link would free memory that was never allocated on its own.
  struct Dialog {
    NuqWindow registration{NW_DEL_FRIEND, 20001};
    int alive = 1;
  };
  {
    Dialog onStack;
    auto held = std::make_unique<Dialog>();
    std::vector<int> deaths;
    new TestWindow(NW_SEND_MSG, 20001, 0, &deaths, 1);  // modeless: deletes itself
    // All three registrations carry uin 20001, yet just the modeless window dies; the two dialogs
    // merely leave the list.
    link.destroyWindowsOfUser(20001);
    EXPECT_EQ(deaths, std::vector<int>{1});
    EXPECT_TRUE(link.windows.empty());
    EXPECT_EQ(onStack.alive, 1);

    Dialog again;
    // The call above took this registration off the list, so it is put back by hand to give
    // destroyUser two dialogs to release: this one and `again`.
    link.windows.push_back(&onStack.registration);  // as if still registered
    link.destroyUser();
    EXPECT_TRUE(link.windows.empty());
    EXPECT_EQ(again.alive + held->alive, 2);
  }
  // Each left the list (or was no longer on it) when it went.
  EXPECT_TRUE(link.windows.empty());
  auto* late = new TestWindow(NW_SYS_MSG, 0, 0);
  EXPECT_EQ(link.findWindow(NW_SYS_MSG, 0, 0), late);
  delete late;
  EXPECT_TRUE(link.windows.empty());
}

TEST_F(LinkTest, SendErrorReachesTheWaitingWindow) {
  // Registers itself under seq 44 on construction. The error for 43 finds no window and must pass
  // without effect, so one entry is expected, not two.
  struct Recorder : NuqWindow {
    Recorder() : NuqWindow(NW_SEARCH_WIZARD, 0) { seq = 44; }
    void onSendError(DWORD s) override { errors.push_back(s); }
    std::vector<DWORD> errors;
  } window;
  link.onSendError(43);
  link.onSendError(44);
  EXPECT_EQ(window.errors, std::vector<DWORD>{44});
}

// Ownership follows the return value. A record that was added belongs to the link, a refused one
// stays with the caller, and removeRoomRecord hands the record back to the caller, who deletes it.
TEST_F(LinkTest, RoomRecordsRefuseDuplicatesAndSurviveDestroyUser) {
  auto* r1 = new RoomRecord;
  r1->roomId = 100;
  r1->data.assign(64, 1);
  auto* dup = new RoomRecord;
  dup->roomId = 100;
  auto* r2 = new RoomRecord;
  r2->roomId = 200;
  EXPECT_FALSE(link.addRoomRecord(nullptr));
  EXPECT_TRUE(link.addRoomRecord(r1));
  EXPECT_FALSE(link.addRoomRecord(dup));
  delete dup;  // refused: still the caller's
  EXPECT_TRUE(link.addRoomRecord(r2));
  EXPECT_EQ(link.findRoomRecord(200), r2);

  link.destroyUser();
  // Room records are not part of the signed-on user's state, so both are still there after the
  // user is gone.
  EXPECT_EQ(link.roomRecords.size(), 2u);
  RoomRecord* back = link.removeRoomRecord(200);
  EXPECT_EQ(back, r2);
  EXPECT_EQ(link.findRoomRecord(200), nullptr);
  delete back;
  link.clearRoomRecords();
  EXPECT_TRUE(link.roomRecords.empty());
}

// Level 0 holds 384 contacts and level 1 holds 512. The cases sit on either side of each limit:
// with 383 there is room for one more, with 384 there is none.
TEST_F(LinkTest, ContactLimitGrowsWithMemberLevel) {
  struct Case {
    BYTE level;
    size_t contacts;
    bool canAdd;
  };
  for (const Case& c : {Case{0, 0, true}, Case{0, 383, true}, Case{0, 384, false}, Case{1, 511, true},
                        Case{1, 512, false}}) {
    // Empties the contacts of the previous case. Without it the counts would add up, and 383
    // followed by 384 would leave 767 contacts on the list.
    link.destroyUser();
    link.memberLevel = c.level;
    for (size_t i = 0; i < c.contacts; ++i) AddContact(static_cast<DWORD>(i + 1), CONTACT_FRIEND);
    EXPECT_EQ(link.canAddContact(), c.canAdd) << int(c.level) << "/" << c.contacts;
  }
}

TEST_F(LinkTest, InitUserBuildsTheKeyScheduleFromTheDigestAndPointsTheProfile) {
  link.ownUser.passwordDigest = "5f933566e6a228758725650790720349";
  link.initUser("/data/users/10001\\");
  DesKeySchedule expected;
  // The key is the first eight characters of the digest text taken as ASCII codes, not four bytes
  // decoded from hex.
  const BYTE key[8] = {'5', 'f', '4', 'd', 'c', 'c', '3', 'b'};
  desSetKey(expected, key);
  EXPECT_EQ(0, std::memcmp(&expected, &link.desSchedule, sizeof expected));
  // The file name is appended to the folder as it stands, so the caller must supply the trailing
  // separator, and a backslash is kept.
  EXPECT_EQ(link.profile.path(), "/data/users/10001\\plugins.cfg");
}

// Contact state decides first: a blacklisted sender (501) and one flagged to reject messages (502)
// are dropped without a callback. Type 7 is dropped from 503, who is already a friend, but
// delivered from 999, who is not on the list. For the rest the type picks the callback, and 15 and
// 17 share one.
TEST_F(LinkTest, IncomingMessagesAreRoutedByTypeAndSender) {
  AddContact(501, CONTACT_BLACKLIST);
  AddContact(502, CONTACT_FRIEND)->flags = CF_REJECT_MESSAGES;
  AddContact(503, CONTACT_FRIEND);
  AddContact(504, CONTACT_STRANGER);
  struct Case {
    BYTE type;
    DWORD from;
    const char* expectedCall;  // null: dropped without a report
  };
  for (const Case& c : {Case{1, 501, nullptr}, Case{1, 502, nullptr}, Case{7, 503, nullptr},
                        Case{7, 999, "message"}, Case{1, 504, "message"}, Case{9, 503, "channelCall"},
                        Case{13, 503, "channelMessage"}, Case{14, 503, "callRefused"},
                        Case{15, 503, "invitation"}, Case{17, 503, "invitation"}}) {
    // Each case must see its own callbacks alone, since the whole vector is compared below.
    link.calls.clear();
    link.onRecvPacketText(c.type, c.from, 1234, "whole\xFFtext");
    if (!c.expectedCall) {
      EXPECT_TRUE(link.calls.empty()) << int(c.type) << "/" << c.from;
      continue;
    }
    ASSERT_EQ(link.calls, std::vector<std::string>{c.expectedCall}) << int(c.type) << "/" << c.from;
    // The last entry in `received` would be an earlier case's message, so the field checks must
    // not run.
    if (c.type == 9) continue;  // left unhandled: the link freed it
    const NuqMsg* m = link.received.back();
    // Types other than 0 keep their text whole; the 0xFF byte is not taken as a separator.
    EXPECT_EQ(m->text, "whole\xFFtext");
    EXPECT_EQ(m->type, c.type);
    EXPECT_EQ(m->peer, c.from);
    EXPECT_EQ(m->time, 1234u);
    EXPECT_EQ(m->direction, MSG_DIR_RECEIVED);
  }
  link.keepChannelCalls = true;
  const size_t before = link.received.size();
  link.onRecvPacketText(9, 503, 0, "<CMDID/>");
  // This time the recorder claims the message, so it is kept instead of freed.
  EXPECT_EQ(link.received.size(), before + 1);

  // Type 0: text, font face, size, colour, style.
  link.onRecvPacketText(0, 503, 0, "hello\xFF" "Song\xFF" "12\xFF" "255\xFF" "3");
  const NuqMsg* m = link.received.back();
  // The parts are split at the 0xFF bytes. The adjacent literals matter: written as one, "\xFF12"
  // would be read as a single, longer hex escape.
  EXPECT_EQ(m->text, "hello");
  EXPECT_EQ(m->fontFace, "Song");
  EXPECT_EQ(m->fontSize, 12);
  EXPECT_EQ(m->fontColor, 255u);
  EXPECT_EQ(m->fontStyle, 3);

  // Only the first 1,023 bytes of a type-0 text are decoded.
  const std::string longText = std::string(1020, 'a') + "\xFF" "Song\xFF" "12\xFF" "255\xFF" "3";
  link.onRecvPacketText(0, 503, 0, longText.c_str());
  m = link.received.back();
  EXPECT_EQ(m->text, std::string(1020, 'a'));
  // 1020 letters and one separator use 1021 bytes, which leaves two for the face: "So". The size
  // and colour lie beyond the cut and come out as 0.
  EXPECT_EQ(m->fontFace, "So");
  EXPECT_EQ(m->fontSize, 0);
  EXPECT_EQ(m->fontColor, 0u);
}

TEST_F(LinkTest, UserInfoAndOfflineUpdateTheStoredContact) {
  NuqContact* friendC = AddContact(601, CONTACT_FRIEND);
  friendC->money = 50;
  friendC->ip = 0x7F000001;
  friendC->port = 4000;
  friendC->status = 0;
  NuqContact* stranger = AddContact(602, CONTACT_STRANGER);
  stranger->ip = 0x7F000002;

  NuqContact info;
  info.uin = 601;
  info.nickname = "nick";
  info.onlineSeconds = 77;
  info.money = 999;
  // With moneyPresent 0 the amount in `info` is not to be trusted: the stored 50 stays and is
  // copied back into `info`, replacing 999. The other fields are still taken over.
  info.moneyPresent = 0;  // the stored amount wins and flows back
  link.onUserInfo(&info);
  EXPECT_EQ(friendC->nickname, "nick");
  EXPECT_EQ(friendC->onlineSeconds, 77u);
  EXPECT_EQ(friendC->money, 50u);
  EXPECT_EQ(info.money, 50u);
  // The previous call changed this to 50, so it has to be set again before testing that a present
  // amount is stored.
  info.money = 999;
  info.moneyPresent = 1;
  link.onUserInfo(&info);
  EXPECT_EQ(friendC->money, 999u);

  // Going offline clears a friend's address and port, while the stranger keeps the address
  // recorded earlier.
  link.onUserOffline(601);
  link.onUserOffline(602);
  EXPECT_EQ(friendC->status, STATUS_OFFLINE);
  EXPECT_EQ(friendC->ip, 0u);
  EXPECT_EQ(friendC->port, 0);
  EXPECT_EQ(stranger->ip, 0x7F000002u);
  // Uin 0 stands for the signed-on user, who is not in the contact list.
  EXPECT_EQ(link.getContactInfo(0), &link.ownUser);
  EXPECT_EQ(link.getContactInfo(602), stranger);
}
