/*
 * Pins down the byte layout that CArchive writes and reads, over memory and over a file on disk.
 * Storing tests compare the raw bytes or their count, and loading tests start from bytes written
 * out by hand, so a matching mistake in both directions cannot hide. Reads beyond the data must
 * set Failed() and leave an empty value behind.
 */
#include "platform/ui/Archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(ArchiveTest, StoresLittleEndianFieldByField) {
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    EXPECT_TRUE(ar.IsStoring());
    ar << static_cast<DWORD>(2) << static_cast<DWORD>(100) << static_cast<WORD>(0x0102) << static_cast<BYTE>(7)
       << CString("ab");
  }
  // Low byte first: the WORD 0x0102 becomes 2, 1. The string is a length byte of 2 and its
  // characters, with no closing NUL.
  const std::vector<BYTE> want = {2, 0, 0, 0, 100, 0, 0, 0, 0x02, 0x01, 7, 2, 'a', 'b'};
  EXPECT_EQ(want, f.Bytes());
}

TEST(ArchiveTest, LoadsHandBuiltBytesAndFailsSoftlyPastTheEnd) {
  const BYTE bytes[] = {3, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 1, 'z', 9};
  CMemFile f(bytes, sizeof bytes);
  CArchive ar(&f, CArchive::load);
  EXPECT_TRUE(ar.IsLoading());
  DWORD n = 0, v = 0;
  LONG neg = 0;
  CString s;
  BYTE b = 0;
  ar >> n >> v >> neg >> s >> b;
  EXPECT_EQ(3u, n);
  EXPECT_EQ(0x12345678u, v);
  EXPECT_EQ(-2, neg);
  EXPECT_EQ(CString("z"), s);
  EXPECT_EQ(9, b);
  EXPECT_FALSE(ar.Failed());
  // A start value other than 0 shows that the failed read itself clears the variable.
  DWORD past = 77;
  ar >> past;
  EXPECT_EQ(0u, past);
  EXPECT_TRUE(ar.Failed());
}

TEST(ArchiveTest, AStringLongerThanTheDataIsRefused) {
  // Length 0xFFFF then a 32-bit length of 4 GB - 1, with three bytes behind it.
  const BYTE bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'};
  CMemFile f(bytes, sizeof bytes);
  CArchive ar(&f, CArchive::load);
  CString s("old");
  ar >> s;
  EXPECT_TRUE(ar.Failed());
  EXPECT_TRUE(s.IsEmpty());
}

TEST(ArchiveTest, LongStringsUseTheWiderLengthsBothWays) {
  // The lengths sit around the switch points: 254 needs 1 + 254 = 255 bytes, 255 needs 3 + 255 =
  // 258, and 70000 needs 7 + 70000 = 70007.
  for (size_t len : {size_t{0}, size_t{254}, size_t{255}, size_t{70000}}) {
    CMemFile f;
    const CString text(std::string(len, 'q'));
    {
      CArchive ar(&f, CArchive::store);
      ar << text;
    }
    const size_t prefix = len < 0xFF ? 1 : (len < 0xFFFF ? 3 : 7);
    ASSERT_EQ(prefix + len, f.Bytes().size()) << len;
    // Storing left the file position at the end, so loading has to start by going back.
    f.Seek(0, CFile::begin);
    CArchive in(&f, CArchive::load);
    CString back;
    in >> back;
    EXPECT_FALSE(in.Failed()) << len;
    EXPECT_EQ(text, back) << len;
  }
}

TEST(ArchiveTest, FilesOnDiskRoundTrip) {
  const auto path = std::filesystem::temp_directory_path() / ("kit-archive-" + std::to_string(::getpid()));
  {
    CFile f;
    ASSERT_TRUE(f.Open(path.string().c_str(), CFile::modeCreate | CFile::modeWrite));
    // Declared after the file, so it is destroyed first, while the file it writes to still exists.
    CArchive ar(&f, CArchive::store);
    ar << static_cast<DWORD>(60) << static_cast<DWORD>(100);
  }
  CFile f;
  ASSERT_TRUE(f.Open(path.string().c_str(), CFile::modeRead));
  EXPECT_EQ(8u, f.GetLength());
  CArchive ar(&f, CArchive::load);
  DWORD a = 0, b = 0;
  ar >> a >> b;
  EXPECT_EQ(60u, a);
  EXPECT_EQ(100u, b);
  f.Close();
  std::filesystem::remove(path);
  CFile missing;
  EXPECT_FALSE(missing.Open(path.string().c_str(), CFile::modeRead));
}

}  // namespace
