/*
 * Checks how a media process is set up from a media request and an effect request, and how frames
 * then pass through it. With effect 1 the process has no effect object and returns the input
 * itself; with the others it forwards to an effect made for the media kind. CreateMediaProcess
 * also enters the process in a registry shared by all tests. Whoever created it must take it off
 * the registry and then delete it, and the fixture compares the registry's count before and after
 * each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "avengine/pipeline/FactoryManager.h"
#include "avengine/pipeline/MediaProcess.h"
#include "avengine/pipeline/tests/BitmapRecord.h"

namespace mevo {
namespace {

using bitmaptest::BitmapRecord;
using bitmaptest::PatternFrame;

const AVIOMediaDesc kVideo{3, 2, 1, 1};
// In an effect request the first number is the effect id, not a media kind; the kind comes from
// the media request.
const AVIOMediaDesc kPassThrough{1, 0, 0, 0};
const AVIOMediaDesc kConvert{2, 0, 0, 0};
const AVIOMediaDesc kPictureEffect{3, 0, 0, 0};
const AVIOMediaDesc kNoSuchEffect{4, 0, 0, 0};

// Does nothing, because the tests only compare its address.
int Output(void*, int, CMediaProcess*, uint8_t, int) { return 0; }

class MediaProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { baseline = MediaProcessCount(); }
  // Fails any test that leaves a process registered. The count is compared with the one at the
  // start, so processes from elsewhere do not matter.
  void TearDown() override { EXPECT_EQ(MediaProcessCount(), baseline); }

  // Takes a process off the registry and deletes it, as its owner does.
  static void Drop(CMediaProcess* process) {
    EXPECT_EQ(RemoveMediaProcess(process), 0);
    delete process;
  }

  size_t baseline = 0;
  // 320 x 240 at three bytes per pixel is 230400 bytes.
  BitmapRecord format{320, 240, 230400};
  int owner = 0;
};

TEST_F(MediaProcessTest, PassThroughHandsBackTheInput) {
  CMediaProcess* process =
      CreateMediaProcess(format.get(), format.get(), &kVideo, &kPassThrough, &Output, &owner, -1);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(MediaProcessCount(), baseline + 1);
  EXPECT_EQ(process->Effect(), nullptr);
  EXPECT_EQ(process->MediaKind(), 3);
  EXPECT_EQ(process->EffectId(), 1);
  EXPECT_EQ(process->GetUserData(), &owner);
  EXPECT_EQ(process->Output(), &Output);

  // Far shorter than the 230400 bytes of the format: passing through does not check the length.
  const std::vector<uint8_t> frame = PatternFrame(1000, 4);
  const uint8_t* out = nullptr;
  unsigned outLength = 0;
  ASSERT_EQ(process->Transform(frame.data(), 1000, &out, &outLength, 0), 0);
  EXPECT_EQ(out, frame.data());
  EXPECT_EQ(outLength, 1000u);

  // Without an effect the forwarding operations have nothing to reach.
  uint8_t picture[3] = {};
  // Transform deals with a missing effect itself, while Process is a plain forward and returns 1
  // without one.
  EXPECT_EQ(process->Process(frame.data(), 1000, &out, &outLength, 0), 1);
  EXPECT_EQ(process->ReleaseOutput(0), 1);
  EXPECT_EQ(process->Overlay(picture, picture), 1);
  EXPECT_EQ(process->SetOverlay(0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(process->SetFormats(format.get(), format.get(), -1), 1);
  EXPECT_EQ(process->ReservedA(1, 2), 0);
  EXPECT_EQ(process->ReservedB(1), 0);
  EXPECT_EQ(process->ReservedC(), 0);

  Drop(process);
}

TEST_F(MediaProcessTest, ConvertCopiesIntoTheEffectsBuffer) {
  CMediaProcess* process = CreateMediaProcess(format.get(), format.get(), &kVideo, &kConvert, nullptr, &owner, -1);
  ASSERT_NE(process, nullptr);
  ASSERT_NE(process->Effect(), nullptr);
  EXPECT_STREQ(process->Effect()->GetName(), "CVideoConvertEffect");

  const std::vector<uint8_t> frame = PatternFrame(230400, 8);
  const uint8_t* out = nullptr;
  unsigned outLength = 0;
  ASSERT_EQ(process->Transform(frame.data(), 230400, &out, &outLength, 0), 0);
  ASSERT_NE(out, nullptr);
  // The converter copies, so the result stays in its own buffer and the input is left alone.
  EXPECT_NE(out, frame.data());
  EXPECT_EQ(outLength, 230400u);
  EXPECT_EQ(std::memcmp(out, frame.data(), frame.size()), 0);

  // The forwarding operations reach the converter's answers.
  EXPECT_EQ(process->ReleaseOutput(0), 0);
  EXPECT_EQ(process->SetOverlay(0, 0, 0, 0, 0, 0, 0), 0);
  // This 1 comes from the effect refusing a null frame. In the pass-through test the same result
  // means that there is no effect.
  EXPECT_EQ(process->Process(nullptr, 230400, &out, &outLength, 0), 1);

  Drop(process);
}

TEST_F(MediaProcessTest, PictureEffectPassesFramesInPlace) {
  CMediaProcess* process =
      CreateMediaProcess(format.get(), format.get(), &kVideo, &kPictureEffect, nullptr, &owner, -1);
  ASSERT_NE(process, nullptr);
  ASSERT_NE(process->Effect(), nullptr);
  EXPECT_EQ(process->Effect()->GetEffectId(), 3);
  const std::vector<uint8_t> frame = PatternFrame(230400, 8);
  const uint8_t* out = nullptr;
  unsigned outLength = 0;
  ASSERT_EQ(process->Transform(frame.data(), 230400, &out, &outLength, 0), 0);
  // There is an effect here, yet the output is the input buffer, so a caller can't take an effect
  // to mean a separate copy.
  EXPECT_EQ(out, frame.data());
  Drop(process);
}

// Set-ups that fail leave no process behind.
TEST_F(MediaProcessTest, FailedSetupsMakeNothing) {
  // A media type whose sizes are fine but which has no format block, so the factory is found and
  // only the effect's own check can fail.
  BitmapRecord noBlock(320, 240, 230400);
  noBlock.get()->format = nullptr;
  // Effect 2 exists for video, as the convert test shows, but not for kind 2: an effect is looked
  // up by kind and id together.
  const AVIOMediaDesc audio{2, 1, 1, 0};
  const struct {
    const char* what;
    const CodecMediaType* in;
    const AVIOMediaDesc* media;
    const AVIOMediaDesc* effect;
  } kCases[] = {
      {"no factory for the effect id", format.get(), &kVideo, &kNoSuchEffect},
      {"no effect for the media kind", format.get(), &audio, &kConvert},
      {"the effect refuses the formats", noBlock.get(), &kVideo, &kConvert},
      {"no effect request", format.get(), &kVideo, nullptr},
      {"no media request", format.get(), nullptr, &kConvert},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CreateMediaProcess(c.in, format.get(), c.media, c.effect, nullptr, &owner, -1), nullptr);
    EXPECT_EQ(MediaProcessCount(), baseline);
  }
}

TEST_F(MediaProcessTest, RemoveTakesOnlyRegisteredProcesses) {
  CMediaProcess* a = CreateMediaProcess(format.get(), format.get(), &kVideo, &kPassThrough, nullptr, &owner, -1);
  CMediaProcess* b = CreateMediaProcess(format.get(), format.get(), &kVideo, &kConvert, nullptr, &owner, -1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(MediaProcessCount(), baseline + 2);

  EXPECT_EQ(RemoveMediaProcess(a), 0);
  // The second call finds nothing and returns 1. Removing does not delete, so the process is still
  // there for the delete further down.
  EXPECT_EQ(RemoveMediaProcess(a), 1);
  EXPECT_EQ(RemoveMediaProcess(nullptr), 1);
  EXPECT_EQ(MediaProcessCount(), baseline + 1);
  delete a;

  // A process never registered is not taken for one.
  CMediaProcess loose(nullptr, nullptr);
  EXPECT_EQ(RemoveMediaProcess(&loose), 1);
  Drop(b);
}

// Setting up again keeps the effect already made.
TEST_F(MediaProcessTest, SecondSetupKeepsTheEffect) {
  CMediaProcess process(nullptr, &owner);
  // Before Setup the kind is 13, and the effect id is 1, the same as for passing through.
  EXPECT_EQ(process.MediaKind(), 13);
  EXPECT_EQ(process.EffectId(), 1);
  ASSERT_EQ(process.Setup(&kVideo, &kConvert, format.get(), format.get(), -1), 0);
  IMediaEffectBase* effect = process.Effect();
  ASSERT_NE(effect, nullptr);
  // Making a new effect here would leave callers who hold the first pointer with a stale one.
  ASSERT_EQ(process.Setup(&kVideo, &kConvert, format.get(), format.get(), -1), 0);
  EXPECT_EQ(process.Effect(), effect);
}

}  // namespace
}  // namespace mevo
