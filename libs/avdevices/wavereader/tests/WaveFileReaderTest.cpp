/*
 * Tests WaveFileReader over WAVE images put together byte by byte. Tag, Put and U32 build chunks,
 * Riff wraps them in the file header, and the result goes to the reader from memory, from a
 * temporary file or as a registered resource. ReadAll then drains the data for comparison with the
 * bytes put in. Besides plain reading, the cases cover extra format bytes, false sizes, missing
 * chunks and the order in which a name is looked up.
 */
#include "libs/avdevices/wavereader/WaveFileReader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/Resources.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian pieces, written out by hand.
void Put(Bytes& b, std::initializer_list<uint8_t> v) { b.insert(b.end(), v); }
void Tag(Bytes& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}
void U32(Bytes& b, uint32_t v) { Put(b, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }

// "fmt " of PCM, 8000 Hz mono 16-bit.
void PcmFmt(Bytes& b) {
  Tag(b, "fmt ");
  U32(b, 16);
  // The average of 16,000 bytes a second (80 3E) follows from 8,000 samples of 2 bytes each.
  Put(b, {0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00});
}

// RIFF/WAVE around `body`, its size as given (or the true one).
Bytes Riff(const Bytes& body, int64_t riffSize = -1) {
  Bytes b;
  Tag(b, "RIFF");
  // The RIFF size leaves out its own 8-byte header but counts the 4 bytes of "WAVE". A caller
  // passes another size to make the header lie.
  U32(b, riffSize < 0 ? static_cast<uint32_t>(4 + body.size()) : static_cast<uint32_t>(riffSize));
  Tag(b, "WAVE");
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

const Bytes kSamples = {1, 2, 3, 4, 5, 6, 7, 8};

// Comes to 52 bytes: 12 of file header, 24 of format chunk and 16 of data chunk.
Bytes PlainPcm() {
  Bytes body;
  PcmFmt(body);
  Tag(body, "data");
  U32(body, 8);
  body.insert(body.end(), kSamples.begin(), kSamples.end());
  return Riff(body);
}

std::string WriteFile(const QTemporaryDir& dir, const char* name, const Bytes& bytes) {
  const std::string path = dir.path().toStdString() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(nullptr, f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// Stops at the first read that gives 0 bytes, so `step` must be above 0 or nothing is read at all.
Bytes ReadAll(WaveFileReader& r, DWORD step) {
  Bytes out;
  Bytes buf(step);
  DWORD got = 0;
  do {
    EXPECT_EQ(S_OK, r.Read(buf.data(), step, &got));
    out.insert(out.end(), buf.begin(), buf.begin() + got);
  } while (got > 0);
  return out;
}

TEST(WaveFileReader, ReadsAPcmFileInPiecesAndFromTheStartAgain) {
  QTemporaryDir dir;
  const std::string path = WriteFile(dir, "tone.wav", PlainPcm());
  WaveFileReader r;
  ASSERT_EQ(S_OK, r.Open(path.c_str(), nullptr, kWaveReadMode));
  EXPECT_EQ(1, r.GetFormat().wFormatTag);
  EXPECT_EQ(1, r.GetFormat().nChannels);
  EXPECT_EQ(8000u, r.GetFormat().nSamplesPerSec);
  EXPECT_EQ(16000u, r.GetFormat().nAvgBytesPerSec);
  EXPECT_EQ(2, r.GetFormat().nBlockAlign);
  EXPECT_EQ(16, r.GetFormat().wBitsPerSample);
  EXPECT_EQ(0, r.GetFormat().cbSize);
  EXPECT_TRUE(r.Extra().empty());
  EXPECT_EQ(8u, r.GetSize());

  Bytes buf(5);
  DWORD got = 0;
  ASSERT_EQ(S_OK, r.Read(buf.data(), 5, &got));
  EXPECT_EQ(5u, got);
  ASSERT_EQ(S_OK, r.Read(buf.data(), 5, &got));
  EXPECT_EQ(3u, got) << "fewer at the end";
  // Only the first 3 bytes belong to this read; the other 2 still hold 4 and 5 from the read
  // before.
  EXPECT_EQ((Bytes{6, 7, 8}), Bytes(buf.begin(), buf.begin() + 3));
  ASSERT_EQ(S_OK, r.Read(buf.data(), 5, &got));
  EXPECT_EQ(0u, got);
  ASSERT_EQ(S_OK, r.ResetFile());
  EXPECT_EQ(kSamples, ReadAll(r, 3));
  EXPECT_EQ(S_OK, r.Close());
  EXPECT_FALSE(r.IsOpen());
  EXPECT_EQ(E_FAIL, r.Read(buf.data(), 5, &got));
}

TEST(WaveFileReader, OtherTagsBringTheirExtraBytes) {
  Bytes body;
  Tag(body, "fmt ");
  // 20 is the 16 common bytes, the 2 that hold cbSize and the 2 extra ones.
  U32(body, 20);
  // tag 2, mono, 8000 Hz, 4096 B/s, align 256, 4 bits, 2 extra bytes: F4 01
  Put(body, {0x02, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x02,
             0x00, 0xF4, 0x01});
  Tag(body, "data");
  U32(body, 2);
  Put(body, {9, 9});
  WaveFileReader r;
  // Both temporaries live until the call is over, and the reader keeps its own copy.
  ASSERT_EQ(S_OK, r.OpenMemory(Riff(body).data(), Riff(body).size()));
  EXPECT_EQ(2, r.GetFormat().wFormatTag);
  EXPECT_EQ(2, r.GetFormat().cbSize);
  EXPECT_EQ((Bytes{0xF4, 0x01}), r.Extra());
  EXPECT_EQ(2u, r.GetSize());
}

TEST(WaveFileReader, SizesThatLieAreCutOrRefused) {
  struct Case {
    const char* name;
    Bytes image;
    HRESULT result;
    DWORD size;
  };
  std::vector<Case> cases;
  {  // data claims 1000 bytes, 8 are there
    Bytes body;
    PcmFmt(body);
    Tag(body, "data");
    U32(body, 1000);
    body.insert(body.end(), kSamples.begin(), kSamples.end());
    cases.push_back({"data past the end", Riff(body), S_OK, 8});
    // Here both sizes are false: the RIFF end is cut to the 52 bytes of the image and the data to
    // the 8 left in it.
    cases.push_back({"RIFF size past the end", Riff(body, 0x7FFFFFF0), S_OK, 8});
  }
  {  // an odd-sized chunk with its pad byte before the format
    Bytes body;
    Tag(body, "LIST");
    // The declared 3 leaves out the pad byte. Without stepping over it, the next header would be
    // read one byte early and the format missed.
    U32(body, 3);
    Put(body, {'a', 'b', 'c', 0});
    PcmFmt(body);
    Tag(body, "data");
    U32(body, 2);
    Put(body, {5, 6});
    cases.push_back({"padded chunk first", Riff(body), S_OK, 2});
  }
  {
    Bytes body;
    PcmFmt(body);
    cases.push_back({"no data chunk", Riff(body), S_OK, 0});
  }
  {
    Bytes body;
    Tag(body, "fmt ");
    // 14 bytes end before wBitsPerSample, so the chunk is under the 16 the reader needs.
    U32(body, 14);
    Put(body, {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0});
    cases.push_back({"format chunk too short", Riff(body), E_FAIL, 0});
  }
  {
    Bytes body;
    Tag(body, "fmt ");
    U32(body, 20);
    // tag 2 claims 10 extra bytes, 2 follow
    Put(body, {2, 0, 1, 0, 0x40, 0x1F, 0, 0, 0, 0x10, 0, 0, 0, 1, 4, 0, 10, 0, 1, 2});
    cases.push_back({"extra bytes that are not there", Riff(body), E_FAIL, 0});
  }
  {
    Bytes body;
    Tag(body, "data");
    U32(body, 2);
    Put(body, {1, 2});
    cases.push_back({"no format", Riff(body), E_FAIL, 0});
  }
  {
    Bytes image = PlainPcm();
    image[8] = 'X';
    cases.push_back({"not WAVE", image, E_FAIL, 0});
    cases.push_back({"cut in the header", Bytes(image.begin(), image.begin() + 10), E_FAIL, 0});
    cases.push_back({"empty", Bytes(), E_FAIL, 0});
  }
  for (const Case& c : cases) {
    WaveFileReader r;
    EXPECT_EQ(c.result, r.OpenMemory(c.image.data(), c.image.size())) << c.name;
    // The "no format" case had already stored a size of 2, so 0 here shows that the failed parse
    // was cleared away.
    EXPECT_EQ(c.size, r.GetSize()) << c.name;
    EXPECT_EQ(c.result == S_OK, r.IsOpen()) << c.name;
    if (c.result == S_OK) {
      EXPECT_EQ(c.size, ReadAll(r, 7).size()) << c.name;
    }
  }
}

TEST(WaveFileReader, FileFirstThenTheProgramsWaveResources) {
  QTemporaryDir dir;
  WaveFileReader r;
  EXPECT_EQ(E_INVALIDARG, r.Open(nullptr, nullptr, kWaveReadMode));
  EXPECT_EQ(E_FAIL, r.Open("no-such-sound-anywhere", nullptr, kWaveReadMode));
  const std::string path = WriteFile(dir, "file.wav", PlainPcm());
  // The file exists, so only the mode can be the cause.
  EXPECT_EQ(E_FAIL, r.Open(path.c_str(), nullptr, 2)) << "reading is the one mode";

  // A "WAVE" resource (the table's sounds), then a "WAV" one (its other entries).
  Bytes body;
  // Four bytes unlike kSamples, so the checks can tell which source was opened.
  PcmFmt(body);
  Tag(body, "data");
  U32(body, 4);
  Put(body, {0xAA, 0xBB, 0xCC, 0xDD});
  const std::string wave = WriteFile(dir, "wave-res.bin", Riff(body));
  const std::string wav = WriteFile(dir, "wav-res.bin", PlainPcm());
  const HINSTANCE program = plat::ui::ModuleHandle(nullptr);
  plat::ui::RegisterResourceFile(program, plat::ui::ResourceType::Sound, "RING", wave);
  plat::ui::RegisterResourceFile(program, plat::ui::ResourceType::Other, "KNOCK", wav);
  ASSERT_EQ(S_OK, r.Open("RING", nullptr, kWaveReadMode));
  EXPECT_EQ((Bytes{0xAA, 0xBB, 0xCC, 0xDD}), ReadAll(r, 3));
  ASSERT_EQ(S_OK, r.Open("KNOCK", nullptr, kWaveReadMode));
  EXPECT_EQ(kSamples, ReadAll(r, 100));
  // A file of the name wins over the resource.
  plat::ui::RegisterResourceFile(program, plat::ui::ResourceType::Sound, path.c_str(), wave);
  ASSERT_EQ(S_OK, r.Open(path.c_str(), nullptr, kWaveReadMode));
  // 8 bytes are the file's; the resource of the same name has 4.
  EXPECT_EQ(8u, r.GetSize());
  // The table belongs to the program, so entries left in it could be found by later tests.
  plat::ui::ClearResources(program);
}

}  // namespace
