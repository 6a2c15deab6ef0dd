/*
 * Checks the WAV reader and writer on files built byte by byte in memory. WaveFile, Riff and
 * FormatBody make the inputs, and Ramp fills them with sound bytes that can be told apart. WalkWav
 * is tested for the chunk step at which it stops, ParseWav for the format and data range it makes
 * of the bytes, and the two must agree on which files are good. WavWriter is tested the other way
 * round: what it leaves on disk must equal the image WaveFile builds from the same bytes.
 */
#include <gtest/gtest.h>

#include "platform/media/WavFile.h"
#include "platform/media/tests/SoundTestSupport.h"

namespace {

using namespace sound_test;
using plat::media::ParseWav;
using plat::media::PcmFormat;
using plat::media::WavInfo;

// Gives 1, 8, 15 and so on. As 7 is odd, the byte values repeat only after 256 bytes, so a wrong
// offset shows up in a comparison.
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
  // 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data chunk header come before the
  // sound.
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
  // The fourth byte is the pad. It is not counted in the size of 3, so a walk that steps by the
  // bare size lands one byte before "fmt ".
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
  // The data chunk is last, so its body starts at 12 + 12 + 26 + 8 = 58 of 63 bytes. Its odd
  // length has no pad byte after it, and that must not matter at the end of the file.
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
  // 12 bytes of RIFF header and the 8 of the format chunk's header: the cut falls before the first
  // format field.
  cases.push_back({"truncated header", std::vector<BYTE>(good.begin(), good.begin() + 20), false, 0});
  cases.push_back({"header without data chunk", std::vector<BYTE>(good.begin(), good.begin() + 36), false, 0});
  cases.push_back({"format tag 3", WaveFile(3, 2, 16000, 16, Ramp(40)), false, 0});
  cases.push_back({"zero channels", WaveFile(1, 0, 16000, 16, Ramp(40)), false, 0});
  // 42 bytes are seven whole frames of 6 bytes, so the channel count alone is the reason to
  // refuse.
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
    // Bytes 40 to 43 hold the data size, low byte first. The upper two are 0 already, so 00 10
    // makes 0x1000. Of the 38 bytes present, nine 4-byte frames are whole.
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
    // Rounded up to even in 32 bits this size would wrap to 0, and the walk would go straight on
    // to the valid data chunk behind it. The refusal shows that this does not happen.
    Le32(junk, 0xFFFFFFFFu);
    v.insert(v.begin() + 36, junk.begin(), junk.end());
    cases.push_back({"huge chunk before the data", v, false, 0});
  }
  {
    // An empty data chunk is a good file of length zero, so a caller of ParseWav has to expect
    // dataBytes of 0.
    std::vector<BYTE> v = WaveFile(1, 1, 8000, 8, {});
    cases.push_back({"no sound at all", v, true, 0});
  }

  for (const Case& c : cases) {
    WavInfo info;
    const bool accepted = ParseWav(c.bytes.data(), c.bytes.size(), info);
    EXPECT_EQ(accepted, c.accepted) << c.what;
    // A refused file's info is not looked at: nothing here promises what it holds then.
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
  // Equality with a complete file means the sizes in the header were brought up to date by Append
  // itself, without waiting for Close.
  EXPECT_EQ(file, expected);
  ASSERT_TRUE(writer.Append(b.data(), b.size()));
  file = ReadAll(path);
  std::vector<BYTE> both = a;
  both.insert(both.end(), b.begin(), b.end());
  EXPECT_EQ(file, WaveFile(1, 2, 16000, 16, both));
  writer.Close();
  EXPECT_EQ(ReadAll(path), WaveFile(1, 2, 16000, 16, both));
}

// A RIFF image of the given chunks (id and body), each padded to even length.
std::vector<BYTE> Riff(const char* form, const std::vector<std::pair<const char*, std::vector<BYTE>>>& chunks) {
  std::vector<BYTE> v;
  Tag(v, "RIFF");
  // The RIFF size stays 0 in these images; the walk has to go by the bytes it is given.
  Le32(v, 0);
  Tag(v, form);
  for (const auto& [id, body] : chunks) {
    Tag(v, id);
    Le32(v, static_cast<unsigned>(body.size()));
    v.insert(v.end(), body.begin(), body.end());
    if (body.size() & 1) v.push_back(0);
  }
  return v;
}

// PCM, mono, 22,050 Hz, 16 bits in the first 16 bytes. Longer bodies go on with 0xA0 plus the
// index, so bytes 16 and 17 are B0 and B1; shorter ones are cut by the resize, which gives the
// expected bytes of a truncated chunk.
std::vector<BYTE> FormatBody(size_t bytes) {
  std::vector<BYTE> f;
  Le16(f, 1);
  Le16(f, 1);
  Le32(f, 22050);
  Le32(f, 44100);
  Le16(f, 2);
  Le16(f, 16);
  while (f.size() < bytes) f.push_back(static_cast<BYTE>(0xA0 + f.size()));
  f.resize(bytes);
  return f;
}

TEST(WavFile, TheWalkTellsWhichStepFailed) {
  using plat::media::WavChunks;
  using plat::media::WavStep;
  const std::vector<BYTE> sound = Ramp(10);
  std::vector<BYTE> cutFormat = Riff("WAVE", {{"fmt ", FormatBody(16)}});
  // 36 bytes become 32: the chunk still claims 16 bytes of format, but 12 are left.
  cutFormat.resize(cutFormat.size() - 4);
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    WavStep step;
    size_t formatBytes;
  } cases[] = {
      {"empty", {}, WavStep::kNoWaveForm, 0},
      {"another form", Riff("AVI ", {{"fmt ", FormatBody(16)}, {"data", sound}}), WavStep::kNoWaveForm, 0},
      {"no RIFF", WaveFile(1, 1, 8000, 8, sound), WavStep::kNoWaveForm, 0},
      {"no format chunk", Riff("WAVE", {{"LIST", Ramp(3)}, {"data", sound}}), WavStep::kNoFormatChunk, 0},
      {"format chunk cut by the end", cutFormat, WavStep::kFormatChunkCut, 12},
      {"no data chunk", Riff("WAVE", {{"fmt ", FormatBody(16)}, {"LIST", Ramp(4)}}), WavStep::kNoDataChunk, 16},
      {"data only before the format", Riff("WAVE", {{"data", sound}, {"fmt ", FormatBody(16)}}),
       WavStep::kNoDataChunk, 16},
      {"format of 16", Riff("WAVE", {{"fmt ", FormatBody(16)}, {"data", sound}}), WavStep::kOk, 16},
      {"format of 40 gives its first 18", Riff("WAVE", {{"fmt ", FormatBody(40)}, {"data", sound}}), WavStep::kOk, 18},
  };
  // Goes by position: the "no RIFF" case must stay third in the table.
  cases[2].bytes[0] = 'X';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavChunks chunks;
    EXPECT_EQ(plat::media::WalkWav(c.bytes.data(), c.bytes.size(), chunks), c.step);
    EXPECT_EQ(chunks.formatBytes, c.formatBytes);
    // Also run for failed walks: the format bytes found before the failure are still handed out,
    // 12 of them for the cut chunk.
    if (c.formatBytes > 0) {
      const std::vector<BYTE> expected = FormatBody(c.formatBytes);
      EXPECT_EQ(std::vector<BYTE>(chunks.format, chunks.format + c.formatBytes), expected);
    }
    if (c.step == WavStep::kOk) {
      EXPECT_EQ(chunks.dataBytes, sound.size());
      EXPECT_EQ(std::vector<BYTE>(c.bytes.begin() + static_cast<long>(chunks.dataOffset),
                                  c.bytes.begin() + static_cast<long>(chunks.dataOffset + chunks.dataBytes)),
                sound);
    }
    WavInfo info;
    // Starts as kOk so that a failing parse has to overwrite it.
    WavStep parsed = WavStep::kOk;
    // Holds because FormatBody describes a format ParseWav takes; a case with a sound walk but an
    // unsupported format would need its own expectation.
    EXPECT_EQ(ParseWav(c.bytes.data(), c.bytes.size(), info, &parsed), c.step == WavStep::kOk);
    EXPECT_EQ(parsed, c.step);
  }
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
