/*
 * Checks the memory layout of pooled and dynamic blocks, and that a freed pooled block is handed
 * out again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "avengine/session/CacheMem.h"

namespace {

template <class T>
void CheckPooled(int bytes) {
  T* block = new T;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetSize(), bytes);
  const char* self = reinterpret_cast<const char*>(block);
  const char* header = reinterpret_cast<const char*>(block->GetHeader());
  // The header holds its own distance in bytes from the start of the object, and the data follows
  // directly after those four bytes.
  EXPECT_EQ(*block->GetHeader(), header - self);
  EXPECT_EQ(reinterpret_cast<const char*>(block->GetData()), header + sizeof(int32_t));
  // Writing the first and the last byte shows that the whole stated size is usable.
  block->GetData()[0] = 1;
  block->GetData()[bytes - 1] = 2;
  mevo::CCacheMemBase* base = block;
  // Deleting through the base pointer must still reach the pool of the concrete type; the next new
  // then has to return the same address.
  delete base;  // back to its pool
  T* again = new T;
  EXPECT_EQ(again, block) << "the block went back to its pool";
  delete again;
}

TEST(CacheMem, PooledBlocks) {
  CheckPooled<mevo::CVideoPlayMem320>(230400);
  CheckPooled<mevo::CVideoPlayMem160>(57600);
  CheckPooled<mevo::CAudioPlayMemILBC>(960);
}

TEST(CacheMem, DynamicBlocks) {
  // Zero and negative sizes both give an empty block with null pointers.
  for (int size : {0, -3}) {
    mevo::CDynamnicMem empty(size);
    EXPECT_EQ(empty.GetSize(), 0);
    EXPECT_EQ(empty.GetHeader(), nullptr);
    EXPECT_EQ(empty.GetData(), nullptr);
  }
  auto* mem = new mevo::CDynamnicMem(1000);
  EXPECT_EQ(mem->GetSize(), 1000);
  // A new dynamic block must come zero-filled over its whole length.
  const unsigned char zeros[1000] = {};
  EXPECT_EQ(std::memcmp(mem->GetData(), zeros, sizeof zeros), 0);
  EXPECT_EQ(*mem->GetHeader(), static_cast<int32_t>(reinterpret_cast<intptr_t>(mem->GetHeader()) -
                                                    reinterpret_cast<intptr_t>(mem)));
  EXPECT_EQ(mem->GetData(), reinterpret_cast<unsigned char*>(mem->GetHeader()) + 4);
  mem->GetData()[999] = 7;
  delete mem;
}

}  // namespace
