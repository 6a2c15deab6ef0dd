// The main window's host services as a plug-in reaches them, through the
// IMBase part of a main window object in a scratch data root.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "client/app/TalvoApp.h"
#include "client/core/UserDB.h"
#include "client/chatui/controls/FormatBar.h"
#include "client/chatui/controls/RichEditCtrlEx.h"
#include "client/mainwnd/HostServices.h"
#include "client/mainwnd/LoginFlow.h"
#include "client/mainwnd/MainRoomEx.h"
#include "libs/avatars/tests/BmpBytes.h"
#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMWindow.h"
#include "platform/sys/Path.h"
#include "platform/ui/Shell.h"

namespace fs = std::filesystem;

namespace {

// Provides a scratch data root with a config folder and the account folder 70001, and no windows.
// Each test makes its own application first and then a CMainRoomEx that is never created as a
// window, since the host services work on the object alone. The data root and data folder are
// process-wide, so TearDown clears them before removing the files.
class MainRoomServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "mainroom-services-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(templ.data()));
    scratch_ = templ;
    fs::create_directories(scratch_ + "/config");
    fs::create_directories(scratch_ + "/70001");
    plat::SetDataRoot(scratch_);
    // The path ends in a slash because file names are appended to it.
    SetDataFolder((scratch_ + "/70001/").c_str());
  }
  void TearDown() override {
    SetDataFolder("");
    plat::SetDataRoot("");
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is on disk before the next read, and binary mode keeps the \r\n as written.
  void PutSysConfig(const std::string& text) {
    std::ofstream(scratch_ + "/config/sys.cfg", std::ios::binary) << text;
  }

  std::string scratch_;
};

TEST_F(MainRoomServicesTest, SlotsAnswerAsThePluginsExpect) {
  CTalvoApp app;
  app.m_strDataRoot = scratch_ + "\\";
  // Ten names, so an index into them can be told apart from one past the end.
  app.m_giftList.m_secondGiftNames = {"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"};
  auto owned = std::make_unique<CMainRoomEx>();
  CMainRoomEx& main = *owned;
  // Calls go through the interface, as a plug-in makes them, not through the derived class.
  IMBase* host = &main;

  std::string text = "kept";
  // Keys are case-sensitive, and a failed lookup leaves the caller's variable as it was.
  EXPECT_FALSE(host->GetConfigString("rootdir", &text));
  EXPECT_EQ(text, "kept");
  ASSERT_TRUE(host->GetConfigString("ROOTDIR", &text));
  EXPECT_EQ(text, scratch_ + "\\");

  PutSysConfig("[Video]\r\nSize=2\r\n");
  int value = -1;
  ASSERT_TRUE(host->GetConfigInt("VIDEOSIZE", &value));
  EXPECT_EQ(value, 2);
  PutSysConfig("[Video]\r\nSize=3\r\n");
  ASSERT_TRUE(host->GetConfigInt("VIDEOSIZE", &value));
  // The file is read again on each call: the changed size shows at once, without a restart or a
  // reload call.
  EXPECT_EQ(value, 3);
  EXPECT_FALSE(host->GetConfigInt("LANGUAGEID", &value));
  EXPECT_EQ(value, 3);

  EXPECT_EQ(host->GetAppSizeValue(), 17);
  // Each state adds 84 to the face number, so face 5 in state 2 is 173.
  EXPECT_EQ(host->GetFaceImageIndex(5, 2), 5 + 2 * 84);
  EXPECT_EQ(host->GetGroupImageIndex(1), 253);
  EXPECT_EQ(host->GetRoomType(4242), 0);
  // Entered rooms answer with the type their record keeps.
  for (WORD type : {WORD{1}, WORD{2}}) {
    auto* record = new RoomRecord;
    // Gives rooms 4301 and 4302, leaving 4242 as a room that was never entered and answers 0.
    record->roomId = 4300 + type;
    record->roomType = type;
    ASSERT_TRUE(main.addRoomRecord(record));
  }
  EXPECT_EQ(host->GetRoomType(4301), 1);
  EXPECT_EQ(host->GetRoomType(4302), 2);
  EXPECT_EQ(host->GetRoomType(4242), 0);
  main.clearRoomRecords();
  EXPECT_EQ(host->GetRoomType(4302), 0);
  EXPECT_EQ(host->GetContactFaceBitmap(999, true, 0), nullptr);

  // Index 12 yields entry 2 of the second gift names. Indices outside the names, such as 35 and
  // -1, give an empty text.
  EXPECT_EQ(host->GetListItemText(12).str(), "b2");
  EXPECT_EQ(host->GetListItemText(35).str(), "");
  EXPECT_EQ(host->GetListItemText(-1).str(), "");
  // The argument makes no difference here: both calls return the same image list.
  EXPECT_EQ(host->GetGiftImageList(0), host->GetGiftImageList(3));

  // Option bit 6 of the plug-ins is the record's bit 12.
  main.options.flags = OF_ONLINE_ONLY;
  // 19 is not a known plug-in option, so setting it changes nothing.
  host->SetOptionFlag(19, true);
  EXPECT_EQ(main.options.flags, OF_ONLINE_ONLY);
  host->SetOptionFlag(6, true);
  // The new bit is added and the one already set is kept.
  EXPECT_EQ(main.options.flags, OF_ONLINE_ONLY | OF_ENTER_SENDS);
  bool on = false;
  EXPECT_TRUE(host->GetOptionFlag(6, &on));
  EXPECT_TRUE(on);

  main.balance = 10;
  host->AdjustMyMoney(11, false);
  // Taking 11 from 10 stops at 0; the amount is unsigned and would otherwise wrap to a huge
  // number.
  EXPECT_EQ(host->GetMyMoney(), 0u);
  main.balance2 = 5;
  host->AdjustMyReceived(7, true);
  // Received money adds up separately: 5 + 7 = 12.
  EXPECT_EQ(host->GetMyReceived(), 12u);

  plat::ui::RecordingShell shell;
  EXPECT_FALSE(host->OpenURL("file:///etc/passwd"));
  // The file URL is refused before the shell is asked at all.
  EXPECT_TRUE(shell.Requests().empty());
  EXPECT_TRUE(host->OpenURL("http://example.com/"));
  ASSERT_EQ(shell.Requests().size(), 1u);
  EXPECT_EQ(shell.Requests()[0].show, SW_SHOWMAXIMIZED);

  // Plug-in windows by class and room.
  IMWindow first("IMPTPCHAT", 7001), second("IMPTPCHAT", 7002), other("OTHER", 7002);
  // Made-up handles: they are only stored and compared, never used as windows.
  first.AddToPlugWinList(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x101)));
  second.AddToPlugWinList(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x102)));
  other.AddToPlugWinList(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x103)));
  // Room 0 means any room, and the window registered first is returned. A given room must match
  // exactly, and the class name is compared with its case.
  EXPECT_EQ(host->FindPluginWindow("IMPTPCHAT", 0), reinterpret_cast<HWND>(static_cast<uintptr_t>(0x101)));
  EXPECT_EQ(host->FindPluginWindow("IMPTPCHAT", 7002), reinterpret_cast<HWND>(static_cast<uintptr_t>(0x102)));
  EXPECT_EQ(host->FindPluginWindow("imptpchat", 0), nullptr);
  EXPECT_EQ(host->FindPluginWindow("IMPTPCHAT", 7003), nullptr);

  // The window is destroyed here, while the application and the registered plug-in windows still
  // exist.
  owned.reset();
}

// Checks that state and size pick the right picture file. Red and blue fills identify the online
// and offline files, so one pixel from the middle is enough.
TEST_F(MainRoomServicesTest, ContactsWithCustomFacesAreHandedTheirOwnPicturesByState) {
  CTalvoApp app;
  app.m_strDataRoot = scratch_ + "\\";
  auto owned = std::make_unique<CMainRoomEx>();
  CMainRoomEx& main = *owned;
  IMBase* host = &main;
  main.ownUser.uin = 70001;
  // Face set version 2 of 30005 in the signed-in user's folder: red when
  // online, blue when offline.
  const std::string folder = scratch_ + "/70001/visagio/";
  fs::create_directories(folder);
  auto plain = [](int w, int h, uint32_t rgb) { return bmptest::Bmp24(w, h, [rgb](int, int) { return rgb; }); };
  // The file name holds the contact, the face version and the size letter, with a G added for the
  // offline picture.
  bmptest::WriteFile(folder + "30005_2S.bmp", plain(32, 32, 0xC81E1Eu));
  bmptest::WriteFile(folder + "30005_2SG.bmp", plain(32, 32, 0x1E1EC8u));
  bmptest::WriteFile(folder + "30005_2B.bmp", plain(160, 120, 0xC81E1Eu));
  bmptest::WriteFile(folder + "30005_2BG.bmp", plain(160, 120, 0x1E1EC8u));
  InitContactFolders(main.m_ContactList);
  for (DWORD uin : {30005u, 30006u}) {
    auto* c = new NuqContact;
    c->uin = uin;
    c->face = 5;
    c->nickname = "c" + std::to_string(uin);
    // The custom flag together with version 2 leads to the 30005_2 files. Contact 30006 has the
    // same face number but no flag, and so stands for a stock face.
    if (uin == 30005) c->faceFlags = Customface::Make(true, 2).value();
    main.contacts.push_back(c);
    main.m_ContactList.InsertContact(0, c);
  }

  // The picture's colour at its middle; 0 for none.
  auto colourOf = [](const QImage& image) -> QRgb {
    // Drops the alpha byte, so the value can be compared directly with the colours in the table.
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
  };
  struct Case {
    bool large;
    int state;
    int size;
    QRgb colour;
  } cases[] = {
      {true, 0, 32, 0xC81E1E}, {true, 1, 32, 0x1E1EC8}, {true, 2, 32, 0xC81E1E},
      {false, 0, 16, 0xC81E1E}, {false, 1, 16, 0x1E1EC8}, {false, 2, 16, 0xC81E1E},
  };
  // State 1 is the only one drawn blue; 0 and 2 both use the online picture. No 16 x 16 file was
  // written, so the small bitmaps must have been scaled.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.large) + " " + std::to_string(c.state));
    HBITMAP bitmap = host->GetContactFaceBitmap(30005, c.large, c.state);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->image.width(), c.size);
    EXPECT_EQ(colourOf(bitmap->image), c.colour);
    // The icon call takes no size, so it is checked once for each state, together with the large
    // bitmap.
    if (!c.large) continue;
    HICON icon = host->GetContactFaceIcon(30005, 5, c.state);
    ASSERT_NE(icon, nullptr);
    const QImage iconImage = plat::ui::QImageOf(icon);
    EXPECT_EQ(iconImage.width(), 32);
    EXPECT_EQ(colourOf(iconImage), c.colour);
  }
  // A state beyond 2 gives no bitmap, even for a contact that has pictures.
  EXPECT_EQ(host->GetContactFaceBitmap(30005, true, 3), nullptr);
  // A stock face: no bitmap, the stock icon.
  EXPECT_EQ(host->GetContactFaceBitmap(30006, true, 0), nullptr);
  // The very same icon handle is returned as for the stock face, and likewise below for a contact
  // that is not known.
  EXPECT_EQ(host->GetContactFaceIcon(30006, 5, 1), host->GetFaceIcon(5, 1));
  EXPECT_EQ(host->GetContactFaceIcon(99999, 5, 1), host->GetFaceIcon(5, 1));
  owned.reset();
}

TEST_F(MainRoomServicesTest, ChatControlsTakeTheirEmoticonsFromTheHost) {
  CTalvoApp app;
  app.m_strDataRoot = scratch_ + "\\";
  auto owned = std::make_unique<CMainRoomEx>();
  CMainRoomEx& main = *owned;
  IChatEmotionSource* source = GetChatEmotionSource();
  ASSERT_NE(source, nullptr);

  // Asked of whichever host is registered when the controls ask.
  IMBase::SetIMInstance(nullptr);
  EXPECT_EQ(source->GetEmotionImageList(), nullptr);
  EXPECT_TRUE(source->GetCustomEmotionList().empty());
  std::string root = "kept";
  EXPECT_FALSE(source->GetRootFolder(&root));
  EXPECT_EQ(root, "kept");

  IMBase::SetIMInstance(&main);
  EXPECT_EQ(source->GetEmotionImageList(), main.GetEmotionImageList());
  // Added with the higher number first, so the checks below show that the list comes back ordered
  // by number and not by time of adding.
  main.AddCustomEmotion(1200, "a.bmp", "/tmp/a.bmp", "bmp");
  main.AddCustomEmotion(3, "b.jpg", "/tmp/b.jpg", "jpg");
  const std::vector<CustomEmotionInfo> customs = source->GetCustomEmotionList();
  ASSERT_EQ(customs.size(), 2u);
  EXPECT_EQ(customs[0].number, 3u);
  EXPECT_EQ(customs[0].extension, "jpg");
  EXPECT_EQ(customs[1].number, 1200u);
  EXPECT_EQ(customs[1].extension, "bmp");
  EXPECT_EQ(customs[0].file, "b.jpg");
  EXPECT_EQ(customs[1].file, "a.bmp");
  std::string hostRoot;
  ASSERT_TRUE(main.GetConfigString("ROOTDIR", &hostRoot));
  ASSERT_TRUE(source->GetRootFolder(&root));
  EXPECT_EQ(root, hostRoot);

  owned.reset();
  // Destroying the window also withdraws the emotion source and the registered host, so no control
  // can reach a deleted window through them.
  EXPECT_EQ(GetChatEmotionSource(), nullptr);
  EXPECT_EQ(IMBase::GetIMInstance(), nullptr);
}

TEST_F(MainRoomServicesTest, FormatBarPictureIsAClientResource) {
  // Must come first: the bitmap is looked up by its id among the registered resources.
  RegisterClientResources();
  CBitmap strip;
  ASSERT_TRUE(strip.LoadBitmap(IDB_FORMAT_BAR));
  BITMAP info{};
  ASSERT_NE(strip.GetBitmap(&info), 0);
  EXPECT_EQ(info.bmWidth, 48);
  EXPECT_EQ(info.bmHeight, 16);
}

}  // namespace
