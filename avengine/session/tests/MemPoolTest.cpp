/*
 * Checks how the pool groups its blocks into chunks, which chunk serves the next allocation, when
 * empty chunks are given back, and that one pool can serve several threads. The circular list node
 * is tested by itself at the end. The chunk tests use tiny pools, so a handful of allocations
 * crosses a chunk border; they tell chunks apart by address and count the freed ones by what Trim
 * returns.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "avengine/session/ListNode.h"
#include "avengine/session/MemPool.h"

namespace {

// Steps back from a chunk's first block over one slot header and the chunk header to the chunk's
// start, then tests the other address against the ChunkSize bytes from there. The result holds
// only if first is the chunk's first slot.
bool InChunkOf(const void* first, const void* block, const mevo::CMemPool& pool) {
  const char* start = static_cast<const char*>(first) - mevo::CMemPool::kSlotHeader - mevo::CMemPool::kChunkHeader;
  const char* b = static_cast<const char*>(block);
  return b >= start && b < start + pool.ChunkSize();
}

TEST(CMemPool, NinthBlockStartsASecondChunkAndTrimFreesBothWhenEmpty) {
  mevo::CMemPool pool(100, 8);
  std::vector<void*> blocks;
  for (int i = 0; i < 9; ++i) {
    void* b = pool.Alloc();
    ASSERT_NE(b, nullptr);
    // Each block is filled to its last byte with its own index, so overlapping blocks would show a
    // wrong value in byte 99 below.
    std::memset(b, i, 100);
    blocks.push_back(b);
  }
  for (int i = 1; i < 8; ++i) EXPECT_TRUE(InChunkOf(blocks[0], blocks[i], pool)) << i;
  EXPECT_FALSE(InChunkOf(blocks[0], blocks[8], pool));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(static_cast<unsigned char*>(blocks[i])[99], i);

  for (void* b : blocks) pool.Free(b);
  EXPECT_EQ(pool.Trim(), 2);
  EXPECT_EQ(pool.Trim(), 0);
  // And it grows again.
  void* again = pool.Alloc();
  EXPECT_NE(again, nullptr);
  pool.Free(again);
}

TEST(CMemPool, BlockOfAFullChunkIsTheNextOneHandedOut) {
  mevo::CMemPool pool(32, 8);
  std::vector<void*> blocks;
  for (int i = 0; i < 8; ++i) blocks.push_back(pool.Alloc());
  pool.Free(blocks[3]);
  EXPECT_EQ(pool.Alloc(), blocks[3]);
  // With a second chunk in use, a block freed in the full first one still
  // comes back first.
  void* ninth = pool.Alloc();
  EXPECT_FALSE(InChunkOf(blocks[0], ninth, pool));
  pool.Free(blocks[5]);
  EXPECT_EQ(pool.Alloc(), blocks[5]);
  pool.Free(nullptr);  // ignored
  EXPECT_EQ(pool.Trim(), 0) << "no chunk is empty";
}

TEST(CMemPool, EmptyChunksAreTrimmedOnlyFromTheTail) {
  mevo::CMemPool pool(16, 2);
  // With two slots per chunk the five blocks span three chunks: a1 and a2, b1 and b2, c1 alone.
  void* a1 = pool.Alloc();
  void* a2 = pool.Alloc();
  void* b1 = pool.Alloc();
  void* b2 = pool.Alloc();
  void* c1 = pool.Alloc();
  pool.Free(b1);
  pool.Free(b2);  // the middle chunk empties and moves to the tail
  EXPECT_EQ(pool.Trim(), 1);
  pool.Free(a1);
  pool.Free(a2);
  pool.Free(c1);
  EXPECT_EQ(pool.Trim(), 2);
}

TEST(CMemPool, FourThreadsShareTheAudioPool) {
  constexpr int kPerThread = 100000;
  constexpr size_t kBytes = 960;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      mevo::CMemPool& pool = mevo::AudioPool();
      std::vector<void*> held;
      for (int i = 0; i < kPerThread; ++i) {
        void* b = pool.Alloc();
        if (!b) {
          ++failures;
          continue;
        }
        std::memset(b, t + 1, kBytes);
        held.push_back(b);
        // 100000 blocks make 6250 full batches of 16, so the last-round condition matters only
        // when an earlier allocation failed and the batches are out of step.
        if (held.size() == 16 || i + 1 == kPerThread) {
          for (void* h : held) {
            // A block handed to two threads at once would show another mark.
            const auto* p = static_cast<const unsigned char*>(h);
            if (p[0] != t + 1 || p[kBytes - 1] != t + 1) ++failures;
            pool.Free(h);
          }
          held.clear();
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  mevo::AudioPool().Trim();
}

TEST(CMemPool, EnginePoolsHoldTheirBlocks) {
  EXPECT_GE(mevo::LargeVideoPool().BlockSize(), 320u * 240 * 3);
  EXPECT_GE(mevo::SmallVideoPool().BlockSize(), 160u * 120 * 3);
  EXPECT_GE(mevo::AudioPool().BlockSize(), 960u);
  EXPECT_GE(mevo::P2PPacketPool().BlockSize(), 1560u);
  EXPECT_LT(mevo::P2PPacketPool().BlockSize(), 1560u + alignof(std::max_align_t));
  EXPECT_EQ(mevo::P2PPacketPool().ChunkSize(),
            (mevo::P2PPacketPool().BlockSize() + mevo::CMemPool::kSlotHeader) * 128 + mevo::CMemPool::kChunkHeader);
  // Every block is aligned for any object.
  mevo::CMemPool odd(100, 8);
  // Nine blocks reach into a second chunk, so the start of a new chunk is checked as well.
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(odd.Alloc()) % alignof(std::max_align_t), 0u);
  }
}

TEST(ListNode, InsertUnlinkTakeFirst) {
  mevo::ListNode head, a, b, c;
  // An empty list is a head linked to itself, so the head comes back instead of null.
  EXPECT_EQ(mevo::ListNode::TakeFirst(&head), &head);
  a.InsertBefore(&head);  // before the head: at the tail
  b.InsertBefore(&head);
  c.InsertBefore(&b);
  // head, a, c, b
  EXPECT_EQ(head.next, &a);
  EXPECT_EQ(a.next, &c);
  EXPECT_EQ(c.next, &b);
  EXPECT_EQ(b.next, &head);
  EXPECT_EQ(head.prev, &b);
  EXPECT_EQ(c.Unlink(), &b);
  EXPECT_EQ(c.next, &c);
  EXPECT_EQ(c.prev, &c);
  EXPECT_EQ(c.Unlink(), &c);  // alone already
  EXPECT_EQ(mevo::ListNode::TakeFirst(&head), &a);
  EXPECT_EQ(mevo::ListNode::TakeFirst(&head), &b);
  EXPECT_TRUE(head.Empty());
}

}  // namespace
