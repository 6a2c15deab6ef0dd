// The one factory manager of the engine: owns the module table, registers the
// built-in modules when it is first asked for, and creates pipeline objects by
// type key. Every create returns null when no factory matches; the caller owns
// what it gets and ends it with the object's own Release.
#pragma once

#include "avengine/pipeline/FactoryTable.h"

namespace mevo {

class CAVIOFactoryManagerBase {
 public:
  virtual int RegisterModule(AVIOModuleInit init) = 0;

 protected:
  ~CAVIOFactoryManagerBase() = default;
};

class CAVIOFactoryManager : public CAVIOFactoryManagerBase {
 public:
  // The manager, made on first use; the first one of a load registers the
  // built-in modules. Safe to ask from several threads at once.
  static CAVIOFactoryManager* Instance();
  // Deletes the manager and every record (the engine's unload step). A later
  // Instance gives a new, empty manager: the built-ins are registered once
  // per load.
  static void Release();

  // Adds a module to the table: 1 kept, 0 refused.
  int RegisterModule(AVIOModuleInit init) override;
  virtual ~CAVIOFactoryManager();

  // Key 12, 3, variant; factory answering the codec selector.
  ICodecBase* CreateCodec(int codecSelector, int variant);
  // Key 6, 5, variant; factory answering the codec selector.
  IPackBufferBase* CreatePackBuffer(int codecSelector, int variant);
  // Key 5, 4, variant; factory answering the codec selector.
  IRtpBase* CreateRtp(int codecSelector, int variant);
  // Media 2: key 2, 2, 3; media 3: key 3, 2, 1; other kinds none.
  IAVPlayBase* CreatePlayer(int mediaKind);
  // Kind 2: key 2, 1, 2; kind 3: key 3, 1, 2; other kinds none.
  IAVCaptureBase* CreateCapture(int kind);
  // Key media, 9, 1; factory answering the effect id.
  IMediaEffectBase* CreateEffect(int mediaKind, int effectId);

  const CAVIOFactoryTable& Table() const { return *m_table; }

  // Tests that ran the unload step: drops the manager and lets the next
  // Instance register the built-ins again, as a fresh load does.
  static void RestoreLoadStateForTest();

 private:
  CAVIOFactoryManager();

  CAVIOFactoryTable* m_table;
};

}  // namespace mevo
