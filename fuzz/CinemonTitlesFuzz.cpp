// Arbitrary bytes as a title package (.tit): its header is read through the
// scratch folder, the title is opened (unpacked) and every key a title uses is
// read back, inside a scratch data root. Afterwards only the title's own flat
// folder may hold anything, and deleting the title leaves the title root empty:
// nothing is ever written outside it, whatever the entry names say.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys/Path.h"
#include "plugins/mediaplayer/ConfigMrg.h"

namespace fs = std::filesystem;
using namespace titlecfg;

namespace {

size_t Count(const fs::path& folder) {
  size_t n = 0;
  for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path scratch = [] {
    const fs::path path = fs::temp_directory_path() / ("fuzz_cinemon_titles_" + std::to_string(::getpid()));
    fs::create_directories(path / "root/avtitle");
    plat::SetProgramFolder((path / "root").string());
    plat::SetDataRoot((path / "root").string());
    return path;
  }();
  const fs::path titleRoot = scratch / "root/avtitle";
  std::ofstream(titleRoot / "fz.tit", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  CConfigMrg* mrg = CConfigMrg::GetInstance();
  CString name, category;
  mrg->ReadPackageInfo("fz", &name, &category);
  if (fs::exists(titleRoot / "temp")) std::abort();
  mrg->OpenTitle("fz");
  const char* keys[] = {kKeyCamera,     kKeyPictures,      kKeyPlayerVideo,    kKeyAnimation, kKeyPart,
                        kKeyOverlap,    kKeyTransparent,   kKeyMicrophone,     kKeySoundFile, kKeyPlayerAudio,
                        kKeyMediaFiles, kKeyPictureFiles,  kKeyAnimationFiles, kKeySoundFiles, kKeyGray,
                        kKeyNegative,   kKeyMirrorH,       kKeyMirrorV,        kKeyBlur,      kKeySharpen};
  CStringList values;
  for (const char* key : keys) {
    mrg->GetValues(key, &values);
    if (!values.empty() && !mrg->HasKey(key)) std::abort();
  }

  // Only the package and the title's folder of plain files.
  if (Count(scratch) != 1 || Count(scratch / "root") != 1) std::abort();
  for (const auto& entry : fs::directory_iterator(titleRoot)) {
    const std::string leaf = entry.path().filename().string();
    if (leaf != "fz" && leaf != "fz.tit") std::abort();
  }
  if (fs::exists(titleRoot / "fz"))
    for (const auto& entry : fs::directory_iterator(titleRoot / "fz"))
      if (!entry.is_regular_file() || entry.is_symlink()) std::abort();

  mrg->DeleteTitle("fz");
  if (Count(titleRoot) != 0 || !mrg->GetCurrentTitle().empty()) std::abort();
  return 0;
}
