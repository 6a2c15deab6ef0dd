/*
 * Keeps process-wide tables, under one mutex, that map a module handle, a resource type and an id
 * or name to a file path, and a module and string id to a text. Registration fills them; lookups
 * try the given module and then the program, and a picture is read from its file at each request.
 * The Afx functions and LoadString put the familiar Windows calls on top. The mutex is not
 * recursive, so module handles are resolved before it is taken.
 */
#include "platform/ui/Resources.h"

#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/ui/Gdi.h"

namespace plat::ui {

namespace {

using Key = std::tuple<uintptr_t, int, std::string>;  // module, type, "#id" or name

struct Tables {
  std::mutex mu;
  std::map<std::string, uintptr_t> modules;
  std::map<Key, std::string> files;
  std::map<std::pair<uintptr_t, UINT>, std::string> strings;
  // Handles are only keys made by counting: the first module asked for gets 0x400000, the next
  // 0x410000. Nothing here reads memory through them.
  uintptr_t nextModule = 0x400000;
  HINSTANCE current = nullptr;
};

Tables& T() {
  static Tables* t = new Tables;  // process lifetime; read from any thread
  return *t;
}

// MAKEINTRESOURCE(7) becomes "#7", so an entry registered under the string "#7" is the same entry.
std::string KeyName(LPCTSTR nameOrId) {
  if (IS_INTRESOURCE(nameOrId)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(nameOrId));
  return nameOrId ? nameOrId : "";
}

uintptr_t Mod(HINSTANCE h) { return reinterpret_cast<uintptr_t>(h); }

// Takes no lock itself: the caller must hold mu, as ModuleHandle does.
uintptr_t ProgramModule() {
  Tables& t = T();
  auto it = t.modules.find("");
  if (it != t.modules.end()) return it->second;
  const uintptr_t m = t.nextModule;
  t.nextModule += 0x10000;
  t.modules[""] = m;
  return m;
}

}  // namespace

HINSTANCE ModuleHandle(const char* moduleName) {
  Tables& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  const std::string name = moduleName ? moduleName : "";
  if (name.empty()) return reinterpret_cast<HINSTANCE>(ProgramModule());
  auto it = t.modules.find(name);
  if (it != t.modules.end()) return reinterpret_cast<HINSTANCE>(it->second);
  const uintptr_t m = t.nextModule;
  t.nextModule += 0x10000;
  t.modules[name] = m;
  return reinterpret_cast<HINSTANCE>(m);
}

namespace {
// Call it before locking mu: for a null module it goes through ModuleHandle, which locks the same
// mutex and would block for good.
uintptr_t Resolve(HINSTANCE module) { return module ? Mod(module) : Mod(ModuleHandle(nullptr)); }
}  // namespace

void RegisterResourceFile(HINSTANCE module, ResourceType type, UINT id, const std::string& path) {
  RegisterResourceFile(module, type, MAKEINTRESOURCE(id), path);
}

void RegisterResourceFile(HINSTANCE module, ResourceType type, const char* name, const std::string& path) {
  const uintptr_t m = Resolve(module);
  Tables& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  t.files[Key(m, static_cast<int>(type), KeyName(name))] = path;
}

void RegisterString(HINSTANCE module, UINT id, const std::string& gbkText) {
  const uintptr_t m = Resolve(module);
  Tables& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  t.strings[{m, id}] = gbkText;
}

void ClearResources(HINSTANCE module) {
  const uintptr_t m = Resolve(module);
  Tables& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  std::erase_if(t.files, [m](const auto& e) { return std::get<0>(e.first) == m; });
  std::erase_if(t.strings, [m](const auto& e) { return e.first.first == m; });
}

bool FindResourceFile(HINSTANCE module, ResourceType type, LPCTSTR nameOrId, std::string& path) {
  const uintptr_t program = Resolve(nullptr);
  const uintptr_t m = Resolve(module);
  Tables& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  // When the module is the program itself, the second pass repeats the first search and finds
  // nothing new.
  for (uintptr_t mod : {m, program}) {
    auto it = t.files.find(Key(mod, static_cast<int>(type), KeyName(nameOrId)));
    if (it != t.files.end()) {
      path = it->second;
      return true;
    }
  }
  return false;
}

bool LoadStringResource(HINSTANCE module, UINT id, std::string& text) {
  const uintptr_t program = Resolve(nullptr);
  const uintptr_t m = Resolve(module);
  Tables& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  for (uintptr_t mod : {m, program}) {
    auto it = t.strings.find({mod, id});
    if (it != t.strings.end()) {
      text = it->second;
      return true;
    }
  }
  return false;
}

QImage LoadResourceImage(HINSTANCE module, ResourceType type, LPCTSTR nameOrId) {
  std::string path;
  if (!FindResourceFile(module, type, nameOrId, path)) return QImage();
  QImageReader reader(FilePath(path.c_str()));
  QImage image = reader.read();
  if (image.isNull()) return image;
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace plat::ui

HINSTANCE AfxGetInstanceHandle() { return plat::ui::ModuleHandle(nullptr); }

HINSTANCE AfxGetResourceHandle() {
  auto& t = plat::ui::T();
  {
    // The lock ends with this block, since AfxGetInstanceHandle locks mu again.
    std::lock_guard<std::mutex> lock(t.mu);
    if (t.current) return t.current;
  }
  return AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE hInstResource) {
  auto& t = plat::ui::T();
  std::lock_guard<std::mutex> lock(t.mu);
  t.current = hInstResource;
}

int LoadString(HINSTANCE hInstance, UINT uID, LPTSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) return 0;
  std::string text;
  if (!plat::ui::LoadStringResource(hInstance, uID, text)) {
    lpBuffer[0] = '\0';
    return 0;
  }
  // One byte is kept for the terminator: a 10 byte text in an 8 byte buffer gives 7 bytes and the
  // zero, and 7 is returned.
  const int n = std::min(static_cast<int>(text.size()), cchBufferMax - 1);
  std::memcpy(lpBuffer, text.data(), static_cast<size_t>(n));
  lpBuffer[n] = '\0';
  return n;
}
