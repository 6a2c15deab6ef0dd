// The title workshop panel played as a person on a device manager with the
// pattern camera and the null sound device: the title list and its buttons
// (add, delete, import), the preview through the loop-back endpoint, a title
// started from config.txt files written by hand, and the process id it
// publishes beside the control dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOVideoCap.h"
#include "libs/avdevices/tests/DevManagerProbe.h"
#include "libs/avdevices/tests/VideoFixture.h"
#include "platform/media/Camera.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/mediaplayer/AVControlDlg.h"
#include "plugins/mediaplayer/AVIOAudioInputFromPlayer.h"
#include "plugins/mediaplayer/AVIOVideoInputFromPlayer.h"
#include "plugins/mediaplayer/AVPanelDialog.h"
#include "plugins/mediaplayer/AnimationVideoInput.h"
#include "plugins/mediaplayer/BitmapVideoInput.h"
#include "plugins/mediaplayer/CinemonPlugin.h"
#include "plugins/mediaplayer/ConfigMrg.h"
#include "plugins/mediaplayer/ImageEffects.h"
#include "plugins/mediaplayer/InputTitleNameDlg.h"
#include "plugins/mediaplayer/MediaPlayerDlg.h"
#include "plugins/mediaplayer/OutputTitleDlg.h"
#include "plugins/mediaplayer/TitleFile.h"
#include "plugins/mediaplayer/TitleResources.h"
#include "plugins/mediaplayer/WaveFileAuidoInput.h"
#include "plugins/mediaplayer/tests/CraftedZip.h"
#include "plugins/mediaplayer/tests/TitleWindowFixture.h"
#include "plugins/taps/TapShared.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/pluginhost/RecordingHost.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WaitFor;

// Failures come back as text in angle brackets, which can never equal a decimal process id or the
// "-1" the tests look for, so a missing key or value shows up plainly in the failed comparison.
std::string ProcessIdValue() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, taps::kHostKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buf[64] = {};
  // One byte less than the zeroed buffer is offered, so the last byte stays zero and the string
  // ends even if the stored value has no terminator of its own.
  DWORD size = sizeof buf - 1;
  DWORD type = 0;
  const LSTATUS rc =
      RegQueryValueEx(key, taps::kProcessIdValue, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  // Closed before the result is looked at, so that the key is released whether or not the value
  // was found.
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? std::string(buf) : "<no value>";
}

// The plugin runs inside the test process, so the id it publishes can be compared with the test's
// own.
std::string Pid() { return std::to_string(static_cast<int>(::getpid())); }

// The file system's name of a GBK path.
fs::path N(const std::string& gbk) {
  // A failed conversion marks the test as failed but does not stop it; the path is then built from
  // whatever `out` holds.
  std::string out;
  EXPECT_TRUE(plat::NativeWritePath(gbk, out)) << gbk;
  return fs::path(out);
}

// Gives each test its own temporary directory, holding both the registry and the plugin root, so
// titles and registry values never pass from one test to the next. Tests that need titles on disk
// call MakeTitles before Open, and drive the panel through the same clicks and keys a person would
// use. Answers to dialogs are queued before the click that brings the dialog up.
class PanelWorld : public video_test::VideoFixture {
 protected:
  // The directory, the registry root and the host's root are in place before the base fixture
  // starts the device manager's world, so what it starts already finds them.
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/cinemonpanel-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    ::setenv("TALVO_REGISTRY_ROOT", dir.c_str(), 1);
    ::setenv("GST_REGISTRY", (dir + "/gst-registry.bin").c_str(), 1);
    plat::SetRegistryRoot(dir);
    fs::create_directories(dir + "/root/plugins");
    host.SetRootDir(dir + "/root/");
    IMContact me;
    me.number = 10001;
    me.nickname = "甲";
    me.setValid(true);
    host.SetMyInfo(me);
    VideoFixture::SetUp();
    // Set after the base SetUp, so this one pattern camera is the table in force when the test
    // body begins.
    plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Cam"}});
  }
  // Undoes SetUp from the outside in: the window goes first, while the devices, the title manager
  // and the directory it may still use exist, and the directory goes last.
  void TearDown() override {
    // SendMessage returns after the close has been handled, so the steps below do not run under an
    // open panel.
    if (panel) ::SendMessage(panel->GetSafeHwnd(), WM_CLOSE, 0, 0);
    if (endpointOn) M().unRegisterAVIOCustom(1);
    // The manager is a singleton and would otherwise carry its open title and its paths into the
    // next test, whose root is a different directory.
    CConfigMrg::ReleaseInstance();
    VideoFixture::TearDown();
    plat::SetRegistryRoot("");
    ::unsetenv("TALVO_REGISTRY_ROOT");
    // With an error code remove_all reports failure there instead of throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Takes the devices with an endpoint that is not the panel's, which makes the manager's status
  // non-zero before the panel asks for them. TearDown gives the registration back.
  void HoldDevices() {
    M().RegisterAVIOCustom(1, &endpoint, 9, 1, 1);
    endpointOn = true;
  }
  // The panel starts 300 wide and 600 high. Nothing in the fixture deletes it; Close and TearDown
  // just send WM_CLOSE. A second Open overwrites the pointer, so Close has to come between two
  // Opens.
  CAVPanelDialog* Open() {
    panel = new CAVPanelDialog(CinemonPlugin::kClassName, kCinemonWindowKey, nullptr);
    panel->CreatePanel(CRect(100, 50, 400, 650));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->GetWidget()));
    return panel;
  }
  void Close() {
    ::SendMessage(panel->GetSafeHwnd(), WM_CLOSE, 0, 0);
    // Cleared so that TearDown does not send a second WM_CLOSE through a pointer to a closed
    // panel.
    panel = nullptr;
  }
  // Plain text that has not been through N; callers add the file name first and convert the whole
  // path, which names with Chinese characters need.
  std::string Root() const { return dir + "/root/avtitle"; }
  // Titles packed and listed under their categories, as the panel leaves them.
  static void MakeTitles(std::initializer_list<const char*> names, const char* category = "动画主题") {
    // Each title goes through new, save, index and close in that order; the index entry is added
    // while the title is still open, and the next NewTitle starts after CloseTitle.
    CConfigMrg* mrg = CConfigMrg::GetInstance();
    for (const char* name : names) {
      mrg->NewTitle(name, category);
      mrg->SaveTitle("");
      CTitleFile index;
      index.SetPath(mrg->GetTitleRoot() + "\\title.inf");
      index.AddTitle(name, category);
      mrg->CloseTitle();
    }
    // Lets go of the instance used for packing, so the panel opened next begins from the files on
    // disk and not from what this loop left in memory.
    CConfigMrg::ReleaseInstance();
  }
  // Read in binary so that line ends stay as written. A missing file gives an empty string, so a
  // "not found" check on it also passes when there is no index at all.
  std::string Index() const {
    std::ifstream in(Root() + "/title.inf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Text(int id) const {
    CString text;
    panel->GetDlgItemText(id, text);
    return text.str();
  }
  // The id must belong to a control of the panel, since the result of GetDlgItem is used without a
  // check.
  bool Enabled(int id) const { return panel->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  CComboBox* List() const { return dynamic_cast<CComboBox*>(panel->GetDlgItem(IDC_PANEL_TITLES)); }
  // Keeps the order of the list box, so comparing with a vector checks the positions as well as
  // the names.
  std::vector<std::string> Items() const {
    std::vector<std::string> out;
    for (int i = 0; i < List()->GetCount(); ++i) {
      CString s;
      List()->GetLBText(i, s);
      out.push_back(s.str());
    }
    return out;
  }
  // UserClickItem answers with an empty string on success and otherwise with text that the
  // assertion prints. The assertion leaves this helper but not the test that called it.
  void Click(int id) { ASSERT_EQ(plat::ui::UserClickItem(panel, id), "") << id; }
  // Empty when no box has been shown yet. Boxes are kept for the whole test, so after a step that
  // shows none this still returns the text of an earlier one.
  std::string LastBox() const {
    const auto boxes = answers.MessageBoxes();
    return boxes.empty() ? std::string() : boxes.back().text.str();
  }
  // "添加" with the name typed and a new category typed.
  void Add(const char* name, const char* category) {
    // Queued before the click, because the dialog opens during the click and has to be answered
    // before the click can finish. The handler holds `name` and `category` by reference, which is
    // sound while it runs within this call. An assertion that fails inside leaves the handler
    // before OK is pressed.
    answers.QueueDialog([&](CDialog* shown) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
      ASSERT_EQ(plat::ui::UserFocus(shown, IDC_NAME_TITLE), "");
      ASSERT_EQ(plat::ui::UserKey(shown, name), "");
      // The choice is clicked when it is not already set, and before the category is typed into
      // the field that goes with it.
      if (shown->IsDlgButtonChecked(IDC_NAME_CHOICE_NEW) == 0) {
        ASSERT_EQ(plat::ui::UserClickItem(shown, IDC_NAME_CHOICE_NEW), "");
      }
      ASSERT_EQ(plat::ui::UserFocus(shown, IDC_NAME_NEW_CATEGORY), "");
      ASSERT_EQ(plat::ui::UserKey(shown, category), "");
      ASSERT_EQ(plat::ui::UserClickItem(shown, IDOK), "");
    });
    Click(IDC_PANEL_ADD);
  }
  // Measures the whole window with its frame, so the difference of two readings is exactly how
  // much the panel grew.
  int Height() const {
    CRect r;
    panel->GetWindowRect(&r);
    return r.Height();
  }

  std::string dir;
  RecordingHost host;
  plat::ui::RecordingAnswerer answers;
  video_test::VideoEndpoint endpoint{1};
  // Tells TearDown whether the endpoint was registered; it has to be unregistered there, before
  // the endpoint member itself is destroyed.
  bool endpointOn = false;
  // Null while no panel is open, which is how TearDown knows whether there is a window to close.
  CAVPanelDialog* panel = nullptr;
};

TEST_F(PanelWorld, WithoutTitlesOnlyAddAndImportAreEnabled) {
  Open();
  EXPECT_TRUE(Items().empty());
  // Adding and importing need no title to work on, while the four below act on the selected one
  // and there is none.
  for (int id : {IDC_PANEL_ADD, IDC_PANEL_IMPORT}) EXPECT_TRUE(Enabled(id)) << id;
  for (int id : {IDC_PANEL_START, IDC_PANEL_DELETE, IDC_PANEL_SETTINGS, IDC_PANEL_EXPORT}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_EQ(Text(IDC_PANEL_START), "开始");
  EXPECT_FALSE(Enabled(IDC_PANEL_PLAYER));
  EXPECT_EQ(Text(IDC_PANEL_PLAYER), "媒体播放>>");
  EXPECT_EQ(Text(IDC_PANEL_PREVIEW), "预览窗口<<");
  EXPECT_FALSE(panel->m_preview.IsWindowVisible());
}

// Follows the selection as the list shrinks from three to none. Removing index 2 of 0 to 2 leaves
// 0 and 1, and the selection must move to 1, not to nothing and not back to the top.
TEST_F(PanelWorld, DeletingTheLastOfThreeSelectsTheNewLastAndTheOnlyOneEmptiesTheList) {
  MakeTitles({"春天", "夏日", "秋风"});
  Open();
  ASSERT_EQ(Items(), (std::vector<std::string>{"春天", "夏日", "秋风"}));
  EXPECT_EQ(panel->m_strTitle, "春天");
  ASSERT_EQ(plat::ui::UserFocus(panel, IDC_PANEL_TITLES), "");
  // The list opens on index 0, so two Downs reach index 2, the last title.
  ASSERT_EQ(plat::ui::UserKey(panel->GetDlgItem(IDC_PANEL_TITLES), "{Down}{Down}"), "");
  ASSERT_EQ(List()->GetCurSel(), 2);
  EXPECT_EQ(panel->m_strTitle, "秋风");
  // The choice has to reach the title manager as well as the panel's own field, since they are
  // kept apart.
  EXPECT_EQ(CConfigMrg::GetInstance()->GetCurrentTitle(), "秋风");

  answers.QueueAnswer(IDYES);
  Click(IDC_PANEL_DELETE);
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(answers.MessageBoxes()[0].text.str(), "你是否真的要删除该主题");
  EXPECT_EQ(answers.MessageBoxes()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
  EXPECT_EQ(Items(), (std::vector<std::string>{"春天", "夏日"}));
  EXPECT_EQ(List()->GetCurSel(), 1);
  EXPECT_EQ(panel->m_strTitle, "夏日");
  // Deleting must clear three places: the list, the package in the title root and the line in the
  // index.
  EXPECT_FALSE(fs::exists(N(Root() + "/秋风.tit")));
  EXPECT_EQ(Index().find("秋风"), std::string::npos);

  // No keeps it.
  answers.QueueAnswer(IDNO);
  Click(IDC_PANEL_DELETE);
  EXPECT_EQ(Items().size(), 2u);

  // Two titles are left, with the second selected. The first Yes removes it and the selection
  // falls to the remaining one, which the second Yes removes.
  answers.QueueAnswer(IDYES);
  Click(IDC_PANEL_DELETE);
  answers.QueueAnswer(IDYES);
  Click(IDC_PANEL_DELETE);
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(List()->GetCurSel(), -1);
  EXPECT_EQ(panel->m_strTitle, "");
  for (int id : {IDC_PANEL_DELETE, IDC_PANEL_SETTINGS, IDC_PANEL_START, IDC_PANEL_EXPORT}) EXPECT_FALSE(Enabled(id)) << id;
  for (int id : {IDC_PANEL_ADD, IDC_PANEL_IMPORT}) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_EQ(Index().find("春天"), std::string::npos);
}

TEST_F(PanelWorld, AnExistingNameIsRefusedAndOneThatOnlyBeginsLikeItIsAccepted) {
  Open();
  Add("春天", "风景");
  ASSERT_EQ(Items(), std::vector<std::string>{"春天"});
  EXPECT_TRUE(fs::exists(N(Root() + "/春天.tit")));
  EXPECT_NE(Index().find("[风景]"), std::string::npos);
  for (int id : {IDC_PANEL_START, IDC_PANEL_DELETE, IDC_PANEL_SETTINGS, IDC_PANEL_EXPORT}) EXPECT_TRUE(Enabled(id)) << id;

  // The new category comes with a name already taken, so its absence from the index shows that the
  // refusal happened before anything was written.
  Add("春天", "人物");
  EXPECT_EQ(LastBox(), "你输入的主题名称已经存在，请重新添加");
  EXPECT_EQ(Items(), std::vector<std::string>{"春天"});
  EXPECT_EQ(Index().find("人物"), std::string::npos);

  // "春" is the beginning of "春天", so this passes only if names are compared whole. The same
  // category as before is written this time.
  Add("春", "人物");
  EXPECT_EQ(Items(), (std::vector<std::string>{"春天", "春"}));
  EXPECT_EQ(List()->GetCurSel(), 1);
  EXPECT_EQ(panel->m_strTitle, "春");
  EXPECT_TRUE(fs::exists(N(Root() + "/春.tit")));
  EXPECT_NE(Index().find("[人物]"), std::string::npos);
}

// A package of title "春天" copied out of the title root as `file`.
std::string PackageOutside(const std::string& root, const std::string& dir, const std::string& file) {
  // The path is returned unconverted, because the tests hand it to the file dialog and compare it
  // with the text of the message box. The package must already exist in the root, or copy_file
  // throws.
  const std::string to = dir + "/" + file;
  fs::copy_file(N(root + "/春天.tit"), N(to), fs::copy_options::overwrite_existing);
  return to;
}

TEST_F(PanelWorld, ImportKeepsWhatIsAnsweredNoAndListsNothingThatDidNotArrive) {
  MakeTitles({"春天"});
  const std::string outside = PackageOutside(Root(), dir, "春天.tit");
  // The one in the root differs from the one offered.
  std::ofstream(N(outside), std::ios::app) << "x";
  const std::string before = Index();
  // The offered file is one byte longer than this, so an unchanged size proves that the package in
  // the root was not overwritten.
  const auto packageSize = fs::file_size(N(Root() + "/春天.tit"));
  Open();
  // The file dialog comes up first and the overwrite question after it, each with its own queued
  // answer.
  answers.QueueFile(CString(outside.c_str()));
  answers.QueueAnswer(IDNO);
  Click(IDC_PANEL_IMPORT);
  ASSERT_EQ(answers.FileDialogs().size(), 1u);
  EXPECT_EQ(answers.FileDialogs()[0].filter.str(), "主题文件(*.tit)|*.tit||");
  EXPECT_EQ(LastBox(), "春天.tit存在，是否要覆盖?");
  EXPECT_EQ(fs::file_size(N(Root() + "/春天.tit")), packageSize);
  EXPECT_EQ(Index(), before);

  // A folder with something in it stands where "x.tit" would go.
  const std::string other = PackageOutside(Root(), dir, "x.tit");
  fs::create_directories(Root() + "/x.tit/inside");
  answers.QueueFile(CString(other.c_str()));
  answers.QueueAnswer(IDYES);
  Click(IDC_PANEL_IMPORT);
  // A failure is reported with the full path of the chosen file, while the overwrite question
  // above names just the file.
  EXPECT_EQ(LastBox(), other + "导入失败");
  // The index must be the same byte for byte: an entry for a package that never landed would list
  // a title that cannot be opened.
  EXPECT_EQ(Index(), before);
  EXPECT_EQ(Items(), std::vector<std::string>{"春天"});
}

// A package whose entries claim more than the disk can spare is not
// imported: the person is told "导入失败", nothing is listed, and neither the
// package nor any of its entries stays in the title root.
TEST_F(PanelWorld, APackageClaimingMoreThanTheDiskCanSpareIsNotImported) {
  MakeTitles({"春天"});
  const std::string bomb = dir + "/bomb.tit";
  {
    // The inner block closes the stream, so the whole package is on disk before the import reads
    // it.
    std::ofstream out(N(bomb), std::ios::binary);
    out << crafted_zip::ClaimingMoreThan(crafted_zip::Spare(dir), "[info]\r\nname=bomb\r\n");
  }
  const std::string before = Index();
  Open();
  answers.QueueFile(CString(bomb.c_str()));
  // No answer is queued for an overwrite question, since the root holds nothing called "bomb.tit".
  Click(IDC_PANEL_IMPORT);
  EXPECT_EQ(LastBox(), bomb + "导入失败");
  EXPECT_EQ(Index(), before);
  EXPECT_EQ(Items(), std::vector<std::string>{"春天"});
  EXPECT_FALSE(fs::exists(N(Root() + "/bomb.tit")));
  for (const auto& entry : fs::recursive_directory_iterator(Root())) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 can match at the very start and nowhere else, so this asks whether the
    // name begins with "part" or ".unpack". The walk goes into subfolders too.
    EXPECT_TRUE(name.rfind("part", 0) == std::string::npos && name.rfind(".unpack", 0) == std::string::npos)
        << entry.path();
  }
}

TEST_F(PanelWorld, AnImportedPackageIsListedByItsFileNameAndDeletedByIt) {
  MakeTitles({"春天"});
  // The package is a copy of "春天" under another file name, so the test can tell which of the two
  // names the list takes.
  const std::string x = PackageOutside(Root(), dir, "x.tit");
  Open();
  answers.QueueFile(CString(x.c_str()));
  Click(IDC_PANEL_IMPORT);
  EXPECT_EQ(Items(), (std::vector<std::string>{"春天", "x"}));
  EXPECT_NE(Index().find("x="), std::string::npos) << Index();
  // It opens by the name listed.
  ASSERT_EQ(plat::ui::UserFocus(panel, IDC_PANEL_TITLES), "");
  ASSERT_EQ(plat::ui::UserKey(panel->GetDlgItem(IDC_PANEL_TITLES), "{Down}"), "");
  EXPECT_EQ(CConfigMrg::GetInstance()->GetCurrentTitle(), "x");
  // A key from the title's settings is present, so the package was really opened and not just
  // named as current.
  EXPECT_TRUE(CConfigMrg::GetInstance()->HasKey("1011_摄像头"));

  answers.QueueAnswer(IDYES);
  Click(IDC_PANEL_DELETE);
  EXPECT_EQ(Items(), std::vector<std::string>{"春天"});
  EXPECT_EQ(Index().find("x="), std::string::npos) << Index();
  // The two titles share the same contents; deleting "x" must take its own line out and leave the
  // line of the title it was copied from.
  EXPECT_NE(Index().find("春天"), std::string::npos) << Index();
  EXPECT_FALSE(fs::exists(N(Root() + "/x.tit")));
}

TEST_F(PanelWorld, ThePreviewIsRefusedWhileAnotherEndpointHoldsTheDevices) {
  HoldDevices();
  // Without this the refusal below could come from some other cause; the devices must be in use
  // before the panel opens.
  ASSERT_NE(M().GetStatus(), 0);
  Open();
  // Taken before the click, so that a panel which grew first and was refused afterwards would be
  // caught.
  const int height = Height();
  Click(IDC_PANEL_PREVIEW);
  EXPECT_EQ(LastBox(), "AVIO设备正在使用,无法启动预览");
  EXPECT_EQ(Text(IDC_PANEL_PREVIEW), "预览窗口<<");
  EXPECT_FALSE(panel->IsPreviewOpen());
  EXPECT_FALSE(panel->m_preview.IsWindowVisible());
  EXPECT_EQ(Height(), height);
}

TEST_F(PanelWorld, ThePreviewShowsTheLoopedCameraAndGrowsThePanelWhileOpen) {
  MakeTitles({"春天"});
  Open();
  const int height = Height();
  Click(IDC_PANEL_PREVIEW);
  ASSERT_TRUE(panel->IsPreviewOpen());
  EXPECT_EQ(Text(IDC_PANEL_PREVIEW), "预览窗口>>");
  EXPECT_TRUE(panel->m_preview.IsWindowVisible());
  // Opening adds exactly this height and closing takes it off again, so repeated use must not let
  // the panel creep.
  EXPECT_EQ(Height(), height + kPanelPreviewHeight);
  EXPECT_NE(P().Endpoint(kPanelLoopBackId), nullptr);
  EXPECT_NE(M().GetStatus(), 0);
  // The preview sits below the player button, inside the panel.
  CRect button, preview, own;
  panel->GetDlgItem(IDC_PANEL_PLAYER)->GetWindowRect(&button);
  panel->m_preview.GetWindowRect(&preview);
  panel->GetWindowRect(&own);
  EXPECT_EQ(preview.left, button.left);
  EXPECT_EQ(preview.top, button.bottom + 5);
  EXPECT_LE(preview.right, own.right);
  EXPECT_LE(preview.bottom, own.bottom);
  // Frames come from the camera some time after the click, so the first is waited for instead of
  // checked at once.
  EXPECT_TRUE(WaitFor([&] { return panel->m_preview.HasFrame(); }, 30000));

  Click(IDC_PANEL_PREVIEW);
  EXPECT_FALSE(panel->IsPreviewOpen());
  EXPECT_EQ(Text(IDC_PANEL_PREVIEW), "预览窗口<<");
  EXPECT_EQ(Height(), height);
  // Closing must also remove the loop-back endpoint, or the devices would stay in use with no
  // preview to show them.
  EXPECT_EQ(P().Endpoint(kPanelLoopBackId), nullptr);
}

// A title folder written by hand: its config.txt and the files it lists.
class TitleWriter {
 public:
  explicit TitleWriter(std::string root) : m_root(std::move(root)) {}
  // `lines`: "$$  section", "   &&  key" and "      @@  value" lines.
  void Write(const std::string& name, std::initializer_list<std::string> lines) {
    // Builds the whole text first, beginning with the description line that holds the title's name
    // and the category "风景"; the lines given follow in order, each ended with CR LF.
    std::string text;
    text += "$$  1000_说明:" + name + "*风景\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    fs::create_directories(N(m_root + "/" + name));
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when Write returns. An earlier config.txt for the same name is replaced.
    std::ofstream(N(m_root + "/" + name + "/config.txt"), std::ios::binary | std::ios::trunc) << text;
  }
  // Writes a plain red picture of 40 by 30. The title's folder must exist already, so Write comes
  // first.
  void PutPicture(const std::string& name, const std::string& file) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(QString::fromStdString(N(m_root + "/" + name + "/" + file).string()), "BMP"));
  }

 private:
  std::string m_root;
};

// The mark and its indentation give the level: a key belongs to the section line above it, and a
// value to the key above it.
std::string Key(const char* key) { return std::string("   &&  ") + key; }
std::string Value(const char* value) { return std::string("      @@  ") + value; }

TEST_F(PanelWorld, StartingWithThePreviewClosedIsRefusedAndChangesNothing) {
  MakeTitles({"春天"});
  Open();
  // A mode set by hand serves as a marker: had the refused start touched the manager, the 2 would
  // not still be there afterwards.
  M().SetVideoInputMode(2);
  Click(IDC_PANEL_START);
  EXPECT_EQ(LastBox(), "请首先打开预览窗口");
  EXPECT_EQ(Text(IDC_PANEL_START), "开始");
  EXPECT_EQ(M().GetVideoInputMode(), 2);
  EXPECT_TRUE(Enabled(IDC_PANEL_ADD));
}

// Runs one title after another on the same panel without stopping between them, so each start must
// also clear what the one before made. The null checks after a start therefore test both the new
// settings and that clean-up.
TEST_F(PanelWorld, TitlesStartFromTheirSettings) {
  Open();
  Click(IDC_PANEL_PREVIEW);
  ASSERT_TRUE(panel->IsPreviewOpen());
  // The camera's own input, as the preview left it.
  const size_t base = P().VideoInputCount();
  TitleWriter titles(Root());
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  // Skips the start button and calls StartTitle directly, since these titles are folders that the
  // panel's list does not know. The name is checked first, so a title that failed to open is not
  // mistaken for one with wrong settings.
  auto start = [&](const std::string& name) {
    mrg->OpenTitle(name);
    ASSERT_EQ(mrg->GetCurrentTitle(), name);
    ASSERT_TRUE(panel->StartTitle());
  };

  // Camera and pictures without a mode: the camera as it was.
  titles.Write("a", {"$$  1010_视频输入", Key("1011_摄像头"), Key("1012_图片")});
  start("a");
  EXPECT_EQ(M().GetVideoInputMode(), 0);
  EXPECT_EQ(panel->m_pBitmapInput, nullptr);
  EXPECT_EQ(P().VideoInputCount(), base);
  EXPECT_TRUE(P().Cap());

  // Picture in picture with the animation as the main picture.
  titles.Write("b", {"$$  1010_视频输入", Key("1014_动画"), Key("1015_部分"), Value("MIAN VIDEO:动  画"),
                     Value("VIDEO POSITION:中间")});
  start("b");
  EXPECT_EQ(M().GetVideoInputMode(), 1);
  ASSERT_NE(panel->m_pAnimationInput, nullptr);
  // Type 0 is the main picture and type 1 the overlay. With the animation as the main picture the
  // camera needs an input of its own, placed at 8 for "中间"; the file gives no size, and the factor
  // is then 0.5.
  EXPECT_EQ(panel->m_pAnimationInput->GetVideoInputType(), 0);
  ASSERT_NE(panel->m_pCameraInput, nullptr);
  EXPECT_EQ(panel->m_pCameraInput->GetVideoInputType(), 1);
  EXPECT_EQ(panel->m_pCameraInput->GetVideoInputPos(), 8);
  EXPECT_DOUBLE_EQ(panel->m_pCameraInput->GetVideoInputFactor(), 0.5);
  EXPECT_EQ(panel->m_pBitmapInput, nullptr);

  // The camera as the main picture: the inputs are overlays at the place stored.
  titles.Write("c", {"$$  1010_视频输入", Key("1012_图片"), Key("1014_动画"), Key("1015_部分"),
                     Value("MIAN VIDEO:摄像头"), Value("VIDEO POSITION:左下方")});
  start("c");
  // As the main picture the camera needs no input of its own, so the one made for the title before
  // must be gone.
  EXPECT_EQ(panel->m_pCameraInput, nullptr);
  ASSERT_NE(panel->m_pBitmapInput, nullptr);
  ASSERT_NE(panel->m_pAnimationInput, nullptr);
  for (IAVIOVideoInputBase* input : {static_cast<IAVIOVideoInputBase*>(panel->m_pBitmapInput),
                                     static_cast<IAVIOVideoInputBase*>(panel->m_pAnimationInput)}) {
    EXPECT_EQ(input->GetVideoInputType(), 1);
    // "左下方" is stored as position 1, and one setting serves both overlays.
    EXPECT_EQ(input->GetVideoInputPos(), 1);
    EXPECT_DOUBLE_EQ(input->GetVideoInputFactor(), 0.5);
  }

  // The colour key.
  titles.Write("d", {"$$  1010_视频输入", Key("1012_图片"), Key("1016_重叠"), Value("255")});
  start("d");
  EXPECT_EQ(M().GetVideoInputMode(), 2);
  ASSERT_NE(panel->m_pBitmapInput, nullptr);
  EXPECT_EQ(panel->m_pBitmapInput->GetVideoInputType(), 1);
  // The value in the file is decimal text and arrives as the same number, 255.
  EXPECT_EQ(panel->m_pBitmapInput->GetVideoInputMaskColor(), 255u);

  // Transparency: the product truncated, the percentage kept within 0-100.
  const struct {
    // The results fit the percentage times 2.55, cut to a whole number: 40 gives 102, and 100
    // falls just short of 255 in binary, so 254. Null stands for a key with no value, and its 127
    // matches 50 percent, 127.5 cut down. 250 is held to 100 and -5 to 0.
    const char* value;
    int alpha;
  } alphas[] = {{"40", 102}, {"100", 254}, {nullptr, 127}, {"250", 254}, {"-5", 0}};
  for (const auto& a : alphas) {
    // Each row gets a title folder of its own, such as "e40" or "enone", so no row reads the
    // settings of another.
    const std::string name = std::string("e") + (a.value ? a.value : "none");
    if (a.value)
      titles.Write(name, {"$$  1010_视频输入", Key("1012_图片"), Key("1017_透明"), Value(a.value)});
    else
      titles.Write(name, {"$$  1010_视频输入", Key("1012_图片"), Key("1017_透明")});
    start(name);
    EXPECT_EQ(M().GetVideoInputMode(), 3) << name;
    ASSERT_NE(panel->m_pBitmapInput, nullptr) << name;
    EXPECT_EQ(panel->m_pBitmapInput->GetVideoInputAlpha(), a.alpha) << name;
  }

  // Sound: mixed when more than one source is chosen.
  titles.Write("f", {"$$  1020_音频输入", Key("1021_麦克风"), Key("1022_声音文件")});
  start("f");
  // Two sources make mode 1, mixing; the title after this has a single source and must bring the
  // mode back to 0.
  EXPECT_EQ(M().GetAudioInputMode(), 1);
  titles.Write("g", {"$$  1020_音频输入", Key("1022_声音文件")});
  start("g");
  EXPECT_EQ(M().GetAudioInputMode(), 0);
  EXPECT_EQ(panel->m_pWaveInput, nullptr);  // no sound file listed

  // A blur without a level is level 1; the other effects follow their keys.
  titles.Write("h", {"$$  1040_视频效果", Key("1041_黑白"), Key("1045_模糊"), Key("1046_锐利"), Value("3")});
  start("h");
  ASSERT_NE(panel->m_pBlur, nullptr);
  // The "3" in the file stands under the sharpen key, so it must not be taken for the blur as
  // well.
  EXPECT_EQ(panel->m_pBlur->Amount(), 1);
  ASSERT_NE(panel->m_pSharpen, nullptr);
  EXPECT_EQ(panel->m_pSharpen->Amount(), 3);
  EXPECT_NE(panel->m_pGray, nullptr);
  EXPECT_EQ(panel->m_pNegative, nullptr);
  // Grey, blur and sharpen make three. A processor left over from an earlier title, or one made
  // for the absent negative key, would raise the count.
  EXPECT_EQ(P().ProcessorCount(), 3u);

  // "0" pictures a second would divide by zero: one a second.
  for (const char* rate : {"0", "0.5", "4"}) {
    const std::string name = std::string("i") + rate;
    titles.Write(name, {"$$  1010_视频输入", Key("1012_图片"), Value(rate), "$$  1030_文件输入",
                        Key("1032_图片文件列表"), Value("p.bmp")});
    // Has to follow Write, which creates the folder the picture is saved in.
    titles.PutPicture(name, "p.bmp");
    start(name);
    ASSERT_NE(panel->m_pBitmapInput, nullptr);
    EXPECT_TRUE(panel->m_pBitmapInput->IsRunning()) << rate;
    // The interval is 1000 milliseconds divided by the rate, so 4 gives 250. A rate of 0.5 is also
    // raised to one a second and gives 1000, not 2000.
    EXPECT_EQ(panel->m_pBitmapInput->GetFrameInterval(), std::string(rate) == "4" ? 250u : 1000u) << rate;
    EXPECT_EQ(panel->m_pBitmapInput->GetFileList().size(), 1u);
  }

  // Stopping releases everything the title made.
  panel->ReleaseTitleObjects();
  // The last titles had no effects, so this confirms that the count is still zero; the picture
  // input was running and has to go now.
  EXPECT_EQ(P().ProcessorCount(), 0u);
  EXPECT_EQ(panel->m_pBitmapInput, nullptr);
}

TEST_F(PanelWorld, WithoutAPlayerInTheTitleThePlayerButtonStaysDisabled) {
  MakeTitles({"春天"});
  Open();
  Click(IDC_PANEL_PREVIEW);
  ASSERT_TRUE(panel->IsPreviewOpen());
  Click(IDC_PANEL_START);
  // The caption while running has a space between its two characters, so it must be compared
  // exactly as written.
  EXPECT_EQ(Text(IDC_PANEL_START), "停 止");
  EXPECT_FALSE(Enabled(IDC_PANEL_PLAYER));
  EXPECT_EQ(Text(IDC_PANEL_PLAYER), "媒体播放>>");
  EXPECT_EQ(panel->m_pPlayerDlg, nullptr);
  // While a title runs, the buttons that would change, replace or pack titles are shut; start
  // stays usable because the same button now stops the title.
  for (int id : {IDC_PANEL_DELETE, IDC_PANEL_ADD, IDC_PANEL_SETTINGS, IDC_PANEL_EXPORT, IDC_PANEL_IMPORT})
    EXPECT_FALSE(Enabled(id)) << id;
  Click(IDC_PANEL_START);
  EXPECT_EQ(Text(IDC_PANEL_START), "开始");
  for (int id : {IDC_PANEL_DELETE, IDC_PANEL_ADD, IDC_PANEL_SETTINGS, IDC_PANEL_EXPORT, IDC_PANEL_IMPORT})
    EXPECT_TRUE(Enabled(id)) << id;
}

// The published id is shared by the control dialog and the panel and is counted by holder. With
// both open there are two; closing either leaves one and the id stays, and closing the other
// brings the count to zero and the value to "-1". Both closing orders are tried.
TEST_F(PanelWorld, ThePanelKeepsTheProcessIdUntilTheLastWindowCloses) {
  auto plugin = std::make_unique<CinemonPlugin>();
  plugin->SetInstance(plugin.get());
  host.AddPlugin(plugin.get());
  plugin->InitPlugin();
  // Opens the control dialog, the first of the two holders.
  ASSERT_NE(plugin->InvokeFromPlugin(nullptr), nullptr);
  Open();
  EXPECT_EQ(ProcessIdValue(), Pid());
  Close();
  EXPECT_EQ(ProcessIdValue(), Pid());
  plugin->CloseControlDlg();
  EXPECT_EQ(ProcessIdValue(), "-1");
  EXPECT_EQ(CAVControlDlg::ProcessIdHolders(), 0);

  // The other way round.
  ASSERT_NE(plugin->InvokeFromPlugin(nullptr), nullptr);
  Open();
  plugin->CloseControlDlg();
  EXPECT_EQ(ProcessIdValue(), Pid());
  Close();
  EXPECT_EQ(ProcessIdValue(), "-1");
  EXPECT_EQ(CAVControlDlg::ProcessIdHolders(), 0);
}

bool Near(QColor got, QColor want, int within) {
  // Each channel is compared on its own and the limit is included, so one channel too far off is
  // enough to fail.
  return std::abs(got.red() - want.red()) <= within && std::abs(got.green() - want.green()) <= within &&
         std::abs(got.blue() - want.blue()) <= within;
}

// The pattern camera's eight bars across the middle of `area`.
bool ShowsBars(const QImage& img, const QRect& area) {
  const QColor bars[8] = {QColor(255, 255, 255), QColor(255, 255, 0), QColor(0, 255, 255), QColor(0, 255, 0),
                          QColor(255, 0, 255),   QColor(255, 0, 0),   QColor(0, 0, 255),   QColor(0, 0, 0)};
  // One row through the middle is enough, since the bars run from top to bottom.
  const int y = area.top() + area.height() / 2;
  for (int i = 0; i < 8; ++i) {
    // This is the centre of bar i. With a width of 320 the bars are 40 wide and the points are 20,
    // 60 and so on up to 300. Multiplying before dividing keeps the rounding below one pixel.
    const int x = area.left() + (2 * i + 1) * area.width() / 16;
    // The tolerance of 60 allows for shifts from colour conversion and scaling. Two different bars
    // are 255 apart in at least one channel, so they still cannot be confused.
    if (!Near(img.pixelColor(x, y), bars[i], 60)) return false;
  }
  return true;
}

TEST_F(PanelWorld, ThePanelWithThePreviewOpenAndATitleRunningLooksAsItShould) {
  MakeTitles({"春天"});
  Open();
  Click(IDC_PANEL_PREVIEW);
  ASSERT_TRUE(panel->IsPreviewOpen());
  Click(IDC_PANEL_START);
  ASSERT_EQ(Text(IDC_PANEL_START), "停 止");
  ASSERT_TRUE(WaitFor([&] { return panel->m_preview.HasFrame(); }, 30000));
  // A frame has arrived but may not be painted yet; running the event loop for a moment lets the
  // windows draw before the picture is taken.
  testing_support::PumpFor(100);
  const QImage img = plat::ui::RenderToImage(panel);
  const std::string path = testing_support::ArtefactPath("cinemon_panel", "panel.png");
  // An empty path means that no picture is to be kept, and the checks go on without it.
  if (!path.empty()) img.save(QString::fromStdString(path));
  CRect window, client;
  panel->GetWindowRect(&window);
  panel->GetClientRect(&client);
  // The render holds the whole window, its frame included.
  ASSERT_EQ(img.width(), window.Width());
  ASSERT_EQ(img.height(), window.Height());
  // Where the client area starts in the picture.
  CPoint origin(0, 0);
  panel->ClientToScreen(&origin);
  // The width of the frame and the height of the title bar, which must be added to client
  // coordinates to find a point in the picture.
  const QPoint at(origin.x - window.left, origin.y - window.top);
  ExpectControlsSeen(panel, panel, img, at);
  // The preview's video area shows the looped camera.
  CRect video = panel->m_preview.GetVideoRect();
  // The rectangle starts in the preview's own coordinates. It goes through the screen into the
  // panel's, and `at` then moves it into the picture.
  panel->m_preview.ClientToScreen(&video);
  panel->ScreenToClient(&video);
  const QRect area(at.x() + video.left, at.y() + video.top, video.Width(), video.Height());
  EXPECT_TRUE(ShowsBars(img, area)) << path;
  // The tool bar below it shows its pictures.
  CRect tools = panel->m_preview.GetToolbarRect();
  panel->m_preview.ClientToScreen(&tools);
  panel->ScreenToClient(&tools);
  // Counts pixels close to one dark blue of the tool pictures. More than 40 are asked for, so a
  // few stray pixels do not pass for icons.
  int ink = 0;
  for (int y = tools.top; y < tools.bottom; ++y)
    for (int x = tools.left; x < tools.right; ++x) ink += Near(img.pixelColor(at.x() + x, at.y() + y), QColor(40, 60, 110), 30);
  EXPECT_GT(ink, 40) << path;
}

TEST_F(PanelWorld, AnExportedTitleImportedIntoAFreshRootListsAndOpensWithTheSameKeys) {
  // A title with the player's picture and a blur, its film listed.
  TitleWriter titles(Root());
  titles.Write("film", {"$$  1010_视频输入", Key("1013_媒体播放器"), "$$  1030_文件输入", Key("1031_媒体文件列表"),
                        Value("clip.avi"), "$$  1040_视频效果", Key("1045_模糊"), Value("3")});
  // The title is never started here, so the bytes need not be a playable film; the file just has
  // to travel with the package.
  std::ofstream(N(Root() + "/film/clip.avi"), std::ios::binary) << "RIFF....AVI ";
  {
    // Asked for before GetTitleRoot, because this test has not yet opened or made a title through
    // the manager.
    CConfigMrg::GetInstance()->UpdatePaths();
    CTitleFile index;
    index.SetPath(CConfigMrg::GetInstance()->GetTitleRoot() + "\\title.inf");
    // Listed here under "其他主题", while its config.txt says "风景". The two differ on purpose in
    // effect: the last check can tell that the category came from the package and not from this
    // index.
    index.AddTitle("film", "其他主题");
    CConfigMrg::ReleaseInstance();
  }
  const std::string out = dir + "/out";
  fs::create_directories(out);
  Open();
  ASSERT_EQ(Items(), std::vector<std::string>{"film"});
  answers.QueueDialog([&](CDialog* shown) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
    ASSERT_EQ(plat::ui::UserFocus(shown, IDC_OUTPUT_FOLDER), "");
    // Ctrl+A selects what the field already holds, so the typed folder replaces it instead of
    // being added to it.
    ASSERT_EQ(plat::ui::UserKey(shown, ("{Ctrl+A}" + out).c_str()), "");
    auto* list = dynamic_cast<CListBox*>(shown->GetDlgItem(IDC_OUTPUT_TITLES));
    ASSERT_NE(list, nullptr);
    CRect item;
    // The first row is the only title; a click in its centre selects it for export before OK.
    list->GetItemRect(0, &item);
    ASSERT_EQ(plat::ui::UserClick(list, item.CenterPoint().x, item.CenterPoint().y), "");
    ASSERT_EQ(plat::ui::UserClickItem(shown, IDOK), "");
  });
  Click(IDC_PANEL_EXPORT);
  ASSERT_TRUE(fs::exists(out + "/film.tit"));
  Close();
  // Without this the manager would live on with the first root's title and paths when the panel
  // opens on the fresh one.
  CConfigMrg::ReleaseInstance();

  // A fresh root takes the package in.
  host.SetRootDir(dir + "/fresh/");
  fs::create_directories(dir + "/fresh");
  Open();
  EXPECT_TRUE(Items().empty());
  answers.QueueFile(CString((out + "/film.tit").c_str()));
  Click(IDC_PANEL_IMPORT);
  ASSERT_EQ(Items(), std::vector<std::string>{"film"});
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  // The import also makes the new title the current one, so its keys can be read without opening
  // it first.
  EXPECT_EQ(mrg->GetCurrentTitle(), "film");
  EXPECT_TRUE(mrg->HasKey("1013_媒体播放器"));
  CStringList values;
  mrg->GetValues("1031_媒体文件列表", &values);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].str(), "clip.avi");
  mrg->GetValues("1045_模糊", &values);
  // One value again, although the list was filled before: GetValues replaces the contents and does
  // not append.
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].str(), "3");
  EXPECT_TRUE(fs::exists(dir + "/fresh/avtitle/film/clip.avi"));
  std::ifstream index(dir + "/fresh/avtitle/title.inf", std::ios::binary);
  // Under the category the package records.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(index), {}), "[风景]\r\nfilm=\r\n\r\n");
}

TEST_F(PanelWorld, ATitlesPlayerHangsBelowThePanelAndFollowsIt) {
  Open();
  Click(IDC_PANEL_PREVIEW);
  ASSERT_TRUE(panel->IsPreviewOpen());
  TitleWriter titles(Root());
  titles.Write("p", {"$$  1010_视频输入", Key("1013_媒体播放器")});
  CConfigMrg::GetInstance()->OpenTitle("p");
  ASSERT_TRUE(panel->StartTitle());
  ASSERT_NE(panel->m_pPlayerDlg, nullptr);
  EXPECT_NE(panel->m_pPlayerVideo, nullptr);
  EXPECT_NE(panel->m_pPlayerAudio, nullptr);
  // Chosen hidden at first.
  EXPECT_TRUE(Enabled(IDC_PANEL_PLAYER));
  // "<<" goes with a hidden player and ">>" with a shown one, as on the preview button. The
  // disabled button of a title without a player reads ">>" too, so the caption alone does not tell
  // that a player is visible.
  EXPECT_EQ(Text(IDC_PANEL_PLAYER), "媒体播放<<");
  EXPECT_FALSE(panel->m_pPlayerDlg->IsWindowVisible());

  Click(IDC_PANEL_PLAYER);
  EXPECT_EQ(Text(IDC_PANEL_PLAYER), "媒体播放>>");
  EXPECT_TRUE(panel->m_pPlayerDlg->IsWindowVisible());
  CRect own, player;
  panel->GetWindowRect(&own);
  panel->m_pPlayerDlg->GetWindowRect(&player);
  EXPECT_EQ(player.left, own.left);
  // The player hangs on the panel's bottom edge, so it has to be placed from the panel's height
  // with the preview open.
  EXPECT_EQ(player.top, own.bottom);
  // Moves the panel 30 right and 20 down at the same size, so the player must move by the same
  // amounts.
  panel->MoveWindow(own.left + 30, own.top + 20, own.Width(), own.Height());
  panel->GetWindowRect(&own);
  // The player may follow a little after the panel, so both positions are compared until they
  // agree.
  EXPECT_TRUE(WaitFor([&] {
    panel->m_pPlayerDlg->GetWindowRect(&player);
    return player.left == own.left && player.top == own.bottom;
  }));

  Click(IDC_PANEL_PLAYER);
  EXPECT_EQ(Text(IDC_PANEL_PLAYER), "媒体播放<<");
  EXPECT_FALSE(panel->m_pPlayerDlg->IsWindowVisible());
  // Closing the preview ends the title and its player.
  Click(IDC_PANEL_PREVIEW);
  EXPECT_EQ(panel->m_pPlayerDlg, nullptr);
  EXPECT_EQ(panel->m_pPlayerVideo, nullptr);
  EXPECT_FALSE(Enabled(IDC_PANEL_PLAYER));
}

TEST_F(PanelWorld, ExportAsksBeforeOverwritingAndReportsACopyThatFailed) {
  MakeTitles({"春天"});
  const std::string out = dir + "/out";
  fs::create_directories(out);
  // These three bytes are the marker: size 3 later means the old file is untouched, and more means
  // that a package took its place.
  std::ofstream(N(out + "/春天.tit"), std::ios::binary) << "old";
  Open();
  auto exportTo = [&](const std::string& folder) {
    // The folder is copied into the handler, so the queued handler does not depend on the argument
    // of this call.
    answers.QueueDialog([&, folder](CDialog* shown) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
      ASSERT_EQ(plat::ui::UserFocus(shown, IDC_OUTPUT_FOLDER), "");
      ASSERT_EQ(plat::ui::UserKey(shown, ("{Ctrl+A}" + folder).c_str()), "");
      auto* list = dynamic_cast<CListBox*>(shown->GetDlgItem(IDC_OUTPUT_TITLES));
      ASSERT_NE(list, nullptr);
      CRect item;
      list->GetItemRect(0, &item);
      ASSERT_EQ(plat::ui::UserClick(list, item.CenterPoint().x, item.CenterPoint().y), "");
      ASSERT_EQ(plat::ui::UserClickItem(shown, IDOK), "");
    });
    Click(IDC_PANEL_EXPORT);
  };
  // The overwrite question comes up in the middle of the export, so its answer must be waiting
  // before exportTo runs.
  answers.QueueAnswer(IDNO);
  exportTo(out);
  EXPECT_EQ(LastBox(), "春天存在，是否要覆盖?");
  EXPECT_EQ(fs::file_size(N(out + "/春天.tit")), 3u);

  answers.QueueAnswer(IDYES);
  exportTo(out);
  EXPECT_GT(fs::file_size(N(out + "/春天.tit")), 3u);

  // A folder with something in it stands where the package would go.
  const std::string blocked = dir + "/blocked";
  fs::create_directories(N(blocked + "/春天.tit/inside"));
  answers.QueueAnswer(IDYES);
  exportTo(blocked);
  EXPECT_EQ(LastBox(), "春天导入失败");
  // The person said yes to overwriting, but what is inside the folder must survive the failed
  // copy.
  EXPECT_TRUE(fs::is_directory(N(blocked + "/春天.tit/inside")));
}

}  // namespace
