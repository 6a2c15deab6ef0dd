// The manifests on a scratch install folder: the server manifest's rules,
// installed versions read from stamped binaries, download states against the
// local manifest, its bytes as written, the disk-space seam, the setup
// package's place, the digest check and the sequence that queues downloads,
// seen through a recording wizard.
#include "tools/updater/UpdateManifest.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "client/core/UpdateCheck.h"
#include "platform/sys/Path.h"
#include "tools/updater/MD5Checksum.h"

namespace fs = std::filesystem;

namespace {

// Written in front of every manifest the fixture helpers produce, and also part of the expected
// text in the byte-exact tests. It ends with CR LF, so any change here must match what
// CreateLocalManifest and UpdateLocalManifest really write.
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n";

// Binary mode keeps CR LF as stored, which the byte comparisons need. A file that cannot be opened
// gives an empty string instead of an error, so a missing manifest shows up as a text mismatch.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Missing parent folders are created first. The stream is a temporary, so it is closed and flushed
// at the end of the statement and the next call can read the file back.
void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Builds one package entry as the server sends it. FILENAME is the name of the fetched file in
// "down", while REALNAME together with PATH says which installed file it replaces, so tests give
// the two different names to tell them apart.
std::string Type(const std::string& name, const std::string& real, const std::string& ver,
                 const std::string& size = "10", const std::string& md5 = "", const std::string& path = "",
                 const std::string& data = "0") {
  return "<TYPE><FILENAME>" + name + "</FILENAME><REALNAME>" + real + "</REALNAME><FILEVER>" + ver +
         "</FILEVER><FILEDATA>" + data + "</FILEDATA><FILESIZE>" + size + "</FILESIZE><FILEMD5>" + md5 +
         "</FILEMD5><PATH>" + path + "</PATH><URL>http://127.0.0.1/" + name + "</URL></TYPE>";
}

// What PrepareDownloads asked of the wizard.
class RecordingWizard : public IUpdateWizard {
 public:
  // Kept as a list and not as a last value, so that comparing with a one-element vector proves
  // exactly one step was asked for.
  void RunStep(int step) override { steps.push_back(step); }
  void SetWelcomeText(const std::string& text) override { welcome = text; }
  void ClearDownloadList() override { lines.clear(); }
  void AddDownloadLine(const std::string& line) override { lines.push_back(line); }
  // Uses at(), so changing a line that was never added throws and fails the test instead of
  // writing out of bounds.
  void SetDownloadLine(int index, const std::string& line) override { lines.at(index) = line; }
  void SelectDownloadLine(int index) override { selected = index; }
  void SetProgressBase(uint64_t bytes) override { progressBase = bytes; }
  UpdateDownloadCounters& Counters() override { return counters; }
  void QueueDownload(const std::string& url, const std::string& folder, const std::string& name) override {
    queued.emplace_back(url, folder, name);
  }
  void ResumeDownloads() override { ++resumed; }

  std::vector<int> steps;
  std::string welcome;
  std::vector<std::string> lines;
  int selected = -1;
  uint64_t progressBase = 0;
  // All three start away from zero, so the zeros the queueing test expects can only come from
  // PrepareDownloads resetting them.
  UpdateDownloadCounters counters{5, 5, 1};
  std::vector<std::tuple<std::string, std::string, std::string>> queued;
  int resumed = 0;
};

class UpdateManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in the string's own buffer, so templ holds the real
    // folder name afterwards. Each test gets its own folder, and parallel runs don't collide.
    std::string templ = (fs::temp_directory_path() / "patchman-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir = templ;
    // The tests append names directly to these two paths, so the trailing slash has to stay.
    install = dir + "/inst/";
    program = dir + "/prog/";
    fs::create_directories(install + "down");
    fs::create_directories(program);
    lists = std::make_unique<CUpdateManifest>(install, program);
    // Replaces the real disk query. The lambda reads freeBytes at the time of the call, so a test
    // may change it after SetUp, and it notes the folder it was asked about.
    lists->SetFreeSpaceReader([this](const std::string& folder, uint64_t* bytes) {
      askedFolder = folder;
      *bytes = freeBytes;
      return true;
    });
  }
  void TearDown() override { fs::remove_all(dir); }

  // Overwrites the server manifest, so one test can try several in turn. The root parameter must
  // open a PROG element, because the closing tag is fixed; a different root has to be written with
  // WriteFile.
  void Server(const std::string& types, const std::string& root = "<PROG VENDER=\"IM\">",
              bool edition = true) {
    WriteFile(install + "down/srvfileinfo.xml",
              std::string(kDecl) + root + (edition ? "<SRVEDITION><MAINVER>2.00.001</MAINVER></SRVEDITION>" : "") +
                  types + "</PROG>");
  }
  // Uses the unquoted VENDER=IM that the updater writes itself. File names passed here carry the
  // "down\" prefix, unlike the names in the server manifest.
  void Local(const std::string& types) {
    WriteFile(install + "down/haddownfileinfo.xml",
              std::string(kDecl) + "<PROG VENDER=IM><SRVEDITION><MAINVER>1.00.001</MAINVER></SRVEDITION>" + types +
                  "</PROG>");
  }
  std::vector<std::string> Names(const std::vector<UpdateFileEntry>& list) {
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.FILENAME);
    return names;
  }
  // The pointer leads into the given list, so it is good only until that list is refilled or
  // changed.
  const UpdateFileEntry* Find(const std::vector<UpdateFileEntry>& list, const std::string& name) {
    for (const auto& e : list)
      if (e.FILENAME == name) return &e;
    return nullptr;
  }
  // The target name may contain a subfolder, which is created first. An earlier copy is
  // overwritten.
  void Install(const char* binary, const std::string& as) {
    fs::create_directories(fs::path(program + as).parent_path());
    fs::copy_file(binary, program + as, fs::copy_options::overwrite_existing);
  }

  std::string dir, install, program;
  std::unique_ptr<CUpdateManifest> lists;
  // 2^40 bytes, so the disk check passes unless a test lowers it. The constant is typed as 64 bits
  // because shifting a plain int that far is undefined.
  uint64_t freeBytes = uint64_t{1} << 40;
  std::string askedFolder;
};

// The optional SRVEDITION child before the packages must not shift or hide them. Both passes use
// the same object, so the exact two names in the second pass also show that a read replaces the
// list and does not append to it.
TEST_F(UpdateManifestTest, ServerManifestIsReadWithAndWithoutEdition) {
  const std::string types = Type("A.exe", "Talvo.exe", "1.0.0.5", "100", "aa", "") +
                            Type("B.dll", "B.dll", "2.0", "200", "bb", "plugins");
  for (bool edition : {true, false}) {
    SCOPED_TRACE(edition);
    Server(types, "<PROG VENDER=\"IM\">", edition);
    ASSERT_TRUE(lists->ReadServerManifest());
    ASSERT_EQ(Names(lists->m_serverList), (std::vector<std::string>{"A.exe", "B.dll"}));
    const UpdateFileEntry& b = lists->m_serverList[1];
    EXPECT_EQ(b.REALNAME, "B.dll");
    EXPECT_EQ(b.FILEVER, "2.0");
    EXPECT_EQ(b.FILESIZE, "200");
    EXPECT_EQ(b.FILEMD5, "bb");
    EXPECT_EQ(b.PATH, "plugins");
    EXPECT_EQ(b.FILEDATA, "0");
    EXPECT_EQ(b.URL, "http://127.0.0.1/B.dll");
  }
}

// Each step overwrites the manifest of the previous one. VENDER must be present and is compared
// with its letter case, so "im" is refused.
TEST_F(UpdateManifestTest, ServerManifestRefusals) {
  EXPECT_FALSE(lists->ReadServerManifest());  // no file
  Server(Type("A.exe", "A.exe", "1"), "<PROG VENDER=\"im\">");
  EXPECT_FALSE(lists->ReadServerManifest());
  Server(Type("A.exe", "A.exe", "1"), "<PROG>");
  EXPECT_FALSE(lists->ReadServerManifest());
  WriteFile(install + "down/srvfileinfo.xml", std::string(kDecl) + "<OTHER VENDER=\"IM\"/>");
  EXPECT_FALSE(lists->ReadServerManifest());
  // Right vendor but unclosed elements: a cut-off document is refused as a whole, not read up to
  // the break.
  WriteFile(install + "down/srvfileinfo.xml", "<PROG VENDER=\"IM\"><TYPE>");
  EXPECT_FALSE(lists->ReadServerManifest());
  // The form the updater writes itself is taken.
  Server(Type("A.exe", "A.exe", "1"), "<PROG VENDER=IM>");
  EXPECT_TRUE(lists->ReadServerManifest());
  EXPECT_EQ(lists->m_serverList.size(), 1u);
}

// Covers a parent step, both kinds of separator, an empty name, a leading backslash, a drive
// prefix and a bare "..". The REALNAME check shows that nothing from the six dropped entries ends
// up in the one that is kept.
TEST_F(UpdateManifestTest, FileNamesThatLeaveTheDownloadFolderAreDroppedWithTheirEntry) {
  Server(Type("..\\x.exe", "x.exe", "1") + Type("a/b.exe", "b.exe", "1") + Type("", "c.exe", "1") +
         Type("\\abs.exe", "d.exe", "1") + Type("C:e.exe", "e.exe", "1") + Type("..", "f.exe", "1") +
         Type("good.exe", "g.exe", "1"));
  ASSERT_TRUE(lists->ReadServerManifest());
  ASSERT_EQ(Names(lists->m_serverList), (std::vector<std::string>{"good.exe"}));
  EXPECT_EQ(lists->m_serverList[0].REALNAME, "g.exe");
}

// Elements before the first TYPE are skipped; from there on siblings are read whatever they are
// called. FILENAME opens a new entry and other known children fill the latest one. So "late",
// coming before b.exe's FILENAME, lands in a.exe, UNKNOWN is ignored, and "3" goes to b.exe.
TEST_F(UpdateManifestTest, EntriesFollowTheFirstTypeWhateverTheirNames) {
  Server("<OTHER><FILENAME>skipped.exe</FILENAME></OTHER>"
         "<TYPE><FILENAME>a.exe</FILENAME></TYPE>"
         "<PACK><FILEVER>late</FILEVER><FILENAME>b.exe</FILENAME><UNKNOWN>x</UNKNOWN><FILEVER>3</FILEVER></PACK>");
  ASSERT_TRUE(lists->ReadServerManifest());
  ASSERT_EQ(Names(lists->m_serverList), (std::vector<std::string>{"a.exe", "b.exe"}));
  EXPECT_EQ(lists->m_serverList[0].FILEVER, "late");  // a child before FILENAME fills the previous entry
  EXPECT_EQ(lists->m_serverList[1].FILEVER, "3");
}

TEST_F(UpdateManifestTest, InstalledVersionsDecideWhatIsOutdated) {
  Install(STAMPED_1005, "Talvo");  // "Talvo.exe" is the program "Talvo" here
  Install(STAMPED_1005, "sub/Same.bin");
  Install(STAMPED_1005, "Newer.bin");
  Install(UNSTAMPED_BINARY, "Plain.bin");
  Install(OVERSIZED_BINARY, "Big.bin");
  Server(Type("t.exe", "Talvo.exe", "1.0.0.5") + Type("s.exe", "Same.bin", "1.0.0.5", "1", "", "sub") +
         Type("n.exe", "Newer.bin", "1.0.0.6") + Type("p.exe", "Plain.bin", "1.0.0.5") +
         Type("b.exe", "Big.bin", "9.9.9.9") + Type("m.exe", "Missing.bin", "1.0"));
  ASSERT_TRUE(lists->ReadServerManifest());
  ASSERT_TRUE(lists->SelectOutdatedFiles());
  // The server's order is kept, so the index checks below rely on it.
  ASSERT_EQ(Names(lists->m_outdatedList), (std::vector<std::string>{"n.exe", "p.exe", "b.exe", "m.exe"}));
  EXPECT_EQ(lists->m_outdatedList[0].FILEVER, "1.0.0.5");  // commas and blanks gone
  EXPECT_EQ(lists->m_outdatedList[1].FILEVER, "");
  EXPECT_EQ(lists->m_outdatedList[2].FILEVER, "");
  EXPECT_EQ(lists->m_outdatedList[3].FILEVER, "");

  lists->BuildUpdateList();
  ASSERT_EQ(lists->m_updateList.size(), 4u);
  EXPECT_EQ(lists->m_updateList[0].FILEVER, "1.0.0.6");
  EXPECT_EQ(lists->m_updateList[3].FILEVER, "1.0");
}

// A false return from SelectOutdatedFiles means there is nothing to update; PrepareDownloads turns
// the same situation into step 7.
TEST_F(UpdateManifestTest, NothingOutdatedWhenEveryVersionMatchesIgnoringCase) {
  Install(STAMPED_1005, "Talvo");
  Server(Type("t.exe", "Talvo.exe", "1.0.0.5"));
  ASSERT_TRUE(lists->ReadServerManifest());
  EXPECT_FALSE(lists->SelectOutdatedFiles());
}

// The calls depend on each other: server list, outdated list, update list, then the recorded
// downloads, and only then the states. A state results from comparing the recorded version with
// the wanted one and looking for the file in "down".
TEST_F(UpdateManifestTest, DownloadStatesFollowTheLocalManifestAndTheFilesInDown) {
  // None of the five is installed, so all of them reach the update list. E carries the server text
  // "7" to make it visible when no rule decides its state.
  Server(Type("A.exe", "A.exe", "2") + Type("B.exe", "B.exe", "2") + Type("C.exe", "C.exe", "2") +
         Type("D.exe", "D.exe", "2") + Type("E.exe", "E.exe", "2", "10", "", "", "7"));
  Local("<TYPE><FILENAME>down\\A.exe</FILENAME><FILEVER>2</FILEVER><FILEDATA>2</FILEDATA></TYPE>"
        "<TYPE><FILENAME>down\\B.exe</FILENAME><FILEVER>2</FILEVER><FILEDATA>2</FILEDATA></TYPE>"
        "<TYPE><FILENAME>down\\C.exe</FILENAME><FILEVER>1</FILEVER><FILEDATA>2</FILEDATA></TYPE>"
        "<TYPE><FILENAME>down\\E.exe</FILENAME><FILEVER>2</FILEVER><FILEDATA>5</FILEDATA></TYPE>");
  WriteFile(install + "down/A.exe", "a");
  WriteFile(install + "down/C.exe", "c");
  ::chmod((install + "down/C.exe").c_str(), 0444);
  ASSERT_TRUE(lists->ReadServerManifest());
  ASSERT_TRUE(lists->SelectOutdatedFiles());
  lists->BuildUpdateList();
  ASSERT_TRUE(lists->ReadDownloadedList());
  ASSERT_EQ(lists->m_downloadedList.size(), 4u);
  EXPECT_EQ(lists->m_downloadedList[0].FILENAME, "down\\A.exe");
  lists->ComputeDownloadStates();

  EXPECT_EQ(Find(lists->m_updateList, "A.exe")->FILEDATA, "2");
  EXPECT_EQ(Find(lists->m_updateList, "B.exe")->FILEDATA, "1");  // recorded "2", file gone
  EXPECT_EQ(Find(lists->m_updateList, "C.exe")->FILEDATA, "0");  // another version: deleted
  // The file goes although it was made read-only above.
  EXPECT_FALSE(fs::exists(install + "down/C.exe"));
  EXPECT_EQ(Find(lists->m_updateList, "D.exe")->FILEDATA, "0");  // never recorded
  EXPECT_EQ(Find(lists->m_updateList, "E.exe")->FILEDATA, "7");  // undecided: the server's text

  // Every state is written back.
  ASSERT_TRUE(lists->ReadDownloadedList());
  // Four entries became five: D had no record before and has been added.
  ASSERT_EQ(lists->m_downloadedList.size(), 5u);
  for (const auto& e : lists->m_downloadedList) {
    // Drops the five characters of "down\", since the update list holds bare names.
    const UpdateFileEntry* u = Find(lists->m_updateList, e.FILENAME.substr(5));
    ASSERT_NE(u, nullptr) << e.FILENAME;
    EXPECT_EQ(e.FILEDATA, u->FILEDATA) << e.FILENAME;
    // Holds for C as well, whose record said version 1 before.
    EXPECT_EQ(e.FILEVER, "2") << e.FILENAME;
  }
}

// The server's own FILEDATA is "2" here, so the "0" below shows that without any records the state
// is set outright and the server's text is not kept.
TEST_F(UpdateManifestTest, EmptyDownloadedListMakesEveryPackageNeeded) {
  Server(Type("A.exe", "A.exe", "2", "10", "", "", "2"));
  ASSERT_TRUE(lists->ReadServerManifest());
  ASSERT_TRUE(lists->SelectOutdatedFiles());
  lists->BuildUpdateList();
  EXPECT_FALSE(lists->ReadDownloadedList());  // no local manifest yet
  lists->ComputeDownloadStates();
  EXPECT_EQ(lists->m_updateList[0].FILEDATA, "0");
  EXPECT_TRUE(fs::exists(install + "down/haddownfileinfo.xml"));
}

// The client's own check, with the install folder as its data root (where
// the client looks for the updater's files first).
bool ClientSeesADownloadedUpdate(const std::string& install) {
  plat::SetDataRoot(install);
  const bool seen = CUpdateCheck().IsUpdateDownloaded();
  // The data root outlives the CUpdateCheck object, so it is set back before returning; otherwise
  // later tests would look into a scratch folder that is already deleted.
  plat::SetDataRoot("");
  return seen;
}

// Pins the exact bytes, because the client reads this file with its own code. Every change to the
// element order or spacing has to be checked against ClientSeesADownloadedUpdate too.
TEST_F(UpdateManifestTest, LocalManifestBytesAsWrittenAndReadByTheClient) {
  UpdateFileEntry a;
  a.FILENAME = "A.exe";
  a.FILEVER = "1.0.0.6";
  a.FILESIZE = "1234";
  a.FILEMD5 = "0123456789abcdef0123456789abcdef";
  a.PATH = "plugins";
  a.URL = "http://127.0.0.1/A.exe";
  lists->m_updateList = {a};
  lists->CreateLocalManifest();
  const std::string empty = std::string(kDecl) + "<PROG VENDER=IM><SRVEDITION><MAINVER>1.00.001</MAINVER></SRVEDITION></PROG>";
  EXPECT_EQ(ReadFile(install + "down/haddownfileinfo.xml"), empty);
  EXPECT_FALSE(lists->HasPendingDownload());  // a child, but no package

  // The name and state come from the arguments. Version, size, digest, path and URL are taken from
  // the update list entry "A.exe", found although the argument carries the "down\" prefix.
  lists->UpdateLocalManifest("down\\A.exe", "2");
  const std::string type =
      "<TYPE><FILENAME>down\\A.exe</FILENAME><FILEVER>1.0.0.6</FILEVER><FILEDATA>2</FILEDATA>"
      "<FILESIZE>1234</FILESIZE><FILEMD5>0123456789abcdef0123456789abcdef</FILEMD5><PATH>plugins</PATH>"
      "<URL>http://127.0.0.1/A.exe</URL></TYPE>";
  const std::string expected = std::string(kDecl) +
                               "<PROG VENDER=IM><SRVEDITION><MAINVER>1.00.001</MAINVER></SRVEDITION>" + type + "</PROG>";
  EXPECT_EQ(ReadFile(install + "down/haddownfileinfo.xml"), expected);
  EXPECT_TRUE(ClientSeesADownloadedUpdate(install));
  EXPECT_TRUE(lists->HasPendingDownload());

  // A second recording changes the entry in place.
  lists->UpdateLocalManifest("down\\A.exe", "1");
  std::string changed = expected;
  // The searched text is 12 characters long and so is its replacement, so the expected bytes
  // differ in one digit only.
  changed.replace(changed.find("<FILEDATA>2<"), 12, "<FILEDATA>1<");
  EXPECT_EQ(ReadFile(install + "down/haddownfileinfo.xml"), changed);
  EXPECT_FALSE(ClientSeesADownloadedUpdate(install));
  EXPECT_FALSE(lists->HasPendingDownload());

  // A name the update list does not hold records nothing; an existing file is kept.
  lists->UpdateLocalManifest("down\\Other.exe", "2");
  lists->CreateLocalManifest();
  EXPECT_EQ(ReadFile(install + "down/haddownfileinfo.xml"), changed);

  // Takes the manifest's full path and the name as recorded, prefix included. Removing the last
  // package gives back exactly the bytes of a newly created manifest.
  lists->RemoveLocalManifestEntry(install + "down/haddownfileinfo.xml", "down\\A.exe");
  EXPECT_EQ(ReadFile(install + "down/haddownfileinfo.xml"), empty);
}

TEST_F(UpdateManifestTest, TheLocalManifestIsReplacedWholeNeverWrittenInPlaceOrThroughALink) {
  UpdateFileEntry a;
  a.FILENAME = "A.exe";
  a.FILEVER = "1.0.0.6";
  a.URL = "http://127.0.0.1/A.exe";
  lists->m_updateList = {a};
  const std::string manifest = install + "down/haddownfileinfo.xml";
  Local("<TYPE><FILENAME>down\\A.exe</FILENAME><FILEVER>1.0.0.6</FILEVER><FILEDATA>1</FILEDATA></TYPE>");
  const std::string before = ReadFile(manifest);

  // A second name for the file (a hard link) keeps what it held: the
  // manifest is a new file put in its place.
  ASSERT_EQ(::link(manifest.c_str(), (dir + "/hard").c_str()), 0);
  // Changes the recorded state from 1 to 2, so old and new content can be told apart through the
  // two names.
  lists->UpdateLocalManifest("down\\A.exe", "2");
  EXPECT_NE(ReadFile(manifest).find("<FILEDATA>2</FILEDATA>"), std::string::npos);
  EXPECT_EQ(ReadFile(dir + "/hard"), before);

  // A link planted at its name: the file it points to stays as it was, the
  // link gives way to the manifest.
  const std::string victim = dir + "/victim";
  // The hard link still holds the old manifest, so the link target starts out as a readable
  // manifest in state 1 and a write through the link would show.
  fs::copy_file(dir + "/hard", victim);
  // create_symlink fails on an existing name, so the manifest has to go first.
  fs::remove(manifest);
  fs::create_symlink(victim, manifest);
  lists->UpdateLocalManifest("down\\A.exe", "2");
  EXPECT_EQ(ReadFile(victim), before);
  EXPECT_FALSE(fs::is_symlink(manifest));
  EXPECT_NE(ReadFile(manifest).find("<FILEDATA>2</FILEDATA>"), std::string::npos);
  // Nothing else left behind in the folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(install + "down")) names.push_back(e.path().filename().string());
  // An exact match, so a temporary file left over from the replacement would fail here.
  EXPECT_EQ(names, std::vector<std::string>{"haddownfileinfo.xml"});
}

// One package in a state other than "2" is enough for false. A root without children counts as
// pending, while a root whose only child is SRVEDITION does not; a missing file and a foreign root
// give false.
TEST_F(UpdateManifestTest, PendingDownloadNeedsEveryPackageFetched) {
  const struct {
    std::string body;
    bool pending;
  } cases[] = {
      {"<PROG VENDER=IM></PROG>", true},
      {"<PROG VENDER=IM><TYPE><FILEDATA>2</FILEDATA></TYPE><TYPE><FILEDATA>2</FILEDATA></TYPE></PROG>", true},
      {"<PROG VENDER=IM><TYPE><FILEDATA>2</FILEDATA></TYPE><TYPE><FILEDATA>0</FILEDATA></TYPE></PROG>", false},
      {"<PROG VENDER=IM><SRVEDITION/></PROG>", false},
      {"<OTHER/>", false},
  };
  EXPECT_FALSE(lists->HasPendingDownload());
  for (const auto& c : cases) {
    WriteFile(install + "down/haddownfileinfo.xml", std::string(kDecl) + c.body);
    EXPECT_EQ(lists->HasPendingDownload(), c.pending) << c.body;
  }
}

// Installation works from the local manifest alone. ReadLocalManifest strips "down\" from the
// names and then applies the file name rule, so "down\.." becomes ".." and its entry is dropped.
TEST_F(UpdateManifestTest, PendingInstallationListFromTheLocalManifest) {
  Local("<TYPE><FILENAME>down\\INSTALO.EXE</FILENAME><FILEVER>1</FILEVER><FILEDATA>2</FILEDATA></TYPE>"
        "<TYPE><FILENAME>down\\A.exe</FILENAME><FILEVER>2</FILEVER><FILEDATA>2</FILEDATA><PATH>p</PATH></TYPE>"
        "<TYPE><FILENAME>down\\..</FILENAME><FILEDATA>2</FILEDATA></TYPE>"
        "<TYPE><FILENAME>down\\B.exe</FILENAME><FILEDATA>2</FILEDATA></TYPE>");
  ASSERT_TRUE(lists->ReadLocalManifest());
  EXPECT_EQ(Names(lists->m_updateList), (std::vector<std::string>{"INSTALO.EXE", "A.exe", "B.exe"}));
  EXPECT_EQ(lists->m_updateList[1].PATH, "p");
  // The setup package moves from first to last while the others keep their order. It is recognised
  // in capitals here and as "Instalo.exe" in the queueing test.
  lists->MoveSetupPackageLast();
  EXPECT_EQ(Names(lists->m_updateList), (std::vector<std::string>{"A.exe", "B.exe", "INSTALO.EXE"}));

  // The vendor rule of the server manifest holds for the local one too.
  WriteFile(install + "down/haddownfileinfo.xml", std::string(kDecl) + "<PROG VENDER=\"im\"><TYPE/></PROG>");
  EXPECT_FALSE(lists->ReadLocalManifest());
}

// The comparison is strict: for a need of 5000 bytes, 1053576 free bytes are refused and 1053577
// are enough.
TEST_F(UpdateManifestTest, DiskSpaceMustExceedTheNeedAndOneMegabyte) {
  const uint64_t need = 5000;
  freeBytes = need + 1048576;
  EXPECT_FALSE(lists->CheckDiskSpace(need));
  EXPECT_EQ(askedFolder, dir + "/inst/");
  freeBytes = need + 1048577;
  EXPECT_TRUE(lists->CheckDiskSpace(need));
}

TEST_F(UpdateManifestTest, FetchedFileIsVerifiedByItsDigest) {
  WriteFile(install + "down/A.exe", "package bytes");
  UpdateFileEntry a;
  a.FILENAME = "A.exe";
  a.FILEMD5 = "wrong";
  UpdateFileEntry b = a;
  // The digest comes from the same class the updater has at hand, so this test covers the lookup
  // and comparison, not the MD5 computation itself.
  b.FILEMD5 = CMD5Checksum::GetMD5(install + "down/A.exe");
  UpdateFileEntry missing;
  missing.FILENAME = "M.exe";
  lists->m_updateList = {a, b, missing};
  EXPECT_FALSE(lists->VerifyDownloadedFile(0, "A.exe"));  // the first entry with that name decides
  EXPECT_TRUE(lists->VerifyDownloadedFile(1, "A.exe"));
  EXPECT_FALSE(lists->VerifyDownloadedFile(2, "M.exe"));  // no file: no digest, even against ""
  // The list has three entries, so index 3 is past its end and must be refused without reading an
  // entry.
  EXPECT_FALSE(lists->VerifyDownloadedFile(3, "A.exe"));
  // Index 1 holds the right digest, so only the name can be the reason for the refusal.
  EXPECT_FALSE(lists->VerifyDownloadedFile(1, "../A.exe"));
}

// No server manifest is written, so the first read fails. The wizard then gets the message and
// step 10, and no other step.
TEST_F(UpdateManifestTest, PrepareDownloadsFailsOnABadManifest) {
  RecordingWizard wizard;
  lists->PrepareDownloads(wizard);
  EXPECT_EQ(wizard.welcome, "获取更新信息失败!");
  EXPECT_EQ(wizard.steps, std::vector<int>{10});
}

TEST_F(UpdateManifestTest, PrepareDownloadsUpToDateAndDiskFull) {
  Install(STAMPED_1005, "Talvo");
  Server(Type("t.exe", "Talvo.exe", "1.0.0.5"));
  RecordingWizard upToDate;
  lists->PrepareDownloads(upToDate);
  EXPECT_EQ(upToDate.steps, std::vector<int>{7});

  Server(Type("t.exe", "Talvo.exe", "1.0.0.6", "1000"));
  freeBytes = 1000 + 1048576;
  RecordingWizard full;
  lists->PrepareDownloads(full);
  EXPECT_EQ(full.steps, std::vector<int>{13});
  EXPECT_TRUE(full.queued.empty());
}

// Nothing is installed, so all three packages are outdated. A.exe is recorded as fetched in the
// wanted version and lies in "down", so it is left out of the queue. Instalo.exe comes first in
// the manifest but is queued last.
TEST_F(UpdateManifestTest, PrepareDownloadsQueuesWhatIsNotFetchedWithTheSetupLast) {
  Server(Type("Instalo.exe", "Instalo.exe", "3", "300") + Type("A.exe", "A.exe", "2", "100") +
         Type("B.exe", "B.exe", "2", "200"));
  Local("<TYPE><FILENAME>down\\A.exe</FILENAME><FILEVER>2</FILEVER><FILEDATA>2</FILEDATA></TYPE>");
  WriteFile(install + "down/A.exe", "a");
  RecordingWizard wizard;
  lists->PrepareDownloads(wizard);

  EXPECT_EQ(wizard.steps, std::vector<int>{2});
  ASSERT_EQ(wizard.queued.size(), 2u);
  EXPECT_EQ(std::get<0>(wizard.queued[0]), "http://127.0.0.1/B.exe");
  // The folder is the install path with "\down\" appended as it is, so the slash and the backslash
  // stand side by side. The wizard receives this text unnormalised.
  EXPECT_EQ(std::get<1>(wizard.queued[0]), install + "\\down\\");
  EXPECT_EQ(std::get<2>(wizard.queued[0]), "B.exe");
  EXPECT_EQ(std::get<2>(wizard.queued[1]), "Instalo.exe");
  // Only the line of the package being fetched carries the trailing status text; the blanks
  // between name and version are part of the compared text.
  EXPECT_EQ(wizard.lines, (std::vector<std::string>{"B.exe        (版本:2)正在下载", "Instalo.exe        (版本:3)"}));
  EXPECT_EQ(wizard.selected, 0);
  // The size of the first queued package, B.exe, not the 500 bytes of both queued ones.
  EXPECT_EQ(wizard.progressBase, 200u);
  EXPECT_EQ(wizard.counters.filesToDownload, 2);
  EXPECT_EQ(wizard.counters.currentDownload, 0);
  EXPECT_EQ(wizard.counters.error, 0);
  // Started once for the whole queue, not once for each package.
  EXPECT_EQ(wizard.resumed, 1);
  // The disk check counted every package, the fetched one too.
  EXPECT_EQ(lists->TotalUpdateSize(), 600u);
}

// With every package already fetched the wizard goes straight to step 4 instead of step 2, and the
// download queue is neither filled nor resumed.
TEST_F(UpdateManifestTest, PrepareDownloadsGoesToInstallWhenEverythingIsFetched) {
  Server(Type("A.exe", "A.exe", "2", "100"));
  Local("<TYPE><FILENAME>down\\A.exe</FILENAME><FILEVER>2</FILEVER><FILEDATA>2</FILEDATA></TYPE>");
  WriteFile(install + "down/A.exe", "a");
  RecordingWizard wizard;
  lists->PrepareDownloads(wizard);
  EXPECT_EQ(wizard.steps, std::vector<int>{4});
  EXPECT_TRUE(wizard.queued.empty());
  EXPECT_EQ(wizard.resumed, 0);
}

}  // namespace
