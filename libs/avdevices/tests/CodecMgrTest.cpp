// The codec manager's settings: frame formats, audio frame sizes, bit rates,
// the second compressor's range checks, and the compressor settings it leaves
// in the registry store.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "libs/avdevices/CodecMgr.h"
#include "libs/avdevices/H264Codec.h"
#include "libs/avdevices/tests/ScratchRegistry.h"
#include "platform/registry/WinReg.h"

namespace {

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

// The 44 bytes of a 24-bit uncompressed frame format, written out field by
// field: size 40, width, height, one plane, 24 bits, no compression, the
// image size, zeros for the rest and for the one colour entry.
std::vector<uint8_t> FrameFormatBytes(uint32_t width, uint32_t height, uint32_t image) {
  auto le32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  std::vector<uint8_t> v;
  le32(v, 40);
  le32(v, width);
  le32(v, height);
  v.insert(v.end(), {0x01, 0x00, 0x18, 0x00});
  le32(v, 0);
  le32(v, image);
  v.resize(44, 0);
  return v;
}

TEST(CodecMgrTest, ConstructedDefaults) {
  CCodecMgr mgr;
  EXPECT_EQ(mgr.GetVideoSizeIndex(), 3);
  EXPECT_EQ(Bytes(mgr.GetBitmapInfo(), sizeof(BITMAPINFO)), FrameFormatBytes(352, 288, 304128));
  EXPECT_EQ(mgr.GetAudioFrameBytes(), 960);
  EXPECT_EQ(mgr.GetAudioBitrate(), 16000);
  EXPECT_EQ(mgr.GetAudioQuality(), 5);
  EXPECT_EQ(mgr.GetStereo(), 1);
  const WAVEFORMATEX& w = mgr.GetWaveFormat();
  EXPECT_EQ(w.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(w.nChannels, 2);
  EXPECT_EQ(w.nSamplesPerSec, 16000u);
  EXPECT_EQ(w.nAvgBytesPerSec, 32000u);
  EXPECT_EQ(w.nBlockAlign, 4);
  EXPECT_EQ(w.wBitsPerSample, 16);
  const COMPVARS& z = mgr.GetSecondCompressor();
  EXPECT_EQ(z.cbSize, 64);
  EXPECT_EQ(z.dwFlags, ICMF_COMPVARS_VALID);
  EXPECT_EQ(z.fccType, 0x63646976u);     // "vidc"
  EXPECT_EQ(z.fccHandler, 0x5654455Au);  // "ZETV"
  EXPECT_EQ(z.lKey, 10);
  EXPECT_EQ(z.lDataRate, 6);
  EXPECT_EQ(z.lQ, 10000);
}

TEST(CodecMgrTest, VideoSizesByIndex) {
  struct Case {
    int index;
    int expectIndex;
    uint32_t width, height, image;
  };
  const Case cases[] = {
      {0, 0, 160, 120, 57600},  {1, 1, 176, 144, 76032},  {2, 2, 320, 240, 230400},
      {3, 3, 352, 288, 304128}, {4, 4, 640, 480, 921600},
      // Outside the table: the default stays.
      {5, 3, 352, 288, 304128}, {-1, 3, 352, 288, 304128},
  };
  for (const Case& c : cases) {
    CCodecMgr mgr;
    mgr.SetSecondQuality(7000);
    mgr.SetVideoSize(c.index);
    EXPECT_EQ(mgr.GetVideoSizeIndex(), c.expectIndex) << c.index;
    EXPECT_EQ(Bytes(mgr.GetBitmapInfo(), sizeof(BITMAPINFO)), FrameFormatBytes(c.width, c.height, c.image))
        << c.index;
    EXPECT_EQ(mgr.GetImageBytes(), static_cast<int>(c.image)) << c.index;
    // A size of the table sets the second compressor's settings anew.
    EXPECT_EQ(mgr.GetSecondCompressor().lQ, c.index == c.expectIndex ? 10000 : 7000) << c.index;
  }
}

TEST(CodecMgrTest, AudioCodecNames) {
  WAVEFORMATEX mono8k;
  mono8k.wFormatTag = WAVE_FORMAT_PCM;
  mono8k.nChannels = 1;
  mono8k.nSamplesPerSec = 8000;
  mono8k.nAvgBytesPerSec = 16000;
  mono8k.nBlockAlign = 2;
  mono8k.wBitsPerSample = 16;
  struct Case {
    const char* name;
    WAVEFORMATEX* format;
    int frameBytes;
    int stereo;
    unsigned rate;
  };
  const Case cases[] = {
      {"SPEEXSTEREO", nullptr, 1280, 1, 16000},
      {"speexstereo", nullptr, 1280, 1, 16000},
      {"SpeexStereo", &mono8k, 640, 1, 8000},  // 320 samples, one channel
      {"SPEEX", nullptr, 960, 0, 16000},
      {"speex", nullptr, 960, 0, 16000},
      {"MP3", nullptr, 960, 1, 16000},
      {"SPEEXSTEREO2", nullptr, 960, 1, 16000},
      {"", nullptr, 960, 1, 16000},
      {nullptr, nullptr, 960, 1, 16000},
  };
  for (const Case& c : cases) {
    CCodecMgr mgr;
    mgr.SetAudioCodec(c.name, c.format);
    const char* shown = c.name ? c.name : "(null)";
    EXPECT_EQ(mgr.GetAudioFrameBytes(), c.frameBytes) << shown;
    EXPECT_EQ(mgr.GetStereo(), c.stereo) << shown;
    EXPECT_EQ(mgr.GetWaveFormat().nSamplesPerSec, c.rate) << shown;
  }
}

TEST(CodecMgrTest, BitrateIsKeptInRangeAndResetByClosing) {
  const int cases[][2] = {{100000, 64000}, {64000, 64000}, {64001, 64000}, {1000, 6000},
                          {5999, 6000},    {6000, 6000},   {32000, 32000}, {-5, 6000}};
  for (const auto& c : cases) {
    CCodecMgr mgr;
    mgr.SetAudioBitrate(c[0]);
    EXPECT_EQ(mgr.GetAudioBitrate(), c[1]) << c[0];
  }
  CCodecMgr mgr;
  mgr.SetAudioCodec("SPEEXSTEREO", nullptr);
  mgr.SetAudioBitrate(100000);
  ASSERT_EQ(mgr.InitCodecA(0), 1);
  EXPECT_EQ(mgr.GetAudioBitrate(), 64000);  // opening keeps it
  mgr.DestroyCodecA();
  EXPECT_EQ(mgr.GetAudioBitrate(), 16000);
  mgr.SetAudioBitrate(1000);
  mgr.DestroyCodecA();  // closed already: still restores the default
  EXPECT_EQ(mgr.GetAudioBitrate(), 16000);
}

TEST(CodecMgrTest, SecondCompressorRangeChecks) {
  CCodecMgr mgr;
  EXPECT_EQ(mgr.ConfigureVideoCompress(), 1);
  const int quality[][2] = {{85, 0}, {84, 1}, {70, 1}, {65, 1}, {64, 0}, {-70, 0}};
  for (const auto& c : quality) EXPECT_EQ(mgr.ConfigureVideoQuality(c[0]), c[1]) << c[0];
  // The interval is compared as unsigned: a negative one is far out of range.
  const int interval[][2] = {{301, 0}, {300, 1}, {0, 1}, {-1, 0}};
  for (const auto& c : interval) EXPECT_EQ(mgr.ConfigureVideoIFrame(c[0]), c[1]) << c[0];
  const int quant[][3] = {{1, 5, 0}, {5, 5, 1}, {2, 30, 1}, {5, 31, 0}, {31, 5, 0}, {30, 2, 1}};
  for (const auto& c : quant) EXPECT_EQ(mgr.ConfigureVideoIFrameQuality(c[0], c[1]), c[2]) << c[0] << "," << c[1];
  // None of them touches the stored settings.
  EXPECT_EQ(mgr.GetSecondCompressor().lQ, 10000);
  EXPECT_EQ(mgr.GetSecondCompressor().lKey, 10);
}

DWORD ReadDword(HKEY key, const char* name, DWORD* type) {
  DWORD value = 0xFFFFFFFFu, size = sizeof(value);
  EXPECT_EQ(RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<LPBYTE>(&value), &size), ERROR_SUCCESS)
      << name;
  EXPECT_EQ(size, 4u) << name;
  return value;
}

TEST(H264SettingTest, FiveValuesSurviveAReopenedStore) {
  ScratchRegistry scratch;
  ASSERT_TRUE(H264Codec::SetH264Setting(8, 1, 3));
  // Another store in between, then the same folder again: what is read back
  // comes from the files.
  plat::SetRegistryRoot(scratch.dir() + "/elsewhere");
  plat::SetRegistryRoot(scratch.dir() + "/reg");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\GNU\\X264", 0, KEY_READ, &key), ERROR_SUCCESS);
  const struct {
    const char* name;
    DWORD value;
  } expected[] = {{"keyint_max", 8}, {"keyint_min", 1}, {"log_level", 0}, {"disable_decoder", 0}, {"bmax", 3}};
  for (const auto& e : expected) {
    DWORD type = 0;
    EXPECT_EQ(ReadDword(key, e.name, &type), e.value) << e.name;
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << e.name;
  }
  RegCloseKey(key);

  // Writing again overwrites in place.
  ASSERT_TRUE(H264Codec::SetH264Setting(30, 2, 0));
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\GNU\\X264", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(ReadDword(key, "keyint_max", &type), 30u);
  EXPECT_EQ(ReadDword(key, "keyint_min", &type), 2u);
  EXPECT_EQ(ReadDword(key, "bmax", &type), 0u);
  RegCloseKey(key);
}

TEST(H264SettingTest, UnwritableStoreGivesFalse) {
  ScratchRegistry scratch;
  // A plain file where the store's folder should be: nothing can be created
  // below it, whoever runs the test.
  const std::string blocker = scratch.dir() + "/blocker";
  std::ofstream(blocker) << "x";
  plat::SetRegistryRoot(blocker + "/reg");
  EXPECT_FALSE(H264Codec::SetH264Setting(8, 1, 3));
  EXPECT_FALSE(H264Codec::SetRegKeyValue(HKEY_CURRENT_USER, "Software\\GNU\\X264", "bmax", 3));
}

TEST(H264SettingTest, ValueGoesUnderAnotherRootOnlyWhenItsKeyExists) {
  ScratchRegistry scratch;
  // Missing under the given root: created under the current user instead.
  ASSERT_TRUE(H264Codec::SetRegKeyValue(HKEY_LOCAL_MACHINE, "Software\\Test", "v", 7));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Test", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(ReadDword(key, "v", &type), 7u);
  RegCloseKey(key);
  // Present under the given root: written there.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_TRUE(H264Codec::SetRegKeyValue(HKEY_LOCAL_MACHINE, "Software\\Test", "v", 9));
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Test", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(key, "v", &type), 9u);
  RegCloseKey(key);
}

}  // namespace
