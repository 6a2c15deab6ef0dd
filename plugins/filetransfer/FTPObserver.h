// FTPObserver: told how a transfer goes. A transfer ends with exactly one of
// OnComplete or OnAbort, unless its owner stops it, which tells nobody.
// The engine calls it on its own thread.
#pragma once

#include "platform/wintypes.h"

class FTPObserver {
 public:
  virtual ~FTPObserver() = default;
  virtual void OnProgress(unsigned bytesDone, unsigned percent) = 0;
  // 2: nothing heard from the peer for 15 s; 3: the local file could not be
  // opened, created, read or written; any other: the peer's abort reason.
  virtual void OnAbort(WORD reason) = 0;
  virtual void OnComplete() = 0;
};
