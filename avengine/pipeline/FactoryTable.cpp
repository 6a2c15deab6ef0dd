/*
 * Stores module records under rising ids and finds the first whose key, and selector answer if
 * asked for, match.
 */
#include "avengine/pipeline/FactoryTable.h"

#include <cstring>

namespace mevo {

int CAVIOFactoryTable::AddModule(AVIOModuleInit init) {
  if (!init) return 0;
  auto module = std::make_unique<AVIOModule>();
  if (init(module.get()) != 0) return 0;
  // Records are only ever removed all together, so the count is always an unused id.
  const int id = static_cast<int>(m_modules.size());
  m_modules.emplace(id, std::move(module));
  return 1;
}

const AVIOModule* CAVIOFactoryTable::FindFactory(const uint8_t key[3]) const {
  for (const auto& [id, module] : m_modules) {
    if (std::memcmp(module->key, key, 3) == 0) return module.get();
  }
  return nullptr;
}

const AVIOModule* CAVIOFactoryTable::FindFactory(const uint8_t key[3], SelectorOf selectorOf, int wanted) const {
  if (!selectorOf) return nullptr;
  for (const auto& [id, module] : m_modules) {
    if (std::memcmp(module->key, key, 3) != 0 || !module->factory) continue;
    bool answered = false;
    const int answer = selectorOf(module->factory, &answered);
    // Only the low bytes are compared, so 257 matches 1.
    if (answered && static_cast<uint8_t>(answer) == static_cast<uint8_t>(wanted)) return module.get();
  }
  return nullptr;
}

// The factory pointers are raw, so clearing the records does not delete the factories.
void CAVIOFactoryTable::UnloadAll() { m_modules.clear(); }

}  // namespace mevo
