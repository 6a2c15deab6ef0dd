/*
 * Reads the installed version and the download state from two XML manifests, and wakes or starts
 * the separate updater program. CheckForUpdate drives the work: a running updater's window ends it
 * early; otherwise RefreshUpdater settles the files under the data root, with StagedUpdaterTrusted
 * deciding whether the staged copy may be installed, and the updater is then started with the
 * client's path. The refresh has to precede the path lookup, so that a copy just installed can be
 * the one found. Window and shell calls go through m_shell.
 */
#include "client/core/UpdateCheck.h"

#include <strings.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>

#include "client/core/MD5.h"
#include "client/core/ManifestFile.h"
#include "platform/sys/Path.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowIpc.h"
#include "platform/ui/Wnd.h"

namespace fs = std::filesystem;

namespace {

// Loads a manifest (a relative path: the data root's, else the program
// folder's); the texts stay GBK bytes.
bool LoadManifest(const std::string& winPath, pugi::xml_document& doc) {
  std::string text;
  if (!manifest::LoadText(winPath, text)) return false;
  // UTF-8 is what pugixml holds internally, so naming it makes the parser take the bytes as they
  // are; automatic detection could convert them. The document keeps its own copy, so text may go
  // out of scope.
  return static_cast<bool>(doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
}

bool NativeOf(const std::string& winPath, std::string& native) { return plat::NativePath(winPath, native); }

bool IsRegularFile(const std::string& native) {
  std::error_code ec;
  return fs::is_regular_file(native, ec);
}

std::string FileMd5Text(const std::string& native) {
  std::ifstream in(native, std::ios::binary);
  if (!in) return "";
  MD5_CTX ctx;
  char chunk[8192];
  // The last, short read sets failbit but still delivers bytes, hence the gcount test. A
  // 10000-byte file is hashed as 8192 and then 1808 bytes; one of exactly 8192 ends on a read that
  // yields none.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    ctx.MD5Update(reinterpret_cast<const BYTE*>(chunk), static_cast<UINT>(in.gcount()));
    if (!in) break;
  }
  if (in.bad()) return "";
  BYTE digest[16];
  ctx.MD5Final(digest);
  return MD5DigestText(digest);
}

// The window kit and the shell of this system.
class KitUpdaterShell : public IUpdaterShell {
 public:
  // The leading :: picks the kit's global function; without it the method would call itself.
  HWND FindWindow(const char* className, const char* title) override { return ::FindWindow(className, title); }
  LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    return ::SendMessage(hWnd, message, wParam, lParam);
  }
  void ShellExecute(const char* verb, const char* file, const char* parameters, int showCmd) override {
    ::ShellExecute(nullptr, verb, file, parameters, nullptr, showCmd);
  }
};

KitUpdaterShell g_kitShell;

// The shell splits parameters at blanks; the updater takes the client's path
// and the mode as one parameter, so it goes in quotes.
std::string OneParameter(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

const char* GetBrandCaption() { return "Xolva"; }

CUpdateCheck::CUpdateCheck(IUpdaterShell* shell) : m_shell(shell ? shell : &g_kitShell) {}

std::string CUpdateCheck::ProgramFileName(const std::string& exeName) {
  if (exeName.size() > 4 && strcasecmp(exeName.c_str() + exeName.size() - 4, ".exe") == 0) {
    return exeName.substr(0, exeName.size() - 4);
  }
  return exeName;
}

BOOL CUpdateCheck::LoadLocalVersion() {
  // Set first, so each FALSE return leaves the default and not a version from an earlier load.
  m_strVersion = "1.00.001";
  pugi::xml_document doc;
  if (!LoadManifest("localfileinfo.xml", doc)) return FALSE;
  pugi::xml_node ver = doc.child("PROG").child("SRVEDITION").child("MAINVER");
  if (!ver) return FALSE;
  m_strVersion = ver.text().get();
  return TRUE;
}

bool CUpdateCheck::IsUpdateDownloaded() {
  const std::string path = "down\\haddownfileinfo.xml";
  std::string native;
  if (!NativeOf(path, native) || !IsRegularFile(native)) return false;
  pugi::xml_document doc;
  if (!LoadManifest(path, doc)) return false;
  pugi::xml_node entry = doc.child("PROG").child("TYPE");
  if (!entry) return false;
  // The walk covers the siblings after the first TYPE whatever their names are; an entry without a
  // FILEDATA does not hold the answer back.
  for (; entry; entry = entry.next_sibling()) {
    if (entry.type() != pugi::node_element) continue;
    for (pugi::xml_node child = entry.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      if (std::string(child.name()) == "FILEDATA" && std::string(child.text().get()) != "2") return false;
    }
  }
  return true;
}

bool CUpdateCheck::StagedUpdaterTrusted(const std::string& stagedNative) {
  // Only the updater the download manifest lists is put in place of ours, and
  // only with the digest it records: a file merely dropped into "update\"
  // would otherwise be run at the next start.
  pugi::xml_document doc;
  if (!LoadManifest("down\\haddownfileinfo.xml", doc)) return false;
  for (pugi::xml_node entry = doc.child("PROG").first_child(); entry; entry = entry.next_sibling()) {
    if (entry.type() != pugi::node_element) continue;
    std::string name = entry.child("FILENAME").text().get();
    const size_t slash = name.find_last_of('\\');
    // A name may hold a folder: "update\Patchling.exe" is compared as "Patchling.exe". The first
    // entry that matches decides; later ones are not looked at.
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (strcasecmp(name.c_str(), "Patchling.exe") != 0 && strcasecmp(name.c_str(), "Patchling") != 0) continue;
    const std::string md5 = entry.child("FILEMD5").text().get();
    if (md5.empty()) return true;
    const std::string actual = FileMd5Text(stagedNative);
    return !actual.empty() && strcasecmp(actual.c_str(), md5.c_str()) == 0;
  }
  return false;
}

bool CUpdateCheck::RefreshUpdater() {
  const std::string root = plat::DataRoot();
  if (root.empty()) return false;
  const std::string updater = ProgramFileName("Patchling.exe");
  const std::string staged = root + "/update/" + updater;
  const std::string bak = staged + ".bak";
  const std::string installed = root + "/" + updater;
  std::error_code ec;
  if (IsRegularFile(bak)) {
    // A .bak takes precedence over a staged file already there, and gets its name before the check
    // below looks at it.
    if (fs::exists(staged, ec)) fs::remove(staged, ec);
    fs::rename(bak, staged, ec);
    if (ec) return false;
  }
  if (IsRegularFile(staged) && StagedUpdaterTrusted(staged)) {
    ec.clear();
    fs::copy_file(staged, installed, fs::copy_options::overwrite_existing, ec);
    // Removed only after a successful copy, so a failed one leaves the staged file for the next
    // check. The method still returns true then, and CheckForUpdate goes on with the updater it
    // finds.
    if (!ec) fs::remove(staged, ec);
  }
  return true;
}

void CUpdateCheck::CheckForUpdate(bool show) {
  const std::string title = std::string(GetBrandCaption()) + "在线升级程序";
  if (HWND running = m_shell->FindWindow(UPDATER_WINDOW_CLASS, title.c_str())) {
    if (show) m_shell->SendMessage(running, WM_UPDATER_SHOW, 0, 0);
    return;
  }
  const std::string folder = plat::ProgramFolder();
  if (folder.empty()) return;
  if (!RefreshUpdater()) return;
  // A refreshed updater under the data root, else the one installed with
  // the program.
  std::string updater;
  if (!NativeOf(ProgramFileName("Patchling.exe"), updater)) return;
  // With folder "/opt/x" and show set this gives "/opt/x/Talvo,show", which OneParameter then
  // quotes as a whole.
  const std::string commandLine = folder + "/" + ProgramFileName("Talvo.exe") + (show ? ",show" : ",hide");
  m_shell->ShellExecute("open", updater.c_str(), OneParameter(commandLine).c_str(), show ? SW_SHOW : SW_HIDE);
}
