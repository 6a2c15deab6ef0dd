// The webcam photo window: its sizes and layout, the photo it saves and what
// it asks afterwards, and the preview of the synthetic camera through the
// device manager, also with two windows open.
#include "client/dialogs/EmailDlg.h"

#include <QImage>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/dialogs/ClientDialogOpeners.h"
#include "client/dialogs/OptionAVDlg.h"
#include "client/dialogs/tests/PrefsWorld.h"
#include "libs/avdevices/AVIODevManager.h"
#include "platform/core/Tick.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"
#include "platform/sys/Path.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/WindowIpc.h"
#include "testing/common/WaitFor.h"

namespace {

using plat::media::CameraEntry;
using testing_support::WaitFor;

namespace fs = std::filesystem;

class EmailDlgTest : public prefs_test::PrefsWorld {
 protected:
  void SetUp() override {
    PrefsWorld::SetUp();
    ASSERT_TRUE(plat::media::SetSoundBackend("null"));
    plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Test Pattern"}});
    IMBase::SetIMInstance(main_);
  }
  void TearDown() override {
    while (HWND h = ::FindWindow(nullptr, "我的视频")) {
      if (CWnd* w = CWnd::FromHandle(h)) w->DestroyWindow();
    }
    if (plat::TestClock::Installed()) plat::TestClock::Uninstall();
    CAVIODevManager::Release();
    IMBase::SetIMInstance(nullptr);
    plat::media::ForgetCameraTable();
    plat::media::SetSoundBackend("null");
    PrefsWorld::TearDown();
  }

  static CAVIODevManager& M() { return CAVIODevManager::getInstance(); }

  static CEmailDlg* Shown() {
    const HWND h = ::FindWindow(nullptr, "我的视频");
    return h ? dynamic_cast<CEmailDlg*>(CWnd::FromHandle(h)) : nullptr;
  }
  static CRect ChildRect(CWnd* parent, CWnd* child) {
    CRect r;
    child->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
  }
  static CSize WindowSize(CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    return r.Size();
  }
  // A person's click on the title bar's minimise or maximise button, which
  // here step the picture's size down or up.
  static void CaptionClick(CEmailDlg* w, UINT command) {
    const CRect box = command == SC_MINIMIZE ? w->MinRect() : w->MaxRect();
    ASSERT_FALSE(box.IsRectEmpty()) << command;
    EXPECT_EQ("", plat::ui::UserClickFrame(w, box.CenterPoint().x, box.CenterPoint().y)) << command;
  }
  static void TakePhoto(CWnd* w) { EXPECT_EQ("", plat::ui::UserClickItem(w, IDC_EMAIL_PHOTO)); }

  // 3 March, 09:05:07 plus `seconds`, local time.
  static std::time_t March3(int seconds = 0) {
    std::tm when{};
    when.tm_year = 126;
    when.tm_mon = 2;
    when.tm_mday = 3;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7 + seconds;
    when.tm_isdst = -1;
    return std::mktime(&when);
  }
  // The clock stands still only while the photo is taken, so that the
  // device manager's pace keeps running otherwise.
  static void TakePhotoAt(CWnd* w, std::time_t when) {
    plat::TestClock::Install(plat::TickCount(), when);
    TakePhoto(w);
    plat::TestClock::Uninstall();
  }
  std::string PhotoFolder() const { return scratch_ + "/data/photo/myphoto"; }
};

// Every byte of a file.
std::vector<unsigned char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}
uint32_t U32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST_F(EmailDlgTest, MinimiseAndMaximiseStepThePictureAndKeepTheButtonBelowIt) {
  auto* dlg = new CEmailDlg(0, nullptr);
  ASSERT_TRUE(dlg->GetSafeHwnd());
  const CSize frame = dlg->FrameSize();
  EXPECT_GT(frame.cy, 0);
  CRect window;
  dlg->GetWindowRect(&window);
  const CPoint corner = window.TopLeft();

  struct Step {
    UINT command;
    int width, height;
  };
  // From 0: a minimise keeps the smallest size, maximise climbs to the
  // largest and stays there.
  const Step steps[] = {{SC_MINIMIZE, 176, 144}, {SC_MAXIMIZE, 352, 288}, {SC_MAXIMIZE, 528, 432},
                        {SC_MAXIMIZE, 704, 576}, {SC_MAXIMIZE, 704, 576}, {SC_MINIMIZE, 528, 432}};
  EXPECT_EQ(CSize(176, 144), dlg->PictureSize());
  // A window sized by hand is fitted again by the first step.
  dlg->SetWindowPos(nullptr, 0, 0, 500, 100, SWP_NOMOVE | SWP_NOZORDER);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.width);
    CaptionClick(dlg, s.command);
    EXPECT_EQ(CSize(s.width, s.height), dlg->PictureSize());
    EXPECT_EQ(CSize(s.width + frame.cx + 4, s.height + frame.cy + 58), WindowSize(dlg));
    EXPECT_FALSE(dlg->IsIconic());
    EXPECT_FALSE(dlg->GetWidget()->isMaximized());
    dlg->GetWindowRect(&window);
    EXPECT_EQ(corner, window.TopLeft());
    CRect client;
    dlg->GetClientRect(&client);
    EXPECT_EQ(CRect(2, 3, 2 + s.width, 3 + s.height), ChildRect(dlg, &dlg->Picture()));
    EXPECT_EQ(CRect(3, client.bottom - 42, 63, client.bottom - 17), ChildRect(dlg, dlg->GetDlgItem(IDC_EMAIL_PHOTO)));
  }
  dlg->DestroyWindow();
}

TEST_F(EmailDlgTest, TheMainWindowsServiceOpensTheLargeSizesAndThePageTheSmallOnes) {
  InstallClientDialogOpeners(main_->Openers());
  main_->ShowPhotoDialog(nullptr);
  CEmailDlg* host = Shown();
  ASSERT_NE(nullptr, host);
  EXPECT_EQ(CSize(320, 240), host->PictureSize());
  EXPECT_TRUE(host->IsWindowVisible());
  EXPECT_EQ(nullptr, host->GetParent());
  host->DestroyWindow();
  ASSERT_EQ(nullptr, Shown());

  ASSERT_NE(nullptr, COptionVideoDlg::s_openPreview);
  COptionVideoDlg::s_openPreview(1);
  CEmailDlg* page = Shown();
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(CSize(176, 144), page->PictureSize());
  EXPECT_EQ(1, page->SelectedIndex());
  CaptionClick(page, SC_MAXIMIZE);
  EXPECT_EQ(CSize(352, 288), page->PictureSize());
}

TEST_F(EmailDlgTest, TheVideoPagesPreviewButtonOpensItForTheChosenDevice) {
  plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Cam A"}, {1, CameraEntry::Kind::kPattern, "Cam B"}});
  InstallClientDialogOpeners(main_->Openers());
  Open(4, [&](CSAPrefsDialog* dlg) {
    CWnd* video = dlg->GetPageRecord(4)->page;
    ASSERT_NE(nullptr, video);
    // The second camera, chosen with the keys in the device box.
    Focus(video, IDC_VIDEO_DEVICE);
    Keys(video, "{Down}");
    ASSERT_EQ(1, static_cast<CComboBox*>(video->GetDlgItem(IDC_VIDEO_DEVICE))->GetCurSel());
    Click(video, IDC_VIDEO_PREVIEW);
    Click(dlg, IDCANCEL);
  });
  CEmailDlg* shown = Shown();
  ASSERT_NE(nullptr, shown);
  EXPECT_EQ(1, shown->SelectedIndex());
  EXPECT_EQ(CSize(176, 144), shown->PictureSize());
}

TEST_F(EmailDlgTest, APhotoIsSavedNamedByTheTimeAndOpenedOnlyOnYes) {
  plat::ui::RecordingShell shell;
  auto* dlg = new CEmailDlg(nullptr);
  ASSERT_TRUE(WaitFor([&] { return dlg->Picture().HasFrame(); }));

  answers_.QueueAnswer(IDNO);
  TakePhotoAt(dlg, March3());
  const std::string photo = PhotoFolder() + "/0303090507.bmp";
  ASSERT_TRUE(fs::is_regular_file(photo));
  const std::vector<unsigned char> bytes = Bytes(photo);
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ('B', bytes[0]);
  EXPECT_EQ('M', bytes[1]);
  // The device's frame size (320 × 240, 24 bits), pixels after the headers.
  EXPECT_EQ(320u, U32(bytes, 18));
  EXPECT_EQ(240u, U32(bytes, 22));
  EXPECT_EQ(54u + 320u * 240u * 3u, bytes.size());
  ASSERT_EQ(1u, answers_.MessageBoxes().size());
  const plat::ui::MessageBoxRequest box = answers_.MessageBoxes()[0];
  std::string root;
  ASSERT_TRUE(main_->GetConfigString("ROOTDIR", &root));
  const std::string winPath = root + "photo\\myphoto\\0303090507.bmp";
  EXPECT_EQ("照片已经保存到本地\n路径" + winPath + "\n您现在是否需要打开此照片?", box.text.str());
  EXPECT_EQ(std::string("Xolva提示"), box.caption.str());
  EXPECT_EQ(static_cast<UINT>(MB_YESNO), box.type & 0xF);
  EXPECT_TRUE(shell.Requests().empty());

  answers_.QueueAnswer(IDYES);
  TakePhotoAt(dlg, March3());
  ASSERT_EQ(2u, answers_.MessageBoxes().size());
  const std::vector<plat::ui::ShellRequest> opened = shell.Requests();
  ASSERT_EQ(1u, opened.size());
  EXPECT_EQ(plat::ui::ShellRequest::Document, opened[0].kind);
  EXPECT_EQ(fs::canonical(photo).string(), fs::canonical(opened[0].target).string());
  EXPECT_EQ(SW_SHOWNORMAL, opened[0].show);

  // A picture that cannot be written is not announced.
  fs::create_directory(PhotoFolder() + "/0303090508.bmp");
  TakePhotoAt(dlg, March3(1));
  EXPECT_EQ(2u, answers_.MessageBoxes().size());
  // Nor when the photo folder cannot be made.
  fs::remove_all(scratch_ + "/data/photo");
  std::ofstream(scratch_ + "/data/photo") << "a file";
  TakePhotoAt(dlg, March3(2));
  EXPECT_EQ(2u, answers_.MessageBoxes().size());
  EXPECT_EQ(1u, shell.Requests().size());
}

TEST_F(EmailDlgTest, TheShutterSoundPlaysOnlyForASavedPhoto) {
  const std::string sounds = scratch_ + "/sounds";
  fs::create_directories(sounds);
  ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + sounds));
  // The window names the sound under the data root, which lies elsewhere
  // and does not hold it: the sound given in the program folder plays.
  ASSERT_NE(plat::DataRoot(), plat::ProgramFolder());
  ASSERT_TRUE(fs::is_regular_file(plat::ProgramFolder() + "/sound/cap.wav"));
  ASSERT_FALSE(fs::exists(plat::DataRoot() + "/sound/cap.wav"));
  auto shutterStreams = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(sounds)) {
      const std::vector<unsigned char> b = Bytes(entry.path().string());
      if (entry.path().filename().string().rfind("out-", 0) == 0 && b.size() >= 44 && U32(b, 24) == 22050) ++n;
    }
    return n;
  };
  auto* dlg = new CEmailDlg(nullptr);
  ASSERT_TRUE(dlg->GetSafeHwnd());
  // A photo is taken of a picture the camera has given.
  ASSERT_TRUE(WaitFor([&] { return dlg->Picture().HasFrame(); }));
  answers_.QueueAnswer(IDNO);
  TakePhotoAt(dlg, March3());
  EXPECT_EQ(1, shutterStreams());
  fs::create_directories(PhotoFolder() + "/0303090509.bmp");
  TakePhotoAt(dlg, March3(2));
  EXPECT_EQ(1, shutterStreams());
  EXPECT_EQ(1u, answers_.MessageBoxes().size());
}

// The bars of the test pattern, left to right.
const QRgb kBars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

void ExpectNear(QRgb got, QRgb want) {
  EXPECT_NEAR(qRed(got), qRed(want), 32);
  EXPECT_NEAR(qGreen(got), qGreen(want), 32);
  EXPECT_NEAR(qBlue(got), qBlue(want), 32);
}

TEST_F(EmailDlgTest, ThePreviewShowsTheCameraAndTwoWindowsKeepTheirOwnRegistrations) {
  auto* first = new CEmailDlg(nullptr);
  ASSERT_TRUE(first->GetSafeHwnd());
  ASSERT_NE(nullptr, first->Endpoint());
  EXPECT_EQ(999u, first->Endpoint()->RegistrationId());
  EXPECT_EQ(1, M().GetStatus());
  EXPECT_EQ(first->GetSafeHwnd(), M().GetMainWnd());
  EXPECT_EQ(first->Picture().GetSafeHwnd(), M().GetLocalVideoRcvWnd());
  ASSERT_TRUE(WaitFor([&] { return first->Picture().HasFrame(); }));
  testing_support::PumpFor(30);

  const QImage shot = plat::ui::RenderToImage(first);
  Render(first, "photo-dialog.png");
  const CRect picture = ChildRect(first, &first->Picture());
  // The client area starts below the frame's top band; the render holds the
  // whole window.
  CRect window, client;
  first->GetWindowRect(&window);
  first->GetClientRect(&client);
  CPoint origin(0, 0);
  first->ClientToScreen(&origin);
  const QPoint offset(origin.x - window.left, origin.y - window.top);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(shot.pixel(offset + QPoint(picture.left + i * 40 + 20, picture.top + 160)), kBars[i]);
  }
  // The face around the picture.
  const QRgb face = shot.pixel(offset + QPoint(client.right - 10, client.bottom - 6));
  EXPECT_EQ(qRgb(215, 237, 253), face | 0xFF000000u);

  auto* second = new CEmailDlg(nullptr);
  ASSERT_NE(nullptr, second->Endpoint());
  EXPECT_EQ(998u, second->Endpoint()->RegistrationId());
  EXPECT_EQ(second->Picture().GetSafeHwnd(), M().GetLocalVideoRcvWnd());
  ASSERT_TRUE(WaitFor([&] { return second->Picture().HasFrame(); }));

  // Closing the first leaves the second's registration, session and
  // windows alone: its picture keeps changing (the frame number squares).
  first->DestroyWindow();
  EXPECT_EQ(0, M().FindRegisterAVIOCustom(999));
  EXPECT_EQ(1, M().FindRegisterAVIOCustom(998));
  EXPECT_EQ(1, M().GetStatus());
  EXPECT_EQ(second->Picture().GetSafeHwnd(), M().GetLocalVideoRcvWnd());
  EXPECT_EQ(second->GetSafeHwnd(), M().GetMainWnd());
  const QImage before = plat::ui::RenderToImage(&second->Picture());
  EXPECT_TRUE(WaitFor([&] { return plat::ui::RenderToImage(&second->Picture()) != before; }));

  // A window opened now takes the freed id.
  auto* third = new CEmailDlg(nullptr);
  ASSERT_NE(nullptr, third->Endpoint());
  EXPECT_EQ(999u, third->Endpoint()->RegistrationId());
  third->DestroyWindow();
  // The manager's windows named the third: they are taken back.
  EXPECT_EQ(nullptr, M().GetLocalVideoRcvWnd());
  EXPECT_EQ(nullptr, M().GetRemoteVideoRcvWnd());
  EXPECT_EQ(nullptr, M().GetLocalAudioRcvWnd());
  EXPECT_EQ(nullptr, M().GetRemoteAudioRcvWnd());
  EXPECT_EQ(nullptr, M().GetMainWnd());
  EXPECT_EQ(1, M().GetStatus());

  second->DestroyWindow();
  EXPECT_EQ(0, M().GetStatus());
}

}  // namespace
