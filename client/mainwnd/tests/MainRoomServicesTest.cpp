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
#include "client/mainwnd/MainRoomEx.h"
#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMWindow.h"
#include "platform/sys/Path.h"
#include "platform/ui/Shell.h"

namespace fs = std::filesystem;

namespace {

class MainRoomServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "mainroom-services-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(templ.data()));
    scratch_ = templ;
    fs::create_directories(scratch_ + "/config");
    fs::create_directories(scratch_ + "/70001");
    plat::SetDataRoot(scratch_);
    SetDataFolder((scratch_ + "/70001/").c_str());
  }
  void TearDown() override {
    SetDataFolder("");
    plat::SetDataRoot("");
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }
  void PutSysConfig(const std::string& text) {
    std::ofstream(scratch_ + "/config/sys.cfg", std::ios::binary) << text;
  }

  std::string scratch_;
};

TEST_F(MainRoomServicesTest, SlotsAnswerAsThePluginsExpect) {
  CTalvoApp app;
  app.m_strDataRoot = scratch_ + "\\";
  app.m_giftList.m_secondGiftNames = {"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"};
  auto owned = std::make_unique<CMainRoomEx>();
  CMainRoomEx& main = *owned;
  IMBase* host = &main;

  std::string text = "kept";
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
  EXPECT_EQ(value, 3);
  EXPECT_FALSE(host->GetConfigInt("LANGUAGEID", &value));
  EXPECT_EQ(value, 3);

  EXPECT_EQ(host->GetAppSizeValue(), 17);
  EXPECT_EQ(host->GetFaceImageIndex(5, 2), 5 + 2 * 84);
  EXPECT_EQ(host->GetGroupImageIndex(1), 253);
  EXPECT_EQ(host->GetRoomType(4242), 0);
  EXPECT_EQ(host->GetContactFaceBitmap(999, true, 0), nullptr);

  EXPECT_EQ(host->GetListItemText(12).str(), "b2");
  EXPECT_EQ(host->GetListItemText(35).str(), "");
  EXPECT_EQ(host->GetListItemText(-1).str(), "");
  EXPECT_EQ(host->GetGiftImageList(0), host->GetGiftImageList(3));

  // Option bit 6 of the plug-ins is the record's bit 12.
  main.options.flags = OF_ONLINE_ONLY;
  host->SetOptionFlag(19, true);
  EXPECT_EQ(main.options.flags, OF_ONLINE_ONLY);
  host->SetOptionFlag(6, true);
  EXPECT_EQ(main.options.flags, OF_ONLINE_ONLY | OF_ENTER_SENDS);
  bool on = false;
  EXPECT_TRUE(host->GetOptionFlag(6, &on));
  EXPECT_TRUE(on);

  main.balance = 10;
  host->AdjustMyMoney(11, false);
  EXPECT_EQ(host->GetMyMoney(), 0u);
  main.balance2 = 5;
  host->AdjustMyReceived(7, true);
  EXPECT_EQ(host->GetMyReceived(), 12u);

  plat::ui::RecordingShell shell;
  EXPECT_FALSE(host->OpenURL("file:///etc/passwd"));
  EXPECT_TRUE(shell.Requests().empty());
  EXPECT_TRUE(host->OpenURL("http://example.com/"));
  ASSERT_EQ(shell.Requests().size(), 1u);
  EXPECT_EQ(shell.Requests()[0].show, SW_SHOWMAXIMIZED);

  // Plug-in windows by class and room.
  IMWindow first("IMPTPCHAT", 7001), second("IMPTPCHAT", 7002), other("OTHER", 7002);
  first.AddToPlugWinList(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x101)));
  second.AddToPlugWinList(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x102)));
  other.AddToPlugWinList(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x103)));
  EXPECT_EQ(host->FindPluginWindow("IMPTPCHAT", 0), reinterpret_cast<HWND>(static_cast<uintptr_t>(0x101)));
  EXPECT_EQ(host->FindPluginWindow("IMPTPCHAT", 7002), reinterpret_cast<HWND>(static_cast<uintptr_t>(0x102)));
  EXPECT_EQ(host->FindPluginWindow("imptpchat", 0), nullptr);
  EXPECT_EQ(host->FindPluginWindow("IMPTPCHAT", 7003), nullptr);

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
  EXPECT_EQ(GetChatEmotionSource(), nullptr);
  EXPECT_EQ(IMBase::GetIMInstance(), nullptr);
}

TEST_F(MainRoomServicesTest, FormatBarPictureIsAClientResource) {
  RegisterClientResources();
  CBitmap strip;
  ASSERT_TRUE(strip.LoadBitmap(IDB_FORMAT_BAR));
  BITMAP info{};
  ASSERT_NE(strip.GetBitmap(&info), 0);
  EXPECT_EQ(info.bmWidth, 48);
  EXPECT_EQ(info.bmHeight, 16);
}

}  // namespace
