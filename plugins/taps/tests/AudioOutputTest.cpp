#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/sys/FileMapping.h"
#include "plugins/taps/AudioOutput.h"
#include "plugins/taps/TapShared.h"

namespace {

// The audio memory has one name per user: tests using it take turns.
class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = "/tmp/talvo-taps-audio-" + std::to_string(::geteuid()) + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    plat::RemoveFileMapping(taps::kAudioMemName);
    reader_ = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, taps::kAudioMemBytes,
                                taps::kAudioMemName);
    ASSERT_NE(reader_, nullptr);
    view_ = static_cast<BYTE*>(MapViewOfFile(reader_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    if (view_) UnmapViewOfFile(view_);
    if (reader_) plat::CloseFileMapping(reader_);
    plat::RemoveFileMapping(taps::kAudioMemName);
    if (fd_ >= 0) ::close(fd_);
  }
  uint32_t U32(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, view_ + offset, 4);
    return v;
  }
  int fd_ = -1;
  HANDLE reader_ = nullptr;
  BYTE* view_ = nullptr;
};

TEST_F(AudioOutputTest, FourChunksWaitAndTheFifthIsDropped) {
  taps::COutputData out;
  ASSERT_TRUE(out.Open());
  // The counter is the process's (earlier tests may have moved it): the
  // first chunk shows where it stands.
  uint32_t first = 0;
  for (int i = 0; i < 5; ++i) {
    std::vector<BYTE> chunk(2560, static_cast<BYTE>(i + 1));
    out.WriteChunk(chunk.data(), 2560);
    if (i == 0) first = U32(8);
    // Each chunk first stores the counter, then advances it.
    EXPECT_EQ(U32(8), (first + i) % 257) << i;
  }
  EXPECT_EQ(U32(4), 10240u);
  EXPECT_EQ(view_[16], 1);
  EXPECT_EQ(view_[16 + 2560 * 3], 4);
  EXPECT_EQ(view_[16 + 10240], 0);  // the fifth was not appended
  // The reader takes everything: room again.
  std::memset(view_ + 4, 0, 4);
  std::vector<BYTE> chunk(2560, 9);
  out.WriteChunk(chunk.data(), 2560);
  EXPECT_EQ(U32(4), 2560u);
  EXPECT_EQ(view_[16], 9);
}

TEST_F(AudioOutputTest, BusyOrACountPastTheDataDropsTheChunk) {
  taps::COutputData out;
  ASSERT_TRUE(out.Open());
  std::vector<BYTE> chunk(2560, 7);
  view_[0] = 1;  // Busy
  out.WriteChunk(chunk.data(), 2560);
  EXPECT_EQ(U32(4), 0u);
  view_[0] = 0;
  const uint32_t huge = 0xFFFFF000u;  // a Count no reader should leave
  std::memcpy(view_ + 4, &huge, 4);
  out.WriteChunk(chunk.data(), 2560);
  EXPECT_EQ(U32(4), huge);
}

}  // namespace
