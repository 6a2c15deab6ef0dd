// What a crash handler does on a fatal signal before anything else: freeze
// every other thread of the process where it stands, and write the crash dump
// (text: the signal, each thread's registers, stack words that point into code
// and the raw top of its stack, and the loaded modules from the process's
// memory map). The client's and the lobby's crash handlers share them.
//
// PrepareCrashDump runs once at start-up on the UI thread; SuspendOtherThreads
// and WriteMiniDump run inside a signal handler and are async-signal-safe: no
// allocation, no locks, only system calls.
#pragma once

#include <csignal>
#include <cstddef>

namespace plat {

// The fatal signals a crash handler takes.
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
inline constexpr int kCrashSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];

// What was in place for each fatal signal before a crash handler went in, in
// the order of kCrashSignals.
struct CrashHandlerChain {
  struct sigaction previous[kCrashSignalCount];
};

// Puts `handler` in place for the fatal signals (with its information, on the
// alternate signal stack, the other fatal signals held back while it runs)
// and keeps what was there in `chain`.
void InstallCrashHandler(void (*handler)(int, siginfo_t*, void*), CrashHandlerChain* chain);

// Inside the handler, last: hands the signal to what was in place before;
// when there was nothing or it returned, the default action ends the process
// once the handler returns (returning with ours in place would fault again).
void ChainCrashSignal(int sig, siginfo_t* info, void* context, const CrashHandlerChain& chain);

// Inside the handler: starts `path` with `argv` from a short-lived
// intermediate child, so that the program never becomes a zombie of this
// process and this process never waits for it. No fork handlers run (they
// may take locks); async-signal-safe.
void SpawnFromCrashHandler(const char* path, char* const argv[]);

// Installs the handler of the signal that freezes threads and gives the
// calling thread an alternate signal stack (one already in place is kept).
// Call before the fatal-signal handlers go in; later calls do nothing more.
void PrepareCrashDump();

// Asks every other thread to stop where it stands and record its registers,
// waiting for them at most a second. The first crashing thread gets true.
// A thread that crashes while another one is reporting stops here for good;
// the reporting thread crashing again inside its handler gets false.
// `context` is the handler's, for the registers of a thread that stops here.
bool SuspendOtherThreads(const void* context = nullptr);

// What the dump's first lines name.
struct CrashDumpHeader {
  const char* program;  // the program's path
  const char* version;  // "a.b.c.d"
  const char* tag;      // may be empty
};

// Writes the dump into a new file "<folder>/<stem>.<pid>.dmp" (when that name
// is taken, "<folder>/<stem>.<pid>.<n>.dmp"), mode 0600, made by this call:
// never through a link and never over a file that is there already. Its path
// goes into `path` (`capacity` bytes; empty when none was made). The dump: the
// signal and the crashing thread from `info` and `context` as the handler got
// them, then the threads SuspendOtherThreads stopped. False when the file
// cannot be made.
bool WriteMiniDump(const char* folder, const char* stem, char* path, size_t capacity, int sig,
                   const siginfo_t* info, const void* context, const CrashDumpHeader& header);

// Where WriteMiniDump is to put the dump of `program` (its path): the folder
// is the user's own data root, the stem the program file's name without its
// extension ("a.b/Talvo" has none: only a dot of the file name starts one).
// Worked out before a crash, as the handler may not allocate. The folder is
// left empty when it does not fit `folderCapacity`.
void DeriveCrashDumpPlace(const char* program, char* folder, size_t folderCapacity, char* stem,
                          size_t stemCapacity);

}  // namespace plat
