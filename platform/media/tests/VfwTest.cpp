// The installable compressor calls with "X264" installed: which names open,
// the compressed format, the settings read from the registry store, and
// handles and buffers that must be refused rather than used.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/CameraPattern.h"
#include "platform/media/H264.h"
#include "platform/media/Vfw.h"
#include "platform/registry/WinReg.h"

namespace {

// Keeps the registry store in a temporary folder per test, so the compressor settings one test
// writes are not seen by the next.
class VfwTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vfw-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Has to precede ICOpen and WriteSetting, since both work on the store that is current at the
    // time.
    plat::SetRegistryRoot(dir_ + "/reg");
  }
  void TearDown() override {
    plat::SetRegistryRoot("");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Returns void because the fatal gtest assertions inside can only be used in a function that
  // does.
  static void WriteSetting(const char* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\GNU\\X264", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
    RegCloseKey(key);
  }

  static BITMAPINFO Frames(LONG width, LONG height, WORD bits = 24) {
    BITMAPINFO f;
    f.bmiHeader.biWidth = width;
    f.bmiHeader.biHeight = height;
    f.bmiHeader.biBitCount = bits;
    // Counts rows without padding: 176 × 144 at 24 bits gives 76032 bytes. A row of 176 or 160
    // pixels is 528 or 480 bytes, already a multiple of four.
    f.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * bits / 8);
    return f;
  }

  // Opens a sequence on frames of `width` × `height`; the keys of `count`
  // pattern frames, coded with `desired` bytes asked per frame (`changeTo`
  // from frame `changeAt` on).
  static std::vector<int> KeyFrames(HIC hic, int width, int height, int count, LONG desired = 2000,
                                    int changeAt = -1, LONG changeTo = 0) {
    COMPVARS cv;
    cv.cbSize = 64;
    cv.dwFlags = ICMF_COMPVARS_VALID;
    cv.hic = hic;
    const BITMAPINFO in = Frames(width, height);
    // Non-fatal checks throughout, because a function that returns a value cannot use ASSERT.
    EXPECT_TRUE(ICSeqCompressFrameStart(&cv, &in));
    std::vector<uint8_t> picture(in.bmiHeader.biSizeImage);
    std::vector<int> keys;
    for (int n = 0; n < count; ++n) {
      plat::media::DrawTestPattern(picture.data(), width, height, static_cast<unsigned>(n));
      BOOL key = FALSE;
      // Carries the desired size in and the coded size out, so it is set afresh for each frame.
      // With changeAt 6 and changeTo 4000, frames 0 to 5 ask for 2000 bytes and later ones for
      // 4000.
      LONG size = changeAt >= 0 && n >= changeAt ? changeTo : desired;
      const void* coded = ICSeqCompressFrame(&cv, 0, picture.data(), &key, &size);
      EXPECT_NE(coded, nullptr) << n;
      EXPECT_GT(size, 0) << n;
      if (key) keys.push_back(n);
    }
    // Ends the sequence but leaves the handle open; the caller closes it and may run another
    // sequence on it first.
    ICSeqCompressFrameEnd(&cv);
    return keys;
  }

  std::string dir_;
};

TEST_F(VfwTest, OnlyTheInstalledVideoCompressorOpens) {
  // Both parts of the name matter: the handler is accepted in upper or lower case, while a right
  // handler under an audio type is refused, as is a handler of 0.
  const struct {
    DWORD type, handler;
    bool opens;
  } cases[] = {
      {ICTYPE_VIDEO, mmioFOURCC('X', '2', '6', '4'), true},
      {ICTYPE_VIDEO, mmioFOURCC('x', '2', '6', '4'), true},
      {mmioFOURCC('V', 'I', 'D', 'C'), mmioFOURCC('X', '2', '6', '4'), true},
      {ICTYPE_VIDEO, mmioFOURCC('X', 'V', 'I', 'D'), true},
      {ICTYPE_VIDEO, mmioFOURCC('x', 'v', 'i', 'd'), true},
      {ICTYPE_VIDEO, mmioFOURCC('Z', 'E', 'T', 'V'), false},
      {ICTYPE_VIDEO, mmioFOURCC('H', '2', '6', '4'), false},
      {mmioFOURCC('a', 'u', 'd', 'c'), mmioFOURCC('X', '2', '6', '4'), false},
      {ICTYPE_VIDEO, 0, false},
  };
  for (const auto& c : cases) {
    HIC hic = ICOpen(c.type, c.handler, ICMODE_FASTDECOMPRESS);
    EXPECT_EQ(hic != nullptr, c.opens) << std::hex << c.type << " " << c.handler;
    if (hic != nullptr) {
      EXPECT_EQ(ICClose(hic), ICERR_OK);
    }
  }
  // With the codec switched off, the same name that opened above must fail.
  plat::media::SetH264Available(false);
  EXPECT_EQ(ICOpen(ICTYPE_VIDEO, mmioFOURCC('X', '2', '6', '4'), ICMODE_FASTDECOMPRESS), nullptr);
  // The switch outlasts this test, so it is put back for the tests that follow.
  plat::media::SetH264Available(true);
}

TEST_F(VfwTest, CompressedFormatOfAFrameFormat) {
  HIC hic = ICOpen(ICTYPE_VIDEO, mmioFOURCC('X', '2', '6', '4'), ICMODE_FASTDECOMPRESS);
  ASSERT_NE(hic, nullptr);
  BITMAPINFO in = Frames(176, 144);
  BITMAPINFO out;
  // Filled with a non-zero byte so that a header field the call fails to write shows up in the
  // comparison.
  std::memset(static_cast<void*>(&out), 0xEE, sizeof(out));
  ASSERT_EQ(ICCompressGetFormat(hic, &in, &out), ICERR_OK);
  // Size 40, 176 × 144, one plane, 24 bits, "X264", at most the image size.
  const uint8_t expected[40] = {40, 0, 0, 0, 0xB0, 0, 0, 0, 0x90, 0, 0, 0, 1, 0, 24, 0, 'X', '2', '6', '4',
                                0x00, 0x29, 0x01, 0x00};
  // Compares the whole header. The 24 bytes listed end with the image size, 76032 or 0x00012900 in
  // little-endian order; the other 16 are zero by initialization and must be zero in the result
  // too.
  EXPECT_EQ(std::memcmp(&out.bmiHeader, expected, sizeof(expected)), 0);

  const struct {
    BITMAPINFO f;
    const char* what;
  } bad[] = {
      {Frames(176, 144, 32), "32 bits"}, {Frames(175, 144), "odd width"}, {Frames(176, 143), "odd height"},
      {Frames(176, -144), "top-down"},   {Frames(0, 0), "empty"},         {Frames(4000, 3000), "too large"},
  };
  for (const auto& b : bad) EXPECT_EQ(ICCompressGetFormat(hic, &b.f, &out), ICERR_BADFORMAT) << b.what;
  BITMAPINFO packed = Frames(176, 144);
  // Right in size and depth, but already compressed, so it cannot serve as input.
  packed.bmiHeader.biCompression = mmioFOURCC('X', '2', '6', '4');
  EXPECT_EQ(ICCompressGetFormat(hic, &packed, &out), ICERR_BADFORMAT);
  EXPECT_EQ(ICClose(hic), ICERR_OK);
}

TEST_F(VfwTest, KeyFrameSpacingComesFromTheRegistryWhenOpened) {
  WriteSetting("keyint_max", 3);
  WriteSetting("keyint_min", 3);
  WriteSetting("bmax", 3);  // asked for, never made: every frame comes out at once
  HIC hic = ICOpen(ICTYPE_VIDEO, mmioFOURCC('X', '2', '6', '4'), ICMODE_FASTDECOMPRESS);
  ASSERT_NE(hic, nullptr);
  // Changed after opening: this handle keeps what it read.
  WriteSetting("keyint_max", 5);
  // Eight frames, 0 to 7, with a key every third one. Had the handle picked up the later value 5,
  // frame 5 would be expected instead of 3 and 6.
  EXPECT_EQ(KeyFrames(hic, 160, 120, 8), (std::vector<int>{0, 3, 6}));
  ICClose(hic);

  // Without settings the compressor's own spacing is far longer.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\GNU\\X264", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegDeleteValueA(key, "keyint_max");
  RegDeleteValueA(key, "keyint_min");
  RegCloseKey(key);
  // A new handle is needed, because settings are read when one is opened.
  hic = ICOpen(ICTYPE_VIDEO, mmioFOURCC('X', '2', '6', '4'), ICMODE_FASTDECOMPRESS);
  ASSERT_NE(hic, nullptr);
  // One key in 12 frames shows that the spacing of 3 is gone.
  EXPECT_EQ(KeyFrames(hic, 160, 120, 12), (std::vector<int>{0}));
  // A new desired frame size restarts the stream with a key frame.
  EXPECT_EQ(KeyFrames(hic, 160, 120, 12, 2000, 6, 4000), (std::vector<int>{0, 6}));
  ICClose(hic);
}

TEST_F(VfwTest, StaleHandlesAndShortBuffersAreRefused) {
  HIC hic = ICOpen(ICTYPE_VIDEO, mmioFOURCC('X', '2', '6', '4'), ICMODE_FASTDECOMPRESS);
  ASSERT_NE(hic, nullptr);
  const BITMAPINFO frames = Frames(176, 144);
  BITMAPINFO packed;
  ASSERT_EQ(ICCompressGetFormat(hic, &frames, &packed), ICERR_OK);
  // The output is 64 bytes longer than a frame and filled with a known byte, so that a stray
  // write, even past the frame's end, can be seen. The zero bytes in data are no real stream; the
  // calls below are refused before that could matter.
  std::vector<uint8_t> data(100, 0), out(frames.bmiHeader.biSizeImage + 64, 0x5A);

  // Decompressing before it began.
  EXPECT_EQ(ICDecompress(hic, 0, &packed.bmiHeader, data.data(), &frames.bmiHeader, out.data()),
            static_cast<DWORD>(ICERR_ERROR));
  ASSERT_EQ(ICDecompressBegin(hic, &packed, &frames), ICERR_OK);
  // An output format smaller than a frame: nothing written.
  BITMAPINFO small = frames;
  // One byte short, 76031 instead of 76032, is enough to be refused.
  small.bmiHeader.biSizeImage -= 1;
  EXPECT_EQ(ICDecompress(hic, 0, &packed.bmiHeader, data.data(), &small.bmiHeader, out.data()),
            static_cast<DWORD>(ICERR_BADSIZE));
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0x5A));
  // Only the compressed format decodes.
  EXPECT_EQ(ICDecompressBegin(hic, &frames, &frames), ICERR_BADFORMAT);

  COMPVARS cv;
  cv.hic = hic;
  ASSERT_TRUE(ICSeqCompressFrameStart(&cv, &frames));
  ICCompressorFree(&cv);  // closes the handle
  EXPECT_EQ(cv.hic, nullptr);
  EXPECT_EQ(ICClose(hic), ICERR_BADHANDLE);
  // ICCompressorFree cleared the field, so the old value is put back to act as a caller that kept
  // a copy of the closed handle.
  cv.hic = hic;
  BOOL key = FALSE;
  LONG size = 2000;
  // This call returns a pointer and has no error code to give, so a stale handle shows as null.
  EXPECT_EQ(ICSeqCompressFrame(&cv, 0, out.data(), &key, &size), nullptr);
  EXPECT_FALSE(ICSeqCompressFrameStart(&cv, &frames));
  EXPECT_EQ(ICCompressGetFormat(hic, &frames, &packed), ICERR_BADHANDLE);
  EXPECT_EQ(ICDecompressBegin(hic, &packed, &frames), ICERR_BADHANDLE);
  EXPECT_EQ(ICDecompress(hic, 0, &packed.bmiHeader, data.data(), &frames.bmiHeader, out.data()),
            static_cast<DWORD>(ICERR_BADHANDLE));
  EXPECT_EQ(ICDecompressEnd(hic), ICERR_BADHANDLE);
  // A value that ICOpen did not return here is answered like a closed handle.
  EXPECT_EQ(ICClose(reinterpret_cast<HIC>(static_cast<uintptr_t>(0x12345678))), ICERR_BADHANDLE);
}

}  // namespace
