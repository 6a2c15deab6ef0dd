// The media player's plug-in list: modules register their signal-processing
// plug-ins here (name, description, priority, the media types they take), and
// the player builds its chain from the list. The list lives in the registry,
// one key per plug-in under HKEY_LOCAL_MACHINE
// "Software\Talvo\MediaPlayer\DSP\{CLSID}" with the values "Name" and
// "Description" (REG_SZ), "Priority" (REG_DWORD) and "MediaTypes" (REG_BINARY:
// for each type its major type and subtype GUID, 16 bytes each, Data1, Data2
// and Data3 little-endian, then Data4's eight bytes, in the order given).
// Any thread; the registry does the locking.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Com.h"

// The registrar's own identities and the kinds of plug-in it knows.
// {2A21F764-825E-46AC-8C9B-DDC48FF670E6}
inline constexpr CLSID CLSID_WMPMediaPluginRegistrar = {
    0x2A21F764, 0x825E, 0x46AC, {0x8C, 0x9B, 0xDD, 0xC4, 0x8F, 0xF6, 0x70, 0xE6}};
// {86D996E6-7971-42F8-B124-2D964F46BAF0}
inline constexpr IID IID_IWMPMediaPluginRegistrar = {
    0x86D996E6, 0x7971, 0x42F8, {0xB1, 0x24, 0x2D, 0x96, 0x4F, 0x46, 0xBA, 0xF0}};
// {407EDD52-3640-4ECA-9F6E-373146E51D93}
inline constexpr GUID WMP_PLUGINTYPE_DSP = {0x407EDD52, 0x3640, 0x4ECA, {0x9F, 0x6E, 0x37, 0x31, 0x46, 0xE5, 0x1D, 0x93}};

// One media type a plug-in takes.
struct DMO_PARTIAL_MEDIATYPE {
  GUID type;
  GUID subtype;
};

struct IWMPMediaPluginRegistrar : public IUnknown {
  // Adds (or replaces) the plug-in `clsid` of kind `pluginType`; only
  // WMP_PLUGINTYPE_DSP is known (E_INVALIDARG otherwise). Null texts are
  // stored empty; the uninstall text is not kept. `mediaTypes` points to
  // `typeCount` DMO_PARTIAL_MEDIATYPE records.
  virtual HRESULT WMPRegisterPlayerPlugin(const char* name, const char* description, const char* uninstall,
                                          DWORD priority, REFGUID pluginType, REFCLSID clsid, UINT typeCount,
                                          const void* mediaTypes) = 0;
  // Removes the plug-in; S_FALSE when it was not listed.
  virtual HRESULT WMPUnRegisterPlayerPlugin(REFGUID pluginType, REFCLSID clsid) = 0;

 protected:
  ~IWMPMediaPluginRegistrar() = default;
};

// Makes a registrar, the one way there is to get one; the caller releases it.
HRESULT CreateMediaPluginRegistrar(IWMPMediaPluginRegistrar** registrar);

namespace plat {

// The key under HKEY_LOCAL_MACHINE that holds the signal-processing plug-ins.
inline constexpr char kDspPluginsKey[] = "Software\\Talvo\\MediaPlayer\\DSP";

// One listed plug-in as the player reads it.
struct DspPlugin {
  CLSID clsid;
  std::string name;
  std::string description;
  DWORD priority = 0;
  std::vector<DMO_PARTIAL_MEDIATYPE> mediaTypes;
};

// The listed plug-ins, lowest priority number first; plug-ins of the same
// priority in the order of their class ids. Entries that do not read back
// (no class id for a name, a type list of a bad length) are left out.
std::vector<DspPlugin> ReadDspPlugins();

// Test hooks: while set to a failure code, CreateMediaPluginRegistrar fails
// with it, or the registrar refuses every registration with it. S_OK clears.
void SetRegistrarCreateFailure(HRESULT failure);
void SetRegistrarRefusal(HRESULT refusal);

}  // namespace plat
