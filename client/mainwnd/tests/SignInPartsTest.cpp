// The sign-in's standalone pieces: the host-name lookup through a window, the
// chat font file against bytes written by hand, a new account's defaults,
// the detected-server store and the contact list's placement of contacts.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/core/UserDB.h"
#include "client/mainwnd/ChatFont.h"
#include "client/mainwnd/HostLookup.h"
#include "client/mainwnd/IMCtrl.h"
#include "client/mainwnd/LoginFlow.h"
#include "client/mainwnd/ProtocolEvents.h"
#include "libs/avatars/tests/Scratch.h"
#include "platform/sys/Path.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"
#include "testing/imclient/PrintingLink.h"

using testing_support::WaitFor;

namespace {

// Start() gets this number and the window's handler is registered for it, so the two must stay
// equal. It lies above WM_USER (1024), clear of the system's own messages.
constexpr UINT kResolved = 1125;

// A window that keeps the lookup outcomes it was posted.
struct LookupWindow : CWnd {
  // Both message parameters as they arrived, plus the address read from them inside the handler.
  // wParam carries the handle Start() returned; lParam packs the byte count in its low word and
  // the error in its high word.
  struct Outcome {
    WPARAM handle;
    LPARAM lParam;
    DWORD address;
  };
  CHostLookup lookup;
  std::vector<Outcome> outcomes;
  LookupWindow() {
    // The address is taken while the message is being handled, so each outcome keeps its own value
    // even if the lookup's buffer is filled again later.
    OnMessage(kResolved, [this](WPARAM w, LPARAM l) -> LRESULT {
      outcomes.push_back({w, l, lookup.FirstAddress(l)});
      return 1;
    });
    // Created after the handler is registered, so no message can reach the window before it is
    // able to record it.
    CreateEx(0, nullptr, "lookup", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0);
  }
  // The destructor body runs before the members go, so the window is gone before the vector and
  // the lookup its handler uses.
  ~LookupWindow() override { DestroyWindow(); }
};

// The lists with their folders in reach.
struct OpenBar : OutBarCtrl {
  // The index is not checked against the folder count, so a test has to assert GetFolderCount()
  // before it asks for names.
  std::string Name(int i) const { return m_folders[static_cast<size_t>(i)]->name; }
};
struct OpenList : IMCtrl {
  std::string Name(int i) const { return m_folders[static_cast<size_t>(i)]->name; }
};

// Holds back the answer for "slow.example". It is atomic because the resolver polls it while the
// test's own thread goes on and sets it later.
std::atomic<bool> g_releaseSlow{false};

// Names the tests know, so that no name query leaves the machine.
int FakeResolver(const std::string& host, std::vector<DWORD>& out) {
  // Returns only once g_releaseSlow is true. A test that looks this name up must set the flag, or
  // the resolver keeps polling.
  if (host == "slow.example") {
    while (!g_releaseSlow) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Addresses are in network order in memory: on a little-endian machine 0x0500007F is stored as
    // the bytes 7F 00 00 05.
    out.push_back(0x0500007F);  // 127.0.0.5
    return 0;
  }
  if (host == "two.example") {
    out = {0x0200007F, 0x0300007F};  // 127.0.0.2, 127.0.0.3
    return 0;
  }
  // Any other name fails: a non-zero result is the error, and the output vector is left as it was.
  return 1;
}

// Declare it before the LookupWindow. Locals are destroyed in reverse order, so the window and its
// lookup go first, while the fake is still set; the nullptr then takes the fake out for the tests
// that follow.
struct FakeResolverScope {
  FakeResolverScope() { CHostLookup::SetResolver(&FakeResolver); }
  ~FakeResolverScope() { CHostLookup::SetResolver(nullptr); }
};

// A file that cannot be opened gives an empty vector, just as an empty file does, so callers that
// care about the difference check for existence as well.
std::vector<unsigned char> ReadAll(const std::string& native) {
  std::ifstream f(native, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Truncates first, so no old bytes remain behind shorter content. The stream closes on return,
// which puts the bytes in the file before the code under test opens it.
void WriteAll(const std::string& native, const std::vector<unsigned char>& bytes) {
  std::ofstream f(native, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A data root in a scratch folder for the test's lifetime.
struct DataRootScope {
  ScratchDir dir;
  DataRootScope() { plat::SetDataRoot(dir.path()); }
  // Runs before the dir member is destroyed, so the data root never names a folder that has
  // already been given up.
  ~DataRootScope() { plat::SetDataRoot(""); }
  // Ends in a backslash because the paths are built by plain appending: root, then "10001", then
  // the file name.
  std::string Root() const { return dir.path() + "\\"; }
};

}  // namespace

// ---------------------------------------------------------------- host lookup

TEST(HostLookup, LocalHostNameResolvesThroughTheSystemToItsAddress) {
  LookupWindow w;
  // No FakeResolverScope here, so this lookup goes through the system's resolver.
  const WPARAM handle = w.lookup.Start(w.GetSafeHwnd(), kResolved, "localhost");
  EXPECT_NE(handle, 0u);
  ASSERT_TRUE(WaitFor([&] { return !w.outcomes.empty(); }));
  EXPECT_EQ(w.outcomes[0].handle, handle);
  EXPECT_EQ(HIWORD(w.outcomes[0].lParam), 0);
  // The count is in bytes, four per address. A machine may list several addresses for localhost,
  // so four is only the lower bound.
  EXPECT_GE(LOWORD(w.outcomes[0].lParam), 4);
  EXPECT_EQ(w.outcomes[0].address, 0x0100007Fu);  // 127.0.0.1, network order
}

TEST(HostLookup, UnknownNameReportsAnErrorAndNoAddress) {
  FakeResolverScope fake;
  LookupWindow w;
  w.lookup.Start(w.GetSafeHwnd(), kResolved, "unknown.example");
  ASSERT_TRUE(WaitFor([&] { return !w.outcomes.empty(); }));
  // Only a non-zero error word is required; which code a failed resolver call turns into is left
  // open.
  EXPECT_NE(HIWORD(w.outcomes[0].lParam), 0);
  EXPECT_EQ(w.outcomes[0].address, LOOKUP_NO_ADDRESS);
}

TEST(HostLookup, BufferHoldsEveryAddressAndTheFirstCounts) {
  FakeResolverScope fake;
  LookupWindow w;
  w.lookup.Start(w.GetSafeHwnd(), kResolved, "two.example");
  ASSERT_TRUE(WaitFor([&] { return !w.outcomes.empty(); }));
  // Two addresses of four bytes each make 8.
  EXPECT_EQ(LOWORD(w.outcomes[0].lParam), 8);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(w.lookup.Buffer());
  EXPECT_EQ(std::vector<unsigned char>(b, b + 8), (std::vector<unsigned char>{127, 0, 0, 2, 127, 0, 0, 3}));
  EXPECT_EQ(w.outcomes[0].address, 0x0200007Fu);
}

TEST(HostLookup, ANewerLookupSupersedesOneStillRunning) {
  FakeResolverScope fake;
  // The flag is global and may still be true from an earlier run of this test, for instance under
  // --gtest_repeat, so it is put back before the slow lookup starts.
  g_releaseSlow = false;
  LookupWindow w;
  w.lookup.Start(w.GetSafeHwnd(), kResolved, "slow.example");
  const WPARAM second = w.lookup.Start(w.GetSafeHwnd(), kResolved, "two.example");
  // The slow lookup is still held at this point, so an outcome can arrive only if the second
  // lookup does not wait for the first.
  ASSERT_TRUE(WaitFor([&] { return !w.outcomes.empty(); }));
  g_releaseSlow = true;
  // With the first lookup released, pumping for 100 ms gives a late message from it the time to
  // show up. The count of one below then means that its result was dropped, not merely delayed.
  testing_support::PumpFor(100);
  ASSERT_EQ(w.outcomes.size(), 1u);
  EXPECT_EQ(w.outcomes[0].handle, second);
}

TEST(HostLookup, FirstAddressNeedsNoErrorAndFourBytes) {
  const unsigned char buffer[4] = {10, 0, 0, 1};
  const char* b = reinterpret_cast<const char*>(buffer);
  struct Case {
    LPARAM lParam;
    DWORD expected;
  };
  const Case cases[] = {{MAKELPARAM(4, 0), 0x0100000Au},
                        {MAKELPARAM(4, 11001), LOOKUP_NO_ADDRESS},
                        {MAKELPARAM(0, 0), LOOKUP_NO_ADDRESS},
                        {MAKELPARAM(3, 0), LOOKUP_NO_ADDRESS}};
  for (const Case& c : cases) EXPECT_EQ(CHostLookup::FirstAddress(b, c.lParam), c.expected) << c.lParam;
}

// ---------------------------------------------------------------- chat font

TEST(ChatFont, PathIsTheNumbersFolderUnderTheRoot) {
  // The root is used as given and must bring its own trailing separator; none is added between it
  // and the number.
  EXPECT_EQ(ChatFontPath("/data/talvo\\", 10001), "/data/talvo\\10001\\font.db");
}

TEST(ChatFont, MissingOrShortFileGivesAnAllZeroFormat) {
  DataRootScope root;
  ASSERT_TRUE(plat::CreateNativeDirectories(root.dir / "10001"));
  const std::string path = ChatFontPath(root.Root(), 10001);
  // The same file as path, in the host's own form, because the standard streams do not translate
  // backslashes.
  const std::string native = root.dir / "10001/font.db";

  CHARFORMAT cf;
  // A non-zero value set beforehand, so the comparison with zeros shows that a failed load clears
  // the structure and does not just leave it alone.
  cf.yHeight = 240;
  EXPECT_FALSE(LoadChatFont(path, cf));
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(&cf);
  EXPECT_EQ(std::vector<unsigned char>(raw, raw + 60), std::vector<unsigned char>(60, 0));
  ASSERT_TRUE(ScratchDir::Exists(native));  // made, empty
  EXPECT_TRUE(ReadAll(native).empty());

  // 59 is one byte short of a full record, the largest size that must still be refused. The 0x41
  // filling would show up if the part that was read stayed in the structure.
  WriteAll(native, std::vector<unsigned char>(59, 0x41));
  cf.yHeight = 240;
  EXPECT_FALSE(LoadChatFont(path, cf));
  EXPECT_EQ(std::vector<unsigned char>(raw, raw + 60), std::vector<unsigned char>(60, 0));
  EXPECT_EQ(ReadAll(native).size(), 59u);  // reading leaves the file alone
}

TEST(ChatFont, ReadsAndWritesTheSixtyBytesFieldByField) {
  DataRootScope root;
  ASSERT_TRUE(plat::CreateNativeDirectories(root.dir / "10001"));
  const std::string path = ChatFontPath(root.Root(), 10001);
  const std::string native = root.dir / "10001/font.db";
  // cbSize 60, mask 0xE0000007, effects 1 (bold), height 200, offset -1,
  // colour 0x00FF0000 (blue), charset 134, pitch 2, face "宋体", pad.
  std::vector<unsigned char> bytes{60, 0, 0, 0, 0x07, 0, 0, 0xE0, 1, 0, 0, 0, 200, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0, 0, 0xFF, 0, 134, 2, 0xCB, 0xCE, 0xCC, 0xE5};
  // 30 bytes are spelled out above. The zeros added here fill the other 28 bytes of the 32-byte
  // face name and the two of padding: 26 + 32 + 2 = 60.
  bytes.resize(60, 0);
  WriteAll(native, bytes);

  CHARFORMAT cf;
  ASSERT_TRUE(LoadChatFont(path, cf));
  EXPECT_EQ(cf.cbSize, 60u);
  EXPECT_EQ(cf.dwMask, 0xE0000007u);
  EXPECT_EQ(cf.dwEffects, 1u);
  EXPECT_EQ(cf.yHeight, 200);
  EXPECT_EQ(cf.yOffset, -1);
  EXPECT_EQ(cf.crTextColor, 0x00FF0000u);
  EXPECT_EQ(cf.bCharSet, 134);
  EXPECT_EQ(cf.bPitchAndFamily, 2);
  EXPECT_STREQ(cf.szFaceName, "宋体");

  // Written back from scratch over a longer file: exactly the same 60 bytes.
  WriteAll(native, std::vector<unsigned char>(100, 0x55));
  ASSERT_TRUE(SaveChatFont(path, cf));
  // Equality covers the length too: the 100 old bytes must be cut to 60, and the rest of the face
  // name and the padding must be written as zeros, not as leftover 0x55.
  EXPECT_EQ(ReadAll(native), bytes);
}

// ---------------------------------------------------------------- new account

TEST(NewAccount, OptionFlagsGainTheDefaultsAndLoseInvisibleLogIn) {
  struct Case {
    DWORD before;
    DWORD after;
  };
  // Each result is (before | 0x62C2F) with bit 0x200 cleared. So 0x00040 keeps its own bit and
  // gives 0x62C6F, and 0x7FFFF loses only 0x200 and gives 0x7FDFF.
  const Case cases[] = {{0x00000, 0x62C2F}, {0x00200, 0x62C2F}, {0x00040, 0x62C6F}, {0x7FFFF, 0x7FDFF},
                        {0x04000, 0x66C2F}};
  for (const Case& c : cases) EXPECT_EQ(NewAccountOptionFlags(c.before), c.after) << std::hex << c.before;
}

TEST(NewAccount, OptionsGetSoundsFlagsAndIdleHandling) {
  NuqOption options;
  options.flags = OF_LOGIN_INVISIBLE | OF_ONLINE_ONLY;
  InitNewAccountOptions(options, "/opt/talvo\\");
  EXPECT_EQ(options.soundFiles[0], "/opt/talvo\\sound\\global.wav");
  EXPECT_EQ(options.soundFiles[1], "/opt/talvo\\sound\\msg.wav");
  EXPECT_EQ(options.soundFiles[2], "/opt/talvo\\sound\\system.wav");
  EXPECT_EQ(options.soundFiles[3], "/opt/talvo\\sound\\folder.wav");
  // The defaults 0x62C2F plus 0x40: the online-only flag survives while the invisible log-in is
  // dropped.
  EXPECT_EQ(options.flags, 0x62C6Fu);
  EXPECT_EQ(options.idleStatus, 2u);
  EXPECT_EQ(options.idleMinutes, 10u);
}

TEST(NewAccount, ListsGetExactlyTheirDefaultFolders) {
  RegisterSignInStrings();
  PrintingLink link("/tmp/", [](const std::string&) {});
  OpenList contacts;
  contacts.m_pLink = &link;
  // Old folders and a selection other than the first, so the checks show that the list is
  // replaced, not added to, and that the selection goes back to 0.
  contacts.AddFolder("旧的");
  contacts.AddFolder("另一个");
  contacts.SetSelFolder(1);
  InitContactFolders(contacts);
  ASSERT_EQ(contacts.GetFolderCount(), 3);
  EXPECT_EQ(contacts.GetSelFolder(), 0);
  const char* names[] = {"我的好友", "陌生人", "黑名单"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(contacts.Name(i), names[i]);

  OpenBar rooms, games;
  // One bar starts with a folder and the other empty; both must end with exactly one.
  rooms.AddFolder("x");
  InitMiniRoomFolders(rooms);
  InitGameRoomFolders(games);
  ASSERT_EQ(rooms.GetFolderCount(), 1);
  ASSERT_EQ(games.GetFolderCount(), 1);
  EXPECT_EQ(rooms.Name(0), "视聊娱乐房间");
  EXPECT_EQ(games.Name(0), "游戏房间");
}

TEST(NewAccount, NoticeTexts) {
  RegisterSignInStrings();
  EXPECT_EQ(ContactOnlineText("a", 10003), "a(10003)上线!");
  EXPECT_EQ(ContactOfflineText("b", 10002), "b(10002)下线!");
}

// ---------------------------------------------------------------- servers

TEST(DetectedServers, AListIsWrittenUnderTheConfigFolderAndTheStoreRestored) {
  DataRootScope root;
  ASSERT_TRUE(plat::CreateNativeDirectories(root.dir / "config"));
  ASSERT_TRUE(plat::CreateNativeDirectories(root.dir / "10001"));
  const std::string account = root.Root() + "10001\\";
  // The account's folder is the current store on entry. Storing the servers has to write under
  // config and still leave this setting as it was.
  SetDataFolder(account.c_str());

  EXPECT_TRUE(StoreDetectedServers(root.Root(), {0x0200007F, 0x0300007F}));
  EXPECT_EQ(GetDataFolder(), account);
  EXPECT_FALSE(ScratchDir::Exists(root.dir / "10001/detectedIP.db"));

  // Loading reads from the current data folder, so the test points it at config itself.
  SetDataFolder((root.Root() + "config\\").c_str());
  std::vector<DWORD> back;
  ASSERT_TRUE(LoadDetectedServers(back));
  EXPECT_EQ(back, (std::vector<DWORD>{0x0200007F, 0x0300007F}));
  // DataRootScope resets only the data root. The data folder is separate global state and has to
  // be cleared here, or later tests would inherit a path into a deleted folder.
  SetDataFolder("");
}

TEST(DetectedServers, AnEmptyListWritesNothing) {
  DataRootScope root;
  ASSERT_TRUE(plat::CreateNativeDirectories(root.dir / "config"));
  EXPECT_FALSE(StoreDetectedServers(root.Root(), {}));
  EXPECT_FALSE(ScratchDir::Exists(root.dir / "config/detectedIP.db"));
}

TEST(DetectedServers, DottedAddressesNeedNoLookup) {
  struct Case {
    const char* host;
    DWORD address;
  };
  const Case cases[] = {{"127.0.0.9", 0x0900007F}, {"10.1.2.3", 0x0302010A}, {"localhost", 0},
                        {"im.example", 0},         {"", 0},                   {"127.0.0", 0}};
  for (const Case& c : cases) EXPECT_EQ(DottedServerAddress(c.host), c.address) << c.host;
}

// ---------------------------------------------------------------- contact list

TEST(ContactPlacement, UnknownNumberBecomesAContactNamedByItsNumber) {
  RegisterSignInStrings();
  DataRootScope root;
  ASSERT_TRUE(plat::CreateNativeDirectories(root.dir / "10001"));
  SetDataFolder((root.Root() + "10001\\").c_str());
  PrintingLink link("/tmp/", [](const std::string&) {});
  link.ownUser.uin = 10001;
  IMCtrl list;
  list.m_pLink = &link;
  InitContactFolders(list);

  NuqContact* c = PlaceContactInList(link, list, 10009, 0, false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->nickname, "10009");
  EXPECT_EQ(c->listKind, CONTACT_FRIEND);
  EXPECT_EQ(link.findContact(10009, 0xFFFFFFFF), c);
  EXPECT_FALSE(ScratchDir::Exists(root.dir / "10001/user.db"));  // not this account's store: nothing saved

  // Moved to the blacklist: one item, kind 2, layout saved.
  EXPECT_EQ(PlaceContactInList(link, list, 10009, 2, true), c);
  EXPECT_EQ(c->listKind, CONTACT_BLACKLIST);
  EXPECT_EQ(list.GetFolderItemCount(0), 0);
  EXPECT_EQ(list.GetFolderItemCount(2), 1);
  // Still one contact: the move reuses the object returned by the first call and takes its item
  // out of folder 0.
  EXPECT_EQ(link.contacts.size(), 1u);
  EXPECT_TRUE(ScratchDir::Exists(root.dir / "10001/user.db"));
  // The three default folders have the indexes 0 to 2, so 3 is out of range and the call gives
  // null.
  EXPECT_EQ(PlaceContactInList(link, list, 10009, 3, true), nullptr);
  // The kind depends on the number of folders as well as the index: folder 1 of three holds
  // strangers, but folder 1 of four is an ordinary friends' folder.
  EXPECT_EQ(ListKindOfFolder(1, 3), CONTACT_STRANGER);
  EXPECT_EQ(ListKindOfFolder(1, 4), CONTACT_FRIEND);
  SetDataFolder("");
}

TEST(ContactPlacement, PresenceValuesAreKept) {
  NuqContact c;
  PresenceValues v;
  v.status = 2;
  v.ip = 0x7F000001;
  v.port = 4000;
  v.value = 7;
  v.flag1 = 1;
  v.flag2 = 2;
  v.memberLevel = 3;
  v.number = 9;
  v.amount = 5;
  v.amountHigh = 1;
  v.faceValue = 0x0005;
  StorePresence(c, v);
  EXPECT_EQ(c.status, 2u);
  EXPECT_EQ(c.ip, 0x7F000001u);
  EXPECT_EQ(c.port, 4000);
  EXPECT_EQ(c.onlineValue, 7u);
  EXPECT_EQ(c.memberLevel, 3);
  // The two halves are joined as (amountHigh << 32) | amount; 1 and 5 give 0x100000005, which
  // would not fit in 32 bits.
  EXPECT_EQ(c.money, 0x100000005ull);
  EXPECT_EQ(c.faceFlags, 5);
  EXPECT_TRUE(IsPresenceStatus(0));
  EXPECT_TRUE(IsPresenceStatus(2));
  EXPECT_FALSE(IsPresenceStatus(1));
  EXPECT_FALSE(IsPresenceStatus(3));
}
