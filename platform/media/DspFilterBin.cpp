/*
 * Builds one GStreamer bin out of the registered DSP plug-ins of a kind. Each plug-in from the
 * list is filtered by major media type, its class id is resolved to a module path through the
 * registry, and that file is loaded to make one element. A plug-in that fails on the way is
 * skipped, but a failure to link the elements or expose the end pads gives up the whole bin.
 */
#include "platform/media/DspFilterBin.h"

#include <string>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/com/Dmo.h"
#include "platform/media/PluginRegistrar.h"
#include "platform/registry/WinReg.h"

namespace plat {
namespace {

inline constexpr GUID kMediaTypeAudio = FourccGuid(MakeFourcc('a', 'u', 'd', 's'));

bool Matches(const DspPlugin& plugin, DspKind kind) {
  const GUID& major = kind == DspKind::Video ? MEDIATYPE_Video : kMediaTypeAudio;
  for (const DMO_PARTIAL_MEDIATYPE& t : plugin.mediaTypes)
    if (t.type == major) return true;
  return false;
}

// The module file that the class's InprocServer32 key names; empty when none.
std::string ModuleOf(const CLSID& clsid) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, InprocServerKey(clsid).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char buf[4096];
  // Leaves room for the terminator added below, since a registry string may be stored without one.
  DWORD size = sizeof buf - 1;
  DWORD type = 0;
  std::string path;
  if (RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    buf[size] = '\0';
    path = buf;
  }
  RegCloseKey(key);
  return path;
}

// The element of the first element factory the plug-in file brings.
GstElement* MakeElementOf(const std::string& file) {
  GError* error = nullptr;
  GstPlugin* plugin = gst_plugin_load_file(file.c_str(), &error);
  if (!plugin) {
    if (error) g_error_free(error);
    return nullptr;
  }
  GstElement* element = nullptr;
  GList* features = gst_registry_get_feature_list_by_plugin(gst_registry_get(), gst_plugin_get_name(plugin));
  // Goes on to the next factory if one cannot create its element, and stops at the first that can.
  for (GList* f = features; f && !element; f = f->next) {
    if (GST_IS_ELEMENT_FACTORY(f->data)) element = gst_element_factory_create(GST_ELEMENT_FACTORY(f->data), nullptr);
  }
  gst_plugin_feature_list_free(features);
  gst_object_unref(plugin);
  return element;
}

}  // namespace

GstElement* CreateDspFilterBin(DspKind kind) {
  std::vector<GstElement*> elements;
  for (const DspPlugin& plugin : ReadDspPlugins()) {
    if (!Matches(plugin, kind)) continue;
    std::string module = ModuleOf(plugin.clsid);
    if (module.empty()) continue;
    if (GstElement* e = MakeElementOf(module)) elements.push_back(e);
  }
  if (elements.empty()) return nullptr;
  GstElement* bin = gst_bin_new(kind == DspKind::Video ? "dsp-video-filter" : "dsp-audio-filter");
  // The bin takes ownership of the floating elements, so from here releasing the bin releases them
  // too.
  for (GstElement* e : elements) gst_bin_add(GST_BIN(bin), e);
  for (size_t i = 1; i < elements.size(); ++i) {
    if (!gst_element_link(elements[i - 1], elements[i])) {
      gst_object_unref(bin);
      return nullptr;
    }
  }
  // The chain's ends need pads with exactly these names that exist from the start; otherwise the
  // result is null.
  GstPad* sink = gst_element_get_static_pad(elements.front(), "sink");
  GstPad* src = gst_element_get_static_pad(elements.back(), "src");
  bool ok = sink && src && gst_element_add_pad(bin, gst_ghost_pad_new("sink", sink)) &&
            gst_element_add_pad(bin, gst_ghost_pad_new("src", src));
  // gst_element_get_static_pad returned references owned here, so they are released on success and
  // failure alike.
  if (sink) gst_object_unref(sink);
  if (src) gst_object_unref(src);
  if (!ok) {
    gst_object_unref(bin);
    return nullptr;
  }
  return bin;
}

}  // namespace plat
