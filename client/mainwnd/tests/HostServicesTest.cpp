// The working parts of the host services: option bits, balances, settings,
// gifts, web addresses, room calls and faces from scratch folders and
// hand-written files, and the profile and invitations a client signed in to
// the IM server double sends.
#include "client/mainwnd/HostServices.h"
#include "client/mainwnd/HostSession.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <atomic>
#include <thread>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/core/AppImageLists.h"
#include "client/core/GiftList.h"
#include "client/core/NuqLink.h"
#include "client/core/SysConfig.h"
#include "client/core/UserDB.h"
#include "include/hostadd/IMContact.h"
#include "platform/sys/Path.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Shell.h"
#include "testing/common/WaitFor.h"
#include "testing/imchannelhost/ChannelHost.h"
#include "testing/imclient/PrintingLink.h"
#include "testing/imserver/ImServerDouble.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder as data root and program folder, holding an account folder
// that is the current data folder.
class ScratchRoot : public ::testing::Test {
 protected:
  // Gives each test a fresh folder and points the data root, the program folder and the current
  // data folder into it. SignedIn calls this before it starts its server and link.
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // is read after the call.
    char tmpl[] = "/tmp/hostsvc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    plat::SetDataRoot(root_.string());
    plat::SetProgramFolder(root_.string());
    fs::create_directories(root_ / "61001");
    SetDataFolder((root_.string() + "/61001/").c_str());
  }
  // The settings hold for the whole process, so they are reset before the folder goes; otherwise
  // the next test would start with paths to a removed folder.
  void TearDown() override {
    SetDataFolder("");
    plat::SetDataRoot("");
    plat::SetProgramFolder("");
    fs::remove_all(root_);
  }
  // Writes a file below the scratch root, making its parent folders and replacing any earlier
  // content. Binary mode keeps the \r\n line ends as given, and the temporary stream closes at the
  // end of its statement, so the file is complete when this returns.
  void Put(const std::string& rel, const std::string& bytes) {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }

  fs::path root_;
};

// ---------------------------------------------------------------- option bits

using OptionBits = ScratchRoot;

// Plug-in bit 6 is stored as OF_ENTER_SENDS. Setting and clearing it must leave OF_ONLINE_ONLY as
// it was, or a plug-in would switch a different option of the user.
TEST_F(OptionBits, PluginBitSixIsKeptApartFromTheOnlineOnlySwitch) {
  NuqOption options;
  options.flags = OF_ONLINE_ONLY | OF_SOUNDS;

  ASSERT_TRUE(hostsvc::SetPluginOption(options, 6, true));
  EXPECT_EQ(options.flags, OF_ONLINE_ONLY | OF_SOUNDS | OF_ENTER_SENDS);
  bool on = false;
  ASSERT_TRUE(hostsvc::GetPluginOption(options, 6, &on));
  EXPECT_TRUE(on);

  // Stored at once, as the option record.
  NuqOption stored;
  // The test saves nothing itself, so a record with equal flags shows that SetPluginOption wrote
  // it to the data folder.
  ASSERT_TRUE(LoadOptionRecord(stored));
  EXPECT_EQ(stored.flags, options.flags);

  ASSERT_TRUE(hostsvc::SetPluginOption(options, 6, false));
  EXPECT_EQ(options.flags, OF_ONLINE_ONLY | OF_SOUNDS);
  ASSERT_TRUE(hostsvc::GetPluginOption(options, 6, &on));
  EXPECT_FALSE(on);

  // Bit 12 itself is not a plug-in bit of its own: it reads what bit 6 wrote.
  ASSERT_TRUE(hostsvc::SetPluginOption(options, 13, false));
  // Clearing bit 13 took OF_SOUNDS away, so this bit goes through at its own position.
  EXPECT_EQ(options.flags, OF_ONLINE_ONLY);
}

TEST_F(OptionBits, EveryOtherBitPassesThroughAndNineteenIsRefused) {
  // Bits 6 and 12 share the mask 1u << 12. From 19 upwards the mask is 0, which stands for a
  // refused bit.
  struct Case {
    BYTE bit;
    DWORD mask;
  } cases[] = {{0, 1u << 0}, {5, 1u << 5}, {6, 1u << 12}, {7, 1u << 7}, {12, 1u << 12},
               {18, 1u << 18}, {19, 0}, {31, 0}, {255, 0}};
  // The cast makes a failure print the bit as a number; a BYTE would be printed as a character.
  for (const Case& c : cases) EXPECT_EQ(hostsvc::PluginOptionMask(c.bit), c.mask) << int(c.bit);

  NuqOption options;
  // Starts with the flags of OF_ALL set, so that a clear which should have been refused would show
  // as a missing flag.
  options.flags = OF_ALL;
  EXPECT_FALSE(hostsvc::SetPluginOption(options, 19, false));
  EXPECT_EQ(options.flags, OF_ALL);
  NuqOption stored;
  EXPECT_FALSE(LoadOptionRecord(stored));  // nothing was saved
  // Starts as true, so a refused question that still wrote false would be noticed.
  bool on = true;
  EXPECT_FALSE(hostsvc::GetPluginOption(options, 19, &on));
  EXPECT_TRUE(on);
}

// ---------------------------------------------------------------- balances

TEST(Balances, TakingAwayMoreThanThereIsLeavesZero) {
  // The amounts are unsigned, so a plain 100 - 101 would wrap to 18446744073709551615 where 0 is
  // wanted. The row with 0x100000000 takes 1 away and expects 0xFFFFFFFF, which shows that the
  // upper 32 bits take part.
  struct Case {
    ULONGLONG balance, amount;
    bool add;
    ULONGLONG expected;
  } cases[] = {
      {100, 30, true, 130},
      {100, 30, false, 70},
      {100, 100, false, 0},
      {100, 101, false, 0},
      {0, 1, false, 0},
      {0x100000000ull, 1, false, 0xFFFFFFFFull},
      {5, 0xFFFFFFFFFFFFFFFFull, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hostsvc::AdjustBalance(c.balance, c.amount, c.add), c.expected) << c.balance << " " << c.amount;
  }
}

// ---------------------------------------------------------------- settings

TEST(ConfigString, OnlyRootDirIsKnownAndItEndsInASeparator) {
  // The name has to match exactly: lower case, another key and a trailing space are each refused,
  // and the output keeps its old text.
  std::string value = "untouched";
  EXPECT_FALSE(hostsvc::GetConfigString("rootdir", "/data/talvo\\", &value));
  EXPECT_FALSE(hostsvc::GetConfigString("LANGUAGEDIR", "/data/talvo\\", &value));
  EXPECT_FALSE(hostsvc::GetConfigString("ROOTDIR ", "/data/talvo\\", &value));
  EXPECT_EQ(value, "untouched");

  // A root that already ends in a separator gets no second one; the next call passes it without
  // and gets one added. Callers can append a file name directly.
  ASSERT_TRUE(hostsvc::GetConfigString("ROOTDIR", "/data/talvo\\", &value));
  EXPECT_EQ(value, "/data/talvo\\");
  ASSERT_TRUE(hostsvc::GetConfigString("ROOTDIR", "/data/talvo", &value));
  EXPECT_EQ(value, "/data/talvo\\");
}

using ConfigInt = ScratchRoot;

TEST_F(ConfigInt, EveryQuestionReadsTheSettingsFileAgain) {
  Put("config/sys.cfg", "[Video]\r\nSize=3\r\nRate=12\r\n");
  SysConfig config;
  // A value that is not in the file, used again below to show that an unknown key leaves the
  // output alone.
  int value = -7;
  ASSERT_TRUE(hostsvc::GetConfigInt(config, "VIDEOSIZE", &value));
  EXPECT_EQ(value, 3);

  // The same SysConfig object is asked again after the rewrite. An answer of 3 here would mean
  // that it kept the first reading.
  Put("config/sys.cfg", "[Video]\r\nSize=4\r\nRate=12\r\n");
  ASSERT_TRUE(hostsvc::GetConfigInt(config, "VIDEOSIZE", &value));
  EXPECT_EQ(value, 4);
  ASSERT_TRUE(hostsvc::GetConfigInt(config, "VIDEOFRAMERATE", &value));
  EXPECT_EQ(value, 12);

  value = -7;
  // Keys are matched whole and by case, so "videosize" and "VIDEOSIZE2" fail although VIDEOSIZE is
  // known.
  for (const char* key : {"LANGUAGEID", "videosize", "VIDEOSIZE2", ""}) {
    EXPECT_FALSE(hostsvc::GetConfigInt(config, key, &value)) << key;
  }
  EXPECT_EQ(value, -7);
}

TEST_F(ConfigInt, TheWebHostIsASettingBesideTheDeviceSettings) {
  // No settings file exists yet in the fresh folder, so this is the built-in fallback.
  EXPECT_EQ(hostsvc::ServiceHost(), "127.0.0.1");
  Put("config/sys.cfg", "[Video]\r\nSize=3\r\n[Web]\r\nHost=www.example.com\r\n");
  EXPECT_EQ(hostsvc::ServiceHost(), "www.example.com");
}

// The service host must not stand in for the picture host: the first row sets the [Web] host alone
// and still expects an empty answer. Callers have to handle an empty host.
TEST_F(ConfigInt, ThePictureHostIsItsOwnSettingWithoutADefault) {
  const struct {
    const char* file;
    const char* host;
  } cases[] = {
      {"[Web]\r\nHost=www.example.com\r\n", ""},
      {"[Upload]\r\nHost=\r\n", ""},
      {"[Web]\r\nHost=www.example.com\r\n[Upload]\r\nHost=127.0.0.9:8080\r\n", "127.0.0.9:8080"},
  };
  // Asked before any file is written, so a missing file and a missing entry give the same answer.
  EXPECT_EQ(hostsvc::PictureHost(), "");
  for (const auto& c : cases) {
    Put("config/sys.cfg", c.file);
    EXPECT_EQ(hostsvc::PictureHost(), c.host) << c.file;
  }
}

// Eight digits is the least width, padded with zeros, and not a limit. 0x3039 above bit 32 with
// 0x1A2B below gives the twelve digits 303900001A2B.
TEST(HandleText, EightUpperCaseDigits) {
  EXPECT_EQ(hostsvc::HandleText(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1a2b))), "00001A2B");
  EXPECT_EQ(hostsvc::HandleText(nullptr), "00000000");
  // The process part above bit 32 is part of the number.
  const HWND wide = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x00003039ull << 32 | 0x1a2bull));
  EXPECT_EQ(hostsvc::HandleText(wide), "303900001A2B");
  // Reading the text back as base 16 must give the same handle, which would fail if the upper part
  // were cut off.
  EXPECT_EQ(std::strtoull(hostsvc::HandleText(wide).c_str(), nullptr, 16), reinterpret_cast<uintptr_t>(wide));
}

// ---------------------------------------------------------------- gifts

TEST(Gifts, NamesByCodeWithinTheThreeClassesOnly) {
  CGiftList gifts("/nowhere\\");
  gifts.m_firstGiftNames = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"};
  gifts.m_secondGiftNames = {"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"};
  gifts.m_thirdGiftNames = {"c0", "c1"};  // a short class
  // The tens of the code choose the class and the units the name: 12 is class 1, name 2, "b2".
  // Code 25 is in the third class but past its two names, so it is empty. In C++ -1 / 10 is 0, so
  // dividing alone would not rule out -1.
  struct Case {
    int code;
    const char* name;
  } cases[] = {{0, "a0"}, {9, "a9"}, {12, "b2"}, {19, "b9"}, {21, "c1"},
               {25, ""}, {29, ""}, {30, ""}, {35, ""}, {-1, ""}, {-10, ""}};
  for (const Case& c : cases) EXPECT_EQ(hostsvc::GiftName(gifts, c.code), c.name) << c.code;
}

// Comparing addresses shows that the caller gets the list held by CAppImageLists itself and not a
// copy.
TEST(Gifts, PictureListsByClassWithTheThirdForEveryOtherValue) {
  CAppImageLists lists("/nowhere\\");
  EXPECT_EQ(hostsvc::GiftImageList(lists, 1), &lists.m_firstGiftImages);
  EXPECT_EQ(hostsvc::GiftImageList(lists, 2), &lists.m_secondGiftImages);
  for (int cls : {0, 3, -1, 100}) EXPECT_EQ(hostsvc::GiftImageList(lists, cls), &lists.m_thirdGiftImages) << cls;
}

// ---------------------------------------------------------------- web addresses

TEST(WebAddress, OnlyWebAddressesReachTheOpenerMaximised) {
  plat::ui::RecordingShell shell;
  for (const char* refused : {"file:///etc/passwd", "/etc/passwd", "-h", "--help http://x", "", "ftp://127.0.0.1/",
                              "javascript:alert(1)", "httpx://a", "http:/a"}) {
    EXPECT_FALSE(hostsvc::OpenWebAddress(refused)) << refused;
  }
  // Checks the shell as well as the return values, since a call could report a refusal and still
  // pass the address on.
  EXPECT_TRUE(shell.Requests().empty());

  EXPECT_TRUE(hostsvc::OpenWebAddress("http://example.com/"));
  // The scheme is accepted in upper case, and the address reaches the shell with its spelling
  // unchanged.
  EXPECT_TRUE(hostsvc::OpenWebAddress("HTTPS://example.com/a?b=1"));
  const auto requests = shell.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].kind, plat::ui::ShellRequest::Url);
  EXPECT_EQ(requests[0].target, "http://example.com/");
  EXPECT_EQ(requests[0].show, SW_SHOWMAXIMIZED);
  EXPECT_EQ(requests[1].target, "HTTPS://example.com/a?b=1");
}

TEST(WebAddress, MemberPageCarriesUinKeyAndTarget) {
  const std::string page = "http://www.example.com/main/login.aspx";
  // Targets 1 and 2 add a parameter and the other values tried add nothing. The number 4000000123
  // is above the signed 32-bit range and would print as -294967173 if it were treated as signed.
  struct Case {
    int target;
    const char* tail;
  } cases[] = {{0, ""}, {1, "&target=room"}, {2, "&target=change"}, {3, ""}, {5, ""}, {-1, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(hostsvc::UserWebPageAddress(page, 4000000123u, "K3y", c.target),
              page + "?uin=4000000123&sessionkey=K3y" + c.tail)
        << c.target;
  }
}

// ---------------------------------------------------------------- room calls and documents

TEST(RoomCalls, OnlyChatRoomCallsWithADecimalRoomAreReplayed) {
  // A call is replayed when the top element is CMDID, the vendor is IMPTPCHAT, the type is CALL
  // and the room is a decimal number that fits a DWORD. The declaration is optional and the
  // children may come in either order. 4294967296 is one more than the largest DWORD and would
  // wrap to room 0.
  struct Case {
    const char* text;
    bool replay;
    DWORD room;
  } cases[] = {
      {"<CMDID VENDER=\"IMPTPCHAT\"><ROOMID>7001</ROOMID><TYPE>CALL</TYPE></CMDID>", true, 7001},
      {"<?xml version=\"1.0\"?><CMDID VENDER=\"IMPTPCHAT\"><TYPE>CALL</TYPE><ROOMID>42</ROOMID></CMDID>", true, 42},
      {"<CMDID VENDER=\"IMPTPCHAT\"><ROOMID>7001</ROOMID><TYPE>ACCEPT</TYPE></CMDID>", false, 0},
      {"<CMDID VENDER=\"OTHER\"><ROOMID>7001</ROOMID><TYPE>CALL</TYPE></CMDID>", false, 0},
      {"<CMD VENDER=\"IMPTPCHAT\"><ROOMID>7001</ROOMID><TYPE>CALL</TYPE></CMD>", false, 0},
      {"<CMDID VENDER=\"IMPTPCHAT\"><ROOMID>70x1</ROOMID><TYPE>CALL</TYPE></CMDID>", false, 0},
      {"<CMDID VENDER=\"IMPTPCHAT\"><ROOMID>4294967296</ROOMID><TYPE>CALL</TYPE></CMDID>", false, 0},
      {"<CMDID VENDER=\"IMPTPCHAT\"><TYPE>CALL</TYPE></CMDID>", false, 0},
      {"not xml", false, 0},
  };
  for (const Case& c : cases) {
    // Reset for each row, so the rows that are refused also show that no room number was left
    // behind.
    DWORD room = 0;
    EXPECT_EQ(hostsvc::RoomCallOf(c.text, &room), c.replay) << c.text;
    EXPECT_EQ(room, c.room) << c.text;
  }
}

TEST(Documents, CloseCallWindow) {
  EXPECT_EQ(hostsvc::CloseCallWindowDocument(),
            "<?xml version=\"1.0\"?>\r\n<CMDID><CommandType>CLOSEAVSINGLEWND</CommandType></CMDID>");
}

// ---------------------------------------------------------------- faces

using Faces = ScratchRoot;

TEST_F(Faces, MissingFaceFilesAreSkippedAndTheRestMoveUp) {
  // Leaves gaps in the numbering on purpose, between 1 and 3 and again up to 84.
  for (int face : {1, 3, 84}) {
    QImage picture(20, 18, QImage::Format_RGB32);
    // The red part of the colour is the face number, so a picture can be recognised once it is in
    // the list. The source is 20 by 18 and the list holds 16 by 16, so a size change is covered as
    // well.
    picture.fill(QColor(face, 10, 20));
    const fs::path p = root_ / "face" / "small" / (std::to_string(face) + "-1.bmp");
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(picture.save(QString::fromStdString(p.string()), "BMP"));
  }
  EXPECT_FALSE(hostsvc::FillFaceImageList(nullptr));
  CImageList unmade;
  // A list object without a successful Create is refused in the same way as a null pointer.
  EXPECT_FALSE(hostsvc::FillFaceImageList(&unmade));

  CImageList list;
  ASSERT_TRUE(list.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 4));
  ASSERT_TRUE(hostsvc::FillFaceImageList(&list));
  // The count is that of the files found, not of the highest face number.
  ASSERT_EQ(list.GetImageCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Image(i).size(), QSize(16, 16));
  // Face 3 comes second, face 84 third.
  EXPECT_EQ(qRed(list.Image(1).pixel(8, 8)), 3);
  // Because the gaps close up, the index in the list is not the face number: face 84 sits at index
  // 2.
  EXPECT_EQ(qRed(list.Image(2).pixel(8, 8)), 84);
}

// ---------------------------------------------------------------- contacts and the own user

constexpr DWORD kOwnUin = 61001;

// Fills a link by hand, with no server, and follows the values into the record that plug-ins see.
// The number, the status and the address have fields of their own, while several texts go to fixed
// places in arrays, such as country to profileTexts[0] and phone to profileTexts[6]. Reordering
// those arrays moves the texts to other meanings.
TEST(ContactRecords, ContactsAndTheOwnUserFillTheRecordInProfileOrder) {
  PrintingLink link("/nowhere/", [](const std::string&) {});
  link.ownUser.uin = kOwnUin;
  link.ownUser.nickname = "me";
  link.ownUser.face = 12;
  link.ownUser.age = 30;
  link.ownUser.gender = 1;
  link.ownUser.country = "c";
  link.ownUser.phone = "p";
  link.ownUser.realName = "rn";
  link.ownUser.bloodType = 2;
  link.ownUser.description = "d";
  link.ownUser.passwordDigest = "0123456789abcdef0123456789abcdef";
  link.ownUser.status = 0;
  link.loginReplyValue = 0x7F000001;
  link.loginReplyWord = 8001;
  link.memberLevel = 4;

  IMContact me;
  // The two numbers come back as videoDevice and audioDevice. They differ so that swapped
  // arguments would show.
  hostsvc::FillOwnInfo(link, 1, 0, &me);
  ASSERT_TRUE(me.isValid());
  EXPECT_EQ(me.number, kOwnUin);
  EXPECT_EQ(me.nickname, "me");
  EXPECT_EQ(me.face, 12);
  EXPECT_EQ(me.profileByte2, 30);
  EXPECT_EQ(me.profileByte3, 1);
  EXPECT_EQ(me.profileTexts[0], "c");
  EXPECT_EQ(me.profileTexts[6], "p");
  EXPECT_EQ(me.passwordDigest, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(me.profileText8, "rn");
  EXPECT_EQ(me.profileByte4, 2);
  EXPECT_EQ(me.furtherTexts[3], "d");
  EXPECT_EQ(me.status, 0u);
  EXPECT_EQ(me.address, 0x7F000001u);
  EXPECT_EQ(me.port, 8001u);
  EXPECT_EQ(me.furtherPresence, 0u);  // no session
  EXPECT_EQ(me.videoDevice, 1);
  EXPECT_EQ(me.audioDevice, 0);
  EXPECT_EQ(me.memberLevel, 4);

  auto* friendOf = new NuqContact;
  friendOf->uin = 61002;
  friendOf->nickname = "friend";
  friendOf->status = 2;
  friendOf->ip = 0x7F000002;
  friendOf->port = 4000;
  friendOf->onlineValue = 99;
  friendOf->onlineFlag1 = 1;
  friendOf->onlineFlag2 = 1;
  friendOf->memberLevel = 3;
  link.contacts.push_back(friendOf);

  IMContact other;
  // An unknown number returns false and leaves the record invalid, so a caller can test either
  // one.
  EXPECT_FALSE(hostsvc::FillContactInfo(link, 61003, &other));
  EXPECT_FALSE(other.isValid());
  ASSERT_TRUE(hostsvc::FillContactInfo(link, 61002, &other));
  ASSERT_TRUE(other.isValid());
  EXPECT_EQ(other.number, 61002u);
  EXPECT_EQ(other.nickname, "friend");
  // The own record carries the password digest, but a contact's record has it empty.
  EXPECT_EQ(other.passwordDigest, "");
  EXPECT_EQ(other.status, 2u);
  EXPECT_EQ(other.address, 0x7F000002u);
  EXPECT_EQ(other.port, 4000u);
  EXPECT_EQ(other.furtherPresence, 99u);
  EXPECT_EQ(other.videoDevice, 1);
  EXPECT_EQ(other.audioDevice, 1);
  EXPECT_EQ(other.memberLevel, 3);
}

// A client core signed in to the IM server double.
class SignedIn : public ScratchRoot {
 protected:
  // The folder must exist before the link is given its path, and the server must be running before
  // its port is asked for.
  void SetUp() override {
    ScratchRoot::SetUp();
    server_.AddAccount({kOwnUin, "svc-pw"});
    ASSERT_TRUE(server_.Start());
    link_ = std::make_unique<ChannelHost>(root_.string() + "/", [](const std::string&) {});
    // The value 1 stands for no answer yet. The login callback replaces it, so the wait ends on
    // success and on failure alike, and the check after it demands 0.
    int result = 1;
    link_->LogIn(server_.Port(), kOwnUin, "svc-pw", [&result](int r) { result = r; });
    ASSERT_TRUE(testing_support::WaitFor([&] { return result != 1; }));
    ASSERT_EQ(result, 0);
  }
  // Undoes SetUp in reverse: the link goes while the server still runs, and the folder goes last
  // because the link was given its path.
  void TearDown() override {
    link_.reset();
    server_.Stop();
    ScratchRoot::TearDown();
  }
  // Filters a new copy of the server's requests on every call, so a wait can call it repeatedly
  // and see what has arrived since.
  std::vector<imserver::Request> Sent(WORD command) {
    std::vector<imserver::Request> out;
    for (const imserver::Request& r : server_.Requests()) {
      if (r.command == command) out.push_back(r);
    }
    return out;
  }

  imserver::ImServerDouble server_;
  std::unique_ptr<ChannelHost> link_;
};

TEST_F(SignedIn, OwnProfileIsClampedSentAndStoredButNeverTheDigest) {
  const std::string digest = link_->ownUser.passwordDigest;
  IMContact in;
  // A record with another user's number must be refused before any field is taken over, so the
  // nickname is checked as well as the return value.
  in.number = kOwnUin + 1;
  in.nickname = "someone else";
  EXPECT_FALSE(hostsvc::UpdateOwnInfo(*link_, in));
  EXPECT_NE(link_->ownUser.nickname, "someone else");

  in.number = kOwnUin;
  in.nickname = "新名字";
  // Above the highest face accepted here, so 90 becomes 83 in memory, in the request and in the
  // stored record.
  in.face = 90;
  in.profileByte2 = 25;
  in.profileTexts[1] = "province";
  // A digest that differs from the current one. The update has to ignore it, or a plug-in could
  // replace the user's login secret.
  in.passwordDigest = "ffffffffffffffffffffffffffffffff";
  ASSERT_TRUE(hostsvc::UpdateOwnInfo(*link_, in));
  EXPECT_EQ(link_->ownUser.face, 83);
  EXPECT_EQ(link_->ownUser.nickname, "新名字");
  EXPECT_EQ(link_->ownUser.age, 25);
  EXPECT_EQ(link_->ownUser.province, "province");
  EXPECT_EQ(link_->ownUser.passwordDigest, digest);

  // The request reaches the server on its own time, so the test waits for it before reading the
  // body.
  ASSERT_TRUE(testing_support::WaitFor([&] { return !Sent(UDP_UPDATE_MY_INFO).empty(); }));
  const imserver::Request update = Sent(UDP_UPDATE_MY_INFO).front();
  ASSERT_GE(update.body.size(), 1u);
  EXPECT_EQ(update.body[0], 83);  // the face leads the profile

  // Read back from the data folder, which shows that the update was saved as well as sent.
  NuqUser stored;
  ASSERT_TRUE(LoadMyInfoRecord(stored));
  EXPECT_EQ(stored.face, 83);
  EXPECT_EQ(stored.nickname, "新名字");
}

// Type byte, text (16-bit length with its zero), then the receivers.
struct SentMessage {
  // These defaults are what Decode returns for a body it cannot read, apart from the type, which
  // is set once the three header bytes are there.
  BYTE type = 0;
  std::string text;
  std::vector<DWORD> receivers;
};

SentMessage Decode(const imserver::Request& r) {
  SentMessage m;
  const auto& b = r.body;
  if (b.size() < 3) return m;
  m.type = b[0];
  // The length has its high byte first and counts the closing zero: bytes 1 and 5 mean 261, which
  // is 260 bytes of text and the zero.
  const size_t length = size_t(b[1]) << 8 | b[2];
  // A length of 0 would make length - 1 wrap to a huge count, and a length past the end of the
  // body would read outside it.
  if (length == 0 || 3 + length > b.size()) return m;
  m.text.assign(reinterpret_cast<const char*>(&b[3]), length - 1);
  // The receivers start right after the text, four bytes each with the high byte first. A
  // remainder shorter than four bytes is left out.
  for (size_t at = 3 + length; at + 4 <= b.size(); at += 4) {
    const DWORD uin = DWORD(b[at]) << 24 | DWORD(b[at + 1]) << 16 | DWORD(b[at + 2]) << 8 | DWORD(b[at + 3]);
    if (uin != 0) m.receivers.push_back(uin);  // the cipher's zero padding
  }
  return m;
}

TEST_F(SignedIn, InvitationsGoOutAsOneMessageOfTheirTypeToEveryReceiver) {
  // Of the types tried, 17 is sent as it is, while 16, 0 and 15 go out as 15.
  struct Case {
    int asked;
    BYTE sent;
  } cases[] = {{17, 17}, {16, 15}, {0, 15}, {15, 15}};
  const std::vector<DWORD> receivers = {61101, 61102, 61103};
  size_t expected = 0;
  for (const Case& c : cases) {
    EXPECT_NE(hostsvc::SendInvitation(*link_, c.asked, "CLASS", "名称", "<OPENROOM/>", receivers), 0);
    ++expected;
    // The server keeps the earlier requests, so the count has to grow by exactly one for each
    // call, although there are three receivers. Once it matches, the last request is the one from
    // this call.
    ASSERT_TRUE(testing_support::WaitFor([&] { return Sent(UDP_SEND_MSG).size() == expected; }));
    const SentMessage m = Decode(Sent(UDP_SEND_MSG).back());
    EXPECT_EQ(m.type, c.sent) << c.asked;
    EXPECT_EQ(m.text, "CLASS\n名称\n<OPENROOM/>");
    EXPECT_EQ(m.receivers, receivers);
  }
}

}  // namespace

// ---------------------------------------------------------------- other threads

namespace {

TEST(SessionSnapshot, OtherThreadsReadTheLastRefreshWhileTheLinkChanges) {
  PrintingLink link("/nowhere/", [](const std::string&) {});
  link.loginReplyWord = 0x1F41;
  auto* contact = new NuqContact;
  contact->uin = 62001;
  contact->ip = 0x7F000005;
  contact->nickname = "peer";
  link.contacts.push_back(contact);

  hostsvc::SessionSnapshot snapshot;
  // Before the first refresh the address is an empty text and not null; EXPECT_STREQ tells the two
  // apart.
  EXPECT_STREQ(snapshot.ServerAddress(), "");
  snapshot.Refresh(link);

  // The link changes after the refresh; the copy keeps what it took.
  contact->ip = 0x7F000009;
  // The reader runs after the contact's address was changed, so 0x7F000005 can come from the copy
  // alone. Captures are by reference, so the thread must be joined before the locals go.
  std::thread reader([&] {
    EXPECT_FALSE(hostsvc::OnUiThread());
    EXPECT_STREQ(snapshot.ServerAddress(), "");  // no session
    EXPECT_EQ(snapshot.LoginInfoWord(), 0x1F41);
    IMContact record;
    EXPECT_FALSE(snapshot.ContactInfo(62002, &record));
    EXPECT_FALSE(record.isValid());
    ASSERT_TRUE(snapshot.ContactInfo(62001, &record));
    EXPECT_TRUE(record.isValid());
    EXPECT_EQ(record.address, 0x7F000005u);
    EXPECT_EQ(record.nickname, "peer");
  });
  reader.join();

  // After Clear the contact is unknown again and the login word is 0, as if no refresh had taken
  // place.
  snapshot.Clear();
  IMContact record;
  EXPECT_FALSE(snapshot.ContactInfo(62001, &record));
  EXPECT_EQ(snapshot.LoginInfoWord(), 0);
}

// The test itself runs on the UI thread, so the join below blocks that thread. This works because
// PostToUiThread returns without waiting for the task; a version that waited would hang here.
TEST(SessionSnapshot, TasksFromOtherThreadsRunOnTheUiThread) {
  EXPECT_TRUE(hostsvc::OnUiThread());
  std::atomic<bool> ranOnUi{false};
  std::atomic<bool> ran{false};
  std::thread poster([&] {
    EXPECT_TRUE(hostsvc::PostToUiThread([&] {
      ranOnUi = hostsvc::OnUiThread();
      // Set last, so that ranOnUi already has its value when the wait sees this flag.
      ran = true;
    }));
  });
  poster.join();
  // The task runs on this same thread, so the wait has to let posted tasks run while it checks. It
  // also keeps the two flags alive until the task has used them.
  ASSERT_TRUE(testing_support::WaitFor([&] { return ran.load(); }));
  EXPECT_TRUE(ranOnUi);
}

}  // namespace
