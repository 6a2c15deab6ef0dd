#include "client/core/UrlScheme.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/core/UpdateCheck.h"
#include "platform/sys/Path.h"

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
  if (ec) fs::remove(temp, ec);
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
