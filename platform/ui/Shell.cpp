/*
 * Turns a request to open an address, folder, document or program into a ShellRequest and either
 * hands it to an installed hook or starts it on the desktop. The public entry points check and
 * convert their input, then meet in Execute, which resolves the target, picks its kind and chooses
 * the way to start it. The hook and its run-for-real switch are globals shared by all threads
 * under gHookMu. ShellExecuteEx alone asks for a process id, so its programs remain children that
 * must later be waited for or reaped.
 */
#include "platform/ui/Shell.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <cctype>

#include "platform/core/GbkText.h"
#include "platform/sys/Process.h"
#include "platform/sys/Path.h"

namespace plat::ui {

namespace {

// Guards gHook and gRunUnderHook. It is not recursive, so no function that locks it may be called
// while it is held.
std::mutex gHookMu;
std::function<bool(const ShellRequest&)> gHook;
bool gRunUnderHook = false;

// Wraps a number as a handle: values up to 32 are errors, and 33 is what Execute returns for
// success.
HINSTANCE Result(intptr_t v) { return reinterpret_cast<HINSTANCE>(v); }

bool IsAddress(const std::string& s) {
  if (s.find("://") != std::string::npos) return true;
  auto starts = [&s](const char* p) {
    const size_t n = std::char_traits<char>::length(p);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (std::tolower(static_cast<unsigned char>(s[i])) != p[i]) return false;
    }
    return true;
  };
  return starts("www.") || starts("mailto:");
}

bool EndsWithExe(const std::string& s) {
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".exe";
}

}  // namespace

void SetShellHook(std::function<bool(const ShellRequest&)> hook) {
  std::lock_guard<std::mutex> lock(gHookMu);
  gHook = std::move(hook);
}

// The hook captures this object, so it must stay installed no longer than the object lives. It
// always answers true, which Execute reports as success.
RecordingShell::RecordingShell() {
  SetShellHook([this](const ShellRequest& r) {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(r);
    return true;
  });
}

// Both globals go back to their defaults, so the next request runs for real.
RecordingShell::~RecordingShell() {
  SetShellHook(nullptr);
  RunPrograms(false);
}

void RecordingShell::RunPrograms(bool run) {
  std::lock_guard<std::mutex> lock(gHookMu);
  gRunUnderHook = run;
}

bool ShellRunsPrograms() {
  std::lock_guard<std::mutex> lock(gHookMu);
  return gRunUnderHook;
}

std::vector<ShellRequest> RecordingShell::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

// A quote only switches grouping and is not copied: -d "My Dir" x gives -d, My Dir and x. A
// backslash not followed by a quote is kept as an ordinary character, as paths need. A quote left
// open runs to the end of the line.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  // `any` records that an argument has begun even if it has no characters yet, so a "" b yields
  // three arguments with an empty one in the middle, while a run of blanks yields none.
  bool quoted = false, any = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      cur += '"';
      any = true;
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) out.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) out.push_back(cur);
  return out;
}

std::string ShellErrorText(int code) {
  // The shell's error codes and what they tell the user.
  static const struct {
    int code;
    const char* text;
  } kMessages[] = {
      {0, "The operating system is out\nof memory or resources."},
      {2, "The specified file was not found."},
      {3, "The specified path was not found."},
      {5, "The operating system denied\naccess to the specified file."},
      {8, "There was not enough memory to complete the operation."},
      {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
      {26, "A sharing violation occurred. "},
      {27, "The filename association is\nincomplete or invalid."},
      {28, "The DDE transaction could not\nbe completed because the request timed out."},
      {29, "The DDE transaction failed."},
      {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
      {31, "There is no application associated\nwith the given filename extension."},
      {32, "The specified dynamic-link library was not found."},
  };
  for (const auto& m : kMessages)
    if (m.code == code) return m.text;
  return "Unknown Error (" + std::to_string(code) + ") occurred.";
}

}  // namespace plat::ui

using plat::ui::ShellRequest;

namespace {

// The first executable file named `name` (or, for "X.exe", "X") in the
// folders of PATH.
bool FindOnPath(const std::string& name, std::string& found, struct stat& st) {
  // Each folder is tried with both names before the next one, so an earlier folder with "tool"
  // wins over a later one with "tool.exe". On success `st` describes the found file, and Execute
  // relies on that to tell its kind.
  const char* path = std::getenv("PATH");
  if (!path || name.empty()) return false;
  std::vector<std::string> names{name};
  if (plat::ui::EndsWithExe(name)) names.push_back(name.substr(0, name.size() - 4));
  const std::string all = path;
  size_t start = 0;
  // For "/a:/b" the starts are 0 and 3; the last entry ends at size 5 and sets start to 6, which
  // ends the loop.
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string dir = all.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    for (const std::string& n : names) {
      const std::string candidate = dir + "/" + n;
      // The regular-file test is needed because folders usually carry the execute bit too.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        found = candidate;
        return true;
      }
    }
  }
  return false;
}

// Both entry points: `args` already split (UTF-8) from the parameters, or
// given one by one; `programOnly` refuses whatever is not a program.
HINSTANCE Execute(const std::string& verb, LPCTSTR lpFile, LPCTSTR lpParameters, std::vector<std::string> args,
                  LPCTSTR lpDirectory, INT nShowCmd, bool programOnly, std::vector<std::string> environment = {},
                  int* processId = nullptr) {
  using plat::ui::Result;
  // The request keeps the caller's own texts beside the resolved target. The verb and show value
  // are only recorded here; nothing below chooses by them.
  ShellRequest r;
  r.verb = verb.c_str();
  r.file = lpFile;
  r.parameters = lpParameters;
  r.directory = lpDirectory;
  r.show = nShowCmd;
  r.args = std::move(args);
  r.environment = std::move(environment);
  std::string workDir;
  // An empty or null folder leaves workDir empty, and Qt then starts the program in our current
  // folder. Only a path that cannot be converted is refused here.
  if (lpDirectory && *lpDirectory && !plat::NativePath(lpDirectory, workDir)) return Result(SE_ERR_PNF);

  // Addresses are recognised first, since they must not go through path conversion or a disk
  // lookup.
  if (plat::ui::IsAddress(lpFile)) {
    r.kind = ShellRequest::Url;
    if (!plat::GbkToUtf8(lpFile, r.target)) return Result(SE_ERR_FNF);
  } else {
    std::string native;
    if (!plat::NativePath(lpFile, native)) return Result(SE_ERR_FNF);
    struct stat st{};
    bool found = ::stat(native.c_str(), &st) == 0;
    if (!found && plat::ui::EndsWithExe(native)) {
      // A program named "X.exe" is the file "X" here.
      native.resize(native.size() - 4);
      found = ::stat(native.c_str(), &st) == 0;
    }
    // A name with a slash or backslash is a definite place and is not searched for elsewhere.
    if (!found && std::string(lpFile).find_first_of("/\\") == std::string::npos) {
      // A bare program name is looked for along the search path, as the
      // desktop shell does.
      std::string name;
      if (plat::GbkToUtf8(lpFile, name)) found = FindOnPath(name, native, st);
    }
    if (!found) return Result(SE_ERR_FNF);
    r.target = native;
    // Folders are tested before the execute right, which for a folder means the right to enter it;
    // the other order would take most folders for programs.
    if (S_ISDIR(st.st_mode)) {
      r.kind = ShellRequest::Folder;
    } else if (::access(native.c_str(), X_OK) == 0) {
      r.kind = ShellRequest::Program;
    } else {
      r.kind = ShellRequest::Document;
    }
  }

  // This comes before the hook, so a refused request is not recorded, just like one whose file was
  // not found.
  if (programOnly && r.kind != ShellRequest::Program) return Result(SE_ERR_NOASSOC);

  // The hook is copied under the lock and called after it is released, so a hook may itself call
  // SetShellHook or ShellRunsPrograms without a deadlock.
  std::function<bool(const ShellRequest&)> hook;
  {
    std::lock_guard<std::mutex> lock(plat::ui::gHookMu);
    hook = plat::ui::gHook;
  }
  if (hook) {
    if (!hook(r)) return Result(SE_ERR_ACCESSDENIED);
    // A hooked request normally ends here as a success. It goes on only when the caller wants a
    // process id, the target is a program and RunPrograms(true) was set.
    if (!processId || r.kind != ShellRequest::Program || !plat::ui::ShellRunsPrograms()) return Result(33);
  }
  if (processId && r.kind == ShellRequest::Program) {
    // Kept as a child so that the caller can wait for its end.
    plat::ProcessStart how;
    how.folder = workDir;
    how.environment = r.environment;
    return Result(plat::StartProcess(r.target, r.args, how, processId) ? 33 : SE_ERR_NOASSOC);
  }

  QStringList programArgs;
  for (const std::string& a : r.args) programArgs << QString::fromStdString(a);
  bool started = false;
  if (r.kind == ShellRequest::Program && !r.environment.empty()) {
    // The static startDetached takes no environment, so this branch fills in a QProcess object
    // instead.
    QProcess process;
    process.setProgram(QString::fromStdString(r.target));
    process.setArguments(programArgs);
    process.setWorkingDirectory(QString::fromStdString(workDir));
    // The entries are laid over our own environment, replacing variables of the same name. The
    // split is at the first '=', so "A=b=c" sets A to "b=c"; an entry without a name is skipped.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const std::string& entry : r.environment) {
      const size_t eq = entry.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      env.insert(QString::fromStdString(entry.substr(0, eq)), QString::fromStdString(entry.substr(eq + 1)));
    }
    process.setProcessEnvironment(env);
    started = process.startDetached();
  } else if (r.kind == ShellRequest::Program) {
    started = QProcess::startDetached(QString::fromStdString(r.target), programArgs, QString::fromStdString(workDir));
  } else {
    // Success means only that the opener was started, not that it could show the target.
    started = QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(r.target)});
  }
  return Result(started ? 33 : SE_ERR_NOASSOC);
}

}  // namespace

HINSTANCE ShellExecute(HWND, LPCTSTR lpOperation, LPCTSTR lpFile, LPCTSTR lpParameters, LPCTSTR lpDirectory,
                       INT nShowCmd) {
  if (!lpFile || !*lpFile) return plat::ui::Result(SE_ERR_FNF);
  // Verbs compare without regard to case, as the desktop's do ("Open").
  std::string verb = lpOperation ? lpOperation : "open";
  for (char& c : verb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (verb != "open" && verb != "explore") return plat::ui::Result(SE_ERR_NOASSOC);
  std::string params;
  // Converted before splitting: the second byte of a GBK character can equal a backslash, which
  // the splitter would misread, while UTF-8 uses no ASCII bytes inside a character.
  plat::GbkToUtf8(lpParameters ? lpParameters : "", params);
  return Execute(verb, lpFile, lpParameters, plat::ui::SplitCommandLine(params), lpDirectory, nShowCmd, false);
}

// All texts are converted before anything starts, so one bad argument or entry refuses the whole
// call.
HINSTANCE ShellExecuteArgs(HWND, LPCTSTR lpFile, const std::vector<std::string>& args, LPCTSTR lpDirectory,
                           INT nShowCmd, const std::vector<std::string>& environment) {
  if (!lpFile || !*lpFile) return plat::ui::Result(SE_ERR_FNF);
  std::vector<std::string> utf8;
  // Kept for the request's record only. Blanks inside arguments are not quoted, so {"a b", "c"}
  // becomes "a b c" and cannot be split back; the program gets the separate list.
  std::string joined;
  for (const std::string& a : args) {
    std::string u;
    if (!plat::GbkToUtf8(a, u)) return plat::ui::Result(SE_ERR_NOASSOC);
    utf8.push_back(u);
    if (!joined.empty()) joined += ' ';
    joined += a;
  }
  std::vector<std::string> env;
  for (const std::string& e : environment) {
    std::string u;
    if (!plat::GbkToUtf8(e, u)) return plat::ui::Result(SE_ERR_NOASSOC);
    env.push_back(u);
  }
  return Execute("open", lpFile, joined.c_str(), std::move(utf8), lpDirectory, nShowCmd, true, std::move(env));
}

BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info) {
  if (!info) return FALSE;
  // Cleared first so that every failing return leaves no process for the caller to wait on.
  info->hProcess = nullptr;
  if (!info->lpFile || !*info->lpFile) {
    info->hInstApp = plat::ui::Result(SE_ERR_FNF);
    return FALSE;
  }
  const std::string verb = info->lpVerb ? info->lpVerb : "open";
  if (verb != "open" && verb != "explore") {
    info->hInstApp = plat::ui::Result(SE_ERR_NOASSOC);
    return FALSE;
  }
  std::string params;
  plat::GbkToUtf8(info->lpParameters ? info->lpParameters : "", params);
  int pid = 0;
  const bool keep = (info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0;
  info->hInstApp = Execute(verb, info->lpFile, info->lpParameters, plat::ui::SplitCommandLine(params),
                           info->lpDirectory, info->nShow, false, {}, &pid);
  if (reinterpret_cast<intptr_t>(info->hInstApp) <= 32) return FALSE;
  // The id stays 0 for documents, folders, addresses and requests that ended at the hook. A real
  // child must be reaped by someone: by the caller through hProcess, or here if it did not ask to
  // keep it.
  if (pid > 0) {
    if (keep) {
      // The handle is just the process id as a pointer value, which WaitForShellProcess and
      // CloseShellProcess cast back.
      info->hProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(pid));
    } else {
      plat::ReapWhenEnded(pid);
    }
  }
  return TRUE;
}

// The exit code is fetched but not passed on.
void WaitForShellProcess(HANDLE process) {
  if (!process) return;
  int code = 0;
  plat::WaitForProcess(static_cast<int>(reinterpret_cast<intptr_t>(process)), &code);
}

void CloseShellProcess(HANDLE process) {
  if (process) plat::ReapWhenEnded(static_cast<int>(reinterpret_cast<intptr_t>(process)));
}
