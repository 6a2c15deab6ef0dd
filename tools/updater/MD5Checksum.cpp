/*
 * Reads a file in blocks of 1024 bytes into a running MD5 and returns the digest as text.
 */
#include "tools/updater/MD5Checksum.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "client/core/MD5.h"
#include "platform/sys/Path.h"

std::string CMD5Checksum::GetMD5(const std::string& path) {
  std::string native;
  if (!plat::NativePath(path, native)) return "";
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  MD5_CTX ctx;
  BYTE block[1024];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0) {
      // A read broken off by a signal has delivered nothing, so it is repeated without feeding the
      // digest.
      if (errno == EINTR) continue;
      ::close(fd);
      return "";
    }
    if (n == 0) break;
    ctx.MD5Update(block, static_cast<UINT>(n));
  }
  ::close(fd);
  BYTE digest[16];
  ctx.MD5Final(digest);
  return MD5DigestText(digest);
}
