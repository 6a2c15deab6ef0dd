// Reassembly of chunked video frames, per 800-byte chunk, next to a plain
// memcpy of the same bytes into the same kind of buffer in the same run. The
// counter "ratio" is reassembly time / memcpy time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "libs/avdevices/RoomFrameAssembly.h"

namespace {

// All datagrams are built before timing starts. Each iteration then feeds them in order to one
// assembler and copies their payloads into a plain buffer, timing the two passes back to back. The
// assembler and its sink live through all iterations, so the same frames are replayed to them, and
// only the assembler's pass counts as the iteration's time.
constexpr unsigned kFrameBytes = 16000;  // a typical key frame of the room
constexpr unsigned kChunk = 800;
// 16000 / 800 = 20 with no remainder; the division would drop a shorter last chunk.
constexpr unsigned kChunks = kFrameBytes / kChunk;
// The frame number goes into one header byte, so 256 frames use exactly the values 0 to 255.
constexpr unsigned kFrames = 256;

class CountingSink : public IRoomFrameSink {
 public:
  // Only adds up the length and keeps the pointer alive for the optimiser, so that the sink adds
  // next to no work to the assembler's time.
  void OnAssembledFrame(uint8_t, uint32_t, const char* data, uint32_t length) override {
    benchmark::DoNotOptimize(data);
    bytes += length;
  }
  uint64_t bytes = 0;
};

// Datagrams of 256 consecutive key frames.
std::vector<std::vector<char>> MakeDatagrams() {
  std::vector<std::vector<char>> out;
  for (unsigned f = 0; f < kFrames; ++f) {
    for (unsigned c = 0; c < kChunks; ++c) {
      // A 14-byte header followed by the payload, whose fill value changes from chunk to chunk.
      std::vector<char> d(14 + kChunk, static_cast<char>(f + c));
      const unsigned offset = c * kChunk;
      d[0] = d[1] = d[2] = d[4] = 0;
      d[3] = static_cast<char>(f);
      d[5] = 1;
      // Low byte first: the last chunk, 19, starts at 15200 = 0x3B60, stored as 60 3B. The frame
      // size 16000 = 0x3E80 below becomes 80 3E.
      d[6] = static_cast<char>(offset & 0xFF);
      d[7] = static_cast<char>(offset >> 8);
      d[8] = static_cast<char>(kFrameBytes & 0xFF);
      d[9] = static_cast<char>((kFrameBytes >> 8) & 0xFF);
      d[10] = d[11] = 0;
      d[12] = static_cast<char>(kChunk & 0xFF);
      d[13] = static_cast<char>(kChunk >> 8);
      out.push_back(std::move(d));
    }
  }
  return out;
}

void BM_ReassemblyPerChunkAgainstMemcpy(benchmark::State& state) {
  const auto datagrams = MakeDatagrams();
  CRoomFrameAssembler assembler;
  CountingSink sink;
  std::vector<char> plain(CRoomFrameAssembler::kBufferBytes);
  double assembleNs = 0, copyNs = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const auto& d : datagrams) assembler.AddDatagram(d.data(), d.size(), sink);
    const auto t1 = Clock::now();
    // Puts each payload at its place within a frame: datagram 21 is chunk 1 of the second frame
    // and lands at offset 800. Every frame overwrites the one before.
    for (size_t i = 0; i < datagrams.size(); ++i)
      std::memcpy(plain.data() + (i % kChunks) * kChunk, datagrams[i].data() + 14, kChunk);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    assembleNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    copyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double chunks = static_cast<double>(state.iterations()) * static_cast<double>(datagrams.size());
  state.counters["ns_per_chunk"] = assembleNs / chunks;
  state.counters["memcpy_ns_per_chunk"] = copyNs / chunks;
  state.counters["ratio"] = copyNs > 0 ? assembleNs / copyNs : 0;
  // Counts payload bytes only, without the headers.
  state.SetBytesProcessed(static_cast<int64_t>(chunks * kChunk));
  benchmark::DoNotOptimize(sink.bytes);
}
BENCHMARK(BM_ReassemblyPerChunkAgainstMemcpy)->UseManualTime();

}  // namespace
