// Crashpost as the crash handlers start it, against the web host double: the
// form and its order, the zip it sends, the files it leaves, the paths it
// refuses, the size under which nothing is sent, a host that drops the
// upload, the crashed process it closes or ends, and a real crash reported
// through it.
#include "tools/crashupload/CrashUpload.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/webhost/WebHostDouble.h"
#include "testing/windriver/tests/TalvoProgram.h"

namespace fs = std::filesystem;
using testing_support::WaitFor;
using windriver_tests::Program;
using windriver_tests::ReadFile;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The same size and seed give the same bytes each time, so a test can regenerate the expected
// content instead of keeping it. Random bytes hardly compress, which keeps the size of a zip close
// to that of its dump.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

struct ZipEntry {
  std::string name;
  std::string bytes;
};

// The entries of a zip held in memory.
std::vector<ZipEntry> ReadZip(const std::string& bytes) {
  std::vector<ZipEntry> out;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: it reads straight from `bytes`, which must stay
  // alive until the archive is closed.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  // A source that could not be opened as an archive still belongs to the caller and is freed here.
  // The empty result then fails the callers' check for exactly one entry.
  if (!archive) {
    if (source) zip_source_free(source);
    zip_error_fini(&error);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    ZipEntry e;
    e.name = st.name;
    // The buffer takes the uncompressed size first, because zip_fread fills existing storage with
    // the inflated bytes.
    e.bytes.resize(static_cast<size_t>(st.size));
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (f) {
      zip_fread(f, e.bytes.data(), st.size);
      zip_fclose(f);
    }
    out.push_back(e);
  }
  zip_close(archive);
  zip_error_fini(&error);
  return out;
}

std::vector<std::string> FieldNames(const webhost::Request& r) {
  std::vector<std::string> names;
  for (const webhost::FormField& f : r.fields) names.push_back(f.name);
  return names;
}

// The pointer leads into `r`, so the request must outlive it; that is why the tests copy the
// request into a local first. A missing field gives null.
const webhost::FormField* Field(const webhost::Request& r, const std::string& name) {
  for (const webhost::FormField& f : r.fields)
    if (f.name == name) return &f;
  return nullptr;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order; sorting lets whole listings be compared with ==.
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test its own temporary folder with a data root, a runtime folder and a dump folder,
// plus a running web host double. Uploader and target run as separate processes and are judged by
// their output, the requests the host received and the files left behind.
class CrashUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "crashpost-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer, and
    // `templ` holds the real name only afterwards.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    f_ = templ;
    dumps_ = f_ + "/dumps";
    for (const char* sub : {"/run", "/dumps", "/data/config"}) fs::create_directories(f_ + sub);
    fs::permissions(f_ + "/run", fs::perms::owner_all);
    ASSERT_TRUE(host_.Start(0, "127.0.0.1"));
    // The host has to be started before this, since its address goes into the settings the
    // uploader reads. With no [CrashUpload] section the uploader builds its address from this web
    // host.
    WriteFile(f_ + "/data/config/sys.cfg", "[Web]\r\nHost=" + host_.HostPort() + "\r\n");
  }
  void TearDown() override {
    host_.Stop();
    // The error_code overload keeps a failed removal from throwing out of the tear-down.
    std::error_code ec;
    fs::remove_all(f_, ec);
  }

  std::vector<std::string> Environment() const {
    return {"TALVO_DATA_ROOT=" + f_ + "/data", "XDG_RUNTIME_DIR=" + f_ + "/run", "QT_QPA_PLATFORM=offscreen"};
  }

  // Runs Crashpost to its end; its output.
  std::string Run(const std::vector<std::string>& args) {
    Program p(CRASHPOST, args, Environment(), f_ + "/crashpost.out");
    // These are EXPECT checks because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a string. Exit code 0 is required in every test, also where
    // nothing is sent.
    EXPECT_TRUE(WaitFor([&] { return p.Ended(); }, 60000));
    EXPECT_TRUE(WIFEXITED(p.Status()) && WEXITSTATUS(p.Status()) == 0) << p.Status();
    return p.Output();
  }

  // A dump whose zip is well over the smallest size sent, with its report.
  std::string BigDump(const std::string& name = "Talvo.dmp") {
    const std::string dump = dumps_ + "/" + name;
    // 16,000 random bytes stay near that size when deflated, well over the 10,240 limit. A
    // successful upload deletes the dump and report, so tests that upload repeatedly call this
    // again for each run.
    WriteFile(dump, RandomBytes(16000, 7));
    WriteFile(dumps_ + "/" + name.substr(0, name.rfind('.')) + ".rpt", "report\n");
    return dump;
  }

  std::unique_ptr<Program> StartTarget(const std::string& mode) {
    auto target = std::make_unique<Program>(CLOSE_TARGET, std::vector<std::string>{mode}, Environment(),
                                            f_ + "/target-" + mode + ".out");
    // The target prints "ready" after showing its window, so the uploader cannot come too early to
    // find it. Watching for its end as well avoids sitting out the 30 seconds when it fails to
    // start.
    EXPECT_TRUE(WaitFor([&] { return target->Output().find("ready") != std::string::npos || target->Ended(); }, 30000));
    EXPECT_FALSE(target->Ended()) << target->Output();
    return target;
  }

  std::string f_;
  std::string dumps_;
  webhost::WebHostDouble host_;
};

TEST_F(CrashUploadTest, TheHandlersCommandLineUploadsTheFormInOrderAndLeavesTheProcessAlone) {
  // This target would agree to close if it were asked. The command line below carries its process
  // id bare, without -p, so it must be left alone.
  auto running = StartTarget("agree");
  const std::string dump = BigDump();
  const std::string dumpBytes = ReadFile(dump);
  // Taken before and after the run, the two times bracket the moment the zip was named, so the
  // test needs no exact second.
  const long long before = static_cast<long long>(std::time(nullptr));
  const std::string out = Run({"-f", dump, "-t", "/opt/suite/Talvo", "-v", "2.0.1.8", "-a", "talvo",
                               std::to_string(running->Pid())});
  const long long after = static_cast<long long>(std::time(nullptr));

  // An ASSERT, since the next line indexes the first request and must not run without one.
  ASSERT_EQ(1u, host_.RequestCount()) << out;
  const webhost::Request r = host_.Requests()[0];
  EXPECT_EQ("POST", r.method);
  EXPECT_EQ("/crashupload.aspx", r.path);
  EXPECT_EQ("talvo User Agent v1.0", r.Header("User-Agent"));
  EXPECT_EQ("no-cache", r.Header("Pragma"));
  EXPECT_EQ((std::vector<std::string>{"APPTYPE", "ADDEDPARAM", "VERSION", "upfile"}), FieldNames(r));
  EXPECT_EQ("Talvo", Field(r, "APPTYPE")->bytes);
  EXPECT_EQ("talvo", Field(r, "ADDEDPARAM")->bytes);
  EXPECT_EQ("2.0.1.8", Field(r, "VERSION")->bytes);
  const webhost::FormField* upfile = Field(r, "upfile");
  ASSERT_NE(nullptr, upfile);
  // The zip is named after the Unix time of the upload.
  const std::string zipName = upfile->fileName;
  // More than four characters guarantees a name before ".zip" and keeps the subtraction below from
  // wrapping.
  ASSERT_GT(zipName.size(), 4u);
  EXPECT_EQ(".zip", zipName.substr(zipName.size() - 4));
  // atoll stops at the dot, so "1700000000.zip" reads as 1700000000.
  const long long stamp = std::atoll(zipName.c_str());
  EXPECT_GE(stamp, before) << zipName;
  EXPECT_LE(stamp, after) << zipName;
  const std::vector<ZipEntry> entries = ReadZip(upfile->bytes);
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("Talvo.dmp", entries[0].name);
  // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of binary bytes.
  EXPECT_TRUE(entries[0].bytes == dumpBytes);

  // Zip, dump and report are gone; the process was never asked anything.
  EXPECT_TRUE(fs::is_empty(dumps_)) << FilesIn(dumps_).front();
  // Nine arguments and the program name make 10; a find result of 0 means this is the very first
  // output.
  EXPECT_EQ(0u, out.find("argc=10\n")) << out;
  EXPECT_NE(out.find("added '" + dump + "' to zip file '" + dumps_ + "/" + zipName + "'\n"), std::string::npos) << out;
  EXPECT_FALSE(running->Ended());
  EXPECT_EQ(running->Output().find("query"), std::string::npos) << running->Output();
}

TEST_F(CrashUploadTest, OptionsKeepTheirLastValueAnEmptyTagIsAbsentAndValuesPrintAsThemselves) {
  // An address of the program's settings wins over the web host.
  WriteFile(f_ + "/data/config/sys.cfg",
            "[Web]\r\nHost=127.0.0.1:9\r\n[CrashUpload]\r\nAddress=http://" + host_.HostPort() + "/crash/up.aspx\r\n");
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> fields;  // name=value, upfile left out
    // The expected echo of the options, in command-line order. The "%s%n" case shows that values
    // are printed as data and not used as a format.
    std::string printed;
  } cases[] = {
      {{"-a", "one", "-a", "two"}, {"ADDEDPARAM=two"}, "  one\n  two\n"},
      {{"-a", "", "-v", "1.0"}, {"VERSION=1.0"}, "  \n  1.0\n"},
      {{"-v", "%s%n", "-t", "C:\\suite\\Talvo.exe"}, {"APPTYPE=Talvo.exe", "VERSION=%s%n"}, "  %s%n\n  C:\\suite\\Talvo.exe\n"},
  };
  for (const auto& c : cases) {
    // The host keeps counting across the cases, so each one is measured against the count before
    // it.
    const size_t already = host_.RequestCount();
    std::vector<std::string> args = {"-f", BigDump()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string out = Run(args);
    ASSERT_EQ(already + 1, host_.RequestCount()) << out;
    const webhost::Request r = host_.Requests().back();
    EXPECT_EQ("/crash/up.aspx", r.path);
    std::vector<std::string> got;
    for (const webhost::FormField& f : r.fields)
      if (f.name != "upfile") got.push_back(f.name + "=" + f.bytes);
    // The fields follow the form's fixed order, not that of the command line: the third case gives
    // -v before -t, yet APPTYPE comes first.
    EXPECT_EQ(c.fields, got) << c.printed;
    EXPECT_EQ("upfile", r.fields.back().name);
    // -f comes first in the arguments, so the dump path is echoed directly before the values of
    // the case.
    EXPECT_NE(out.find("  " + dumps_ + "/Talvo.dmp\n" + c.printed), std::string::npos) << out;
  }
}

TEST_F(CrashUploadTest, APathThatIsNotAbsoluteEndsInASeparatorOrNamesNoDotDoesNothing) {
  const std::string dump = BigDump();
  WriteFile(dumps_ + "/nodot", RandomBytes(16000, 8));
  const std::vector<std::string> before = FilesIn(dumps_);
  const std::string relative = fs::relative(dump, fs::current_path()).string();
  ASSERT_FALSE(relative.empty());
  ASSERT_NE('/', relative[0]);
  // Shows that the relative path does reach the dump from here, so its refusal is due to its form
  // and not to a missing file.
  ASSERT_TRUE(fs::exists(relative));
  // Each path fails for its own reason: relative, ending in '/' or '\', and no dot in an existing
  // file of sufficient size. The last one has a valid form but names no file, so the check for a
  // regular file stops it.
  const std::vector<std::string> paths = {relative, dumps_ + "/", dumps_ + "\\", dumps_ + "/nodot",
                                          dumps_ + "/missing.dmp"};
  for (const std::string& path : paths) {
    const std::string out = Run({"-f", path, "-t", "Talvo", "-v", "1"});
    EXPECT_EQ(0u, host_.RequestCount()) << path;
    EXPECT_EQ(before, FilesIn(dumps_)) << path;
    // A failed attempt at zipping would also print "zip file", so its absence shows that the run
    // stopped before that step.
    EXPECT_EQ(out.find("zip file"), std::string::npos) << out;
  }
  Run({"-t", "Talvo"});
  EXPECT_EQ(0u, host_.RequestCount());
  EXPECT_EQ(ReadFile(dump).size(), 16000u);
}

TEST_F(CrashUploadTest, OnlyARegularFileOfThisUsersIsTakenNeverALinkNorAnotherUsersFile) {
  // A link at the dump's name, to a file of this user's that is no dump.
  const std::string victim = f_ + "/victim";
  WriteFile(victim, RandomBytes(16000, 9));
  const std::string link = dumps_ + "/Talvo.dmp";
  fs::create_symlink(victim, link);
  WriteFile(dumps_ + "/Talvo.rpt", "report\n");
  std::vector<std::string> paths = {link};
  // Another user's file, where this test may make one.
  const std::string foreign = dumps_ + "/Other.dmp";
  // Only root may give a file away, so the foreign file is tried only when the test runs as root;
  // otherwise the link is the only path.
  if (::geteuid() == 0) {
    WriteFile(foreign, RandomBytes(16000, 10));
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    paths.push_back(foreign);
  }
  const std::vector<std::string> before = FilesIn(dumps_);
  for (const std::string& path : paths) {
    const std::string out = Run({"-f", path, "-t", "Talvo", "-v", "1"});
    EXPECT_EQ(0u, host_.RequestCount()) << path;
    EXPECT_EQ(out.find("zip file"), std::string::npos) << out;
  }
  EXPECT_EQ(before, FilesIn(dumps_));
  EXPECT_TRUE(fs::is_symlink(link));
  // The same size and seed rebuild the original content, which proves that the link's target was
  // neither changed nor deleted.
  EXPECT_EQ(ReadFile(victim), RandomBytes(16000, 9));

  // The zipping itself refuses a link, whatever was checked before it.
  EXPECT_FALSE(ZipDumpFile(f_ + "/probe.zip", link, "Talvo.dmp"));
  // The link is refused when the dump is opened, before any zip is created.
  EXPECT_FALSE(fs::exists(f_ + "/probe.zip"));
  EXPECT_FALSE(IsOwnRegularFile(link));
  EXPECT_TRUE(IsOwnRegularFile(victim));
  // A directory fails although it belongs to this user, because it is not a regular file.
  EXPECT_FALSE(IsOwnRegularFile(dumps_));

  // The same dump as a file of its own is sent.
  fs::remove(link);
  // The copy has the same name and bytes as the link offered, so only the kind of file differs
  // from the refused run.
  fs::copy_file(victim, link);
  Run({"-f", link, "-t", "Talvo", "-v", "1"});
  EXPECT_EQ(1u, host_.RequestCount());
  EXPECT_FALSE(fs::exists(link));
}

TEST_F(CrashUploadTest, AZipOfTheSmallestSizeIsSentAndOneByteLessIsDeletedWithTheDump) {
  // Dumps whose zips are exactly 10,240 and 10,239 bytes, found by zipping.
  auto zipSizeOf = [&](size_t n) {
    // The entry name is stored in the zip and counts towards its size, so the probe uses the same
    // "crash.dmp" as the real run below. The seed must match too.
    WriteFile(f_ + "/probe/crash.dmp", RandomBytes(n, 11));
    const std::string zip = f_ + "/probe/probe.zip";
    fs::remove(zip);
    if (!ZipDumpFile(zip, f_ + "/probe/crash.dmp", "crash.dmp")) return -1LL;
    return static_cast<long long>(fs::file_size(zip));
  };
  auto dumpSizeFor = [&](long long target) {
    // Since the data hardly compresses, a byte more in the dump is about a byte more in the zip,
    // and the miss can be added to the length. If 10,000 bytes gave a zip of 10,150, a target of
    // 10,240 would make the next try 10,090. Eight rounds bound the search and a failed zip (-1)
    // ends it.
    size_t n = 10000;
    for (int i = 0; i < 8; ++i) {
      const long long size = zipSizeOf(n);
      if (size == target || size < 0) break;
      n = static_cast<size_t>(static_cast<long long>(n) + target - size);
    }
    // The loop may run out of rounds without a hit, so the length found is zipped once more and
    // checked.
    EXPECT_EQ(target, zipSizeOf(n));
    return n;
  };
  const size_t exact = dumpSizeFor(kSmallestCrashZip);
  const size_t under = dumpSizeFor(kSmallestCrashZip - 1);

  const std::string dump = dumps_ + "/crash.dmp";
  WriteFile(dump, RandomBytes(exact, 11));
  WriteFile(dumps_ + "/crash.rpt", "report\n");
  Run({"-f", dump, "-t", "Talvo", "-v", "1"});
  ASSERT_EQ(1u, host_.RequestCount());
  EXPECT_EQ(static_cast<size_t>(kSmallestCrashZip), Field(host_.Requests()[0], "upfile")->bytes.size());
  EXPECT_TRUE(fs::is_empty(dumps_));

  WriteFile(dump, RandomBytes(under, 11));
  WriteFile(dumps_ + "/crash.rpt", "report\n");
  Run({"-f", dump, "-t", "Talvo", "-v", "1"});
  // Still 1 from the first upload: the zip that is one byte short adds no request.
  EXPECT_EQ(1u, host_.RequestCount());
  // Dump and zip are deleted for being too small, but the report is not touched on this path.
  EXPECT_EQ((std::vector<std::string>{"crash.rpt"}), FilesIn(dumps_));
}

TEST_F(CrashUploadTest, AnUploadTheHostDropsKeepsDumpAndReportAndRemovesOnlyTheZip) {
  host_.SetRequestCut(2000);
  const std::string dump = BigDump();
  const std::string out = Run({"-f", dump, "-t", "Talvo", "-v", "1", "-a", "talvo"});
  // This text is printed only after a failed post, so the zipping had succeeded and the files
  // below are what that path leaves.
  EXPECT_NE(out.find("send dmp file error: "), std::string::npos) << out;
  EXPECT_EQ((std::vector<std::string>{"Talvo.dmp", "Talvo.rpt"}), FilesIn(dumps_));
  EXPECT_EQ(16000u, ReadFile(dump).size());
}

TEST_F(CrashUploadTest, TheCrashedProcessIsClosedWhenItAgreesLeftWhenItRefusesAndEndedWhenItStays) {
  const struct {
    const char* mode;
    bool closed;  // got WM_CLOSE
    bool runs;    // still runs after the uploader ended
    bool killed;
  } cases[] = {
      {"agree", true, false, false},
      {"refuse", false, true, false},
      {"linger", true, false, true},
  };
  for (const auto& c : cases) {
    auto target = StartTarget(c.mode);
    const size_t already = host_.RequestCount();
    // With -p the closing comes before the zipping, so for "linger" the run includes the full
    // 5-second wait before the kill.
    Run({"-f", BigDump(), "-t", "Talvo", "-v", "1", "-p", std::to_string(target->Pid())});
    // The upload goes on whatever the process did.
    EXPECT_EQ(already + 1, host_.RequestCount()) << c.mode;
    // The target flushes each line as it prints it, so its output is complete even when it was
    // killed.
    const std::string said = target->Output();
    EXPECT_NE(said.find("query\n"), std::string::npos) << c.mode << ": " << said;
    EXPECT_EQ(c.closed, said.find("close\n") != std::string::npos) << c.mode << ": " << said;
    if (c.runs) {
      EXPECT_FALSE(target->Ended()) << c.mode;
      continue;
    }
    ASSERT_TRUE(WaitFor([&] { return target->Ended(); }, 10000)) << c.mode;
    // SIGKILL as the ending signal tells the uploader's kill from a target that left by itself,
    // which exits with 0 after WM_CLOSE.
    if (c.killed) {
      EXPECT_TRUE(WIFSIGNALED(target->Status()) && WTERMSIG(target->Status()) == SIGKILL) << target->Status();
    } else {
      EXPECT_TRUE(WIFEXITED(target->Status()) && WEXITSTATUS(target->Status()) == 0) << target->Status();
    }
  }
}

TEST_F(CrashUploadTest, ARealCrashIsReportedThroughTheUploader) {
  const std::string program = f_ + "/crash/crashhandler_child_stamped";
  fs::create_directories(f_ + "/crash");
  fs::copy_file(CRASH_CHILD_STAMPED, program);
  std::vector<std::string> env = Environment();
  // The copied program runs from the temporary folder, so the loader is told where to find the
  // shared libraries.
  env.push_back(std::string("LD_LIBRARY_PATH=") + TALVO_BIN_DIR);
  // The child is handed the uploader's path and a tag; the tag is expected back as ADDEDPARAM and
  // inside the dump itself.
  Program child(program, {"noisy", CRASHPOST, "Webrunner"}, env, f_ + "/child.out");
  ASSERT_TRUE(WaitFor([&] { return child.Ended(); }, 30000));
  // The crash ends the program by the signal, or by a failure exit where the
  // sanitizers' own handler stands behind the crash handler.
  EXPECT_TRUE(WIFSIGNALED(child.Status()) || (WIFEXITED(child.Status()) && WEXITSTATUS(child.Status()) != 0))
      << child.Output();
  // The uploader runs on after the crashed program: its upload, then the
  // dump gone.
  ASSERT_TRUE(WaitFor([&] { return host_.RequestCount() == 1; }, 60000)) << child.Output();
  // The dump was made under the data root with the crashed process's id.
  const std::string dumpName = "crashhandler_child_stamped." + std::to_string(child.Pid()) + ".dmp";
  // The request is counted before the uploader has finished, so the deletion of the dump needs a
  // wait of its own.
  ASSERT_TRUE(WaitFor([&] { return !fs::exists(f_ + "/data/" + dumpName); }, 30000));
  EXPECT_FALSE(fs::exists(f_ + "/crash/crashhandler_child_stamped.dmp"));
  const webhost::Request r = host_.Requests()[0];
  EXPECT_EQ((std::vector<std::string>{"APPTYPE", "ADDEDPARAM", "VERSION", "upfile"}), FieldNames(r));
  EXPECT_EQ("crashhandler_child_stamped", Field(r, "APPTYPE")->bytes);
  EXPECT_EQ("1.2.3.4", Field(r, "VERSION")->bytes);
  EXPECT_EQ("Webrunner", Field(r, "ADDEDPARAM")->bytes);
  const std::vector<ZipEntry> entries = ReadZip(Field(r, "upfile")->bytes);
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(dumpName, entries[0].name);
  EXPECT_NE(entries[0].bytes.find("Webrunner"), std::string::npos);
  // Checked again after the dump has gone, to show that the crash was reported just once.
  EXPECT_EQ(1u, host_.RequestCount());
}

}  // namespace
