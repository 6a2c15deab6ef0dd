#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "avengine/devices/CodecBase.h"
#include "avengine/pipeline/FactoryManager.h"
#include "avengine/session/PipelineSeam.h"

namespace mevo {
namespace {

// The built-in modules in the order they must be registered, with what each
// record must hold.
struct Row {
  const char* name;
  const char* className;
  uint8_t key[3];
  uint8_t revision;
  char kind;  // c codec, p pack buffer, r header, d device, e effect
  int selector;
  std::vector<uint8_t> extraBytes;  // codec descriptors
  const char* extraText;            // the convert effect's display name
};

const Row kRows[] = {
    {"Codec ILBC", "CCodecILBCFactory", {12, 3, 1}, 1, 'c', 1, {2, 1, 1, 30}, nullptr},
    {"ILBC Packbuffer", "CPackBufferILBCFactory", {6, 5, 1}, 1, 'p', 1, {}, nullptr},
    {"ILBC rtp", "CRtpILBCFactory", {5, 4, 1}, 1, 'r', 1, {}, nullptr},
    {"Codec Xvid", "CCodecXvidFactory", {12, 3, 1}, 1, 'c', 2, {3, 2, 1, 0}, nullptr},
    {"Xvid Packbuffer", "CPackBufferXvidFactory", {6, 5, 1}, 1, 'p', 2, {}, nullptr},
    {"Xvid Rtp", "CRtpXvidFactory", {5, 4, 1}, 1, 'r', 2, {}, nullptr},
    {"Wave Capture", "CWaveCaptureFactory", {2, 1, 2}, 2, 'd', 0, {}, nullptr},
    {"Wave Poll Play", "CWavePollPlayFactory", {2, 2, 3}, 2, 'd', 0, {}, nullptr},
    {"video Capture", "CVideoCaptureDxFactory", {3, 1, 2}, 2, 'd', 0, {}, nullptr},
    {"Video Play", "CVideoPlayFactory", {3, 2, 1}, 1, 'd', 0, {}, nullptr},
    {"", "CVideoConvertEffectFactory", {3, 9, 1}, 1, 'e', 2, {}, "Video Convert"},
    {"CVideoEffectFactory", "CVideoEffectFactory", {3, 9, 1}, 1, 'e', 3, {}, nullptr},
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

int SelectorOf(const Row& row, IFactoryBase* factory) {
  switch (row.kind) {
    case 'c':
      if (auto* f = dynamic_cast<ICodecFactoryBase*>(factory)) return f->GetCodecId();
      break;
    case 'p':
      if (auto* f = dynamic_cast<IPackBufferFactoryBase*>(factory)) return f->GetCodecId();
      break;
    case 'r':
      if (auto* f = dynamic_cast<IRtpFactoryBase*>(factory)) return f->GetCodecId();
      break;
    case 'e':
      if (auto* f = dynamic_cast<IMediaEffectFactoryBase*>(factory)) return f->GetEffectId();
      break;
  }
  return -1;
}

class BuiltInModulesTest : public ::testing::Test {
 protected:
  void SetUp() override { CAVIOFactoryManager::RestoreLoadStateForTest(); }
  void TearDown() override { CAVIOFactoryManager::RestoreLoadStateForTest(); }
};

// Every row is registered, in the table's order, with id = row number and
// the table's contents: a dropped or reordered factory fails here.
TEST_F(BuiltInModulesTest, RecordsFollowTheTableRowByRow) {
  const auto& modules = CAVIOFactoryManager::Instance()->Table().Modules();
  ASSERT_EQ(modules.size(), kRowCount);
  size_t row = 0;
  for (const auto& [id, module] : modules) {
    ASSERT_LT(row, kRowCount);
    const Row& r = kRows[row];
    SCOPED_TRACE(r.className);
    EXPECT_EQ(id, static_cast<int>(row));
    ++row;
    EXPECT_EQ(module->name, std::string(r.name));
    EXPECT_EQ(std::memcmp(module->key, r.key, 3), 0);
    EXPECT_EQ(module->revision, r.revision);
    ASSERT_NE(module->factory, nullptr);
    EXPECT_STREQ(module->factory->GetName(), r.className);
    if (r.kind != 'd') {
      EXPECT_EQ(SelectorOf(r, module->factory), r.selector);
    }
    if (!r.extraBytes.empty()) {
      ASSERT_NE(module->extra, nullptr);
      EXPECT_EQ(std::memcmp(module->extra, r.extraBytes.data(), r.extraBytes.size()), 0);
    } else if (r.extraText) {
      ASSERT_NE(module->extra, nullptr);
      EXPECT_STREQ(static_cast<const char*>(module->extra), r.extraText);
    } else {
      EXPECT_EQ(module->extra, nullptr);
    }
  }
  EXPECT_EQ(row, kRowCount);
}

TEST_F(BuiltInModulesTest, RegisteredOncePerLoad) {
  CAVIOFactoryManager* first = CAVIOFactoryManager::Instance();
  const size_t count = first->Table().Modules().size();
  EXPECT_EQ(CAVIOFactoryManager::Instance(), first);
  EXPECT_EQ(first->Table().Modules().size(), count);

  // The unload step leaves an empty manager behind.
  CAVIOFactoryManager::Release();
  EXPECT_TRUE(CAVIOFactoryManager::Instance()->Table().Modules().empty());

  // A new load registers them again.
  CAVIOFactoryManager::RestoreLoadStateForTest();
  EXPECT_EQ(CAVIOFactoryManager::Instance()->Table().Modules().size(), count);
}

// The codec key is shared: the selector picks the video codec although the
// speech codec's row comes first; an unknown selector finds nothing.
TEST_F(BuiltInModulesTest, CodecSelectorPicksTheVideoCodec) {
  CAVIOFactoryManager* manager = CAVIOFactoryManager::Instance();
  ICodecBase* video = manager->CreateCodec(2, 1);
  ASSERT_NE(video, nullptr);
  EXPECT_STREQ(video->GetName(), "CCodecXvid");
  video->Release();
  ICodecBase* speech = manager->CreateCodec(1, 1);
  ASSERT_NE(speech, nullptr);
  EXPECT_STREQ(speech->GetName(), "CCodecILBC");
  speech->Release();
  EXPECT_EQ(manager->CreateCodec(3, 1), nullptr);
}

// The engine's start-up touches the pipeline through the session layer's
// seam; that is what makes the manager and registers the built-ins.
TEST_F(BuiltInModulesTest, SeamTouchMakesTheManager) {
  const PipelineSeam* seam = BuiltInPipeline();
  ASSERT_NE(seam, nullptr);
  ASSERT_NE(seam->touch, nullptr);
  seam->touch();
  CAVIOFactoryManager* made = CAVIOFactoryManager::Instance();
  seam->touch();
  EXPECT_EQ(CAVIOFactoryManager::Instance(), made);
}

}  // namespace
}  // namespace mevo
