// The system-message windows in the client's own world: the default skin,
// the client's resources, the test host's link and the message store of a
// scratch account; their sends end to end against the IM server double, with
// a headless peer (imclient) as the other user.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/app/tests/ResendClock.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/chatui/HalcyIMSysDlg.h"
#include "client/chatui/SysHistoryDlg.h"
#include "client/chatui/SysMsgDlg.h"
#include "client/core/AccountList.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/TypeInto.h"
#include "testing/common/WaitFor.h"
#include "testing/imchannelhost/ChannelHost.h"

using testing_support::WaitFor;

namespace {

// Passes for the signed-in user. These two numbers recur in the expected texts below ("10002",
// "peer=10001"), so a change here has to be made there too.
constexpr DWORD kOwnUin = 10001;
constexpr DWORD kPeerUin = 10002;
// The test host signs in on 127.0.0.1; the double takes a port of its own
// choosing there, so tests running at the same time do not meet.
const char kServerIp[] = "127.0.0.1";

// A null control gives an empty string instead of a crash, so a missing control reads the same as
// an empty one.
std::string Text(CWnd* w) {
  CString s;
  if (w) w->GetWindowText(s);
  return s.GetString();
}

// Builds a received message from the peer on the heap. Nothing in these tests deletes it: it is
// handed straight to a window or to an opener.
NuqMsg* Message(BYTE type, const std::string& text, DWORD time = 1700000000) {
  auto* m = new NuqMsg;
  m->type = type;
  m->direction = MSG_DIR_RECEIVED;
  m->peer = kPeerUin;
  m->time = time;
  m->text = text;
  return m;
}

// A control that does not exist counts as not visible, so the button checks can ask for ids that a
// form may lack.
bool Visible(CWnd* dlg, UINT id) {
  CWnd* w = dlg->GetDlgItem(id);
  return w && w->IsWindowVisible();
}

bool Enabled(CWnd* dlg, UINT id) {
  CWnd* w = dlg->GetDlgItem(id);
  return w && w->IsWindowEnabled();
}

// One message request as the double received it, read by hand: type, then
// the text (u16 length with its NUL, the bytes, the NUL), then receivers.
struct SentMessage {
  // Stays -1 when the body is too short to hold a type, so an unreadable or missing request cannot
  // match a real message type.
  int type = -1;
  std::string text;
  uint32_t receiver = 0;
};

// Works through the body by offsets and gives up when a field would run past its end. A body that
// fails the second check still returns its type, with empty text and receiver 0.
SentMessage ReadSent(const imserver::Request& r) {
  SentMessage out;
  const auto& b = r.body;
  if (b.size() < 3) return out;
  out.type = b[0];
  // The length counts the closing NUL: "too busy" arrives as 9, its text is 8 bytes from offset 3,
  // and the receiver starts at 3 + 9 = 12. An empty text has length 1, so length 0 is malformed.
  const size_t len = (b[1] << 8) | b[2];
  if (len == 0 || 3 + len + 4 > b.size()) return out;
  out.text.assign(reinterpret_cast<const char*>(&b[3]), len - 1);
  const size_t at = 3 + len;
  // The receiver is big-endian. Widening each byte before the shift keeps the top one out of the
  // sign bit of an int.
  out.receiver = (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
  return out;
}

// The headless peer as its own process; its printed lines are collected.
class Peer {
 public:
  Peer(const std::string& server, const std::string& dataDir) {
    const QString program = QCoreApplication::applicationDirPath() + "/imclient";
    // Merging the channels lets Saw() find a line whether the peer printed it to standard output
    // or to standard error.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, {"--server", QString::fromStdString(server), "--uin", QString::number(kPeerUin),
                              "--password", "demo2", "--data", QString::fromStdString(dataDir)});
  }
  // The peer does not end by itself during a test, so it is killed, then waited for, so that no
  // process is left behind when the QProcess goes.
  ~Peer() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  const std::string& Output() const { return m_out; }
  // Polls until the text turns up or the time runs out. Output is appended and never cleared, so a
  // line printed before the call still counts, even one that an earlier call has already matched.
  bool Saw(const std::string& part, int ms = 15000) {
    return WaitFor(
        [&] {
          // Each poll adds what has newly arrived before searching the whole buffer, so text split
          // between two reads is still found.
          m_out += m_process.readAllStandardOutput().toStdString();
          return m_out.find(part) != std::string::npos;
        },
        ms);
  }

 private:
  QProcess m_process;
  std::string m_out;
};

class SysMsgTest : public talvo_test::TalvoFixture {
 protected:
  void SetUp() override {
    StartWorld(nullptr);
    LoadSkinAndResources();
    app_ = std::make_unique<CTalvoApp>();
    // The host's printed lines go into hostLines_, where the add-friend test looks for the
    // server's reply. The callback holds this fixture, which is why TearDown resets the host
    // explicitly while hostLines_ still exists.
    host_ = std::make_unique<ChannelHost>(root_ + "/", [this](const std::string& line) { hostLines_.push_back(line); });
    host_->ownUser.uin = kOwnUin;
    host_->ownUser.nickname = "me";
    host_->ownUser.face = 7;
    const std::string account = root_ + "/" + std::to_string(kOwnUin);
    // The account's folder is created before it is named as the data folder, so the message store
    // has a place to write to from the start.
    std::filesystem::create_directories(account);
    SetDataFolder((account + "/").c_str());
  }
  // Takes things down from the outside in: the peer, the open windows, the host, the app and then
  // the server, with the base fixture last. Windows go before the host and app they were opened
  // under.
  void TearDown() override {
    peer_.reset();
    // Walks a copy of the list, because a window that goes away also leaves the link's list, which
    // would upset a loop over the list itself. With no link there is nothing to delete.
    for (NuqWindow* w : std::list<NuqWindow*>(theLink ? theLink->windows : std::list<NuqWindow*>())) delete w;
    host_.reset();
    app_.reset();
    if (server_) server_->Stop();
    TalvoFixture::TearDown();
  }

  // Signs the host in at the double and starts the peer.
  void SignIn() {
    // The server has to be running and know both accounts before either side signs in, and its
    // port is known only after Start. The host therefore signs in second and the peer last.
    server_ = std::make_unique<imserver::ImServerDouble>();
    ASSERT_TRUE(server_->Start(0, kServerIp));
    server_->AddAccount(imserver::Account(kOwnUin, "demo1", "one"));
    server_->AddAccount(imserver::Account(kPeerUin, "demo2", "two"));
    // -2 means that the callback has not run yet. The wait ends on any other value, and the next
    // check then tells success (0) from a refused login.
    int result = -2;
    host_->LogIn(server_->Port(), kOwnUin, "demo1", [&](int r) { result = r; });
    ASSERT_TRUE(WaitFor([&] { return result != -2; }, 15000));
    ASSERT_EQ(result, 0);
    // Name, face and data folder are set again after the login, so the tests know them whatever
    // the login left there. The verification request below is expected to carry exactly face 7 and
    // "me".
    host_->ownUser.nickname = "me";
    host_->ownUser.face = 7;
    SetDataFolder((root_ + "/" + std::to_string(kOwnUin) + "/").c_str());
    peer_ = std::make_unique<Peer>(std::string(kServerIp) + ":" + std::to_string(server_->Port()), scratch_ + "/peer");
    // Waits for the peer's own login, so that a message sent by a test finds the other user
    // online. The peer's output so far is printed if this fails.
    ASSERT_TRUE(peer_->Saw("onLoginReply")) << peer_->Output();
  }

  // Filters a fresh copy of what the double has recorded, in order of arrival. Tests take the size
  // before an action and use it afterwards as the index of the next request.
  std::vector<imserver::Request> RequestsOf(uint16_t command) {
    std::vector<imserver::Request> out;
    for (const auto& r : server_->Requests())
      if (r.command == command) out.push_back(r);
    return out;
  }
  // The next message request after `before` of them, once the double has it.
  SentMessage NextSent(size_t before) {
    // `before` must be counted ahead of the click. With 2 requests counted, this waits for a third
    // and reads index 2. On a time-out it reports a failure and returns an empty SentMessage,
    // whose type is -1.
    EXPECT_TRUE(WaitFor([&] { return RequestsOf(imserver::kSendMsg).size() > before; }, 10000));
    const auto all = RequestsOf(imserver::kSendMsg);
    return all.size() > before ? ReadSent(all[before]) : SentMessage();
  }
  // The broadcast window has no Cancel button: a person closes it by the
  // close box of its own title bar.
  static void CloseByCaption(CHalcyIMSysDlg* dlg) {
    const CRect box = dlg->CloseRect();
    // A failed ASSERT leaves only this helper, not the calling test. The callers therefore check
    // afterwards that the window is gone from the link.
    ASSERT_FALSE(box.IsRectEmpty());
    EXPECT_EQ("", plat::ui::UserClickFrame(dlg, box.CenterPoint().x, box.CenterPoint().y));
  }
  // The acknowledgement comes back over the network, so the view is polled until the window has
  // written its success sentence there.
  bool Acked(CSysMsgDlg* dlg) {
    return WaitFor([&] { return Text(&dlg->View()) == "已经成功地向对方发送信息"; }, 10000);
  }

  // Opens a received message in its own window. The tests close it through IDCANCEL or leave it to
  // TearDown; none of them deletes the pointer.
  CSysMsgDlg* OpenMessage(NuqMsg* msg) {
    auto* dlg = new CSysMsgDlg(msg, true, nullptr);
    EXPECT_TRUE(dlg->GetSafeHwnd());
    return dlg;
  }
  // The picture goes out through a pointer because gtest's ASSERT macros need a function that
  // returns void. The PNG is also saved among the artefacts, where a person can look at it.
  void Render(CWnd* wnd, const char* name, QImage* out) {
    *out = plat::ui::RenderToImage(wnd);
    ASSERT_FALSE(out->isNull()) << name;
    EXPECT_TRUE(out->save(QString::fromStdString(testing_support::ArtefactPath("sysmsg", name)))) << name;
  }

  std::unique_ptr<CTalvoApp> app_;
  std::unique_ptr<ChannelHost> host_;
  std::unique_ptr<imserver::ImServerDouble> server_;
  std::unique_ptr<Peer> peer_;
  std::vector<std::string> hostLines_;
  // Records the message boxes the client raises and answers them from a queue, so that no test
  // stops at a modal box. A box that asks a question needs its answer queued before the click.
  plat::ui::RecordingAnswerer answers_;
};

// ------------------------------------------------------------------ message types

TEST_F(SysMsgTest, EachTypeShowsItsButtonsAndText) {
  // A verification request packs face, nickname and text, parted by the byte 0xFF: here 12, 阿明 and
  // 加我吧. In such literals a digit or a letter from a to f right after \xFF would be read as part
  // of the escape, so the literal must be split there.
  const std::string request = std::string("12\xFF") + "阿明\xFF" + "加我吧";
  // The expected outcome for each message type. Only type 3 carries a nickname in its text; the
  // others show the sender's number instead.
  struct Case {
    BYTE type;
    std::string text;
    std::vector<UINT> shown;
    std::string nick;
    std::string view;
  } cases[] = {
      {3, request, {898, 899, 1334, 621, 2}, "阿明", "请求你通过身份验证\n\n附加消息:加我吧"},
      {5, "", {621, 2}, "10002", "将你列入好友名单"},
      {0, "just text", {2}, "10002", "just text"},
      {2, "", {2}, "10002", "通过您的身份验证"},
      {4, "no thanks", {2}, "10002", "拒绝您的身份验证\n\n附加消息:no thanks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    NuqMsg* msg = Message(c.type, c.text);
    msg->fontFace = "宋体";
    msg->fontSize = 14;
    msg->fontColor = RGB(0, 0, 255);
    msg->fontStyle = MSG_FONT_BOLD;
    CSysMsgDlg* dlg = OpenMessage(msg);
    EXPECT_EQ(Text(dlg), "系统消息");
    // The link finds the window by kind and peer. All the cases share one key, so each window must
    // be closed before the next one opens.
    EXPECT_EQ(theLink->findWindow(NW_SYS_MSG, kPeerUin, 0), static_cast<NuqWindow*>(dlg));
    // All five buttons are checked in each case, so one button too many fails just like a missing
    // one.
    for (UINT id : {898u, 899u, 1334u, 621u, 2u}) {
      const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
      EXPECT_EQ(Visible(dlg, id), expected) << id;
    }
    EXPECT_EQ(Text(dlg->GetDlgItem(IDC_SYSMSG_NICK)), c.nick);
    EXPECT_EQ(Text(dlg->GetDlgItem(IDC_SYSMSG_UIN)), "10002");
    std::string view = Text(&dlg->View());
    // The edit control may return line breaks with a carriage return, while the expected texts use
    // a bare \n.
    std::erase(view, '\r');
    EXPECT_EQ(view, c.view);
    // The face comes from the first field of the request, 12.
    if (c.type == 3) {
      EXPECT_EQ(dlg->AvatarFace(), 12);
    }
    if (c.type == 0) {
      // The text keeps its own font in the view.
      dlg->View().SetSel(1, 2);
      // The selection covers only the second character of "just text", so the format read back is
      // that of the message text itself.
      CHARFORMAT cf;
      cf.dwMask = CFM_COLOR | CFM_BOLD | CFM_SIZE;
      dlg->View().GetSelectionCharFormat(cf);
      EXPECT_EQ(cf.crTextColor, RGB(0, 0, 255));
      EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
      // Rich edit heights are in twips, 20 to the point: 14 points make 280.
      EXPECT_EQ(cf.yHeight, 14 * 20);
    }
    // The panel starts folded away.
    EXPECT_FALSE(dlg->IsExpanded());
    EXPECT_FALSE(Visible(dlg, IDC_SYSMSG_REQUEST));
    CRect r;
    dlg->GetWindowRect(&r);
    // Folded, the window is shorter by exactly the panel: the full height minus the panel's.
    EXPECT_EQ(r.Height(), dlg->FullHeight() - dlg->PanelHeight());
    EXPECT_GT(dlg->PanelHeight(), 0);
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)) << "IDCANCEL";
    // Closing also takes the window out of the link, which frees the key for the next case.
    EXPECT_EQ(theLink->findWindow(NW_SYS_MSG, kPeerUin, 0), nullptr);
  }
}

TEST_F(SysMsgTest, AddFriendIsDisabledForAFriendButNotForAStranger) {
  auto* contact = new NuqContact;
  contact->uin = kPeerUin;
  host_->contacts.push_back(contact);
  // The same contact changes its kind between two openings. Being in the contact list is therefore
  // not enough to disable the button; it depends on the kind.
  for (DWORD kind : {CONTACT_FRIEND, CONTACT_STRANGER}) {
    contact->listKind = kind;
    CSysMsgDlg* dlg = OpenMessage(Message(5, ""));
    EXPECT_EQ(Enabled(dlg, IDC_SYSMSG_ADD), kind == CONTACT_STRANGER) << kind;
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)) << "IDCANCEL";
  }
}

TEST_F(SysMsgTest, ContactLimitShowsTheBoxAndSendsNothing) {
  // Fills the list with 384 contacts numbered 20000 to 20383. The peer is not among them, so it is
  // the count that stops the request and not an existing entry.
  for (int i = 0; i < 3 * 128; ++i) {
    auto* c = new NuqContact;
    c->uin = 20000 + i;
    host_->contacts.push_back(c);
  }
  // This constructor makes the add-friend form, which sends its request as it opens. The limit is
  // thus tested before the test can press anything.
  auto* dlg = new CSysMsgDlg(kPeerUin, nullptr);
  ASSERT_TRUE(dlg->GetSafeHwnd());
  const auto boxes = answers_.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text.GetString()), "您的好友已经超过最大数，无法添加");
  EXPECT_EQ(std::string(boxes[0].caption.GetString()), "错误");
  // A sequence number of 0 means that no request was sent. The window stays open all the same,
  // registered as NW_SYS_MSG2 and not under the kind used for received messages.
  EXPECT_EQ(dlg->seq, 0u);
  EXPECT_FALSE(dlg->IsCycling());
  EXPECT_EQ(theLink->findWindow(NW_SYS_MSG2, kPeerUin, 0), static_cast<NuqWindow*>(dlg));
}

TEST_F(SysMsgTest, EachPendingFormCyclesThroughTheFacesOnItsOwn) {
  auto* first = new CSysMsgDlg(kPeerUin, nullptr);
  // The second form gets another number, so both can be open and found under keys of their own.
  auto* second = new CSysMsgDlg(kPeerUin + 1, nullptr);
  ASSERT_TRUE(first->GetSafeHwnd() && second->GetSafeHwnd());
  EXPECT_TRUE(first->IsCycling());
  EXPECT_EQ(Text(&first->View()), "正在向服务器递交添加请求");
  // Runs two ticks past the last face to cover the wrap: tick FACE_IMAGE_COUNT shows face 0 again
  // and the next one face 1. The first tick shows face 0, not 1.
  for (int tick = 0; tick < FACE_IMAGE_COUNT + 2; ++tick) {
    // The timer message is sent directly, so the test controls the number of ticks and need not
    // wait for real time.
    first->SendMessage(WM_TIMER, TIMER_ADD_FRIEND, 0);
    EXPECT_EQ(first->AvatarFace(), tick % FACE_IMAGE_COUNT) << tick;
  }
  // The other window's faces start at the first one.
  second->SendMessage(WM_TIMER, TIMER_ADD_FRIEND, 0);
  EXPECT_EQ(second->AvatarFace(), 0);
  first->ShowAddFriendResult(7);  // no such result: the view is left empty
  EXPECT_FALSE(first->IsCycling());
  EXPECT_EQ(Text(&first->View()), "");
}

// ------------------------------------------------------------------ broadcasts

TEST(HalcyIMSysSplit, TitleBodyAndSignatureComeFromTheAmpersands) {
  // The first ampersand ends the title and the second ends the body; the rest is the signature,
  // further ampersands included. What follows the last split is the signature, so "t&b" has title
  // "t" and signature "b", and a text without ampersands is all signature. The body has an
  // eight-space indent even when empty.
  struct Case {
    std::string text, title, body, signature;
  } cases[] = {
      {"t&b&s", "t", "        b", "s"},
      {"whole text", "", "        ", "whole text"},
      {"t&b", "t", "        ", "b"},
      {"t&b&s&x", "t", "        b", "s&x"},
      {"", "", "        ", ""},
  };
  for (const Case& c : cases) {
    const BroadcastParts p = CHalcyIMSysDlg::SplitBroadcast(c.text);
    EXPECT_EQ(p.title, c.title) << c.text;
    EXPECT_EQ(p.body, c.body) << c.text;
    EXPECT_EQ(p.signature, c.signature) << c.text;
  }
}

TEST_F(SysMsgTest, BroadcastWindowShowsItsPartsInRed) {
  for (const auto& [text, title, body, signature] :
       std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
           {"t&b&s", "t", "        b", "s"}, {"no parts", "", "        ", "no parts"}}) {
    // The constructor only builds the window. It stays hidden until setTop(), which the opener
    // would normally call.
    auto* dlg = new CHalcyIMSysDlg(Message(16, text, 1700000000), nullptr, true);
    ASSERT_TRUE(dlg->GetSafeHwnd());
    EXPECT_FALSE(dlg->IsWindowVisible());  // its opener shows it
    // Broadcasts are registered under number 0, whoever sent the message, so both passes use the
    // same key and the first window has to close before the second opens.
    EXPECT_EQ(theLink->findWindow(NW_SYS_DIALOG, 0, 0), static_cast<NuqWindow*>(dlg));
    EXPECT_EQ(Text(dlg), "Xolva--系统消息");
    EXPECT_EQ(Text(dlg->GetDlgItem(IDC_BROADCAST_TITLE)), title);
    EXPECT_EQ(Text(&dlg->Body()), body);
    EXPECT_EQ(Text(dlg->GetDlgItem(IDC_BROADCAST_SIGNATURE)), signature);
    // Compared with the function's own result, because the written time depends on the time zone
    // of the machine.
    EXPECT_EQ(Text(dlg->GetDlgItem(IDC_BROADCAST_TIME)), CHalcyIMSysDlg::PublishTime(1700000000));
    CRect r;
    dlg->GetDlgItem(IDC_BROADCAST_TITLE)->GetWindowRect(&r);
    // The rectangle comes in screen coordinates and is converted, so the expected position does
    // not depend on where the window opened.
    dlg->ScreenToClient(&r);
    EXPECT_EQ(r, CRect(80, 20, 280, 36));
    // Shown as its opener shows it, then closed by the caption's close box.
    dlg->setTop();
    CloseByCaption(dlg);
    EXPECT_EQ(theLink->findWindow(NW_SYS_DIALOG, 0, 0), nullptr);
  }
  // Only the length is compared. West of Greenwich, time 0 falls on the last day of 1969, but a
  // date of fixed width is just as long.
  EXPECT_EQ(CHalcyIMSysDlg::PublishTime(0).size(), std::string("1970年01月01日00:00:00").size());
}

// ------------------------------------------------------------------ history

class SysHistoryTest : public SysMsgTest {
 protected:
  // Saves one refusal per text, each a second later than the one before, so "newest first" has one
  // clear meaning: a, b, c must come back as c, b, a.
  void Store(const std::vector<std::string>& texts) {
    DWORD t = 1700000000;
    for (const std::string& text : texts) {
      NuqMsg m;
      m.type = 4;
      m.peer = kPeerUin;
      m.time = t++;
      m.text = text;
      ASSERT_TRUE(SaveMessageRecord(m));
    }
  }
  // Reads the store afresh instead of asking the window, which proves that a deletion reached the
  // disk. The records were saved with the peer's number but are loaded under 0, where the system
  // messages are kept together.
  std::vector<std::string> Stored() {
    RecordList<NuqMsg> all;
    LoadPeerMessageRecords(0, all, 0);
    std::vector<std::string> out;
    for (const auto& m : all) out.push_back(m->text);
    return out;
  }
  // Takes the record behind each row and not the cell text, so it also checks that rows and
  // records still match after a deletion.
  std::vector<std::string> Listed(CSysHistoryDlg* dlg) {
    std::vector<std::string> out;
    for (int i = 0; i < dlg->List().GetItemCount(); ++i) out.push_back(dlg->Record(i)->text);
    return out;
  }
  // A click (two with `twice`) on the row `item` of the list, or below the
  // rows for -1.
  static std::string ClickRow(CSysHistoryDlg* dlg, int item, bool twice = false) {
    CListCtrl& list = dlg->List();
    CRect r;
    // For -1 the last row serves as the reference point. An empty list has no such row, and the
    // helper then returns an error text that fails the caller's check.
    const int row = item >= 0 ? item : list.GetItemCount() - 1;
    if (!list.GetItemRect(row, &r, LVIR_BOUNDS)) return "no row " + std::to_string(row);
    // Aims at the middle of a row, or two row heights below the last one. With rows 20 high and
    // the last ending at 60, the click lands at 100, clear of all rows.
    const int y = item >= 0 ? (r.top + r.bottom) / 2 : r.bottom + 2 * r.Height();
    return plat::ui::UserClick(&list, r.left + 5, y, false, twice);
  }
};

TEST_F(SysHistoryTest, ListsNewestFirstAndDeletesTheSelectedRecordFromTheStore) {
  Store({"a", "b", "c"});
  auto* dlg = new CSysHistoryDlg(nullptr);
  ASSERT_TRUE(dlg->GetSafeHwnd());
  EXPECT_EQ(Text(dlg), "历史事件:  服务器消息");
  EXPECT_EQ(theLink->findWindow(NW_SYS_HISTORY, 0, 0), static_cast<NuqWindow*>(dlg));
  EXPECT_EQ(Listed(dlg), (std::vector<std::string>{"c", "b", "a"}));
  CListCtrl& list = dlg->List();
  EXPECT_EQ(std::string(list.GetItemText(0, 0).GetString()), "10002");
  EXPECT_EQ(std::string(list.GetItemText(0, 1).GetString()).size(), 10u);  // YYYY-MM-DD
  EXPECT_EQ(std::string(list.GetItemText(0, 2).GetString()).size(), 8u);   // HH:MM:SS
  // The row shows the message as its window would word it, with the sentence for type 4 in front
  // of the stored reason.
  EXPECT_EQ(std::string(list.GetItemText(0, 3).GetString()), "拒绝您的身份验证\r\n\r\n附加消息:c");

  // The row clicked, then "删除".
  ASSERT_EQ("", ClickRow(dlg, 0));
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SYSHISTORY_DELETE));
  EXPECT_EQ(Listed(dlg), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"b", "a"}));
  // After the first deletion the rows are b, a, so row 1 is now "a" and "b" must remain. A list
  // that kept its old numbering would delete the wrong record.
  ASSERT_EQ("", ClickRow(dlg, 1));
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SYSHISTORY_DELETE));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"b"}));

  // Nothing selected: a click below the rows leaves none.
  ASSERT_EQ("", ClickRow(dlg, -1));
  // Makes sure that neither the deletions nor the click raised a box, so the one counted next
  // comes from pressing the button without a selection.
  EXPECT_TRUE(answers_.MessageBoxes().empty());
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SYSHISTORY_DELETE));
  ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text.GetString()), "请选择一条记录");
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].caption.GetString()), "错误");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"b"}));
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)) << "IDCANCEL";
}

TEST_F(SysHistoryTest, DeleteAllAsksAndEmptiesTheStoreOnlyOnYes) {
  Store({"a", "b", "c"});
  auto* dlg = new CSysHistoryDlg(nullptr);
  ASSERT_TRUE(dlg->GetSafeHwnd());
  // Queued before the click, since the box opens and is answered while the click is being handled.
  // After "no", both the store and the list must be untouched.
  answers_.QueueAnswer(IDNO);
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SYSHISTORY_DELETE_ALL)) << "IDC_SYSHISTORY_DELETE_ALL";
  EXPECT_EQ(Stored().size(), 3u);
  EXPECT_EQ(dlg->List().GetItemCount(), 3);
  answers_.QueueAnswer(IDYES);
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SYSHISTORY_DELETE_ALL)) << "IDC_SYSHISTORY_DELETE_ALL";
  const auto boxes = answers_.MessageBoxes();
  // Both presses asked, so the second box, at index 1, belongs to the press answered with "yes".
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(std::string(boxes[1].text.GetString()), "您将删除所有的系统记录");
  EXPECT_EQ(std::string(boxes[1].caption.GetString()), "警告");
  EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(dlg->List().GetItemCount(), 0);
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)) << "IDCANCEL";
}

TEST_F(SysHistoryTest, EmptyStoreGivesAnEmptyListAndDeleteAsksForASelection) {
  auto* dlg = new CSysHistoryDlg(nullptr);
  // An empty store must not keep the window from opening, and the delete button still answers with
  // the box instead of touching a record.
  ASSERT_TRUE(dlg->GetSafeHwnd());
  EXPECT_EQ(dlg->List().GetItemCount(), 0);
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SYSHISTORY_DELETE)) << "IDC_SYSHISTORY_DELETE";
  ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text.GetString()), "请选择一条记录");
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)) << "IDCANCEL";
}

TEST_F(SysHistoryTest, ResizingKeepsTheListAndButtonsInPlace) {
  auto* dlg = new CSysHistoryDlg(nullptr);
  ASSERT_TRUE(dlg->GetSafeHwnd());
  // The button's place before resizing is kept, because its left edge and size must not change;
  // only its top follows the window.
  CRect before;
  dlg->GetDlgItem(IDC_SYSHISTORY_DELETE_ALL)->GetWindowRect(&before);
  dlg->ScreenToClient(&before);
  // 600 by 400 is the size of the whole window with its frame, so the expected places below are
  // worked out from the client area that results.
  dlg->SetWindowPos(nullptr, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER);
  CRect client, list, all, close;
  dlg->GetClientRect(&client);
  dlg->List().GetWindowRect(&list);
  dlg->ScreenToClient(&list);
  dlg->GetDlgItem(IDC_SYSHISTORY_DELETE_ALL)->GetWindowRect(&all);
  dlg->ScreenToClient(&all);
  dlg->GetDlgItem(IDCANCEL)->GetWindowRect(&close);
  dlg->ScreenToClient(&close);
  EXPECT_EQ(list, CRect(0, 0, client.Width(), client.Height() - 30));
  // The list leaves a strip of 30 pixels at the bottom. The buttons start 25 pixels above the
  // client's lower edge, which leaves a gap of 5 under the list.
  EXPECT_EQ(all, CRect(before.left, client.Height() - 25, before.right, client.Height() - 25 + before.Height()));
  // The close button follows the right edge at a distance of 5, while "delete all" stays at its
  // old left position.
  EXPECT_EQ(close.right, client.Width() - 5);
  EXPECT_EQ(close.top, client.Height() - 25);
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)) << "IDCANCEL";
}

TEST_F(SysHistoryTest, DoubleClickOpensTheStoredMessageInItsWindow) {
  Store({"reason"});
  NuqMsg b;
  b.type = 16;
  b.peer = SYSTEM_UIN;
  // 100 seconds later than the record from Store(), so the broadcast is row 0 and the refusal row
  // 1.
  b.time = 1700000100;
  b.text = "t&b&s";
  ASSERT_TRUE(SaveMessageRecord(b));
  auto* dlg = new CSysHistoryDlg(nullptr);
  ASSERT_TRUE(dlg->GetSafeHwnd());
  ASSERT_EQ(dlg->List().GetItemCount(), 2);
  ASSERT_EQ("", ClickRow(dlg, -1, true));  // below the rows, nothing selected: nothing opens
  EXPECT_EQ(theLink->findWindow(NW_SYS_DIALOG, 0, 0), nullptr);
  EXPECT_EQ(theLink->findWindow(NW_SYS_MSG, kPeerUin, 0), nullptr);
  ASSERT_EQ("", ClickRow(dlg, 0, true));
  // The cast gives null both when no window is registered and when it is of another class, so the
  // next check covers either case.
  auto* broadcast = dynamic_cast<CHalcyIMSysDlg*>(theLink->findWindow(NW_SYS_DIALOG, 0, 0));
  ASSERT_NE(broadcast, nullptr);
  EXPECT_EQ(Text(broadcast->GetDlgItem(IDC_BROADCAST_TITLE)), "t");
  ASSERT_EQ("", ClickRow(dlg, 1, true));
  auto* message = dynamic_cast<CSysMsgDlg*>(theLink->findWindow(NW_SYS_MSG, kPeerUin, 0));
  ASSERT_NE(message, nullptr);
  // Not owned by the windows: the history frees the records.
  CloseByCaption(broadcast);
  EXPECT_EQ(theLink->findWindow(NW_SYS_DIALOG, 0, 0), nullptr);
  EXPECT_EQ("", plat::ui::UserClickItem(message, IDCANCEL)) << "IDCANCEL";
  // Read after both message windows have closed. Had the broadcast window freed the record, the
  // list would now hold a dangling pointer.
  EXPECT_EQ(dlg->Record(0)->text, "t&b&s");
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)) << "IDCANCEL";
}

// ------------------------------------------------------------------ openers

TEST_F(SysMsgTest, OpenersMakeTheWindowsAndHandOverTheAddFriendResult) {
  MainRoomOpeners openers;
  DWORD viewed = 0;
  // Fills in the openers through which the main window reaches these dialogs, so the test goes in
  // by the same way instead of calling constructors.
  CSysMsgDlg::InstallOpeners(openers);
  openers.systemMessage(Message(5, ""), nullptr);
  auto* dlg = dynamic_cast<CSysMsgDlg*>(theLink->findWindow(NW_SYS_MSG, kPeerUin, 0));
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->IsWindowVisible());
  // Without a profile opener the avatar does nothing; with one it opens it.
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SYSMSG_FACE)) << "IDC_SYSMSG_FACE";
  // Set only after the window has opened, and still used by the next click: the dialog looks the
  // opener up when the avatar is pressed, not when it is built.
  openers.viewPerson = [&](DWORD uin, CWnd*) { viewed = uin; };
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SYSMSG_FACE)) << "IDC_SYSMSG_FACE";
  EXPECT_EQ(viewed, kPeerUin);
  // Hands result 2 to the open form as the main window does when the server's reply arrives.
  openers.addFriendResult(dlg, 2);
  EXPECT_EQ(Text(&dlg->View()), "对方拒绝了你的添加请求");

  openers.broadcastMessage(Message(16, "a&b&c"), nullptr);
  auto* broadcast = dynamic_cast<CHalcyIMSysDlg*>(theLink->findWindow(NW_SYS_DIALOG, 0, 0));
  ASSERT_NE(broadcast, nullptr);
  // The opener also shows the window, which the constructor alone leaves hidden.
  EXPECT_TRUE(broadcast->IsWindowVisible());
  openers.systemHistory(nullptr);
  EXPECT_NE(dynamic_cast<CSysHistoryDlg*>(theLink->findWindow(NW_SYS_HISTORY, 0, 0)), nullptr);
}

// ------------------------------------------------------------------ end to end

class SysMsgEndToEnd : public SysMsgTest {
 protected:
  void SetUp() override {
    SysMsgTest::SetUp();
    // An ASSERT that fails in the base SetUp leaves only that function, so without this check the
    // sign-in would go on in a half-built world.
    if (HasFatalFailure()) return;
    SignIn();
  }
};

TEST_F(SysMsgEndToEnd, AcceptSendsAnEmptyTypeTwoAndHidesTheAnswersAfterTheAcknowledgement) {
  CSysMsgDlg* dlg = OpenMessage(Message(3, "1\xFFpeer\xFFhi"));
  const size_t before = RequestsOf(imserver::kSendMsg).size();
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SYSMSG_ACCEPT)) << "IDC_SYSMSG_ACCEPT";
  // State and buttons change at the click, before the server has answered, so the answer cannot be
  // sent twice. Hiding the buttons waits for the acknowledgement.
  EXPECT_EQ(dlg->GetState(), CSysMsgDlg::kAnswerSent);
  for (UINT id : {898u, 899u, 1334u}) EXPECT_FALSE(Enabled(dlg, id)) << id;
  const SentMessage sent = NextSent(before);
  EXPECT_EQ(sent.type, 2);
  EXPECT_EQ(sent.text, "");
  EXPECT_EQ(sent.receiver, kPeerUin);
  EXPECT_NE(dlg->seq, 0u);
  ASSERT_TRUE(Acked(dlg));
  for (UINT id : {898u, 899u, 1334u}) EXPECT_FALSE(Visible(dlg, id)) << id;
  // The last leg: the message was not only acknowledged but delivered to the other user, with the
  // host's number as sender.
  EXPECT_TRUE(peer_->Saw("onRecvMessage type=2 peer=10001"));
}

TEST_F(SysMsgEndToEnd, RefuseAsksForTheReasonFirstAndSendsTheViewsText) {
  // Runs once with a typed reason and once leaving the prompt as it is.
  for (bool edit : {true, false}) {
    SCOPED_TRACE(edit);
    CSysMsgDlg* dlg = OpenMessage(Message(3, "1\xFFpeer\xFFhi"));
    const size_t before = RequestsOf(imserver::kSendMsg).size();
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SYSMSG_REFUSE)) << "IDC_SYSMSG_REFUSE";
    // The first press sends nothing. It turns the view into an input field and puts the prompt
    // into it, while state and sequence number stay at their starting values.
    EXPECT_FALSE(dlg->View().GetStyle() & ES_READONLY);
    const std::string hint = "请先在这里输入拒绝理由,然后再次点击\"拒绝请求\"按钮";
    EXPECT_EQ(Text(&dlg->View()), hint);
    EXPECT_EQ(dlg->GetState(), CSysMsgDlg::kNothingSent);
    EXPECT_EQ(dlg->seq, 0u);
    if (edit) {
      EXPECT_EQ("", testing_support::TypeInto(dlg, dlg->View().GetDlgCtrlID(), "too busy"));
    }
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SYSMSG_REFUSE)) << "IDC_SYSMSG_REFUSE";
    const SentMessage sent = NextSent(before);
    // Only the second press sent anything.
    EXPECT_EQ(RequestsOf(imserver::kSendMsg).size(), before + 1);
    EXPECT_EQ(sent.type, 4);
    // Whatever stands in the view is sent. Typing replaces the prompt completely; untouched, the
    // prompt itself goes out as the reason.
    EXPECT_EQ(sent.text, edit ? std::string("too busy") : hint);
    for (UINT id : {898u, 899u, 1334u, 621u}) EXPECT_FALSE(Enabled(dlg, id)) << id;
    EXPECT_TRUE(Acked(dlg));
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)) << "IDCANCEL";
  }
  // Checked after both passes, which works because the peer's output keeps all earlier lines.
  EXPECT_TRUE(peer_->Saw("onRecvMessage type=4 peer=10001 time="));
  EXPECT_TRUE(peer_->Saw("text=too busy"));
}

TEST_F(SysMsgEndToEnd, RefuseForGoodSendsTheFixedTextAndRemembersTheUser) {
  CSysMsgDlg* dlg = OpenMessage(Message(3, "1\xFFpeer\xFFhi"));
  const size_t before = RequestsOf(imserver::kSendMsg).size();
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SYSMSG_REFUSE_ALWAYS)) << "IDC_SYSMSG_REFUSE_ALWAYS";
  const SentMessage sent = NextSent(before);
  EXPECT_EQ(sent.type, 4);
  EXPECT_EQ(sent.text, "拒绝你的请求");
  std::vector<uint32_t> rejected;
  // Reads the list back from the account's own folder, so the refusal is shown to be stored and
  // not just held by the dialog.
  LoadRejectedUsers(rejected, std::to_string(kOwnUin) + "\\");
  EXPECT_EQ(rejected, std::vector<uint32_t>{kPeerUin});
  for (UINT id : {898u, 899u, 1334u, 621u}) EXPECT_FALSE(Enabled(dlg, id)) << id;
  EXPECT_TRUE(Acked(dlg));
}

TEST_F(SysMsgEndToEnd, AddFriendFormSendsAtOnceAndShowsEachResult) {
  // Result 1, the one that asks for verification, is the only case that unfolds the panel. It
  // comes last, so the message exchange at the end runs once.
  struct Case {
    uint8_t result;
    const char* view;
    bool expanded;
  } cases[] = {{0, "添加好友成功", false}, {2, "对方拒绝了你的添加请求", false}, {1, "对方需要你进行身份验证", true}};
  // Already a contact: the request goes out all the same.
  auto* contact = new NuqContact;
  contact->uin = kPeerUin;
  contact->nickname = "peer";
  contact->face = 9;
  host_->contacts.push_back(contact);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    imserver::Switches s;
    // The double's answer must be set before the form is built, because the constructor already
    // sends the request.
    s.addFriendResult = c.result;
    server_->SetSwitches(s);
    const size_t before = RequestsOf(imserver::kAddFriend).size();
    auto* dlg = new CSysMsgDlg(kPeerUin, nullptr);
    ASSERT_TRUE(dlg->GetSafeHwnd());
    ASSERT_EQ(theLink->findWindow(NW_SYS_MSG2, kPeerUin, 0), static_cast<NuqWindow*>(dlg));
    // The nickname comes from the contact added above; a number without a contact would have no
    // name to show.
    EXPECT_EQ(Text(dlg->GetDlgItem(IDC_SYSMSG_NICK)), "peer");
    EXPECT_TRUE(dlg->IsCycling());
    EXPECT_EQ(Text(&dlg->View()), "正在向服务器递交添加请求");
    for (UINT id : {898u, 899u, 1334u}) EXPECT_FALSE(Visible(dlg, id)) << id;
    for (UINT id : {621u, 899u, 1334u}) EXPECT_FALSE(Enabled(dlg, id)) << id;
    ASSERT_TRUE(WaitFor([&] { return RequestsOf(imserver::kAddFriend).size() > before; }, 10000));
    const imserver::Bytes body = RequestsOf(imserver::kAddFriend)[before].body;
    const imserver::Bytes expected = {0x00, 0x00, 0x27, 0x12, 0x00, 0x06, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00};
    // The size is checked first because the next line steps that far into the body. Only this
    // leading part is compared, so more bytes may follow.
    ASSERT_GE(body.size(), expected.size());
    EXPECT_EQ(imserver::Bytes(body.begin(), body.begin() + expected.size()), expected);
    // The reply comes through the main window's slot; here the test's link
    // hands it over as the main window would.
    ASSERT_TRUE(WaitFor([&] {
      for (const std::string& l : hostLines_)
        if (l.find("onAddFriendReply uin=10002 result=" + std::to_string(c.result)) != std::string::npos) return true;
      return false;
    }, 10000));
    // Cleared so that the next pass has to see a reply of its own.
    hostLines_.clear();
    dlg->ShowAddFriendResult(c.result);
    EXPECT_FALSE(dlg->IsCycling());
    EXPECT_EQ(Text(&dlg->View()), c.view);
    EXPECT_EQ(dlg->IsExpanded(), c.expanded);
    CRect r;
    dlg->GetWindowRect(&r);
    // Unfolding brings the window to its full height; the other results leave it shorter by the
    // panel. The width is the same in both states.
    EXPECT_EQ(r.Height(), c.expanded ? dlg->FullHeight() : dlg->FullHeight() - dlg->PanelHeight());
    EXPECT_EQ(r.Width(), dlg->FullWidth());
    if (c.expanded) {
      EXPECT_TRUE(Visible(dlg, IDC_SYSMSG_REQUEST));
      EXPECT_EQ(CWnd::GetFocus(), dlg->GetDlgItem(IDC_SYSMSG_REQUEST));
      // The verification request: own face, own nickname, the typed text.
      const size_t sentBefore = RequestsOf(imserver::kSendMsg).size();
      EXPECT_EQ("", testing_support::TypeInto(dlg, IDC_SYSMSG_REQUEST, "it is me"));
      EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SYSMSG_SEND_REQUEST)) << "IDC_SYSMSG_SEND_REQUEST";
      EXPECT_FALSE(Enabled(dlg, IDC_SYSMSG_REQUEST));
      EXPECT_FALSE(Enabled(dlg, IDC_SYSMSG_SEND_REQUEST));
      EXPECT_EQ(dlg->GetState(), CSysMsgDlg::kRequestSent);
      const SentMessage sent = NextSent(sentBefore);
      EXPECT_EQ(sent.type, 3);
      EXPECT_EQ(sent.text, "7\xFFme\xFFit is me");
      ASSERT_TRUE(Acked(dlg));
      // Once the request is acknowledged the panel folds away again and the window returns to its
      // shorter height.
      EXPECT_FALSE(dlg->IsExpanded());
      dlg->GetWindowRect(&r);
      EXPECT_EQ(r.Height(), dlg->FullHeight() - dlg->PanelHeight());
    }
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)) << "IDCANCEL";
  }
}

TEST_F(SysMsgEndToEnd, UnansweredAddFriendReportsTheTimeOutAndDisablesTheAnswers) {
  imserver::Switches off;
  // The double still records what arrives but no longer acknowledges it, which forces the client
  // into its resends.
  off.acknowledge = false;
  server_->SetSwitches(off);
  auto* dlg = new CSysMsgDlg(kPeerUin, nullptr);
  ASSERT_TRUE(dlg->GetSafeHwnd());
  const int firstFace = dlg->AvatarFace();
  // Waits for the cycling to run on the real timer. Face 0 counts too, since it is the first one a
  // cycle shows.
  ASSERT_TRUE(WaitFor([&] { return dlg->AvatarFace() != firstFace || dlg->AvatarFace() == 0; }, 5000));
  // The resends expire on the test clock; the server sees each of them.
  const DWORD sent = dlg->seq;
  ASSERT_NE(sent, 0u);
  // Each step makes the session look at its send queue, so the resends run out without the test
  // waiting through the real intervals.
  talvo_test::ResendClock clock([&] { host_->session->checkSendQueue(); });
  // The view is checked before each step, so the clock stops as soon as the time-out is reported.
  ASSERT_TRUE(WaitFor([&] {
    if (Text(&dlg->View()) == "超时，请重试或返回") return true;
    clock.Step();
    return false;
  }));
  // The first sending plus each resend, all under the same sequence number. Waited for, because
  // the last packet may reach the double after the client has already given up.
  EXPECT_TRUE(WaitFor([&] { return server_->Arrivals(static_cast<uint16_t>(sent)) == 1 + SEND_MAX_RESENDS; }))
      << server_->Arrivals(static_cast<uint16_t>(sent));
  EXPECT_FALSE(dlg->IsCycling());
  for (UINT id : {898u, 899u, 1334u, 900u, 621u}) EXPECT_FALSE(Enabled(dlg, id)) << id;
  // After a time-out the form counts as not having sent anything, and the panel stays folded.
  EXPECT_EQ(dlg->GetState(), CSysMsgDlg::kNothingSent);
  EXPECT_FALSE(dlg->IsExpanded());
}

// ------------------------------------------------------------------ pictures

TEST_F(SysMsgTest, WindowsRenderOnTheSkinWithTheirBands) {
  // The expected colours are read from the loaded skin images, not written down here, so the
  // checks hold if the skin changes. The width checks make sure the images were loaded at all.
  CIMImage& band = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_SEND_TITLE_BAR];
  CIMImage& sys = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_NEW_SYS];
  ASSERT_GT(band.GetWidth(), 0);
  ASSERT_GT(sys.GetWidth(), 0);
  // Taken apart channel by channel, because a COLORREF keeps red in its lowest byte while Qt's
  // packed colours keep blue there.
  auto colour = [](COLORREF c) { return QColor::fromRgb(GetRValue(c), GetGValue(c), GetBValue(c)); };
  // Where the client area lies in the picture of the whole window.
  auto clientOrigin = [](CWnd* wnd, const QImage& image) {
    // The picture includes the frame and caption. If the window starts at x = 100 and its client
    // area at 104, client pixel 0 lies at 4 in the picture.
    CRect window;
    wnd->GetWindowRect(&window);
    EXPECT_EQ(image.size(), QSize(window.Width(), window.Height()));
    CPoint origin(0, 0);
    wnd->ClientToScreen(&origin);
    return QPoint(origin.x - window.left, origin.y - window.top);
  };
  QImage image;

  CSysMsgDlg* msg = OpenMessage(Message(3, "1\xFFpeer\xFFhello, see www.example.com"));
  Render(msg, "sysmsg-request.png", &image);
  QPoint at = clientOrigin(msg, image);
  CRect window;
  msg->GetWindowRect(&window);
  EXPECT_EQ(window.Width(), msg->FullWidth());
  EXPECT_EQ(window.Height(), msg->FullHeight() - msg->PanelHeight());
  // The band's left edge sits 5 pixels in, from y = 2; left of it the
  // skinned background shows.
  const int row = band.GetHeight() / 2;
  // Pixel (0, row) of the band must appear at client point (5, 2 + row). Halfway down is used to
  // keep away from the band's corners.
  EXPECT_EQ(image.pixelColor(at + QPoint(5, 2 + row)), colour(band.GetPixel(0, row)));

  auto* broadcast = new CHalcyIMSysDlg(Message(16, "标题&正文 http://example.com&签名"), nullptr, true);
  broadcast->setTop();
  Render(broadcast, "sysmsg-broadcast.png", &image);
  at = clientOrigin(broadcast, image);
  // The picture's corner is inset by 3; the tab image fills the rim.
  EXPECT_EQ(image.pixelColor(at + QPoint(3, 3)), colour(sys.GetPixel(0, 0)));
  CIMImage& tab = CIMImageLink::m_TabResource.m_BackPic;
  ASSERT_GT(tab.GetWidth(), 0);
  // The outermost client pixel lies outside the inset picture, so it must show the tab image
  // instead.
  EXPECT_EQ(image.pixelColor(at + QPoint(0, 0)), colour(tab.GetPixel(0, 0)));

  NuqMsg stored;
  stored.type = 5;
  stored.peer = kPeerUin;
  stored.time = 1700000000;
  // Saved before the history opens, because the window fills its list from the store on opening.
  ASSERT_TRUE(SaveMessageRecord(stored));
  auto* history = new CSysHistoryDlg(nullptr);
  Render(history, "sysmsg-history.png", &image);
  at = clientOrigin(history, image);
  CRect list;
  history->List().GetWindowRect(&list);
  CRect client;
  history->GetClientRect(&client);
  EXPECT_EQ(list.Height(), client.Height() - 30);
}

}  // namespace
