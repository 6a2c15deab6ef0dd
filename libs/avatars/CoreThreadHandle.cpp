/*
 * Starts a worker through a heap record holding the object and its argument; the new thread frees
 * the record, then enters run.
 */
#include "libs/avatars/CoreThreadHandle.h"

#include <new>

CoreThreadHandle::~CoreThreadHandle() = default;

void CoreThreadHandle::ThreadEntry(StartRecord* record) {
  CoreThreadHandle* self = record->self;
  void* arg = record->arg;
  delete record;
  self->run(arg);
}

bool CoreThreadHandle::CreateThread(void* arg) {
  if (m_thread.Running()) return false;
  auto* record = new (std::nothrow) StartRecord{this, arg};
  if (!record) return false;
  if (!m_thread.Start([record] { ThreadEntry(record); })) {
    // No thread took the record over, so it is freed here.
    delete record;
    return false;
  }
  return true;
}

bool CoreThreadHandle::JoinThread(DWORD ms) { return m_thread.Join(ms); }
