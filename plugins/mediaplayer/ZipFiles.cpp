#include "plugins/mediaplayer/ZipFiles.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/sys/Path.h"

namespace {

// The copy buffer of extraction.
constexpr size_t kBufferSize = 65535;

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

bool ExtractEntry(zip_t* archive, zip_uint64_t index, const std::string& target) {
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return false;
  std::error_code ec;
  // A link left at the target would steer the write elsewhere: replace it.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec))) std::filesystem::remove(target, ec);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  std::vector<char> buffer(kBufferSize);
  for (;;) {
    zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) break;
    out.write(buffer.data(), got);
    if (!out) return false;
  }
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

std::string ZipBaseName(const std::string& name) {
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < name.size()) {
      ++i;  // the trail byte of a double-byte character
      continue;
    }
    if (c == '/' || c == '\\') start = i + 1;
  }
  return name.substr(start);
}

bool ZipPackFiles(const std::string& archive, const CStringList* files) {
  if (archive.empty() || !files || files->empty()) return true;
  std::string path;
  if (!plat::NativeWritePath(archive, path)) return false;
  int error = 0;
  zip_t* made = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!made) return false;
  std::unique_ptr<zip_t, ArchiveCloser> zip(made);
  for (const CString& file : *files) {
    std::string source;
    const std::string name = ZipBaseName(file.str());
    if (name.empty() || !plat::NativePath(file.str(), source)) return false;
    zip_source_t* data = zip_source_file(zip.get(), source.c_str(), 0, -1);
    if (!data) return false;
    // The names are GBK and stored byte for byte. Left to guess, since a GBK
    // name may happen to be valid UTF-8, which a stated code page refuses.
    if (zip_file_add(zip.get(), name.c_str(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS) < 0) {
      zip_source_free(data);
      return false;
    }
  }
  if (zip_close(zip.get()) != 0) return false;
  zip.release();
  return true;
}

bool ZipUnpackAll(const std::string& archive, const std::string& folder) {
  if (archive.empty() || folder.empty()) return true;
  std::string path;
  if (!plat::NativePath(archive, path)) return false;
  int error = 0;
  zip_t* opened = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!opened) return false;
  std::unique_ptr<zip_t, ArchiveCloser> zip(opened);
  bool complete = true;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!raw) {
      complete = false;
      continue;
    }
    const std::string name = ZipBaseName(raw);
    if (name.empty() || name == "." || name == "..") continue;
    std::string target;
    if (!plat::NativeWritePath(folder + "\\" + name, target)) {
      complete = false;
      continue;
    }
    if (!ExtractEntry(zip.get(), static_cast<zip_uint64_t>(i), target)) complete = false;
  }
  return complete;
}
