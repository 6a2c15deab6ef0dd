// Reads the ".talvo_version" section of an ELF file field by field, through a
// plain file descriptor, so that it can also serve code that must not allocate.
#include "platform/sys/VersionStamp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace version_stamp {
namespace {

// The array's size counts the closing NUL, 15 bytes for 14 characters, and the name comparison
// below relies on that.
const char kSection[] = ".talvo_version";

// Fills the whole buffer or fails. pread may return fewer bytes than asked, so the loop goes on
// from what it has; it takes an explicit offset and leaves the descriptor's own position alone.
bool ReadAt(int fd, uint64_t offset, void* buf, size_t len) {
  size_t done = 0;
  while (done < len) {
    const ssize_t n = ::pread(fd, static_cast<char*>(buf) + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file: a truncated file fails here instead of looping for ever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Starts at the last byte, the most significant one: 34 12 gives 0x1234. Going byte by byte makes
// the result independent of the host's byte order and of alignment.
uint64_t Le(const BYTE* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

uint64_t Be(const BYTE* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// Finds the offset and size of the section in the file.
bool FindSection(int fd, uint64_t* offset, uint64_t* size) {
  BYTE ident[64];
  // Only the first 16 bytes have the same layout in every ELF file; they tell the word size and
  // byte order needed to read the rest.
  if (!ReadAt(fd, 0, ident, 16) || std::memcmp(ident, "\x7f" "ELF", 4) != 0) return false;
  const bool is64 = ident[4] == 2;
  const bool little = ident[5] == 1;
  if ((ident[4] != 1 && !is64) || (ident[5] != 1 && ident[5] != 2)) return false;
  auto num = [little](const BYTE* p, int bytes) { return little ? Le(p, bytes) : Be(p, bytes); };
  const size_t ehSize = is64 ? 64 : 52;
  if (!ReadAt(fd, 0, ident, ehSize)) return false;
  const uint64_t shoff = is64 ? num(ident + 0x28, 8) : num(ident + 0x20, 4);
  const uint64_t shentsize = num(ident + (is64 ? 0x3A : 0x2E), 2);
  const uint64_t shnum = num(ident + (is64 ? 0x3C : 0x30), 2);
  const uint64_t shstrndx = num(ident + (is64 ? 0x3E : 0x32), 2);
  const size_t needed = is64 ? 64 : 40;
  // Entries may be larger than the fields read here, so the table is stepped by shentsize; smaller
  // ones would make the reads run into the next entry.
  if (shoff == 0 || shentsize < needed || shnum == 0 || shstrndx >= shnum) return false;

  BYTE sh[64];
  auto sectionAt = [&](uint64_t index, uint64_t* name, uint64_t* off, uint64_t* sz) {
    if (!ReadAt(fd, shoff + index * shentsize, sh, needed)) return false;
    *name = num(sh, 4);
    *off = is64 ? num(sh + 0x18, 8) : num(sh + 0x10, 4);
    *sz = is64 ? num(sh + 0x20, 8) : num(sh + 0x14, 4);
    return true;
  };
  uint64_t unused = 0, strOff = 0, strSize = 0;
  // Section names are offsets into this string table, so its place must be known before any name
  // can be compared.
  if (!sectionAt(shstrndx, &unused, &strOff, &strSize)) return false;
  for (uint64_t i = 0; i < shnum; ++i) {
    uint64_t name = 0, off = 0, sz = 0;
    if (!sectionAt(i, &name, &off, &sz)) return false;
    // A name too close to the table's end to hold all 15 bytes cannot match, and reading it would
    // take in bytes of whatever follows.
    if (name + sizeof kSection > strSize) continue;
    char text[sizeof kSection];
    if (!ReadAt(fd, strOff + name, text, sizeof kSection)) continue;
    // With the NUL compared too, a longer name that merely begins the same does not match.
    if (std::memcmp(text, kSection, sizeof kSection) == 0) {
      *offset = off;
      *size = sz;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadBlock(const char* nativePath, BYTE* buf, size_t capacity, size_t* size) {
  *size = 0;
  if (!nativePath || !*nativePath) return false;
  const int fd = ::open(nativePath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint64_t offset = 0, sectionSize = 0;
  BYTE head[kHeaderSize];
  bool ok = FindSection(fd, &offset, &sectionSize) && sectionSize >= kHeaderSize &&
            ReadAt(fd, offset, head, kHeaderSize) && std::memcmp(head, "TVB1", 4) == 0;
  if (ok) {
    *size = static_cast<size_t>(Le(head + 4, 2));
    // *size is set before these checks, so a block of 5000 bytes offered a capacity of 4096 fails
    // but still tells the caller 5000.
    ok = *size >= kHeaderSize && *size <= sectionSize && *size <= capacity && ReadAt(fd, offset, buf, *size);
  }
  ::close(fd);
  return ok;
}

bool FixedFileVersion(const BYTE* block, size_t size, DWORD* ms, DWORD* ls) {
  if (!block || size < kHeaderSize || std::memcmp(block, "TVB1", 4) != 0) return false;
  *ms = static_cast<DWORD>(Le(block + 8, 4));
  *ls = static_cast<DWORD>(Le(block + 12, 4));
  return true;
}

// Walks the entries in order from byte 24, and the first match wins. A 3-byte name with 5 bytes of
// data takes 2 + 3 + 2 + 5 = 12 bytes, so the next entry starts at 36. The outputs are written
// only on success.
bool FindValue(const BYTE* block, size_t size, const char* name, const BYTE** data, size_t* length) {
  if (!block || !name || size < kHeaderSize || std::memcmp(block, "TVB1", 4) != 0) return false;
  const size_t count = static_cast<size_t>(Le(block + 6, 2));
  const size_t nameLen = std::strlen(name);
  size_t pos = kHeaderSize;
  for (size_t i = 0; i < count; ++i) {
    if (pos + 2 > size) return false;
    const size_t keyLen = static_cast<size_t>(Le(block + pos, 2));
    const BYTE* key = block + pos + 2;
    pos += 2 + keyLen;
    // This also catches a name that runs past the block, since pos already stands behind it; the
    // name's bytes are not touched before this check.
    if (pos + 2 > size) return false;
    const size_t valueLen = static_cast<size_t>(Le(block + pos, 2));
    const BYTE* value = block + pos + 2;
    pos += 2 + valueLen;
    if (pos > size) return false;
    if (keyLen != nameLen) continue;
    bool same = true;
    // Folds only A to Z by hand, so the result does not depend on the locale.
    for (size_t j = 0; j < keyLen && same; ++j) {
      char a = static_cast<char>(key[j]), b = name[j];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      same = a == b;
    }
    if (same) {
      *data = value;
      *length = valueLen;
      return true;
    }
  }
  return false;
}

}  // namespace version_stamp
