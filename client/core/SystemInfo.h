// A short description of the machine for the login and sign-up requests: disk,
// memory, screen, operating system and current directory. The operating-system
// text is computed from a version record (OsVersionRecord), so that any record
// can be described; on this platform the record is filled from uname. Any
// thread except for the screen size, which is read on the UI thread.
#pragma once

#include <string>

#include "platform/wintypes.h"

struct SystemSummary {
  uint32_t diskTotalMB = 0;   // size of the file system of the current directory, MiB
  uint32_t diskFreeMB = 0;    // space on it available to the user, MiB
  uint32_t memTotalKB = 0;    // physical memory, KiB
  uint32_t memFreeKB = 0;     // available physical memory, KiB
  uint16_t screenWidth = 0;   // primary screen, pixels
  uint16_t screenHeight = 0;
  std::string osText;         // GetOsDescription
  std::string currentDir;     // GBK, at most 259 bytes
};

// Platform ids of the version record.
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr DWORD VER_PLATFORM_LINUX = 0x4C;  // this system's own: uname fills the record

constexpr WORD VER_NT_WORKSTATION = 1;
constexpr WORD VER_NT_DOMAIN_CONTROLLER = 2;
constexpr WORD VER_NT_SERVER = 3;

constexpr WORD VER_SUITE_ENTERPRISE = 0x0002;
constexpr WORD VER_SUITE_DATACENTER = 0x0080;
constexpr WORD VER_SUITE_PERSONAL = 0x0200;
constexpr WORD VER_SUITE_BLADE = 0x0400;
constexpr WORD VER_SUITE_STORAGE_SERVER = 0x2000;
constexpr WORD VER_SUITE_COMPUTE_SERVER = 0x4000;
constexpr WORD VER_SUITE_WH_SERVER = 0x8000;

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

// What the description is made from: the extended version information, the
// processor architecture, the product type (major version 6) and whether the
// system is Server 2003 R2. For VER_PLATFORM_LINUX only systemText (name and
// release, "Linux 6.1.0-18-amd64") and the architecture are used.
struct OsVersionRecord {
  DWORD platformId = 0;
  std::string systemText;
  DWORD majorVersion = 0;
  DWORD minorVersion = 0;
  DWORD buildNumber = 0;
  std::string servicePack;
  WORD suiteMask = 0;
  WORD productType = 0;
  WORD processorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
  DWORD productInfoType = 0;
  int serverR2 = 0;
};

// The description of `rec` (at most 255 characters); false for a platform it
// does not describe (Windows before NT 5).
bool DescribeOs(const OsVersionRecord& rec, std::string* out);

// The record of the running system (uname).
bool ReadOsVersionRecord(OsVersionRecord* rec);

// The description of the running system.
bool GetOsDescription(std::string* out);

// Available and total space of the file system that holds `path` (the current
// directory when empty), in MiB cut to 32 bits.
BOOL GetDiskSpaceMB(const char* path, uint32_t* freeMB, uint32_t* totalMB);

// Fills *out in order: current directory, disk, memory, screen, operating
// system. False when the disk, memory or operating-system query fails; fields
// set before the failure keep their values.
bool GetMemoryAndScreenInfo(SystemSummary* out);
