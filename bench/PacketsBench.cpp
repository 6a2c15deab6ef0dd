// Body-cipher throughput: 1 MiB as 2048 packets of 512-byte bodies, ours
// (UdpOutPacket::encrypt) next to the system's single-DES ECB over the same
// bytes. The combined run reports ours / theirs as the counter "ratio".
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "client/core/Cipher.h"
#include "client/core/Packet.h"

namespace {

constexpr UINT kBody = 512;
constexpr UINT kPackets = (1u << 20) / kBody;
const BYTE kKey[8] = {'e', '1', '0', 'a', 'd', 'c', '3', '9'};

struct Workload {
  Workload() {
    desInit();
    desSetKey(schedule, kKey);
    DES_cblock k;
    std::memcpy(k, kKey, 8);
    DES_set_key_unchecked(&k, &standard);
    packets.resize(kPackets);
    bodies.resize(kPackets * kBody);
    for (UINT i = 0; i < kPackets; ++i) {
      packets[i] = std::make_unique<UdpOutPacket>();
      BYTE header[UDP_HEADER_SIZE] = {0, 1};
      header[UDP_HEADER_CHECK_OFFSET] = 1;
      packets[i]->writeData(header, sizeof header);
      for (UINT j = 0; j < kBody; ++j) {
        const BYTE b = static_cast<BYTE>(i * 31 + j * 7);
        packets[i]->writeByte(b);
        bodies[i * kBody + j] = b;
      }
    }
  }

  // Re-enciphering an enciphered body costs the same, so the packets are
  // reused from one pass to the next.
  void ours() {
    for (auto& p : packets) benchmark::DoNotOptimize(p->encrypt(schedule));
  }
  void theirs() {
    for (UINT i = 0; i < kPackets * kBody; i += 8) {
      DES_cblock* block = reinterpret_cast<DES_cblock*>(&bodies[i]);
      DES_ecb_encrypt(block, block, &standard, DES_ENCRYPT);
    }
    benchmark::DoNotOptimize(bodies.data());
  }

  DesKeySchedule schedule;
  DES_key_schedule standard;
  std::vector<std::unique_ptr<UdpOutPacket>> packets;
  std::vector<BYTE> bodies;
};

Workload& workload() {
  static Workload w;
  return w;
}

void BM_BodyCipher(benchmark::State& state) {
  Workload& w = workload();
  for (auto _ : state) w.ours();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPackets * kBody);
}
BENCHMARK(BM_BodyCipher)->Unit(benchmark::kMicrosecond);

void BM_StandardDesEcb(benchmark::State& state) {
  Workload& w = workload();
  for (auto _ : state) w.theirs();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPackets * kBody);
}
BENCHMARK(BM_StandardDesEcb)->Unit(benchmark::kMicrosecond);

// Both over the same bytes in alternation, so machine noise hits both alike;
// ratio = ours' speed / the standard's speed (1 = as fast, above = faster).
void BM_BodyCipherRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Workload& w = workload();
  Clock::duration oursTime{}, theirTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    w.ours();
    const auto t1 = Clock::now();
    w.theirs();
    const auto t2 = Clock::now();
    oursTime += t1 - t0;
    theirTime += t2 - t1;
  }
  const double ours = std::chrono::duration<double>(oursTime).count();
  const double theirs = std::chrono::duration<double>(theirTime).count();
  const double mib = static_cast<double>(state.iterations());
  state.counters["ours_MiBps"] = mib / ours;
  state.counters["standard_MiBps"] = mib / theirs;
  state.counters["ratio"] = theirs / ours;
}
BENCHMARK(BM_BodyCipherRatio)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
