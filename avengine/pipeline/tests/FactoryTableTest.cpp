/*
 * Checks how modules are registered and how the factories behind them are found again. An init
 * function fills a record with a three-byte key and a factory, and registration keeps it if the
 * function returns 0. The create calls look up the key and, for codecs and effects, also ask the
 * factories for their id; the tests recognise the factory by the address it returns. The manager
 * is one shared object, so the fixture empties it before each test, and a pointer to it must be
 * fetched again after Release.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "avengine/pipeline/FactoryManager.h"
#include "avengine/pipeline/FactoryTable.h"

namespace mevo {
namespace {

// Objects are compared by address only; these stand for what each test
// factory creates.
char g_objects[8];
// The result is only a marker: no object lives there, so it must not be called through or deleted.
// Each slot is one byte, which is enough to make the addresses differ.
template <typename T>
T* Object(int i) {
  return reinterpret_cast<T*>(&g_objects[i]);
}

// The selector is kept as a full int so that a factory can answer more than one byte holds.
// lastArg starts at -1 so that an argument of 0 can be told from no call.
class TestCodecFactory : public ICodecFactoryBase {
 public:
  TestCodecFactory(int selector, int object) : selector_(selector), object_(object) {}
  const char* GetName() override { return "TestCodecFactory"; }
  ICodecBase* CreateInstance(int arg) override {
    lastArg = arg;
    return Object<ICodecBase>(object_);
  }
  const char* GetTag() override { return "TEST"; }
  int GetCodecId() override { return selector_; }
  int lastArg = -1;

 private:
  int selector_;
  int object_;
};

class TestEffectFactory : public IMediaEffectFactoryBase {
 public:
  TestEffectFactory(int effectId, int object) : effectId_(effectId), object_(object) {}
  const char* GetName() override { return "TestEffectFactory"; }
  IMediaEffectBase* CreateInstance(int) override { return Object<IMediaEffectBase>(object_); }
  int GetInfo(AVIOModule*) override { return 0; }
  int GetEffectId() override { return effectId_; }

 private:
  int effectId_;
  int object_;
};

// Device factories have no id to ask for; the key alone finds them.
class TestCaptureFactory : public IAudioCaptureFactoryBase {
 public:
  const char* GetName() override { return "TestCaptureFactory"; }
  IAVCaptureBase* CreateInstance(int) override { return Object<IAVCaptureBase>(5); }
  int GetInfo(AVIOModule*) override { return 0; }
};

class TestPlayFactory : public IVideoPlayFactoryBase {
 public:
  const char* GetName() override { return "TestPlayFactory"; }
  IAVPlayBase* CreateInstance(int) override { return Object<IAVPlayBase>(6); }
  int GetInfo(AVIOModule*) override { return 0; }
};

// The first number is the id the factory answers, the second its slot in g_objects. The records
// point to these factories, so they must live as long as anything is registered.
TestCodecFactory g_codec1(1, 0);
TestCodecFactory g_codec2(2, 1);
TestCodecFactory g_codec258(258, 2);
TestEffectFactory g_effect2(2, 3);
TestEffectFactory g_effect3(3, 4);
TestCaptureFactory g_capture;
TestPlayFactory g_play;

void Fill(AVIOModule* m, uint8_t b0, uint8_t b1, uint8_t b2, IFactoryBase* f, const char* name) {
  m->key[0] = b0;
  m->key[1] = b1;
  m->key[2] = b2;
  m->revision = 1;
  m->factory = f;
  m->name = name;
}

// The first two share the key 12, 3, 1 and differ only in the selector their factories answer.
int Codec1(AVIOModule* m) { Fill(m, 12, 3, 1, &g_codec1, "one"); return 0; }
int Codec2(AVIOModule* m) { Fill(m, 12, 3, 1, &g_codec2, "two"); return 0; }
int Codec258(AVIOModule* m) { Fill(m, 12, 3, 7, &g_codec258, "wide"); return 0; }
int Effect2(AVIOModule* m) { Fill(m, 3, 9, 1, &g_effect2, "convert"); return 0; }
int Effect3(AVIOModule* m) { Fill(m, 3, 9, 1, &g_effect3, "effect"); return 0; }
int Capture(AVIOModule* m) { Fill(m, 2, 1, 2, &g_capture, "capture"); return 0; }
int Play(AVIOModule* m) { Fill(m, 3, 2, 1, &g_play, "play"); return 0; }
// Fills in a complete record before it returns 1, so only the return value can keep it out of the
// table.
int Refuses(AVIOModule* m) { Fill(m, 12, 3, 1, &g_codec2, "refused"); return 1; }

// Each test starts from a manager with nothing registered and leaves the
// load state behind for the next.
class FactoryManagerTest : public ::testing::Test {
 protected:
  // The first Instance call is there so that the engine's own modules are in place when Release
  // drops them. The pointer has to be fetched again afterwards.
  void SetUp() override {
    CAVIOFactoryManager::RestoreLoadStateForTest();
    manager_ = CAVIOFactoryManager::Instance();
    // Whatever the engine registers itself goes; the tests fill their own.
    CAVIOFactoryManager::Release();
    manager_ = CAVIOFactoryManager::Instance();
    ASSERT_TRUE(manager_->Table().Modules().empty());
  }
  void TearDown() override { CAVIOFactoryManager::RestoreLoadStateForTest(); }

  CAVIOFactoryManager* manager_ = nullptr;
};

TEST_F(FactoryManagerTest, SelectorPicksTheFactoryAmongThoseOfOneKey) {
  ASSERT_EQ(manager_->RegisterModule(&Codec1), 1);
  ASSERT_EQ(manager_->RegisterModule(&Codec2), 1);
  ASSERT_EQ(manager_->RegisterModule(&Codec258), 1);

  // The variant is the third key byte, so 1 searches under 12, 3, 1 and 7 under 12, 3, 7.
  // Selectors are compared as one byte on both sides: 258 is 0x102, which leaves 2. That is why
  // 258 with variant 1 finds the second codec.
  struct Case {
    int selector, variant;
    void* expected;
  } cases[] = {
      {2, 1, &g_objects[1]},  // the second, although the first has the key and a lower id
      {1, 1, &g_objects[0]},
      {3, 1, nullptr},
      {1, 2, nullptr},        // no factory under 12, 3, 2
      {2, 7, &g_objects[2]},  // an answer of 258 is 2 as one byte
      {258, 1, &g_objects[1]},
      {258, 7, &g_objects[2]},
      {1, 7, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<void*>(manager_->CreateCodec(c.selector, c.variant)), c.expected)
        << "selector " << c.selector << " variant " << c.variant;
  }
  // The manager passes 0 to the factory; the member would still be -1 if the factory had not been
  // called.
  EXPECT_EQ(g_codec2.lastArg, 0);
  // Codec keys are not pack buffer or header keys.
  EXPECT_EQ(manager_->CreatePackBuffer(1, 1), nullptr);
  EXPECT_EQ(manager_->CreateRtp(1, 1), nullptr);
}

TEST_F(FactoryManagerTest, DevicesByKindAndEffectsById) {
  ASSERT_EQ(manager_->RegisterModule(&Effect2), 1);
  ASSERT_EQ(manager_->RegisterModule(&Effect3), 1);
  ASSERT_EQ(manager_->RegisterModule(&Capture), 1);
  ASSERT_EQ(manager_->RegisterModule(&Play), 1);

  // The first argument is the media kind, the first key byte; the second is the effect id. Effect
  // 3 is found although effect 2 was registered before it under the same key.
  EXPECT_EQ(static_cast<void*>(manager_->CreateEffect(3, 3)), &g_objects[4]);
  EXPECT_EQ(static_cast<void*>(manager_->CreateEffect(3, 2)), &g_objects[3]);
  EXPECT_EQ(manager_->CreateEffect(2, 2), nullptr);
  EXPECT_EQ(manager_->CreateEffect(3, 4), nullptr);

  EXPECT_EQ(static_cast<void*>(manager_->CreateCapture(2)), &g_objects[5]);
  EXPECT_EQ(static_cast<void*>(manager_->CreatePlayer(3)), &g_objects[6]);
  // Unlike a selector, a device kind is not cut to one byte: 258 would otherwise be 2 and find the
  // capture factory.
  for (int kind : {0, 1, 4, 8, 258}) {
    EXPECT_EQ(manager_->CreateCapture(kind), nullptr) << kind;
    EXPECT_EQ(manager_->CreatePlayer(kind), nullptr) << kind;
  }
  // Nothing is registered under the other device keys.
  EXPECT_EQ(manager_->CreateCapture(3), nullptr);
  EXPECT_EQ(manager_->CreatePlayer(2), nullptr);
}

TEST_F(FactoryManagerTest, RefusedModulesLeaveNoRecordAndNoGapInIds) {
  ASSERT_EQ(manager_->RegisterModule(&Codec1), 1);
  EXPECT_EQ(manager_->RegisterModule(nullptr), 0);
  EXPECT_EQ(manager_->RegisterModule(&Refuses), 0);
  ASSERT_EQ(manager_->RegisterModule(&Codec2), 1);

  // The table maps ids to records. Two refusals lie between the two codecs, yet the second gets id
  // 1, so an id is used up only when a record is kept.
  const auto& modules = manager_->Table().Modules();
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(modules.at(0)->name, "one");
  EXPECT_EQ(modules.at(1)->name, "two");
  // The refused one's factory answers 2 too, but it was not kept.
  EXPECT_EQ(static_cast<void*>(manager_->CreateCodec(2, 1)), &g_objects[1]);
}

TEST(FactoryTable, FindsTheFirstRecordOfAKeyAndNothingAfterUnload) {
  CAVIOFactoryTable table;
  ASSERT_EQ(table.AddModule(&Effect2), 1);
  ASSERT_EQ(table.AddModule(&Effect3), 1);
  ASSERT_EQ(table.AddModule(&Codec1), 1);
  const uint8_t effectKey[3] = {3, 9, 1};
  const uint8_t codecKey[3] = {12, 3, 1};
  const uint8_t nearKey[3] = {12, 3, 2};
  // The table compares keys only and does not ask a factory for its id, so the first of the two
  // effects is the answer here. Choosing among records of one key is left to the manager.
  ASSERT_NE(table.FindFactory(effectKey), nullptr);
  EXPECT_EQ(table.FindFactory(effectKey)->name, "convert");
  EXPECT_EQ(table.FindFactory(codecKey)->name, "one");
  EXPECT_EQ(table.FindFactory(nearKey), nullptr);

  table.UnloadAll();
  EXPECT_TRUE(table.Modules().empty());
  EXPECT_EQ(table.FindFactory(effectKey), nullptr);
  EXPECT_EQ(table.FindFactory(codecKey), nullptr);
  // Ids start again at 0.
  ASSERT_EQ(table.AddModule(&Codec2), 1);
  EXPECT_EQ(table.Modules().begin()->first, 0);
}

TEST_F(FactoryManagerTest, AfterReleaseEveryLookupFails) {
  // One module for each kind of lookup that can succeed, so that the failures below come from
  // Release and not from an empty start.
  for (AVIOModuleInit init : {&Codec1, &Codec2, &Effect2, &Effect3, &Capture, &Play}) {
    ASSERT_EQ(manager_->RegisterModule(init), 1);
  }
  ASSERT_NE(manager_->CreateCodec(1, 1), nullptr);
  CAVIOFactoryManager::Release();
  // manager_ still holds the address from before Release and must not be used from here on.
  CAVIOFactoryManager* fresh = CAVIOFactoryManager::Instance();
  EXPECT_TRUE(fresh->Table().Modules().empty());
  EXPECT_EQ(fresh->CreateCodec(1, 1), nullptr);
  EXPECT_EQ(fresh->CreateCodec(2, 1), nullptr);
  EXPECT_EQ(fresh->CreatePackBuffer(1, 1), nullptr);
  EXPECT_EQ(fresh->CreateRtp(1, 1), nullptr);
  EXPECT_EQ(fresh->CreateCapture(2), nullptr);
  EXPECT_EQ(fresh->CreatePlayer(3), nullptr);
  EXPECT_EQ(fresh->CreateEffect(3, 2), nullptr);
  EXPECT_EQ(fresh->CreateEffect(3, 3), nullptr);
}

// A factory of the wrong kind under a key answers no selector and creates
// nothing, instead of being called through the wrong interface.
TEST_F(FactoryManagerTest, FactoryOfAnotherKindUnderAKeyIsNotUsed) {
  // The plus turns the lambda into the plain function pointer RegisterModule takes. The effect's
  // id is 2, the same as the selector asked for below, so a matching number must not be enough to
  // use it.
  ASSERT_EQ(manager_->RegisterModule(+[](AVIOModule* m) {
              Fill(m, 12, 3, 1, &g_effect2, "effect as codec");
              return 0;
            }),
            1);
  // The key is the one under which Capture is found for kind 2, but the factory makes players.
  ASSERT_EQ(manager_->RegisterModule(+[](AVIOModule* m) {
              Fill(m, 2, 1, 2, &g_play, "player as capture");
              return 0;
            }),
            1);
  EXPECT_EQ(manager_->CreateCodec(2, 1), nullptr);
  EXPECT_EQ(manager_->CreateCapture(2), nullptr);
}

}  // namespace
}  // namespace mevo
