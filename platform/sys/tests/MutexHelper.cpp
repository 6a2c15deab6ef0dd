// Second process for the named-mutex tests.
//   MutexHelper <name> try        exit 0 locked, 1 timed out, 2 abandoned, 3 failed;
//                                 a lock taken is released before exiting
//   MutexHelper <name> wait <ms>  the same with a wait of <ms>
//   MutexHelper <name> die        locks, writes "locked" to stdout, ends holding it
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sys/Sync.h"

namespace {

int Code(DWORD result) {
  switch (result) {
    case WAIT_OBJECT_0: return 0;
    case WAIT_TIMEOUT: return 1;
    case WAIT_ABANDONED: return 2;
    default: return 3;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 4;
  plat::NamedMutex mutex(argv[1]);
  if (!mutex.IsValid()) return 3;
  const std::string mode = argv[2];
  if (mode == "die") {
    int code = Code(mutex.Lock(5000));
    if (code != 0) return code;
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    _exit(0);  // ends holding the mutex, as a crashed holder would
  }
  DWORD result;
  if (mode == "try")
    result = mutex.Lock(0);
  else if (mode == "wait" && argc >= 4)
    result = mutex.Lock(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
  else
    return 4;
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) mutex.Unlock();
  return Code(result);
}
