// Saving and then loading 10,000 messages of one peer through the record
// database, next to raw Berkeley DB puts and gets of the same bytes in one
// open handle. The counter "ratio" is database time / raw time.
#include <benchmark/benchmark.h>
#include <db.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "client/core/UserDB.h"
#include "platform/sys/Path.h"

namespace fs = std::filesystem;

namespace {

// Each iteration deletes both database files, times the message records and then the raw puts and
// gets, and reports only the record time as the iteration's time. The raw side's values are
// serialised once beforehand from the same generated messages. Both times are also summed for the
// counters, and a failed open, save, put or count aborts the program.
constexpr int kMessages = 10000;
constexpr DWORD kPeer = 4242;

// The result depends on i alone, so the timed saves and the values prepared for the raw run come
// from equal messages.
NuqMsg MessageNumber(int i) {
  NuqMsg m;
  m.type = 0;
  m.direction = MSG_DIR_RECEIVED;
  m.peer = kPeer;
  m.time = 1700000000 + i;
  m.text = "message number " + std::to_string(i) + " with some ordinary chat text in it";
  m.fontFace = "SimSun";
  m.fontSize = 10;
  return m;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double RunRecords() {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kMessages; ++i) {
    NuqMsg m = MessageNumber(i);
    if (!SaveMessageRecord(m)) abort();
  }
  RecordList<NuqMsg> back;
  // Checking the count keeps a partial load from passing as a fast one.
  if (!LoadPeerMessageRecords(kPeer, back, 0) || back.size() != kMessages) abort();
  return Seconds(start);
}

double RunRaw(const std::string& path, const std::vector<std::vector<BYTE>>& values) {
  auto start = std::chrono::steady_clock::now();
  DB* db = nullptr;
  db_create(&db, nullptr, 0);
  // Must come before open. It lets one key hold all 10,000 values; without it each put would
  // replace the one before.
  db->set_flags(db, DB_DUP);
  if (db->open(db, nullptr, path.c_str(), nullptr, DB_HASH, DB_CREATE, 0600) != 0) abort();
  // The peer number, low byte first: 4242 is 0x1092, giving 92 10 00 00. The upper bytes are fixed
  // at zero, so a peer above 65535 would need them filled too.
  BYTE key[4] = {BYTE(kPeer), BYTE(kPeer >> 8), 0, 0};
  DBT k, v;
  std::memset(&k, 0, sizeof k);
  k.data = key;
  k.size = 4;
  DBC* c = nullptr;
  db->cursor(db, nullptr, &c, 0);
  for (const auto& value : values) {
    std::memset(&v, 0, sizeof v);
    v.data = const_cast<BYTE*>(value.data());
    v.size = static_cast<u_int32_t>(value.size());
    // DB_KEYFIRST puts each value ahead of the key's earlier ones, so they read back newest first.
    // Only their number is checked.
    if (c->c_put(c, &k, &v, DB_KEYFIRST) != 0) abort();
  }
  // Clears the pointer and size left from the last put; the gets below fill v with memory owned by
  // the database.
  std::memset(&v, 0, sizeof v);
  size_t count = 0;
  int rc = c->c_get(c, &k, &v, DB_SET);
  while (rc == 0) {
    benchmark::DoNotOptimize(v.data);
    ++count;
    rc = c->c_get(c, &k, &v, DB_NEXT_DUP);
  }
  // The cursor has to be closed before its database. Both closes fall inside the measured time,
  // including the write-out of cached pages.
  c->c_close(c);
  db->close(db, 0);
  if (count != values.size()) abort();
  return Seconds(start);
}

void BM_MessagesSaveLoad(benchmark::State& state) {
  char tmpl[] = "/tmp/recordsbench-XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  fs::path root = tmpl;
  std::string folder = root.string() + "/";
  SetDataFolder(folder.c_str());
  std::vector<std::vector<BYTE>> values;
  for (int i = 0; i < kMessages; ++i) {
    NuqMsg m = MessageNumber(i);
    DBOutStream out;
    m.save(out);
    values.emplace_back(out.data(), out.data() + out.size());
  }
  double records = 0, raw = 0;
  for (auto _ : state) {
    // Leftover files would add to the next iteration's records and break the exact count checks.
    fs::remove(root / "msg.db");
    fs::remove(root / "raw.db");
    double r = RunRecords();
    double w = RunRaw((root / "raw.db").string(), values);
    state.SetIterationTime(r);
    records += r;
    raw += w;
  }
  state.counters["records_s"] = records / state.iterations();
  state.counters["raw_s"] = raw / state.iterations();
  state.counters["ratio"] = records / raw;
  SetDataFolder("");
  fs::remove_all(root);
}
BENCHMARK(BM_MessagesSaveLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
