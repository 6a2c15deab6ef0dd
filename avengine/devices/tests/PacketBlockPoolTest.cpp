#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "avengine/devices/PacketBlockPool.h"

namespace mevo {
namespace {

TEST(PacketBlockPool, LastReturnedIsTakenFirst) {
  PacketBlockPool pool;
  uint8_t* a = pool.Take();
  uint8_t* b = pool.Take();
  ASSERT_NE(a, b);
  pool.Give(a);
  pool.Give(b);
  EXPECT_EQ(pool.Take(), b);
  EXPECT_EQ(pool.Take(), a);
}

// More packets waiting than blocks made up front: new blocks are made, kept
// and reused; the pool frees them all.
TEST(PacketBlockPool, ExtraBlocksAreKept) {
  PacketBlockPool pool;
  std::vector<uint8_t*> taken;
  for (int i = 0; i < 13; ++i) {
    taken.push_back(pool.Take());
    std::memset(taken.back(), i, PacketBlockPool::kBlockSize);  // each block is whole
  }
  EXPECT_EQ(std::set<uint8_t*>(taken.begin(), taken.end()).size(), 13u);
  EXPECT_EQ(pool.ExtraCount(), 3u);
  EXPECT_EQ(pool.FreeCount(), 0u);
  for (uint8_t* block : taken) pool.Give(block);
  EXPECT_EQ(pool.FreeCount(), 13u);
  for (int i = 0; i < 13; ++i) pool.Take();
  EXPECT_EQ(pool.ExtraCount(), 3u) << "no new block while returned ones are free";
}

}  // namespace
}  // namespace mevo
