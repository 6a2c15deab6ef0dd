/*
 * Checks how files, folders, addresses and programs are opened, and what is reported when that
 * fails. While a RecordingShell exists, requests are noted in it and programs do not run unless
 * RunPrograms is turned on; without one they really start. The tests write small shell scripts
 * into a directory of their own and use them as programs. Scripts that really run leave files
 * behind, and the tests wait for those files to learn what the program received or that it has
 * started.
 */
#include "platform/ui/Shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <atomic>
#include <optional>
#include <thread>

#include "testing/common/WaitFor.h"

namespace {

// The returned handle is really a status number: above 32 is success, and lower values such as
// SE_ERR_FNF are errors.
intptr_t Code(HINSTANCE h) { return reinterpret_cast<intptr_t>(h); }

TEST(ShellTest, RecordsInsteadOfRunning) {
  // The process id keeps test runs going on at the same time out of each other's directories.
  const auto dir = std::filesystem::temp_directory_path() / ("kit-shell-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string prog = (dir / "Patchling").string();
  std::ofstream(prog) << "#!/bin/sh\nexit 0\n";
  ::chmod(prog.c_str(), 0700);
  const std::string doc = (dir / "readme.txt").string();
  std::ofstream(doc) << "x";

  plat::ui::RecordingShell shell;
  struct Case {
    std::string file;
    const char* params;
    plat::ui::ShellRequest::Kind kind;
    std::string target;
  } cases[] = {
      {"http://127.0.0.1/help?id=1", nullptr, plat::ui::ShellRequest::Url, "http://127.0.0.1/help?id=1"},
      {dir.string(), nullptr, plat::ui::ShellRequest::Folder, dir.string()},
      {prog + ".exe", "C:\\talvo\\Talvo,show \"two words\"", plat::ui::ShellRequest::Program, prog},
      {doc, nullptr, plat::ui::ShellRequest::Document, doc},
  };
  // The program case asks for "Patchling.exe" although the file has no ending; the recorded target
  // must be the file that is really there.
  for (const auto& c : cases) EXPECT_GT(Code(ShellExecute(nullptr, "open", c.file.c_str(), c.params, nullptr, SW_SHOW)), 32) << c.file;
  const auto seen = shell.Requests();
  ASSERT_EQ(std::size(cases), seen.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(cases[i].kind, seen[i].kind) << i;
    EXPECT_EQ(cases[i].target, seen[i].target) << i;
  }
  // Parameters are split at spaces outside quotes, and the quotes are removed. The comma does not
  // split and the backslashes stay as they are, so two arguments come out.
  EXPECT_EQ((std::vector<std::string>{"C:\\talvo\\Talvo,show", "two words"}), seen[2].args);

  EXPECT_EQ(SE_ERR_FNF, Code(ShellExecute(nullptr, "open", (dir / "missing").string().c_str(), nullptr, nullptr, SW_SHOW)));
  EXPECT_EQ(SE_ERR_FNF, Code(ShellExecute(nullptr, "open", nullptr, nullptr, nullptr, SW_SHOW)));
  EXPECT_EQ(SE_ERR_NOASSOC, Code(ShellExecute(nullptr, "print", doc.c_str(), nullptr, nullptr, SW_SHOW)));
  // Still the four from the table: the three failed calls above leave no record.
  EXPECT_EQ(std::size(cases), shell.Requests().size());
  std::filesystem::remove_all(dir);
}

TEST(ShellTest, ArgumentsGoToTheProgramOneByOneAsTheyAre) {
  const auto dir = std::filesystem::temp_directory_path() / ("kit-shell-args-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string prog = (dir / "Ludora").string();
  // The script writes to a ".part" file and then renames it, so once this name exists its content
  // is complete.
  const std::string out = (dir / "argv.txt").string();
  // Writes its argument count and first argument where the test reads them.
  std::ofstream(prog) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << out << ".part\" && mv \"" << out << ".part\" \""
                      << out << "\"\n";
  ::chmod(prog.c_str(), 0700);
  const std::string doc = (dir / "readme.txt").string();
  std::ofstream(doc) << "x";
  // Holds quotes, a backslash, a line break, spaces, $HOME and a semicolon, which a shell or a
  // second round of splitting would change.
  const std::string arg = "<?xml version=\"1.0\"?>\r\n<MSG><CMD>GAMESTART</CMD> $HOME \\\" ;</MSG>";

  {
    // Lives only to the end of this block, so the same call below really starts the program.
    plat::ui::RecordingShell shell;
    EXPECT_GT(Code(ShellExecuteArgs(nullptr, (prog + ".exe").c_str(), {arg}, dir.string().c_str(), SW_SHOW)), 32);
    // A document cannot be given arguments, so this fails as having no program, and only the first
    // call is recorded.
    EXPECT_EQ(SE_ERR_NOASSOC, Code(ShellExecuteArgs(nullptr, doc.c_str(), {arg}, nullptr, SW_SHOW)));
    EXPECT_EQ(SE_ERR_FNF, Code(ShellExecuteArgs(nullptr, (dir / "missing").string().c_str(), {}, nullptr, SW_SHOW)));
    const auto seen = shell.Requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(plat::ui::ShellRequest::Program, seen[0].kind);
    EXPECT_EQ(prog, seen[0].target);
    EXPECT_EQ(std::vector<std::string>{arg}, seen[0].args);
  }

  // Run for real: the program sees one argument, byte for byte.
  ASSERT_GT(Code(ShellExecuteArgs(nullptr, prog.c_str(), {arg}, dir.string().c_str(), SW_SHOW)), 32);
  // The call returns without waiting for the program, so its output file is awaited.
  ASSERT_TRUE(testing_support::WaitFor([&] { return std::filesystem::exists(out); }, 10000));
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  // The 1 is the script's own argument count: the spaces inside the text did not split it.
  EXPECT_EQ("1|" + arg, got.str());
  std::filesystem::remove_all(dir);
}

TEST(ShellTest, EnvironmentEntriesReachTheProgramButNotItsCommandLine) {
  const auto dir = std::filesystem::temp_directory_path() / ("kit-shell-env-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string prog = (dir / "envprobe").string();
  const std::string out = (dir / "env.txt").string();
  // Prints the argument count, the variable and the script's own command line, whose zero bytes
  // become spaces. Inside $(...) the shell still expands $$ to the script's process id, not that
  // of the inner command.
  std::ofstream(prog) << "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$KIT_SHELL_SECRET\" \"$(tr '\\0' ' ' < /proc/$$/cmdline)\" > \""
                      << out << ".part\" && mv \"" << out << ".part\" \"" << out << "\"\n";
  ::chmod(prog.c_str(), 0700);
  const std::string secret = "<MSG><PWD>0123abcd</PWD></MSG>";
  {
    plat::ui::RecordingShell shell;
    EXPECT_GT(Code(ShellExecuteArgs(nullptr, prog.c_str(), {}, dir.string().c_str(), SW_SHOW,
                                    {"KIT_SHELL_SECRET=" + secret})),
              32);
    ASSERT_EQ(1u, shell.Requests().size());
    EXPECT_TRUE(shell.Requests()[0].args.empty());
    // The entry is recorded apart from the arguments, which stay empty.
    EXPECT_EQ(std::vector<std::string>{"KIT_SHELL_SECRET=" + secret}, shell.Requests()[0].environment);
  }
  ASSERT_GT(Code(ShellExecuteArgs(nullptr, prog.c_str(), {}, dir.string().c_str(), SW_SHOW,
                                  {"KIT_SHELL_SECRET=" + secret})),
            32);
  ASSERT_TRUE(testing_support::WaitFor([&] { return std::filesystem::exists(out); }, 10000));
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  // rfind with position 0 can match only at the start, so this tests the beginning of the text: no
  // arguments, then the variable unchanged.
  EXPECT_EQ(0u, got.str().rfind("0|" + secret + "|", 0)) << got.str();
  // The search starts after "0|" and the value, so the PWD inside the value itself is passed over
  // and only the command line is searched.
  EXPECT_EQ(std::string::npos, got.str().find("PWD", 2 + secret.size())) << got.str();
  std::filesystem::remove_all(dir);
}

TEST(ShellTest, ABareProgramNameIsFoundAlongThePath) {
  const auto dir = std::filesystem::temp_directory_path() / ("kit-shell-path-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string prog = (dir / "kitpathprobe").string();
  std::ofstream(prog) << "#!/bin/sh\nexit 0\n";
  ::chmod(prog.c_str(), 0700);
  // Written without execute permission, so the path search must pass over it even though the name
  // matches.
  std::ofstream((dir / "kitpathdoc").string()) << "not a program";
  const char* old = std::getenv("PATH");
  // Copied because the setenv below may invalidate the text that getenv points to.
  const std::string saved = old ? old : "";
  ::setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);
  {
    plat::ui::RecordingShell shell;
    EXPECT_GT(Code(ShellExecute(nullptr, "open", "kitpathprobe", nullptr, nullptr, SW_SHOW)), 32);
    // The ".exe" ending is dropped for the search too, so both calls lead to the same file.
    EXPECT_GT(Code(ShellExecute(nullptr, "open", "kitpathprobe.exe", "-x", nullptr, SW_SHOW)), 32);
    // Files that are not programs, and names not there, are not found.
    EXPECT_EQ(SE_ERR_FNF, Code(ShellExecute(nullptr, "open", "kitpathdoc", nullptr, nullptr, SW_SHOW)));
    EXPECT_EQ(SE_ERR_FNF, Code(ShellExecute(nullptr, "open", "kitpathmissing", nullptr, nullptr, SW_SHOW)));
    const auto seen = shell.Requests();
    ASSERT_EQ(2u, seen.size());
    for (const auto& r : seen) {
      EXPECT_EQ(plat::ui::ShellRequest::Program, r.kind);
      EXPECT_EQ(prog, r.target);
    }
  }
  ::setenv("PATH", saved.c_str(), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A program that appends a line to `log` and waits for `gate` to appear.
std::string GatedProgram(const std::filesystem::path& dir, const std::string& name) {
  const std::string prog = (dir / name).string();
  std::ofstream(prog) << "#!/bin/sh\necho ran >> \"" << (dir / "log").string() << "\"\nwhile [ ! -e \""
                      << (dir / "gate").string() << "\" ]; do sleep 0.05; done\nexit 0\n";
  ::chmod(prog.c_str(), 0700);
  return prog;
}

}  // namespace

TEST(ShellTest, ShellExecuteExHandsBackTheProcessToWaitOn) {
  const auto dir = std::filesystem::temp_directory_path() / ("kit-shellex-" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left; an old gate file would let
  // the program end at once.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string prog = GatedProgram(dir, "Setup");

  for (const bool recorded : {false, true}) {
    SCOPED_TRACE(recorded ? "recording shell running programs" : "the desktop");
    // Both files remain from the first round. The gate would end the second program early, and the
    // log would make it look started before it was.
    std::filesystem::remove(dir / "gate");
    std::filesystem::remove(dir / "log");
    std::optional<plat::ui::RecordingShell> shell;
    if (recorded) {
      shell.emplace();
      // Now requests are recorded and programs run as well, so this round must behave like the one
      // without a recording shell.
      shell->RunPrograms(true);
    }
    SHELLEXECUTEINFO info;
    // Asks for the process handle, which the waiting thread below needs.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = "open";
    // Kept in a named string because lpFile only points to the text; a temporary would be gone
    // before the call.
    const std::string file = prog + ".exe";
    info.lpFile = file.c_str();
    ASSERT_TRUE(ShellExecuteEx(&info));
    EXPECT_GT(Code(info.hInstApp), 32);
    ASSERT_NE(nullptr, info.hProcess);
    std::atomic<bool> ended{false};
    // The wait blocks, so it gets its own thread while this one checks that it is still waiting
    // and then opens the gate.
    std::thread waiter([&] {
      WaitForShellProcess(info.hProcess);
      ended = true;
    });
    ASSERT_TRUE(testing_support::WaitFor([&] { return std::filesystem::exists(dir / "log"); }));
    // The program has written its log but cannot finish without the gate, so a wait that is
    // already over would have returned too early.
    EXPECT_FALSE(ended.load());
    std::ofstream(dir / "gate") << "";
    waiter.join();
    EXPECT_TRUE(ended.load());
    if (recorded) {
      ASSERT_EQ(1u, shell->Requests().size());
      EXPECT_EQ(prog, shell->Requests()[0].target);
      EXPECT_EQ(plat::ui::ShellRequest::Program, shell->Requests()[0].kind);
    }
  }
}

TEST(ShellTest, ShellExecuteExRecordsWithoutRunningAndFailsWithoutAFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("kit-shellex2-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string prog = GatedProgram(dir, "Setup");
  plat::ui::RecordingShell shell;
  SHELLEXECUTEINFO info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = prog.c_str();
  ASSERT_TRUE(ShellExecuteEx(&info));
  EXPECT_EQ(nullptr, info.hProcess);  // recorded only: nothing to wait on
  // Waiting on the null handle must return at once, because no process was started.
  WaitForShellProcess(info.hProcess);
  EXPECT_EQ(1u, shell.Requests().size());
  EXPECT_FALSE(std::filesystem::exists(dir / "log"));

  const std::string missing = (dir / "absent.exe").string();
  // The same structure is used again, so the error code below must come from this second call.
  info.lpFile = missing.c_str();
  EXPECT_FALSE(ShellExecuteEx(&info));
  EXPECT_EQ(SE_ERR_FNF, Code(info.hInstApp));
  EXPECT_EQ(nullptr, info.hProcess);
}

TEST(ShellTest, ShellExecuteExFailsForAnExecutableFileThatIsNoProgram) {
  const auto dir = std::filesystem::temp_directory_path() / ("kit-shellex3-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string junk(512, '\x01');
  // A fixed formula gives the same bytes on every run. The | 1 makes each byte odd, so there are
  // no zero bytes or newlines, and the first two, 11 and 49, are not "#!".
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 37 + 11) | 1);
  // Three ways for a start to fail although the file exists and may be executed: unknown content,
  // no content, and a script whose interpreter is missing.
  const Case cases[] = {
      {"junk", junk},
      {"empty", ""},
      {"no interpreter", "#!" + (dir / "absent-shell").string() + "\nexit 0\n"},
  };
  for (const bool recorded : {false, true}) {
    std::optional<plat::ui::RecordingShell> shell;
    if (recorded) {
      shell.emplace();
      shell->RunPrograms(true);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (recorded ? ", recording shell running programs" : ", the desktop"));
      const std::string prog = (dir / "Setup").string();
      // Each case overwrites the same file, and trunc ensures that nothing of a longer earlier
      // case remains.
      std::ofstream(prog, std::ios::binary | std::ios::trunc) << c.bytes;
      // With execute permission set, the content is the only reason left for the failure.
      ASSERT_EQ(::chmod(prog.c_str(), 0700), 0);
      SHELLEXECUTEINFO info;
      info.fMask = SEE_MASK_NOCLOSEPROCESS;
      info.lpVerb = "open";
      info.lpFile = prog.c_str();
      EXPECT_FALSE(ShellExecuteEx(&info));
      // The missing interpreter is reported in the same way, not as SE_ERR_FNF, because the named
      // file itself was found.
      EXPECT_EQ(SE_ERR_NOASSOC, Code(info.hInstApp));
      EXPECT_EQ(nullptr, info.hProcess);
    }
  }
  std::filesystem::remove_all(dir);
}
