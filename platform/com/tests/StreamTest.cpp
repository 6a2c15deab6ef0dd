/*
 * Checks the memory stream over a global block: who frees the block, how reads, writes, seeks and
 * size changes move the position and the end, and which arguments are refused. Ownership is
 * observed from outside, by asking GlobalSize and GlobalFree about the handle after the stream has
 * gone. A last test puts a stream into a variant to count the reference that clearing gives back.
 */
#include "platform/com/Stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Rewinds, then reads at most 64 bytes in one call and cuts the string to the count returned. It
// leaves the position after the last byte read, which later checks rely on; longer contents would
// come back cut short.
std::string ReadAll(IStream* s) {
  EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  std::string out(64, '\0');
  ULONG got = 0;
  EXPECT_EQ(s->Read(out.data(), static_cast<ULONG>(out.size()), &got), S_OK);
  out.resize(got);
  return out;
}

TEST(MemoryStream, OverAnExistingBlockReadsItsBytesAndFreesItWhenAsked) {
  HGLOBAL block = GlobalAlloc(GHND, 5);
  std::memcpy(GlobalLock(block), "hello", 5);
  GlobalUnlock(block);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &s), S_OK);
  uint64_t size = 0;
  EXPECT_EQ(s->GetSize(&size), S_OK);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(ReadAll(s), "hello");
  HGLOBAL under = nullptr;
  EXPECT_EQ(GetHGlobalFromStream(s, &under), S_OK);
  EXPECT_EQ(under, block);
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(GlobalSize(block), 0u);  // freed with the stream: the handle is unknown now
  // GlobalFree hands back a handle it does not know, so getting the block back means it was
  // already freed.
  EXPECT_EQ(GlobalFree(block), block);
}

TEST(MemoryStream, WithoutDeleteOnReleaseTheBlockOutlivesTheStream) {
  HGLOBAL block = GlobalAlloc(GHND, 3);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &s), S_OK);
  s->Release();
  EXPECT_EQ(GlobalSize(block), 3u);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(MemoryStream, WritesGrowSeeksMoveAndShrinkingCutsTheEnd) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULONG n = 0;
  EXPECT_EQ(s->Write("abcdef", 6, &n), S_OK);
  EXPECT_EQ(n, 6u);
  uint64_t pos = 0;
  EXPECT_EQ(s->Seek(-2, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos, 4u);
  // Overwrites from position 4 in a stream of 6 bytes: "ef" is replaced and the end moves to 7.
  EXPECT_EQ(s->Write("XYZ", 3, nullptr), S_OK);
  EXPECT_EQ(ReadAll(s), "abcdXYZ");
  EXPECT_EQ(s->SetSize(2), S_OK);
  EXPECT_EQ(ReadAll(s), "ab");
  EXPECT_EQ(s->SetSize(4), S_OK);
  EXPECT_EQ(ReadAll(s), std::string("ab\0\0", 4));
  // Before the start and an unknown origin are refused; the position stays.
  EXPECT_EQ(s->Seek(-1, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Seek(0, 7, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
  // The 4 is where ReadAll stopped after its four bytes; the two refused seeks did not move it.
  EXPECT_EQ(pos, 4u);
  // Reading at the end gives nothing and succeeds.
  char c;
  EXPECT_EQ(s->Read(&c, 1, &n), S_OK);
  EXPECT_EQ(n, 0u);
  void* other = nullptr;
  EXPECT_EQ(s->QueryInterface(IID_IPropertyBag, &other), E_NOINTERFACE);
  s->Release();
}

TEST(MemoryStream, BadArgumentsAreRefused) {
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
  int notABlock = 0;
  // Starts as a non-null dummy so that the null check below can only pass if the failing call
  // cleared it.
  IStream* s = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(CreateStreamOnHGlobal(&notABlock, TRUE, &s), E_INVALIDARG);
  EXPECT_EQ(s, nullptr);
}

// A variant holding an interface gives its reference back when cleared.
TEST(Variant, ClearReleasesAnInterface) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  // The second reference is the one the variant takes over: the count goes 2, then 1 on clearing,
  // then 0 on the final Release.
  s->AddRef();
  VARIANT v;
  v.vt = VT_UNKNOWN;
  v.punkVal = s;
  VariantClear(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(v.punkVal, nullptr);
  EXPECT_EQ(s->Release(), 0u);
}

}  // namespace
