// The game masters' windows as a person uses them: clicked and typed through
// real input, their requests checked at the main and room doubles on
// loopback against bytes built by hand, the doubles' scripted replies read
// into the controls, the notice window's links followed, the windows
// rendered and their pixels checked.
#include "game/lobby/AdminDlgs.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/PlayerRecords.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/MainConnection.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/RichEditConst.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"

using testing_support::PumpFor;
using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kOwnUin = 10001;
constexpr uint32_t kBobUin = 10007;

// Looks the control up through its parent by id, while EditText asks a rich edit directly. Both
// return the text as a std::string, so the tests compare it byte for byte.
std::string Text(CWnd* parent, UINT id) {
  CString text;
  parent->GetDlgItemText(static_cast<int>(id), text);
  return std::string(text);
}

// Callers pass 4 as `from` to step over the message header, two bytes of size and two of id.
// `from` must not exceed the size of `b`, since the iterator range is not checked.
std::string Str(const Bytes& b, size_t from) { return std::string(b.begin() + static_cast<long>(from), b.end()); }

// Writes the low `width` bytes of `v`, lowest first: 57 with width 2 gives 0x39, 0x00. The vector
// is not grown, so it must already reach `at + width`, and `width` may be at most 4 because a
// shift by 32 is undefined.
void PutLe(Bytes& b, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Le(const Bytes& b, size_t at, int width) {
  uint32_t v = 0;
  // The cast comes before the shift: a uint8_t would be promoted to a signed int, and the fourth
  // byte, moved up by 24, could run into the sign bit.
  for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// A room configuration body (after the header): robots' silver, interval, n,
// the same-IP byte, the name, then `tail` (entry and timed messages).
Bytes RoomBody(int32_t robots, int32_t interval, uint32_t n, uint8_t sameIp, const std::string& name,
               const std::string& tail) {
  // The fixed part takes 4 + 4 + 4 + 1 + 40 = 53 bytes, which makes 57 with the header. Offsets
  // here are 4 lower than in a whole message: n is at 8 here and at 12 there. The zero fill pads a
  // name shorter than 40 bytes.
  Bytes b(53, 0);
  // A negative amount travels as its two's complement: -5 becomes FB FF FF FF, and the dialog has
  // to show "-5" again.
  PutLe(b, 0, static_cast<uint32_t>(robots), 4);
  PutLe(b, 4, static_cast<uint32_t>(interval), 4);
  PutLe(b, 8, n, 4);
  b[12] = sameIp;
  std::memcpy(b.data() + 13, name.data(), std::min<size_t>(name.size(), 40));
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// The colour of the `bytes` long character at `pos` of a rich edit.
COLORREF ColourAt(CRichEditCtrl& edit, long pos, long bytes = 1) {
  // The format can only be asked of the selection, so the selection is moved to the character and
  // put back afterwards. Positions and `bytes` count bytes, which is why callers pass 2 for a
  // Chinese character.
  long a = 0, b = 0;
  edit.GetSel(a, b);
  edit.SetSel(pos, pos + bytes);
  CHARFORMAT cf;
  edit.GetSelectionCharFormat(cf);
  edit.SetSel(a, b);
  return cf.crTextColor;
}

// Works like ColourAt but leaves the character selected, so a caller that renders the window
// afterwards has to clear the selection first.
DWORD EffectsAt(CRichEditCtrl& edit, long pos) {
  edit.SetSel(pos, pos + 1);
  CHARFORMAT cf;
  edit.GetSelectionCharFormat(cf);
  return cf.dwEffects;
}

std::string EditText(CRichEditCtrl& edit) {
  CString text;
  edit.GetWindowText(text);
  return std::string(text);
}

// Pixels of `img` inside `area` whose colour is near `colour`.
int CountNear(const QImage& img, const QRect& area, QColor colour) {
  int n = 0;
  // QRect's bottom and right are the last row and column inside the area, hence the <=. The other
  // two conditions clip the area to the image on those sides; its left and top must not be
  // negative.
  for (int y = area.top(); y <= area.bottom() && y < img.height(); ++y)
    for (int x = area.left(); x <= area.right() && x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // The comparison yields 0 or 1, which is added to the count. The three channel differences
      // together must stay below 90, so smoothed glyph edges count too: (230, 20, 20) against pure
      // red gives 25 + 20 + 20 = 65.
      n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <
           90;
    }
  return n;
}

// Lightness is the mean of the strongest and weakest channel, so black text counts while pure red,
// at 127, does not. Coloured labels are therefore counted with CountNear.
int CountDark(const QImage& img, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom() && y < img.height(); ++y)
    for (int x = area.left(); x <= area.right() && x < img.width(); ++x) n += img.pixelColor(x, y).lightness() < 90;
  return n;
}

// Every shown child lies inside the window, with its own pixels.
void ExpectControlsInside(CWnd* dlg) {
  // Window rectangles are in screen coordinates and must be converted before they are compared
  // with the client area. Right and bottom are exclusive, so a control may touch the edge. Hidden
  // children are skipped, and a misplaced control does not stop the check of the others.
  CRect client;
  dlg->GetClientRect(&client);
  for (CWnd* child : dlg->GetChildren()) {
    if (!child->IsWindowVisible()) continue;
    CRect r;
    child->GetWindowRect(&r);
    dlg->ScreenToClient(&r);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << "control " << child->GetDlgCtrlID() << " at " << r.left << "," << r.top << "," << r.right << ","
        << r.bottom;
  }
}

// An empty path from ArtefactPath means the picture is not kept; the pixel checks work on the
// image in memory and do not depend on it.
void Save(const QImage& img, const char* name) {
  const std::string path = testing_support::ArtefactPath("lobby", name);
  if (!path.empty()) img.save(QString::fromStdString(path));
}

// A notifier of the test that records the user ids of the locate notices.
class LocateRecorder : public CMessageNotifier {
 public:
  // The pointer argument carries the user id itself as a number, not an address, so it is
  // converted and must not be dereferenced.
  void OnRecievedMessage(msg_header*, int, void* a, void*) override {
    located.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a)));
  }
  BOOL IsAlive() override { return TRUE; }
  std::vector<uint32_t> located;
};

// The fixture holds both ends of the wire: the connection under test and the doubles it talks to.
// A test calls Connect first, scripts replies on the doubles, then opens a dialog from the service
// table through Run and compares the frames that the doubles received.
class AdminDlgsTest : public LobbyScratch {
 protected:
  // The skin, the global object and the connection exist before InstallAdminDlgServices fills the
  // table from which the tests take their dialogs. TearDown replaces that table with an empty one,
  // so nothing installed here reaches the next test.
  void SetUp() override {
    LobbyScratch::SetUp();
    plat::SetProgramFolder("");
    skin_.Load();
    global_ = std::make_unique<CHallGlobal>();
    connection_ = std::make_unique<CCharServerConnection>();
    InstallAdminDlgServices();
  }
  // The order matters: the room is deleted through the connection that holds it, then the
  // connection goes, and the doubles stop after their clients. The base class is torn down last,
  // as it was set up first.
  void TearDown() override {
    if (room_ && connection_->PeekRoomConnection() == room_) connection_->DeleteRoomConnection();
    connection_.reset();
    if (main_) main_->Stop();
    if (roomServer_) roomServer_->Stop();
    global_.reset();
    GetLobbyServices() = LobbyServices();
    LobbyScratch::TearDown();
  }

  // A failed ASSERT in here returns from Connect alone, so each test wraps the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well. With `inRoom` false, `roomIp` is not read and may be
  // null.
  void Connect(const char* mainIp, const char* roomIp, bool inRoom) {
    accounts_ = std::make_shared<gameserver::AccountStore>();
    main_ = std::make_unique<gameserver::MainServerDouble>(accounts_);
    ASSERT_TRUE(main_->Start(mainIp));
    ASSERT_TRUE(lobbytest::ConnectMain(*connection_, mainIp));
    if (!inRoom) return;
    roomServer_ = std::make_unique<gameserver::RoomServerDouble>(accounts_);
    ASSERT_TRUE(roomServer_->Start(roomIp));
    room_ = new CHallRoomInfo(kOwnUin, &record_);
    ASSERT_TRUE(room_->Connect(roomIp, roomServer_->Port()));
    // Connect returns before the link is up, so the room is handed to the connection only once it
    // reports itself connected. From then on the dialogs behave as inside a room.
    ASSERT_TRUE(WaitFor([&] { return room_->IsConnected(); }));
    connection_->SetRoomConnection(room_);
  }

  // The action is queued before the service is called because the service returns only when its
  // dialog has closed. `act` therefore has to close the dialog itself, by clicking a button or
  // calling EndDialog. The two overloads serve services with and without a parent window; the
  // parent given is null.
  INT_PTR Run(const std::function<INT_PTR(CWnd*)>& service, std::function<void(CDialog*)> act) {
    answers_.QueueDialog(std::move(act));
    return service(nullptr);
  }
  INT_PTR Run(const std::function<INT_PTR()>& service, std::function<void(CDialog*)> act) {
    answers_.QueueDialog(std::move(act));
    return service();
  }

  CHallSkin skin_;
  std::unique_ptr<CHallGlobal> global_;
  std::unique_ptr<CCharServerConnection> connection_;
  std::shared_ptr<gameserver::AccountStore> accounts_;
  std::unique_ptr<gameserver::MainServerDouble> main_;
  std::unique_ptr<gameserver::RoomServerDouble> roomServer_;
  RoomRecord record_;
  // A bare pointer because connection_ holds the room after Connect. A test that deletes the room
  // earlier sets this to null, so that TearDown does not touch it again.
  CHallRoomInfo* room_ = nullptr;
  plat::ui::RecordingAnswerer answers_;
};

}  // namespace

TEST(AdminWireForms, ServerAndRoomConfigurationsAreReadWithinTheirBytes) {
  // The server configuration: version at 8, text to the end; a 9-byte
  // message reads nothing.
  Bytes ack = {14, 0, 0x21, 0x10, 9, 9, 9, 9, 13, 0};
  const std::string welcome = "欢迎";
  // The two characters take four bytes, which with the ten bytes before the text gives the size 14
  // in the header. The version fills bytes 8 and 9, so a message of 9 bytes lacks its second half.
  ack.insert(ack.end(), welcome.begin(), welcome.end());
  ServerConfig server;
  ASSERT_TRUE(server.Read(ack.data(), static_cast<int>(ack.size())));
  EXPECT_EQ(server.version, 13);
  EXPECT_EQ(server.text, welcome);
  ServerConfig shortOne;
  EXPECT_FALSE(shortOne.Read(ack.data(), 9));
  EXPECT_TRUE(shortOne.text.empty());
  // A header that claims less than arrived bounds the text.
  Bytes claimed = ack;
  // All 14 bytes are still passed in, but the header now says 12: 12 - 10 leaves two bytes of
  // text, the first character.
  claimed[0] = 12;
  ASSERT_TRUE(server.Read(claimed.data(), static_cast<int>(claimed.size())));
  EXPECT_EQ(server.text, welcome.substr(0, 2));
  // Built back: 4 zero bytes, the version, the text.
  const std::string built = server.Build();
  // The length 10 is given because the literal contains zero bytes, at the first of which a plain
  // conversion would stop. The size is 0x0c, ten bytes and the two of text kept from the message
  // read before.
  EXPECT_EQ(built, std::string("\x0c\x00\x22\x00\x00\x00\x00\x00\x0d\x00", 10) + welcome.substr(0, 2));

  // The entry message may take at most size - 57 bytes, and a timed message exists when bytes
  // remain after it: 63 - 57 - 4 leaves 2, while 61 - 57 - 4 leaves none. The huge n guards
  // against wrapping, since 57 + 0xFFFFFFFF is 56 in 32 bits and would pass a check by addition.
  struct Row {
    const char* what;
    int size;
    uint32_t n;
    bool ok;
    bool timed;
  } rows[] = {
      {"57 bytes, n 0", 57, 0, true, false},   {"56 bytes", 56, 0, false, false},
      {"n to the end", 61, 4, true, false},    {"n one past the end", 61, 5, false, false},
      {"a timed message", 63, 4, true, true},  {"n huge", 57, 0xFFFFFFFF, false, false},
  };
  for (const Row& row : rows) {
    // The filler leaves the 40-byte name field full and without a terminating zero, so reading
    // must stop at the field's end by itself.
    Bytes m(static_cast<size_t>(row.size), 'x');
    PutLe(m, 0, static_cast<uint32_t>(row.size), 2);
    PutLe(m, 2, MSG_RS_ROOM_CONFIG, 2);
    PutLe(m, 12, row.n, 4);
    RoomConfig room;
    EXPECT_EQ(room.Read(m.data(), row.size), row.ok) << row.what;
    if (row.ok) EXPECT_EQ(room.hasTimed, row.timed) << row.what;
  }

  // Names: 45 bytes go as 40; a double-byte character across the 40th byte
  // goes whole or not at all.
  RoomConfig out;
  out.name = std::string(45, 'n');
  std::string m = out.Build();
  ASSERT_EQ(m.size(), 57u);
  EXPECT_EQ(m.substr(17, 40), std::string(40, 'n'));
  // The character would need bytes 40 and 41 of a 40-byte field. Its place stays zero, and the "a"
  // behind it must not move up into the gap.
  out.name = std::string(39, 'n') + "你" + "abcd";
  m = out.Build();
  EXPECT_EQ(m.substr(17, 40), std::string(39, 'n') + std::string(1, '\0'));

  // Only web addresses are opened.
  for (const auto& [text, open] : std::vector<std::pair<std::string, bool>>{
           {"http://127.0.0.1/x", true}, {"HTTPS://h/", true}, {"file:///etc/passwd", false},
           {"javascript:alert(1)", false}, {"Bob", false}, {"http:", false}})
    EXPECT_EQ(IsOpenableAddress(text), open) << text;
}

TEST_F(AdminDlgsTest, TheServerConfigurationIsAskedForShownAndSentBack) {
  ASSERT_NO_FATAL_FAILURE(Connect("127.0.197.1", nullptr, false));
  const std::string welcome = "欢迎";
  Bytes body = {7, 7, 7, 7, 13, 0};
  body.insert(body.end(), welcome.begin(), welcome.end());
  main_->SetReply(MSG_CS_GM_GET_SERVER_CONFIG, MSG_CS_GM_GET_SERVER_CONFIG_ACK, body);
  const auto& run = GetLobbyServices().runModifyCharServerConfigDlg;
  ASSERT_TRUE(run);
  const INT_PTR result = Run(run, [&](CDialog* dlg) {
    ASSERT_TRUE(WaitFor([&] { return Text(dlg, IDC_SERVER_TEXT) == welcome; }));
    // 13 is also the value the field has before any reply, so it proves nothing alone; the wait
    // for the text above shows that the reply has been read.
    EXPECT_EQ(Text(dlg, IDC_SERVER_VERSION), "13");
    // The request: the header alone.
    const auto asked = main_->FramesOf(MSG_CS_GM_GET_SERVER_CONFIG);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].bytes, (Bytes{4, 0, 0x21, 0}));
    // The dialog is disabled while it waits for the reply, and the click on OK below needs it
    // enabled.
    ASSERT_TRUE(WaitFor([&] { return dlg->IsWindowEnabled(); }));
    ExpectControlsInside(dlg);
    const QImage img = plat::ui::RenderToImage(dlg);
    Save(img, "gm_server_config.png");
    EXPECT_EQ(img.width(), 400);
    EXPECT_EQ(img.height(), 200);
    EXPECT_GT(CountDark(img, QRect(20, 42, 200, 18)), 20) << "the version label";
    EXPECT_GT(CountDark(img, QRect(30, 100, 60, 20)), 10) << "the scrolling text";
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_SERVER_OK), "");
  });
  EXPECT_EQ(result, IDOK);
  // The dialog has closed by now, but its message still has to cross the loopback connection, so
  // the frame is waited for.
  ASSERT_TRUE(WaitFor([&] { return !main_->FramesOf(MSG_CS_GM_SET_SERVER_CONFIG).empty(); }));
  const Bytes sent = main_->FramesOf(MSG_CS_GM_SET_SERVER_CONFIG)[0].bytes;
  // The reply carried 7, 7, 7, 7 before the version; zeros go back in their place, so those four
  // bytes are not echoed.
  Bytes expected = {14, 0, 0x22, 0, 0, 0, 0, 0, 13, 0};
  expected.insert(expected.end(), welcome.begin(), welcome.end());
  EXPECT_EQ(sent, expected);
}

TEST_F(AdminDlgsTest, AShortServerReplyFillsNothing) {
  ASSERT_NO_FATAL_FAILURE(Connect("127.0.197.2", nullptr, false));
  // Five bytes of body and four of header make 9, one short of the 10 that precede the text.
  main_->SetReply(MSG_CS_GM_GET_SERVER_CONFIG, MSG_CS_GM_GET_SERVER_CONFIG_ACK, Bytes{1, 2, 3, 4, 5});
  Run(GetLobbyServices().runModifyCharServerConfigDlg, [&](CDialog* dlg) {
    ASSERT_TRUE(WaitFor([&] { return !main_->FramesOf(MSG_CS_GM_GET_SERVER_CONFIG).empty(); }));
    // The reply ends the wait; the fields keep their first values.
    ASSERT_TRUE(WaitFor([&] { return dlg->IsWindowEnabled(); }));
    PumpFor(100);
    EXPECT_EQ(Text(dlg, IDC_SERVER_VERSION), "13");
    EXPECT_EQ(Text(dlg, IDC_SERVER_TEXT), "");
    dlg->EndDialog(IDCANCEL);
  });
  EXPECT_TRUE(main_->FramesOf(MSG_CS_GM_SET_SERVER_CONFIG).empty());
}

TEST_F(AdminDlgsTest, WithoutARoomTheRoomConfigurationClosesAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Connect("127.0.197.3", nullptr, false));
  bool acted = false;
  const INT_PTR result = Run(GetLobbyServices().runModifyRoomConfigDlg, [&](CDialog*) { acted = true; });
  EXPECT_EQ(result, IDCANCEL);
  (void)acted;
}

TEST_F(AdminDlgsTest, TheRoomConfigurationReplyFillsTheDialogOrNothing) {
  const std::string entry = "{\\rtf1\\ansi hi}";
  struct Case {
    const char* what;
    Bytes body;
    bool filled;
    std::string entryText;  // prefix of the entry box's text
    std::string timedText;
  };
  const std::string fallback = "【系统消息】修改这里";
  // The bodies lack the 4-byte header: 52 zeros make a message of 56 bytes, one below the minimum.
  // In the last case n claims 9 bytes where four follow. Where a message is absent, the dialog is
  // expected to put its default text in the box.
  const Case cases[] = {
      {"n 0 and nothing after", RoomBody(-5, 30, 0, 1, "一厅", ""), true, fallback, fallback},
      {"the entry message to the end", RoomBody(-5, 30, static_cast<uint32_t>(entry.size()), 1, "一厅", entry), true,
       "hi", fallback},
      {"56 bytes", Bytes(52, 0), false, "", ""},
      {"n too large", RoomBody(-5, 30, 9, 1, "一厅", "abcd"), false, "", ""},
  };
  ASSERT_NO_FATAL_FAILURE(Connect("127.0.197.4", "127.0.197.5", true));
  for (const Case& k : cases) {
    roomServer_->SetReply(MSG_RS_GET_ROOM_CONFIG, MSG_RS_ROOM_CONFIG, k.body);
    // One double serves all cases and keeps every frame, so a new request shows as one more than
    // before.
    const size_t before = roomServer_->FramesOf(MSG_RS_GET_ROOM_CONFIG).size();
    Run(GetLobbyServices().runModifyRoomConfigDlg, [&](CDialog* dlg) {
      auto* room = static_cast<CModifyCurrentRoomConfigDlg*>(dlg);
      ASSERT_TRUE(WaitFor([&] { return roomServer_->FramesOf(MSG_RS_GET_ROOM_CONFIG).size() == before + 1; }))
          << k.what;
      EXPECT_EQ(roomServer_->FramesOf(MSG_RS_GET_ROOM_CONFIG).back().bytes, (Bytes{4, 0, 0x28, 0x21})) << k.what;
      if (k.filled) {
        // rfind with position 0 can match at the start alone, which makes it a prefix test; the
        // default text is followed by more that is not compared here.
        ASSERT_TRUE(WaitFor([&] { return EditText(room->TimedEdit()).rfind(k.timedText, 0) == 0; })) << k.what;
        EXPECT_EQ(EditText(room->EntryEdit()).rfind(k.entryText, 0), 0u) << k.what << ": " << EditText(room->EntryEdit());
        EXPECT_EQ(Text(dlg, IDC_ROOM_INTERVAL), "30") << k.what;
        EXPECT_EQ(Text(dlg, IDC_ROOM_ROBOT_SILVER), "-5") << k.what;
        EXPECT_EQ(Text(dlg, IDC_ROOM_NAME), "一厅") << k.what;
        EXPECT_EQ(Text(dlg, IDC_ROOM_SAME_IP), "禁止") << k.what;
        // The default text: its label red, its edit-here black.
        EXPECT_EQ(ColourAt(room->TimedEdit(), 0), RGB(255, 0, 0)) << k.what;
        // The label is six characters of two bytes each, so the text after it starts at byte 12,
        // and 2 bytes select its first character.
        EXPECT_EQ(ColourAt(room->TimedEdit(), static_cast<long>(std::string("【系统消息】").size()), 2), RGB(0, 0, 0))
            << k.what;
      } else {
        // A dropped reply gives no signal to wait for, so the test allows a fixed time and then
        // checks that the boxes are empty, without even the default texts.
        PumpFor(300);
        EXPECT_EQ(EditText(room->EntryEdit()), "") << k.what;
        EXPECT_EQ(EditText(room->TimedEdit()), "") << k.what;
        EXPECT_EQ(Text(dlg, IDC_ROOM_NAME), "") << k.what;
      }
      dlg->EndDialog(IDCANCEL);
    });
  }
}

TEST_F(AdminDlgsTest, TheRoomConfigurationGoesBackWithEmptyMessagesAndACutName) {
  ASSERT_NO_FATAL_FAILURE(Connect("127.0.197.6", "127.0.197.7", true));
  roomServer_->SetReply(MSG_RS_GET_ROOM_CONFIG, MSG_RS_ROOM_CONFIG, RoomBody(100, 0, 0, 0, "一厅", ""));
  struct Case {
    std::string typed;
    std::string field;
  };
  const Case cases[] = {{std::string(45, 'r'), std::string(40, 'r')},
                        {std::string(39, 'r') + "你好", std::string(39, 'r') + std::string(1, '\0')}};
  for (const Case& k : cases) {
    const size_t before = roomServer_->FramesOf(MSG_RS_SET_ROOM_CONFIG).size();
    const INT_PTR result = Run(GetLobbyServices().runModifyRoomConfigDlg, [&](CDialog* dlg) {
      auto* room = static_cast<CModifyCurrentRoomConfigDlg*>(dlg);
      // The default text shows that the reply has been taken in. Emptying the boxes earlier would
      // let the reply fill them again.
      ASSERT_TRUE(WaitFor([&] { return EditText(room->TimedEdit()).rfind("【系统消息】", 0) == 0; }));
      // A person empties both messages and types the name.
      for (UINT id : {IDC_ROOM_ENTRY, IDC_ROOM_TIMED}) {
        ASSERT_EQ(plat::ui::UserFocus(dlg, static_cast<int>(id)), "");
        ASSERT_EQ(plat::ui::UserKey(dlg, "{Ctrl+A}{Delete}"), "");
      }
      EXPECT_EQ(EditText(room->EntryEdit()), "");
      ASSERT_EQ(plat::ui::UserFocus(dlg, static_cast<int>(IDC_ROOM_NAME)), "");
      ASSERT_EQ(plat::ui::UserKey(dlg, ("{Ctrl+A}{Delete}" + k.typed).c_str()), "");
      // The box keeps everything typed, even 45 bytes; the cut to 40 appears in the message alone.
      EXPECT_EQ(Text(dlg, IDC_ROOM_NAME), k.typed);
      // Compares addresses, so the layout and the picture are checked for the first case only.
      // This relies on `k` being a reference into `cases`.
      if (&k == &cases[0]) {
        ExpectControlsInside(dlg);
        const QImage img = plat::ui::RenderToImage(dlg);
        Save(img, "gm_room_config.png");
        EXPECT_EQ(img.width(), 375);
        EXPECT_EQ(img.height(), 540);
        EXPECT_GT(CountDark(img, QRect(15, 38, 150, 90)), 60) << "the four labels";
      }
      EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_ROOM_OK), "");
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_TRUE(WaitFor([&] { return roomServer_->FramesOf(MSG_RS_SET_ROOM_CONFIG).size() == before + 1; }));
    const Bytes sent = roomServer_->FramesOf(MSG_RS_SET_ROOM_CONFIG).back().bytes;
    // With both messages empty nothing follows the fixed part: an emptied rich edit must not send
    // an empty RTF document, which would make the message longer and n non-zero. The silver of 100
    // comes back as the reply gave it.
    ASSERT_EQ(sent.size(), 57u);
    EXPECT_EQ(Le(sent, 0, 2), 57u);
    EXPECT_EQ(Le(sent, 2, 2), MSG_RS_SET_ROOM_CONFIG);
    EXPECT_EQ(Le(sent, 4, 4), 100u);
    EXPECT_EQ(Le(sent, 8, 4), 0u);
    EXPECT_EQ(Le(sent, 12, 4), 0u) << "n";
    EXPECT_EQ(sent[16], 0);
    EXPECT_EQ(std::string(sent.begin() + 17, sent.begin() + 17 + static_cast<long>(k.field.size())), k.field);
  }
}

TEST_F(AdminDlgsTest, TheSystemMessageGoesToEveryRoomOutsideARoom) {
  ASSERT_NO_FATAL_FAILURE(Connect("127.0.197.8", nullptr, false));
  const INT_PTR result = Run(GetLobbyServices().runSendSystemMessageDlg, [&](CDialog* dlg) {
    auto* system = static_cast<CSendSystemMessageDlg*>(dlg);
    CButton* box = static_cast<CButton*>(dlg->GetDlgItem(static_cast<int>(IDC_GM_ROOM_ONLY)));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCheck(), BST_UNCHECKED);
    // Without a room the box has nothing to choose, so it is unchecked and disabled, and the
    // message is expected at the main server.
    EXPECT_FALSE(box->IsWindowEnabled());
    EXPECT_EQ(EditText(system->TextEdit()).rfind("【系统消息】修改这里", 0), 0u);
    EXPECT_EQ(ColourAt(system->TextEdit(), 0), RGB(255, 0, 0));
    ExpectControlsInside(dlg);
    const QImage img = plat::ui::RenderToImage(dlg);
    Save(img, "gm_system_message.png");
    EXPECT_EQ(img.width(), 367);
    EXPECT_GT(CountNear(img, QRect(10, 4, 80, 16), QColor(255, 255, 255)), 15) << "the title in the caption band";
    EXPECT_GT(CountNear(img, QRect(10, 36, 347, 110), QColor(255, 0, 0)), 20) << "the red label";
    EXPECT_GT(CountNear(img, QRect(10, 36, 347, 110), QColor(0, 0, 255)), 20) << "the blue label";
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_GM_SEND), "");
  });
  EXPECT_EQ(result, IDOK);
  ASSERT_TRUE(WaitFor([&] { return !main_->FramesOf(MSG_CS_GM_SYSTEM_MESSAGE).empty(); }));
  const Bytes sent = main_->FramesOf(MSG_CS_GM_SYSTEM_MESSAGE)[0].bytes;
  EXPECT_EQ(Le(sent, 0, 2), sent.size());
  EXPECT_EQ(Le(sent, 2, 2), 0x0025u);
  EXPECT_EQ(Str(sent, 4).rfind("{\\rtf", 0), 0u);
  // RTF writes bytes outside ASCII as \'xx, so the Chinese text has to be looked for in its
  // escaped form.
  EXPECT_NE(Str(sent, 4).find("\\'d0\\'de\\'b8\\'c4"), std::string::npos) << Str(sent, 4);
}

TEST_F(AdminDlgsTest, InARoomTheCheckedSystemMessageGoesToTheRoomAndAnEmptyOneNowhere) {
  ASSERT_NO_FATAL_FAILURE(Connect("127.0.197.9", "127.0.197.10", true));
  // A file a person picks through the link replaces the text.
  Write("x.rtf", "{\\rtf1\\ansi loaded}");
  std::string native;
  ASSERT_TRUE(plat::NativePath((root_ / "x.rtf").string(), native));
  // Queued before the dialog runs, because the click on the load link opens the file dialog from
  // inside the modal loop, where its answer must be ready.
  answers_.QueueFile(CString((root_ / "x.rtf").string().c_str()));
  INT_PTR result = Run(GetLobbyServices().runSendSystemMessageDlg, [&](CDialog* dlg) {
    auto* system = static_cast<CSendSystemMessageDlg*>(dlg);
    CButton* box = static_cast<CButton*>(dlg->GetDlgItem(static_cast<int>(IDC_GM_ROOM_ONLY)));
    EXPECT_EQ(box->GetCheck(), BST_CHECKED);
    EXPECT_TRUE(box->IsWindowEnabled());
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_GM_LOAD), "");
    // The whole text is compared, not a prefix: the file replaces the default message and is not
    // added to it.
    EXPECT_EQ(EditText(system->TextEdit()), "loaded");
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_GM_SEND), "");
  });
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(answers_.FileDialogs().size(), 1u);
  EXPECT_EQ(std::string(answers_.FileDialogs()[0].defaultExt), ".rtf");
  ASSERT_TRUE(WaitFor([&] { return !roomServer_->FramesOf(MSG_RS_GM_SYSTEM_MESSAGE).empty(); }));
  const Bytes sent = roomServer_->FramesOf(MSG_RS_GM_SYSTEM_MESSAGE)[0].bytes;
  EXPECT_EQ(Le(sent, 0, 2), sent.size());
  EXPECT_NE(Str(sent, 4).find("loaded"), std::string::npos);
  EXPECT_TRUE(main_->FramesOf(MSG_CS_GM_SYSTEM_MESSAGE).empty());

  // Emptied by the person: the dialog closes and sends nothing.
  result = Run(GetLobbyServices().runSendSystemMessageDlg, [&](CDialog* dlg) {
    ASSERT_EQ(plat::ui::UserFocus(dlg, static_cast<int>(IDC_GM_TEXT)), "");
    ASSERT_EQ(plat::ui::UserKey(dlg, "{Ctrl+A}{Delete}"), "");
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_GM_SEND), "");
  });
  EXPECT_EQ(result, IDCANCEL);
  PumpFor(200);
  // The one frame is from the first send. Nothing announces that a message was not sent, hence the
  // fixed wait before counting.
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_GM_SYSTEM_MESSAGE).size(), 1u);
}

TEST_F(AdminDlgsTest, TheNoticeWindowShowsTheSenderAsALinkToHisSeatAndOpensOnlyWebAddresses) {
  ASSERT_NO_FATAL_FAILURE(Connect("127.0.197.11", "127.0.197.12", true));
  // Bob is a player of the room.
  Bytes wire(kUserInfoWireSize, 0);
  // The record is zero-filled, so both copies of the name end in a zero. The player is put
  // straight into the room's map under his user id, with no message from the room server, and the
  // sender's name can then be found there.
  PutLe(wire, 0, kBobUin, 4);
  std::memcpy(wire.data() + 4, "Bob", 3);
  std::memcpy(wire.data() + 16, "Bob", 3);
  room_->m_players[kBobUin] = std::make_unique<CRoomPlayer>(wire.data(), nullptr, room_);
  LocateRecorder recorder;
  room_->RegisterNotifier(MSG_LOCAL_LOCATE_PLAYER, &recorder);

  const LobbyServices& services = GetLobbyServices();
  CShowGMMessageDlg* dlg = services.newGmMessageDlg();
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(dlg->IsWindowVisible());
  services.showGmMessage(dlg, "{\\rtf1 hi}", "Bob");
  ASSERT_TRUE(dlg->IsWindowVisible());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg->GetWidget()));
  CRichEditCtrl& notice = dlg->TextEdit();
  EXPECT_EQ(EditText(notice), "来自Bob:\r\nhi");
  EXPECT_EQ(ColourAt(notice, 0), RGB(255, 0, 0));
  EXPECT_EQ(EffectsAt(notice, 0) & CFE_LINK, 0u) << "来自";
  // Positions are bytes: 来自 takes 0 to 3, Bob 4 to 6 and the colon 7. Testing 5 and 7 shows that
  // the link covers the name and ends before the colon.
  EXPECT_NE(EffectsAt(notice, 5) & CFE_LINK, 0u) << "Bob";
  EXPECT_EQ(EffectsAt(notice, 7) & CFE_LINK, 0u) << ":";
  // EffectsAt left the colon selected; the selection is cleared so that its highlight does not
  // show in the picture.
  notice.SetSel(-1, -1);
  ExpectControlsInside(dlg);
  EXPECT_FALSE(notice.TextEdit()->textCursor().hasSelection());
  const QImage img = plat::ui::RenderToImage(dlg);
  Save(img, "gm_notice.png");
  CRect edit;
  notice.GetWindowRect(&edit);
  dlg->ScreenToClient(&edit);
  EXPECT_GT(CountNear(img, QRect(edit.left, edit.top, 60, 24), QColor(255, 0, 0)), 10) << "来自 in red";

  // A person clicks the name, its text counted in characters of the view.
  auto clickOn = [&](const std::string& utf8) {
    QTextEdit* view = notice.TextEdit();
    // Notices gather in the same window, so the last occurrence is the newest one. The cursor is
    // set behind the first character and the click lands 2 pixels to its right, inside the second,
    // well within the link.
    const int at = view->document()->toPlainText().lastIndexOf(QString::fromStdString(utf8));
    ASSERT_GE(at, 0) << utf8;
    QTextCursor c(view->document());
    c.setPosition(at + 1);
    const QRect r = view->cursorRect(c);
    // cursorRect answers in viewport coordinates while the click is given in those of the control,
    // so the point is mapped between them.
    const QPoint p = view->viewport()->mapTo(view, QPoint(r.left() + 2, r.center().y()));
    EXPECT_EQ(plat::ui::UserClick(&notice, p.x(), p.y()), "");
  };
  clickOn("Bob");
  EXPECT_EQ(recorder.located, (std::vector<uint32_t>{kBobUin}));

  plat::ui::RecordingShell shell;
  services.showGmMessage(dlg, "{\\rtf1 x}", "http://127.0.0.1/x");
  clickOn("http://127.0.0.1/x");
  ASSERT_EQ(shell.Requests().size(), 1u);
  EXPECT_EQ(std::string(shell.Requests()[0].verb), "open");
  EXPECT_EQ(std::string(shell.Requests()[0].file), "http://127.0.0.1/x");
  services.showGmMessage(dlg, "{\\rtf1 y}", "file:///etc/passwd");
  clickOn("file:///etc/passwd");
  // Still the one request of the web address before. The locate count below stays at one as well,
  // so this sender leads to neither a page nor a seat.
  EXPECT_EQ(shell.Requests().size(), 1u) << "no file is opened";
  EXPECT_EQ(recorder.located.size(), 1u);

  // OK only hides the window; the notices stay for the next one.
  EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_GM_SEND), "");
  EXPECT_FALSE(dlg->IsWindowVisible());
  EXPECT_EQ(EditText(notice).rfind("来自Bob:", 0), 0u);
  // The recorder is a local of this test, so its registration must end before it goes out of
  // scope, and here also before the room is deleted.
  room_->UnregisterNotifier(MSG_LOCAL_LOCATE_PLAYER, &recorder);

  // Outside any room a click on the name does nothing.
  connection_->DeleteRoomConnection();
  room_ = nullptr;
  dlg->ShowWindow(SW_SHOW);
  // The earlier notices are still in the window, so the name can be found and clicked although the
  // room is gone.
  clickOn("Bob");
  EXPECT_EQ(recorder.located.size(), 1u);
  // The fixture does not hold this window, so the test gives it back through the table it came
  // from, before TearDown empties that table.
  services.deleteGmMessageDlg(dlg);
}
