#include "client/mainwnd/PluginHost.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/core/UpdateCheck.h"
#include "client/mainwnd/HostRoomMessage.h"
#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMMessage.h"
#include "include/hostadd/PluginEntry.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  return StartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The files of `folder` (native) whose names are plug-in names for `letter`,
// in the order the file system gives them. Folders are never taken.
std::vector<std::string> PluginFilesFor(const std::string& folder, char letter) {
  std::vector<std::string> found;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (!IsPluginFileForLetter(name, letter)) continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    found.push_back(path);
  }
  ::closedir(dir);
  return found;
}

// The file name as the user knows it, in the client's text encoding.
std::string DisplayFileName(const std::string& nativePath) {
  std::string win;
  if (!plat::NativeToWin(nativePath, win)) win = nativePath;
  const size_t cut = win.find_last_of('\\');
  return cut == std::string::npos ? win : win.substr(cut + 1);
}

}  // namespace

bool IsAcceptedPluginVersion(const std::string& version) {
  return std::any_of(std::begin(kPluginVersions), std::end(kPluginVersions),
                     [&](const char* accepted) { return version == accepted; });
}

bool IsPluginFileForLetter(const std::string& fileName, char letter) {
  // "im" + letter + "*.dll" as the loader's pattern has it, mapped to the
  // library file name of this platform.
  const std::string file = plat::ModuleFileName(std::string("im") + letter + ".dll");
  const std::string prefix = file.substr(0, file.size() - 3);  // drop ".so"
  return StartsWithNoCase(fileName, prefix) && EndsWithNoCase(fileName, ".so");
}

CPluginHost::CPluginHost() = default;

CPluginHost::~CPluginHost() { DeletePlugins(); }

void CPluginHost::LoadPlugins(IMBase* host, const std::string& programFolder, std::list<HMODULE>& modules,
                              HWND boxOwner) {
  // Plug-ins find the host from their first call on.
  IMBase::SetIMInstance(host);
  std::string folder;
  if (!plat::NativePath(programFolder + "plugins", folder)) return;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    for (const std::string& path : PluginFilesFor(folder, letter)) LoadPluginFile(path, modules, boxOwner);
  }
}

void CPluginHost::LoadPluginFile(const std::string& nativePath, std::list<HMODULE>& modules, HWND boxOwner) {
  // By its full path only: a bare name would make the system search its own
  // library folders.
  HMODULE module = static_cast<HMODULE>(::dlopen(nativePath.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!module) return;
  auto getPlugin = reinterpret_cast<GetPluginProc>(GetProcAddress(module, kGetPluginProcName));
  auto getPluginVer = reinterpret_cast<GetPluginVerProc>(GetProcAddress(module, kGetPluginVerProcName));
  if (!getPlugin || !getPluginVer) {
    FreeLibrary(module);
    return;
  }
  if (!IsAcceptedPluginVersion(getPluginVer())) {
    FreeLibrary(module);
    CString text;
    text.Format("%s当前版本过低,请重新安装%s程序,以便正常使用!", DisplayFileName(nativePath).c_str(),
                GetBrandCaption());
    ::MessageBox(boxOwner, text, "提示", MB_OK);
    return;
  }
  modules.push_back(module);
  HostAddin* plugin = getPlugin();
  if (!plugin) return;
  m_Plugins.push_back(plugin);
  plugin->SetModulHandle(module);
  plugin->InitPlugin();
}

void CPluginHost::BroadcastHostMessage(IMMessage& msg) {
  const auto found = m_MsgTypeMap.find(static_cast<WORD>(msg.type));
  if (found == m_MsgTypeMap.end() || !found->second) return;
  // By index, with the count read again after each call: a plug-in may
  // register (and so grow this very array) while it handles the message.
  const std::vector<HostAddin*>& handlers = *found->second;
  for (size_t i = 0; i < handlers.size(); ++i) handlers[i]->OnHostMessage(&msg);
}

void CPluginHost::AddMessageHandler(WORD type, HostAddin* plugin) {
  std::vector<HostAddin*>*& handlers = m_MsgTypeMap[type];
  if (!handlers) handlers = new std::vector<HostAddin*>;
  handlers->push_back(plugin);
}

namespace {

// Appends the 16 x 16 picture of a plug-in's menu item to `images`: the
// plug-in's bitmap, or the default one without it.
void AddMenuPicture(CImageList& images, CBitmap* bitmap, COLORREF transparent) {
  if (!images.GetSafeHandle()) images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 4);
  CBitmap fallback;
  if (!bitmap) {
    fallback.LoadBitmap(IDB_LIST_MENU_118);
    bitmap = &fallback;
    transparent = PLUGIN_MENU_DEFAULT_MASK;
  }
  if (images.Add(bitmap, transparent) < 0) {
    // Item i keeps picture i even when this one could not be made.
    CBitmap blank;
    blank.CreateBitmap(16, 16, 1, 32, nullptr);
    images.Add(&blank, transparent);
  }
}

}  // namespace

void CPluginHost::AddContactMenuItem(const char* caption, HostAddin* plugin, BYTE flag, CBitmap* bitmap,
                                     COLORREF transparent) {
  m_ContactMenuFlags.push_back(flag);
  m_ContactMenuCaptions.push_back(CString(caption ? caption : ""));
  m_ContactMenuPlugins.push_back(plugin);
  AddMenuPicture(m_ContactMenuImages, bitmap, transparent);
}

bool CPluginHost::AddPluginMenuEntry(const char* caption, HostAddin* plugin, BYTE flag, CBitmap* bitmap,
                                     COLORREF transparent) {
  AddContactMenuItem(caption, plugin, flag, bitmap, transparent);
  // A plug-in asks again when its texts are reloaded: the main menu keeps
  // its first entry.
  if (!plugin || std::find(m_MainMenuPlugins.begin(), m_MainMenuPlugins.end(), plugin) != m_MainMenuPlugins.end())
    return false;
  m_MainMenuPlugins.push_back(plugin);
  m_MainMenuCaptions.push_back(CString(caption ? caption : ""));
  AddMenuPicture(m_MainMenuImages, bitmap, transparent);
  return true;
}

HostAddin* CPluginHost::FindPlugin(const char* className) const {
  if (!className) return nullptr;
  for (HostAddin* plugin : m_Plugins) {
    if (plugin->GetPluginClassName() == className) return plugin;
  }
  return nullptr;
}

bool CPluginHost::OnPluginCommand(UINT id) {
  if (id < ID_PLUGIN_FIRST || id > ID_PLUGIN_LAST) return false;
  if (id < ID_PLUGIN_MENU_FIRST) {
    const size_t i = id - ID_PLUGIN_FIRST;
    if (i < m_Plugins.size()) m_Plugins[i]->ShowAbout();
  } else if (id < ID_CONTACT_MENU_FIRST) {
    const size_t i = id - ID_PLUGIN_MENU_FIRST;
    if (i < m_MainMenuPlugins.size()) m_MainMenuPlugins[i]->OnMenuCommand();
  } else {
    const size_t i = id - ID_CONTACT_MENU_FIRST;
    if (i < m_ContactMenuCaptions.size() && i < m_ContactMenuPlugins.size()) {
      m_ContactMenuPlugins[i]->OnContactMenuCommand(m_ContactMenuUin);
    }
  }
  return true;
}

LRESULT CPluginHost::OnStartPlugin(WPARAM wParam, LPARAM lParam) {
  HostAddin* plugin = FindPlugin(lParam != 0 ? kCallPluginClass : kFilePluginClass);
  if (plugin) plugin->OnStartPlugin(static_cast<DWORD>(wParam));
  return 0;
}

LRESULT CPluginHost::OnRoomXml(WPARAM wParam, LPARAM lParam) {
  auto* doc = reinterpret_cast<HostRoomMessage*>(lParam);
  if (doc) {
    if (HostAddin* chat = FindPlugin(kChatPluginClass)) chat->OnRcvXMLMessage(doc->GetDoc().c_str());
  }
  if (wParam != 0) delete doc;
  return 0;
}

void CPluginHost::OnAboutPlugins(HWND self) {
  HostRoomMessage doc = RoomXml::AboutPlugins();
  SendHostRoomMessage(self, doc);
}

void CPluginHost::DeletePlugins() {
  while (!m_Plugins.empty()) {
    HostAddin* last = m_Plugins.back();
    m_Plugins.pop_back();
    delete last;
  }
  for (auto& [type, handlers] : m_MsgTypeMap) delete handlers;
  m_MsgTypeMap.clear();
  // The menu entries name plug-ins that are gone now.
  m_MainMenuPlugins.clear();
  m_MainMenuCaptions.clear();
  m_ContactMenuPlugins.clear();
  m_ContactMenuCaptions.clear();
  m_ContactMenuFlags.clear();
}
