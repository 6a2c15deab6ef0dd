// A room's player list of 2,000 records in ten parts through the room
// connection's handler (assembly, the old players deleted, the new ones made
// and seated), next to a plain memcpy of the same bytes in the same run. The
// counter "ratio" is handler time / memcpy time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"

namespace {

// The parts are built once, then each iteration delivers them in order to the same room and copies
// their payloads into a plain buffer. From the second iteration on, the room already holds players
// when the list arrives. Only the handler's time is the iteration's time, and the player count is
// checked once, after the loop.
constexpr int kPlayers = 2000;
constexpr int kParts = 10;
constexpr int kDesks = 100;
constexpr int kChairs = 4;

class BenchRoom : public CHallRoomInfo {
 public:
  using CHallRoomInfo::CHallRoomInfo;
  // Passes the message's own first 16 bits as its length, which MakeParts has written there. The
  // 32-bit storage keeps the header cast aligned.
  void Deliver(std::vector<uint32_t>& m) {
    OnMessage(reinterpret_cast<msg_header*>(m.data()), reinterpret_cast<uint16_t*>(m.data())[0]);
  }
};

// The ten parts, each in aligned storage; every fifth player seated.
std::vector<std::vector<uint32_t>> MakeParts(std::vector<uint8_t>& records) {
  records.assign(static_cast<size_t>(kPlayers) * kUserInfoWireSize, 0);
  for (int i = 0; i < kPlayers; ++i) {
    uint8_t* r = records.data() + static_cast<size_t>(i) * kUserInfoWireSize;
    const uint32_t uin = 100000 + static_cast<uint32_t>(i);
    std::memcpy(r, &uin, 4);
    r[4] = r[16] = static_cast<uint8_t>('a' + i % 26);
    const uint16_t chair = i % 5 == 0 ? static_cast<uint16_t>((i / 5) % (kDesks * kChairs)) : 0x00FF;
    r[98] = static_cast<uint8_t>(chair);
    r[99] = static_cast<uint8_t>(chair >> 8);
    r[100] = 1;
  }
  std::vector<std::vector<uint32_t>> parts;
  // Each part carries 200 whole records. The player count must stay divisible by kParts, or
  // records would be split and trailing bytes lost.
  const size_t per = records.size() / kParts;
  for (int p = 0; p < kParts; ++p) {
    const size_t size = 8 + per;
    // Rounds up to whole 32-bit words: 10 bytes would take 3 words. The length written below stays
    // the unrounded one and has to fit in 16 bits.
    std::vector<uint32_t> m((size + 3) / 4, 0);
    auto* b = reinterpret_cast<uint8_t*>(m.data());
    b[0] = static_cast<uint8_t>(size), b[1] = static_cast<uint8_t>(size >> 8);
    b[2] = 0x03, b[3] = 0x31;
    // Bit 0 marks the first part, which also carries the byte count of the whole list from bit 2
    // up; bit 1 marks the last part. A list of 1,000 bytes would give 1 + 4000 = 4001 in the first
    // part, while middle parts hold 0.
    uint32_t flags = p == 0 ? 1u | static_cast<uint32_t>(records.size() << 2) : 0;
    if (p == kParts - 1) flags |= 2;
    std::memcpy(b + 4, &flags, 4);
    std::memcpy(b + 8, records.data() + static_cast<size_t>(p) * per, per);
    parts.push_back(std::move(m));
  }
  return parts;
}

void BM_PlayerListAgainstMemcpy(benchmark::State& state) {
  std::vector<uint8_t> records;
  auto parts = MakeParts(records);
  // Declared before the room, so it outlives the room that is given its address.
  RoomRecord record;
  record.deskCount = kDesks;
  record.chairsPerDesk = kChairs;
  BenchRoom room(1, &record);
  std::vector<uint8_t> plain(records.size());
  double handlerNs = 0, copyNs = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (auto& part : parts) room.Deliver(part);
    const auto t1 = Clock::now();
    const size_t per = records.size() / kParts;
    // Skips each part's 8-byte header and joins the payloads, so the copy moves exactly the bytes
    // of the record list.
    for (int p = 0; p < kParts; ++p)
      std::memcpy(plain.data() + static_cast<size_t>(p) * per, reinterpret_cast<uint8_t*>(parts[p].data()) + 8, per);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    handlerNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    copyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  // Guards against a fast time from a handler that rejected the parts: the room must end with all
  // 2,000 players, not a sum over the iterations.
  if (room.m_players.size() != static_cast<size_t>(kPlayers)) state.SkipWithError("the list was not taken");
  state.counters["handler_us_per_list"] = handlerNs / 1000.0 / static_cast<double>(state.iterations());
  state.counters["memcpy_us_per_list"] = copyNs / 1000.0 / static_cast<double>(state.iterations());
  state.counters["ratio"] = copyNs > 0 ? handlerNs / copyNs : 0;
  // Counts the records alone, without the part headers.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(records.size()));
}
BENCHMARK(BM_PlayerListAgainstMemcpy)->UseManualTime();

}  // namespace
