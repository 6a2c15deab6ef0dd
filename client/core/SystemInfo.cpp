/*
 * Turns what the system reports into the fields of a SystemSummary and one line of text about the
 * operating system. GetMemoryAndScreenInfo runs the queries in turn and ends with
 * GetOsDescription, which fills an OsVersionRecord from uname and passes it to DescribeOs.
 * DescribeOs works from the record alone and asks the system nothing, so a Windows record can be
 * described here as well. CutGbk bounds the length of the two texts. No state is kept between
 * calls.
 */
#include "client/core/SystemInfo.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/sys/Path.h"

namespace {

constexpr size_t kDescriptionLimit = 255;  // a 256-character buffer with its NUL
constexpr size_t kCurrentDirLimit = 259;

// DescribeOs appends the result unchecked, so an unlisted type yields an empty text rather than
// null, which std::string could not append.
const char* EditionOfProduct(DWORD type) {
  switch (type) {
    case 1: return "Ultimate Edition";
    case 2: return "Home Basic Edition";
    case 3: return "Home Premium Edition";
    case 4:
    case 10: return "Enterprise Edition";
    case 6: return "Business Edition";
    case 7: return "Standard Edition";
    case 8: return "Datacenter Edition";
    case 9: return "Small Business Server";
    case 11: return "Starter Edition";
    case 12: return "Datacenter Edition (core installation)";
    case 13: return "Standard Edition (core installation)";
    case 14: return "Enterprise Edition (core installation)";
    case 15: return "Enterprise Edition for Itanium-based Systems";
    case 17: return "Web Server Edition";
    case 18: return "Cluster Server Edition";
    case 25: return "Small Business Server Premium Edition";
    default: return "";
  }
}

void DescribeServer2003Edition(const OsVersionRecord& r, std::string& s) {
  // A mask may carry both bits. Where both are tested below, datacenter comes first, so a mask of
  // 0x0082 is named Datacenter.
  const bool datacenter = r.suiteMask & VER_SUITE_DATACENTER;
  const bool enterprise = r.suiteMask & VER_SUITE_ENTERPRISE;
  if (r.processorArchitecture == PROCESSOR_ARCHITECTURE_IA64) {
    if (datacenter) {
      s += "Datacenter Edition for Itanium-based Systems";
    } else if (enterprise) {
      s += "Enterprise Edition for Itanium-based Systems";
    }
  } else if (r.processorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) {
    s += datacenter ? "Datacenter x64 Edition" : enterprise ? "Enterprise x64 Edition" : "Standard x64 Edition";
  } else if (r.suiteMask & VER_SUITE_COMPUTE_SERVER) {
    // Reached for architectures other than Itanium and AMD64. The compute cluster bit outranks the
    // suite bits tested after it.
    s += "Compute Cluster Edition";
  } else if (datacenter) {
    s += "Datacenter Edition";
  } else if (enterprise) {
    s += "Enterprise Edition";
  } else if (r.suiteMask & VER_SUITE_BLADE) {
    s += "Web Edition";
  } else {
    s += "Standard Edition";
  }
}

WORD ArchitectureOf(const char* machine) {
  const std::string_view m(machine);
  if (m == "x86_64") return PROCESSOR_ARCHITECTURE_AMD64;
  if (m == "aarch64" || m == "arm64") return PROCESSOR_ARCHITECTURE_ARM64;
  if (m == "ia64") return PROCESSOR_ARCHITECTURE_IA64;
  // Matches i386 to i686: "i686" has four characters, starts with i and reads "86" from index 2.
  // The size test comes first because substr(2) throws on a name shorter than two characters.
  if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86") return PROCESSOR_ARCHITECTURE_INTEL;
  // Takes names such as "armv7l". It must stay below the arm64 test, since "arm64" starts with the
  // same three letters and would be reported as 32-bit.
  if (m.substr(0, 3) == "arm") return PROCESSOR_ARCHITECTURE_ARM;
  return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

// Cuts a GBK text to at most `limit` bytes without splitting a character.
void CutGbk(std::string& s, size_t limit) {
  if (s.size() <= limit) return;
  size_t i = 0;
  // Walks from the front because a GBK trail byte can have the value of a lead byte, so character
  // bounds cannot be told from the end. With limit 255 and a two-byte character at index 254, i +
  // len is 256, the loop stops and 254 bytes remain.
  while (i < limit) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t len = (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) ? 2 : 1;
    if (i + len > limit) break;
    i += len;
  }
  s.resize(i);
}

// Finds the lines by label, not by position. The outputs may already be partly written when it
// returns false, so use them after true alone.
bool ReadMemInfo(uint64_t* totalKB, uint64_t* availableKB) {
  std::ifstream in("/proc/meminfo");
  if (!in) return false;
  bool haveTotal = false, haveAvailable = false, haveFree = false;
  uint64_t freeKB = 0;
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long v = 0;
    // sscanf returns 1 once the label matches and a number follows; the blank in the format takes
    // the whole run of spaces before the number.
    if (std::sscanf(line.c_str(), "MemTotal: %llu kB", &v) == 1) {
      *totalKB = v;
      haveTotal = true;
    } else if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &v) == 1) {
      *availableKB = v;
      haveAvailable = true;
    } else if (std::sscanf(line.c_str(), "MemFree: %llu kB", &v) == 1) {
      freeKB = v;
      haveFree = true;
    }
  }
  if (!haveAvailable && haveFree) *availableKB = freeKB;  // kernels before 3.14
  return haveTotal && (haveAvailable || haveFree);
}

}  // namespace

// Composes the text in a local string, so *out keeps its value when false is returned. The Windows
// text grows in order: product, edition, service pack, build, word size. A 6.1 workstation record
// with productInfoType 1, "Service Pack 1", build 7601 and AMD64 gives "Microsoft Windows 7
// Ultimate Edition Service Pack 1 (build 7601), 64-bit".
bool DescribeOs(const OsVersionRecord& r, std::string* out) {
  std::string s;
  if (r.platformId == VER_PLATFORM_LINUX) {
    s = r.systemText;
    // Itanium and unknown architectures get no word size.
    if (r.processorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
        r.processorArchitecture == PROCESSOR_ARCHITECTURE_ARM64) {
      s += ", 64-bit";
    } else if (r.processorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ||
               r.processorArchitecture == PROCESSOR_ARCHITECTURE_ARM) {
      s += ", 32-bit";
    }
  } else {
    if (r.platformId != VER_PLATFORM_WIN32_NT || r.majorVersion < 5) return false;
    const bool workstation = r.productType == VER_NT_WORKSTATION;
    s = "Microsoft ";
    if (r.majorVersion == 6) {
      if (r.minorVersion == 0) s += workstation ? "Windows Vista " : "Windows Server 2008 ";
      if (r.minorVersion == 1) s += workstation ? "Windows 7 " : "Windows Server 2008 R2 ";
      s += EditionOfProduct(r.productInfoType);
    }
    if (r.majorVersion == 5 && r.minorVersion == 2) {
      if (r.serverR2) {
        s += "Windows Server 2003 R2, ";
      } else if (r.suiteMask == VER_SUITE_STORAGE_SERVER) {
        s += "Windows Storage Server 2003";
      } else if (r.suiteMask == VER_SUITE_WH_SERVER) {
        s += "Windows Home Server";
      } else if (workstation && r.processorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) {
        // Windows XP x64 shares version 5.2 with Server 2003, so product type and architecture
        // together tell them apart.
        s += "Windows XP Professional x64 Edition";
      } else {
        s += "Windows Server 2003, ";
      }
      if (!workstation) DescribeServer2003Edition(r, s);
    }
    if (r.majorVersion == 5 && r.minorVersion == 1) {
      s += "Windows XP ";
      s += (r.suiteMask & VER_SUITE_PERSONAL) ? "Home Edition" : "Professional";
    }
    if (r.majorVersion == 5 && r.minorVersion == 0) {
      s += "Windows 2000 ";
      if (workstation) {
        s += "Professional";
      } else if (r.suiteMask & VER_SUITE_DATACENTER) {
        s += "Datacenter Server";
      } else if (r.suiteMask & VER_SUITE_ENTERPRISE) {
        s += "Advanced Server";
      } else {
        s += "Server";
      }
    }
    if (!r.servicePack.empty()) s += " " + r.servicePack;
    char build[32];
    std::snprintf(build, sizeof build, " (build %d)", static_cast<int>(r.buildNumber));
    s += build;
    if (r.majorVersion >= 6) {
      if (r.processorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) s += ", 64-bit";
      if (r.processorArchitecture == PROCESSOR_ARCHITECTURE_INTEL) s += ", 32-bit";
    }
  }
  CutGbk(s, kDescriptionLimit);
  *out = s;
  return true;
}

bool ReadOsVersionRecord(OsVersionRecord* rec) {
  struct utsname u;
  if (::uname(&u) != 0) return false;
  *rec = OsVersionRecord{};
  rec->platformId = VER_PLATFORM_LINUX;
  rec->systemText = std::string(u.sysname) + " " + u.release;
  rec->processorArchitecture = ArchitectureOf(u.machine);
  unsigned major = 0, minor = 0;
  // "6.1.0-18-amd64" gives 6 and 1. One number is enough, with minor left at 0; a release that
  // does not start with a number leaves both at 0.
  if (std::sscanf(u.release, "%u.%u", &major, &minor) >= 1) {
    rec->majorVersion = major;
    rec->minorVersion = minor;
  }
  return true;
}

bool GetOsDescription(std::string* out) {
  OsVersionRecord rec;
  return ReadOsVersionRecord(&rec) && DescribeOs(rec, out);
}

BOOL GetDiskSpaceMB(const char* path, uint32_t* freeMB, uint32_t* totalMB) {
  struct statvfs vfs;
  if (::statvfs((path && *path) ? path : ".", &vfs) != 0) return FALSE;
  // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is 0. With 4096-byte
  // units, 2621440 blocks make 10240 MiB.
  const unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out blocks reserved for the superuser, so free and used space need not add up
  // to the total. Either output pointer may be null.
  if (freeMB) *freeMB = static_cast<uint32_t>(vfs.f_bavail * unit / 1048576ull);
  if (totalMB) *totalMB = static_cast<uint32_t>(vfs.f_blocks * unit / 1048576ull);
  return TRUE;
}

bool GetMemoryAndScreenInfo(SystemSummary* out) {
  char cwd[4096];
  // An empty cwd makes GetDiskSpaceMB query "." instead, so an unreadable or overlong path does
  // not by itself fail the call.
  if (!::getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  std::string dir;
  if (!plat::NativeToWin(cwd, dir)) dir.clear();
  CutGbk(dir, kCurrentDirLimit);
  out->currentDir = dir;

  // Takes the native cwd rather than dir, which is in Windows style and may have been cut or
  // emptied.
  if (!GetDiskSpaceMB(cwd, &out->diskFreeMB, &out->diskTotalMB)) return false;

  uint64_t totalKB = 0, availableKB = 0;
  if (!ReadMemInfo(&totalKB, &availableKB)) return false;
  out->memTotalKB = static_cast<uint32_t>(totalKB);
  out->memFreeKB = static_cast<uint32_t>(availableKB);

  out->screenWidth = out->screenHeight = 0;
  // The cast gives null when there is no application object or it is not a GUI one. The size then
  // stays 0 by 0 and the function goes on, so a missing screen is not a failure.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      out->screenWidth = static_cast<uint16_t>(screen->geometry().width());
      out->screenHeight = static_cast<uint16_t>(screen->geometry().height());
    }
  }
  return GetOsDescription(&out->osText);
}
