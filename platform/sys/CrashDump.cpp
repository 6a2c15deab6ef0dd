/*
 * Writes a text dump of a crashing process from inside its signal handler, with registers, likely
 * return addresses and raw stack for each recorded thread, then the memory map. PrepareCrashDump
 * must run first, as it sets the signal that SuspendOtherThreads sends; each thread that receives
 * it stores its registers in a shared slot and sleeps until the process ends. WriteMiniDump then
 * creates the file and formats those slots through one static buffer, using direct system calls
 * and fixed arrays instead of the heap. The slots, ranges and buffer have no lock: they rely on a
 * single thread winning the claim to report.
 */
#include "platform/sys/CrashDump.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/sys/Path.h"

extern char** environ;

namespace {

// Threads past this count get no slot and no freeze signal, so they keep running and are absent
// from the dump.
constexpr int kMaxThreads = 256;
constexpr int kFreezeWaitMs = 1000;     // threads that block the freeze signal are not waited for longer
constexpr size_t kStackBytes = 8192;    // raw stack written per thread
constexpr int kMaxFrames = 64;
constexpr int kMaxRanges = 4096;
constexpr size_t kAltStackSize = 128 * 1024;

// Zero until PrepareCrashDump has chosen a signal; while it is zero, no thread is asked to stop.
int g_freezeSignal = 0;
// Id of the thread that reports the crash, or 0 before any crash. It is claimed once and not
// released, so frozen threads stay frozen.
std::atomic<pid_t> g_crashingThread{0};

// ---- registers ---------------------------------------------------------

#if defined(__x86_64__)
const char* const kRegNames[] = {"r8",  "r9",  "r10", "r11", "r12", "r13",    "r14",    "r15",
                                 "rdi", "rsi", "rbp", "rbx", "rdx", "rax",    "rcx",    "rsp",
                                 "rip", "efl", "csgsfs", "err", "trapno", "oldmask", "cr2"};
#elif defined(__aarch64__)
const char* const kRegNames[] = {"x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",  "x8",
                                 "x9",  "x10", "x11", "x12", "x13", "x14", "x15", "x16", "x17",
                                 "x18", "x19", "x20", "x21", "x22", "x23", "x24", "x25", "x26",
                                 "x27", "x28", "x29", "x30", "sp",  "pc",  "pstate"};
#else
// Placeholder that keeps the array from being empty. CaptureRegisters never marks registers valid
// on such a processor, so the name is not printed.
const char* const kRegNames[] = {"none"};
#endif
constexpr int kRegCount = sizeof kRegNames / sizeof kRegNames[0];

// pc and sp repeat two of the values under fixed names, so WriteThread can use them without
// knowing the processor. The other fields mean nothing unless `valid` is set.
struct Registers {
  bool valid;
  uint64_t values[kRegCount];
  uint64_t pc;
  uint64_t sp;
};

void CaptureRegisters(const void* context, Registers* r) {
  // Cleared first, so a null context or an unsupported processor leaves a record that WriteThread
  // skips.
  r->valid = false;
  if (!context) return;
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  for (int i = 0; i < kRegCount; ++i) r->values[i] = static_cast<uint64_t>(uc->uc_mcontext.gregs[i]);
  r->pc = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
  r->sp = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
  r->valid = true;
#elif defined(__aarch64__)
  // x0 to x30 fill indexes 0 to 30, and the three special registers follow at 31 to 33. This order
  // has to match kRegNames.
  for (int i = 0; i < 31; ++i) r->values[i] = uc->uc_mcontext.regs[i];
  r->values[31] = uc->uc_mcontext.sp;
  r->values[32] = uc->uc_mcontext.pc;
  r->values[33] = uc->uc_mcontext.pstate;
  r->pc = uc->uc_mcontext.pc;
  r->sp = uc->uc_mcontext.sp;
  r->valid = true;
#else
  (void)uc;
#endif
}

// ---- threads -----------------------------------------------------------

enum SlotState { kAsked = 0, kFrozen = 1, kGone = -1 };

// The reporting thread fills in tid and kAsked, and the thread itself fills in regs and kFrozen.
// regs may be read only after kFrozen has been seen.
struct ThreadSlot {
  std::atomic<pid_t> tid;
  std::atomic<int> state;
  Registers regs;
};

ThreadSlot g_slots[kMaxThreads];
int g_slotCount = 0;

pid_t CurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Records this thread's registers for the dump, then waits for the end of the
// process.
[[noreturn]] void Freeze(const void* context, pid_t self) {
  for (int i = 0; i < g_slotCount; ++i) {
    if (g_slots[i].tid.load(std::memory_order_acquire) == self) {
      CaptureRegisters(context, &g_slots[i].regs);
      // The release store comes after the registers are written, so a reader that sees kFrozen
      // also sees them complete.
      g_slots[i].state.store(kFrozen, std::memory_order_release);
      break;
    }
  }
  // pause returns after a handled signal, hence the loop. A thread without a slot ends up here
  // too, just without registers in the dump.
  for (;;) ::pause();
}

void FreezeHandler(int, siginfo_t*, void* context) {
  // The signal may also come from elsewhere; without a crash in progress the thread simply carries
  // on.
  if (g_crashingThread.load(std::memory_order_acquire) == 0) return;  // not ours to obey
  Freeze(context, CurrentThreadId());
}

// Monotonic, so a change of the wall clock cannot stretch or cut the wait. For example, 5 s and
// 250000000 ns give 5250.
uint64_t NowMs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Layout of the records that the getdents64 system call returns. The name runs on past its
// declared single byte, up to a NUL within d_reclen.
struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Asks every other thread of the process to freeze, then waits (bounded) until
// they have.
void FreezeOtherThreads(pid_t self) {
  const pid_t pid = ::getpid();
  g_slotCount = 0;
  const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The records are read in place through a struct with 64-bit fields, so the buffer must be
  // aligned for them.
  alignas(8) char buf[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      const LinuxDirent64* d = reinterpret_cast<const LinuxDirent64*>(buf + off);
      // Step on before the checks below; their `continue` would otherwise read the same record
      // forever.
      off += d->d_reclen;
      pid_t tid = 0;
      const char* p = d->d_name;
      // Skips "." and "..", the entries that are not thread ids.
      if (*p < '0' || *p > '9') continue;
      for (; *p >= '0' && *p <= '9'; ++p) tid = tid * 10 + (*p - '0');
      if (tid == self || g_slotCount >= kMaxThreads) continue;
      ThreadSlot& slot = g_slots[g_slotCount++];
      slot.regs.valid = false;
      slot.state.store(kAsked, std::memory_order_relaxed);
      // The slot must be complete before the signal goes out, because the target's handler
      // searches for its own id at once.
      slot.tid.store(tid, std::memory_order_release);
      // The thread may have ended since it was listed; marking it gone keeps the wait below from
      // lasting until the deadline for it.
      if (::syscall(SYS_tgkill, pid, tid, g_freezeSignal) != 0) slot.state.store(kGone, std::memory_order_relaxed);
    }
  }
  ::close(fd);
  const uint64_t deadline = NowMs() + kFreezeWaitMs;
  for (;;) {
    bool waiting = false;
    for (int i = 0; i < g_slotCount; ++i) waiting |= g_slots[i].state.load(std::memory_order_acquire) == kAsked;
    if (!waiting || NowMs() >= deadline) break;
    const timespec ms = {0, 1000000};
    ::nanosleep(&ms, nullptr);
  }
}

// ---- dump writing ------------------------------------------------------

struct Writer {
  int fd;
  size_t len;
  char buf[4096];
};
Writer g_out;

// Continues after partial writes and interruptions. Any other error drops what is left, and the
// length is reset regardless so that PutChar has room again.
void Flush() {
  size_t done = 0;
  while (done < g_out.len) {
    const ssize_t n = ::write(g_out.fd, g_out.buf + done, g_out.len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  g_out.len = 0;
}

void PutChar(char c) {
  if (g_out.len == sizeof g_out.buf) Flush();
  g_out.buf[g_out.len++] = c;
}

void Put(const char* s) {
  while (*s) PutChar(*s++);
}

// Digits come out lowest first and are printed in reverse. The do loop makes 0 print as "0", and a
// 64-bit value needs at most 20 of the 24 places.
void PutDec(uint64_t v) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) PutChar(digits[--n]);
}

// Pads with zeros up to minDigits, so PutHex(10, 2) prints "0a". minDigits must not exceed 16, the
// size of the digit buffer.
void PutHex(uint64_t v, int minDigits = 1) {
  static const char hex[] = "0123456789abcdef";
  char digits[16];
  int n = 0;
  do {
    digits[n++] = hex[v & 15];
    v >>= 4;
  } while (v || n < minDigits);
  while (n) PutChar(digits[--n]);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
  }
}

// Readable and executable mappings, from /proc/self/maps.
struct Range {
  // The range is half open: `end` is the first address after the mapping.
  uint64_t start;
  uint64_t end;
  bool readable;
  bool executable;
};
Range g_ranges[kMaxRanges];
int g_rangeCount = 0;

// Moves p to the first character that is not a lowercase hex digit, so the caller can check the
// separator there.
uint64_t ParseHex(const char*& p) {
  uint64_t v = 0;
  for (;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') v = v * 16 + static_cast<uint64_t>(c - '0');
    else if (c >= 'a' && c <= 'f') v = v * 16 + static_cast<uint64_t>(c - 'a' + 10);
    else break;
  }
  return v;
}

// Takes the start of a line such as "00400000-00452000 r-xp", which gives a readable and
// executable range from 0x400000 up to 0x452000. Malformed lines are skipped, as is everything
// once the table is full.
void ParseMapLine(const char* line) {
  if (g_rangeCount >= kMaxRanges) return;
  const char* p = line;
  Range r;
  r.start = ParseHex(p);
  if (*p++ != '-') return;
  r.end = ParseHex(p);
  if (*p++ != ' ') return;
  r.readable = p[0] == 'r';
  // The earlier characters are tested first, so a line that ends early is not read past its NUL.
  r.executable = p[0] != '\0' && p[1] != '\0' && p[2] == 'x';
  g_ranges[g_rangeCount++] = r;
}

// Reads /proc/self/maps line by line; each line goes to `onLine` (NUL-terminated,
// without its newline; overlong lines are cut).
template <typename Fn>
void ForEachMapLine(Fn onLine) {
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char chunk[4096];
  char line[1024];
  size_t lineLen = 0;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (chunk[i] == '\n') {
        line[lineLen] = '\0';
        onLine(line);
        lineLen = 0;
      } else if (lineLen + 1 < sizeof line) {
        line[lineLen++] = chunk[i];
      }
    }
  }
  // Delivers a last line that has no newline.
  if (lineLen) {
    line[lineLen] = '\0';
    onLine(line);
  }
  ::close(fd);
}

// Linear search; null means the address lies in no recorded mapping. WriteThread uses it both to
// check a stack before reading it and to recognise code addresses.
const Range* RangeOf(uint64_t address) {
  for (int i = 0; i < g_rangeCount; ++i) {
    if (address >= g_ranges[i].start && address < g_ranges[i].end) return &g_ranges[i];
  }
  return nullptr;
}

// Reads a stack that may belong to another (frozen) thread: these reads are
// deliberate, so the sanitizers must not instrument them.
__attribute__((no_sanitize("address", "undefined"))) uint64_t LoadWord(uint64_t address) {
  return *reinterpret_cast<const volatile uint64_t*>(address);
}

__attribute__((no_sanitize("address", "undefined"))) unsigned LoadByte(uint64_t address) {
  return *reinterpret_cast<const volatile unsigned char*>(address);
}

// Without valid registers only the heading line is written, since there is no stack pointer to
// start from.
void WriteThread(pid_t tid, const char* state, const Registers& regs) {
  Put("thread ");
  PutDec(static_cast<uint64_t>(tid));
  Put(" ");
  Put(state);
  Put("\n");
  if (!regs.valid) return;
  Put("registers");
  for (int i = 0; i < kRegCount; ++i) {
    Put(" ");
    Put(kRegNames[i]);
    Put("=0x");
    PutHex(regs.values[i]);
  }
  Put("\n");

  // Frames: the program counter, then every stack word that points into code
  // (a scan: an unwinder can refine it with the raw stack below).
  Put("frames 0x");
  PutHex(regs.pc);
  // Rounds down to a multiple of 8, so 0x7ffe1005 becomes 0x7ffe1000 and every word read is
  // aligned.
  const uint64_t sp = regs.sp & ~static_cast<uint64_t>(7);
  const Range* stack = RangeOf(sp);
  if (!stack || !stack->readable) {
    Put("\nstack unreadable\n");
    return;
  }
  // Stops at kStackBytes or at the end of the mapping, whichever is nearer, so the reads do not
  // run past the stack. The subtraction cannot wrap, because RangeOf found sp below stack->end.
  const uint64_t end = (stack->end - sp > kStackBytes) ? sp + kStackBytes : stack->end;
  // Starts at 1 because the program counter is already printed and counts towards kMaxFrames.
  int frames = 1;
  for (uint64_t a = sp; a + 8 <= end && frames < kMaxFrames; a += 8) {
    const uint64_t word = LoadWord(a);
    const Range* code = RangeOf(word);
    if (code && code->executable) {
      Put(" 0x");
      PutHex(word);
      ++frames;
    }
  }
  Put("\nstack 0x");
  PutHex(sp);
  Put(" ");
  PutDec(end - sp);
  Put("\n");
  // Each row shows 32 bytes as four groups of 8, so a full 8192 bytes take 256 rows. The last row
  // may be shorter.
  for (uint64_t a = sp; a < end; a += 32) {
    Put("  ");
    PutHex(a, 16);
    Put(":");
    for (uint64_t b = a; b < a + 32 && b < end; ++b) {
      if ((b - a) % 8 == 0) PutChar(' ');
      PutHex(LoadByte(b), 2);
    }
    Put("\n");
  }
}

// Appends `text` at `at` of `out` (capacity `size`, kept NUL-terminated);
// false when it does not fit.
bool Append(char* out, size_t size, size_t& at, const char* text) {
  for (; *text; ++text) {
    if (at + 1 >= size) return false;
    out[at++] = *text;
  }
  out[at] = '\0';
  return true;
}

// Builds the digits locally and hands them to Append, so the capacity check stays in one place.
bool AppendDec(char* out, size_t size, size_t& at, uint64_t v) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  char text[24];
  int i = 0;
  while (n) text[i++] = digits[--n];
  text[i] = '\0';
  return Append(out, size, at, text);
}

constexpr int kDumpNameTries = 100;

// Creates a dump file that was not there: "<folder>/<stem>.<pid>.dmp", or
// when that name is taken "<folder>/<stem>.<pid>.<n>.dmp". Never through a
// link and never over a file already there, so what anyone planted at the
// name is neither followed nor overwritten. The descriptor, or -1.
int CreateDumpFile(const char* folder, const char* stem, char* path, size_t capacity) {
  // With folder "/d", stem "app" and pid 123, the tries are "/d/app.123.dmp", "/d/app.123.1.dmp"
  // and so on up to 99.
  for (int n = 0; n < kDumpNameTries; ++n) {
    size_t at = 0;
    if (capacity == 0) return -1;
    path[0] = '\0';
    const bool fits = Append(path, capacity, at, folder) && Append(path, capacity, at, "/") &&
                      Append(path, capacity, at, stem) && Append(path, capacity, at, ".") &&
                      AppendDec(path, capacity, at, static_cast<uint64_t>(::getpid())) &&
                      (n == 0 || (Append(path, capacity, at, ".") && AppendDec(path, capacity, at, n))) &&
                      Append(path, capacity, at, ".dmp");
    if (!fits) break;
    // O_CREAT with O_EXCL makes the check for an existing name and the creation one step. Mode
    // 0600 limits the file to its owner, as it holds raw memory.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Only a taken name is worth another try; an error such as a missing folder would repeat for
    // each number.
    if (errno != EEXIST) break;
  }
  // An empty path tells the caller that no file was made, instead of leaving the last name tried.
  if (capacity) path[0] = '\0';
  return -1;
}

bool WriteDump(int fd, int sig, const siginfo_t* info, const void* context, pid_t self,
               const plat::CrashDumpHeader& header) {
  g_out.fd = fd;
  if (g_out.fd < 0) return false;
  g_out.len = 0;
  g_rangeCount = 0;
  // The ranges must be loaded before any thread is written, since WriteThread looks up stacks and
  // code in them.
  ForEachMapLine([](const char* line) { ParseMapLine(line); });

  Put("talvo crash dump 1\nprogram ");
  Put(header.program ? header.program : "");
  Put("\nversion ");
  Put(header.version ? header.version : "0.0.0.0");
  Put("\npid ");
  PutDec(static_cast<uint64_t>(::getpid()));
  Put("\ntag ");
  Put(header.tag ? header.tag : "");
  Put("\nsignal ");
  PutDec(static_cast<uint64_t>(sig));
  Put(" ");
  Put(SignalName(sig));
  if (info) {
    Put(" code ");
    // Keeps the low 32 bits, so a negative code appears as unsigned: -6 prints as 4294967290.
    PutDec(static_cast<uint64_t>(static_cast<int64_t>(info->si_code) & 0xFFFFFFFF));
    Put(" address 0x");
    PutHex(reinterpret_cast<uint64_t>(info->si_addr));
  }
  Put("\nthreads ");
  // The slots leave out the reporting thread, hence the extra one.
  PutDec(static_cast<uint64_t>(g_slotCount + 1));
  Put("\n");

  Registers regs;
  CaptureRegisters(context, &regs);
  WriteThread(self, "crashed", regs);
  for (int i = 0; i < g_slotCount; ++i) {
    // The acquire load pairs with the release in Freeze. For any other state the slot's registers
    // are not touched, since its thread could still be writing them.
    const bool frozen = g_slots[i].state.load(std::memory_order_acquire) == kFrozen;
    WriteThread(g_slots[i].tid.load(std::memory_order_relaxed), frozen ? "frozen" : "running",
                frozen ? g_slots[i].regs : Registers{false, {}, 0, 0});
  }

  Put("modules\n");
  // The map is read a second time to copy its lines as text, so module names missing from the
  // range table can be matched to the addresses above.
  ForEachMapLine([](const char* line) {
    Put(line);
    PutChar('\n');
  });
  Put("end\n");
  Flush();
  ::fsync(g_out.fd);
  ::close(g_out.fd);
  return true;
}

// An alternate stack lets a handler run even when the thread's own stack has overflowed. It
// belongs to the calling thread alone, and one that is already set is kept.
void EnsureAltStack() {
  stack_t current;
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // keep the one in place
  void* mem = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return;
  stack_t ss;
  ss.ss_sp = mem;
  ss.ss_size = kAltStackSize;
  ss.ss_flags = 0;
  // The mapping is released only when it was not accepted; otherwise it stays in use and must not
  // be unmapped.
  if (::sigaltstack(&ss, nullptr) != 0) ::munmap(mem, kAltStackSize);
}

}  // namespace

namespace plat {

// Call it on each thread that should have an alternate stack. The stack is set before the early
// return, so later calls still provide it, while the signal is set up only once.
void PrepareCrashDump() {
  EnsureAltStack();
  if (g_freezeSignal) return;
  g_freezeSignal = SIGRTMIN + 5;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  // Blocks the crash signals and the freeze signal while a thread is being frozen, so none of them
  // starts another handler on top of this one.
  for (const int s : kCrashSignals) sigaddset(&sa.sa_mask, s);
  sigaddset(&sa.sa_mask, g_freezeSignal);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sa.sa_sigaction = FreezeHandler;
  ::sigaction(g_freezeSignal, &sa, nullptr);
}

// Returns true to the first thread that calls, once the others have stopped or the wait has run
// out. It returns false when that same thread crashes again while reporting, and does not return
// at all for a different thread.
bool SuspendOtherThreads(const void* context) {
  const pid_t self = CurrentThreadId();
  pid_t expected = 0;
  // The claim precedes the signals, because FreezeHandler ignores them while the id is still 0.
  // When the exchange fails, `expected` holds the owner's id, which tells a second crash of this
  // thread from one elsewhere.
  if (g_crashingThread.compare_exchange_strong(expected, self, std::memory_order_acq_rel)) {
    if (g_freezeSignal) FreezeOtherThreads(self);
    return true;
  }
  // Another thread is reporting a crash already: stop here like the others.
  if (expected != self) Freeze(context, self);
  return false;
}

// Turns "/opt/app.bin" into the stem "app" and takes the folder from DataRoot. It builds a
// std::string, so call it ahead of a crash and keep the results for WriteMiniDump. stemCapacity
// must be at least 1.
void DeriveCrashDumpPlace(const char* program, char* folder, size_t folderCapacity, char* stem,
                          size_t stemCapacity) {
  const char* slash = std::strrchr(program, '/');
  const char* name = slash ? slash + 1 : program;
  const char* dot = std::strrchr(name, '.');
  // Cuts at the last dot of the file name and to the room available. A name like ".app" gives an
  // empty stem, which WriteMiniDump refuses.
  const size_t length = std::min(dot ? static_cast<size_t>(dot - name) : std::strlen(name), stemCapacity - 1);
  std::memcpy(stem, name, length);
  stem[length] = '\0';
  const std::string root = DataRoot();
  if (root.size() >= folderCapacity) {
    // A cut path would name a different folder, so a root that does not fit yields an empty one,
    // and WriteMiniDump then fails.
    folder[0] = '\0';
    return;
  }
  std::memcpy(folder, root.c_str(), root.size() + 1);
}

// Stops no threads itself: call SuspendOtherThreads first, or the dump holds the calling thread
// alone. On success `path` holds the name of the new file.
bool WriteMiniDump(const char* folder, const char* stem, char* path, size_t capacity, int sig,
                   const siginfo_t* info, const void* context, const CrashDumpHeader& header) {
  if (!folder || !*folder || !stem || !*stem || !path) return false;
  const int fd = CreateDumpFile(folder, stem, path, capacity);
  if (fd < 0) return false;
  return WriteDump(fd, sig, info, context, CurrentThreadId(), header);
}

// Saves the replaced actions in `chain` at the same indexes as kCrashSignals, which
// ChainCrashSignal relies on. Installing the same handler twice with one chain would store the
// handler as its own predecessor.
void InstallCrashHandler(void (*handler)(int, siginfo_t*, void*), CrashHandlerChain* chain) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  for (const int s : kCrashSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sa.sa_sigaction = handler;
  for (int i = 0; i < kCrashSignalCount; ++i) ::sigaction(kCrashSignals[i], &sa, &chain->previous[i]);
}

// Passes the signal to the handler that was there before, then lets the default action end the
// process. A signal not in kCrashSignals goes straight to the default action.
void ChainCrashSignal(int sig, siginfo_t* info, void* context, const CrashHandlerChain& chain) {
  int index = 0;
  while (index < kCrashSignalCount && kCrashSignals[index] != sig) ++index;
  if (index < kCrashSignalCount) {
    const struct sigaction& prev = chain.previous[index];
    // The flag tells which of the two handler forms was stored, and so how many arguments the call
    // needs.
    if (prev.sa_flags & SA_SIGINFO) {
      if (prev.sa_sigaction) prev.sa_sigaction(sig, info, context);
    } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
      prev.sa_handler(sig);
    }
  }
  // Reached only if the earlier handler returns. The signal is sent to this very thread; while it
  // is blocked during its own handler it stays pending and takes effect when that handler returns.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  ::sigaction(sig, &dfl, nullptr);
  ::syscall(SYS_tgkill, ::getpid(), static_cast<pid_t>(::syscall(SYS_gettid)), sig);
}

void SpawnFromCrashHandler(const char* path, char* const argv[]) {
  // fork() without the library's fork handlers.
  const auto rawFork = [] { return static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)); };
  // Forks twice: the middle process exits at once and is reaped below, so the caller neither waits
  // for the started program nor leaves a zombie.
  const pid_t child = rawFork();
  if (child == 0) {
    if (rawFork() == 0) {
      // The signal mask survives execve, so without this the new program would start with the
      // crash signals still blocked.
      sigset_t none;
      ::sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(path, argv, environ);
      ::_exit(127);
    }
    ::_exit(0);
  }
  if (child > 0) {
    // Waits for the short-lived middle process only, and tries again when a signal interrupts the
    // wait.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace plat
