#include "plugins/mediaplayer/ZipFiles.h"

#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <limits>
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

// Room that an unpack always leaves on the data root's disk: a package
// whose entries claim more than the rest is refused before anything is
// written, so no crafted package fills the disk.
constexpr std::uintmax_t kKeepFree = std::uintmax_t{1} << 30;

// Copies one entry into `target`, a new file of this unpack, stopping as soon
// as more bytes come than the entry declares: its inflated data is not to be
// trusted to end where the directory says. False on any failure.
bool ExtractEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t declared, const std::string& target) {
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return false;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  std::vector<char> buffer(kBufferSize);
  zip_uint64_t written = 0;
  for (;;) {
    zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) break;
    if (static_cast<zip_uint64_t>(got) > declared - written) return false;
    written += static_cast<zip_uint64_t>(got);
    out.write(buffer.data(), got);
    if (!out) return false;
  }
  out.close();
  return static_cast<bool>(out);
}

// An entry on its way out: where it goes, and the scratch file it is written
// to first, in the same folder, so that it takes its place by a rename.
struct Unpacked {
  zip_uint64_t index = 0;
  zip_uint64_t declared = 0;
  std::string target;
  std::string scratch;
};

void RemoveScratch(const std::vector<Unpacked>& entries) {
  std::error_code ec;
  for (const Unpacked& e : entries)
    if (!e.scratch.empty()) std::filesystem::remove(e.scratch, ec);
}

// A name for a scratch file beside `target` that nothing holds yet.
std::string ScratchBeside(const std::string& target) {
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  std::string pattern = (folder / ".unpack-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::string();
  ::close(fd);
  return pattern;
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
  // What the package says it holds, before a byte is written.
  std::vector<Unpacked> entries;
  zip_uint64_t total = 0;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(zip.get(), index, ZIP_FL_ENC_RAW);
    if (!raw) return false;
    const std::string name = ZipBaseName(raw);
    if (name.empty() || name == "." || name == "..") continue;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.get(), index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) return false;
    if (st.size > std::numeric_limits<zip_uint64_t>::max() - total) return false;
    total += st.size;
    Unpacked e;
    e.index = index;
    e.declared = st.size;
    if (!plat::NativeWritePath(folder + "\\" + name, e.target)) return false;
    entries.push_back(std::move(e));
  }
  std::error_code ec;
  const std::filesystem::space_info disk = std::filesystem::space(plat::DataRoot(), ec);
  if (ec || disk.available < kKeepFree || total > disk.available - kKeepFree) return false;

  // Every entry goes to a scratch file first; only when all of them are
  // whole do they take their places, so a failure leaves nothing behind.
  for (Unpacked& e : entries) {
    e.scratch = ScratchBeside(e.target);
    if (e.scratch.empty() || !ExtractEntry(zip.get(), e.index, e.declared, e.scratch)) {
      RemoveScratch(entries);
      return false;
    }
  }
  bool complete = true;
  for (Unpacked& e : entries) {
    // A link left at the target would steer later writes elsewhere: the
    // rename replaces the link itself.
    std::filesystem::rename(e.scratch, e.target, ec);
    if (ec) {
      complete = false;
      std::filesystem::remove(e.scratch, ec);
    }
    e.scratch.clear();
  }
  return complete;
}
