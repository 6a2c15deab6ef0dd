// The notice box in the client's own world: its resources, the default skin,
// a recording shell and a recording sound device.
#include "client/chatui/MsgDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "client/app/tests/TalvoFixture.h"
#include "client/chatui/ImTipWnd.h"
#include "platform/media/PlaySound.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/WavFile.h"
#include "platform/media/tests/SoundTestSupport.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::WaitFor;

constexpr WORD kHitClient = 1;  // the hit-test code of the client area

// Each test gets its own world and application object, and has to close every box it opens before
// it ends.
class MsgDlgTest : public talvo_test::TalvoFixture {
 protected:
  // The world must exist before the skin and resources are loaded into it, and the application
  // object is built last.
  void SetUp() override {
    StartWorld(nullptr);
    LoadSkinAndResources();
    app_ = std::make_unique<CTalvoApp>();
  }
  // The live count is read first, while everything a leftover box might use still exists. The
  // application then goes before the world, the reverse of SetUp.
  void TearDown() override {
    EXPECT_EQ(CMsgDlg::LiveCount(), 0) << "a notice box outlived its test";
    app_.reset();
    TalvoFixture::TearDown();
  }
  static CWnd* Item(CDialog* dlg, UINT id) { return dlg->GetDlgItem(id); }
  static std::string Text(CWnd* w) {
    CString s;
    w->GetWindowText(s);
    return s.GetString();
  }
  // Gives the child's rectangle in the dialog's client coordinates. A picture of the whole window
  // also needs the frame's offset added.
  static CRect ClientRectOf(CWnd* dlg, CWnd* child) {
    CRect r;
    child->GetWindowRect(&r);
    dlg->ScreenToClient(&r);
    return r;
  }
  // Counts the pixels of `area` (clipped to the picture) for which `hit` holds.
  template <class F>
  static int Count(const QImage& image, const CRect& area, F hit) {
    // Right and bottom are exclusive, as in the rectangle itself. An area from 10 to 50 on a
    // picture 40 wide reads columns 10 to 39, and an area wholly outside gives 0.
    const int left = std::max(0, static_cast<int>(area.left));
    const int top = std::max(0, static_cast<int>(area.top));
    const int right = std::min(image.width(), static_cast<int>(area.right));
    const int bottom = std::min(image.height(), static_cast<int>(area.bottom));
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (hit(image.pixelColor(x, y))) ++n;
      }
    }
    return n;
  }
  // Pixels far from `ground`: text or picture.
  static int InkPixels(const QImage& image, const CRect& area, const QColor& ground) {
    // Sums the differences of the three channels, so a faint shade does not count. On a white
    // ground, a grey of 200 differs by 165 and is skipped, while black differs by 765.
    return Count(image, area, [&](const QColor& p) {
      return std::abs(p.red() - ground.red()) + std::abs(p.green() - ground.green()) +
                 std::abs(p.blue() - ground.blue()) > 200;
    });
  }
  // Strong red with little green and blue, which leaves out white and grey pixels although their
  // red is high as well.
  static int RedPixels(const QImage& image, const CRect& area) {
    return Count(image, area, [](const QColor& p) { return p.red() > 200 && p.green() < 80 && p.blue() < 80; });
  }
  // The sound bytes of a recorded (or given) WAVE file; empty while it has none.
  static std::vector<BYTE> SoundOf(const std::string& path) {
    const std::vector<BYTE> file = sound_test::ReadAll(path);
    plat::media::WavInfo info;
    // A file that cannot be parsed gives an empty result instead of a failure, so a caller can
    // keep polling while the recording is still being written.
    if (!plat::media::ParseWav(file.data(), file.size(), info)) return {};
    return std::vector<BYTE>(file.begin() + info.dataOffset, file.begin() + info.dataOffset + info.dataBytes);
  }

  std::unique_ptr<CTalvoApp> app_;
};

TEST_F(MsgDlgTest, ButtonsFollowTheStyleBits) {
  // The fourth case sets both button bits, 4 | 1, and the yes/no captions must win. The last one
  // shows that icon and modality bits leave the single OK button as it is.
  struct Case {
    UINT style;
    const char* first;
    const char* second;  // null: hidden
  } cases[] = {
      {0, "确定", nullptr},
      {MB_OKCANCEL, "确定", "取消"},
      {MB_YESNO, "是(&Y)", "否(&N)"},
      {MB_YESNO | MB_OKCANCEL, "是(&Y)", "否(&N)"},
      {MB_ICONWARNING | MB_SYSTEMMODAL, "确定", nullptr},
  };
  for (const Case& c : cases) {
    auto* box = new CMsgDlg("系统提示", "您的好友请求已发出", c.style, "", "");
    ASSERT_TRUE(box->IsWindow());
    EXPECT_TRUE(box->IsWindowVisible());
    EXPECT_EQ(Text(box), "系统提示");
    EXPECT_EQ(Text(Item(box, CMsgDlg::IDC_MSG_TEXT)), "您的好友请求已发出");
    EXPECT_EQ(Text(Item(box, IDOK)), c.first) << c.style;
    EXPECT_TRUE(Item(box, IDOK)->IsWindowVisible()) << c.style;
    EXPECT_EQ(Item(box, IDCANCEL)->IsWindowVisible(), c.second != nullptr) << c.style;
    if (c.second) {
      EXPECT_EQ(Text(Item(box, IDCANCEL)), c.second) << c.style;
    }
    // No link caption was given, so the link control must stay hidden.
    EXPECT_FALSE(Item(box, CMsgDlg::IDC_MSG_LINK)->IsWindowVisible()) << c.style;
    // Compares two truth values, so it also fails when a box without the system-modal bit is
    // topmost.
    EXPECT_EQ((box->GetExStyle() & WS_EX_TOPMOST) != 0, (c.style & MB_SYSTEMMODAL) != 0) << c.style;
    box->DestroyWindow();
    EXPECT_EQ(CMsgDlg::LiveCount(), 0);
  }
}

TEST_F(MsgDlgTest, EachButtonAndTheKeysDestroyWindowAndObject) {
  struct Case {
    const char* what;
    // Each action gets the box itself and must not use it after its click or key, which may
    // already have destroyed it.
    std::function<void(CMsgDlg*)> act;
  } cases[] = {
      {"button 1", [](CMsgDlg* b) { EXPECT_EQ("", plat::ui::UserClickItem(b, IDOK)); }},
      {"button 2", [](CMsgDlg* b) { EXPECT_EQ("", plat::ui::UserClickItem(b, IDCANCEL)); }},
      {"Enter", [](CMsgDlg* b) { EXPECT_EQ("", plat::ui::UserKey(b, "{Return}")); }},
      {"Escape", [](CMsgDlg* b) { EXPECT_EQ("", plat::ui::UserKey(b, "{Escape}")); }},
  };
  for (const Case& c : cases) {
    // MB_OKCANCEL is used so that the second button is visible and can be clicked.
    auto* box = new CMsgDlg("提示", "text", MB_OKCANCEL, "", "");
    // Copied before the action, because the object cannot be asked for its handle once it is gone.
    const HWND h = box->m_hWnd;
    EXPECT_EQ(CMsgDlg::LiveCount(), 1) << c.what;
    c.act(box);
    // The box may close only after the click or key call has returned, so the count is polled for
    // up to three seconds.
    EXPECT_TRUE(WaitFor([&] { return CMsgDlg::LiveCount() == 0; }, 3000)) << c.what;
    EXPECT_FALSE(::IsWindow(h)) << c.what;
  }
}

TEST_F(MsgDlgTest, TheLinkOpensOnlyWebAddressesAndTheBoxStays) {
  // The refused targets include a program path, a command line with arguments and an empty string.
  // The link is visible in all of them, since its caption is what was given.
  struct Case {
    const char* target;
    bool opened;
  } cases[] = {{"http://127.0.0.1/x", true},   {"HTTPS://127.0.0.1/y", true}, {"/usr/bin/xterm", false},
               {"file:///etc/passwd", false}, {"xterm -e sh", false},          {"", false}};
  for (const Case& c : cases) {
    plat::ui::RecordingShell shell;
    auto* box = new CMsgDlg("提示", "text", 0, "点击查看详情", c.target);
    CWnd* link = Item(box, CMsgDlg::IDC_MSG_LINK);
    ASSERT_TRUE(link->IsWindowVisible()) << c.target;
    EXPECT_EQ(Text(link), "点击查看详情");
    EXPECT_EQ("", plat::ui::UserClickItem(box, CMsgDlg::IDC_MSG_LINK)) << c.target;
    const auto requests = shell.Requests();
    // Stops the test before the first request is read from an empty list.
    ASSERT_EQ(requests.size(), c.opened ? 1u : 0u) << c.target;
    if (c.opened) {
      EXPECT_EQ(std::string(requests[0].file), c.target);
      EXPECT_EQ(std::string(requests[0].verb), "open");
      EXPECT_EQ(requests[0].kind, plat::ui::ShellRequest::Url);
      EXPECT_EQ(requests[0].show, SW_SHOWMAXIMIZED);
    }
    // Unlike the buttons, the link leaves the box open, so the test has to destroy it itself.
    EXPECT_TRUE(box->IsWindow()) << c.target;
    EXPECT_EQ(CMsgDlg::LiveCount(), 1);
    box->DestroyWindow();
  }
}

TEST_F(MsgDlgTest, PlaysTheWarningFoundInTheDataRootThenTheProgramFolder) {
  const std::string given = plat::ProgramFolder() + "/sound/Warning.wav";
  const std::vector<BYTE> programSound = SoundOf(given);
  // An empty sound would equal what SoundOf returns for a recording that does not exist yet, and
  // the wait below would then succeed without anything having been played.
  ASSERT_FALSE(programSound.empty()) << "the build writes " << given;
  std::vector<BYTE> ownSound(4000);
  // A running pattern that wraps at 256: 1, 8, 15 and so on, with byte 36 being 253 and byte 37
  // being 4. It lets the recording show which of the two files was played.
  for (size_t i = 0; i < ownSound.size(); ++i) ownSound[i] = static_cast<BYTE>(i * 7 + 1);

  struct Case {
    bool dataRootHasOne;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    // A new folder for each case, so out-1.wav cannot be the recording of the case before.
    sound_test::ScratchDir out;
    ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + out.path()));
    if (c.dataRootHasOne) {
      std::filesystem::create_directories(root_ + "/sound");
      // The stream is a temporary and closes at the end of this statement, so the file is complete
      // before the box looks for it.
      std::ofstream(root_ + "/sound/Warning.wav", std::ios::binary)
          .write(reinterpret_cast<const char*>(sound_test::WaveFile(1, 1, 8000, 16, ownSound).data()),
                 static_cast<std::streamsize>(sound_test::WaveFile(1, 1, 8000, 16, ownSound).size()));
    }
    const std::vector<BYTE>& want = c.dataRootHasOne ? ownSound : programSound;
    // Building the box is enough to start the sound.
    auto* box = new CMsgDlg("提示", "text", 0, "", "");
    EXPECT_TRUE(WaitFor([&] { return SoundOf(out.path() + "/out-1.wav") == want; }, 5000))
        << "data root has one: " << c.dataRootHasOne;
    box->DestroyWindow();
    // Stops any sound still playing before the output is switched away from the scratch folder.
    PlaySound(nullptr, nullptr, 0);
    plat::media::SetSoundBackend("null");
  }
}

TEST_F(MsgDlgTest, RendersBothStylesWithTheDefaultSkin) {
  struct Case {
    UINT style;
    const char* link;
    const char* file;
  } cases[] = {{0, "点击查看详情", "msg-dlg-ok-link.png"}, {MB_YESNO, "", "msg-dlg-yes-no.png"}};
  for (const Case& c : cases) {
    auto* box = new CMsgDlg("提示", "对方拒绝了您的视频邀请,请稍后再试。", c.style, c.link, "http://127.0.0.1/x");
    CRect window;
    box->GetWindowRect(&window);
    const QImage image = plat::ui::RenderToImage(box);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(window.Width(), window.Height())) << c.file;
    // Client coordinates of the picture: the frame's offset.
    CRect client;
    box->GetClientRect(&client);
    box->ClientToScreen(&client);
    // The picture covers the whole window with its frame, while controls are measured from the
    // client area. With a client area 4 right and 23 down, a control at (10, 10) is found at (14,
    // 33) in the picture.
    const CPoint off(client.left - window.left, client.top - window.top);
    CRect text = ClientRectOf(box, Item(box, CMsgDlg::IDC_MSG_TEXT));
    text.OffsetRect(off);
    // The last pixel inside the text control serves as the background colour, because a short text
    // is not expected to reach that corner. The -1 is needed as right and bottom lie outside the
    // rectangle.
    const QColor ground = image.pixelColor(text.right - 1, text.bottom - 1);
    EXPECT_GT(InkPixels(image, text, ground), 30) << c.file << ": no text";
    CRect icon = ClientRectOf(box, Item(box, CMsgDlg::IDC_MSG_ICON));
    icon.OffsetRect(off);
    EXPECT_EQ(icon.Width(), 24);
    EXPECT_GT(InkPixels(image, icon, ground), 30) << c.file << ": no icon";
    CRect ok = ClientRectOf(box, Item(box, IDOK));
    ok.OffsetRect(off);
    // A button has a face of its own, so its ground is sampled 3 pixels in from its corner and not
    // taken from the dialog.
    EXPECT_GT(InkPixels(image, ok, image.pixelColor(ok.left + 3, ok.top + 3)), 10) << c.file << ": no button label";
    // Only a case with a caption has a link to look for.
    if (*c.link) {
      CRect link = ClientRectOf(box, Item(box, CMsgDlg::IDC_MSG_LINK));
      link.OffsetRect(off);
      EXPECT_GT(RedPixels(image, link), 20) << "the link's text is red";
    }
    image.save(QString::fromStdString(testing_support::ArtefactPath("chatui", c.file)));
    box->DestroyWindow();
  }
}

TEST_F(MsgDlgTest, TheTipShowsItsOwnCursorOutsideTheTextAndTheHandOverIt) {
  auto* tip = new CImTipWnd(nullptr, 10, 1, "text", "", "", false);
  ASSERT_NE(tip->TipCursor(), nullptr) << "cursor 588 is drawn and registered with the client's resources";
  EXPECT_EQ(tip->TipCursor()->image.size(), QSize(32, 32));
  const CRect text = tip->TextArea();
  // One point lies on the text, one above it in the same column and one to its left in the same
  // row, so both directions of the hit test are covered.
  struct Case {
    CPoint at;  // client coordinates
    HCURSOR want;
  } cases[] = {{CPoint(text.left + 5, text.top + 5), CIMImageLink::m_hHandCursor},
               {CPoint(text.left + 5, 10), tip->TipCursor()},
               {CPoint(3, text.top + 5), tip->TipCursor()}};
  for (const Case& c : cases) {
    CPoint screen = c.at;
    tip->ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    // WM_SETCURSOR carries no coordinates, so the pointer really has to stand at the point before
    // the message is sent.
    CPoint back;
    ::GetCursorPos(&back);
    ASSERT_EQ(back, screen) << "the platform moves no pointer";
    tip->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(tip->m_hWnd), MAKELPARAM(kHitClient, WM_MOUSEMOVE));
    // SetCursor returns the cursor that was set before. Passing null therefore reads the tip's
    // choice and also clears it, so the next case cannot pass on a leftover.
    EXPECT_EQ(::SetCursor(nullptr), c.want) << c.at.x << "," << c.at.y;
  }
  tip->DestroyWindow();
}

}  // namespace
