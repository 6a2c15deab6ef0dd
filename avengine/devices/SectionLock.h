// The engine's locks: CSectionLock owns a recursive critical section,
// CSectionAutoLock holds one (a CSectionLock or a bare critical section) for
// the length of a scope. Recursive within a thread; any thread may use them.
#pragma once

#include "platform/sys/Sync.h"

namespace mevo {

class CSectionLock {
 public:
  CSectionLock() = default;
  CSectionLock(const CSectionLock&) = delete;
  CSectionLock& operator=(const CSectionLock&) = delete;

  void Lock() { m_section.Lock(); }
  void Unlock() { m_section.Unlock(); }
  plat::CriticalSection& Section() { return m_section; }

 private:
  plat::CriticalSection m_section;
};

class CSectionAutoLock {
 public:
  explicit CSectionAutoLock(CSectionLock& lock) : m_section(&lock.Section()) { m_section->Lock(); }
  explicit CSectionAutoLock(plat::CriticalSection& section) : m_section(&section) { m_section->Lock(); }
  ~CSectionAutoLock() { m_section->Unlock(); }
  CSectionAutoLock(const CSectionAutoLock&) = delete;
  CSectionAutoLock& operator=(const CSectionAutoLock&) = delete;

 private:
  plat::CriticalSection* const m_section;
};

}  // namespace mevo
