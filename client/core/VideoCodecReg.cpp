/*
 * Enters the Zetv codec in the registry store when no trace of it is found, then tests whether the
 * H.264 encoder library loads. RegisterVideoCodec wraps RegisterVideoCodecQuietly and shows the
 * notice when that returns false. The result depends on the encoder alone, so failed registry
 * writes do not bring up the notice.
 */
#include "client/core/VideoCodecReg.h"

#include <dlfcn.h>

#include "client/core/IniFile.h"
#include "client/core/Registry.h"
#include "platform/ui/MessageBox.h"

namespace {

constexpr const char* kIcmKey = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\MediaResources\\icm\\vidc.ZETV";
constexpr const char* kDescKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers.desc";
constexpr const char* kDrivers32Key =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers32";
constexpr const char* kDriverFile = "Zetv.dll";
constexpr const char* kDescription = "Zetv MPEG-4 Video Codec";

}  // namespace

bool H264EncoderAvailable(const std::string& library) {
  // Loading is the whole test, so the library is closed again at once. RTLD_LOCAL keeps its
  // symbols from serving other libraries meanwhile.
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

void RegisterVideoCodec() { RegisterVideoCodec(VideoCodecPlaces{}); }

void RegisterVideoCodec(const VideoCodecPlaces& places) {
  if (!RegisterVideoCodecQuietly(places)) ShowNoVideoDriverNotice();
}

void ShowNoVideoDriverNotice() { AfxMessageBox("视频驱动未安装", MB_OK); }

bool RegisterVideoCodecQuietly(const VideoCodecPlaces& places) {
  CRegistry reg;
  std::string described;
  // Either entry alone counts as registered and skips all the writes below, system.ini included.
  const bool registered = reg.KeyExists(kIcmKey) || reg.GetStringValue(kDescKey, kDriverFile, &described);
  if (!registered) {
    // Each write may fail (no rights to the machine hive); the rest still runs
    // and the next start-up tries again.
    reg.CreateKey(kIcmKey);
    reg.SetStringValue(kIcmKey, "Description", kDescription);
    reg.SetStringValue(kIcmKey, "Driver", kDriverFile);
    reg.SetStringValue(kIcmKey, "FriendlyName", "ZETV");
    if (!places.windowsFolder.empty()) {
      CIniFile ini(places.windowsFolder + "\\system.ini");
      // The file is changed and written back only after it was read.
      if (ini.ReadFile()) {
        ini.SetValue("drivers32", "vidc.ZETV", kDriverFile, true);
        ini.WriteFile();
      }
    }
    reg.CreateKey(kDescKey);
    reg.SetStringValue(kDescKey, kDriverFile, kDescription);
    reg.CreateKey(kDrivers32Key);
    reg.SetStringValue(kDrivers32Key, "vidc.ZETV", kDriverFile);
  }
  return H264EncoderAvailable(places.h264Library);
}
