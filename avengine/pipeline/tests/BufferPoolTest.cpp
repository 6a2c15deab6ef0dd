// The video buffer pool: what it stores, what it gives back and how it fails.
#include "avengine/pipeline/BufferPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "avengine/pipeline/CaptureData.h"
#include "avengine/pipeline/MediaProcess.h"
#include "avengine/pipeline/tests/BitmapRecord.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

using bitmaptest::BitmapRecord;
using bitmaptest::PatternFrame;

constexpr int kQvgaBytes = 320 * 240 * 3;
const AVIOMediaDesc kVideoRequest{3, 2, 1, 1};

class BufferPoolTest : public ::testing::Test {
 protected:
  BufferPoolTest() : format(320, 240, kQvgaBytes), pool(kQvgaBytes, nullptr, nullptr) {}
  void SetUp() override { ASSERT_EQ(pool.Init(&kVideoRequest, 0, &node, format.get(), format.get()), 0); }

  // Reads the pool; the picture as bytes, or empty when the read gave 1.
  std::vector<uint8_t> ReadPicture(const uint8_t** at = nullptr) {
    const uint8_t* data = nullptr;
    unsigned length = 0;
    const CodecMediaType* out = nullptr;
    if (pool.Read(&data, &length, &out, &node) != 0) return {};
    EXPECT_EQ(out, format.get());
    if (at != nullptr) *at = data;
    return std::vector<uint8_t>(data, data + length);
  }

  BitmapRecord format;
  CCaptureVideoDataNode node;
  CVideoBufferPool pool;
};

TEST_F(BufferPoolTest, ReadGivesACopyOfTheLastWholePicture) {
  EXPECT_EQ(pool.GetMediaKind(), 3);
  EXPECT_EQ(pool.Capacity(), kQvgaBytes);
  const std::vector<uint8_t> first = PatternFrame(kQvgaBytes, 1);
  ASSERT_EQ(pool.Write(first.data(), kQvgaBytes), 0);
  const uint8_t* at = nullptr;
  EXPECT_EQ(ReadPicture(&at), first);
  EXPECT_NE(at, first.data());
  // Nothing new: the same picture again.
  EXPECT_EQ(ReadPicture(), first);

  // One byte short: refused, the previous picture stays.
  const std::vector<uint8_t> shorter = PatternFrame(kQvgaBytes - 1, 2);
  EXPECT_EQ(pool.Write(shorter.data(), kQvgaBytes - 1), 1);
  EXPECT_EQ(ReadPicture(), first);

  // One byte long: the first 230,400 bytes are kept.
  const std::vector<uint8_t> longer = PatternFrame(kQvgaBytes + 1, 3);
  EXPECT_EQ(pool.Write(longer.data(), kQvgaBytes + 1), 0);
  EXPECT_EQ(ReadPicture(), std::vector<uint8_t>(longer.begin(), longer.end() - 1));
  EXPECT_EQ(pool.Write(nullptr, kQvgaBytes), 1);
}

TEST_F(BufferPoolTest, NeverWrittenPoolAnswersEveryReadWithOne) {
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ReadPicture().empty());
  const uint8_t* data = nullptr;
  unsigned length = 0;
  const std::vector<uint8_t> picture = PatternFrame(kQvgaBytes, 4);
  ASSERT_EQ(pool.Write(picture.data(), kQvgaBytes), 0);
  EXPECT_EQ(pool.Read(&data, &length, nullptr, nullptr), 1);  // no node
}

TEST_F(BufferPoolTest, TableAnswersAndFailedInit) {
  EXPECT_EQ(pool.Push(), 1);
  EXPECT_EQ(pool.Reserved(), 0);
  node.nodeId = 4;
  EXPECT_TRUE(pool.IsSourceNode(4));
  EXPECT_FALSE(pool.IsSourceNode(0));
  EXPECT_EQ(pool.GetNode(), &node);
  EXPECT_TRUE(pool.IsOwnedBy(nullptr));

  const size_t before = MediaProcessCount();
  CVideoBufferPool fresh(kQvgaBytes, nullptr, nullptr);
  EXPECT_EQ(fresh.GetMediaKind(), 13);
  EXPECT_EQ(fresh.Init(&kVideoRequest, 0, nullptr, format.get(), format.get()), 1);
  // Formats the convert effect cannot take: no process, Init gives 1.
  BitmapRecord empty(0, 0, 0);
  EXPECT_EQ(fresh.Init(&kVideoRequest, 0, &node, empty.get(), format.get()), 1);
  EXPECT_EQ(MediaProcessCount(), before);
  const std::vector<uint8_t> picture = PatternFrame(kQvgaBytes, 5);
  ASSERT_EQ(fresh.Write(picture.data(), kQvgaBytes), 0);
  const uint8_t* data = nullptr;
  unsigned length = 0;
  EXPECT_EQ(fresh.Read(&data, &length, nullptr, &node), 1);
}

// A writer storing pictures as fast as it can never shows a reader half of
// one picture and half of the next.
TEST_F(BufferPoolTest, ReaderNeverSeesATornPicture) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::vector<uint8_t> picture(kQvgaBytes);
    for (uint8_t value = 0; !stop; ++value) {
      std::memset(picture.data(), value, picture.size());
      pool.Write(picture.data(), kQvgaBytes);
    }
  });
  // Ends the writer however the checks below leave.
  struct Joiner {
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Joiner() {
      stop = true;
      thread.join();
    }
  } joiner{stop, writer};
  ASSERT_TRUE(testing_support::WaitFor([&] { return !ReadPicture().empty(); }));
  int whole = 0;
  for (int i = 0; i < 200; ++i) {
    const std::vector<uint8_t> got = ReadPicture();
    ASSERT_FALSE(got.empty());
    ASSERT_EQ(got.size(), static_cast<size_t>(kQvgaBytes));
    const uint8_t first = got[0];
    ASSERT_EQ(std::count(got.begin(), got.end(), first), kQvgaBytes) << i;
    ++whole;
  }
  EXPECT_EQ(whole, 200);
}

}  // namespace
}  // namespace mevo
