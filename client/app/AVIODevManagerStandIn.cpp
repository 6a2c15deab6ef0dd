/*
 * Creates the one manager on demand behind a file-local pointer; its setters drop values that do
 * not suit the current status.
 */
#include "client/app/AVIODevManagerStandIn.h"

namespace {
CAVIODevManager* g_manager = nullptr;
}

CAVIODevManager* CAVIODevManager::getInstance() {
  if (!g_manager) g_manager = new CAVIODevManager;
  return g_manager;
}

void CAVIODevManager::Release() {
  delete g_manager;
  // Cleared so that the next getInstance allocates again instead of returning the deleted object.
  g_manager = nullptr;
}

void CAVIODevManager::SetAudioCodec(const char* name, WAVEFORMATEX*) {
  if (m_status == 1) return;
  // A null name is stored as an empty string.
  m_audioCodec = name ? name : "";
}

void CAVIODevManager::SetVideoSize(int index) {
  if (m_status == 1) return;
  m_videoSize = index;
}

void CAVIODevManager::SetVideoFrame(int framesPerSecond) {
  if (m_status == 0 || framesPerSecond <= 0) return;
  m_frameRate = framesPerSecond;
}
