// The chat-room plug-in's room documents from the host, any bytes, with a
// ten-person room and a large room open: whatever the text, nothing may
// crash, leak or hang. Windows other documents open are closed again, and
// the two rooms are opened again when a document closed them.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Wnd.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "testing/pluginhost/RecordingHost.h"

// g++ names the address checker with a macro, clang through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_ROOM_XML_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(HOST_ROOM_XML_FUZZ_ASAN)
// The web engine behind the room's logs frees some of its own objects through
// a base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

// Present only when libFuzzer drives the target, not under our own driver.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size) __attribute__((weak));

namespace {

constexpr DWORD kTenRoom = 1;
constexpr DWORD kLargeRoom = 2;

struct World {
  World() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The HTML views' engine refuses to start its sandbox as root.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    static int argc = 1;
    static char name[] = "fuzz_host_room_xml";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    const RECT screen{0, 0, 1280, 1024};
    plat::ui::SetScreenForTests(&screen, &screen);
    plat::ui::SetPromptAnswerer(&answers);
    IMContact me;
    me.number = 10001;
    me.nickname = "me";
    host.SetMyInfo(me);
    host.SetRootDir("/tmp/");
    module = ::dlopen(SALLIVO_MODULE, RTLD_NOW | RTLD_LOCAL);
    plugin.SetModulHandle(static_cast<HINSTANCE>(module));
    plugin.m_MyUin = me.number;
    IMPTPChat::g_pPlugin = &plugin;
    plat::SetProgramFolder("");
    VernizoInit(nullptr, 0, 0, 0);
    VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str());
    CIMImageLink::InitCommResource(nullptr);
    CIMImageLink::InitPlaceResource(nullptr);
  }

  void EnsureRooms() {
    if (host.FindPluginWindow("IMPTPCHAT", kTenRoom) == nullptr)
      plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_TEN, kTenRoom);
    if (host.FindPluginWindow("IMPTPCHAT", kLargeRoom) == nullptr)
      plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_LARGE, kLargeRoom);
  }

  // Every other listed window leaves quietly; the log keeps no history.
  void Tidy() {
    for (const PluginWindowEntry& e : IMBase::GetPluginWindowList()) {
      if (e.id != kTenRoom && e.id != kLargeRoom) ::SendMessage(e.hwnd, WM_CLOSE, 0, 0);
    }
    QApplication::processEvents();
    host.ClearCalls();
  }

  QApplication* app = nullptr;
  plat::ui::RecordingAnswerer answers;
  RecordingHost host;
  IMPTPChat::IMPTPChatPlugin plugin;
  void* module = nullptr;
};

World* g_world = nullptr;
bool g_inInput = false;

// The driver ends the process from its own main: the windows and their web
// engine go first, while the application object still stands.
void ShutDown() {
  World* world = g_world;
  if (world == nullptr) return;
  // libFuzzer ends a finished run with exit(0) and reports its findings
  // itself, each input checked for leaks as it ran; tearing down the web
  // engine under it has crashed inside the toolkit at exit. Its process ends
  // here, unless the code under test called exit from inside an input, which
  // libFuzzer must see.
  if (&LLVMFuzzerMutate != nullptr && !g_inInput) std::_Exit(0);
  for (int guard = 0; guard < 50; ++guard) {
    HWND h = world->host.FindPluginWindow("IMPTPCHAT", 0);
    if (h == nullptr) break;
    ::SendMessage(h, WM_CLOSE, 0, 0);
  }
  QApplication::processEvents();
  plat::ui::SetPromptAnswerer(nullptr);
  IMPTPChat::g_pPlugin = nullptr;
  CIMImageLink::DestoryCommResource();
  CIMImageLink::DestoryPlaceResource();
  QApplication* app = world->app;
  delete world;
  delete app;
  g_world = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = [] {
    g_world = new World;
    // Registered once the rooms and everything they use exist, so it runs
    // before their statics are torn down.
    g_world->EnsureRooms();
    IMBase::GetPluginWindowList();
    std::atexit(ShutDown);
    return g_world;
  }();
  g_inInput = true;
  world->EnsureRooms();
  // The host hands over a text: up to its first zero byte.
  const std::string text(reinterpret_cast<const char*>(data), size);
  world->plugin.OnRcvXMLMessage(text.c_str());
  world->Tidy();
  g_inInput = false;
  return 0;
}
