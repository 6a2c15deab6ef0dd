#include "client/core/UrlScheme.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/core/UpdateCheck.h"
#include "platform/sys/Path.h"
#include "platform/sys/Process.h"

namespace fs = std::filesystem;

namespace {

void SetExpandString(HKEY root, const std::string& subKey, const char* valueName, const std::string& text) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS &&
      RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, valueName, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

// One argument of a desktop entry's Exec line: quoted, with the characters
// that stay special inside quotes escaped, then the string-value escaping of
// the key file itself ('\' doubled) and '%' doubled so no field code hides in it.
std::string DesktopExecArgument(const std::string& arg) {
  // A plain word goes bare: the simplest openers split the line at blanks
  // and take quotes literally.
  bool plain = !arg.empty();
  for (char c : arg) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                    c == '.' || c == '_' || c == '-' || c == '+';
    if (!ok) plain = false;
  }
  if (plain) return arg;
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out.push_back('\\');
    if (c == '%') out.push_back('%');
    if (c == '\n' || c == '\r') continue;
    out.push_back(c);
  }
  return out;
}

bool SafeSchemeName(const std::string& scheme) {
  if (scheme.empty()) return false;
  for (char c : scheme) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The program of that name on the search path, "" when there is none.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  const std::string folders = path;
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = folder + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return "";
}

// Makes the handler file the desktop's default for the scheme's links, where
// the desktop's own tool is there to say so.
void MakeDefaultHandler(const std::string& scheme) {
  const std::string tool = FindOnPath("xdg-mime");
  if (tool.empty()) return;
  int pid = 0;
  if (!plat::StartProcess(tool, {"default", SchemeHandlerFileName(scheme), "x-scheme-handler/" + scheme}, &pid)) return;
  int code = 0;
  plat::WaitForProcess(pid, &code);
}

void WriteDesktopHandler(const std::string& scheme, const std::string& programFolder,
                         const std::string& extraArgument) {
  const std::string folder = DesktopApplicationsFolder();
  if (folder.empty() || !SafeSchemeName(scheme)) return;
  if (!plat::CreateNativeDirectories(folder)) return;
  std::string exec = DesktopExecArgument(programFolder + "/" + CUpdateCheck::ProgramFileName("Webrunner.exe"));
  // %u is one argument whatever the link holds.
  exec += " %u";
  if (!extraArgument.empty()) exec += " " + DesktopExecArgument(extraArgument);
  const std::string text = "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Xolva web link\n"
                           "Exec=" + exec + "\n"
                           "NoDisplay=true\n"
                           "Terminal=false\n"
                           "MimeType=x-scheme-handler/" + scheme + ";\n";
  const fs::path target = fs::path(folder) / SchemeHandlerFileName(scheme);
  const fs::path temp = target.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << text;
    if (!out.flush()) return;
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return;
  }
  MakeDefaultHandler(scheme);
}

}  // namespace

std::string DesktopApplicationsFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') return std::string(dataHome) + "/applications";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/applications";
  return "";
}

std::string SchemeHandlerFileName(const std::string& scheme) { return "talvo-" + scheme + ".desktop"; }

std::string UrlSchemeCommand(const std::string& programFolder, const std::string& extraArgument) {
  // The link is quoted: a link holding blanks stays one argument.
  return "\"" + programFolder + "/" + CUpdateCheck::ProgramFileName("Webrunner.exe") + "\" \"%1\" " + extraArgument;
}

bool RegisterUrlScheme(HKEY root, const std::string& scheme, const std::string& extraArgument) {
  SetExpandString(root, scheme, "URL Protocol", "");
  const std::string folder = plat::ProgramFolder();
  if (folder.empty()) return false;
  SetExpandString(root, scheme + "\\Shell\\Open\\Command", nullptr, UrlSchemeCommand(folder, extraArgument));
  WriteDesktopHandler(scheme, folder, extraArgument);
  return true;
}

bool RegisterUrlSchemes() { return RegisterUrlScheme(HKEY_CLASSES_ROOT, "qourl", "imweb"); }
