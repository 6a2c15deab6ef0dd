// The media plug-in object and its AV control dialog: the module loaded as
// the host loads it, the dialog opened, found again and closed through the
// plug-in's slots and by the user, and the dialog played as a person on a
// device manager with a test endpoint (the pattern camera, the null sound
// device): the effects, the media inputs, the player window, the snapshot,
// the process id published for the taps, and its looks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QWindow>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "include/hostadd/HostAddin.h"
#include "include/vernizo/Vernizo.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/tests/DevManagerProbe.h"
#include "libs/avdevices/tests/VideoFixture.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/media/Camera.h"
#include "platform/media/PlaySound.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/mediaplayer/AVControlDlg.h"
#include "plugins/mediaplayer/AVIOAudioInputFromPlayer.h"
#include "plugins/mediaplayer/AVIOVideoInputFromPlayer.h"
#include "plugins/mediaplayer/BitmapVideoInput.h"
#include "plugins/mediaplayer/CinemonPlugin.h"
#include "plugins/mediaplayer/ConfigMrg.h"
#include "plugins/mediaplayer/ImageEffects.h"
#include "plugins/mediaplayer/MediaPlayerDlg.h"
#include "plugins/mediaplayer/TitleFile.h"
#include "plugins/taps/TapShared.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/pluginhost/PluginModule.h"
#include "testing/pluginhost/RecordingHost.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WaitFor;

constexpr const char* kCaption = "语音视频控制面板";
constexpr const char* kName = "视频特效";

std::string ProcessIdValue() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, taps::kHostKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buf[64] = {};
  DWORD size = sizeof buf - 1;
  DWORD type = 0;
  const LSTATUS rc =
      RegQueryValueEx(key, taps::kProcessIdValue, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return "<no value>";
  if (type != REG_SZ) return "<not text>";
  return std::string(buf);
}

std::string Pid() { return std::to_string(static_cast<int>(::getpid())); }

class ControlWorld : public video_test::VideoFixture {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cinemoncontrol-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    ::setenv("TALVO_REGISTRY_ROOT", dir.c_str(), 1);
    ::setenv("GST_REGISTRY", (dir + "/gst-registry.bin").c_str(), 1);
    plat::SetRegistryRoot(dir);
    fs::create_directories(dir + "/root/plugins");
    host.SetRootDir(dir + "/root/");
    host.SetServiceHost("www.example.test");
    IMContact me;
    me.number = 10001;
    me.nickname = "甲";
    me.setValid(true);
    host.SetMyInfo(me);
    VideoFixture::SetUp();
    plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Cam"}});
  }
  void TearDown() override {
    if (plugin) {
      plugin->CloseControlDlg();
      plugin.reset();
    }
    if (endpointOn) M().unRegisterAVIOCustom(1);
    CMediaPlayerCtrl::SetVersionInfoForTests(nullptr);
    VideoFixture::TearDown();
    plat::SetRegistryRoot("");
    ::unsetenv("TALVO_REGISTRY_ROOT");
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // A session for the inputs and effects to register with.
  void StartEndpoint() {
    M().RegisterAVIOCustom(1, &endpoint, 9, 1, 1);
    endpointOn = true;
  }
  // The plug-in object in this process, with its dialog open.
  CAVControlDlg* Open() {
    plugin = std::make_unique<CinemonPlugin>();
    plugin->SetInstance(plugin.get());
    host.AddPlugin(plugin.get());
    plugin->InitPlugin();
    HWND window = plugin->InvokeFromPlugin(nullptr);
    EXPECT_NE(window, nullptr);
    return plugin->m_pControlDlg;
  }
  static std::string Text(CWnd* parent, int id) {
    CString text;
    parent->GetDlgItemText(id, text);
    return text.str();
  }
  static void Click(CWnd* parent, int id) { ASSERT_EQ(plat::ui::UserClickItem(parent, id), "") << id; }
  // The template keeps the button hidden and nothing shows it, so no person
  // can press it: its command is sent as the button would send it.
  static void PressHidden(CWnd* parent, int id) {
    EXPECT_EQ(plat::ui::UserClickItem(parent, id), "hidden") << id;
    parent->SendMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
  }
  // The close box of the window's frame: the close request goes through the
  // window system's platform window, as the box's does.
  static void CloseByFrame(HWND window) {
    CWnd* wnd = CWnd::FromHandle(window);
    ASSERT_NE(wnd, nullptr);
    QWindow* frame = wnd->GetWidget()->window()->windowHandle();
    ASSERT_NE(frame, nullptr);
    frame->close();
  }
  std::string SaveBmp(const std::string& name, QColor colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
    return path;
  }

  std::string dir;
  RecordingHost host;
  plat::ui::RecordingAnswerer answers;
  plat::ui::RecordingShell shell;
  plat::media::RecordingSounds sounds;
  video_test::VideoEndpoint endpoint{1};
  bool endpointOn = false;
  std::unique_ptr<CinemonPlugin> plugin;
};

std::vector<HWND> ControlWindows() {
  std::vector<HWND> out;
  for (const PluginWindowEntry& e : IMBase::GetPluginWindowList())
    if (e.name == kName) out.push_back(e.hwnd);
  return out;
}

TEST_F(ControlWorld, TheModuleOpensFindsAndClosesTheDialogForItsCaller) {
  LoadedPlugin loaded = LoadPluginModule(CINEMON_MODULE, "PTPPLAYER Ver2.0");
  ASSERT_NE(loaded.plugin, nullptr) << loaded.error;
  EXPECT_EQ(loaded.version, "PTPPLAYER Ver2.0");
  EXPECT_EQ(loaded.className, "CLASS_IM_PLAYERPLUGIN_1/10/2006/12:00:00");
  EXPECT_EQ(loaded.name, kName);
  const auto calls = host.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "RegisterMessageHandler 5"), calls.end());
  // Its menu entry, with its name and picture, on the grey the host leaves out.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "AddPluginMenuItem 视频特效 1 192,192,192 bitmap"), 1);

  loaded.plugin->ShowAbout();
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(answers.MessageBoxes()[0].text.str(), "Talvo视频特效插件\nVersion 1.0");

  // Asked twice: one window, the same handle.
  HWND first = loaded.plugin->InvokeFromPlugin(nullptr);
  ASSERT_NE(first, nullptr);
  HWND second = loaded.plugin->InvokeFromFidPlugin(nullptr, 7);
  EXPECT_EQ(first, second);
  ASSERT_EQ(ControlWindows().size(), 1u);
  CWnd* window = CWnd::FromHandle(first);
  ASSERT_NE(window, nullptr);
  CString caption;
  window->GetWindowText(caption);
  EXPECT_EQ(caption.str(), kCaption);
  EXPECT_TRUE(window->IsWindowVisible());
  EXPECT_EQ(ProcessIdValue(), Pid());

  // Another caller's id leaves it open.
  EXPECT_EQ(loaded.plugin->Destroyfid(8), 8u);
  EXPECT_TRUE(::IsWindow(first));
  EXPECT_EQ(ControlWindows().size(), 1u);
  // Its own closes it.
  loaded.plugin->Destroyfid(7);
  EXPECT_FALSE(::IsWindow(first));
  EXPECT_TRUE(ControlWindows().empty());
  EXPECT_EQ(ProcessIdValue(), "-1");

  // Host message 5 with nothing open still closes all plug-in windows.
  host.ClearCalls();
  host.BroadcastHostMessage(5);
  int closeAll = 0;
  for (const std::string& line : host.Calls()) closeAll += line == "CloseAllPluginWindows";
  EXPECT_EQ(closeAll, 1);

  // Opened again and left open: unloading ends it.
  ASSERT_NE(loaded.plugin->InvokeFromPlugin(nullptr), nullptr);
  UnloadPluginModule(loaded);
  EXPECT_TRUE(ControlWindows().empty());
  EXPECT_EQ(ProcessIdValue(), "-1");
}

TEST_F(ControlWorld, EndingByTheUserOrByTheHostDeletesTheDialogOnce) {
  CAVControlDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  HWND window = dlg->GetSafeHwnd();
  // Closed by the user: the plug-in forgets it.
  CloseByFrame(window);
  EXPECT_EQ(plugin->m_pControlDlg, nullptr);
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(ProcessIdValue(), "-1");

  // Host message 5 with the dialog open.
  ASSERT_NE(plugin->InvokeFromPlugin(nullptr), nullptr);
  window = plugin->m_pControlDlg->GetSafeHwnd();
  host.BroadcastHostMessage(5);
  EXPECT_EQ(plugin->m_pControlDlg, nullptr);
  EXPECT_FALSE(::IsWindow(window));

  // The caller's WM_CLOSE and WM_DESTROY, as the call window sends them.
  ASSERT_NE(plugin->InvokeFromPlugin(nullptr), nullptr);
  window = plugin->m_pControlDlg->GetSafeHwnd();
  ::SendMessage(window, WM_CLOSE, 0, 0);
  ::SendMessage(window, WM_DESTROY, 0, 0);
  EXPECT_EQ(plugin->m_pControlDlg, nullptr);
  EXPECT_TRUE(ControlWindows().empty());
}

TEST_F(ControlWorld, TheProcessIdStaysWhileAnotherHolderLives) {
  CAVControlDlg::WriteProcessID(1);  // another window of the plug-in
  CAVControlDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  plugin->CloseControlDlg();
  EXPECT_EQ(ProcessIdValue(), Pid());
  CAVControlDlg::WriteProcessID(0);
  EXPECT_EQ(ProcessIdValue(), "-1");
  EXPECT_EQ(CAVControlDlg::ProcessIdHolders(), 0);
}

TEST_F(ControlWorld, EffectsFollowTheirBoxes) {
  StartEndpoint();
  CAVControlDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg->GetWidget()));
  Click(dlg, IDC_AVC_BLUR);
  ASSERT_NE(dlg->m_pBlur, nullptr);
  EXPECT_EQ(dlg->m_pBlur->Amount(), 4);  // item "5"
  EXPECT_NE(dlg->m_pBlur->GetVideoProcessorID(), 0);
  EXPECT_EQ(P().ProcessorCount(), 1u);
  CImageBlurrer* blur = dlg->m_pBlur;
  // A new level while checked changes nothing.
  ASSERT_EQ(plat::ui::UserFocus(dlg, IDC_AVC_BLUR_LEVEL), "");
  ASSERT_EQ(plat::ui::UserKey(dlg->GetDlgItem(IDC_AVC_BLUR_LEVEL), "{Down}"), "");
  EXPECT_EQ(dynamic_cast<CComboBox*>(dlg->GetDlgItem(IDC_AVC_BLUR_LEVEL))->GetCurSel(), 5);
  EXPECT_EQ(dlg->m_pBlur, blur);
  EXPECT_EQ(P().ProcessorCount(), 1u);
  Click(dlg, IDC_AVC_BLUR);
  EXPECT_EQ(dlg->m_pBlur, nullptr);
  EXPECT_EQ(P().ProcessorCount(), 0u);

  Click(dlg, IDC_AVC_CONE);
  ASSERT_NE(dlg->m_pCone, nullptr);
  EXPECT_EQ(dlg->m_pCone->Strength(), 70);
  for (int id : {IDC_AVC_GRAY, IDC_AVC_NEGATIVE, IDC_AVC_MIRROR_H, IDC_AVC_MIRROR_V, IDC_AVC_SHARPEN, IDC_AVC_EMBOSS})
    Click(dlg, id);
  EXPECT_EQ(P().ProcessorCount(), 7u);
  EXPECT_NE(dlg->m_pMirrorH, nullptr);
  EXPECT_NE(dlg->m_pMirrorV, nullptr);

  // Message 1025 disables "图  片" for wParam 4; 9 reaches nothing.
  const int buttons[] = {IDC_AVC_SNAP_LOCAL, IDC_AVC_SNAP_REMOTE, IDC_AVC_SNAP_OPEN, IDC_AVC_PICTURE,
                         IDC_AVC_ANIMATION,  IDC_AVC_MUSIC,       IDC_AVC_VIDEO};
  // The message is the caller's, not a person's.
  dlg->SendMessage(WM_AVC_ENABLEBUTTON, 4, 0);
  for (int id : buttons) EXPECT_EQ(dlg->GetDlgItem(id)->IsWindowEnabled() != 0, id != IDC_AVC_PICTURE) << id;
  dlg->SendMessage(WM_AVC_ENABLEBUTTON, 9, 0);
  for (int id : buttons) EXPECT_EQ(dlg->GetDlgItem(id)->IsWindowEnabled() != 0, id != IDC_AVC_PICTURE) << id;

  // Closing leaves nothing registered.
  plugin->CloseControlDlg();
  EXPECT_EQ(P().ProcessorCount(), 0u);
  EXPECT_EQ(ProcessIdValue(), "-1");
}

TEST_F(ControlWorld, PicturesBecomeASlideShowAndCancellingChangesNothing) {
  StartEndpoint();
  CAVControlDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const size_t base = P().VideoInputCount();  // the session's own
  Click(dlg, IDC_AVC_PICTURE);  // cancelled
  EXPECT_EQ(dlg->m_pBitmapInput, nullptr);
  EXPECT_EQ(Text(dlg, IDC_AVC_PICTURE), "图  片");
  EXPECT_EQ(P().VideoInputCount(), base);

  const std::string a = SaveBmp("a.bmp", Qt::red), b = SaveBmp("b.bmp", Qt::green), c = SaveBmp("c.bmp", Qt::blue);
  answers.QueueFile(CString((a + "\n" + b + "\n" + c).c_str()));
  Click(dlg, IDC_AVC_PICTURE);
  ASSERT_NE(dlg->m_pBitmapInput, nullptr);
  EXPECT_EQ(dlg->m_pBitmapInput->GetFileList().size(), 3u);
  EXPECT_EQ(Text(dlg, IDC_AVC_PICTURE), "停 止");
  EXPECT_EQ(P().VideoInputCount(), base + 1);
  ASSERT_FALSE(answers.FileDialogs().empty());

  Click(dlg, IDC_AVC_PICTURE);
  EXPECT_EQ(dlg->m_pBitmapInput, nullptr);
  EXPECT_EQ(Text(dlg, IDC_AVC_PICTURE), "图  片");
  EXPECT_EQ(P().VideoInputCount(), base);
}

TEST_F(ControlWorld, AnUnusablePlayerOpensTheDownloadPageOnly) {
  StartEndpoint();
  CMediaPlayerCtrl::SetVersionInfoForTests("8.0.0.0");
  CAVControlDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const size_t base = P().AudioInputCount();
  Click(dlg, IDC_AVC_MUSIC);
  EXPECT_EQ(dlg->m_pPlayerDlg, nullptr);
  EXPECT_EQ(dlg->m_pPlayerAudio, nullptr);
  EXPECT_EQ(Text(dlg, IDC_AVC_MUSIC), "音  乐");
  EXPECT_EQ(P().AudioInputCount(), base);
  const auto requests = shell.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].file.str(), "http://www.example.test/Player_download.asp");
  EXPECT_EQ(requests[0].verb.str(), "open");
  EXPECT_EQ(requests[0].show, SW_SHOWMAXIMIZED);
}

TEST_F(ControlWorld, MusicThenVideoThenVideoAgain) {
  StartEndpoint();
  CAVControlDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const size_t audio = P().AudioInputCount(), video = P().VideoInputCount();
  Click(dlg, IDC_AVC_MUSIC);
  ASSERT_NE(dlg->m_pPlayerDlg, nullptr);
  ASSERT_NE(dlg->m_pPlayerAudio, nullptr);
  EXPECT_EQ(dlg->m_nPlayerMode, 0);
  EXPECT_EQ(Text(dlg, IDC_AVC_MUSIC), "关 闭");
  EXPECT_TRUE(dlg->m_pPlayerDlg->IsWindowVisible());
  // The player hangs at the dialog's top-right corner.
  CRect own, player;
  dlg->GetWindowRect(&own);
  dlg->m_pPlayerDlg->GetWindowRect(&player);
  EXPECT_EQ(player.left, own.right);
  EXPECT_EQ(player.top, own.top);
  EXPECT_EQ(P().AudioInputCount(), audio + 1);

  Click(dlg, IDC_AVC_VIDEO);
  EXPECT_NE(dlg->m_pPlayerAudio, nullptr);
  EXPECT_NE(dlg->m_pPlayerVideo, nullptr);
  EXPECT_EQ(Text(dlg, IDC_AVC_VIDEO), "关 闭");
  EXPECT_EQ(P().AudioInputCount(), audio + 1);
  EXPECT_EQ(P().VideoInputCount(), video + 1);

  // Moving the dialog: the visible player follows.
  dlg->MoveWindow(own.left + 30, own.top + 20, own.Width(), own.Height());
  dlg->GetWindowRect(&own);
  ASSERT_TRUE(WaitFor([&] {
    dlg->m_pPlayerDlg->GetWindowRect(&player);
    return player.left == own.right && player.top == own.top;
  }));

  Click(dlg, IDC_AVC_VIDEO);
  EXPECT_EQ(dlg->m_pPlayerDlg, nullptr);
  EXPECT_EQ(dlg->m_pPlayerAudio, nullptr);
  EXPECT_EQ(dlg->m_pPlayerVideo, nullptr);
  EXPECT_EQ(Text(dlg, IDC_AVC_VIDEO), "视  频");
  EXPECT_EQ(P().AudioInputCount(), audio);
  EXPECT_EQ(P().VideoInputCount(), video);
}

TEST_F(ControlWorld, AHiddenPlayerStaysHiddenWhenTheDialogMoves) {
  StartEndpoint();
  CAVControlDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  Click(dlg, IDC_AVC_MUSIC);
  ASSERT_NE(dlg->m_pPlayerDlg, nullptr);
  dlg->m_pPlayerDlg->ShowWindow(SW_HIDE);
  CRect own;
  dlg->GetWindowRect(&own);
  dlg->MoveWindow(own.left + 40, own.top + 10, own.Width(), own.Height());
  testing_support::PumpFor(50);
  EXPECT_FALSE(dlg->m_pPlayerDlg->IsWindowVisible());
}

TEST_F(ControlWorld, ClosingWithEverythingOnLeavesNothingRegistered) {
  StartEndpoint();
  CAVControlDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const size_t audio = P().AudioInputCount(), video = P().VideoInputCount();
  Click(dlg, IDC_AVC_VIDEO);
  ASSERT_NE(dlg->m_pPlayerVideo, nullptr);
  answers.QueueFile(CString(SaveBmp("a.bmp", Qt::red).c_str()));
  Click(dlg, IDC_AVC_PICTURE);
  Click(dlg, IDC_AVC_GRAY);
  Click(dlg, IDC_AVC_EMBOSS);
  EXPECT_EQ(P().ProcessorCount(), 2u);
  // The pictures reset the video inputs: the player picture went then.
  EXPECT_EQ(P().VideoInputCount(), video + 1);
  EXPECT_EQ(P().AudioInputCount(), audio + 1);
  EXPECT_EQ(ProcessIdValue(), Pid());
  HWND window = dlg->GetSafeHwnd();
  CloseByFrame(window);
  EXPECT_EQ(plugin->m_pControlDlg, nullptr);
  EXPECT_EQ(P().ProcessorCount(), 0u);
  EXPECT_EQ(P().VideoInputCount(), video);
  EXPECT_EQ(P().AudioInputCount(), audio);
  EXPECT_EQ(ProcessIdValue(), "-1");
}

// Two titles of the animation category, packed, as the title workshop
// leaves them.
void MakeTitles() {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  for (const char* name : {"春天", "夏日"}) {
    mrg->NewTitle(name, "动画主题");
    mrg->SaveTitle("");
    CTitleFile index;
    index.SetPath(mrg->GetTitleRoot() + "\\title.inf");
    index.AddTitle(name, "动画主题");
    mrg->CloseTitle();
  }
  CConfigMrg::ReleaseInstance();
}

bool Exists(const std::string& winPath) {
  std::string native;
  return plat::NativePath(winPath, native) && fs::exists(native);
}

TEST_F(ControlWorld, ATitleFromTheCategoryMenuRunsUntilStoppedAndIsPackedAtTheEnd) {
  StartEndpoint();
  MakeTitles();
  CAVControlDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const std::string root = dir + "/root/avtitle\\";
  ASSERT_TRUE(Exists(root + "夏日.tit"));
  ASSERT_FALSE(Exists(root + "夏日"));
  Click(dlg, IDC_AVC_GRAY);
  ASSERT_NE(dlg->m_pGray, nullptr);

  // The category button is hidden: its command comes as the skin sends it.
  EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_AVC_TITLE_ANIMATION), "hidden");
  answers.QueueMenuCommand(ID_AVC_TITLE_FIRST + 1);
  dlg->PostMessage(WM_COMMAND, IDC_AVC_TITLE_ANIMATION, 0);
  ASSERT_TRUE(WaitFor([&] { return dlg->m_bTitleRunning == 1; }));
  ASSERT_EQ(answers.Menus().size(), 1u);
  const auto items = answers.Menus()[0].items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].first, ID_AVC_TITLE_FIRST);
  EXPECT_EQ(items[0].second.str(), "春天");
  EXPECT_EQ(items[1].second.str(), "夏日");
  EXPECT_EQ(dlg->m_strTitle, "夏日");
  EXPECT_EQ(CConfigMrg::GetInstance()->GetCurrentTitle(), "夏日");
  EXPECT_TRUE(Exists(root + "夏日"));
  EXPECT_TRUE(dlg->GetDlgItem(IDC_AVC_TITLE_STOP)->IsWindowEnabled());
  // Choosing a title released what the dialog had switched on.
  EXPECT_EQ(dlg->m_pGray, nullptr);
  EXPECT_EQ(P().ProcessorCount(), 0u);

  PressHidden(dlg, IDC_AVC_TITLE_STOP);
  ASSERT_TRUE(WaitFor([&] { return dlg->m_bTitleRunning == 0; }));
  EXPECT_FALSE(dlg->GetDlgItem(IDC_AVC_TITLE_STOP)->IsWindowEnabled());

  // The current title is the checked item; nothing chosen changes nothing.
  // The hidden category button's command again, as the skin sends it.
  dlg->PostMessage(WM_COMMAND, IDC_AVC_TITLE_ANIMATION, 0);
  ASSERT_TRUE(WaitFor([&] { return answers.Menus().size() == 2u; }));
  const auto entries = answers.Menus()[1].entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_FALSE(entries[0].flags & MF_CHECKED);
  EXPECT_TRUE(entries[1].flags & MF_CHECKED);
  testing_support::PumpFor(20);
  EXPECT_EQ(dlg->m_bTitleRunning, 0);

  // Run again, with an effect on, then closed: the title is packed away.
  answers.QueueMenuCommand(ID_AVC_TITLE_FIRST + 1);
  // The hidden category button's command again, as the skin sends it.
  dlg->PostMessage(WM_COMMAND, IDC_AVC_TITLE_ANIMATION, 0);
  ASSERT_TRUE(WaitFor([&] { return dlg->m_bTitleRunning == 1; }));
  Click(dlg, IDC_AVC_SHARPEN);
  EXPECT_EQ(P().ProcessorCount(), 1u);
  CloseByFrame(dlg->GetSafeHwnd());
  EXPECT_EQ(plugin->m_pControlDlg, nullptr);
  EXPECT_EQ(P().ProcessorCount(), 0u);
  EXPECT_EQ(ProcessIdValue(), "-1");
  EXPECT_TRUE(Exists(root + "夏日.tit"));
  EXPECT_FALSE(Exists(root + "夏日"));
  EXPECT_FALSE(CConfigMrg::HasInstance());
}

TEST_F(ControlWorld, ARemoteSnapshotSoundsWhenTheFolderIsThere) {
  StartEndpoint();
  CAVControlDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  PressHidden(dlg, IDC_AVC_SNAP_REMOTE);
  ASSERT_EQ(sounds.Requests().size(), 1u);
  EXPECT_EQ(sounds.Requests()[0].sound, dir + "/root/sound\\cap.wav");
  EXPECT_TRUE(fs::is_directory(dir + "/root/photo"));
  // "打 开" shows the folder.
  PressHidden(dlg, IDC_AVC_SNAP_OPEN);
  const auto requests = shell.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].file.str(), dir + "/root/photo");
  EXPECT_EQ(requests[0].show, SW_SHOWNORMAL);
}

TEST_F(ControlWorld, ALocalSnapshotSoundsOnlyWhenTaken) {
  CAVControlDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // No session, no local frame: no picture, no sound.
  PressHidden(dlg, IDC_AVC_SNAP_LOCAL);
  EXPECT_TRUE(sounds.Requests().empty());

  StartEndpoint();
  M().VideoSend(1);
  const std::string folder = dir + "/root/photo/10001";
  // Pressed again until the first frame is there to take.
  ASSERT_TRUE(WaitFor([&] {
    PressHidden(dlg, IDC_AVC_SNAP_LOCAL);
    return !sounds.Requests().empty();
  }));
  bool bmp = false;
  for (const auto& entry : fs::directory_iterator(folder)) bmp |= entry.path().extension() == ".bmp";
  EXPECT_TRUE(bmp);
  EXPECT_EQ(sounds.Requests().front().sound, dir + "/root/sound\\cap.wav");
}

TEST_F(ControlWorld, TheDialogLooksAsItShould) {
  // The default skin, as the client loads it at start.
  ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
  ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
  ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
  ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  struct Unskin {
    ~Unskin() {
      CIMImageLink::DestoryCommResource();
      CIMImageLink::DestoryPlaceResource();
    }
  } unskin;
  CAVControlDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg->GetWidget()));
  ASSERT_EQ("", plat::ui::UserClickItem(dlg, IDC_AVC_GRAY));
  ASSERT_EQ(1u, dlg->IsDlgButtonChecked(IDC_AVC_GRAY));
  const QImage img = plat::ui::RenderToImage(dlg);
  const std::string path = testing_support::ArtefactPath("cinemon_control", "avcontrol.png");
  if (!path.empty()) img.save(QString::fromStdString(path));
  // The render holds the whole window, its frame included.
  CRect window;
  dlg->GetWindowRect(&window);
  ASSERT_EQ(img.width(), window.Width());
  ASSERT_EQ(img.height(), window.Height());
  auto greenIn = [&](int id) {
    CRect r;
    dlg->GetDlgItem(id)->GetWindowRect(&r);
    r.OffsetRect(-window.left, -window.top);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        // The text's own colour, its smoothed edges within reach.
        const QColor c = img.pixelColor(x, y);
        n += std::abs(c.red()) + std::abs(c.green() - 100) + std::abs(c.blue() - 50) < 60;
      }
    return n;
  };
  EXPECT_GT(greenIn(IDC_AVC_MEDIA_LABEL), 5);
  EXPECT_GT(greenIn(IDC_AVC_EFFECT_LABEL), 5);
  // Each box shows its icon's frame, the checked one its tick too.
  for (int id : {IDC_AVC_GRAY, IDC_AVC_NEGATIVE, IDC_AVC_MIRROR_H, IDC_AVC_MIRROR_V, IDC_AVC_BLUR, IDC_AVC_SHARPEN,
                 IDC_AVC_EMBOSS, IDC_AVC_CONE})
    EXPECT_GT(greenIn(id), 10) << id;
}

}  // namespace
