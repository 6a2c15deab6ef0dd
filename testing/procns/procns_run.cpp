// Runs a test program in a process namespace of its own, with a /proc of its
// own, when the machine lets it make one (as root): the program then sees
// only the processes it started, so checks for a running program (the
// lobby's game host, a second updater) are not answered by whatever else
// runs on the machine, other tests of the suite among them. Where no such
// namespace can be made the program runs as it is.
//
// The namespace's first process is this program's own: it reaps whatever
// ends there and passes the test program's end on, so the test program is
// not the namespace's first process (which ignores signals it has no handler
// for). Each process here ends with its parent, and the namespace with its
// first process.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The end of `status` as an exit code: the code, or 128 + the signal.
int CodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

[[noreturn]] void Exec(char** argv) {
  ::execvp(argv[0], argv);
  ::perror(argv[0]);
  ::_exit(127);
}

// Waits for `pid`, reaping every other process that ends meanwhile.
int WaitFor(pid_t pid) {
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, 0);
    if (ended == pid) return CodeOf(status);
    if (ended < 0) return 125;
  }
}

// In the namespace, as its first process: a /proc of its own, then the test.
[[noreturn]] void RunFirst(int ready, char** argv) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Mounts made here stay here; /proc then lists this namespace only.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
    ::_exit(125);
  }
  // The window sockets and the named objects of the programs started here
  // stay here too: a program that sees only this namespace's processes would
  // take the sockets and objects of programs outside it for left behind (their
  // process ids are not seen here) and remove them, and process ids repeat
  // from one namespace to the next.
  ::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
  char runtime[] = "/tmp/procns-run-XXXXXX";
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  const pid_t test = ::fork();
  if (test < 0) ::_exit(125);
  if (test == 0) Exec(argv);
  // The test runs in the namespace: the caller no longer runs it itself.
  const char ok = 1;
  if (::write(ready, &ok, 1) != 1) ::_exit(125);
  ::close(ready);
  ::_exit(WaitFor(test));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    ::fprintf(stderr, "usage: procns_run PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) Exec(argv + 1);
  const pid_t middle = ::fork();
  if (middle == 0) {
    // This process takes the namespace, so that the caller keeps its own
    // and can still run the test itself when none could be made.
    ::close(pipeFds[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(125);
    const pid_t first = ::fork();
    if (first == 0) RunFirst(pipeFds[1], argv + 1);
    ::close(pipeFds[1]);
    if (first < 0) ::_exit(125);
    ::_exit(WaitFor(first));
  }
  ::close(pipeFds[1]);
  if (middle < 0) Exec(argv + 1);
  char ok = 0;
  ssize_t n;
  while ((n = ::read(pipeFds[0], &ok, 1)) < 0) {
  }
  ::close(pipeFds[0]);
  const int code = WaitFor(middle);
  if (n == 1) return code;
  Exec(argv + 1);
}
