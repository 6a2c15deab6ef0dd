// Arbitrary bytes as the server manifest "down\srvfileinfo.xml": every entry
// read names a plain file in "down", and the downloads queued from it go
// nowhere else.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/updater/UpdateManifest.h"

namespace {

// Aborting is what makes the fuzzer record the input as a failure; a plain return would let it
// pass.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "server manifest: %s\n", what);
  std::abort();
}

// Stands in for the update window: it counts list lines and checks each queued download as
// PrepareDownloads makes the call.
class Wizard : public IUpdateWizard {
 public:
  explicit Wizard(std::string folder) : m_folder(std::move(folder)) {}
  void RunStep(int) override {}
  void SetWelcomeText(const std::string&) override {}
  void ClearDownloadList() override { lines = 0; }
  void AddDownloadLine(const std::string&) override { ++lines; }
  // Valid indexes run from 0 to lines - 1, so a line must be added before it is set, and clearing
  // the list makes every index invalid.
  void SetDownloadLine(int index, const std::string&) override {
    if (index < 0 || index >= lines) Fail("a line that is not in the list");
  }
  void SelectDownloadLine(int) override {}
  void SetProgressBase(uint64_t) override {}
  // Returns a reference, so what PrepareDownloads counts is what the final comparison reads.
  UpdateDownloadCounters& Counters() override { return counters; }
  // The folder is compared as exact text, so another spelling of the same path also fails.
  void QueueDownload(const std::string&, const std::string& folder, const std::string& name) override {
    if (folder != m_folder) Fail("a download into another folder");
    if (!CUpdateManifest::IsPlainFileName(name)) Fail("a download under a name that leaves the folder");
  }
  void ResumeDownloads() override {}
  UpdateDownloadCounters counters;
  int lines = 0;

 private:
  std::string m_folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "srvmanifest-fuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so templ holds the real folder name afterwards.
    if (::mkdtemp(templ.data()) == nullptr) Fail("no scratch folder");
    std::filesystem::create_directories(templ + "/inst/down");
    std::filesystem::create_directories(templ + "/prog");
    return templ;
  }();
  const std::string install = root + "/inst/";
  // Starts each input without a local manifest, so nothing recorded earlier can affect which files
  // count as outdated.
  std::filesystem::remove(install + "down/haddownfileinfo.xml");
  {
    // The enclosing block closes the stream, which flushes the bytes to disk before the manifest
    // is read.
    std::ofstream out(install + "down/srvfileinfo.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CUpdateManifest lists(install, root + "/prog/");
  // A fixed answer keeps the result independent of the real disk; half the maximum leaves room for
  // sums without wrapping.
  lists.SetFreeSpaceReader([](const std::string&, uint64_t* bytes) {
    *bytes = UINT64_MAX / 2;
    return true;
  });
  if (lists.ReadServerManifest()) {
    for (const auto& e : lists.m_serverList) {
      if (!CUpdateManifest::IsPlainFileName(e.FILENAME)) Fail("an entry with a name that leaves the folder");
    }
    lists.SelectOutdatedFiles();
    if (lists.m_outdatedList.size() > lists.m_serverList.size()) Fail("more outdated entries than entries");
  } else if (!lists.m_serverList.empty()) {
    Fail("entries from a refused manifest");
  }
  Wizard wizard(install + "\\down\\");
  // Runs after a refused manifest too, and the line count must still match then.
  lists.PrepareDownloads(wizard);
  if (wizard.counters.filesToDownload != wizard.lines) Fail("queued downloads and list lines differ");
  return 0;
}
