#include <gtest/gtest.h>

#include "platform/media/WavFile.h"
#include "platform/media/tests/SoundTestSupport.h"

namespace {

using namespace sound_test;
using plat::media::ParseWav;
using plat::media::PcmFormat;
using plat::media::WavInfo;

std::vector<BYTE> Ramp(size_t n) {
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i * 7 + 1);
  return v;
}

TEST(WavFile, ReadsACanonicalFile) {
  const std::vector<BYTE> file = WaveFile(1, 2, 16000, 16, Ramp(64));
  WavInfo info;
  ASSERT_TRUE(ParseWav(file.data(), file.size(), info));
  EXPECT_EQ(info.format, (PcmFormat{2, 16000, 16}));
  EXPECT_EQ(info.dataOffset, 44u);
  EXPECT_EQ(info.dataBytes, 64u);
}

TEST(WavFile, SkipsOtherChunksWithTheirPadByte) {
  // RIFF, a LIST chunk of odd length 3 (+1 pad), fmt with 18 bytes, then data.
  std::vector<BYTE> v;
  Tag(v, "RIFF");
  Le32(v, 0);  // a size that lies: the bytes decide
  Tag(v, "WAVE");
  Tag(v, "LIST");
  Le32(v, 3);
  v.insert(v.end(), {'a', 'b', 'c', 0});
  Tag(v, "fmt ");
  Le32(v, 18);
  Le16(v, 1);
  Le16(v, 1);
  Le32(v, 8000);
  Le32(v, 8000);
  Le16(v, 1);
  Le16(v, 8);
  Le16(v, 0);  // cbSize
  Tag(v, "data");
  Le32(v, 5);
  v.insert(v.end(), {0x80, 0x90, 0xA0, 0xB0, 0xC0});
  WavInfo info;
  ASSERT_TRUE(ParseWav(v.data(), v.size(), info));
  EXPECT_EQ(info.format, (PcmFormat{1, 8000, 8}));
  EXPECT_EQ(info.dataOffset, v.size() - 5);
  EXPECT_EQ(info.dataBytes, 5u);
}

TEST(WavFile, RefusesOrCutsBrokenFiles) {
  const std::vector<BYTE> good = WaveFile(1, 2, 16000, 16, Ramp(40));
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    bool accepted;
    size_t dataBytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, false, 0});
  cases.push_back({"truncated header", std::vector<BYTE>(good.begin(), good.begin() + 20), false, 0});
  cases.push_back({"header without data chunk", std::vector<BYTE>(good.begin(), good.begin() + 36), false, 0});
  cases.push_back({"format tag 3", WaveFile(3, 2, 16000, 16, Ramp(40)), false, 0});
  cases.push_back({"zero channels", WaveFile(1, 0, 16000, 16, Ramp(40)), false, 0});
  cases.push_back({"three channels", WaveFile(1, 3, 16000, 16, Ramp(42)), false, 0});
  cases.push_back({"24 bits", WaveFile(1, 2, 16000, 24, Ramp(48)), false, 0});
  cases.push_back({"rate 0", WaveFile(1, 2, 0, 16, Ramp(40)), false, 0});
  cases.push_back({"not RIFF", WaveFile(1, 2, 16000, 16, Ramp(40)), false, 0});
  cases.back().bytes[0] = 'X';
  cases.push_back({"not WAVE", WaveFile(1, 2, 16000, 16, Ramp(40)), false, 0});
  cases.back().bytes[8] = 'X';
  {
    // Data size beyond the file: cut to the whole frames present (38 -> 36).
    std::vector<BYTE> v = WaveFile(1, 2, 16000, 16, Ramp(38));
    v[40] = 0x00;
    v[41] = 0x10;  // 4096 bytes claimed
    cases.push_back({"data beyond the file", v, true, 36});
  }
  {
    // Format chunk of 14 bytes (no bits field).
    std::vector<BYTE> v;
    Tag(v, "RIFF");
    Le32(v, 34);
    Tag(v, "WAVE");
    Tag(v, "fmt ");
    Le32(v, 14);
    Le16(v, 1);
    Le16(v, 1);
    Le32(v, 8000);
    Le32(v, 8000);
    Le16(v, 1);
    Tag(v, "data");
    Le32(v, 2);
    v.insert(v.end(), {1, 2});
    cases.push_back({"short format chunk", v, false, 0});
  }
  cases.push_back({"file ends inside the format chunk", std::vector<BYTE>(good.begin(), good.begin() + 30), false, 0});
  {
    // A chunk claiming 4 GiB before the data: the walk stops at the end.
    std::vector<BYTE> v = WaveFile(1, 2, 16000, 16, Ramp(8));
    std::vector<BYTE> junk;
    Tag(junk, "junk");
    Le32(junk, 0xFFFFFFFFu);
    v.insert(v.begin() + 36, junk.begin(), junk.end());
    cases.push_back({"huge chunk before the data", v, false, 0});
  }
  {
    std::vector<BYTE> v = WaveFile(1, 1, 8000, 8, {});
    cases.push_back({"no sound at all", v, true, 0});
  }

  for (const Case& c : cases) {
    WavInfo info;
    const bool accepted = ParseWav(c.bytes.data(), c.bytes.size(), info);
    EXPECT_EQ(accepted, c.accepted) << c.what;
    if (accepted && c.accepted) {
      EXPECT_EQ(info.dataBytes, c.dataBytes) << c.what;
      EXPECT_LE(info.dataOffset + info.dataBytes, c.bytes.size()) << c.what;
    }
  }
}

TEST(WavFile, WriterKeepsAWholeFileAfterEveryAppend) {
  ScratchDir dir;
  const std::string path = dir / "w.wav";
  plat::media::WavWriter writer;
  ASSERT_TRUE(writer.Open(path, PcmFormat{2, 16000, 16}));
  const std::vector<BYTE> a = Ramp(1280);
  const std::vector<BYTE> b = Ramp(640);
  ASSERT_TRUE(writer.Append(a.data(), a.size()));
  // Read while the writer still holds the file, as after a killed process.
  std::vector<BYTE> file = ReadAll(path);
  std::vector<BYTE> expected = WaveFile(1, 2, 16000, 16, a);
  EXPECT_EQ(file, expected);
  ASSERT_TRUE(writer.Append(b.data(), b.size()));
  file = ReadAll(path);
  std::vector<BYTE> both = a;
  both.insert(both.end(), b.begin(), b.end());
  EXPECT_EQ(file, WaveFile(1, 2, 16000, 16, both));
  writer.Close();
  EXPECT_EQ(ReadAll(path), WaveFile(1, 2, 16000, 16, both));
}

TEST(WavFile, ReadsAFileFromDisk) {
  ScratchDir dir;
  WriteAll(dir / "a.wav", WaveFile(1, 1, 22050, 16, Ramp(100)));
  std::vector<BYTE> bytes;
  WavInfo info;
  ASSERT_TRUE(plat::media::ReadWavFile(dir / "a.wav", bytes, info));
  EXPECT_EQ(info.format, (PcmFormat{1, 22050, 16}));
  EXPECT_EQ(info.dataBytes, 100u);
  EXPECT_FALSE(plat::media::ReadWavFile(dir / "missing.wav", bytes, info));
}

}  // namespace
