// Arbitrary bytes as the updater's local manifest "down\haddownfileinfo.xml":
// the lists read from it name plain files in "down" only, the pending check
// and the client's check of the same file do not fail, and recording a
// package keeps a readable manifest readable.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/core/UpdateCheck.h"
#include "platform/sys/Path.h"
#include "tools/updater/UpdateManifest.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "local manifest: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "localmanifest-fuzz-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) Fail("no scratch folder");
    std::filesystem::create_directories(templ + "/down");
    // The client looks for the updater's files under its data root first.
    plat::SetDataRoot(templ);
    return templ;
  }();
  const std::string install = root + "/";
  {
    std::ofstream out(install + "down/haddownfileinfo.xml", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CUpdateManifest lists(install, install);
  const bool readable = lists.ReadDownloadedList();
  if (lists.ReadLocalManifest()) {
    for (const auto& e : lists.m_updateList) {
      if (!CUpdateManifest::IsPlainFileName(e.FILENAME)) Fail("a pending package outside the folder");
    }
  } else if (!lists.m_updateList.empty()) {
    Fail("entries from a refused manifest");
  }
  lists.HasPendingDownload();
  CUpdateCheck().IsUpdateDownloaded();

  UpdateFileEntry a;
  a.FILENAME = "A.exe";
  a.FILEVER = "1.0.0.6";
  a.FILESIZE = "100";
  a.URL = "http://127.0.0.1/A.exe";
  lists.m_updateList = {a};
  lists.UpdateLocalManifest("down\\A.exe", "2");
  if (readable) {
    if (!lists.ReadDownloadedList()) Fail("a recording made the manifest unreadable");
  }
  return 0;
}
