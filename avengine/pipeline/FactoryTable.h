// The table of registered modules, in registration order. Filled while the
// engine loads, before any other engine thread exists; read without a lock
// afterwards.
#pragma once

#include <map>
#include <memory>

#include "avengine/pipeline/FactoryBase.h"

namespace mevo {

class CAVIOFactoryTable {
 public:
  // The selector answer of a registered factory; called only on factories
  // whose key matched.
  typedef int (*SelectorOf)(IFactoryBase* factory, bool* answered);

  CAVIOFactoryTable() = default;
  CAVIOFactoryTable(const CAVIOFactoryTable&) = delete;
  CAVIOFactoryTable& operator=(const CAVIOFactoryTable&) = delete;

  // Hands a new empty record to `init`; on 0 keeps it under the next id (the
  // number of records so far) and returns 1. Null, or another result: 0 and
  // nothing kept.
  int AddModule(AVIOModuleInit init);

  // The first record in id order with this key.
  const AVIOModule* FindFactory(const uint8_t key[3]) const;
  // The first record in id order with this key whose factory answers the
  // wanted selector (both taken as one byte).
  const AVIOModule* FindFactory(const uint8_t key[3], SelectorOf selectorOf, int wanted) const;

  // Frees every record.
  void UnloadAll();

  // Records in id order (tests and diagnostics).
  const std::map<int, std::unique_ptr<AVIOModule>>& Modules() const { return m_modules; }

 private:
  std::map<int, std::unique_ptr<AVIOModule>> m_modules;
};

}  // namespace mevo
