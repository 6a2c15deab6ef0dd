// The chat window's video frame: its photo (a 32-bit bitmap of what the frame
// shows, engine picture included, named after the player and the tick, inside
// "Photos" under the data root whatever the name), and its painting of the
// player's show picture.
#include "game/lobby/AVShow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/tests/LobbyScratch.h"
#include "platform/core/Tick.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowPicture.h"
#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"

namespace fs = std::filesystem;

namespace {

std::string Le(uint32_t v, int width) {
  std::string s(static_cast<size_t>(width), '\0');
  for (int i = 0; i < width; ++i) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A photo's name on the disk (UTF-8): "【<name>】<tick>.png".
std::string OnDisk(const std::string& name, const std::string& tick) {
  return "\xe3\x80\x90" + name + "\xe3\x80\x91" + tick + ".png";
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LobbyAVShowTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "chat", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 160), nullptr, 0));
    // Made after the scratch folder became the data root.
    frame_ = std::make_unique<CAVShow>();
    ASSERT_TRUE(frame_->Create(nullptr, "VideoRect1", WS_CHILD | WS_VISIBLE, CRect(20, 20, 180, 140), &parent_, 0xFFFF));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.GetWidget()));
  }
  void TearDown() override {
    if (frame_) frame_->DestroyWindow();
    frame_.reset();
    parent_.DestroyWindow();
    LobbyScratch::TearDown();
  }
  // The photos written anywhere under the scratch folder.
  std::vector<fs::path> Photos() {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(root_))
      if (e.is_regular_file() && e.path().filename().string().find("\xe3\x80\x90") != std::string::npos) out.push_back(e.path());
    return out;
  }

  CWnd parent_;
  std::unique_ptr<CAVShow> frame_;
};

TEST_F(LobbyAVShowTest, APhotoIsA32BitBitmapOfTheEnginePictureInsidePhotos) {
  plat::ScopedTestClock clock(1234);
  // The engine's picture: red on the left half, blue on the right.
  QImage video(160, 120, QImage::Format_RGB32);
  video.fill(qRgb(220, 20, 20));
  for (int y = 0; y < 120; ++y)
    for (int x = 80; x < 160; ++x) video.setPixel(x, y, qRgb(20, 20, 220));
  ASSERT_TRUE(plat::ui::ShowWindowPicture(frame_->GetSafeHwnd(), video));
  ASSERT_FALSE(fs::exists(root_ / "Photos"));

  const CString result = frame_->CapturePhoto("Ann");
  const fs::path file = root_ / "Photos" / OnDisk("Ann", "1234");
  EXPECT_EQ(std::string(result), "拍照成功，文件保存路径为'" + plat::DataRoot() + "/Photos\\【Ann】1234.png'\n");
  ASSERT_TRUE(fs::is_regular_file(file)) << "the folder was made on the second try";
  const std::string bytes = ReadAll(file);
  ASSERT_EQ(bytes.size(), 76854u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(bytes.substr(2, 4), Le(76854, 4));
  EXPECT_EQ(bytes.substr(6, 4), Le(0, 4));
  EXPECT_EQ(bytes.substr(10, 4), Le(54, 4));
  EXPECT_EQ(bytes.substr(14, 4), Le(40, 4));
  EXPECT_EQ(bytes.substr(18, 4), Le(160, 4));
  EXPECT_EQ(bytes.substr(22, 4), Le(120, 4));
  EXPECT_EQ(bytes.substr(26, 2), Le(1, 2));
  EXPECT_EQ(bytes.substr(28, 2), Le(32, 2));
  EXPECT_EQ(bytes.substr(30, 4), Le(0, 4));
  EXPECT_EQ(bytes.substr(34, 4), Le(76800, 4));
  EXPECT_EQ(bytes.substr(38, 16), std::string(16, '\0'));
  // Rows bottom-up, pixels blue, green, red, unused: the first row stored is
  // the picture's last; red at its left, blue at its right.
  auto pixel = [&](int x, int rowFromBottom) { return bytes.substr(54 + rowFromBottom * 640 + x * 4, 3); };
  EXPECT_EQ(pixel(10, 0), std::string("\x14\x14\xdc", 3));
  EXPECT_EQ(pixel(150, 0), std::string("\xdc\x14\x14", 3));
  EXPECT_EQ(pixel(10, 119), std::string("\x14\x14\xdc", 3));

  // The same tick and name: the same file, overwritten.
  frame_->CapturePhoto("Ann");
  EXPECT_EQ(Photos().size(), 1u);
  // Names that would lead elsewhere stay inside the folder.
  for (const char* name : {"../x", "..\\..\\y", "a/b", "c:d", "...."}) frame_->CapturePhoto(name);
  const std::vector<fs::path> photos = Photos();
  EXPECT_EQ(photos.size(), 6u);
  for (const fs::path& p : photos) EXPECT_EQ(p.parent_path(), root_ / "Photos") << p;
  EXPECT_TRUE(fs::exists(root_ / "Photos" / OnDisk("__x", "1234")));
  EXPECT_TRUE(fs::exists(root_ / "Photos" / OnDisk("____y", "1234")));
  EXPECT_TRUE(fs::exists(root_ / "Photos" / OnDisk("_", "1234")));
}

TEST_F(LobbyAVShowTest, NamePartsKeepDoubleByteCharactersWhole) {
  struct Row {
    std::string name, part;
  } rows[] = {
      {"Ann", "Ann"},
      {"../x", "__x"},
      {"a.b", "a.b"},
      {"a..b", "a_b"},
      {"x\ty", "x_y"},
      // A trail byte 0x5C is no separator.
      {"\xd5\x5c", "\xd5\x5c"},
      {"\x5c", "_"},
  };
  for (const Row& r : rows) EXPECT_EQ(lobbyav::PhotoNamePart(r.name), r.part) << r.name;
}

TEST_F(LobbyAVShowTest, FailuresAreTheTwoTexts) {
  plat::ScopedTestClock clock(77);
  // A file where the folder should be: neither attempt can write.
  std::ofstream(root_ / "Photos") << "x";
  const CString result = frame_->CapturePhoto("Ann");
  EXPECT_EQ(std::string(result), "创建文件失败，路径为'" + plat::DataRoot() + "/Photos\\【Ann】77.png'");
  CAVShow none;
  EXPECT_EQ(std::string(none.CapturePhoto("Ann")), "拍照失败。");
}

TEST_F(LobbyAVShowTest, PaintsThePlayersShowOnlyWithPainterAndPlayer) {
  const fs::path dir = root_ / "Share" / "image" / "Show" / "Bk";
  fs::create_directories(dir);
  QImage bk(40, 30, QImage::Format_RGB32);
  bk.fill(qRgb(40, 160, 60));
  ASSERT_TRUE(bk.save(QString::fromStdString((dir / "0.png").string())));
  user_full_info player{};
  player.uin = 10002;
  CPlayerShow painter;
  std::recursive_mutex lock;
  frame_->m_pShowLock = &lock;

  frame_->m_pPlayerShow = &painter;  // no player yet
  QImage img = plat::ui::RenderToImage(frame_.get());
  EXPECT_EQ(testing_support::PixelsNear(img, img.rect(), qRgb(40, 160, 60), 20), 0);

  frame_->m_pPlayer = &player;
  img = plat::ui::RenderToImage(frame_.get());
  const std::string png = testing_support::ArtefactPath("lobby", "avshow_player.png");
  if (!png.empty()) img.save(QString::fromStdString(png));
  ASSERT_EQ(img.size(), QSize(160, 120));
  // Kept in proportion, centred: the whole height at least.
  EXPECT_GT(testing_support::PixelsNear(img, img.rect(), qRgb(40, 160, 60), 20), 120 * 150);
}

}  // namespace
