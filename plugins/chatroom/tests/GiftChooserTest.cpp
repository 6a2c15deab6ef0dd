// The two gift choosers inside a test room window with a real text chat
// pane: the grid, kinds, count, receiver, the checks before giving, what a
// gift sends to the room server double, the pause after it, the hint, the
// last choice in the room's settings file, the account mode, the balances of
// ten-person rooms, and how both look.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "include/vernizo/Vernizo.h"
#include "libs/chatroom/ChatRoomCodes.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/GiftSelectDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/TenGiftSelDlg.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/tests/ChatViewsTestUtil.h"
#include "plugins/chatroom/tests/TestRoomWindow.h"
#include "testing/common/WaitFor.h"
#include "testing/roomclient/RoomClient.h"
#include "testing/roomserver/RoomServerDouble.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
const bool kOneProcess = [] {
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

namespace {

using namespace IMPTPChat;
using chatviews_test::S;
using testing_support::WaitFor;

constexpr DWORD kMe = 801;
constexpr DWORD kRoom = 3005;
constexpr COLORREF kGiftMask = RGB(0, 128, 128);

using Room = textchat_test::TestRoomWindow<>;

// The host's side of gifts: balances, the three gift picture lists, names,
// pages and the session key; every call that changes something is recorded.
class GiftHost : public chatviews_test::ViewsHost {
 public:
  GiftHost() {
    const char* strips[3] = {"giftfirst.bmp", "giftSecond.bmp", "giftthird.bmp"};
    for (int i = 0; i < 3; ++i) {
      lists[i].Create(32, 60, ILC_COLOR24 | ILC_MASK, 10, 0);
      const QImage strip(QString::fromUtf8(SALLIVO_PROGRAM_DIR) + "/face/gift/" + strips[i]);
      if (strip.isNull()) continue;
      CBitmap bitmap;
      bitmap.Attach(plat::ui::BitmapFromImage(strip));
      lists[i].Add(&bitmap, kGiftMask);
    }
  }
  CImageList* GetGiftImageList(int kind) override { return &lists[kind == 1 ? 0 : kind == 2 ? 1 : 2]; }
  CString GetListItemText(int code) override {
    CString name;
    name.Format("gift%d", code);
    return name;
  }
  ULONGLONG GetMyMoney() override { return money; }
  ULONGLONG GetMyReceived() override { return received; }
  void SetMyMoney(ULONGLONG v) override { money = v; }
  void SetMyReceived(ULONGLONG v) override { received = v; }
  void AdjustMyMoney(ULONGLONG amount, bool add) override {
    Record("AdjustMyMoney " + std::to_string(amount) + (add ? " add" : " subtract"));
    money = add ? money + amount : (amount > money ? 0 : money - amount);
  }
  void AdjustMyReceived(ULONGLONG amount, bool add) override {
    Record("AdjustMyReceived " + std::to_string(amount) + (add ? " add" : " subtract"));
    received = add ? received + amount : (amount > received ? 0 : received - amount);
  }
  bool OpenURL(CString address) override {
    Record("OpenURL " + S(address));
    return true;
  }
  bool OpenUserWebPage(int target) override {
    Record("OpenUserWebPage " + std::to_string(target));
    return true;
  }
  CString GetSessionKey() override { return "k3y"; }

  CImageList lists[3];
  uint64_t money = 5000;
  uint64_t received = 300;
};

std::string Text(CWnd* parent, UINT id) {
  CString t;
  parent->GetDlgItemText(static_cast<int>(id), t);
  return S(t);
}
bool Visible(CWnd* parent, UINT id) { return parent->GetDlgItem(static_cast<int>(id))->IsWindowVisible() != 0; }
bool Enabled(CWnd* parent, UINT id) { return parent->GetDlgItem(static_cast<int>(id))->IsWindowEnabled() != 0; }

// A person's hand on a chooser. The two choosers share the room's corner:
// the one a person works with is the one shown there.
void ClickKind(CGiftChooserBase& c, int kind) {
  ASSERT_EQ("", plat::ui::UserClickItem(&c, c.m_btnKinds[kind - 1].GetDlgCtrlID())) << kind;
}
// The pointer goes over the cell of the gift at `position` of the grid
// (counted along its rows) and clicks it.
void Pick(CGiftChooserBase& c, int position) {
  CGiftGridDlg& grid = c.m_Grid;
  const int x = position % grid.Columns() * grid.CellWidth() + 5;
  const int y = position / grid.Columns() * grid.CellHeight() - grid.ScrollY() + 5;
  ASSERT_EQ("", plat::ui::UserMove(&grid, x, y)) << position;
  ASSERT_EQ("", plat::ui::UserClick(&grid, x, y)) << position;
}
// A person types the count into its box: the box clicked into, what it
// holds selected, then the keys (none: the box emptied).
void TypeCount(CGiftChooserBase& c, UINT id, const char* text) {
  ASSERT_EQ("", plat::ui::UserClickItem(&c, static_cast<int>(id))) << text;
  ASSERT_EQ("", plat::ui::UserKey(c.GetDlgItem(static_cast<int>(id)), *text ? "{Ctrl+A}" : "{Ctrl+A}{Backspace}"));
  if (*text) {
    ASSERT_EQ("", plat::ui::UserKey(c.GetDlgItem(static_cast<int>(id)), text)) << text;
  }
}
void Give(CGiftChooserBase& c) {
  const UINT give = dynamic_cast<CTenGiftSelDlg*>(&c) != nullptr ? IDC_TENGIFT_GIVE : IDC_GIFT_GIVE;
  ASSERT_EQ("", plat::ui::UserClickItem(&c, static_cast<int>(give)));
}

class GiftChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    host_.SetRootDir(dir_.path().toStdString() + "/");
    // The own user's folder, where the room settings file lives.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QString::number(kMe)));
    IMContact me;
    me.number = kMe;
    me.nickname = "me";
    host_.SetMyInfo(me);
    ASSERT_TRUE(module_.Loaded());
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
    ASSERT_EQ(host_.lists[0].GetImageCount(), 10);
  }
  void TearDown() override {
    select_.reset();
    ten_.reset();
    if (room_) room_->Close();
    room_.reset();
    if (client_) {
      client_->Command("quit");
      client_.reset();
    }
    server_.Stop();
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
  }
  void OpenRoom(WORD type) {
    room_ = std::make_unique<Room>(kRoom, type, kMe);
    room_->AddMember(kMe, "me");
    room_->AddMember(42, "Tom");
    room_->AddMember(43, "Ann");
    ASSERT_TRUE(room_->Open(640, 420));
    ASSERT_TRUE(WaitFor([&] { return room_->pane.m_PublicLog.m_bDocumentReady != 0; }, chatviews_test::kLoadMs));
    if (type == ROOM_TYPE_LARGE) {
      ASSERT_TRUE(WaitFor([&] { return room_->pane.m_SecondLog.m_bDocumentReady != 0; }, chatviews_test::kLoadMs));
    }
  }
  CGiftSelectDlg& OpenSelect() {
    if (!room_) OpenRoom(ROOM_TYPE_LARGE);
    select_ = std::make_unique<CGiftSelectDlg>();
    select_->m_dwRoomId = kRoom;
    EXPECT_TRUE(select_->Create(room_.get()));
    select_->MoveWindow(0, 0, 200, 295);  // the place a large room gives it
    select_->ShowWindow(SW_SHOW);
    return *select_;
  }
  CTenGiftSelDlg& OpenTen() {
    if (!room_) OpenRoom(ROOM_TYPE_TEN);
    ten_ = std::make_unique<CTenGiftSelDlg>();
    ten_->m_dwRoomId = kRoom;
    EXPECT_TRUE(ten_->Create(room_.get()));
    ten_->MoveWindow(0, 0, 200, 340);
    ten_->ShowWindow(SW_SHOW);
    return *ten_;
  }
  // The room's connection, entered into the double.
  void Connect(WORD type) {
    ASSERT_TRUE(server_.Start());
    roomserver::LogonReply reply;
    reply.roomType = type;
    server_.SetLogonReply(reply);
    roomclient::Options options;
    options.host = "127.0.0.1";
    options.port = server_.Port();
    options.room = kRoom;
    options.type = type;
    options.uin = kMe;
    options.digest = "0123456789abcdef0123456789abcdef";
    options.nick = "me";
    client_ = std::make_unique<roomclient::RoomClient>(
        options, [this](const std::string& l) { lines_.push_back(l); }, [](const std::string&) {});
    ASSERT_TRUE(client_->Start());
    ASSERT_TRUE(WaitFor(
        [&] {
          for (const std::string& l : lines_)
            if (l.rfind("OnConnectionStatus status=2", 0) == 0) return true;
          return false;
        },
        10000));
  }
  // The stored choice of the room: the u32 at 352 and 356 of its record in
  // the own user's RoomSet.db (an 8-byte header, then the record).
  std::pair<uint32_t, uint32_t> StoredChoice() {
    QFile file(dir_.path() + "/" + QString::number(kMe) + "/RoomSet.db");
    if (!file.open(QIODevice::ReadOnly)) return {0xDEAD, 0xDEAD};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 8 + 360) return {0xBAD, 0xBAD};
    const auto u32 = [&bytes](int at) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[8 + at + i]);
      return v;
    };
    return {u32(352), u32(356)};
  }
  int HintsShown() {
    const std::string log = S(room_->pane.GetLogText(0));
    int n = 0;
    for (size_t at = log.find("对麦上的人刷礼物"); at != std::string::npos; at = log.find("对麦上的人刷礼物", at + 1)) ++n;
    return n;
  }

  QTemporaryDir dir_;
  GiftHost host_;
  chatviews_test::PluginModule module_{kMe};
  chatviews_test::Prompts prompts_;
  std::unique_ptr<Room> room_;
  std::unique_ptr<CGiftSelectDlg> select_;
  std::unique_ptr<CTenGiftSelDlg> ten_;
  roomserver::RoomServerDouble server_;
  std::unique_ptr<roomclient::RoomClient> client_;
  std::vector<std::string> lines_;
};

TEST_F(GiftChooser, ALargeRoomsChooserStartsFromTheStoredChoice) {
  OpenRoom(ROOM_TYPE_LARGE);
  // A room without a record: the first gift, a count of 0.
  CGiftSelectDlg& fresh = OpenSelect();
  EXPECT_EQ(fresh.m_byKind, 1);
  EXPECT_EQ(fresh.m_nSelected, 0);
  EXPECT_EQ(Text(&fresh, IDC_GIFT_NAME), "gift0");
  EXPECT_EQ(Text(&fresh, IDC_GIFT_COUNT), "0");
  EXPECT_EQ(Text(&fresh, IDC_GIFT_PRICE), "0虚拟币");
  EXPECT_EQ(Text(&fresh, IDC_GIFT_MONEY), "5000虚拟币");
  EXPECT_EQ(Text(&fresh, IDC_GIFT_RECEIVED), "300礼金");
  EXPECT_EQ(Text(&fresh, IDC_GIFT_RECEIVER), "");
  EXPECT_TRUE(fresh.m_btnKinds[0].IsDown());
  EXPECT_EQ(fresh.m_AllGift.CellWidth(), 38);
  EXPECT_EQ(fresh.m_AllGift.CellHeight(), 66);
  CRect grid;
  fresh.m_AllGift.GetWindowRect(&grid);
  fresh.ScreenToClient(&grid);
  EXPECT_EQ(grid, CRect(1, 23, 1 + 5 * 32 + 30, 23 + 2 * 60 + 18));

  struct Case {
    DWORD index, count;
    int kind, selected;
    const char* name;
    const char* countText;
    const char* price;
  };
  const Case cases[] = {
      {25, 7, 3, 25, "gift25", "7", "70000虚拟币"},
      {77, 2, 1, 0, "gift0", "2", "2000虚拟币"},  // no such gift: the first one
  };
  for (const Case& c : cases) {
    RoomSettingsRecord record;
    g_pPlugin->GetRoomSettings(kRoom, &record);
    record.giftChoice = c.index;
    record.giftCount = c.count;
    g_pPlugin->SaveRoomSettings(kRoom, record);
    CGiftSelectDlg& chooser = OpenSelect();
    EXPECT_EQ(chooser.m_byKind, c.kind) << c.index;
    EXPECT_EQ(chooser.m_nSelected, c.selected) << c.index;
    EXPECT_TRUE(chooser.m_btnKinds[c.kind - 1].IsDown()) << c.index;
    EXPECT_EQ(Text(&chooser, IDC_GIFT_NAME), c.name);
    EXPECT_EQ(Text(&chooser, IDC_GIFT_COUNT), c.countText);
    EXPECT_EQ(Text(&chooser, IDC_GIFT_PRICE), c.price);
  }
}

TEST_F(GiftChooser, TheCountStopsAt999AndAnEmptyEditChangesNothing) {
  OpenRoom(ROOM_TYPE_LARGE);
  CGiftSelectDlg& large = OpenSelect();
  CTenGiftSelDlg& ten = OpenTen();
  struct Pane {
    CGiftChooserBase* chooser;
    UINT edit, price;
  };
  for (const Pane& p : {Pane{&large, IDC_GIFT_COUNT, IDC_GIFT_PRICE}, Pane{&ten, IDC_TENGIFT_COUNT, IDC_TENGIFT_PRICE}}) {
    CGiftChooserBase& c = *p.chooser;
    (&c == &large ? static_cast<CWnd&>(ten) : large).ShowWindow(SW_HIDE);
    c.ShowWindow(SW_SHOW);
    Pick(c, 7);  // 100000 each
    TypeCount(c, p.edit, "1000");
    EXPECT_EQ(Text(&c, p.edit), "999");
    EXPECT_EQ(c.m_nCount, 999u);
    EXPECT_EQ(Text(&c, p.price), "99900000虚拟币");
    TypeCount(c, p.edit, "");
    EXPECT_EQ(c.m_nCount, 999u);
    EXPECT_EQ(Text(&c, p.price), "99900000虚拟币");
    TypeCount(c, p.edit, "012");
    EXPECT_EQ(Text(&c, p.edit), "12");
    EXPECT_EQ(Text(&c, p.price), "1200000虚拟币");
    TypeCount(c, p.edit, "0");
    EXPECT_EQ(Text(&c, p.price), "0虚拟币");
  }
}

TEST_F(GiftChooser, SwitchingToPresentsSelectsTheTwentiethGiftInBothChoosers) {
  OpenRoom(ROOM_TYPE_LARGE);
  CGiftSelectDlg& large = OpenSelect();
  CTenGiftSelDlg& ten = OpenTen();
  // The two choosers share the room's corner: each is worked alone.
  ten.ShowWindow(SW_HIDE);
  TypeCount(large, IDC_GIFT_COUNT, "3");
  ASSERT_EQ("", plat::ui::UserClickItem(&large, IDC_GIFT_KIND3));
  large.ShowWindow(SW_HIDE);
  ten.ShowWindow(SW_SHOW);
  TypeCount(ten, IDC_TENGIFT_COUNT, "3");
  ASSERT_EQ("", plat::ui::UserClickItem(&ten, IDC_TENGIFT_KIND3));
  ten.ShowWindow(SW_HIDE);
  large.ShowWindow(SW_SHOW);
  EXPECT_EQ(large.m_nSelected, 20);
  EXPECT_EQ(Text(&large, IDC_GIFT_NAME), "gift20");
  EXPECT_EQ(Text(&large, IDC_GIFT_PRICE), "3000虚拟币");
  EXPECT_EQ(large.m_AllGift.GetImageList(), &host_.lists[2]);
  EXPECT_EQ(ten.m_nSelected, 20);
  EXPECT_EQ(Text(&ten, IDC_TENGIFT_NAME), "玫瑰");
  EXPECT_EQ(Text(&ten, IDC_TENGIFT_PRICE), "3000虚拟币");
  for (CGiftChooserBase* c : {static_cast<CGiftChooserBase*>(&large), static_cast<CGiftChooserBase*>(&ten)}) {
    EXPECT_FALSE(c->m_btnKinds[0].IsDown());
    EXPECT_TRUE(c->m_btnKinds[2].IsDown());
  }
  // The same kind again keeps the chosen gift.
  Pick(large, 4);
  ASSERT_EQ("", plat::ui::UserClickItem(&large, IDC_GIFT_KIND3));
  EXPECT_EQ(large.m_nSelected, 24);
}

// A dialog holding a gift grid: notes the keys its grid leaves to it, and
// its OK (which a plain dialog's Enter presses).
class GridHolder : public CDialog {
 public:
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (pMsg->message == WM_KEYDOWN) keys.push_back(pMsg->wParam);
    return CDialog::PreTranslateMessage(pMsg);
  }
  void OnOK() override { ++oks; }
  std::vector<WPARAM> keys;
  int oks = 0;
};

TEST_F(GiftChooser, TheGridFramesTheCellUnderTheMouseAndSendsItsGift) {
  CGiftSelectDlg& large = OpenSelect();
  CTenGiftSelDlg& ten = OpenTen();
  // The two choosers share the room's corner: each is clicked alone.
  ten.ShowWindow(SW_HIDE);
  // Five columns: the cell of column 2, row 1 is the eighth gift.
  ASSERT_EQ("", plat::ui::UserMove(&large.m_AllGift, 2 * 38 + 5, 66 + 5));
  EXPECT_EQ(large.m_AllGift.HotColumn(), 2);
  EXPECT_EQ(large.m_AllGift.HotRow(), 1);
  ASSERT_EQ("", plat::ui::UserClick(&large.m_AllGift, 2 * 38 + 5, 66 + 5));
  EXPECT_EQ(large.m_nSelected, 7);
  EXPECT_EQ(Text(&large, IDC_GIFT_NAME), "gift7");
  // The frame is drawn in its colour around the hot cell.
  const QImage grid = plat::ui::RenderToImage(&large.m_AllGift);
  ASSERT_FALSE(grid.isNull());
  EXPECT_EQ(grid.pixelColor(2 * 38, 66 + 20), QColor(131, 157, 214));
  large.ShowWindow(SW_HIDE);
  ten.ShowWindow(SW_SHOW);
  // Four columns: row 2 holds gifts 8 and 9 only.
  ASSERT_EQ("", plat::ui::UserMove(&ten.m_AllGift, 38 + 5, 2 * 66 + 5));
  ASSERT_EQ("", plat::ui::UserClick(&ten.m_AllGift, 38 + 5, 2 * 66 + 5));
  EXPECT_EQ(ten.m_nSelected, 9);
  EXPECT_EQ(Text(&ten, IDC_TENGIFT_NAME), "花篮");
  ASSERT_EQ("", plat::ui::UserMove(&ten.m_AllGift, 2 * 38 + 5, 2 * 66 + 5));
  EXPECT_EQ(ten.m_AllGift.HotColumn(), 2);
  ASSERT_EQ("", plat::ui::UserClick(&ten.m_AllGift, 2 * 38 + 5, 2 * 66 + 5));
  EXPECT_EQ(ten.m_nSelected, 9);

  // Enter and F5 typed at a grid stay there; other keys go on to the
  // dialog that holds it, which Enter would otherwise close.
  DlgTemplate plain;
  plain.id = 9871;
  plain.cx = 200;
  plain.cy = 200;
  plain.style = WS_POPUP | WS_VISIBLE;
  GridHolder holder;
  ASSERT_TRUE(holder.CreateIndirect(plain, nullptr));
  holder.ShowWindow(SW_SHOW);
  CGiftGridDlg alone(IDD_ALLGIFT, 5);
  ASSERT_TRUE(alone.Create(&holder, nullptr));
  alone.SetDlgCtrlID(1001);
  alone.ShowWindow(SW_SHOW);
  ASSERT_EQ("", plat::ui::UserFocus(&holder, 1001));
  ASSERT_EQ("", plat::ui::UserKey(&alone, "{Return}{F5}a"));
  EXPECT_EQ(holder.keys, std::vector<WPARAM>{'A'});
  EXPECT_EQ(holder.oks, 0);
  alone.DestroyWindow();
  holder.DestroyWindow();
}

TEST_F(GiftChooser, ReceiversComeFromTheRoomAndNeverTheOwnUser) {
  OpenRoom(ROOM_TYPE_LARGE);
  CGiftSelectDlg& large = OpenSelect();
  CTenGiftSelDlg& ten = OpenTen();
  large.SendMessage(WM_GIFT_SETRECEIVER, 1, 42);
  ten.SendMessage(WM_TENGIFT_SETRECEIVER, 1, 42);
  EXPECT_EQ(Text(&large, IDC_GIFT_RECEIVER), "Tom(42)");
  EXPECT_EQ(Text(&ten, IDC_TENGIFT_RECEIVER), "Tom");
  // A member chosen in a list of this room; another room's choice is not ours.
  CCurrentUser::Instance()->SetCurrentUser(nullptr, 77, room_->RoomKey());
  EXPECT_EQ(Text(&large, IDC_GIFT_RECEIVER), "77(77)");
  EXPECT_EQ(large.m_dwReceiver, 77u);
  // The text chat pane takes the same choice through a message of its own.
  EXPECT_TRUE(WaitFor([&] { return room_->pane.GetSelectedTarget() == 77u; }, 5000));
  int otherRoom = 0;
  CCurrentUser::Instance()->SetCurrentUser(nullptr, 43, &otherRoom);
  EXPECT_EQ(large.m_dwReceiver, 77u);
  large.OnCurrentUserChanged(nullptr, kMe);
  EXPECT_EQ(large.m_dwReceiver, 0u);
  EXPECT_EQ(Text(&large, IDC_GIFT_RECEIVER), "");
  ten.SendMessage(WM_TENGIFT_SETRECEIVER, 1, 0);
  EXPECT_EQ(ten.m_dwReceiver, 0u);
}

TEST_F(GiftChooser, GivingChecksInOrderAndKeepsTheChoiceEvenWhenRefused) {
  CGiftSelectDlg& c = OpenSelect();
  TypeCount(c, IDC_GIFT_COUNT, "0");
  c.m_nSelected = -1;
  struct Step {
    std::function<void()> change;
    const char* box;
  };
  const Step steps[] = {
      {[] {}, "请选择赠送的人!"},
      {[&] { c.SetReceiver(42); }, "请选择赠送的礼物!"},
      {[&] { Pick(c, 0); }, "请写明赠送礼物数量!"},
      {[&] { TypeCount(c, IDC_GIFT_COUNT, "6"); }, "你的虚拟币不够支付礼物"},  // 6000 > 5000
  };
  for (const Step& s : steps) {
    s.change();
    prompts_.boxes.clear();
    Give(c);
    ASSERT_EQ(prompts_.boxes.size(), 1u) << s.box;
    EXPECT_EQ(prompts_.boxes[0].first, s.box);
    EXPECT_EQ(prompts_.boxes[0].second, "提示");
    EXPECT_TRUE(Enabled(&c, IDC_GIFT_GIVE));
  }
  EXPECT_EQ(StoredChoice(), (std::pair<uint32_t, uint32_t>{0, 6}));
  // Exactly the money is enough (no connection here: nothing leaves).
  TypeCount(c, IDC_GIFT_COUNT, "5");
  prompts_.boxes.clear();
  Give(c);
  EXPECT_TRUE(prompts_.boxes.empty());
  EXPECT_FALSE(Enabled(&c, IDC_GIFT_GIVE));
  EXPECT_EQ(StoredChoice(), (std::pair<uint32_t, uint32_t>{0, 5}));
}

TEST_F(GiftChooser, AGiftGoesToTheServerThenTheButtonRestsAndTheHintShowsOnce) {
  OpenRoom(ROOM_TYPE_LARGE);
  Connect(2);
  CGiftSelectDlg& c = OpenSelect();
  room_->firstMics = {42};
  c.SetReceiver(42);
  ClickKind(c, 2);  // 2000001, 1000 each
  TypeCount(c, IDC_GIFT_COUNT, "3");
  Give(c);
  ASSERT_TRUE(WaitFor([&] { return server_.CommandsOf(769).size() == 1; }, 10000));
  EXPECT_EQ(server_.CommandsOf(769)[0].body,
            (roomserver::Bytes{0, 0, 0, 42, 0x00, 0x1E, 0x84, 0x81, 0, 0, 0, 3}));
  EXPECT_FALSE(Enabled(&c, IDC_GIFT_GIVE));
  EXPECT_EQ(room_->pane.GetSelectedTarget(), 42u);
  EXPECT_EQ(StoredChoice(), (std::pair<uint32_t, uint32_t>{10, 3}));
  // The pause ends with its timer.
  c.OnTimer(TIMER_GIVE_COOLDOWN);
  EXPECT_TRUE(Enabled(&c, IDC_GIFT_GIVE));
  // Slot 1 or 2: no hint. Then someone else: the hint, once only.
  EXPECT_FALSE(c.m_bHinted);
  c.SetReceiver(43);
  Give(c);
  c.OnTimer(TIMER_GIVE_COOLDOWN);
  Give(c);
  ASSERT_TRUE(WaitFor([&] { return server_.CommandsOf(769).size() == 3; }, 10000));
  EXPECT_TRUE(WaitFor([&] { return HintsShown() == 1; }, 10000));
  EXPECT_EQ(HintsShown(), 1);
  EXPECT_EQ(room_->pane.GetSelectedTarget(), 43u);
}

TEST_F(GiftChooser, TheAccountModeOffersTheApplicationOrTheExchange) {
  CGiftSelectDlg& c = OpenSelect();
  struct Case {
    BYTE state;
    WORD ownFlags;
    bool apply, received, exchange;
  };
  const Case cases[] = {
      {0, 0, false, true, true},
      {1, 0, true, false, false},
      {2, 0, false, true, true},
      {1, 8, false, true, true},  // flag 8: state 1 leaves the pane as it was
      {7, 0, false, true, true},  // an unknown state changes nothing
  };
  for (const Case& k : cases) {
    room_->members[kMe]->m_Rank = k.ownFlags;
    c.SetMode(k.state);
    EXPECT_EQ(Visible(&c, IDC_GIFT_APPLY), k.apply) << int(k.state);
    EXPECT_EQ(Visible(&c, IDC_GIFT_RECEIVED), k.received) << int(k.state);
    EXPECT_EQ(Visible(&c, IDC_GIFT_EXCHANGE), k.exchange) << int(k.state);
  }
  room_->members[kMe]->m_Rank = 0;
  // Each link shows and acts only in its own state: a click on each link
  // shown.
  for (BYTE state : {0, 1, 2}) {
    c.SetMode(state);
    host_.ClearCalls();
    for (UINT link : {IDC_GIFT_APPLY, IDC_GIFT_EXCHANGE}) {
      if (Visible(&c, link)) {
        ASSERT_EQ("", plat::ui::UserClickItem(&c, link)) << int(state);
      }
    }
    std::vector<std::string> expected;
    if (state == 1) expected = {"OpenURL http://www.example.test/coowork/index-2.htm"};
    if (state == 2) expected = {"OpenUserWebPage 2"};
    EXPECT_EQ(host_.Calls(), expected) << int(state);
  }
  c.ShowBalance(123456789012ull, 77);
  EXPECT_EQ(Text(&c, IDC_GIFT_MONEY), "123456789012虚拟币");
  EXPECT_EQ(Text(&c, IDC_GIFT_RECEIVED), "77礼金");
  // Enter, Escape and F5 typed in the pane never close or refresh it.
  host_.ClearCalls();
  const std::string count = Text(&c, IDC_GIFT_COUNT);
  ASSERT_EQ("", plat::ui::UserFocus(&c, IDC_GIFT_COUNT));
  ASSERT_EQ("", plat::ui::UserKey(c.GetDlgItem(IDC_GIFT_COUNT), "{Return}{Escape}{F5}"));
  EXPECT_TRUE(c.IsWindowVisible());
  EXPECT_TRUE(room_->IsWindowVisible());
  EXPECT_EQ(Text(&c, IDC_GIFT_COUNT), count);
  EXPECT_EQ(host_.Calls(), std::vector<std::string>{});
}

TEST_F(GiftChooser, TenPersonGivingChargesOnTheNoticeAndEarnsGiftMoney) {
  CTenGiftSelDlg& c = OpenTen();
  EXPECT_EQ(c.m_nSelected, -1);
  EXPECT_EQ(c.m_nCount, 0u);
  EXPECT_EQ(Text(&c, IDC_TENGIFT_MONEY), "5000虚拟币");
  EXPECT_EQ(Text(&c, IDC_TENGIFT_RECEIVED), "300礼金");
  // Plain boxes without a caption, the money text with its "!".
  c.SetReceiver(42);
  Pick(c, 5);  // 10000
  TypeCount(c, IDC_TENGIFT_COUNT, "1");
  prompts_.boxes.clear();
  Give(c);
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].first, "你的虚拟币不够支付礼物!");
  EXPECT_NE(prompts_.boxes[0].second, "提示");
  // Without a connection the gift never leaves: the button works again.
  Pick(c, 0);
  TypeCount(c, IDC_TENGIFT_COUNT, "2");
  Give(c);
  EXPECT_TRUE(Enabled(&c, IDC_TENGIFT_GIVE));
  EXPECT_EQ(room_->pane.GetSelectedTarget(), 42u);

  // The notice of the own gift: 2 x 1000 taken, the choice cleared.
  c.GetDlgItem(IDC_TENGIFT_GIVE)->EnableWindow(FALSE);
  host_.ClearCalls();
  c.ChargeGift(1000001, 2, 1);
  EXPECT_EQ(host_.Calls(), (std::vector<std::string>{"AdjustMyMoney 2000 subtract"}));
  EXPECT_EQ(Text(&c, IDC_TENGIFT_MONEY), "3000虚拟币");
  EXPECT_EQ(c.m_nSelected, -1);
  EXPECT_EQ(Text(&c, IDC_TENGIFT_NAME), "");
  EXPECT_EQ(Text(&c, IDC_TENGIFT_PRICE), "0虚拟币");
  EXPECT_EQ(c.m_nCount, 2u);
  EXPECT_TRUE(Enabled(&c, IDC_TENGIFT_GIVE));
  // An id of no gift costs nothing.
  host_.ClearCalls();
  c.ChargeGift(4000000, 5, 0);
  EXPECT_EQ(host_.Calls(), (std::vector<std::string>{"AdjustMyMoney 0 subtract"}));

  // Gift money: 70 per cent to the receiver, 5 per cent more with flags 8.
  struct Case {
    DWORD receiver;
    WORD flags;
    uint64_t gained;
  };
  for (const Case& k : {Case{kMe, 0, 2100}, Case{kMe, 8, 2250}, Case{42, 8, 150}, Case{42, 9, 0}}) {
    room_->members[kMe]->m_Rank = k.flags;
    host_.received = 300;
    c.OnGiftShown(k.receiver, 1000003, 3);
    EXPECT_EQ(host_.received, 300 + k.gained) << k.receiver << " " << k.flags;
    if (k.gained > 0) {
      EXPECT_EQ(Text(&c, IDC_TENGIFT_RECEIVED), std::to_string(300 + k.gained) + "礼金");
    }
  }
}

TEST_F(GiftChooser, TenPersonExchangeOpensTheSelfServicePageMaximised) {
  CTenGiftSelDlg& c = OpenTen();
  plat::ui::RecordingShell shell;
  ASSERT_EQ("", plat::ui::UserClickItem(&c, IDC_TENGIFT_EXCHANGE));
  const std::vector<plat::ui::ShellRequest> requests = shell.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(S(requests[0].verb), "open");
  EXPECT_EQ(requests[0].show, SW_SHOWMAXIMIZED);
  EXPECT_EQ(S(requests[0].file), "http://www.example.test/userselfservice/index.asp?myuin=801&myskey=k3y&pos=ljdh");
  // F5 and Escape typed in the pane: nothing more opens, and Escape, which
  // goes on to the room around it and closes the room, never ends the pane
  // itself.
  ASSERT_EQ("", plat::ui::UserFocus(&c, IDC_TENGIFT_EXCHANGE));
  ASSERT_EQ("", plat::ui::UserKey(c.GetDlgItem(IDC_TENGIFT_EXCHANGE), "{F5}{Escape}"));
  EXPECT_NE(c.GetStyle() & WS_VISIBLE, 0u);
  EXPECT_EQ(shell.Requests().size(), 1u);
}

TEST_F(GiftChooser, BothChoosersDrawTheirGridAndLabels) {
  OpenRoom(ROOM_TYPE_LARGE);
  CGiftSelectDlg& large = OpenSelect();
  CTenGiftSelDlg& ten = OpenTen();
  for (CGiftChooserBase* c : {static_cast<CGiftChooserBase*>(&large), static_cast<CGiftChooserBase*>(&ten)}) {
    c->SendMessage(c == &large ? WM_GIFT_SETRECEIVER : WM_TENGIFT_SETRECEIVER, 1, 42);
    // Each chosen alone in the corner; the pointer stays on the fourth cell,
    // which keeps its frame.
    (c == &large ? static_cast<CWnd&>(ten) : large).ShowWindow(SW_HIDE);
    c->ShowWindow(SW_SHOW);
    ClickKind(*c, 2);
    Pick(*c, 3);
  }
  TypeCount(ten, IDC_TENGIFT_COUNT, "5");
  ten.ShowWindow(SW_HIDE);
  large.ShowWindow(SW_SHOW);
  TypeCount(large, IDC_GIFT_COUNT, "5");
  ten.ShowWindow(SW_SHOW);
  for (auto [wnd, name] : {std::pair<CWnd*, const char*>{&large, "gift_select.png"},
                           std::pair<CWnd*, const char*>{&ten, "gift_tenselect.png"}}) {
    const QImage shot = plat::ui::RenderToImage(wnd);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(plat::ui::RenderToPng(wnd, chatviews_test::ArtefactPath(name).c_str()));
    // The grid's white ground with pictures on it.
    CRect grid;
    CGiftGridDlg& g = wnd == &large ? static_cast<CGiftGridDlg&>(large.m_AllGift) : ten.m_AllGift;
    g.GetWindowRect(&grid);
    wnd->ScreenToClient(&grid);
    int coloured = 0;
    for (int y = grid.top; y < grid.top + 66; ++y)
      for (int x = grid.left; x < grid.left + 38; ++x)
        if (shot.pixelColor(x, y) != QColor(255, 255, 255)) ++coloured;
    EXPECT_GT(coloured, 200) << name;
  }
}

}  // namespace
