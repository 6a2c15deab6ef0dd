/*
 * Supplies a sender's default behaviour: a plain user count that stops at 0 without deleting
 * anything, and a data handler that ignores its input.
 */
#include "avengine/pipeline/CaptureEnc.h"

namespace mevo {

int CCaptureEnc::Start(const int*) {
  AddRef();
  return 0;
}

int CCaptureEnc::Release() {
  DecRef();
  return 0;
}

int CCaptureEnc::AddRef() { return ++m_refCount; }

int CCaptureEnc::DecRef() {
  if (m_refCount > 0) --m_refCount;
  return m_refCount;
}

int CCaptureEnc::OnCapturedData(const void*, int, int, uint8_t, int) { return 0; }

int CCaptureEnc::QueryDevice(int*, int*, int*) { return -1; }

}  // namespace mevo
