// What the transfer fuzz targets hand the engines and layers they drive: a
// receiver that reads every byte it is given (so the sanitizer sees each read)
// and an observer that keeps nothing.
#pragma once

#include "plugins/filetransfer/IMFTP.h"

namespace transfer_fuzz {

class Sink : public Receiver {
 public:
  void Receive(const char* data, unsigned length) override {
    volatile char x = 0;
    for (unsigned i = 0; i < length; ++i) x = x ^ data[i];
  }
};

class Quiet : public FTPObserver {
 public:
  void OnProgress(unsigned, unsigned) override {}
  void OnAbort(WORD) override {}
  void OnComplete() override {}
};

}  // namespace transfer_fuzz
