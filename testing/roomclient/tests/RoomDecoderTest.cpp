// What roomclient --decode writes: a member's relayed video chunks put
// together and decoded into a picture file, its audio packets decoded into a
// growing WAV file; another member's media kept apart.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "libs/avdevices/CodecMgr.h"
#include "platform/media/CameraPattern.h"
#include "platform/media/WavFile.h"
#include "testing/roomclient/RoomDecoder.h"

namespace {

// The pattern camera's bars, left to right.
const QRgb kBars[8] = {qRgb(255, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(0, 255, 0),
                       qRgb(255, 0, 255),   qRgb(255, 0, 0),   qRgb(0, 0, 255),   qRgb(0, 0, 0)};

// Low byte first: 500 is 0x01F4 and is stored as F4 01.
void Put16(char* p, unsigned v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}

// A room sender's codec manager, set as the room's: 320 x 240, wide-band
// stereo Speex at 16 kHz.
struct Sender {
  // `ok` tells of the audio coder only. A video coder that can't encode shows up as an empty
  // result of VideoChunks.
  Sender() {
    codec.SetAudioCodec("SPEEXSTEREO", nullptr);
    codec.SetVideoSize(2);
    ok = codec.InitCodecA(0) == 1;
    codec.InitCodecV();
  }
  // Frame `number` of the pattern as chunk datagrams of at most 800 bytes.
  std::vector<std::vector<char>> VideoChunks(unsigned number) {
    // The picture's size is taken from the codec's own bitmap header, so the pattern fills exactly
    // the buffer that the encoder is given.
    const BITMAPINFOHEADER& h = codec.GetBitmapInfo()->bmiHeader;
    std::vector<char> picture(static_cast<size_t>(codec.GetImageBytes()));
    plat::media::DrawTestPattern(reinterpret_cast<uint8_t*>(picture.data()), h.biWidth, h.biHeight, number);
    std::vector<char> coded(picture.size());
    int size = 0, key = 0;
    if (codec.EncodeVideoData(picture.data(), static_cast<int>(picture.size()), coded.data(), &size, &key) != 1)
      return {};
    std::vector<std::vector<char>> chunks;
    for (int at = 0; at < size; at += 800) {
      const int n = std::min(800, size - at);
      // A 14-byte head comes before the data: low byte of the frame number at 3, key flag at 5,
      // offset in the frame at 6, size of the whole frame at 8, size of this chunk at 12. A frame
      // of 2000 bytes becomes chunks at 0, 800 and 1600 with 800, 800 and 400 bytes.
      std::vector<char> d(14 + static_cast<size_t>(n));
      d[3] = static_cast<char>(number & 0xFF);
      d[5] = static_cast<char>(key ? 1 : 0);
      Put16(d.data() + 6, static_cast<unsigned>(at));
      const auto length = static_cast<uint32_t>(size);
      std::memcpy(d.data() + 8, &length, 4);
      Put16(d.data() + 12, static_cast<unsigned>(n));
      std::memcpy(d.data() + 14, coded.data() + at, static_cast<size_t>(n));
      chunks.push_back(std::move(d));
    }
    return chunks;
  }
  // One audio packet of a `hertz` tone, frame `index` of the tone.
  std::vector<char> AudioPacket(unsigned index, double hertz) {
    const int bytes = codec.GetAudioFrameBytes();
    std::vector<char> pcm(static_cast<size_t>(bytes));
    // One sample for each of the two channels, 2 bytes each, makes 4 bytes.
    const int frames = bytes / 4;
    for (int i = 0; i < frames; ++i) {
      // Time runs on from packet to packet, so the tone has no jump at the seams. With 320 sample
      // pairs in a packet, packet 1 starts at 320 / 16000 = 0.02 s.
      const double t = (index * frames + i) / 16000.0;
      const auto s = static_cast<int16_t>(std::lround(12000 * std::sin(2 * std::numbers::pi * hertz * t)));
      std::memcpy(pcm.data() + i * 4, &s, 2);
      std::memcpy(pcm.data() + i * 4 + 2, &s, 2);
    }
    std::vector<char> out(200);
    int len = 0;
    // The coded bytes go in behind room for the 6-byte head, which is filled in afterwards because
    // it holds their length: the mark at 0, the low byte of the index at 3, the length at 4.
    if (codec.EncodeAudioData(pcm.data(), bytes, out.data() + 6, &len) != 1) return {};
    Put16(out.data(), 0x3131);
    out[3] = static_cast<char>(index & 0xFF);
    Put16(out.data() + 4, static_cast<unsigned>(len));
    out.resize(6 + static_cast<size_t>(len));
    return out;
  }
  CCodecMgr codec;
  bool ok = false;
};

// The Goertzel filter: the strength of one frequency in n samples from `from` on, scaled so that a
// pure sine gives about its peak value. The caller keeps from + n within the vector. Rounding can
// push the sum slightly below zero, hence the max before the root.
double Amplitude(const std::vector<double>& s, size_t from, size_t n, int rate, double hertz) {
  const double k = 2 * std::cos(2 * std::numbers::pi * hertz / rate);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < from + n; ++i) {
    const double s0 = s[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / static_cast<double>(n);
}

class RoomDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // literal.
    char pattern[] = "/tmp/roomdecoder-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir;
  std::vector<std::string> lines;
};

TEST_F(RoomDecoderTest, VideoChunksBecomeTheMembersNewestPicture) {
  Sender sender;
  roomclient::RoomDecoder decoder(dir, [&](const std::string& line) { lines.push_back(line); });
  // Out of order within a frame; a frame is decoded once the next one starts.
  for (unsigned frame = 1; frame <= 4; ++frame) {
    auto chunks = sender.VideoChunks(frame);
    ASSERT_FALSE(chunks.empty());
    // Only frames of three or more chunks are shuffled, and their first chunk stays first.
    if (chunks.size() > 2) std::swap(chunks[1], chunks[2]);
    for (const auto& c : chunks) decoder.OnVideo(10001, c.data(), static_cast<UINT>(c.size()));
  }
  // Nonsense is dropped without a picture.
  const char junk[5] = {1, 2, 3, 4, 5};
  decoder.OnVideo(10003, junk, sizeof junk);
  // The start of the next frame completes frames 1 to 3. Nothing follows the fourth, so three
  // lines are the least to expect.
  ASSERT_GE(lines.size(), 3u);
  for (const std::string& line : lines) EXPECT_EQ(line, "decoded video userId=10001 320x240");
  EXPECT_FALSE(std::filesystem::exists(dir + "/video-10003.bmp"));
  const QImage picture(QString::fromStdString(dir + "/video-10001.bmp"));
  ASSERT_FALSE(picture.isNull());
  ASSERT_EQ(picture.size(), QSize(320, 240));
  for (int bar = 0; bar < 8; ++bar) {
    // The middle of a bar: each is 40 pixels wide, so bar 0 is read at x = 20 and bar 7 at x =
    // 300, away from the edges that the coder blurs.
    const QRgb p = picture.pixel((2 * bar + 1) * 320 / 16, 120);
    // Lossy coding shifts the colours a little. The three channel differences may add up to 96,
    // far less than the 255 by which neighbouring bars differ at the least.
    EXPECT_LE(std::abs(qRed(p) - qRed(kBars[bar])) + std::abs(qGreen(p) - qGreen(kBars[bar])) +
                  std::abs(qBlue(p) - qBlue(kBars[bar])),
              96)
        << "bar " << bar;
  }
}

TEST_F(RoomDecoderTest, AudioPacketsGrowTheMembersWavFile) {
  Sender sender;
  ASSERT_TRUE(sender.ok);
  roomclient::RoomDecoder decoder(dir, [&](const std::string& line) { lines.push_back(line); });
  // The two members' packets alternate and carry the same index but different tones, so a decoder
  // or a file shared between them would show in the sizes or tones below.
  for (unsigned i = 0; i < 50; ++i) {
    const auto a = sender.AudioPacket(i, 1500);
    ASSERT_FALSE(a.empty());
    decoder.OnAudio(10001, a.data(), static_cast<UINT>(a.size()));
    const auto b = sender.AudioPacket(i, 440);
    decoder.OnAudio(10002, b.data(), static_cast<UINT>(b.size()));
  }
  // A head that claims more than the packet holds is dropped.
  auto bad = sender.AudioPacket(50, 1500);
  // The packet buffer is at most 200 bytes, so a claimed 500 can't be there. The exact data size
  // checked below shows that nothing was appended for it.
  Put16(bad.data() + 4, 500);
  decoder.OnAudio(10001, bad.data(), static_cast<UINT>(bad.size()));
  EXPECT_TRUE(lines.empty());
  for (auto [uin, strong, weak] : {std::tuple{10001, 1500.0, 440.0}, std::tuple{10002, 440.0, 1500.0}}) {
    std::vector<BYTE> bytes;
    plat::media::WavInfo info;
    const std::string path = dir + "/audio-" + std::to_string(uin) + ".wav";
    ASSERT_TRUE(plat::media::ReadWavFile(path, bytes, info)) << path;
    EXPECT_EQ(info.format.rate, 16000u);
    EXPECT_EQ(info.format.channels, 2u);
    EXPECT_EQ(info.format.bits, 16u);
    // One second: 50 frames of 20 ms.
    EXPECT_EQ(info.dataBytes, 64000u);
    // Four bytes hold one left and one right sample, so the 64000 bytes give 16000 left samples.
    std::vector<double> left(info.dataBytes / 4);
    for (size_t i = 0; i < left.size(); ++i) {
      int16_t s;
      std::memcpy(&s, bytes.data() + info.dataOffset + i * 4, 2);
      left[i] = s;
    }
    // After the coder settles.
    const double a = Amplitude(left, 3200, 8000, 16000, strong), b = Amplitude(left, 3200, 8000, 16000, weak);
    // The window skips the first 0.2 s and covers 0.5 s, in which both tones make whole cycles
    // (750 and 220), so neither leaks into the other's measurement.
    EXPECT_GE(a, 10 * b) << uin;
    EXPECT_GE(a, 1000) << uin;
  }
}

}  // namespace
