// CActiveObj: the base of Roomlink's worker threads. A subclass puts its loop
// in Run, polls IsStopping() and ends when asked. Start and Stop are called
// by the owner's thread (the connection, on the client's UI thread); the
// owner deletes the object after Stop.
#pragma once

#include <atomic>

#include "platform/sys/Thread.h"
#include "platform/wintypes.h"

class CActiveObj {
 public:
  static constexpr int NAME_SIZE = 64;

  CActiveObj();

  // The thread body; the base has nothing to do.
  virtual void Run();
  // Asks the thread to end and waits for it. Returns 1.
  virtual int Stop();
  // Starts the thread (a few tries) and keeps its name; a name that does not
  // fit the 64-byte field becomes "active obj". 1, or -1 when no thread could
  // be started.
  virtual int Start(const char* name);
  virtual ~CActiveObj();

  CActiveObj(const CActiveObj&) = delete;
  CActiveObj& operator=(const CActiveObj&) = delete;

  const char* GetName() const { return m_name; }
  DWORD GetThreadId() const { return m_thread.Id(); }
  bool IsStopping() const { return m_stop.load(); }

 protected:
  void SetStopFlag() { m_stop.store(true); }
  // True on the object's own thread.
  bool OnOwnThread() const;

 private:
  std::atomic<bool> m_stop{false};
  plat::Thread m_thread;
  char m_name[NAME_SIZE] = {};
};
