// The room window's gifts, prizes, broadcasts and balances, driven by the
// host's room documents: the gift id mapping, the gift picture sizes, the
// gift stage and choosers of both room types, the banner and the broadcast
// pane.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "plugins/chatroom/BannerStatic.h"
#include "plugins/chatroom/GiftSelectDlg.h"
#include "plugins/chatroom/GiftStage.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/RoomGifts.h"
#include "plugins/chatroom/RoomMembers.h"
#include "plugins/chatroom/SystemBroadDlg.h"
#include "plugins/chatroom/TenGiftSelDlg.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "testing/common/WaitFor.h"
#include "testing/pluginhost/RecordingHost.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine behind the room's logs frees some of its own objects through
// a base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

using IMPTPChat::CIMPTPChatDlg;
using testing_support::WaitFor;

// kMe is both the host's own contact and the plugin's m_MyUin. Open() puts kMe and kBob in each
// room but not kAlice, so lines about her show her number where a nickname would stand, as in
// "30003(30003)".
constexpr DWORD kMe = 10001;
constexpr DWORD kBob = 20002;
constexpr DWORD kAlice = 30003;
// The longest wait for a log to show a text, in milliseconds.
constexpr int kLoadMs = 30000;

// The length is passed along, so the copy does not stop at an embedded NUL.
std::string S(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

// The attribute makes the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it there on a definition.
std::string Str(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Str(const char* format, ...) {
  // vsnprintf cuts whatever passes 2047 characters without an error, so a longer room document
  // would arrive truncated and must not be built with this helper.
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// A host that names gifts "g<index>" for any index it is asked for (and
// keeps the indexes), and keeps the balances the room stores in it.
class GiftHost : public RecordingHost {
 public:
  // The choosers' grids show the gift strips the suite is given.
  GiftHost() {
    const char* strips[3] = {"giftfirst.bmp", "giftSecond.bmp", "giftthird.bmp"};
    // Each list takes images of 32 x 60, so a strip 320 pixels wide gives ten of them. Pixels of
    // RGB(0, 128, 128) become the transparent mask. A strip that cannot be read leaves its list
    // created but empty, and the suite goes on.
    for (int i = 0; i < 3; ++i) {
      lists[i].Create(32, 60, ILC_COLOR24 | ILC_MASK, 10, 0);
      const QImage strip(QString::fromStdString(plat::ProgramFolder() + "/face/gift/" + strips[i]));
      if (strip.isNull()) continue;
      CBitmap bitmap;
      // The CBitmap takes over the handle and frees it at the end of the pass; the image list
      // keeps its own copy of the pixels.
      bitmap.Attach(plat::ui::BitmapFromImage(strip));
      lists[i].Add(&bitmap, RGB(0, 128, 128));
    }
  }
  // Kinds 1 and 2 give the first and second strip, any other kind the third. The list stays the
  // host's own, so callers must not delete it.
  CImageList* GetGiftImageList(int kind) override { return &lists[kind == 1 ? 0 : kind == 2 ? 1 : 2]; }
  // Answers even for indexes outside the real list, so a missing range check in the room shows up
  // as an entry in listIndexes instead of failing here.
  CString GetListItemText(int code) override {
    listIndexes.push_back(code);
    CString name;
    name.Format("g%d", code);
    return name;
  }
  // The value and the event are stored before onBalance runs, so a hook that reads the host finds
  // the new amount.
  void SetMyMoney(ULONGLONG amount) override {
    money = amount;
    events.push_back(Str("SetMyMoney %llu", static_cast<unsigned long long>(amount)));
    // The hook is empty unless a test sets it, and calling an empty std::function throws.
    if (onBalance) onBalance();
  }
  void SetMyReceived(ULONGLONG amount) override {
    received = amount;
    events.push_back(Str("SetMyReceived %llu", static_cast<unsigned long long>(amount)));
    if (onBalance) onBalance();
  }
  ULONGLONG GetMyMoney() override { return money; }
  ULONGLONG GetMyReceived() override { return received; }
  // The last figure of the event is 1 for adding and 0 for taking: "AdjustMyMoney 3000 0" brings
  // the starting 1000000 down to 997000. The amounts are unsigned, so taking more than there is
  // wraps round.
  void AdjustMyMoney(ULONGLONG amount, bool add) override {
    events.push_back(Str("AdjustMyMoney %llu %d", static_cast<unsigned long long>(amount), add ? 1 : 0));
    money = add ? money + amount : money - amount;
  }
  // Leaves no event and calls no hook, unlike the money side: a test that must notice this call
  // has to look at the amount itself.
  void AdjustMyReceived(ULONGLONG amount, bool add) override {
    received = add ? received + amount : received - amount;
  }

  CImageList lists[3];
  std::vector<int> listIndexes;
  // Balance calls in the order they came, as text, so that one comparison checks the calls, their
  // arguments and their order.
  std::vector<std::string> events;
  std::function<void()> onBalance;
  ULONGLONG money = 1000000;
  ULONGLONG received = 0;
};

// A GIF of w x h pixels, every pixel colour 0, written by hand: two colours,
// codes of three bits, a clear code before every pair of pixels so the code
// size never grows.
QByteArray MakeGif(int w, int h) {
  // For 33 x 44 this makes 1452 pixels, so 726 groups of three codes and the end code: 2179 codes
  // of three bits, 818 bytes, written as four blocks.
  QByteArray g("GIF89a");
  // GIF numbers are little-endian: 300 is written as the bytes 2C 01.
  const auto u16 = [&g](int v) {
    g.append(static_cast<char>(v & 0xFF));
    g.append(static_cast<char>((v >> 8) & 0xFF));
  };
  u16(w);
  u16(h);
  g.append(static_cast<char>(0x80));  // a global table of two colours
  g.append('\0');
  g.append('\0');
  // The length is given because the second byte is zero and would end the string for the
  // one-argument append.
  g.append("\xFF\x00\x00\xFF\xFF\xFF", 6);
  // The image descriptor: placed at 0,0, as large as the whole canvas, with a zero flag byte for
  // no colour table of its own and no interlacing.
  g.append(',');
  u16(0);
  u16(0);
  u16(w);
  u16(h);
  g.append('\0');
  // Two is the smallest value the format allows, even for two colours. It fixes the clear code at
  // 4, the end code at 5 and the first code width at three bits.
  g.append(static_cast<char>(2));  // minimum code size
  std::vector<int> codes;
  for (int i = 0; i < w * h; i += 2) {
    codes.push_back(4);  // clear
    codes.push_back(0);
    // With an odd number of pixels the last group holds one pixel, so the image never gets more
    // data than it has room for.
    if (i + 1 < w * h) codes.push_back(0);
  }
  codes.push_back(5);  // end
  QByteArray data;
  unsigned bits = 0;
  int nbits = 0;
  for (int code : codes) {
    // Codes are packed from the lowest bit up. The first three, 4 0 0, make nine bits: the byte 04
    // goes out and one zero bit stays for the next code.
    bits |= static_cast<unsigned>(code) << nbits;
    nbits += 3;
    while (nbits >= 8) {
      data.append(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      nbits -= 8;
    }
  }
  // The last bits go out in a byte of their own, filled up with zeros; without it the end code
  // could be lost.
  if (nbits > 0) data.append(static_cast<char>(bits & 0xFF));
  // GIF data travels in blocks of at most 255 bytes, each after its length byte. The zero length
  // that follows the loop ends the data and ';' ends the file.
  for (int at = 0; at < data.size(); at += 255) {
    const int n = std::min(255, static_cast<int>(data.size()) - at);
    g.append(static_cast<char>(n));
    g.append(data.mid(at, n));
  }
  g.append('\0');
  g.append(';');
  return g;
}

// A failed ASSERT here returns from this helper alone: the test is marked as failed but its body
// runs on. The file is closed when f goes out of scope, so it can be read as soon as the call
// returns.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Replaces the screen measures for as long as the object lives and puts the real ones back in its
// destructor, so window layouts do not depend on the machine's display.
struct ScreenForTest {
  ScreenForTest(int w, int h) {
    const RECT screen{0, 0, w, h};
    plat::ui::SetScreenForTests(&screen, &screen);
  }
  ~ScreenForTest() { plat::ui::SetScreenForTests(nullptr, nullptr); }
};

// Ties a plugin to a recording host and drives it as the program would: Open() makes a room
// window, Xml() feeds it a document, and the tests read the room's panes and the host's events.
// Balances and queues can be read as soon as Xml() returns, while log text arrives later and has
// to be waited for.
class RoomGiftsTest : public ::testing::Test {
 protected:
  // Each ASSERT that fails here ends SetUp and the test body is skipped, but TearDown still runs,
  // so it has to cope with a half-finished setup.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    host.SetRootDir(dir.path().toStdString() + "/");
    me.number = kMe;
    me.nickname = "me";
    host.SetMyInfo(me);
    // RTLD_NOW resolves every symbol at once, so a module with one missing fails here and not in
    // the middle of a test. The handle then serves as the plugin's HINSTANCE.
    module = ::dlopen(SALLIVO_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    plugin.SetModulHandle(static_cast<HINSTANCE>(module));
    plugin.m_MyUin = kMe;
    // A global pointer to a member of this fixture: TearDown must clear it before the member is
    // destroyed.
    IMPTPChat::g_pPlugin = &plugin;
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    // Both calls are paired with the two Destory calls in TearDown.
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  }
  void TearDown() override {
    // Closes the rooms a test left open while the plugin, the image resources and the module are
    // still there for their closing code. The bound of 20 keeps a window that does not go away
    // from hanging the suite.
    for (int guard = 0; guard < 20; ++guard) {
      HWND h = host.FindPluginWindow("IMPTPCHAT", 0);
      if (h == nullptr) break;
      ::SendMessage(h, WM_CLOSE, 0, 0);
    }
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
    // The global pointer and the data root outlive the fixture, so both are reset; one test points
    // the data root at a folder that is deleted with it.
    IMPTPChat::g_pPlugin = nullptr;
    plat::SetDataRoot("");
    // Unloaded last, after everything that may use it. It is null when SetUp stopped before
    // loading it.
    if (module != nullptr) ::dlclose(module);
  }

  // Opens the room through the plugin, then finds its window through the host by room id. The
  // result is null when there is no such window or it is of another class, so callers assert on it
  // first.
  CIMPTPChatDlg* Open(WORD type, DWORD id) {
    plugin.OpenRoomWindow(type, id);
    auto* room = dynamic_cast<CIMPTPChatDlg*>(CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", id)));
    if (room != nullptr) {
      room->AddMember(new IMPTPChat::CChatUserInfoEx(kBob, "bob", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0));
      room->AddMember(new IMPTPChat::CChatUserInfoEx(kMe, "me", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    }
    return room;
  }
  void Xml(const std::string& doc) { plugin.OnRcvXMLMessage(doc.c_str()); }
  // Sends one gift document. money and received are the balances left after the gift: the large
  // room passes them on to the host, while the ten-person room ignores them and charges the price
  // itself. amount is signed so that a test can send a count below zero.
  void Gift(DWORD room, DWORD source, DWORD target, DWORD giftId, int amount, uint64_t money, uint64_t received) {
    Xml(Str("<?xml version=\"1.0\"?><RCVGIFT><RoomID>%u</RoomID><SRCUIN>%u</SRCUIN><DSTUIN>%u</DSTUIN>"
            "<GIFTID>%u</GIFTID><AMOUNT>%d</AMOUNT><MONEYREMAIN>%" PRIu64 "</MONEYREMAIN>"
            "<RECEIVEDREMAIN>%" PRIu64 "</RECEIVEDREMAIN></RCVGIFT>",
            room, source, target, giftId, amount, money, received));
  }
  // A missing control reads as an empty text, so a check for an expected text fails without a
  // crash.
  static std::string Label(CWnd* pane, UINT id) {
    CString text;
    if (CWnd* w = pane->GetDlgItem(static_cast<int>(id))) w->GetWindowText(text);
    return S(text);
  }
  // A missing control counts as not shown, so a false result alone does not prove that the control
  // exists.
  static bool Shown(CWnd* pane, UINT id) {
    CWnd* w = pane->GetDlgItem(static_cast<int>(id));
    return w != nullptr && w->IsWindowVisible();
  }
  // Polls because the log fills after the document is handled. Log 0 is the public one, log 1 the
  // second. A check that a text is absent means something only after such a wait for a later text.
  static bool LogShows(CIMPTPChatDlg* room, int log, const std::string& text, int ms = kLoadMs) {
    return WaitFor([&] { return S(room->TextChatPane()->GetLogText(log)).find(text) != std::string::npos; }, ms);
  }

  // Declared first, so it is in force before the plugin is built and is lifted after the plugin
  // and the host are gone.
  ScreenForTest screen{1280, 1024};
  QTemporaryDir dir;
  // Declared before the plugin and so destroyed after it.
  GiftHost host;
  IMPTPChat::IMPTPChatPlugin plugin;
  IMContact me;
  void* module = nullptr;
};

// Ids below 2000000 count from 1000001, the two millions from 1999991 and the three millions from
// 2999981: 2000001 gives 10 and 3000010 gives 29. 4000000 comes back unchanged. The mapping checks
// no bounds, and its signed 64-bit result lets 5 become -999996 instead of wrapping.
TEST(RoomGiftMapping, IdsMapToTheHostListByTheirRangesBase) {
  struct Case {
    DWORD id;
    int64_t index;
  } cases[] = {
      {1000001, 0},       {1000010, 9},         {1999999, 999998}, {2000000, 9},
      {2000001, 10},      {2999999, 1000008},   {3000000, 19},     {3000010, 29},
      {3999999, 1000018}, {4000000, 4000000},   {5, -999996},      {0, -1000001},
  };
  for (const Case& c : cases) EXPECT_EQ(IMPTPChat::RoomGiftIndex(c.id), c.index) << c.id;
}

// The number follows the zeros unpadded, so 9 gives "Gift09.gif" and 10 "Gift010.gif". The picture
// size tests below rely on this change at nine.
TEST(RoomGiftMapping, PictureFilesAreNamedWithTwoZerosUpToEightAndOneFromNine) {
  EXPECT_EQ(IMPTPChat::GiftPictureFileName(1), "Gift001.gif");
  EXPECT_EQ(IMPTPChat::GiftPictureFileName(8), "Gift008.gif");
  EXPECT_EQ(IMPTPChat::GiftPictureFileName(9), "Gift09.gif");
  EXPECT_EQ(IMPTPChat::GiftPictureFileName(10), "Gift010.gif");
  EXPECT_EQ(IMPTPChat::GiftPictureFileName(30), "Gift030.gif");
}

// The range check lies in RoomGiftName, not in the mapping. 3000010 reaches index 29, the last the
// suite accepts, while 1000000 maps to -1 and 1999999 to 999998, and both must give an empty name.
TEST_F(RoomGiftsTest, GiftNamesReadOnlyEntriesOfTheHostsList) {
  EXPECT_EQ(S(IMPTPChat::RoomGiftName(2000000)), "g9");
  EXPECT_EQ(S(IMPTPChat::RoomGiftName(1000001)), "g0");
  EXPECT_EQ(S(IMPTPChat::RoomGiftName(3000010)), "g29");
  // Below its base, far past the list, and the ids of no range: no name, and
  // the host is never asked for an index outside its list.
  host.listIndexes.clear();
  for (DWORD id : {5u, 0u, 1000000u, 1999999u, 4000000u, 0xFFFFFFFFu})
    EXPECT_EQ(S(IMPTPChat::RoomGiftName(id)), "") << id;
  EXPECT_TRUE(host.listIndexes.empty());
}

TEST_F(RoomGiftsTest, PictureSizesComeFromTheFilesUnderRootAndDefaultOtherwise) {
  const QString gifts = dir.path() + "/face/Gift/";
  WriteFile(gifts + "Gift001.gif", MakeGif(33, 44));
  WriteFile(gifts + "Gift009.gif", MakeGif(50, 60));  // number 9 is looked for as Gift09.gif
  WriteFile(gifts + "Gift010.gif", MakeGif(70, 80));
  // The signature is right but no image follows, so the file is found and its decoding fails.
  WriteFile(gifts + "Gift002.gif", QByteArray("GIF89a not a picture"));
  // Proves first that Qt can read the handmade GIF, so a wrong size further down is the room's
  // doing and not MakeGif's.
  ASSERT_EQ(QImage(gifts + "Gift001.gif").size(), QSize(33, 44));

  // The size table already has its 30 entries when Open() returns, so the pictures have to be
  // written before it.
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_TEN, 41);
  ASSERT_NE(room, nullptr);
  ASSERT_EQ(room->m_GiftSizes.size(), 30u);
  EXPECT_EQ(room->GetGiftSizeCount(), 30);
  // Pairs of int can be compared and printed by gtest as they are. The index is one less than the
  // number in the file name: index 0 reads Gift001.gif, index 9 Gift010.gif.
  const auto size = [&](int index) {
    const CSize s = room->GetGiftPictureSize(index);
    return std::make_pair(static_cast<int>(s.cx), static_cast<int>(s.cy));
  };
  EXPECT_EQ(size(0), std::make_pair(33, 44));
  EXPECT_EQ(size(1), std::make_pair(130, 140));  // unreadable
  EXPECT_EQ(size(8), std::make_pair(130, 140));
  EXPECT_EQ(size(9), std::make_pair(70, 80));
  EXPECT_EQ(size(29), std::make_pair(130, 140));
  EXPECT_EQ(size(30), std::make_pair(130, 140));  // past the table
}

TEST_F(RoomGiftsTest, GivenPicturesAreFoundInTheProgramFolderWhenRootIsTheDataRoot) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  // The data root is a new, empty folder and ROOTDIR points at it, so any size other than the
  // default must have come from the program folder.
  plat::SetDataRoot(data.path().toStdString());
  host.SetRootDir(plat::DataRoot() + "/");
  // The expected size is read from the picture itself, so the test holds when the given pictures
  // are replaced by others.
  const QImage given(QString::fromStdString(plat::ProgramFolder() + "/face/gift/Gift001.gif"));
  ASSERT_FALSE(given.isNull()) << "the generated gift pictures are missing";

  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_TEN, 42);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->GetGiftPictureSize(0).cx, given.width());
  EXPECT_EQ(room->GetGiftPictureSize(0).cy, given.height());
  EXPECT_EQ(room->GetGiftPictureSize(8).cx, 130);  // Gift009.gif is there, Gift09.gif not
}

// GetGiftChooser returns whichever chooser the room type has, so shared code need not ask for the
// type. The stage getters of a ten-person room answer null and 0, which their callers have to
// expect.
TEST_F(RoomGiftsTest, LargeRoomMakesStageAndChooserTenRoomItsOwnChooser) {
  CIMPTPChatDlg* large = Open(IMPTPChat::ROOM_TYPE_LARGE, 43);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(large->GiftStagePane(), nullptr);
  ASSERT_NE(large->GiftChooserPane(), nullptr);
  EXPECT_EQ(large->TenGiftChooserPane(), nullptr);
  EXPECT_TRUE(large->GiftStagePane()->IsWindowVisible());
  EXPECT_TRUE(large->GiftChooserPane()->IsWindowVisible());
  EXPECT_EQ(large->GetGiftChooser(), large->GiftChooserPane());
  EXPECT_EQ(large->GetStageLog(), &large->GiftStagePane()->m_Log);
  EXPECT_GT(large->GetStageWidth(), 0);
  EXPECT_EQ(large->GiftChooserPane()->m_dwRoomId, 43u);

  CIMPTPChatDlg* ten = Open(IMPTPChat::ROOM_TYPE_TEN, 44);
  ASSERT_NE(ten, nullptr);
  EXPECT_EQ(ten->GiftStagePane(), nullptr);
  EXPECT_EQ(ten->GiftChooserPane(), nullptr);
  ASSERT_NE(ten->TenGiftChooserPane(), nullptr);
  // The side pane starts with the video adjust bar: the chooser waits hidden.
  EXPECT_FALSE(ten->TenGiftChooserPane()->IsWindowVisible());
  EXPECT_EQ(ten->GetGiftChooser(), ten->TenGiftChooserPane());
  EXPECT_EQ(ten->GetStageLog(), nullptr);
  EXPECT_EQ(ten->GetStageWidth(), 0);
  // The banner runs with the welcome line.
  ASSERT_NE(ten->Banner(), nullptr);
  EXPECT_EQ(ten->Banner()->GetSegmentCount(), 1);
  EXPECT_EQ(ten->Banner()->GetSegment(0).m_strText, "Xolva欢迎您,祝您在Xolva天天开心");
  // One value carries both colour and style: RGB fills the low 24 bits and the style flag is added
  // by OR.
  EXPECT_EQ(ten->Banner()->GetSegment(0).m_dwColorStyle, RGB(242, 242, 0) | CTS_ITALIC);
  EXPECT_EQ(ten->Banner()->GetScrollStep(), 500);
  EXPECT_NE(ten->Banner()->GetTimerId(), 0u);
  EXPECT_TRUE(ten->Banner()->IsWindowVisible());
  // A window of no size still counts as visible, so the size is checked as well.
  CRect bannerRect;
  ten->Banner()->GetWindowRect(&bannerRect);
  EXPECT_GT(bannerRect.Width(), 0) << bannerRect.left << " " << bannerRect.top << " " << bannerRect.Height();
  EXPECT_GT(bannerRect.Height(), 0);
}

TEST_F(RoomGiftsTest, GiftToMeInLargeRoomShowsBalancesBeforeItsLine) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 45);
  ASSERT_NE(room, nullptr);
  IMPTPChat::CGiftSelectDlg* chooser = room->GiftChooserPane();
  // When the host hears of the balances the chooser shows them already and
  // the line is not in the log yet.
  std::vector<std::string> seen;
  // Runs inside the host's two setters and notes both labels and whether the line is in the log,
  // as 1 or 0. Both notes must hold 4321 and 876 and end in 0: even at the first setter the
  // chooser shows both new balances.
  host.onBalance = [&] {
    seen.push_back(Label(chooser, IMPTPChat::IDC_GIFT_MONEY) + "|" + Label(chooser, IMPTPChat::IDC_GIFT_RECEIVED) +
                   "|" + std::to_string(S(room->TextChatPane()->GetLogText(0)).find("总共3个") != std::string::npos));
  };
  Gift(45, kBob, kMe, 2000000, 3, 4321, 876);
  // The hook refers to locals of this test, so it is taken off before they go out of scope.
  host.onBalance = nullptr;
  EXPECT_EQ(host.events, (std::vector<std::string>{"SetMyMoney 4321", "SetMyReceived 876"}));
  ASSERT_EQ(seen.size(), 2u);
  for (const std::string& s : seen) {
    EXPECT_NE(s.find("4321"), std::string::npos) << s;
    EXPECT_NE(s.find("876礼金"), std::string::npos) << s;
    EXPECT_EQ(s.back(), '0') << s;
  }
  // The stage plays it.
  ASSERT_EQ(room->GiftStagePane()->m_Pending.size(), 1u);
  // Read before the wait for the log: the stage takes gifts out of m_Pending as it plays them, and
  // this reference would then point at nothing.
  const IMPTPChat::PendingGift& queued = room->GiftStagePane()->m_Pending.front();
  EXPECT_EQ(queued.sender, kBob);
  EXPECT_EQ(queued.receiver, kMe);
  EXPECT_EQ(queued.giftId, 2000000u);
  EXPECT_EQ(queued.total, 3u);
  // The line names the sender, "你", the count and the gift of index 9.
  EXPECT_TRUE(LogShows(room, 0, "总共3个g9")) << S(room->TextChatPane()->GetLogText(0));
  const std::string log = S(room->TextChatPane()->GetLogText(0));
  EXPECT_NE(log.find("[bob(20002)]"), std::string::npos) << log;
  EXPECT_NE(log.find("[你]"), std::string::npos) << log;
}

// The box stops the stage animation alone: m_Pending stays empty, while the balances still reach
// host and chooser and the line for id 1000002, index 1, still appears.
TEST_F(RoomGiftsTest, BlockedFlowersQueueNoAnimationButKeepBalancesAndLine) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 46);
  ASSERT_NE(room, nullptr);
  // The box is one the pane keeps hidden: no person reaches it, its state is
  // set as the program would set it.
  EXPECT_FALSE(room->TextChatPane()->m_btnBlockFlower.IsWindowVisible());
  room->TextChatPane()->m_btnBlockFlower.SetCheck(1);
  Gift(46, kBob, kMe, 1000002, 7, 55, 66);
  EXPECT_TRUE(room->GiftStagePane()->m_Pending.empty());
  EXPECT_EQ(host.events, (std::vector<std::string>{"SetMyMoney 55", "SetMyReceived 66"}));
  EXPECT_NE(Label(room->GiftChooserPane(), IMPTPChat::IDC_GIFT_MONEY).find("55"), std::string::npos);
  EXPECT_TRUE(LogShows(room, 0, "总共7个g1")) << S(room->TextChatPane()->GetLogText(0));
}

TEST_F(RoomGiftsTest, OthersGiftsTouchNoBalanceAndAddNoLine) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 47);
  ASSERT_NE(room, nullptr);
  // Neither side is me, so the balances 1 and 2 in the document must not reach the host, though
  // the stage still plays the gift.
  Gift(47, kAlice, kBob, 1000001, 2, 1, 2);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(room->GiftStagePane()->m_Pending.size(), 1u);
  // My own gift to someone: balances, no line of mine. An id below its base
  // and a count below zero: a line-free notice, no name, no huge animation.
  Gift(47, kMe, kBob, 5, -4, 10, 20);
  EXPECT_EQ(host.events, (std::vector<std::string>{"SetMyMoney 10", "SetMyReceived 20"}));
  ASSERT_EQ(room->GiftStagePane()->m_Pending.size(), 2u);
  // The total is unsigned, so -4 has to become 0 before it is stored; converted directly it would
  // be a count of over four billion.
  EXPECT_EQ(room->GiftStagePane()->m_Pending.back().total, 0u);
  // Then a gift of an unmapped id to me: the line comes with an empty name.
  host.listIndexes.clear();
  Gift(47, kBob, kMe, 5, 2, 10, 20);
  EXPECT_TRUE(LogShows(room, 0, "总共2个")) << S(room->TextChatPane()->GetLogText(0));
  // Other parts of the room may ask the host for names too, so the test checks that each index is
  // in range and not that none was asked for.
  for (int index : host.listIndexes) EXPECT_TRUE(index >= 0 && index < 30) << index;
  EXPECT_EQ(S(room->TextChatPane()->GetLogText(0)).find("总共2个g"), std::string::npos);
}

TEST_F(RoomGiftsTest, TenRoomQueuesTheLineAndChargesMyOwnGift) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_TEN, 48);
  ASSERT_NE(room, nullptr);
  IMPTPChat::CTenGiftSelDlg* chooser = room->TenGiftChooserPane();
  ASSERT_NE(chooser, nullptr);
  Gift(48, kBob, kAlice, 1000003, 2, 0, 0);
  EXPECT_TRUE(host.events.empty());  // someone else's: nothing charged

  // Puts the chooser in a state that differs from the expected one, with the button disabled and a
  // gift selected, so that the reset by my own gift can be seen.
  chooser->GetDlgItem(IMPTPChat::IDC_TENGIFT_GIVE)->EnableWindow(FALSE);
  chooser->m_nSelected = 4;
  // Three pieces at 1000 make the 3000 taken from the host. The 999 in the document differs on
  // purpose: were it used, the events would show SetMyMoney.
  Gift(48, kMe, kBob, 1000001, 3, 999, 999);  // index 0 costs 1000 a piece
  EXPECT_EQ(host.events, (std::vector<std::string>{"AdjustMyMoney 3000 0"}));
  EXPECT_EQ(host.money, 1000000u - 3000u);
  EXPECT_EQ(chooser->m_nSelected, -1);
  EXPECT_TRUE(chooser->GetDlgItem(IMPTPChat::IDC_TENGIFT_GIVE)->IsWindowEnabled());

  // The ten-person room has no stage; both gifts wait in the text pane's queue in the order they
  // came, even the one that charged me nothing.
  const auto& queue = room->TextChatPane()->m_GiftQueue;
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue.front().sender, kBob);
  EXPECT_EQ(queue.front().receiver, kAlice);
  EXPECT_EQ(queue.front().giftId, 1000003u);
  EXPECT_EQ(queue.front().total, 2);
  EXPECT_EQ(queue.back().sender, kMe);
  EXPECT_EQ(queue.back().total, 3);
}

TEST_F(RoomGiftsTest, NoticeOfSuccessAddsNoLineAndEnablesGivingAgain) {
  for (WORD type : {IMPTPChat::ROOM_TYPE_LARGE, IMPTPChat::ROOM_TYPE_TEN}) {
    // The type is part of the id, so the two passes open different rooms.
    const DWORD id = 50 + type;
    CIMPTPChatDlg* room = Open(type, id);
    ASSERT_NE(room, nullptr);
    CWnd* give = type == IMPTPChat::ROOM_TYPE_LARGE
                     ? room->GiftChooserPane()->GetDlgItem(IMPTPChat::IDC_GIFT_GIVE)
                     : room->TenGiftChooserPane()->GetDlgItem(IMPTPChat::IDC_TENGIFT_GIVE);
    ASSERT_NE(give, nullptr);
    give->EnableWindow(FALSE);
    Xml(Str("<?xml version=\"1.0\"?><RCVNTYMSG><RoomID>%u</RoomID><NTYMSG>送礼成功</NTYMSG></RCVNTYMSG>", id));
    EXPECT_TRUE(give->IsWindowEnabled()) << type;
    // Disabled again before the second notice; otherwise the button would still be enabled from
    // the first and the check would prove nothing.
    give->EnableWindow(FALSE);
    Xml(Str("<?xml version=\"1.0\"?><RCVNTYMSG><RoomID>%u</RoomID><NTYMSG>余额不足</NTYMSG></RCVNTYMSG>", id));
    EXPECT_TRUE(give->IsWindowEnabled()) << type;
    // The failure shows (forced, though system lines are off); the success,
    // posted before it, never does.
    ASSERT_TRUE(LogShows(room, 0, "余额不足")) << type << S(room->TextChatPane()->GetLogText(0));
    EXPECT_EQ(S(room->TextChatPane()->GetLogText(0)).find("送礼成功"), std::string::npos) << type;
    room->SendMessage(WM_CLOSE, 0, 0);
  }
}

// The sender decides the log: with SRCUIN 10001, which is me, the line starts with "我" and goes to
// log 1, otherwise to log 0. PRIZE is shown as the multiple and PRIZECOUNT as the amount.
TEST_F(RoomGiftsTest, PrizeLinesGoToTheSecondLogForMineAndThePublicLogForOthers) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 55);
  ASSERT_NE(room, nullptr);
  Xml("<?xml version=\"1.0\"?><WINPRIZE><FID>55</FID><SRCUIN>10001</SRCUIN><DESTUIN>20002</DESTUIN>"
      "<PRIZE>3</PRIZE><PRIZECOUNT>700</PRIZECOUNT></WINPRIZE>");
  Xml("<?xml version=\"1.0\"?><WINPRIZE><FID>55</FID><SRCUIN>30003</SRCUIN><DESTUIN>20002</DESTUIN>"
      "<PRIZE>5</PRIZE><PRIZECOUNT>90</PRIZECOUNT></WINPRIZE>");
  EXPECT_TRUE(LogShows(room, 1, "我刷给bob(20002)礼金中奖(金额:700,倍数:3)")) << S(room->TextChatPane()->GetLogText(1));
  EXPECT_TRUE(LogShows(room, 0, "30003(30003)刷给bob(20002)礼金中奖(金额:90,倍数:5)"))
      << S(room->TextChatPane()->GetLogText(0));
  // These checks follow both waits, since a log that is still empty would pass them.
  EXPECT_EQ(S(room->TextChatPane()->GetLogText(0)).find("我刷给"), std::string::npos);
  EXPECT_EQ(S(room->TextChatPane()->GetLogText(1)).find("30003(30003)"), std::string::npos);
}

// LOLCALFID picks the room whose banner shows the text, here 56, while FID and ROOMNAME tell where
// the gift was given. The tag spellings are those the document carries and must stay. The text
// replaces the welcome run, so the count stays at 1.
TEST_F(RoomGiftsTest, GreatGiftGoesOnTheBannerAsItsOnlyRun) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_TEN, 56);
  ASSERT_NE(room, nullptr);
  Xml("<?xml version=\"1.0\"?><GREATEGIFTMSG><LOLCALFID>56</LOLCALFID><FID>9</FID><ROOMNAME>other</ROOMNAME>"
      "<SRCUIN>30003</SRCUIN><SRCNAME>alice</SRCNAME><DESTUIN>20002</DESTUIN><DESTNAME>bob</DESTNAME>"
      "<GIFTID>2000000</GIFTID><PRIZE>0</PRIZE><AMOUT>5</AMOUT></GREATEGIFTMSG>");
  ASSERT_NE(room->Banner(), nullptr);
  EXPECT_EQ(room->Banner()->GetSegmentCount(), 1);
  EXPECT_EQ(room->Banner()->GetSegment(0).m_strText, "alice(30003) 在房间other(9)送给 bob(20002) 5个g9");
  // ROOMINFO's description takes its place the same way.
  room->SetBannerText("welcome to the room");
  EXPECT_EQ(room->Banner()->GetSegmentCount(), 1);
  EXPECT_EQ(room->Banner()->GetSegment(0).m_strText, "welcome to the room");
}

TEST_F(RoomGiftsTest, MoneyUpdatesAndAccountStateReachTheLargeRoomsChooser) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 57);
  ASSERT_NE(room, nullptr);
  IMPTPChat::CGiftSelectDlg* chooser = room->GiftChooserPane();
  // The amount is the largest a 64-bit unsigned number holds, so any step through a signed or
  // narrower type would change the label.
  Xml("<?xml version=\"1.0\"?><UPDATEMONEY><RMID>57</RMID><MONEY>18446744073709551615</MONEY>"
      "<RECEIVED>9</RECEIVED></UPDATEMONEY>");
  EXPECT_NE(Label(chooser, IMPTPChat::IDC_GIFT_MONEY).find("18446744073709551615"), std::string::npos);
  EXPECT_EQ(Label(chooser, IMPTPChat::IDC_GIFT_RECEIVED), "9礼金");
  EXPECT_TRUE(host.events.empty());  // the host keeps its own balances here

  Xml("<?xml version=\"1.0\"?><MYINFO><FID>57</FID><ACCOUNTSTATE>0</ACCOUNTSTATE></MYINFO>");
  // The account state becomes the chooser's mode: 0 shows the received balance and hides the apply
  // control, 1 does the reverse.
  EXPECT_EQ(chooser->m_byMode, 0);
  EXPECT_FALSE(Shown(chooser, IMPTPChat::IDC_GIFT_APPLY));
  EXPECT_TRUE(Shown(chooser, IMPTPChat::IDC_GIFT_RECEIVED));
  Xml("<?xml version=\"1.0\"?><MYINFO><FID>57</FID><ACCOUNTSTATE>1</ACCOUNTSTATE></MYINFO>");
  EXPECT_EQ(chooser->m_byMode, 1);
  EXPECT_TRUE(Shown(chooser, IMPTPChat::IDC_GIFT_APPLY));
  EXPECT_FALSE(Shown(chooser, IMPTPChat::IDC_GIFT_RECEIVED));

  // A ten-person room has no such chooser: nothing happens.
  CIMPTPChatDlg* ten = Open(IMPTPChat::ROOM_TYPE_TEN, 58);
  ASSERT_NE(ten, nullptr);
  Xml("<?xml version=\"1.0\"?><UPDATEMONEY><RMID>58</RMID><MONEY>1</MONEY><RECEIVED>1</RECEIVED></UPDATEMONEY>");
  Xml("<?xml version=\"1.0\"?><MYINFO><FID>58</FID><ACCOUNTSTATE>0</ACCOUNTSTATE></MYINFO>");
  EXPECT_TRUE(host.events.empty());
}

TEST_F(RoomGiftsTest, BroadcastTextReachesTheBroadcastPaneWithColourAndSize) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 59);
  ASSERT_NE(room, nullptr);
  IMPTPChat::CSystemBroadDlg* pane = room->BroadcastPane();
  // The pane shows its text in a web document, so the test sends nothing until that document is
  // ready.
  ASSERT_TRUE(WaitFor([&] { return pane->m_view.m_bDocumentReady != 0; }, kLoadMs));
  Xml("<?xml version=\"1.0\"?><RCVBRODMSGTXT><FID>59</FID><UIN>801</UIN><NICKNAME>xiaowang</NICKNAME>"
      "<ROOMID>9</ROOMID><COLOR>255</COLOR><ACTIONTYPE>1</ACTIONTYPE><ISBOLD>1</ISBOLD><ISITATIC>0</ISITATIC>"
      "<FONTSIZE>240</FONTSIZE><MSG>hello all</MSG></RCVBRODMSGTXT>");
  ASSERT_TRUE(WaitFor([&] { return S(pane->m_view.GetBlocksText()).find("hello all") != std::string::npos; }, 10000))
      << S(pane->m_view.GetBlocksText());
  EXPECT_NE(S(pane->m_view.GetBlocksText()).find("xiaowang(801)"), std::string::npos);
  const std::string html = S(pane->m_view.GetBlocksHtml());
  // COLOR 255 has its value in the low byte, which is red in a COLORREF, while HTML writes red
  // first: #ff0000. FONTSIZE 240 counts twentieths of a point, so 240 / 20 gives 12pt.
  EXPECT_NE(html.find("color:#ff0000"), std::string::npos) << html;
  EXPECT_NE(html.find("font:12pt"), std::string::npos) << html;
}

TEST_F(RoomGiftsTest, RoomsWithTheirGiftPanesRender) {
  // The stage's backdrop and the gift pictures the suite is given, under ROOTDIR.
  const QString given = QString::fromStdString(plat::ProgramFolder()) + "/face/";
  // The pictures must be in place before the room opens. QFile::copy neither creates folders nor
  // overwrites files, hence mkpath first and the fresh folder of each test.
  QDir().mkpath(dir.path() + "/face/gift");
  ASSERT_TRUE(QFile::copy(given + "Stage.bmp", dir.path() + "/face/Stage.bmp"));
  for (const QString& name : QDir(given + "gift").entryList({"*.gif"}, QDir::Files))
    ASSERT_TRUE(QFile::copy(given + "gift/" + name, dir.path() + "/face/gift/" + name));
  CIMPTPChatDlg* large = Open(IMPTPChat::ROOM_TYPE_LARGE, 60);
  ASSERT_NE(large, nullptr);
  large->MoveWindow(0, 0, 1024, 734);
  Gift(60, kBob, kMe, 2000000, 12, 4321, 876);
  ASSERT_TRUE(LogShows(large, 0, "总共12个g9"));
  // The stage plays the gift; its pictures and the log's line are drawn.
  ASSERT_TRUE(WaitFor([&] { return large->GiftStagePane()->m_Pending.empty(); }, 10000));
  // Dark text pixels, or (colour) the coloured pixels of pictures.
  const auto inked = [&](const QImage& image, CWnd* part, bool anyColour = false) {
    // Window rectangles are in screen coordinates. Taking off the room's own corner turns them
    // into positions in the picture, and the loops are clamped to the picture because a part may
    // reach beyond it.
    CRect rect, own;
    large->GetWindowRect(&own);
    part->GetWindowRect(&rect);
    rect.OffsetRect(-own.left, -own.top);
    int n = 0;
    for (int y = std::max(0, static_cast<int>(rect.top)); y < std::min(image.height(), static_cast<int>(rect.bottom)); ++y)
      for (int x = std::max(0, static_cast<int>(rect.left)); x < std::min(image.width(), static_cast<int>(rect.right)); ++x)
        if (anyColour ? QColor(image.pixel(x, y)).saturation() > 100 : qGray(image.pixel(x, y)) < 110) ++n;
    return n;
  };
  QImage shot;
  // Renders anew at each try until log and stage are both drawn. The result is not checked here,
  // so that after a timeout the last picture is still saved and the checks below report what was
  // missing.
  WaitFor(
      [&] {
        shot = plat::ui::RenderToImage(large);
        return !shot.isNull() && inked(shot, &large->TextChatPane()->m_PublicLog) > 40 &&
               inked(shot, &large->GiftStagePane()->m_Log, true) > 200;
      },
      10000);
  ASSERT_FALSE(shot.isNull());
  // QImage::save does not create folders.
  QDir().mkpath(QString::fromUtf8(SALLIVO_ARTEFACTS));
  shot.save(QString::fromStdString(sallivo_test::ArtefactPath("room_gifts_large.png")));
  EXPECT_EQ(shot.width(), 1024);
  EXPECT_GT(inked(shot, &large->TextChatPane()->m_PublicLog), 40);
  EXPECT_GT(inked(shot, &large->GiftStagePane()->m_Log, true), 200);

  CIMPTPChatDlg* ten = Open(IMPTPChat::ROOM_TYPE_TEN, 61);
  ASSERT_NE(ten, nullptr);
  ten->MoveWindow(0, 0, 1024, 734);
  // The ten-person room starts with its chooser hidden, so it is shown by hand to get into the
  // picture.
  ten->TenGiftChooserPane()->ShowWindow(SW_SHOW);
  const QImage tenShot = sallivo_test::RenderKept(ten, "room_gifts_ten");
  ASSERT_FALSE(tenShot.isNull());
}

}  // namespace
