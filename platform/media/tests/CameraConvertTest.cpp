// Raw camera buffers built by hand (YUYV, RGB24, BGR24) or with libavcodec's
// JPEG encoder (MJPEG): bars with a black band over the top quarter, so that
// both the colours and the picture's orientation can be checked.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cmath>
#include <vector>

#include "platform/media/CameraConvert.h"
#include "platform/media/tests/VideoTestSupport.h"

namespace {

using plat::media::CameraConverter;
using Source = CameraConverter::Source;
using namespace video_test;

// The source picture, top row first.
Bgr SourcePixel(int x, int y, int width, int height) {
  // The top quarter is black, 60 of 240 rows; below it lie eight equal bars. At width 320 a bar is
  // 40 pixels, so x = 45 gives 45 * 8 / 320 = 1, the second bar.
  if (y < height / 4) return Bgr{0, 0, 0};
  return kBars[x * 8 / width];
}

// Clamps before rounding, so the cast to a byte cannot wrap.
uint8_t Clip(double v) { return static_cast<uint8_t>(std::lround(v < 0 ? 0 : v > 255 ? 255 : v)); }

// BT.601 at video levels (Y 16 ... 235), as cameras give YUYV.
void VideoLevels(const Bgr& p, uint8_t& y, uint8_t& u, uint8_t& v) {
  // White (255, 255, 255) gives Y = 16 + 219 = 235 and, as the chroma weights cancel out, U = V =
  // 128.
  y = Clip(16 + (65.481 * p.r + 128.553 * p.g + 24.966 * p.b) / 255);
  u = Clip(128 + (-37.797 * p.r - 74.203 * p.g + 112.0 * p.b) / 255);
  v = Clip(128 + (112.0 * p.r - 93.786 * p.g - 18.214 * p.b) / 255);
}

// BT.601 at full levels, as JPEG has it.
void FullLevels(const Bgr& p, uint8_t& y, uint8_t& u, uint8_t& v) {
  // Pure blue gives U = 128 + 127.5 = 255.5, which Clip holds at 255.
  y = Clip(0.299 * p.r + 0.587 * p.g + 0.114 * p.b);
  u = Clip(128 - 0.168736 * p.r - 0.331264 * p.g + 0.5 * p.b);
  v = Clip(128 + 0.5 * p.r - 0.418688 * p.g - 0.081312 * p.b);
}

// Rows of `stride` bytes, padding filled with a value that would show.
std::vector<uint8_t> Packed(Source source, int width, int height, int stride) {
  std::vector<uint8_t> out(static_cast<size_t>(stride) * height, 0x55);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = out.data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const Bgr p = SourcePixel(x, y, width, height);
      if (source == Source::kYuyv) {
        uint8_t Y, U, V;
        VideoLevels(p, Y, U, V);
        // Each pixel has its own Y, while U and V are shared by a pair: U comes from the even
        // pixel and V from the odd one, giving the byte order Y U Y V.
        row[x * 2] = Y;
        row[x * 2 + 1] = x % 2 == 0 ? U : V;  // bars are an even number of pixels wide
      } else {
        const uint8_t r = static_cast<uint8_t>(p.r), g = static_cast<uint8_t>(p.g),
                      b = static_cast<uint8_t>(p.b);
        // Red and blue swap places between the two 24-bit layouts; green stays in the middle.
        row[x * 3] = source == Source::kRgb24 ? r : b;
        row[x * 3 + 1] = g;
        row[x * 3 + 2] = source == Source::kRgb24 ? b : r;
      }
    }
  }
  return out;
}

// Encodes the same picture as one JPEG image and returns its bytes. An empty result means that the
// encoder was missing or gave no packet, and the callers must not go on with it.
std::vector<uint8_t> Jpeg(int width, int height) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  EXPECT_NE(codec, nullptr);
  if (codec == nullptr) return {};
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = width;
  ctx->height = height;
  // 4:2:2 at full levels, which is why the planes are filled through FullLevels and not
  // VideoLevels.
  ctx->pix_fmt = AV_PIX_FMT_YUVJ422P;
  ctx->time_base = AVRational{1, 25};
  ctx->flags |= AV_CODEC_FLAG_QSCALE;
  // A fixed, fine quantiser, so that coding loss stays small against the colour tolerance of 24 in
  // the checks.
  ctx->global_quality = FF_QP2LAMBDA * 2;
  EXPECT_GE(avcodec_open2(ctx, codec, nullptr), 0);
  AVFrame* frame = av_frame_alloc();
  frame->width = width;
  frame->height = height;
  frame->format = AV_PIX_FMT_YUVJ422P;
  frame->quality = ctx->global_quality;
  // Needs width, height and format set first, as they decide the plane sizes.
  EXPECT_GE(av_frame_get_buffer(frame, 0), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t Y, U, V;
      FullLevels(SourcePixel(x, y, width, height), Y, U, V);
      // Rows are stepped by linesize, which may be larger than the width because of alignment.
      frame->data[0][y * frame->linesize[0] + x] = Y;
      // Chroma is halved across but not down, so every row writes U and V, once per two pixels.
      if (x % 2 == 0) {
        frame->data[1][y * frame->linesize[1] + x / 2] = U;
        frame->data[2][y * frame->linesize[2] + x / 2] = V;
      }
    }
  }
  std::vector<uint8_t> out;
  AVPacket* packet = av_packet_alloc();
  EXPECT_GE(avcodec_send_frame(ctx, frame), 0);
  // Copied out while the packet still owns its data; it is freed just below.
  if (avcodec_receive_packet(ctx, packet) >= 0) out.assign(packet->data, packet->data + packet->size);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}

TEST(CameraConvertTest, RawAndJpegBuffersBecomeBottomUpBgrAtTheAskedSize) {
  // A stride of 0 stands for lines without padding. The padded cases add 32 bytes to a 640-byte
  // YUYV line (672) and 40 to a 960-byte BGR line (1000).
  const struct {
    const char* what;
    Source source;
    int srcW, srcH, stride, outW, outH;
  } cases[] = {
      {"YUYV packed", Source::kYuyv, 320, 240, 0, 176, 144},
      {"YUYV padded lines", Source::kYuyv, 320, 240, 672, 160, 120},
      {"YUYV enlarged", Source::kYuyv, 160, 120, 0, 352, 288},
      {"RGB24", Source::kRgb24, 320, 240, 0, 176, 144},
      {"BGR24 padded", Source::kBgr24, 320, 240, 1000, 176, 144},
      {"MJPEG", Source::kMjpeg, 320, 240, 0, 176, 144},
      {"MJPEG enlarged", Source::kMjpeg, 160, 120, 0, 320, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Packed() needs the real line length, while Setup() is given the 0 itself, so that its own
    // default is tested too.
    const int stride = c.stride ? c.stride : c.srcW * (c.source == Source::kYuyv ? 2 : 3);
    const std::vector<uint8_t> raw =
        c.source == Source::kMjpeg ? Jpeg(c.srcW, c.srcH) : Packed(c.source, c.srcW, c.srcH, stride);
    ASSERT_FALSE(raw.empty());
    CameraConverter conv;
    ASSERT_TRUE(conv.Setup(c.source, c.srcW, c.srcH, c.stride, c.outW, c.outH));
    ASSERT_EQ(conv.FrameBytes(), static_cast<size_t>(c.outW) * c.outH * 3);
    // Sixteen guard bytes follow the frame; a converter that writes too far changes their 0x77.
    std::vector<uint8_t> out(conv.FrameBytes() + 16, 0x77);
    ASSERT_TRUE(conv.Convert(raw.data(), raw.size(), out.data()));
    for (size_t i = conv.FrameBytes(); i < out.size(); ++i) ASSERT_EQ(out[i], 0x77) << "written past";
    out.resize(conv.FrameBytes());
    EXPECT_LE(BarError(out, c.outW, c.outH), 24);
    // Picture top (last rows in memory) black, bottom (row 0) bars.
    EXPECT_LE(Difference(PixelAt(out, c.outW, c.outH, c.outW / 16, 2), Bgr{0, 0, 0}), 24);
    // x = outW / 16 is the middle of the first bar: at 176 wide a bar is 22 pixels and x is 11,
    // away from the edges that scaling blurs.
    EXPECT_LE(Difference(PixelAt(out, c.outW, c.outH, c.outW / 16, c.outH - 1), kBars[0]), 24);
  }
}

TEST(CameraConvertTest, ShortOrBrokenBuffersGiveNoFrame) {
  CameraConverter yuyv;
  ASSERT_TRUE(yuyv.Setup(Source::kYuyv, 320, 240, 672, 176, 144));
  const std::vector<uint8_t> raw = Packed(Source::kYuyv, 320, 240, 672);
  // The last line needs its pixels, not its padding.
  const size_t least = 672 * 239 + 640;
  std::vector<uint8_t> out(yuyv.FrameBytes(), 0x77);
  EXPECT_FALSE(yuyv.Convert(raw.data(), least - 1, out.data()));
  EXPECT_FALSE(yuyv.Convert(raw.data(), 0, out.data()));
  // A refused buffer must leave the output as it was, not half converted.
  for (uint8_t b : out) ASSERT_EQ(b, 0x77);
  EXPECT_TRUE(yuyv.Convert(raw.data(), least, out.data()));

  CameraConverter jpeg;
  ASSERT_TRUE(jpeg.Setup(Source::kMjpeg, 320, 240, 0, 176, 144));
  std::vector<uint8_t> garbage(5000);
  // A repeatable byte pattern that starts with 11, not with the 0xFF of a JPEG start marker.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  std::fill(out.begin(), out.end(), 0x77);
  EXPECT_FALSE(jpeg.Convert(garbage.data(), garbage.size(), out.data()));
  EXPECT_FALSE(jpeg.Convert(garbage.data(), 0, out.data()));
  for (uint8_t b : out) ASSERT_EQ(b, 0x77);
  // It still decodes good pictures afterwards.
  const std::vector<uint8_t> good = Jpeg(320, 240);
  // Uses the same converter on purpose, so an error left behind in the decoder would show here.
  EXPECT_TRUE(jpeg.Convert(good.data(), good.size(), out.data()));
}

TEST(CameraConvertTest, ImpossibleSetupsAreRefused) {
  CameraConverter conv;
  // Zero sizes are refused on the source side here and on the output side in the next check.
  EXPECT_FALSE(conv.Setup(Source::kYuyv, 0, 240, 0, 176, 144));
  EXPECT_FALSE(conv.Setup(Source::kYuyv, 320, 240, 0, 176, 0));
  EXPECT_FALSE(conv.Setup(Source::kYuyv, 320, 240, 639, 176, 144));  // lines shorter than pixels
  // One byte short of the 320 * 3 = 960 that a line of pixels takes.
  EXPECT_FALSE(conv.Setup(Source::kRgb24, 320, 240, 959, 176, 144));
}

}  // namespace
