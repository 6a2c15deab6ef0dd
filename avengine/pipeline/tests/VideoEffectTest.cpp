/*
 * Checks the two video effects, one that converts pictures and one that keeps a list of effect
 * entries, both made through the factory manager or directly. An effect takes its input and output
 * formats through SetFormats and then handles frames through Process, which returns 0 on success
 * and 1 on refusal. The converter answers with a buffer of its own; the list effect, while its
 * list is empty, hands back the caller's pointer. Refused calls must leave outputs and earlier
 * settings as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "avengine/pipeline/FactoryManager.h"
#include "avengine/pipeline/VideoConvertEffect.h"
#include "avengine/pipeline/VideoEffect.h"
#include "avengine/pipeline/tests/BitmapRecord.h"

namespace mevo {
namespace {

using bitmaptest::BitmapRecord;
using bitmaptest::PatternFrame;

// Effects are given back through Release and not through delete, so the smart pointer needs its
// own deleter.
struct ReleaseEffect {
  void operator()(IMediaEffectBase* e) const { e->Release(); }
};
using EffectPtr = std::unique_ptr<IMediaEffectBase, ReleaseEffect>;

// The manager finds each effect through key 3, 9, 1 and its effect id.
TEST(VideoEffectFactoryTest, ManagerFindsBothEffectsByKeyAndId) {
  CAVIOFactoryManager* manager = CAVIOFactoryManager::Instance();
  const struct {
    int effectId;
    const char* name;
  } kEffects[] = {{2, "CVideoConvertEffect"}, {3, "CVideoEffect"}};
  for (const auto& want : kEffects) {
    SCOPED_TRACE(want.name);
    // The caller owns what CreateEffect returns; the pointer releases it even when an assertion
    // leaves the loop early.
    EffectPtr effect(manager->CreateEffect(3, want.effectId));
    ASSERT_NE(effect, nullptr);
    EXPECT_STREQ(effect->GetName(), want.name);
    EXPECT_EQ(effect->GetEffectId(), want.effectId);
  }
  // Another id or another media kind's key finds nothing.
  EXPECT_EQ(manager->CreateEffect(3, 1), nullptr);
  EXPECT_EQ(manager->CreateEffect(3, 4), nullptr);
  EXPECT_EQ(manager->CreateEffect(2, 2), nullptr);
}

// The operations the engine never calls answer as each kind supports them.
TEST(VideoEffectTest, UnusedOperationsAnswerByKind) {
  // The two kinds differ here: the converter accepts overlay calls but has no effect list, while
  // the other refuses overlays. Results are 0 for accepted and 1 for refused.
  uint8_t picture[12] = {};
  const uint8_t overlay[12] = {};
  const int param = 5;
  int got = 0;
  CVideoConvertEffect convert;
  CVideoEffect effect;
  EXPECT_EQ(convert.Reserved(7), 0);
  EXPECT_EQ(effect.Reserved(7), 0);
  EXPECT_EQ(convert.SetOverlay(1, 2, 3, 4, 5, 6, 7), 0);
  EXPECT_EQ(effect.SetOverlay(1, 2, 3, 4, 5, 6, 7), 1);
  EXPECT_EQ(convert.Overlay(picture, overlay), 0);
  // Even an accepted operation checks its picture pointer.
  EXPECT_EQ(convert.Overlay(nullptr, overlay), 1);
  EXPECT_EQ(effect.Overlay(picture, overlay), 1);
  EXPECT_EQ(convert.AddEffect(1, &param), 1);
  EXPECT_EQ(convert.RemoveEffect(-1), 1);
  EXPECT_EQ(convert.GetEffectParam(1, &got), 1);
}

TEST(VideoEffectTest, EffectListEntries) {
  CVideoEffect effect;
  // Starts at a value no entry holds, so a stored parameter cannot be mistaken for an untouched
  // variable.
  int got = -1;
  EXPECT_EQ(effect.GetEffectParam(4, &got), 1);
  const int seven = 7;
  const int nine = 9;
  EXPECT_EQ(effect.AddEffect(4, &seven), 0);
  EXPECT_EQ(effect.AddEffect(6, &nine), 0);
  // An entry may come without a parameter. It still exists and reads back as 0, unlike a missing
  // entry, whose lookup returns 1.
  EXPECT_EQ(effect.AddEffect(8, nullptr), 0);
  EXPECT_EQ(effect.GetEffectParam(4, &got), 0);
  EXPECT_EQ(got, 7);
  EXPECT_EQ(effect.GetEffectParam(8, &got), 0);
  EXPECT_EQ(got, 0);
  // Removes the one entry with this id; 6 and 8 have to stay, as the lookups show.
  EXPECT_EQ(effect.RemoveEffect(4), 0);
  EXPECT_EQ(effect.GetEffectParam(4, &got), 1);
  EXPECT_EQ(effect.GetEffectParam(6, &got), 0);
  EXPECT_EQ(got, 9);
  // The id -1 stands for the whole list, so 6 and 8 both go.
  EXPECT_EQ(effect.RemoveEffect(-1), 0);
  EXPECT_EQ(effect.GetEffectParam(6, &got), 1);
  EXPECT_EQ(effect.GetEffectParam(8, &got), 1);
}

TEST(VideoEffectTest, EmptyListHandsThePictureBackInPlace) {
  BitmapRecord format(320, 240, 230400);
  CVideoEffect effect;
  ASSERT_EQ(effect.SetFormats(format.get(), format.get(), -1), 0);
  EXPECT_EQ(effect.WorkBufferBytes(), 230400u);

  const std::vector<uint8_t> frame = PatternFrame(230400, 11);
  const std::vector<uint8_t> before = frame;
  const uint8_t* out = nullptr;
  // A marker value: with an empty list Process sets the out pointer but leaves the byte count
  // alone, so a caller has to go on using its own input size.
  unsigned outBytes = 12345;
  ASSERT_EQ(effect.Process(frame.data(), static_cast<int>(frame.size()), &out, &outBytes, 0), 0);
  EXPECT_EQ(out, frame.data());
  EXPECT_EQ(outBytes, 12345u);
  EXPECT_EQ(frame, before);

  // Missing frame, no bytes or no out pointer.
  out = nullptr;
  EXPECT_EQ(effect.Process(nullptr, 230400, &out, &outBytes, 0), 1);
  EXPECT_EQ(effect.Process(frame.data(), 0, &out, &outBytes, 0), 1);
  EXPECT_EQ(effect.Process(frame.data(), 230400, nullptr, &outBytes, 0), 1);
  EXPECT_EQ(out, nullptr);
}

// The size comes from the output record, not the input: 160 x 120 x 3 = 57600, although the input
// picture has 230400 bytes.
TEST(VideoEffectTest, WorkBuffersFollowTheOutputPicture) {
  BitmapRecord in(320, 240, 230400);
  BitmapRecord out(160, 120, 57600);
  // An uncompressed header may leave its image size at 0.
  BitmapRecord unsized(161, 120, 0);
  CVideoEffect effect;
  ASSERT_EQ(effect.SetFormats(in.get(), out.get(), 0), 0);
  EXPECT_EQ(effect.WorkBufferBytes(), 57600u);
  ASSERT_EQ(effect.SetFormats(in.get(), unsized.get(), 0), 0);
  // Rows are padded to a multiple of four bytes: 161 * 3 = 483 becomes 484, and 484 * 120 = 58080.
  // Without padding it would be 57960.
  EXPECT_EQ(effect.WorkBufferBytes(), 58080u);
}

TEST(VideoEffectTest, ConvertCopiesEqualFormatsIntoItsOwnBuffer) {
  BitmapRecord format(320, 240, 230400);
  CVideoConvertEffect effect;
  ASSERT_EQ(effect.SetFormats(format.get(), format.get(), -1), 0);
  const std::vector<uint8_t> frame = PatternFrame(230400, 21);
  const uint8_t* out = nullptr;
  unsigned outBytes = 0;
  ASSERT_EQ(effect.Process(frame.data(), static_cast<int>(frame.size()), &out, &outBytes, 0), 0);
  // Equal formats are no shortcut for the converter: it copies, so the result does not alias the
  // caller's frame.
  EXPECT_NE(out, frame.data());
  EXPECT_EQ(outBytes, 230400u);
  EXPECT_EQ(std::memcmp(out, frame.data(), frame.size()), 0);

  // Cleared again to show that a refused call writes neither the pointer nor the count.
  out = nullptr;
  outBytes = 0;
  EXPECT_EQ(effect.Process(nullptr, 230400, &out, &outBytes, 0), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(outBytes, 0u);
  EXPECT_EQ(effect.Process(frame.data(), 230400, nullptr, &outBytes, 0), 1);
}

// Records without a usable bitmap block are refused by both kinds, and a
// refused call leaves a configured effect as it was.
TEST(VideoEffectTest, SetFormatsRefusesRecordsWithoutABlock) {
  BitmapRecord good(160, 120, 57600);
  BitmapRecord noBlock(160, 120, 57600);
  noBlock.get()->format = nullptr;
  BitmapRecord shortBlock(160, 120, 57600);
  // One byte less than the 40 of a BITMAPINFOHEADER, so the block cannot hold a whole header.
  shortBlock.get()->formatSize = 39;
  BitmapRecord zeroWide(0, 120, 0);

  CVideoConvertEffect convert;
  CVideoEffect effect;
  ASSERT_EQ(convert.SetFormats(good.get(), good.get(), -1), 0);
  ASSERT_EQ(effect.SetFormats(good.get(), good.get(), -1), 0);
  // Each bad record is tried as input and as output, with a good one on the other side, so both
  // arguments have to be checked.
  const CodecMediaType* const kBad[] = {nullptr, noBlock.get(), shortBlock.get()};
  for (const CodecMediaType* bad : kBad) {
    EXPECT_EQ(convert.SetFormats(bad, good.get(), -1), 1);
    EXPECT_EQ(convert.SetFormats(good.get(), bad, -1), 1);
    EXPECT_EQ(effect.SetFormats(bad, good.get(), -1), 1);
    EXPECT_EQ(effect.SetFormats(good.get(), bad, -1), 1);
  }
  EXPECT_EQ(convert.SetFormats(zeroWide.get(), good.get(), -1), 1);
  // Still the 160 x 120 x 3 of the good record: the refusals did not resize the work buffer.
  EXPECT_EQ(effect.WorkBufferBytes(), 57600u);

  const std::vector<uint8_t> frame = PatternFrame(57600, 2);
  const uint8_t* out = nullptr;
  unsigned outBytes = 0;
  // The same proof for the converter, by use: after seven refused calls it still copies a frame as
  // first configured.
  ASSERT_EQ(convert.Process(frame.data(), 57600, &out, &outBytes, 0), 0);
  EXPECT_EQ(std::memcmp(out, frame.data(), frame.size()), 0);
}

// Process needs an accepted SetFormats first; without one it returns 1 and leaves the out pointer
// null.
TEST(VideoEffectTest, ConvertBeforeFormatsGivesOne) {
  CVideoConvertEffect effect;
  const std::vector<uint8_t> frame = PatternFrame(57600, 2);
  const uint8_t* out = nullptr;
  unsigned outBytes = 0;
  EXPECT_EQ(effect.Process(frame.data(), 57600, &out, &outBytes, 0), 1);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace mevo
