/*
 * Checks the iLBC codec through its generic codec interface: the two formats, encoding and
 * decoding, the media type record and the factory's description. Each test takes codecs from the
 * factory, selects a format where needed, and must initialise the encoder or decoder before it
 * produces output. All codecs share one format table, built when a codec is created and freed by
 * FreeILBCFormatTable, while each codec keeps its own copy of the selected format. Several tests
 * therefore free the table at awkward moments or create codecs from many threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "avengine/devices/CodecILBC.h"

namespace mevo {
namespace {

// Codecs are given back through Release(), so the smart pointer must not use plain delete.
struct CodecDeleter {
  void operator()(ICodecBase* c) const { c->Release(); }
};
using Codec = std::unique_ptr<ICodecBase, CodecDeleter>;

Codec NewCodec() { return Codec(CCodecILBCFactory::Instance().CreateInstance(0)); }

class CodecILBCTest : public ::testing::Test {
 protected:
  // The table is shared by the whole process; freeing it here makes the next test start by
  // building it. The test's own codecs are gone by then.
  void TearDown() override { FreeILBCFormatTable(); }
};

TEST_F(CodecILBCTest, FormatsAndSizes) {
  Codec c = NewCodec();
  ASSERT_TRUE(c);
  EXPECT_STREQ(c->GetName(), "CCodecILBC");
  EXPECT_STREQ(c->GetTag(), "ILBC");
  EXPECT_EQ(c->GetMediaKind(), 2);
  EXPECT_EQ(c->GetCodecId(), 1);
  EXPECT_EQ(c->GetCodecVariant(), 1);
  EXPECT_EQ(c->GetFormatCount(), 2);
  // A new codec runs 20 ms frames.
  EXPECT_EQ(c->GetEncodedFrameSize(), 38);
  // 20 ms at 8000 samples a second is 160 samples, or 320 bytes at 16 bits; 30 ms gives 480.
  EXPECT_EQ(c->GetRawFrameSize(), 320);
  EXPECT_EQ(c->SelectFormat(0), 0);
  EXPECT_EQ(c->GetEncodedFrameSize(), 50);
  EXPECT_EQ(c->GetRawFrameSize(), 480);
  // An index past the last format returns 1 and leaves the 30 ms format selected.
  EXPECT_EQ(c->SelectFormat(2), 1);
  EXPECT_EQ(c->GetEncodedFrameSize(), 50);
  EXPECT_EQ(c->GetRawFrameSize(), 480);
  EXPECT_EQ(c->GetFormatAt(2), nullptr);

  struct Row {
    uint32_t index, in, out, ms;
  };
  for (const Row& r : {Row{0, 480, 50, 30}, Row{1, 320, 38, 20}}) {
    const CodecFormat* f = c->GetFormatAt(r.index);
    ASSERT_NE(f, nullptr);
    for (const CodecFormatSide* side : {&f->encode, &f->decode}) {
      EXPECT_EQ(side->channels, 1);
      EXPECT_EQ(side->samplesPerSec, 8000u);
      EXPECT_EQ(side->bitsPerSample, 16);
      EXPECT_EQ(side->milliseconds, r.ms);
    }
    EXPECT_EQ(f->encode.inBytes, r.in);
    EXPECT_EQ(f->encode.outBytes, r.out);
    // Decoding mirrors encoding: coded bytes go in and PCM bytes come out.
    EXPECT_EQ(f->decode.inBytes, r.out);
    EXPECT_EQ(f->decode.outBytes, r.in);
    EXPECT_EQ(f->flag, 0);
  }
}

TEST_F(CodecILBCTest, CodecsShareOneTableRebuiltAfterTeardown) {
  Codec a = NewCodec(), b = NewCodec();
  // Equal addresses, not just equal contents: both codecs look into the same table.
  EXPECT_EQ(a->GetFormatAt(0), b->GetFormatAt(0));
  EXPECT_EQ(a->GetCurrentFormat()->encode.outBytes, b->GetFormatAt(1)->encode.outBytes);
  a.reset();
  b.reset();
  FreeILBCFormatTable();
  Codec c = NewCodec();
  EXPECT_EQ(c->GetFormatCount(), 2);
  EXPECT_EQ(c->GetEncodedFrameSize(), 38);
  // Without a table (the teardown ran under a live codec) the count is -1.
  FreeILBCFormatTable();
  EXPECT_EQ(c->GetFormatCount(), -1);
  EXPECT_EQ(c->GetFormatAt(0), nullptr);
  // Without the table no format can be selected, not even index 0, which is otherwise valid.
  EXPECT_EQ(c->SelectFormat(0), 1);
  c.reset();
  // Creating a codec builds the table again, even though it was last freed under a live one.
  Codec d = NewCodec();
  EXPECT_EQ(d->GetFormatCount(), 2);
  EXPECT_EQ(d->GetFormatAt(0)->encode.outBytes, 50u);
}

// The teardown frees the table whatever codec still runs: a codec keeps
// what it selected.
TEST_F(CodecILBCTest, ACodecKeepsItsFormatWhenTheTableIsFreedUnderIt) {
  for (uint32_t index : {0u, 1u}) {
    SCOPED_TRACE(index);
    Codec c = NewCodec();
    ASSERT_EQ(c->SelectFormat(index), 0);
    // A copy by value, so there is something to compare with after the table has gone.
    const CodecFormat selected = *c->GetCurrentFormat();
    const int encoded = c->GetEncodedFrameSize();
    const int raw = c->GetRawFrameSize();
    FreeILBCFormatTable();
    // Whatever comes next may take the freed descriptors' memory.
    std::vector<std::unique_ptr<CodecFormat>> others;
    for (int i = 0; i < 16; ++i) {
      others.push_back(std::make_unique<CodecFormat>());
      // If the codec still pointed into the freed table, this pattern could show through in its
      // current format and fail the memcmp below.
      std::memset(others.back().get(), 0xA5, sizeof(CodecFormat));
    }
    ASSERT_NE(c->GetCurrentFormat(), nullptr);
    EXPECT_EQ(std::memcmp(c->GetCurrentFormat(), &selected, sizeof selected), 0);
    EXPECT_EQ(c->GetEncodedFrameSize(), encoded);
    EXPECT_EQ(c->GetRawFrameSize(), raw);
    // The kept format must be enough to work with, not just to report: the encoder starts and
    // yields a frame of the expected size without the table.
    ASSERT_EQ(c->InitEncoder(), 0);
    std::vector<uint8_t> pcm(static_cast<size_t>(raw), 0), out(1024);
    int length = static_cast<int>(out.size()), key = 0;
    ASSERT_EQ(c->Encode(pcm.data(), raw, out.data(), &length, &key), 0);
    EXPECT_EQ(length, encoded);
  }
}

TEST_F(CodecILBCTest, ConstructedFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<const CodecFormat*> seen(8);
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      Codec c = NewCodec();
      // Each thread writes its own slot and the vector never grows, so no lock is needed; the
      // slots are read after the joins.
      seen[i] = c->GetFormatAt(0);
    });
  }
  for (auto& t : threads) t.join();
  for (const CodecFormat* f : seen) EXPECT_EQ(f, seen[0]);
  Codec c = NewCodec();
  // The table outlives the codecs that used it: every thread's codec has been released, yet a new
  // one sees the same address.
  EXPECT_EQ(c->GetFormatAt(0), seen[0]);
}

TEST_F(CodecILBCTest, MediaTypeIsThePcmWaveFormat) {
  Codec c = NewCodec();
  ASSERT_EQ(c->SelectFormat(0), 0);
  CodecMediaType* mt = nullptr;
  ASSERT_EQ(c->GetMediaType(&mt), 0);
  ASSERT_NE(mt, nullptr);
  EXPECT_EQ(mt->majorKind, 2);
  EXPECT_EQ(mt->formatKind, 3);
  EXPECT_EQ(mt->formatSize, 18u);
  const uint8_t want[18] = {0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x80,
                            0x3E, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00};
  ASSERT_NE(mt->format, nullptr);
  EXPECT_EQ(std::memcmp(mt->format, want, 18), 0);
  // Asked again: the same record and block.
  CodecMediaType* again = nullptr;
  ASSERT_EQ(c->GetMediaType(&again), 0);
  // The codec hands out a record it keeps, so the caller does not free it.
  EXPECT_EQ(again, mt);

  uint8_t other[18];
  std::memcpy(other, want, 18);
  // The record points at `other`, so each edit below changes what it describes. The bytes are
  // restored from `want` between checks, so that a mismatch comes from one field alone.
  CodecMediaType record{2, 3, 18, other};
  EXPECT_EQ(c->CompareMediaType(&record), 0);
  other[5] = 0x3E;  // 16 kHz
  EXPECT_EQ(c->CompareMediaType(&record), 1);
  std::memcpy(other, want, 18);
  other[2] = 2;  // stereo
  EXPECT_EQ(c->CompareMediaType(&record), 1);
  std::memcpy(other, want, 18);
  other[14] = 8;  // 8-bit
  EXPECT_EQ(c->CompareMediaType(&record), 1);
  // A record that claims 18 bytes but has no block is a mismatch, as is a null record; neither may
  // be dereferenced.
  CodecMediaType bare{2, 3, 18, nullptr};
  EXPECT_EQ(c->CompareMediaType(&bare), 1);
  EXPECT_EQ(c->CompareMediaType(nullptr), 1);
}

TEST_F(CodecILBCTest, SilenceRoundTripsInBothModes) {
  struct Mode {
    uint32_t index;
    int raw, coded;
  };
  for (const Mode& m : {Mode{0, 480, 50}, Mode{1, 320, 38}}) {
    Codec enc = NewCodec(), dec = NewCodec();
    ASSERT_EQ(enc->SelectFormat(m.index), 0);
    ASSERT_EQ(dec->SelectFormat(m.index), 0);
    ASSERT_EQ(enc->InitEncoder(), 0);
    ASSERT_EQ(dec->InitDecoder(), 0);
    // The output buffers are larger than needed and filled with 0xEE, so the byte just past the
    // decoded block shows whether the decoder wrote too far.
    std::vector<uint8_t> pcm(static_cast<size_t>(m.raw), 0), coded(1024, 0xEE), back(960, 0xEE);
    // Several frames in a row, because state carried from one frame to the next must not disturb
    // the silence.
    for (int frame = 0; frame < 3; ++frame) {
      int codedLength = -1, backLength = -1, key = 0;
      EXPECT_EQ(enc->Encode(pcm.data(), m.raw, coded.data(), &codedLength, &key), 0);
      EXPECT_EQ(codedLength, m.coded);
      EXPECT_EQ(dec->Decode(coded.data(), codedLength, back.data(), &backLength), 0);
      EXPECT_EQ(backLength, m.raw);
      for (int i = 0; i < m.raw; ++i) ASSERT_EQ(back[static_cast<size_t>(i)], 0) << i;
      EXPECT_EQ(back[static_cast<size_t>(m.raw)], 0xEE);
    }
  }
}

// A codec that was never initialised writes nothing and says so, rather than
// leaving a stale length for the caller to send or play.
TEST_F(CodecILBCTest, NotReadyCodesNothing) {
  Codec c = NewCodec();
  std::vector<uint8_t> in(480, 0), out(960, 0xEE);
  // 123 is a stale length that the call has to overwrite with 0, although its return value is 0,
  // the same as for success.
  int length = 123, key = 0;
  EXPECT_EQ(c->Encode(in.data(), 480, out.data(), &length, &key), 0);
  EXPECT_EQ(length, 0);
  length = 123;
  EXPECT_EQ(c->Decode(in.data(), 50, out.data(), &length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(out[0], 0xEE);
}

TEST_F(CodecILBCTest, DecodeClipsAndTruncatesTowardZero) {
  // Truncation shows at 12.9, which becomes 12 and not 13, and at -0.7, which becomes 0 and not
  // -1. Values beyond the 16-bit range stop at its ends instead of wrapping.
  const struct {
    float in;
    int16_t out;
  } cases[] = {{-40000.0f, -32768}, {40000.0f, 32767}, {-0.7f, 0},       {12.9f, 12},
               {32767.9f, 32767},  {-32768.0f, -32768}, {-12.9f, -12}, {0.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(FloatToSample(c.in), c.out) << c.in;
  for (const int16_t s : {-32768, -1, 0, 1, 32767}) EXPECT_EQ(SampleToFloat(s), static_cast<float>(s));
}

// What the receive buffer hands in (an all-zero frame for a lost one, a
// frame cut short, random bytes) decodes to a whole block, never read past.
TEST_F(CodecILBCTest, AnyInputDecodesToAWholeBlock) {
  // A fixed seed, so a failing round can be repeated.
  std::mt19937 rng(3);
  for (const uint32_t index : {0u, 1u}) {
    Codec c = NewCodec();
    ASSERT_EQ(c->SelectFormat(index), 0);
    ASSERT_EQ(c->InitDecoder(), 0);
    const int frameBytes = c->GetEncodedFrameSize();
    const int raw = c->GetRawFrameSize();
    std::vector<uint8_t> out(static_cast<size_t>(raw));
    int length = 0;
    std::vector<uint8_t> zero(static_cast<size_t>(frameBytes), 0);
    EXPECT_EQ(c->Decode(zero.data(), frameBytes, out.data(), &length), 0);
    EXPECT_EQ(length, raw);
    // An all-zero frame must come out as silence, since it takes the place of a lost one.
    for (const uint8_t b : out) EXPECT_EQ(b, 0);
    for (int round = 0; round < 10000; ++round) {
      // Every seventh round, starting with the first, is cut to between 0 and frameBytes - 1
      // bytes; the others are full length.
      const int size = round % 7 == 0 ? static_cast<int>(rng() % static_cast<unsigned>(frameBytes)) : frameBytes;
      // Sized to this frame plus one spare byte, so a memory checker can notice a decoder that
      // reads a shortened frame as if it were whole.
      auto frame = std::make_unique<uint8_t[]>(static_cast<size_t>(size) + 1);
      for (int i = 0; i < size; ++i) frame[static_cast<size_t>(i)] = static_cast<uint8_t>(rng());
      // Cleared each round, so the length left by the previous frame cannot satisfy the check.
      length = 0;
      ASSERT_EQ(c->Decode(frame.get(), size, out.data(), &length), 0);
      ASSERT_EQ(length, raw);
    }
  }
}

TEST_F(CodecILBCTest, FactoryDescribesItself) {
  CCodecILBCFactory& f = CCodecILBCFactory::Instance();
  EXPECT_STREQ(f.GetName(), "CCodecILBCFactory");
  EXPECT_STREQ(f.GetTag(), "ILBC");
  EXPECT_EQ(f.GetCodecId(), 1);
  // Filled in by the module's init function; its factory must be the same single instance that
  // Instance() returns.
  AVIOModule m;
  EXPECT_EQ(CodecILBCModuleInit(&m), 0);
  const uint8_t key[3] = {12, 3, 1};
  EXPECT_EQ(std::memcmp(m.key, key, 3), 0);
  EXPECT_EQ(m.revision, 1);
  EXPECT_EQ(m.factory, &f);
  EXPECT_EQ(m.name, "Codec ILBC");
  const uint8_t descriptor[4] = {2, 1, 1, 30};
  ASSERT_NE(m.extra, nullptr);
  EXPECT_EQ(std::memcmp(m.extra, descriptor, 4), 0);
}

}  // namespace
}  // namespace mevo
