/*
 * Keeps the single factory manager and creates codecs, pack buffers, header writers, devices and
 * effects through it. Each create call builds a three-byte key, looks up a module record in the
 * table and asks that record's factory for a new object. Kinds that can have several factories
 * under one key are also told apart by a selector answer. The mutex covers making and deleting the
 * manager, not registrations or lookups in its table.
 */
#include "avengine/pipeline/FactoryManager.h"

#include <mutex>

#include "avengine/pipeline/BuiltInModules.h"

namespace mevo {
namespace {

std::mutex g_lock;
CAVIOFactoryManager* g_instance = nullptr;
// Outlives the manager: Release leaves it set, so a manager made afterwards starts empty.
bool g_builtInsRegistered = false;

// The selector answers, by the factory kind a key stands for. A factory
// registered under a key of another kind answers nothing.
int CodecSelector(IFactoryBase* factory, bool* answered) {
  // The cast fails for a factory of another kind. The separate flag keeps that case apart from a
  // real answer of 0, which a caller could be asking for.
  auto* f = dynamic_cast<ICodecFactoryBase*>(factory);
  *answered = f != nullptr;
  return f ? f->GetCodecId() : 0;
}

int PackBufferSelector(IFactoryBase* factory, bool* answered) {
  auto* f = dynamic_cast<IPackBufferFactoryBase*>(factory);
  *answered = f != nullptr;
  return f ? f->GetCodecId() : 0;
}

int RtpSelector(IFactoryBase* factory, bool* answered) {
  auto* f = dynamic_cast<IRtpFactoryBase*>(factory);
  *answered = f != nullptr;
  return f ? f->GetCodecId() : 0;
}

int EffectSelector(IFactoryBase* factory, bool* answered) {
  auto* f = dynamic_cast<IMediaEffectFactoryBase*>(factory);
  *answered = f != nullptr;
  return f ? f->GetEffectId() : 0;
}

// Keys hold single bytes, so only the low eight bits count: 258 becomes 2.
uint8_t Byte(int value) { return static_cast<uint8_t>(value); }

}  // namespace

CAVIOFactoryManager::CAVIOFactoryManager() : m_table(new CAVIOFactoryTable) {}

CAVIOFactoryManager::~CAVIOFactoryManager() {
  m_table->UnloadAll();
  delete m_table;
}

CAVIOFactoryManager* CAVIOFactoryManager::Instance() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_instance) {
    g_instance = new CAVIOFactoryManager;
    if (!g_builtInsRegistered) {
      g_builtInsRegistered = true;
      // Runs with the mutex held, so the modules must be registered through the reference passed
      // in. Calling Instance from there would lock the same non-recursive mutex again.
      RegisterBuiltInModules(*g_instance);
    }
  }
  return g_instance;
}

void CAVIOFactoryManager::Release() {
  std::lock_guard<std::mutex> hold(g_lock);
  // Pointers obtained from Instance earlier are dangling after this.
  delete g_instance;
  g_instance = nullptr;
}

void CAVIOFactoryManager::RestoreLoadStateForTest() {
  std::lock_guard<std::mutex> hold(g_lock);
  delete g_instance;
  g_instance = nullptr;
  g_builtInsRegistered = false;
}

int CAVIOFactoryManager::RegisterModule(AVIOModuleInit init) { return m_table->AddModule(init); }

ICodecBase* CAVIOFactoryManager::CreateCodec(int codecSelector, int variant) {
  const uint8_t key[3] = {12, 3, Byte(variant)};
  const AVIOModule* m = m_table->FindFactory(key, &CodecSelector, codecSelector);
  // The static cast needs no check, because CodecSelector has already matched this factory's type
  // by dynamic cast. The pack buffer, header and effect lookups rely on their own selectors in the
  // same way.
  return m ? static_cast<ICodecFactoryBase*>(m->factory)->CreateInstance(0) : nullptr;
}

IPackBufferBase* CAVIOFactoryManager::CreatePackBuffer(int codecSelector, int variant) {
  const uint8_t key[3] = {6, 5, Byte(variant)};
  const AVIOModule* m = m_table->FindFactory(key, &PackBufferSelector, codecSelector);
  return m ? static_cast<IPackBufferFactoryBase*>(m->factory)->CreateInstance(0) : nullptr;
}

IRtpBase* CAVIOFactoryManager::CreateRtp(int codecSelector, int variant) {
  const uint8_t key[3] = {5, 4, Byte(variant)};
  const AVIOModule* m = m_table->FindFactory(key, &RtpSelector, codecSelector);
  return m ? static_cast<IRtpFactoryBase*>(m->factory)->CreateInstance(0) : nullptr;
}

IAVPlayBase* CAVIOFactoryManager::CreatePlayer(int mediaKind) {
  if (mediaKind == 2) {
    static const uint8_t key[3] = {2, 2, 3};
    const AVIOModule* m = m_table->FindFactory(key);
    // This lookup has no selector to prove the factory's type, so it is checked here. A record
    // with a null factory or one of another kind gives null, and later records with the same key
    // are not tried.
    auto* f = m ? dynamic_cast<IAudioPlayFactoryBase*>(m->factory) : nullptr;
    return f ? f->CreateInstance(0) : nullptr;
  }
  if (mediaKind == 3) {
    static const uint8_t key[3] = {3, 2, 1};
    const AVIOModule* m = m_table->FindFactory(key);
    auto* f = m ? dynamic_cast<IVideoPlayFactoryBase*>(m->factory) : nullptr;
    return f ? f->CreateInstance(0) : nullptr;
  }
  return nullptr;
}

IAVCaptureBase* CAVIOFactoryManager::CreateCapture(int kind) {
  if (kind == 2) {
    static const uint8_t key[3] = {2, 1, 2};
    const AVIOModule* m = m_table->FindFactory(key);
    // Checked as in CreatePlayer, since the key alone does not prove the factory's type.
    auto* f = m ? dynamic_cast<IAudioCaptureFactoryBase*>(m->factory) : nullptr;
    return f ? f->CreateInstance(0) : nullptr;
  }
  if (kind == 3) {
    static const uint8_t key[3] = {3, 1, 2};
    const AVIOModule* m = m_table->FindFactory(key);
    auto* f = m ? dynamic_cast<IVideoCaptureFactoryBase*>(m->factory) : nullptr;
    return f ? f->CreateInstance(0) : nullptr;
  }
  return nullptr;
}

IMediaEffectBase* CAVIOFactoryManager::CreateEffect(int mediaKind, int effectId) {
  // The media kind leads the key, so media 3 with effect 2 looks for key 3, 9, 1 and a factory
  // answering 2.
  const uint8_t key[3] = {Byte(mediaKind), 9, 1};
  const AVIOModule* m = m_table->FindFactory(key, &EffectSelector, effectId);
  return m ? static_cast<IMediaEffectFactoryBase*>(m->factory)->CreateInstance(0) : nullptr;
}

}  // namespace mevo
