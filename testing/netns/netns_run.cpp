// Runs a test program in a network namespace of its own when the machine
// lets it make one (as root): its loopback is then its alone, so a
// machine-wide port the program needs (the entertainment room's) cannot be
// held by anything else running there. Where no namespace can be made the
// program runs as it is.
#include <net/if.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A new namespace's loopback is down: bring it up, with 127.0.0.0/8 on it.
bool LoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  ::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  ::close(fd);
  return up;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    ::fprintf(stderr, "usage: netns_run PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  if (::unshare(CLONE_NEWNET) == 0 && !LoopbackUp()) {
    ::perror("netns_run: loopback");
    return 125;
  }
  ::execvp(argv[1], argv + 1);
  ::perror(argv[1]);
  return 127;
}
