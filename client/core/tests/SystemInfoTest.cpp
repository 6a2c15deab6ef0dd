/*
 * Checks the text built from operating system version records, then the figures gathered from the
 * machine running the test. The first two tests pass hand-made records to DescribeOs, so their
 * results do not depend on the host. The last one calls GetMemoryAndScreenInfo on the real system
 * and can therefore check only relations and bounds, not exact values.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/core/SystemInfo.h"

namespace {

// The product number selects the edition for the version 6 records, while the version 5 records
// use the suite mask. The r2 flag is set only for Server 2003 R2; Server 2008 R2 follows from
// version 6.1 with a server type.
OsVersionRecord Nt(DWORD major, DWORD minor, DWORD build, const char* sp, WORD type, WORD suite, WORD arch,
                   DWORD product = 0, int r2 = 0) {
  OsVersionRecord r;
  r.platformId = VER_PLATFORM_WIN32_NT;
  r.majorVersion = major;
  r.minorVersion = minor;
  r.buildNumber = build;
  r.servicePack = sp;
  r.productType = type;
  r.suiteMask = suite;
  r.processorArchitecture = arch;
  r.productInfoType = product;
  r.serverR2 = r2;
  return r;
}

TEST(SystemInfoTest, DescribesVersionRecords) {
  const WORD ws = VER_NT_WORKSTATION, srv = VER_NT_SERVER;
  const WORD x86 = PROCESSOR_ARCHITECTURE_INTEL, x64 = PROCESSOR_ARCHITECTURE_AMD64,
             ia64 = PROCESSOR_ARCHITECTURE_IA64;
  // A Linux record needs no version numbers: its system text is used as it stands, and only the
  // bitness is added.
  OsVersionRecord linux;
  linux.platformId = VER_PLATFORM_LINUX;
  linux.systemText = "Linux 6.1.0-18-amd64";
  linux.processorArchitecture = x64;
  // Several rows fix which rule wins. Suite 0x2 alone gives Enterprise on 5.2, but 0x82 gives
  // Datacenter; 0x400 alone gives Web, but 0x4400 gives Compute Cluster. Version 5.2 with a
  // workstation type is XP Professional x64, not a server. The bitness ending appears for version
  // 6 and Linux, not for version 5.
  const struct {
    OsVersionRecord rec;
    const char* text;
  } cases[] = {
      {Nt(6, 1, 7601, "Service Pack 1", ws, 0x100, x64, 1),
       "Microsoft Windows 7 Ultimate Edition Service Pack 1 (build 7601), 64-bit"},
      {Nt(6, 0, 6002, "Service Pack 2", ws, 0x300, x86, 3),
       "Microsoft Windows Vista Home Premium Edition Service Pack 2 (build 6002), 32-bit"},
      {Nt(6, 1, 7600, "", srv, 0x2, x64, 10), "Microsoft Windows Server 2008 R2 Enterprise Edition (build 7600), 64-bit"},
      {Nt(6, 0, 6001, "", srv, 0, x64, 13),
       "Microsoft Windows Server 2008 Standard Edition (core installation) (build 6001), 64-bit"},
      {Nt(5, 1, 2600, "Service Pack 3", ws, 0x200, x86), "Microsoft Windows XP Home Edition Service Pack 3 (build 2600)"},
      {Nt(5, 1, 2600, "", ws, 0, x86), "Microsoft Windows XP Professional (build 2600)"},
      {Nt(5, 2, 3790, "Service Pack 2", ws, 0, x64),
       "Microsoft Windows XP Professional x64 Edition Service Pack 2 (build 3790)"},
      {Nt(5, 2, 3790, "Service Pack 2", srv, 0x2, x86, 0, 1),
       "Microsoft Windows Server 2003 R2, Enterprise Edition Service Pack 2 (build 3790)"},
      {Nt(5, 2, 3790, "", srv, 0x82, ia64),
       "Microsoft Windows Server 2003, Datacenter Edition for Itanium-based Systems (build 3790)"},
      {Nt(5, 2, 3790, "", srv, 0, x64), "Microsoft Windows Server 2003, Standard x64 Edition (build 3790)"},
      {Nt(5, 2, 3790, "", srv, 0x4400, x86), "Microsoft Windows Server 2003, Compute Cluster Edition (build 3790)"},
      {Nt(5, 2, 3790, "", srv, 0x400, x86), "Microsoft Windows Server 2003, Web Edition (build 3790)"},
      {Nt(5, 2, 3790, "", srv, 0x2000, x86), "Microsoft Windows Storage Server 2003Standard Edition (build 3790)"},
      {Nt(5, 0, 2195, "Service Pack 4", srv, 0x2, x86),
       "Microsoft Windows 2000 Advanced Server Service Pack 4 (build 2195)"},
      {Nt(5, 0, 2195, "", ws, 0, x86), "Microsoft Windows 2000 Professional (build 2195)"},
      {linux, "Linux 6.1.0-18-amd64, 64-bit"},
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(DescribeOs(c.rec, &out)) << c.text;
    EXPECT_EQ(out, c.text);
  }
}

TEST(SystemInfoTest, OnlyNtFiveAndLaterIsDescribedAndTheTextIsBounded) {
  // The old text shows that a refused record leaves the output unchanged.
  std::string out = "old";
  EXPECT_FALSE(DescribeOs(Nt(4, 0, 1381, "", VER_NT_WORKSTATION, 0, PROCESSOR_ARCHITECTURE_INTEL), &out));
  // The major version here is 5, so it is the platform id alone that causes the refusal.
  OsVersionRecord win98 = Nt(5, 0, 0, "", 0, 0, 0);
  win98.platformId = VER_PLATFORM_WIN32_WINDOWS;
  EXPECT_FALSE(DescribeOs(win98, &out));
  EXPECT_EQ(out, "old");
  // A 300-character service pack makes the full text too long, so it is cut to 255 characters and
  // the call still succeeds.
  ASSERT_TRUE(DescribeOs(Nt(6, 1, 7601, std::string(300, 's').c_str(), VER_NT_WORKSTATION, 0,
                            PROCESSOR_ARCHITECTURE_AMD64, 1),
                         &out));
  EXPECT_EQ(out.size(), 255u);
}

TEST(SystemInfoTest, SummaryOfThisMachine) {
  SystemSummary s;
  ASSERT_TRUE(GetMemoryAndScreenInfo(&s));
  EXPECT_GT(s.memTotalKB, 0u);
  EXPECT_LE(s.memFreeKB, s.memTotalKB);
  EXPECT_GT(s.diskTotalMB, 0u);
  EXPECT_LE(s.diskFreeMB, s.diskTotalMB);
  EXPECT_GT(s.screenWidth, 0);
  EXPECT_GT(s.screenHeight, 0);
  EXPECT_FALSE(s.currentDir.empty());
  // Windows defines MAX_PATH as 260 including the terminator, which leaves 259 characters.
  EXPECT_LE(s.currentDir.size(), 259u);
  // This prefix ties the test to a Linux host.
  EXPECT_EQ(s.osText.rfind("Linux ", 0), 0u) << s.osText;
}

}  // namespace
