// The video codec: its formats and media type, the compressor sessions it
// opens, and frames of the synthetic camera's pattern through it, checked
// against the pattern's own description and against libavcodec's MPEG-4
// decoder standing in for a peer's.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "avengine/devices/CodecXvid.h"
#include "platform/media/CameraPattern.h"
#include "platform/media/Xvid.h"
#include "platform/media/tests/VideoTestSupport.h"

namespace mevo {
namespace {

using namespace video_test;

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

struct CodecDeleter {
  void operator()(ICodecBase* c) const { c->Release(); }
};
using Codec = std::unique_ptr<ICodecBase, CodecDeleter>;

Codec NewCodec() { return Codec(CCodecXvidFactory::Instance().CreateInstance(0)); }

CVfwCodec* VfwOf(const Codec& c) { return static_cast<CCodecXvid*>(c.get())->Vfw(); }

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// One frame in its coded form, with the picture it came from.
struct Coded {
  std::vector<uint8_t> bytes;
  bool key = false;
  std::vector<uint8_t> picture;
};

// Decodes into a buffer of a raw frame's size followed by guard bytes, which
// must stay as they are.
int DecodeGuarded(ICodecBase& codec, const std::vector<uint8_t>& coded, std::vector<uint8_t>& frame) {
  const size_t bytes = static_cast<size_t>(codec.GetRawFrameSize());
  std::vector<uint8_t> buffer(bytes + kGuardBytes, kGuard);
  int length = -1;
  const int result = codec.Decode(coded.data(), static_cast<int>(coded.size()), buffer.data(), &length);
  for (size_t i = bytes; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kGuard) << "written past the frame at " << i;
  EXPECT_EQ(length, static_cast<int>(bytes));
  buffer.resize(bytes);
  frame = std::move(buffer);
  return result;
}

class CodecXvidTest : public ::testing::Test {
 protected:
  void TearDown() override {
    plat::media::SetXvidLibraryForTest("");
    FreeXvidFormatTable();
  }

  // `count` pattern frames coded by a codec on format `index`.
  static std::vector<Coded> EncodePattern(uint32_t index, int count) {
    Codec enc = NewCodec();
    EXPECT_EQ(enc->SelectFormat(index), 0);
    EXPECT_EQ(enc->InitEncoder(), 0);
    const CodecFormat* f = enc->GetCurrentFormat();
    std::vector<Coded> out;
    for (int n = 0; n < count; ++n) {
      Coded c;
      c.picture.resize(static_cast<size_t>(enc->GetRawFrameSize()));
      plat::media::DrawTestPattern(c.picture.data(), static_cast<int>(f->encode.width),
                                   static_cast<int>(f->encode.height), static_cast<unsigned>(n));
      c.bytes.resize(static_cast<size_t>(enc->GetEncodedFrameSize()));
      int length = -1, key = -1;
      EXPECT_EQ(enc->Encode(c.picture.data(), 0, c.bytes.data(), &length, &key), 1) << n;
      EXPECT_GT(length, 0) << n;
      EXPECT_TRUE(key == 0 || key == 1) << n;
      c.bytes.resize(static_cast<size_t>(length > 0 ? length : 0));
      c.key = key == 1;
      out.push_back(std::move(c));
    }
    return out;
  }
};

TEST_F(CodecXvidTest, FormatsAndMediaType) {
  Codec c = NewCodec();
  ASSERT_TRUE(c);
  EXPECT_STREQ(c->GetName(), "CCodecXvid");
  EXPECT_STREQ(c->GetTag(), "XVID");
  EXPECT_EQ(c->GetMediaKind(), 3);
  EXPECT_EQ(c->GetCodecId(), 2);
  EXPECT_EQ(c->GetCodecVariant(), 1);
  EXPECT_EQ(c->GetFormatCount(), 2);
  EXPECT_EQ(std::memcmp(c->GetCurrentFormat(), c->GetFormatAt(0), sizeof(CodecFormat)), 0);
  EXPECT_EQ(c->GetRawFrameSize(), 57600);
  EXPECT_EQ(c->GetEncodedFrameSize(), 57600);

  struct Row {
    uint32_t index, width, height, bytes;
  };
  for (const Row& r : {Row{0, 160, 120, 57600}, Row{1, 320, 240, 230400}}) {
    const CodecFormat* f = c->GetFormatAt(r.index);
    ASSERT_NE(f, nullptr);
    for (const CodecFormatSide* side : {&f->encode, &f->decode}) {
      EXPECT_EQ(side->width, r.width);
      EXPECT_EQ(side->height, r.height);
      EXPECT_EQ(side->bitsPerSample, 24);
      EXPECT_EQ(side->inBytes, r.bytes);
      EXPECT_EQ(side->outBytes, r.bytes);
      EXPECT_EQ(side->milliseconds, 0u);
    }
    EXPECT_EQ(f->flag, 0);
  }
  EXPECT_EQ(c->GetFormatAt(2), nullptr);
  EXPECT_EQ(c->SelectFormat(2), 1);
  EXPECT_EQ(c->GetRawFrameSize(), 57600);

  CodecMediaType* type = nullptr;
  ASSERT_EQ(c->GetMediaType(&type), 0);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->majorKind, 3);
  EXPECT_EQ(type->formatKind, kFormatKindBitmap);
  ASSERT_EQ(type->formatSize, 44u);
  // Size 40, 160 × 120, one plane, 24 bits, uncompressed, 57,600 bytes, the rest zero.
  const uint8_t expected[44] = {40, 0, 0, 0, 160, 0, 0, 0, 120, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0x00, 0xE1, 0, 0};
  EXPECT_EQ(std::memcmp(type->format, expected, sizeof expected), 0);
  EXPECT_EQ(c->CompareMediaType(type), 0);

  // Another size or depth is another raw format; the image size is not compared.
  std::vector<uint8_t> other(type->format, type->format + 44);
  CodecMediaType theirs{3, kFormatKindBitmap, 44, other.data()};
  other[20] = 1;
  EXPECT_EQ(c->CompareMediaType(&theirs), 0);
  for (size_t at : {4u, 8u, 14u}) {
    other = std::vector<uint8_t>(type->format, type->format + 44);
    theirs.format = other.data();
    other[at] ^= 0x40;
    EXPECT_EQ(c->CompareMediaType(&theirs), 1) << at;
  }
  ASSERT_EQ(c->SelectFormat(1), 0);
  // The record still describes 160 × 120 until it is asked for again.
  EXPECT_EQ(c->CompareMediaType(type), 1);
  ASSERT_EQ(c->GetMediaType(&type), 0);
  EXPECT_EQ(c->CompareMediaType(type), 0);
  EXPECT_EQ(Le32(type->format + 4), 320u);
  EXPECT_EQ(Le32(type->format + 20), 230400u);
}

TEST_F(CodecXvidTest, InitOpensOneSessionWithTheFormatsHeader) {
  const size_t before = ICOpenCountForTest();
  {
    Codec c = NewCodec();
    ASSERT_EQ(c->SelectFormat(1), 0);
    ASSERT_EQ(c->InitEncoder(), 0);
    const BITMAPINFOHEADER& in = VfwOf(c)->EncoderInputFormat().bmiHeader;
    EXPECT_EQ(in.biSize, 40u);
    EXPECT_EQ(in.biWidth, 320);
    EXPECT_EQ(in.biHeight, 240);
    EXPECT_EQ(in.biPlanes, 1);
    EXPECT_EQ(in.biBitCount, 24);
    EXPECT_EQ(in.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(in.biSizeImage, 230400u);
    EXPECT_EQ(ICOpenCountForTest(), before + 1);

    // Again: the first session is closed before the second opens.
    const HIC first = VfwOf(c)->EncoderSession();
    ASSERT_EQ(c->InitEncoder(), 0);
    EXPECT_NE(VfwOf(c)->EncoderSession(), first);
    EXPECT_EQ(ICClose(first), ICERR_BADHANDLE);
    EXPECT_EQ(ICOpenCountForTest(), before + 1);

    ASSERT_EQ(c->InitDecoder(), 0);
    ASSERT_EQ(c->InitDecoder(), 0);
    EXPECT_EQ(ICOpenCountForTest(), before + 2);
  }
  // Releasing the codec closes both.
  EXPECT_EQ(ICOpenCountForTest(), before);
}

TEST_F(CodecXvidTest, InitFailsWithoutTheLibrary) {
  plat::media::SetXvidLibraryForTest("libxvidcore-missing.so.4");
  Codec c = NewCodec();
  EXPECT_EQ(c->InitEncoder(), 1);
  EXPECT_EQ(c->InitDecoder(), 1);
  // A compressor that never began fails each frame and reports no length.
  std::vector<uint8_t> picture(57600, 0x40), out(57600);
  int length = -1, key = -1;
  EXPECT_EQ(c->Encode(picture.data(), 57600, out.data(), &length, &key), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(key, 0);
  plat::media::SetXvidLibraryForTest("");
  EXPECT_EQ(c->InitEncoder(), 0);
  EXPECT_EQ(c->Encode(picture.data(), 57600, out.data(), &length, &key), 1);
  EXPECT_GT(length, 0);
  EXPECT_EQ(key, 1);
}

TEST_F(CodecXvidTest, PatternFramesCodeAndDecodeAtOnce) {
  for (uint32_t index : {0u, 1u}) {
    SCOPED_TRACE(index);
    constexpr int kFrames = 50;
    const auto coded = EncodePattern(index, kFrames);
    ASSERT_EQ(coded.size(), static_cast<size_t>(kFrames));
    Codec dec = NewCodec();
    ASSERT_EQ(dec->SelectFormat(index), 0);
    ASSERT_EQ(dec->InitDecoder(), 0);
    const int w = static_cast<int>(dec->GetCurrentFormat()->encode.width);
    const int h = static_cast<int>(dec->GetCurrentFormat()->encode.height);
    int sinceKey = 0;
    std::vector<int> keys;
    for (int n = 0; n < kFrames; ++n) {
      SCOPED_TRACE(n);
      if (coded[n].key) {
        keys.push_back(n);
        sinceKey = 0;
      }
      // A key frame at least every 25 frames, the first one at once.
      EXPECT_LT(sinceKey++, plat::media::kXvidMaxKeyInterval);
      std::vector<uint8_t> frame;
      ASSERT_EQ(DecodeGuarded(*dec, coded[n].bytes, frame), 1);
      EXPECT_GE(Psnr(frame, coded[n].picture), 30.0);
      EXPECT_EQ(ReadSquares(frame, w, h), n);
      EXPECT_LE(BarError(frame, w, h), 24);
    }
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), 0);

    // A decoder that joins at a later key frame decodes it and what follows.
    ASSERT_GE(keys.size(), 2u);
    Codec late = NewCodec();
    ASSERT_EQ(late->SelectFormat(index), 0);
    ASSERT_EQ(late->InitDecoder(), 0);
    for (int n = keys[1]; n < kFrames; ++n) {
      std::vector<uint8_t> frame;
      ASSERT_EQ(DecodeGuarded(*late, coded[n].bytes, frame), 1) << n;
      EXPECT_EQ(ReadSquares(frame, w, h), n);
    }
  }
}

// What the codec sends is plain MPEG-4 video: libavcodec's decoder, as a
// peer's, decodes every frame at once.
TEST_F(CodecXvidTest, PeerDecoderTakesEveryFrame) {
  constexpr int kFrames = 60;
  const auto coded = EncodePattern(1, kFrames);
  const AVCodec* mpeg4 = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
  ASSERT_NE(mpeg4, nullptr);
  AVCodecContext* ctx = avcodec_alloc_context3(mpeg4);
  ctx->thread_count = 1;
  ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
  ASSERT_EQ(avcodec_open2(ctx, mpeg4, nullptr), 0);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int pictures = 0;
  for (int n = 0; n < kFrames; ++n) {
    ASSERT_EQ(av_new_packet(packet, static_cast<int>(coded[n].bytes.size())), 0);
    std::memcpy(packet->data, coded[n].bytes.data(), coded[n].bytes.size());
    ASSERT_EQ(avcodec_send_packet(ctx, packet), 0) << n;
    av_packet_unref(packet);
    if (avcodec_receive_frame(ctx, frame) == 0) {
      ++pictures;
      EXPECT_EQ(frame->width, 320);
      EXPECT_EQ(frame->height, 240);
      av_frame_unref(frame);
    }
  }
  EXPECT_EQ(pictures, kFrames);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
}

// A peer's stream announces its picture size; one of another size than the
// decoder's is refused and nothing is written.
TEST_F(CodecXvidTest, FrameOfAnotherSizeIsRefused) {
  CVfwCodec large;
  ASSERT_EQ(large.InitEncoder(352, 288, 24), 0);
  std::vector<uint8_t> picture(352 * 288 * 3), coded(picture.size());
  plat::media::DrawTestPattern(picture.data(), 352, 288, 9);
  int length = 0, key = 0;
  ASSERT_EQ(large.Encode(picture.data(), coded.data(), &length, &key), 1);
  ASSERT_EQ(key, 1);
  coded.resize(static_cast<size_t>(length));

  Codec dec = NewCodec();
  ASSERT_EQ(dec->SelectFormat(1), 0);
  ASSERT_EQ(dec->InitDecoder(), 0);
  std::vector<uint8_t> frame;
  EXPECT_EQ(DecodeGuarded(*dec, coded, frame), 0);
  EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), kGuard));
  // Its own stream still decodes.
  const auto own = EncodePattern(1, 1);
  EXPECT_EQ(DecodeGuarded(*dec, own[0].bytes, frame), 1);
  EXPECT_EQ(ReadSquares(frame, 320, 240), 0);
}

TEST_F(CodecXvidTest, UnsupportedDepthsAndLengths) {
  CVfwCodec vfw;
  for (int bits : {8, 15, 16, 32}) {
    // 16 and 32 bits get a session, but the compressor refuses them at begin.
    EXPECT_EQ(vfw.InitEncoder(160, 120, bits), 1) << bits;
    EXPECT_EQ(vfw.InitDecoder(160, 120, bits), 1) << bits;
  }
  ASSERT_EQ(vfw.InitDecoder(160, 120, 24), 0);
  std::vector<uint8_t> data(16, 0), out(57600);
  int length = 0;
  EXPECT_EQ(vfw.Decode(-5, data.data(), out.data(), &length), 0);
  EXPECT_EQ(vfw.Decode(0, data.data(), out.data(), &length), 0);
}

TEST_F(CodecXvidTest, CodecsShareOneTableRebuiltAfterTeardown) {
  Codec a = NewCodec(), b = NewCodec();
  EXPECT_EQ(a->GetFormatAt(1), b->GetFormatAt(1));
  a.reset();
  b.reset();
  FreeXvidFormatTable();
  Codec c = NewCodec();
  EXPECT_EQ(c->GetFormatCount(), 2);
  FreeXvidFormatTable();
  EXPECT_EQ(c->GetFormatCount(), -1);
  EXPECT_EQ(c->SelectFormat(0), 1);
}

// The teardown frees the table whatever codec still runs: a codec keeps
// what it selected.
TEST_F(CodecXvidTest, ACodecKeepsItsFormatWhenTheTableIsFreedUnderIt) {
  struct Row {
    uint32_t index, width, bytes;
  };
  for (const Row& r : {Row{0, 160, 57600}, Row{1, 320, 230400}}) {
    SCOPED_TRACE(r.index);
    Codec c = NewCodec();
    ASSERT_EQ(c->SelectFormat(r.index), 0);
    FreeXvidFormatTable();
    // Whatever comes next may take the freed descriptors' memory.
    std::vector<std::unique_ptr<CodecFormat>> others;
    for (int i = 0; i < 16; ++i) {
      others.push_back(std::make_unique<CodecFormat>());
      std::memset(others.back().get(), 0xA5, sizeof(CodecFormat));
    }
    ASSERT_NE(c->GetCurrentFormat(), nullptr);
    EXPECT_EQ(c->GetCurrentFormat()->encode.width, r.width);
    EXPECT_EQ(c->GetCurrentFormat()->decode.outBytes, r.bytes);
    EXPECT_EQ(c->GetRawFrameSize(), static_cast<int>(r.bytes));
    EXPECT_EQ(c->GetEncodedFrameSize(), static_cast<int>(r.bytes));
    CodecMediaType* type = nullptr;
    ASSERT_EQ(c->GetMediaType(&type), 0);
    EXPECT_EQ(Le32(type->format + 4), r.width);
    EXPECT_EQ(Le32(type->format + 20), r.bytes);
  }
}

}  // namespace
}  // namespace mevo
