// The media player window: what its play list holds and plays, the host's
// stored play list kept in step, the end of an item moving the player on,
// the volume for the audio tap, a player too old, the taps' registration
// and, end to end, a clip played through the registered taps to a reader in
// another process, to a WAV-file sound device and onto the window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/VideoLog.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/FileMapping.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/mediaplayer/MediaPlayerDlg.h"
#include "plugins/taps/TapServer.h"
#include "plugins/taps/TapShared.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/mediafiles/MediaFiles.h"
#include "testing/pluginhost/RecordingHost.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WaitFor;

// Entries are compared as whole strings, prefix included, so one comparison checks a row's name
// and whether it is marked as playing.
const std::string kPlaying = CPlayListBox::kPlayingPrefix;
const std::string kIdle = CPlayListBox::kIdlePrefix;

// Each test gets its own temporary folder, which serves as registry root and host root, so stored
// values and registrations do not carry over to the next test. The host and the recorder of dialog
// answers are fresh for each test too.
class MediaPlayerDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/cinemonplayer-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_dir = pattern;
    ::setenv("TALVO_REGISTRY_ROOT", m_dir.c_str(), 1);
    ::setenv("GST_REGISTRY", (m_dir + "/gst-registry.bin").c_str(), 1);
    // This sets the root inside the test process. The environment variables set above are also
    // inherited by the child processes a test starts.
    plat::SetRegistryRoot(m_dir);
    // The plug-ins folder has to exist before a dialog is constructed, because the constructor
    // already looks for tap modules to register.
    fs::create_directories(m_dir + "/root/plugins");
    host.SetRootDir(m_dir + "/root/");
    plat::media::SetSoundBackend("null");
  }
  void TearDown() override {
    // The version override, the sound backend and the registry root are process-wide, so they are
    // put back here; otherwise the next test would start with this one's settings.
    CMediaPlayerCtrl::SetVersionInfoForTests(nullptr);
    plat::media::SetSoundBackend("null");
    plat::SetRegistryRoot("");
    ::unsetenv("TALVO_REGISTRY_ROOT");
    ::unsetenv("GST_REGISTRY");
    std::error_code ec;
    // The overload with an error code is used so that a failed clean-up does not throw out of
    // TearDown.
    fs::remove_all(m_dir, ec);
  }
  // The default of ten seconds keeps an item playing while a test checks it; tests that wait for
  // the end of an item pass 1.0. EXPECT is used because ASSERT cannot return from a function that
  // yields a value.
  std::string Wav(const std::string& name, double seconds = 10.0) {
    const std::string path = m_dir + "/" + name;
    mediafiles::WavClip clip;
    clip.seconds = seconds;
    EXPECT_TRUE(mediafiles::MakeTestWav(path, clip));
    return path;
  }
  // Kind 0 is the sound list and kind 1 the video list. A kind 0 window fills itself from the
  // host's stored entries, so a test that needs some must add them before calling this.
  std::unique_ptr<CMediaPlayerDlg> Open(int kind) {
    auto dlg = std::make_unique<CMediaPlayerDlg>(kind, nullptr);
    EXPECT_TRUE(dlg->Create(nullptr));
    dlg->ShowWindow(SW_SHOW);
    return dlg;
  }
  static std::vector<std::string> Entries(CMediaPlayerDlg& dlg) {
    std::vector<std::string> out;
    for (int i = 0; i < dlg.m_playList.GetCount(); ++i) {
      CString text;
      dlg.m_playList.GetText(i, text);
      out.push_back(text.str());
    }
    return out;
  }
  static bool Playing(CMediaPlayerDlg& dlg) {
    return dlg.Player()->playState() == CMediaPlayerCtrl::PlayState::Playing;
  }
  // An ASSERT that fails here leaves only this helper, and the calling test runs on. UserClick
  // returns an empty string on success and otherwise the text that the failed assertion prints.
  static void ClickEntry(CMediaPlayerDlg& dlg, int index) {
    CRect r;
    ASSERT_NE(dlg.m_playList.GetItemRect(index, &r), LB_ERR);
    ASSERT_EQ("", plat::ui::UserClick(&dlg.m_playList, r.CenterPoint().x, r.CenterPoint().y));
  }
  // Failures come back as the marker texts "<no key>" and "<no value>", which no volume can equal.
  // Without the key, type and size are left as the caller set them.
  static std::string VolumeValue(DWORD* type, DWORD* size) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, taps::kHostKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char buf[64] = {};
    *size = sizeof buf - 1;
    const LSTATUS rc = RegQueryValueEx(key, taps::kVolumeValue, nullptr, type, reinterpret_cast<BYTE*>(buf), size);
    RegCloseKey(key);
    // The string is built from the stored size, so a terminating zero in the registry would be
    // part of it and make the comparison with "50" fail.
    return rc == ERROR_SUCCESS ? std::string(buf, *size) : "<no value>";
  }

  std::string m_dir;
  RecordingHost host;
  plat::ui::RecordingAnswerer answers;
};

TEST_F(MediaPlayerDlgTest, SetPlayListTakesEveryOfferedKindAndPlaysTheFirst) {
  const std::string x = Wav("x.WAV");
  const std::string w = m_dir + "/w.mpg";  // an AVI under another name: the player looks inside
  // Only x.WAV and w.mpg exist on disk. The other names are accepted or refused by their extension
  // alone, whether or not the file is there.
  mediafiles::AviClip clip;
  clip.seconds = 1;
  ASSERT_TRUE(mediafiles::MakeTestAvi(w, clip));
  auto dlg = Open(1);
  ASSERT_EQ(dlg->m_bPlayerUsable, 1);
  // The sound and video pages offer .wav .mid .mp3 and .avi .mpg .mpeg .dat
  // .asf: a title built with any of them plays it; other kinds are left out.
  dlg->SetPlayList({x.c_str(), w.c_str(), (m_dir + "/y.ogg").c_str(), (m_dir + "/z.mpeg").c_str(),
                    (m_dir + "/v.DAT").c_str(), (m_dir + "/u.asf").c_str(), (m_dir + "/t.mid").c_str(),
                    (m_dir + "/s.mp3").c_str(), (m_dir + "/r.avi").c_str(), (m_dir + "/q.txt").c_str(), ""});
  // Eight of the eleven offered names remain: .ogg, .txt and the empty name are dropped, while
  // .WAV and .DAT show that case does not matter. Order is kept, and the rows show the file name
  // with its extension.
  EXPECT_EQ(Entries(*dlg), (std::vector<std::string>{kPlaying + "x.WAV", kIdle + "w.mpg", kIdle + "z.mpeg",
                                                     kIdle + "v.DAT", kIdle + "u.asf", kIdle + "t.mid",
                                                     kIdle + "s.mp3", kIdle + "r.avi"}));
  EXPECT_EQ(dlg->Player()->currentPlaylist()->count(), 8);
  EXPECT_TRUE(Playing(*dlg));
  EXPECT_EQ(dlg->Player()->currentItem()->sourceURL(), x);
  EXPECT_EQ(dlg->Player()->currentItem()->name(), "x");

  // With nothing accepted there is no first item to start, so the player stays idle with an empty
  // list.
  auto other = Open(1);
  other->SetPlayList({(m_dir + "/y.ogg").c_str()});
  EXPECT_TRUE(Entries(*other).empty());
  EXPECT_FALSE(Playing(*other));
  EXPECT_EQ(other->Player()->currentPlaylist()->count(), 0);
}

TEST_F(MediaPlayerDlgTest, AddingToAnEmptyListStartsPlayingAndStoresTheFilesWithTheHost) {
  host.AddPlayListItem(7, 1, "/elsewhere/film.avi");  // another kind: not shown, but its id counts
  const std::string a = Wav("a.wav"), b = Wav("b.wav"), c = Wav("c.wav");
  auto dlg = Open(0);
  EXPECT_TRUE(Entries(*dlg).empty());
  // Several files chosen in one dialog are queued as one answer, with a newline between the paths.
  answers.QueueFile((a + "\n" + b).c_str());
  ASSERT_EQ("", plat::ui::UserClickItem(dlg.get(), IDC_PLAYLIST_ADD));
  ASSERT_EQ(answers.FileDialogs().size(), 1u);
  EXPECT_NE(answers.FileDialogs()[0].filter.str().find("|*.wav;*.mid;*.mp3;|All Files|*.*||"), std::string::npos);
  EXPECT_TRUE(Playing(*dlg));
  ASSERT_EQ(Entries(*dlg).size(), 2u);
  // Files added through the dialog are listed without their extension, unlike those given to
  // SetPlayList.
  EXPECT_EQ(Entries(*dlg)[0], kPlaying + "a");
  // New ids continue from the highest stored one, whatever its kind: after 7 come 8 and 9, and the
  // next addition gets 10.
  EXPECT_EQ(host.StoredPlayList(), (std::vector<RecordingHost::PlayListEntry>{
                                       {7, 1, "/elsewhere/film.avi"}, {8, 0, a}, {9, 0, b}}));
  // The item itself is kept, not just its path, so that the check after the second addition proves
  // the player still holds the same object.
  const WmpMediaPtr first = dlg->Player()->currentItem();
  ASSERT_TRUE(first);

  answers.QueueFile(c.c_str());
  ASSERT_EQ("", plat::ui::UserClickItem(dlg.get(), IDC_PLAYLIST_ADD));
  EXPECT_EQ(dlg->Player()->currentItem(), first);
  EXPECT_TRUE(Playing(*dlg));
  EXPECT_EQ(Entries(*dlg).size(), 3u);
  EXPECT_EQ(host.StoredPlayList().back(), (RecordingHost::PlayListEntry{10, 0, c}));

  // A cancelled dialog adds nothing.
  ASSERT_EQ("", plat::ui::UserClickItem(dlg.get(), IDC_PLAYLIST_ADD));
  // No answer was queued for this last file dialog, which is what makes it count as cancelled.
  EXPECT_EQ(Entries(*dlg).size(), 3u);
}

TEST_F(MediaPlayerDlgTest, DeletingAnEntryDeletesEveryHostEntryOfItsPath) {
  const std::string a = Wav("a.wav"), b = Wav("b.wav");
  host.AddPlayListItem(3, 0, a);
  host.AddPlayListItem(5, 0, a);
  host.AddPlayListItem(6, 0, b);
  host.AddPlayListItem(8, 1, a);  // the other kind's entry of the same path goes too
  auto dlg = Open(0);
  // Stored entries of the window's own kind are listed and the first starts playing as soon as the
  // window opens; the kind 1 entry with id 8 is not shown.
  EXPECT_EQ(Entries(*dlg), (std::vector<std::string>{kPlaying + "a", kIdle + "a", kIdle + "b"}));
  // Nothing is selected yet: nothing to delete or play.
  EXPECT_EQ(dlg->m_playList.GetCurSel(), -1);
  EXPECT_FALSE(dlg->GetDlgItem(IDC_PLAYLIST_DELETE)->IsWindowEnabled());
  EXPECT_FALSE(dlg->GetDlgItem(IDC_PLAYLIST_PLAY)->IsWindowEnabled());
  ClickEntry(*dlg, 0);
  ASSERT_TRUE(dlg->GetDlgItem(IDC_PLAYLIST_DELETE)->IsWindowEnabled());
  ASSERT_EQ("", plat::ui::UserClickItem(dlg.get(), IDC_PLAYLIST_DELETE));
  // Ids 3, 5 and 8 share the deleted path and go together, which leaves only id 6.
  EXPECT_EQ(host.StoredPlayList(), (std::vector<RecordingHost::PlayListEntry>{{6, 0, b}}));
  // In the window only the clicked row goes: the second "a" stays listed and in the player's list,
  // although the host no longer stores that path.
  EXPECT_EQ(dlg->m_playList.GetCount(), 2);
  EXPECT_EQ(dlg->Player()->currentPlaylist()->count(), 2);
  // The selection stays at index 0, which is now the row that was second.
  EXPECT_EQ(dlg->m_playList.GetCurSel(), 0);
}

TEST_F(MediaPlayerDlgTest, AtTheEndOfAnItemTheNextPlaysAndAfterTheLastThePlayerStops) {
  const std::string one = Wav("one.wav", 1.0), two = Wav("two.wav", 1.0);
  auto dlg = Open(0);
  dlg->SetPlayList({one.c_str(), two.c_str()});
  EXPECT_EQ(Entries(*dlg), (std::vector<std::string>{kPlaying + "one.wav", kIdle + "two.wav"}));
  // The mark has to be seen while the second clip is still running, since it lasts only a second
  // and the check below expects the player to be playing.
  EXPECT_TRUE(WaitFor([&] { return Entries(*dlg)[1] == kPlaying + "two.wav"; }, 30000));
  EXPECT_EQ(Entries(*dlg)[0], kIdle + "one.wav");
  EXPECT_TRUE(Playing(*dlg));
  EXPECT_TRUE(WaitFor([&] { return !Playing(*dlg); }, 30000));
  // Stopping after the last item does not clear the current item or return to the first one.
  EXPECT_EQ(dlg->Player()->currentItem()->sourceURL(), two);
}

TEST_F(MediaPlayerDlgTest, AFileThePlayerCannotPlayIsToldOnceAndSkipped) {
  const std::string bad = m_dir + "/broken.wav";
  // The temporary stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before the player opens it.
  std::ofstream(bad) << "not a sound";
  const std::string good = Wav("good.wav", 1.0);
  auto dlg = Open(0);
  // The answer is queued before the list is set, so that it is ready when the message box appears.
  answers.QueueAnswer(IDOK);
  dlg->SetPlayList({bad.c_str(), good.c_str()});
  EXPECT_TRUE(WaitFor([&] { return Entries(*dlg)[1] == kPlaying + "good.wav"; }, 30000));
  EXPECT_EQ(Entries(*dlg)[0], kIdle + "broken.wav");
  bool logged = false;
  for (const std::string& line : plat::media::RecentVideoLog()) logged = logged || line.find("media player: ") == 0;
  EXPECT_TRUE(logged);
  // The box is waited for separately, because the next item may already be playing before the
  // message is shown.
  ASSERT_TRUE(WaitFor([&] { return !answers.MessageBoxes().empty(); }, 30000));
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(answers.MessageBoxes()[0].text.str(), "无法播放文件“broken.wav”，已跳过。");
  EXPECT_EQ(answers.MessageBoxes()[0].owner, dlg->GetSafeHwnd());

  // The last item unplayable: the player stops and no entry stays marked as
  // playing; the same file again is not told twice.
  EXPECT_TRUE(WaitFor([&] { return !Playing(*dlg); }, 30000));
  // The bad file is now the last item, so there is nothing to skip to. No answer is queued, as no
  // second box is expected for it.
  dlg->SetPlayList({bad.c_str()});
  EXPECT_TRUE(WaitFor([&] { return !Playing(*dlg) && Entries(*dlg).back() == kIdle + "broken.wav"; }, 30000));
  for (const std::string& entry : Entries(*dlg)) EXPECT_NE(entry.compare(0, kPlaying.size(), kPlaying), 0) << entry;
  EXPECT_EQ(answers.MessageBoxes().size(), 1u);

  // The recorder is shared by both windows, so the box for the new file is the second one, at
  // index 1.
  auto other = Open(0);
  const std::string lost = m_dir + "/lost.mp3";
  std::ofstream(lost) << "nor this";
  answers.QueueAnswer(IDOK);
  other->SetPlayList({lost.c_str()});
  ASSERT_TRUE(WaitFor([&] { return answers.MessageBoxes().size() == 2u; }, 30000));
  EXPECT_EQ(answers.MessageBoxes()[1].text.str(), "无法播放文件“lost.mp3”，已跳过。");
  EXPECT_TRUE(WaitFor([&] { return Entries(*other) == std::vector<std::string>{kIdle + "lost.mp3"}; }, 30000));
}

TEST_F(MediaPlayerDlgTest, PlayAndADoubleClickPlayTheChosenEntry) {
  const std::string a = Wav("a.wav"), b = Wav("b.wav"), c = Wav("c.wav");
  auto dlg = Open(0);
  dlg->SetPlayList({a.c_str(), b.c_str(), c.c_str()});
  EXPECT_EQ(dlg->Player()->currentItem()->sourceURL(), a);
  // A single click only selects the row; the play button then starts it.
  ClickEntry(*dlg, 1);
  ASSERT_EQ("", plat::ui::UserClickItem(dlg.get(), IDC_PLAYLIST_PLAY));
  EXPECT_EQ(dlg->Player()->currentItem()->sourceURL(), b);
  EXPECT_TRUE(Playing(*dlg));
  EXPECT_EQ(Entries(*dlg), (std::vector<std::string>{kIdle + "a.wav", kPlaying + "b.wav", kIdle + "c.wav"}));
  EXPECT_EQ(dlg->m_playList.GetCurSel(), 1);

  CRect r;
  ASSERT_NE(dlg->m_playList.GetItemRect(2, &r), LB_ERR);
  // This is a double click, which starts the entry without the play button.
  ASSERT_EQ("", plat::ui::UserClick(&dlg->m_playList, r.CenterPoint().x, r.CenterPoint().y, false, true));
  EXPECT_EQ(dlg->Player()->currentItem()->sourceURL(), c);
  EXPECT_EQ(Entries(*dlg)[2], kPlaying + "c.wav");

  ASSERT_EQ("", plat::ui::UserClickItem(dlg->Player(), CMediaPlayerCtrl::kStopButtonId));
  EXPECT_FALSE(Playing(*dlg));
}

TEST_F(MediaPlayerDlgTest, TheTimerWritesTheVolumeAndTheSliderSetsIt) {
  auto dlg = Open(0);
  EXPECT_FALSE(Playing(*dlg));
  // The timer message is sent by hand, so the test need not wait for the real timer to run out.
  dlg->SendMessage(WM_TIMER, CMediaPlayerDlg::kVolumeTimer, 0);
  DWORD type = 0, size = 0;
  // 50 is the volume the player starts with, and it is written even though nothing is playing.
  EXPECT_EQ(VolumeValue(&type, &size), "50");
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Two bytes are the two digits alone: the value is stored without a terminating zero.
  EXPECT_EQ(size, 2u);

  CSliderCtrl& slider = dlg->Player()->VolumeSlider();
  ASSERT_EQ("", plat::ui::UserFocus(dlg->Player(), CMediaPlayerCtrl::kVolumeSliderId));
  // Home puts the slider at 0 and each Right adds one, so 73 presses give 73 from whatever
  // position it had.
  ASSERT_EQ("", plat::ui::UserKey(&slider, "{Home}"));
  for (int i = 0; i < 73; ++i) ASSERT_EQ("", plat::ui::UserKey(&slider, "{Right}"));
  EXPECT_EQ(slider.GetPos(), 73);
  EXPECT_TRUE(WaitFor([&] { return dlg->Player()->settingsVolume() == 73; }, 5000));
  dlg->SendMessage(WM_TIMER, CMediaPlayerDlg::kVolumeTimer, 0);
  EXPECT_EQ(VolumeValue(&type, &size), "73");
}

TEST_F(MediaPlayerDlgTest, APlayerTooOldIsReportedAndMarkedUnusable) {
  // The override must be in place before the window is opened, because the version is checked
  // while it is being set up.
  CMediaPlayerCtrl::SetVersionInfoForTests("8.1");
  auto dlg = Open(0);
  EXPECT_EQ(dlg->m_bPlayerUsable, 0);
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(answers.MessageBoxes()[0].text.str(), "媒体播放器版本太低，请升级到Media Player9及其以上版本!");
  EXPECT_EQ(answers.MessageBoxes()[0].caption.str(), "提示");

  CMediaPlayerCtrl::SetVersionInfoForTests(nullptr);
  auto fine = Open(0);
  EXPECT_EQ(fine->m_bPlayerUsable, 1);
  EXPECT_EQ(fine->Player()->versionInfo(), "9.0.0.0");
  // The count is still the one box from the old version, so the second window opened without a
  // warning.
  EXPECT_EQ(answers.MessageBoxes().size(), 1u);
  // The plug-in's own icon, and a task bar button of its own.
  ASSERT_NE(fine->ProgramIcon(), nullptr);
  EXPECT_EQ(fine->GetIcon(TRUE), fine->ProgramIcon());
  EXPECT_FALSE(plat::ui::QImageOf(fine->ProgramIcon()).isNull());
  EXPECT_TRUE(fine->GetExStyle() & WS_EX_APPWINDOW);
}

// Returns the default value of the class's server key, or an empty string if the key or value is
// missing. The text is cut at the first zero, so it reads the same whether or not a terminator was
// stored.
std::string InprocServer(const CLSID& clsid) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, plat::InprocServerKey(clsid).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char buf[4096] = {};
  DWORD size = sizeof buf - 1;
  DWORD type = 0;
  const LSTATUS rc = RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? std::string(buf, ::strnlen(buf, size)) : "";
}

// A set makes two listings comparable whatever order the directory is read in.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// The taps' shared libraries sit beside the programs; copies elsewhere find
// them through the loader's path, as the plug-ins folder under the program
// folder finds them through its own.
struct LibraryPath {
  LibraryPath() {
    const char* old = std::getenv("LD_LIBRARY_PATH");
    had = old != nullptr;
    // The old value is copied because the pointer from getenv may become invalid once setenv
    // changes the variable.
    if (old) saved = old;
    ::setenv("LD_LIBRARY_PATH", fs::path(REGSVR32).parent_path().c_str(), 1);
  }
  ~LibraryPath() {
    if (had) ::setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    else ::unsetenv("LD_LIBRARY_PATH");
  }
  // Tells an unset variable from one set to an empty string, so that the destructor restores
  // exactly what was there.
  bool had = false;
  std::string saved;
};

TEST_F(MediaPlayerDlgTest, RegistrationRunsOnTheTapModulesWhateverTheirNames) {
  LibraryPath libs;
  const std::string plugins = m_dir + "/root/plugins";
  // The space, quote and semicolon would break a command line put together without quoting, so
  // these names check that the paths are passed on unchanged.
  const std::string kinemod = plugins + "/my Kinemod'.so", sonimod = plugins + "/Sonimod;x.so";
  fs::copy_file(KINEMOD_PLUGIN, kinemod);
  fs::copy_file(SONIMOD_PLUGIN, sonimod);
  // Neither of these is a tap module to register.
  fs::create_directory(plugins + "/Kinemod.so.d");
  std::ofstream(plugins + "/Sonimod.txt") << "notes";
  // Taken after the decoys are written. Registering must neither leave files in the plug-ins
  // folder nor change the current directory.
  const std::set<std::string> before = FilesIn(plugins);
  const fs::path cwd = fs::current_path();

  // Constructing the dialog is enough to register the taps; it is neither created as a window nor
  // shown.
  auto dlg = std::make_unique<CMediaPlayerDlg>(1, nullptr);
  EXPECT_EQ(InprocServer(taps::CLSID_Kinemod), kinemod);
  EXPECT_EQ(InprocServer(taps::CLSID_Sonimod), sonimod);
  EXPECT_EQ(FilesIn(plugins), before);
  EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(MediaPlayerDlgTest, WithoutAPluginFolderUnderTheRootTheProgramsOwnTapsAreRegistered) {
  fs::remove_all(m_dir + "/root/plugins");
  const std::string given = plat::ProgramFolder() + "/plugins";
  // A precondition rather than a result: without the program's own taps the checks below would
  // mean nothing.
  ASSERT_TRUE(fs::exists(given + "/" + plat::ModuleFileName("Kinemod.dll"))) << given;
  auto dlg = std::make_unique<CMediaPlayerDlg>(1, nullptr);
  EXPECT_EQ(InprocServer(taps::CLSID_Kinemod), given + "/" + plat::ModuleFileName("Kinemod.dll"));
  EXPECT_EQ(InprocServer(taps::CLSID_Sonimod), given + "/" + plat::ModuleFileName("Sonimod.dll"));
  EXPECT_FALSE(fs::exists(m_dir + "/root/plugins"));
}

// Zero crossings a second of the left channel of 16-bit stereo at `rate`,
// counted only over stretches that carry sound.
double CrossingsPerSecond(const std::vector<int16_t>& s, int rate, long* counted) {
  long crossings = 0, intervals = 0;
  const size_t frames = s.size() / 2;
  // A block is a fiftieth of a second, 320 frames at 16000. A shorter remainder at the end is left
  // out.
  const size_t block = static_cast<size_t>(rate) / 50;
  for (size_t start = 0; start + block <= frames; start += block) {
    int peak = 0;
    bool silence = false;
    for (size_t i = start, run = 0; i < start + block; ++i) {
      peak = std::max(peak, std::abs(static_cast<int>(s[2 * i])));
      // Four zero samples in a row count as a gap. A 440 Hz tone at 16000 has about 36 samples to
      // a cycle and moves through zero far too quickly to give four.
      run = s[2 * i] == 0 ? run + 1 : 0;
      silence = silence || run >= 4;
    }
    // The whole block is dropped, because a gap would add intervals without crossings and pull the
    // rate down.
    if (peak < 1000 || silence) continue;
    // Zero counts as not negative, so passing through an exact zero gives one crossing and not
    // two. Pairs stay inside the block, so no crossing is counted across a skipped one.
    for (size_t i = start + 1; i < start + block; ++i) crossings += (s[2 * (i - 1)] < 0) != (s[2 * i] < 0);
    intervals += static_cast<long>(block) - 1;
  }
  *counted = intervals;
  // A tone crosses zero twice a cycle, so 440 Hz gives about 880. If no block counted, the result
  // is 0.
  return intervals ? crossings * static_cast<double>(rate) / intervals : 0;
}

std::vector<int16_t> Samples(const std::vector<char>& bytes) {
  // The bytes are little-endian pairs, and an odd last byte is dropped. Each goes through uint8_t
  // first, because a negative char would otherwise spread its sign into the high byte.
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return s;
}

std::vector<char> ReadAll(const std::string& path) {
  // A file that cannot be opened gives an empty vector, which the callers' checks on size or count
  // then catch.
  std::ifstream f(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The PCM bytes of a WAV file's "data" chunk and its rate.
std::vector<char> WavData(const std::string& path, int* rate) {
  const std::vector<char> all = ReadAll(path);
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(all[at]) | static_cast<uint8_t>(all[at + 1]) << 8 |
                                 static_cast<uint8_t>(all[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(all[at + 3])) << 24);
  };
  // Chunks start after the 12-byte RIFF header. Each has a 4-byte tag and a 4-byte length, so at
  // least eight bytes must remain before the length is read.
  for (size_t at = 12; at + 8 <= all.size();) {
    const std::string tag(all.data() + at, 4);
    const size_t len = u32(at + 4);
    // The rate sits 12 bytes into the chunk: eight of header, two of format tag and two of channel
    // count. It is set only if this chunk comes before the data.
    if (tag == "fmt " && at + 16 <= all.size()) *rate = static_cast<int>(u32(at + 12));
    // The end is clamped to the file, so a length larger than what was written still yields the
    // bytes that are there.
    if (tag == "data") return std::vector<char>(all.begin() + at + 8, all.begin() + std::min(all.size(), at + 8 + len));
    // Chunks are padded to an even length: one of 5 bytes moves the position on by 8 + 5 + 1 = 14.
    at += 8 + len + (len & 1);
  }
  return {};
}

TEST_F(MediaPlayerDlgTest, AClipPlaysThroughTheTapsToAReaderTheSoundDeviceAndTheWindow) {
  LibraryPath libs;
  const std::string plugins = m_dir + "/root/plugins";
  fs::copy_file(KINEMOD_PLUGIN, plugins + "/libKinemod.so");
  fs::copy_file(SONIMOD_PLUGIN, plugins + "/libSonimod.so");
  // Mappings left under these names by an earlier run are removed, so the readers cannot take old
  // data for this clip's.
  plat::RemoveFileMapping(taps::kAudioMemName);
  plat::RemoveFileMapping(taps::kVideoMemName);
  // The taps copy only in the process ProcessID names.
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, taps::kHostKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string pid = std::to_string(::getpid());
    RegSetValueEx(key, taps::kProcessIdValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pid.data()),
                  static_cast<DWORD>(pid.size()));
    RegCloseKey(key);
  }
  const std::string sound = m_dir + "/sound";
  fs::create_directories(sound);
  // The backend writes into this folder; the test reads out-1.wav from it once the clip has ended.
  ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + sound));

  const std::string clip = m_dir + "/clip.avi";
  QProcess make;
  make.start(MAKEMEDIA, {"avi", QString::fromStdString(clip), "--seconds", "4", "--colour", "255,128,0", "--size",
                         "320x240", "--tone", "440", "--level", "0.8"});
  ASSERT_TRUE(make.waitForFinished(120000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

  QProcess video, audio;
  const std::string frameFile = m_dir + "/frame.raw", soundFile = m_dir + "/tap.raw";
  video.start(TAPREADER, {"--width", "320", "--height", "240", "--frames", "5", "--timeout", "60000", "--out",
                          QString::fromStdString(frameFile)});
  audio.start(TAPREADER, {"--audio", "--bytes", "64000", "--timeout", "60000", "--out",
                          QString::fromStdString(soundFile)});
  // Each reader's first output is awaited before the clip starts, so both are running when the
  // first frame and sound arrive.
  ASSERT_TRUE(video.waitForReadyRead(30000));
  ASSERT_TRUE(audio.waitForReadyRead(30000));

  auto dlg = Open(1);
  dlg->SetPlayList({clip.c_str()});
  ASSERT_TRUE(Playing(*dlg));
  EXPECT_EQ(Entries(*dlg), (std::vector<std::string>{kPlaying + "clip.avi"}));

  // The window shows the colour while the clip plays.
  CMediaPlayerCtrl* player = dlg->Player();
  ASSERT_TRUE(WaitFor([&] { return !player->LastFrame().isNull(); }, 30000));
  QImage shot;
  // The render holds the whole window, its frame included.
  CRect window, picture;
  dlg->GetWindowRect(&window);
  player->GetWindowRect(&picture);
  // Both rectangles are in screen coordinates. Subtracting the window's corner turns the player's
  // into a position within the rendered image.
  picture.OffsetRect(-window.left, -window.top);
  // The point is the middle of the player's area without its lowest 28 pixels; with a height of
  // 268 it lies 120 below the top.
  const QPoint centre(picture.CenterPoint().x, picture.top + (picture.Height() - 28) / 2);
  // Each poll renders anew and keeps the image in shot, so the picture saved below is the last one
  // examined. A point outside the image counts as not yet shown.
  auto colourShown = [&] {
    shot = plat::ui::RenderToImage(dlg.get());
    if (shot.isNull() || !shot.rect().contains(centre)) return false;
    const QColor c = shot.pixelColor(centre);
    return std::abs(c.red() - 255) <= 24 && std::abs(c.green() - 128) <= 24 && std::abs(c.blue()) <= 24;
  };
  EXPECT_TRUE(WaitFor(colourShown, 30000));
  shot.save(QString::fromStdString(testing_support::ArtefactPath("cinemon_player", "player.png")));
  EXPECT_EQ(shot.size(), QSize(window.Width(), window.Height()));

  ASSERT_TRUE(video.waitForFinished(90000));
  EXPECT_EQ(video.exitCode(), 0) << video.readAllStandardError().toStdString();
  const std::vector<char> frame = ReadAll(frameFile);
  ASSERT_EQ(frame.size(), 320u * 240u * 3u);
  // The middle pixel, row 120 and column 160: (120 * 320 + 160) * 3 = 115680 bytes in. Its bytes
  // are in the order blue, green, red, so red is read from p[2].
  const auto* p = reinterpret_cast<const uint8_t*>(frame.data()) + (120 * 320 + 160) * 3;
  EXPECT_NEAR(p[2], 255, 24);
  EXPECT_NEAR(p[1], 128, 24);
  EXPECT_NEAR(p[0], 0, 24);

  ASSERT_TRUE(audio.waitForFinished(90000));
  EXPECT_EQ(audio.exitCode(), 0) << audio.readAllStandardError().toStdString();
  long counted = 0;
  // The 64000 bytes asked for are one second of 16-bit stereo at 16000 frames a second, four bytes
  // to a frame.
  const double tapRate = CrossingsPerSecond(Samples(ReadAll(soundFile)), 16000, &counted);
  // More than half of that second must carry sound, or the rate below would rest on too little.
  EXPECT_GT(counted, 8000);
  EXPECT_NEAR(tapRate, 880.0, 8.8);

  // The clip ends; the device's file holds the tone at half the clip's level.
  ASSERT_TRUE(WaitFor([&] { return !Playing(*dlg); }, 60000));
  int rate = 0;
  const std::vector<int16_t> played = Samples(WavData(sound + "/out-1.wav", &rate));
  // The rate stays 0 if the file is missing or has no format chunk before its data.
  ASSERT_GT(rate, 0);
  ASSERT_GT(played.size(), static_cast<size_t>(rate));
  int peak = 0;
  // Only the middle half is searched, which keeps the start and end of playback out of the peak.
  for (size_t i = played.size() / 4; i < played.size() * 3 / 4; ++i) peak = std::max(peak, std::abs(int{played[i]}));
  // The clip's level of 0.8 at the player's starting volume of 50 gives 0.8 * 32767 * 0.5, about
  // 13107, and the check allows about 655 either way.
  const double expected = 0.8 * 32767 * 0.5;
  EXPECT_NEAR(peak, expected, expected * 0.05);
  const double playedRate = CrossingsPerSecond(played, rate, &counted);
  EXPECT_NEAR(playedRate, 880.0, 8.8);
  plat::RemoveFileMapping(taps::kAudioMemName);
  plat::RemoveFileMapping(taps::kVideoMemName);
}

}  // namespace
