/*
 * Keeps plug-in registrations in the registry and reads them back as a sorted list. Registering
 * packs the media types into one byte string, clears the plug-in's key and writes four values
 * under it; the reader walks the same keys, checks each value and unpacks it. Value names, value
 * types and byte layout must therefore change on both sides together. A registrar object holds
 * nothing but its reference count, so one can remove what another registered. The state shared in
 * memory is two atomic failure codes, read when a registrar is created and when a plug-in is
 * registered.
 */
#include "platform/media/PluginRegistrar.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "platform/com/ClassRegistry.h"
#include "platform/registry/WinReg.h"

namespace {

std::atomic<HRESULT> g_createFailure{S_OK};
std::atomic<HRESULT> g_refusal{S_OK};

constexpr char kName[] = "Name";
constexpr char kDescription[] = "Description";
constexpr char kPriority[] = "Priority";
constexpr char kMediaTypes[] = "MediaTypes";
// A packed GUID is 4 + 2 + 2 + 8 bytes; a media type takes two of them, 32 bytes.
constexpr size_t kGuidBytes = 16;

void PutGuid(std::string& out, const GUID& g) {
  // Shifting puts the low byte first on any machine: 0x2A21F764 goes out as 64 F7 21 2A.
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(g.Data1, 4);
  put(g.Data2, 2);
  put(g.Data3, 2);
  for (uint8_t b : g.Data4) out.push_back(static_cast<char>(b));
}

GUID GetGuid(const unsigned char* p) {
  GUID g{};
  // The top byte is widened before its shift, as a value of 0x80 or more moved up 24 bits does not
  // fit a signed int.
  g.Data1 = static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  g.Data2 = static_cast<uint16_t>(p[4] | p[5] << 8);
  g.Data3 = static_cast<uint16_t>(p[6] | p[7] << 8);
  for (int i = 0; i < 8; ++i) g.Data4[i] = p[8 + i];
  return g;
}

std::string PluginKey(REFCLSID clsid) { return std::string(plat::kDspPluginsKey) + "\\" + plat::GuidToString(clsid); }

LSTATUS SetText(HKEY key, const char* name, const char* text) {
  const std::string value = text ? text : "";
  // The size counts the closing zero, so an empty text is stored as one byte.
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
}

bool ReadValue(HKEY key, const char* name, DWORD wanted, std::string& out) {
  DWORD type = 0, size = 0;
  // The first query passes no buffer and learns only type and size; a value of another type counts
  // as unreadable.
  if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != wanted) return false;
  out.assign(size, '\0');
  // An empty value needs no second query and succeeds with an empty string, as for a plug-in that
  // lists no media types.
  if (size && RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out.data()), &size) != ERROR_SUCCESS)
    return false;
  out.resize(size);
  return true;
}

std::string Text(HKEY key, const char* name) {
  std::string text;
  // A missing text reads as empty and does not drop the plug-in, unlike a missing priority or type
  // list.
  if (!ReadValue(key, name, REG_SZ, text)) return {};
  // Cuts the stored zero off again: "Echo" comes back as five bytes and leaves as four.
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

class Registrar final : public IWMPMediaPluginRegistrar {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWMPMediaPluginRegistrar) {
      *object = static_cast<IWMPMediaPluginRegistrar*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return m_refs.Add(); }
  ULONG Release() override {
    const ULONG n = m_refs.Drop();
    if (n == 0) delete this;
    return n;
  }

  HRESULT WMPRegisterPlayerPlugin(const char* name, const char* description, const char*, DWORD priority,
                                  REFGUID pluginType, REFCLSID clsid, UINT typeCount,
                                  const void* mediaTypes) override {
    if (pluginType != WMP_PLUGINTYPE_DSP) return E_INVALIDARG;
    if (typeCount && !mediaTypes) return E_POINTER;
    // Checked after the arguments, so bad ones keep their own error codes, and before the registry
    // is touched.
    if (const HRESULT refusal = g_refusal.load(); refusal != S_OK) return refusal;
    std::string types;
    const auto* list = static_cast<const DMO_PARTIAL_MEDIATYPE*>(mediaTypes);
    for (UINT i = 0; i < typeCount; ++i) {
      PutGuid(types, list[i].type);
      PutGuid(types, list[i].subtype);
    }
    // A fresh key: nothing of an earlier registration lingers.
    RegDeleteKey(HKEY_LOCAL_MACHINE, PluginKey(clsid).c_str());
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, PluginKey(clsid).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return E_FAIL;
    // The chain stops at the first write that fails.
    const bool written =
        SetText(key, kName, name) == ERROR_SUCCESS && SetText(key, kDescription, description) == ERROR_SUCCESS &&
        RegSetValueEx(key, kPriority, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&priority), sizeof priority) ==
            ERROR_SUCCESS &&
        RegSetValueEx(key, kMediaTypes, 0, REG_BINARY, reinterpret_cast<const BYTE*>(types.data()),
                      static_cast<DWORD>(types.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!written) {
      // A half-written key is removed, so after a failed write the plug-in is not listed, even if
      // it was before the call.
      RegDeleteKey(HKEY_LOCAL_MACHINE, PluginKey(clsid).c_str());
      return E_FAIL;
    }
    return S_OK;
  }

  HRESULT WMPUnRegisterPlayerPlugin(REFGUID pluginType, REFCLSID clsid) override {
    if (pluginType != WMP_PLUGINTYPE_DSP) return E_INVALIDARG;
    const LSTATUS rc = RegDeleteKey(HKEY_LOCAL_MACHINE, PluginKey(clsid).c_str());
    if (rc == ERROR_SUCCESS) return S_OK;
    return rc == ERROR_FILE_NOT_FOUND ? S_FALSE : E_FAIL;
  }

 private:
  plat::RefCount m_refs;
};

}  // namespace

HRESULT CreateMediaPluginRegistrar(IWMPMediaPluginRegistrar** registrar) {
  if (!registrar) return E_POINTER;
  *registrar = nullptr;
  if (const HRESULT failure = g_createFailure.load(); failure != S_OK) return failure;
  // Running out of memory becomes an HRESULT here instead of an exception.
  auto* made = new (std::nothrow) Registrar;
  if (!made) return E_OUTOFMEMORY;
  *registrar = made;
  return S_OK;
}

namespace plat {

void SetRegistrarCreateFailure(HRESULT failure) { g_createFailure = failure; }
void SetRegistrarRefusal(HRESULT refusal) { g_refusal = refusal; }

std::vector<DspPlugin> ReadDspPlugins() {
  std::vector<DspPlugin> plugins;
  HKEY list = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kDspPluginsKey, 0, KEY_READ, &list) != ERROR_SUCCESS) return plugins;
  for (DWORD i = 0;; ++i) {
    char child[128];
    // Set anew on each turn, because the call overwrites it with the length of the name it found.
    DWORD size = sizeof child;
    const LSTATUS rc = RegEnumKeyEx(list, i, child, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    DspPlugin plugin{};
    if (rc != ERROR_SUCCESS || !GuidFromString(child, plugin.clsid)) continue;
    HKEY key = nullptr;
    if (RegOpenKeyEx(list, child, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    std::string priority, types;
    // The size checks guard the fixed-offset reads below. A type list of 64 bytes gives two types,
    // 0 bytes gives none, and 40 bytes drops the entry.
    const bool ok = ReadValue(key, kPriority, REG_DWORD, priority) && priority.size() == sizeof(DWORD) &&
                    ReadValue(key, kMediaTypes, REG_BINARY, types) && types.size() % (2 * kGuidBytes) == 0;
    if (ok) {
      plugin.name = Text(key, kName);
      plugin.description = Text(key, kDescription);
      const auto* p = reinterpret_cast<const unsigned char*>(priority.data());
      plugin.priority = static_cast<DWORD>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
      const auto* t = reinterpret_cast<const unsigned char*>(types.data());
      for (size_t at = 0; at < types.size(); at += 2 * kGuidBytes)
        plugin.mediaTypes.push_back({GetGuid(t + at), GetGuid(t + at + kGuidBytes)});
      plugins.push_back(std::move(plugin));
    }
    RegCloseKey(key);
  }
  RegCloseKey(list);
  std::stable_sort(plugins.begin(), plugins.end(), [](const DspPlugin& a, const DspPlugin& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    // Comparing ids as text settles ties, so the result does not depend on the order in which the
    // registry lists the keys.
    return GuidToString(a.clsid) < GuidToString(b.clsid);
  });
  return plugins;
}

}  // namespace plat
