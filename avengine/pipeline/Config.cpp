/*
 * Reads and writes the chosen device indexes through one shared object made on demand. KeyOf turns
 * the kind into a key, and a kind outside 1 to 3 ends the call before the store is touched.
 */
#include "avengine/pipeline/Config.h"

#include <mutex>

namespace mevo {
namespace {

constexpr const char* kSection = "AVDEVICE";

std::mutex g_lock;
CConfig* g_instance = nullptr;

const char* KeyOf(uint8_t kind) {
  switch (kind) {
    case 1:
      return "DefaultVideoDev";
    case 2:
      return "DefaultSpeakersDev";
    case 3:
      return "DefaultMicDev";
    default:
      return nullptr;
  }
}

}  // namespace

CConfig* CConfig::Instance() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_instance) g_instance = new CConfig;
  return g_instance;
}

// The lock guards only the pointer, so users of the instance must be done with it before this
// call.
void CConfig::Release() {
  std::lock_guard<std::mutex> hold(g_lock);
  delete g_instance;
  g_instance = nullptr;
}

CConfig::~CConfig() = default;

int CConfig::GetDefaultDevice(uint8_t kind, int* out) {
  const char* key = KeyOf(kind);
  if (!key || !out) return 0;
  *out = m_ini.GetInt(kSection, key, -1, 10);
  return 1;
}

int CConfig::SetDefaultDevice(uint8_t kind, const int* value) {
  const char* key = KeyOf(kind);
  if (!key || !value) return 0;
  return m_ini.WriteInt(kSection, key, *value, 10);
}

}  // namespace mevo
