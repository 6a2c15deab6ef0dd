/*
 * Checks ZipBaseName, ZipPackFiles and ZipUnpackAll against real files in the fixture's folder
 * tree. Archives to unpack are mostly built byte by byte, so they can carry names and sizes that
 * an ordinary packer would not write, while packed archives are read back through libzip as well
 * as through ZipUnpackAll. Failure cases take a Tree() snapshot after the inputs are in place and
 * compare it afterwards, and Get checks contents separately.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plugins/mediaplayer/ZipFiles.h"
#include "plugins/mediaplayer/tests/CraftedZip.h"
#include "plugins/mediaplayer/tests/TitleTestRoot.h"

namespace {

using ZipFilesTest = TitleTestRoot;
using crafted_zip::StoredZip;

// Name (raw bytes) -> content of every entry, read with libzip.
std::map<std::string, std::string> ListArchive(const std::string& nativePath) {
  // An archive that does not open gives an empty map, just like one without entries, and entries
  // of equal name collapse into the last. Callers therefore check the size before they look up
  // names.
  std::map<std::string, std::string> out;
  int error = 0;
  zip_t* zip = zip_open(nativePath.c_str(), ZIP_RDONLY, &error);
  if (!zip) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    // The raw flag returns the name bytes as stored. Without it libzip guesses an encoding and
    // converts to UTF-8, and the comparison with GBK bytes would fail.
    const std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    std::string data;
    char buf[4096];
    // zip_fread gives 0 at the end and a negative value on error, and both end the loop. An entry
    // that cannot be opened is listed with empty content.
    for (zip_int64_t got; f && (got = zip_fread(f, buf, sizeof buf)) > 0;) data.append(buf, static_cast<size_t>(got));
    if (f) zip_fclose(f);
    out[name] = data;
  }
  zip_discard(zip);
  return out;
}

// Both slashes separate, but 0x5C directly after a GBK lead byte belongs to that character. In
// "d\\\x95\x5C" the first backslash splits and the second is a trail byte, so two bytes remain. A
// lead byte with nothing after it stays as it is, and so does "..": refusing that name is left to
// unpacking.
TEST_F(ZipFilesTest, BaseNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/c.txt", "c.txt"},   {"a\\b\\c.txt", "c.txt"}, {"../x", "x"},       {"a\\..\\..\\y", "y"},
      {"dir/", ""},             {"", ""},                 {"..", ".."},        {"\x95\x5C.txt", "\x95\x5C.txt"},
      {"d\\\x95\x5C", "\x95\x5C"}, {"\xB4\xBA/\xCC\xEC", "\xCC\xEC"}, {"tail\x95", "tail\x95"},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(ZipBaseName(name), base) << name;
}

// Of the ten entries six become files. The names "", "." and ".." are skipped, and so is
// "sub/../", whose base name is empty because it ends in a separator. With "keep" the folder ends
// up holding seven names.
TEST_F(ZipFilesTest, HostileEntriesExtractUnderTheirBaseNamesOnly) {
  Put("pkg.zip", StoredZip({
                     {"../x", "1"},
                     {"a\\..\\..\\y", "2"},
                     {"", "3"},
                     {".", "4"},
                     {"..", "5"},
                     {"sub/../", "6"},
                     {"/abs/z", "7"},
                     {"春天.txt", "8"},     // GBK bytes
                     {"\x95\x5C.bin", "9"},  // trail byte 0x5C is no separator
                     {"C:\\w.txt", "10"},
                 }));
  Put("out\\keep", "k");
  const auto before = Tree();
  ASSERT_TRUE(ZipUnpackAll(root_ + "/pkg.zip", root_ + "/out"));

  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Native("out"))) names.insert(e.path().filename().string());
  // The name on disk is whatever Native makes of the GBK path, so the expected names go through
  // the same mapping.
  auto leaf = [&](const std::string& winRel) { return std::filesystem::path(Native(winRel)).filename().string(); };
  EXPECT_EQ(names, (std::set<std::string>{"keep", "x", "y", "z", "w.txt", leaf("out\\春天.txt"),
                                          leaf("out\\\x95\x5C.bin")}));
  EXPECT_EQ(Get("out\\x"), "1");
  EXPECT_EQ(Get("out\\y"), "2");
  EXPECT_EQ(Get("out\\z"), "7");
  EXPECT_EQ(Get("out\\春天.txt"), "8");
  EXPECT_EQ(Get("out\\\x95\x5C.bin"), "9");
  EXPECT_EQ(Get("out\\w.txt"), "10");

  // Outside the target folder nothing changed.
  std::set<std::string> outside;
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  for (const std::string& entry : Tree())
    if (entry.rfind("root/out/", 0) != 0) outside.insert(entry);
  std::set<std::string> outsideBefore;
  for (const std::string& entry : before)
    if (entry.rfind("root/out/", 0) != 0) outsideBefore.insert(entry);
  EXPECT_EQ(outside, outsideBefore);
}

TEST_F(ZipFilesTest, PackStoresBareGbkNamesAndRoundTrips) {
  // The explicit length of 8 is needed because the content has a zero byte after "GIF89a", where a
  // plain literal would stop.
  Put("a\\春天.gif", std::string("GIF89a\0\x01", 8));
  Put("b\\c\\sound.wav", std::string(70000, 'w'));
  Put("b\\片头.txt", "t");  // GBK bytes that also read as valid UTF-8
  const CStringList files{CString(root_ + "/a\\春天.gif"), CString(root_ + "/b\\c\\sound.wav"),
                          CString(root_ + "/b\\片头.txt")};
  ASSERT_TRUE(ZipPackFiles(root_ + "/p.tit", &files));
  const auto listed = ListArchive(Native("p.tit"));
  ASSERT_EQ(listed.size(), 3u);
  // C6 AC and CD B7 each have the form of a two-byte UTF-8 sequence, so a guess at the encoding
  // would take this name for UTF-8. Finding the same four bytes shows that it was stored
  // unconverted.
  EXPECT_EQ(listed.at("\xC6\xAC\xCD\xB7.txt"), "t");
  EXPECT_EQ(listed.at("\xB4\xBA\xCC\xEC.gif"), std::string("GIF89a\0\x01", 8));
  EXPECT_EQ(listed.at("sound.wav"), std::string(70000, 'w'));

  // Packing again replaces the archive rather than adding to it.
  const CStringList one{CString(root_ + "/a\\春天.gif")};
  ASSERT_TRUE(ZipPackFiles(root_ + "/p.tit", &one));
  EXPECT_EQ(ListArchive(Native("p.tit")).size(), 1u);

  std::filesystem::create_directories(Native("x"));
  ASSERT_TRUE(ZipUnpackAll(root_ + "/p.tit", root_ + "/x"));
  EXPECT_EQ(Get("x\\春天.gif"), std::string("GIF89a\0\x01", 8));
}

TEST_F(ZipFilesTest, FailuresAreReported) {
  Put("f.txt", "f");
  const CStringList missing{CString(root_ + "/none.txt")};
  EXPECT_FALSE(ZipPackFiles(root_ + "/m.zip", &missing));
  EXPECT_FALSE(Has("m.zip"));

  // A folder stands where the archive should go, so packing has to fail, and it must not clear the
  // folder out of the way.
  Put("blocked.zip\\inside", "i");
  const CStringList present{CString(root_ + "/f.txt")};
  EXPECT_FALSE(ZipPackFiles(root_ + "/blocked.zip", &present));
  EXPECT_EQ(Get("blocked.zip\\inside"), "i");

  // Empty inputs do nothing.
  const CStringList none;
  EXPECT_TRUE(ZipPackFiles(root_ + "/e.zip", &none));
  EXPECT_TRUE(ZipPackFiles("", &present));
  EXPECT_FALSE(Has("e.zip"));

  Put("junk.zip", "not an archive at all");
  const auto before = Tree();
  EXPECT_FALSE(ZipUnpackAll(root_ + "/junk.zip", root_ + "/j"));
  EXPECT_FALSE(ZipUnpackAll(root_ + "/absent.zip", root_ + "/j"));
  EXPECT_TRUE(ZipUnpackAll("", root_ + "/j"));
  EXPECT_EQ(Tree(), before);
}

// Entries that together claim more than the data root's disk can spare
// (its free space less 1 GiB) are refused before a byte is written, though
// each is tiny in the archive. A package that claims less unpacks.
TEST_F(ZipFilesTest, APackageClaimingMoreThanTheDiskCanSpareIsRefusedWhole) {
  Put("bomb.tit", crafted_zip::ClaimingMoreThan(crafted_zip::Spare(root_), "[info]\r\n"));
  Put("out\\config.txt", "old");
  const auto before = Tree();
  EXPECT_FALSE(ZipUnpackAll(root_ + "/bomb.tit", root_ + "/out"));
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(Get("out\\config.txt"), "old");

  // The counterpart to the refusal: a modest package goes into the same folder and replaces the
  // old config.txt.
  Put("small.tit", StoredZip({{"config.txt", "new"}, {"a.bin", std::string(3000, 'a')}}));
  ASSERT_TRUE(ZipUnpackAll(root_ + "/small.tit", root_ + "/out"));
  EXPECT_EQ(Get("out\\config.txt"), "new");
  EXPECT_EQ(Get("out\\a.bin"), std::string(3000, 'a'));
}

// A deflated entry of 1 MiB written by libzip, its unpacked size then patched
// down to `claim` in both headers.
std::string DeflatedWithClaim(const std::string& folder, uint32_t claim) {
  const std::string path = folder + "/deflated.zip";
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return std::string();
  // zip_source_buffer keeps a pointer and zip_close reads through it, so the data has to outlive
  // the close. The final 0 tells libzip not to free it.
  static const std::string zeros(1 << 20, '\0');
  zip_source_t* data = zip_source_buffer(zip, zeros.data(), zeros.size(), 0);
  zip_file_add(zip, "config.txt", data, ZIP_FL_OVERWRITE);
  zip_set_file_compression(zip, 0, ZIP_CM_DEFLATE, 9);
  if (zip_close(zip) != 0) return std::string();
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  // Writes the claim as four bytes, lowest first: 1000 is 0x3E8 and becomes E8 03 00 00.
  auto patch = [&bytes, claim](size_t at) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((claim >> (8 * k)) & 0xFF);
  };
  if (bytes.compare(0, 4, "PK\x03\x04") != 0) return std::string();
  // The unpacked size lies 22 bytes into the local header and 24 bytes into the central one, which
  // has an extra two-byte version field in front. Both are changed so that the headers agree with
  // each other.
  patch(22);
  const size_t central = bytes.find("PK\x01\x02");
  if (central == std::string::npos) return std::string();
  patch(central + 24);
  return bytes;
}

// An entry that yields more bytes than it declares is stopped, and the
// package fails whole: the entries before it, written already, do not stay,
// and files of the same names in the folder keep their contents.
TEST_F(ZipFilesTest, AnEntryYieldingMoreThanItDeclaresFailsThePackageAndLeavesNothing) {
  const std::string deflated = DeflatedWithClaim(scratch_, 1000);
  ASSERT_FALSE(deflated.empty());
  // The entries overrun by different amounts: 70000 bytes against 65535 declared, 9 against 8, and
  // 1048576 against 1000. In the first case the honest a.bin comes before the bad entry, so its
  // old content must survive an entry that was already unpacked.
  const std::pair<const char*, std::string> cases[] = {
      {"stored", StoredZip({{"a.bin", std::string(5000, 'a')}, {"b.bin", std::string(70000, 'b')}},
                           {{"b.bin", 65535}})},
      {"stored, the first entry", StoredZip({{"b.bin", std::string(9, 'b')}, {"a.bin", "a"}}, {{"b.bin", 8}})},
      {"deflated", deflated},
  };
  Put("out\\a.bin", "old a");
  Put("out\\config.txt", "old config");
  for (const auto& [what, bytes] : cases) {
    Put("lying.tit", bytes);
    const auto before = Tree();
    EXPECT_FALSE(ZipUnpackAll(root_ + "/lying.tit", root_ + "/out")) << what;
    EXPECT_EQ(Tree(), before) << what;
    EXPECT_EQ(Get("out\\a.bin"), "old a") << what;
    EXPECT_EQ(Get("out\\config.txt"), "old config") << what;
  }
}

}  // namespace
