#include "avengine/session/Startup.h"

#include <mutex>

#include "avengine/session/PipelineSeam.h"
#include "avengine/session/Random.h"
#include "platform/core/GbkText.h"
#include "platform/core/Tick.h"
#include "platform/net/Net.h"
#include "platform/sys/Path.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"

namespace mevo {
namespace {

// Drawn at build time into the program folder.
constexpr const char* kIconFile = "/res/mevodll/engine.png";

std::once_flag g_once;
HICON g_icon = nullptr;

HICON LoadEngineIcon() {
  std::string path;
  if (!plat::Utf8ToGbk(plat::ProgramFolder() + kIconFile, path)) return nullptr;
  plat::ui::RegisterResourceFile(EngineModule(), plat::ui::ResourceType::Icon, kEngineIconId, path);
  return static_cast<HICON>(LoadImage(EngineModule(), MAKEINTRESOURCE(kEngineIconId), IMAGE_ICON, 16, 16, 0));
}

// Once per process, when the library is loaded, not per thread.
__attribute__((constructor)) void OnLibraryLoad() { EngineStartup(); }

// The icon lives as long as the library.
__attribute__((destructor)) void OnLibraryUnload() {
  if (g_icon) DestroyIcon(g_icon);
  g_icon = nullptr;
}

}  // namespace

HINSTANCE EngineModule() { return plat::ui::ModuleHandle("MevoDll"); }

void EngineStartup() {
  std::call_once(g_once, [] {
    if (const auto touch = Pipeline().touch) touch();
    SetRandomSeed(GetTickCount());
    plat::net::WSAStartup(0x0202);
    g_icon = LoadEngineIcon();
  });
}

HICON EngineIcon() { return g_icon; }

}  // namespace mevo
