#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plugins/mediaplayer/ZipFiles.h"
#include "plugins/mediaplayer/tests/TitleTestRoot.h"

namespace {

using ZipFilesTest = TitleTestRoot;

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Le16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Le32(std::string& out, uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

// A ZIP archive of stored entries, written byte by byte so that any name,
// hostile ones included, goes in exactly as given (no UTF-8 flag).
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string body, central;
  for (const auto& [name, data] : entries) {
    const uint32_t offset = static_cast<uint32_t>(body.size());
    const uint32_t crc = Crc32(data);
    body += "PK\x03\x04";
    Le16(body, 20);  // version needed
    Le16(body, 0);   // flags
    Le16(body, 0);   // stored
    Le16(body, 0);   // time
    Le16(body, 0x21);  // date
    Le32(body, crc);
    Le32(body, static_cast<uint32_t>(data.size()));
    Le32(body, static_cast<uint32_t>(data.size()));
    Le16(body, static_cast<uint32_t>(name.size()));
    Le16(body, 0);
    body += name + data;

    central += "PK\x01\x02";
    Le16(central, 20);  // made by
    Le16(central, 20);
    Le16(central, 0);
    Le16(central, 0);
    Le16(central, 0);
    Le16(central, 0x21);
    Le32(central, crc);
    Le32(central, static_cast<uint32_t>(data.size()));
    Le32(central, static_cast<uint32_t>(data.size()));
    Le16(central, static_cast<uint32_t>(name.size()));
    Le16(central, 0);  // extra
    Le16(central, 0);  // comment
    Le16(central, 0);  // disk
    Le16(central, 0);  // internal attributes
    Le32(central, 0);  // external attributes
    Le32(central, offset);
    central += name;
  }
  std::string out = body + central;
  out += "PK\x05\x06";
  Le16(out, 0);
  Le16(out, 0);
  Le16(out, static_cast<uint32_t>(entries.size()));
  Le16(out, static_cast<uint32_t>(entries.size()));
  Le32(out, static_cast<uint32_t>(central.size()));
  Le32(out, static_cast<uint32_t>(body.size()));
  Le16(out, 0);
  return out;
}

// Name (raw bytes) -> content of every entry, read with libzip.
std::map<std::string, std::string> ListArchive(const std::string& nativePath) {
  std::map<std::string, std::string> out;
  int error = 0;
  zip_t* zip = zip_open(nativePath.c_str(), ZIP_RDONLY, &error);
  if (!zip) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    const std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    std::string data;
    char buf[4096];
    for (zip_int64_t got; f && (got = zip_fread(f, buf, sizeof buf)) > 0;) data.append(buf, static_cast<size_t>(got));
    if (f) zip_fclose(f);
    out[name] = data;
  }
  zip_discard(zip);
  return out;
}

TEST_F(ZipFilesTest, BaseNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/c.txt", "c.txt"},   {"a\\b\\c.txt", "c.txt"}, {"../x", "x"},       {"a\\..\\..\\y", "y"},
      {"dir/", ""},             {"", ""},                 {"..", ".."},        {"\x95\x5C.txt", "\x95\x5C.txt"},
      {"d\\\x95\x5C", "\x95\x5C"}, {"\xB4\xBA/\xCC\xEC", "\xCC\xEC"}, {"tail\x95", "tail\x95"},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(ZipBaseName(name), base) << name;
}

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
  for (const std::string& entry : Tree())
    if (entry.rfind("root/out/", 0) != 0) outside.insert(entry);
  std::set<std::string> outsideBefore;
  for (const std::string& entry : before)
    if (entry.rfind("root/out/", 0) != 0) outsideBefore.insert(entry);
  EXPECT_EQ(outside, outsideBefore);
}

TEST_F(ZipFilesTest, PackStoresBareGbkNamesAndRoundTrips) {
  Put("a\\春天.gif", std::string("GIF89a\0\x01", 8));
  Put("b\\c\\sound.wav", std::string(70000, 'w'));
  Put("b\\片头.txt", "t");  // GBK bytes that also read as valid UTF-8
  const CStringList files{CString(root_ + "/a\\春天.gif"), CString(root_ + "/b\\c\\sound.wav"),
                          CString(root_ + "/b\\片头.txt")};
  ASSERT_TRUE(ZipPackFiles(root_ + "/p.tit", &files));
  const auto listed = ListArchive(Native("p.tit"));
  ASSERT_EQ(listed.size(), 3u);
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

}  // namespace
