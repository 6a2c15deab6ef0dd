// Runs programs that install the crash handler and crash, each copied into a
// scratch folder with a data root of its own there, where its dump lands, with
// the recording uploader stand-in as the uploader.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/common/WaitFor.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// status is the raw word from waitpid and has to be read with WIFEXITED, WIFSIGNALED and their
// companions. pid is kept after the child has ended because the dump's name and the uploader's
// last argument contain it.
struct ChildResult {
  pid_t pid = -1;
  int status = 0;
  std::string stderrText;
};

// A file that can't be opened gives an empty string, so callers can poll for text in a file that
// does not exist yet. Binary mode and the whole-buffer copy keep the NUL bytes that separate the
// uploader's recorded arguments.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A crash ends the child by the signal, or (with the sanitizers' own handler
// behind ours) by a failure exit.
bool DiedOfCrash(int status, int sig) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == sig) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

// Each test gets a scratch folder of its own. Run sets program_, which Expected reads, so the
// expected arguments can be built only after the run they belong to.
class CrashHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the template must be a writable string.
    std::string tmpl = (fs::temp_directory_path() / "crashhandler-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    // Resolves links in the temporary path, so that the paths compared as text below are in their
    // canonical form.
    dir_ = fs::canonical(tmpl);
    record_ = dir_ / "record";
    data_ = dir_ / "data";
    fs::create_directories(data_);
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Copies `binary` to <scratch>/<relName> and runs it with the arguments.
  ChildResult Run(const char* binary, const std::string& relName, const std::string& mode,
                  const std::string& uploader, const std::string& tag,
                  const std::function<void(pid_t)>& whileRunning = nullptr) {
    ChildResult r;
    program_ = dir_ / relName;
    fs::create_directories(program_.parent_path());
    // Tests that loop over cases run the same name again, so an earlier copy is replaced.
    fs::copy_file(binary, program_, fs::copy_options::overwrite_existing);
    fs::permissions(program_, fs::perms::owner_all);

    std::vector<std::string> env;
    // The three variables set below are dropped from the inherited environment first. With a name
    // present twice, which value the child sees would depend on how it looks it up.
    for (char** e = environ; *e; ++e) {
      if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0 && std::strncmp(*e, "TALVO_UPLOADER_RECORD=", 22) != 0 &&
          std::strncmp(*e, "TALVO_DATA_ROOT=", 16) != 0) {
        env.emplace_back(*e);
      }
    }
    // The copy runs outside its build folder, so the loader is told where to look for shared
    // libraries.
    env.push_back(std::string("LD_LIBRARY_PATH=") + TALVO_BIN_DIR);
    env.push_back("TALVO_UPLOADER_RECORD=" + record_.string());
    env.push_back("TALVO_DATA_ROOT=" + data_.string());
    std::vector<char*> envp;
    // envp holds pointers into the strings of env, so env must be complete by now: a later
    // push_back could move the strings and leave the pointers dangling. The same goes for args and
    // argv.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program_.string(), mode, uploader, tag};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string errFile = (dir_ / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error goes to a file that can be read while the child still runs. O_TRUNC removes
    // what an earlier run in the same test wrote.
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = posix_spawn(&r.pid, program_.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    if (rc != 0) return r;
    // Called after the start and before the wait, so the callback can act on the live process by
    // its pid.
    if (whileRunning) whileRunning(r.pid);
    // With WNOHANG, waitpid returns 0 while the child runs and its pid once, when it is reaped.
    // After 30 seconds the child is killed and reaped, so that no process is left behind.
    const bool ended = testing_support::WaitFor(
        [&] { return ::waitpid(r.pid, &r.status, WNOHANG) == r.pid; }, 30000);
    EXPECT_TRUE(ended) << "the crashing child did not end";
    if (!ended) {
      ::kill(r.pid, SIGKILL);
      ::waitpid(r.pid, &r.status, 0);
    }
    r.stderrText = ReadFile(errFile);
    return r;
  }

  // The uploader's arguments once it has recorded them; empty after a time-out.
  std::vector<std::string> UploaderArgs() {
    // The uploader is a separate process, so its record may appear after the crashed child has
    // been reaped.
    if (!testing_support::WaitFor([&] { return fs::exists(record_); }, 10000)) return {};
    const std::string text = ReadFile(record_);
    std::vector<std::string> args;
    size_t pos = 0;
    while (pos < text.size()) {
      // Each argument ends with a NUL, the last one included. In a record of "-f", NUL, "a", NUL,
      // the first end is 2, the next search starts at 3 and finds "a".
      const size_t end = text.find('\0', pos);
      args.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    return args;
  }

  // Ten strings in the exact order of the uploader's command line, its own path first and the
  // crashed process's pid last. Tests that check a size of 10 rely on this layout.
  std::vector<std::string> Expected(const fs::path& dump, const std::string& version, const std::string& tag,
                                    pid_t pid) {
    return {UPLOADER_STUB, "-f", dump.string(), "-t", program_.string(), "-v", version, "-a", tag,
            std::to_string(pid)};
  }

  // The dump of the process `pid` of the program `stem`, under the data root.
  fs::path Dump(const std::string& stem, pid_t pid) const {
    return data_ / (stem + "." + std::to_string(pid) + ".dmp");
  }

  fs::path dir_;
  fs::path data_;
  fs::path record_;
  fs::path program_;
};

TEST_F(CrashHandlerTest, CrashWritesTheDumpThenStartsTheUploader) {
  const ChildResult r = Run(CRASH_CHILD, "Talvo.exe", "segv", UPLOADER_STUB, "talvo");
  EXPECT_TRUE(DiedOfCrash(r.status, SIGSEGV)) << r.status;
  const fs::path dump = Dump("Talvo", r.pid);
  EXPECT_EQ(UploaderArgs(), Expected(dump, "0.0.0.0", "talvo", r.pid));

  ASSERT_TRUE(fs::exists(dump));
  const std::string text = ReadFile(dump);
  // rfind with position 0 can match only at the start, so this means "begins with".
  EXPECT_EQ(text.rfind("talvo crash dump 1\n", 0), 0u);
  const std::string pid = std::to_string(r.pid);
  // The leading newline ties each pattern to the start of a line. The signal pattern stops after
  // "code" because the number that follows is not checked, and three threads are the crashing one
  // plus the two waiting ones.
  for (const std::string& line :
       {"\nprogram " + program_.string() + "\n", "\npid " + pid + "\n", std::string("\ntag talvo\n"),
        std::string("\nsignal 11 SIGSEGV code "), std::string("\nthreads 3\n"), "\nthread " + pid + " crashed\n",
        std::string("\nmodules\n"), std::string("\nend\n")}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // The two other threads were frozen, with their registers and stacks.
  size_t frozen = 0;
  for (size_t p = text.find(" frozen\nregisters "); p != std::string::npos;
       p = text.find(" frozen\nregisters ", p + 1)) {
    ++frozen;
  }
  EXPECT_EQ(frozen, 2u);
  EXPECT_NE(text.find("\nstack 0x"), std::string::npos);
  // The program itself is among the loaded modules.
  EXPECT_NE(text.find(program_.string(), text.find("\nmodules\n")), std::string::npos);
}

TEST_F(CrashHandlerTest, TheDumpIsNamedAfterTheFileNameWithoutItsExtensionUnderTheDataRoot) {
  // The dot in the folder name "a.b" must not be taken for an extension, and only the last
  // extension goes: "up.bin.exe" leaves "up.bin".
  const struct {
    const char* program;
    const char* stem;
  } cases[] = {
      {"Talvo", "Talvo"},
      {"a.b/Talvo", "Talvo"},
      {"a.b/up.bin.exe", "up.bin"},
  };
  for (const auto& c : cases) {
    // UploaderArgs waits merely for the record to exist, so one left by the previous case would be
    // read as this one's.
    fs::remove(record_);
    const ChildResult r = Run(CRASH_CHILD, c.program, "segv", UPLOADER_STUB, "t");
    EXPECT_TRUE(fs::exists(Dump(c.stem, r.pid))) << c.program;
    const auto args = UploaderArgs();
    ASSERT_EQ(args.size(), 10u) << c.program;
    EXPECT_EQ(args[2], Dump(c.stem, r.pid).string());
    // Nothing beside the program itself.
    for (const auto& e : fs::directory_iterator(program_.parent_path()))
      EXPECT_NE(e.path().extension(), ".dmp") << e.path();
  }
}

TEST_F(CrashHandlerTest, ALinkOrFilePlantedAtTheDumpsNameIsNeitherFollowedNorOverwritten) {
  const fs::path victim = dir_ / "victim";
  {
    std::ofstream(victim) << "precious";
  }
  fs::path planted, taken, next;
  // The planted names contain the child's pid, which is known only once it runs. The "hold" mode
  // therefore keeps it waiting until the files are in place and SIGUSR1 arrives.
  const ChildResult r = Run(CRASH_CHILD, "Talvo", "hold", UPLOADER_STUB, "talvo", [&](pid_t pid) {
    // The child says "ready" after blocking SIGUSR1. Sent earlier, the signal would kill it
    // instead of letting it go on to the crash.
    ASSERT_TRUE(testing_support::WaitFor([&] { return ReadFile(dir_ / "stderr").find("ready") != std::string::npos; },
                                         10000));
    // The first name a link to another file, the second one a file there already.
    planted = Dump("Talvo", pid);
    fs::create_symlink(victim, planted);
    taken = data_ / ("Talvo." + std::to_string(pid) + ".1.dmp");
    std::ofstream(taken) << "someone's";
    next = data_ / ("Talvo." + std::to_string(pid) + ".2.dmp");
    ::kill(pid, SIGUSR1);
  });
  EXPECT_TRUE(DiedOfCrash(r.status, SIGSEGV)) << r.status;
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_EQ(ReadFile(taken), "someone's");
  EXPECT_EQ(ReadFile(next).rfind("talvo crash dump 1\n", 0), 0u);
  // The dump holds stack memory, so the file must be readable and writable by its owner alone.
  EXPECT_EQ(fs::status(next).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(UploaderArgs(), Expected(next, "0.0.0.0", "talvo", r.pid));
}

// The stamped child carries a version block; for the plain child the other tests expect 0.0.0.0.
TEST_F(CrashHandlerTest, VersionComesFromTheProgramsVersionBlock) {
  const ChildResult r = Run(CRASH_CHILD_STAMPED, "Talvo.exe", "segv", UPLOADER_STUB, "talvo");
  EXPECT_EQ(UploaderArgs(), Expected(Dump("Talvo", r.pid), "1.2.3.4", "talvo", r.pid));
  EXPECT_NE(ReadFile(Dump("Talvo", r.pid)).find("\nversion 1.2.3.4\n"), std::string::npos);
}

TEST_F(CrashHandlerTest, EmptyUploaderPathWritesTheDumpAndStartsNothing) {
  const ChildResult r = Run(CRASH_CHILD, "Talvo", "segv", "", "talvo");
  EXPECT_TRUE(DiedOfCrash(r.status, SIGSEGV));
  EXPECT_TRUE(fs::exists(Dump("Talvo", r.pid)));
  // That something does not happen can't be waited for, so an uploader gets 300 ms to leave its
  // record before its absence is checked.
  testing_support::PumpFor(300);
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(CrashHandlerTest, TagGivenAtInstallationOrLater) {
  const std::string longTag(300, 'x');
  const struct {
    const char* mode;
    std::string tag;
    std::string reported;
  } cases[] = {
      {"segv", longTag, longTag.substr(0, 259)},
      {"settag", "talvo(12345)", "talvo(12345)"},
      // 0xB0 0xA1 would straddle byte 259: the cut keeps whole characters.
      {"segv", std::string(258, 'y') + "\xB0\xA1", std::string(258, 'y')},
      // A second installation replaces the tag, keeps the uploader and does not
      // put the handler in front of the program's own again.
      {"reinstall", "first", "second"},
  };
  for (const auto& c : cases) {
    fs::remove(record_);
    const ChildResult r = Run(CRASH_CHILD, "Talvo", c.mode, UPLOADER_STUB, c.tag);
    EXPECT_EQ(UploaderArgs(), Expected(Dump("Talvo", r.pid), "0.0.0.0", c.reported, r.pid)) << c.mode;
    // Checked in both directions: the program's own handler must be heard in the "reinstall" case
    // and must stay silent in the others.
    EXPECT_EQ(r.stderrText.find("own handler") != std::string::npos, std::string(c.mode) == "reinstall")
        << c.mode;
  }
}

// The earlier handler leaves through _exit(42), after which nothing more can run in the child. The
// dump and the uploader's start must therefore already be behind it.
TEST_F(CrashHandlerTest, PreviousHandlerRunsAfterTheDumpAndTheUploader) {
  const ChildResult r = Run(CRASH_CHILD, "Talvo", "chain", UPLOADER_STUB, "talvo");
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 42);
  EXPECT_NE(r.stderrText.find("own handler"), std::string::npos);
  EXPECT_TRUE(fs::exists(Dump("Talvo", r.pid)));
  EXPECT_EQ(UploaderArgs(), Expected(Dump("Talvo", r.pid), "0.0.0.0", "talvo", r.pid));
}

TEST_F(CrashHandlerTest, AbortIsReportedAndEndsTheProcess) {
  const ChildResult r = Run(CRASH_CHILD, "Talvo", "abort", UPLOADER_STUB, "talvo");
  // Stricter than DiedOfCrash: after the report the process must still end by SIGABRT itself, not
  // by a failure exit.
  EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGABRT) << r.status;
  EXPECT_NE(ReadFile(Dump("Talvo", r.pid)).find("\nsignal 6 SIGABRT"), std::string::npos);
  EXPECT_EQ(UploaderArgs().size(), 10u);
}

}  // namespace
