// Test equipment for the transfer engine: a recording Receiver that can pass
// packets on to another engine (losing or doubling some on the way), a
// recording observer, an engine whose timer passes a test can wait for and
// whose reads can be made to fail, and a scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Tick.h"
#include "plugins/filetransfer/IMFTP.h"
#include "testing/common/WaitFor.h"

namespace ftp_test {

using Bytes = std::vector<unsigned char>;

inline Bytes ToBytes(const char* data, unsigned length) {
  return Bytes(reinterpret_cast<const unsigned char*>(data), reinterpret_cast<const unsigned char*>(data) + length);
}

inline Bytes ToBytes(const FTPPacket& p) { return ToBytes(p.Bytes(), p.Length()); }

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A data block with these bytes.
inline Bytes Block(DWORD sequence, const Bytes& data) {
  auto p = FTPPacket::DataBlock(sequence);
  std::copy(data.begin(), data.end(), p->DataArea());
  p->AddData(static_cast<unsigned>(data.size()));
  return ToBytes(*p);
}

// What an engine hands to the layer below, in order; passed on to `peer`
// when one is set. With `lossy`, every fourth datagram is lost and every
// fifth goes twice (counted over what this wire carries).
class Wire : public Receiver {
 public:
  void Receive(const char* data, unsigned length) override {
    bool deliver = true;
    bool twice = false;
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_sent.push_back(ToBytes(data, length));
      ++m_count;
      if (lossy) {
        deliver = m_count % 4 != 0;
        twice = m_count % 5 == 0;
      }
    }
    if (peer && deliver) {
      peer->Receive(data, length);
      if (twice) peer->Receive(data, length);
    }
  }

  std::vector<Bytes> Sent() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_sent;
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_sent.size();
  }

  Receiver* peer = nullptr;
  bool lossy = false;

 private:
  std::mutex m_lock;
  std::vector<Bytes> m_sent;
  unsigned m_count = 0;
};

// The observer's calls as lines: "progress 1024 68", "abort 3", "complete".
class Watcher : public FTPObserver {
 public:
  void OnProgress(unsigned bytesDone, unsigned percent) override {
    Add("progress " + std::to_string(bytesDone) + " " + std::to_string(percent));
  }
  void OnAbort(WORD reason) override { Add("abort " + std::to_string(reason)); }
  void OnComplete() override { Add("complete"); }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_calls;
  }
  // The transfer has ended (completed or aborted).
  bool Ended() {
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& c : m_calls)
      if (c == "complete" || c.rfind("abort", 0) == 0) return true;
    return false;
  }
  std::string Last() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_calls.empty() ? std::string() : m_calls.back();
  }

 private:
  void Add(std::string s) {
    std::lock_guard<std::mutex> g(m_lock);
    m_calls.push_back(std::move(s));
  }
  std::mutex m_lock;
  std::vector<std::string> m_calls;
};

// An engine with a fine timer granularity whose timer passes a test can wait
// for, which records when its timers fired (test clock), and whose n-th read
// of the file can be made to fail.
class TestEngine : public IMFTP {
 public:
  // The highest id: called last in a pass, after every timer due in it.
  static constexpr UINT kPassMarker = 0xFFFFFFFFu;

  TestEngine(const std::string& path, int role, FTPObserver* observer, DWORD resume)
      : IMFTP(path, role, observer, resume, 2) {}

  void OnTimer(UINT id) override {
    if (id == kPassMarker) {
      Timer().KillTimer(kPassMarker);
      ++m_passes;
      return;
    }
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_fired.emplace_back(id, GetTickCount());
    }
    IMFTP::OnTimer(id);
  }

  // Arms the marker; after the clock moves, the next pass calls it.
  int Mark() {
    const int before = m_passes.load();
    Timer().SetTimer(kPassMarker, 0);
    return before;
  }
  bool PassedSince(int before) const { return m_passes.load() > before || GetState() == STATE_ENDED; }

  // Test-clock ticks at which timer `id` fired.
  std::vector<DWORD> Fired(UINT id) {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<DWORD> out;
    for (const auto& [i, t] : m_fired)
      if (i == id) out.push_back(t);
    return out;
  }

  int failRead = 0;  // 1-based number of the read that fails; 0: none

  // After HoldEnd, the read that meets the end of the file (the last,
  // short block) waits until ReleaseEnd.
  void HoldEnd() {
    std::lock_guard<std::mutex> g(m_gateLock);
    m_holdEnd = true;
  }
  void ReleaseEnd() {
    {
      std::lock_guard<std::mutex> g(m_gateLock);
      m_holdEnd = false;
    }
    m_gate.notify_all();
  }
  // The engine waits at the end of the file.
  bool AtHeldEnd() {
    std::lock_guard<std::mutex> g(m_gateLock);
    return m_atHeldEnd;
  }

 protected:
  long ReadFileData(char* buffer, unsigned size) override {
    if (++m_reads == failRead) return -1;
    const long n = IMFTP::ReadFileData(buffer, size);
    if (n >= 0 && static_cast<unsigned long>(n) < size) {
      std::unique_lock<std::mutex> g(m_gateLock);
      if (m_holdEnd) {
        m_atHeldEnd = true;
        m_gate.wait(g, [this] { return !m_holdEnd; });
        m_atHeldEnd = false;
      }
    }
    return n;
  }

 private:
  std::mutex m_gateLock;
  std::condition_variable m_gate;
  bool m_holdEnd = false;
  bool m_atHeldEnd = false;
  std::atomic<int> m_passes{0};
  int m_reads = 0;
  std::mutex m_lock;
  std::vector<std::pair<UINT, DWORD>> m_fired;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ferrovo-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    for (auto& e : engines) e->Stop();
    engines.clear();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::shared_ptr<TestEngine> Make(const std::string& path, int role, FTPObserver* observer, Wire* lower,
                                   DWORD resume = 0) {
    auto e = std::make_shared<TestEngine>(path, role, observer, resume);
    e->SetLowerReceiver(lower);
    engines.push_back(e);
    return e;
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }

  void WriteFile(const std::string& path, const Bytes& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  }
  static Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static Bytes Pattern(size_t n, unsigned seed = 7) {
    Bytes b(n);
    unsigned x = seed;
    for (auto& c : b) {
      x = x * 1103515245u + 12345u;
      c = static_cast<unsigned char>(x >> 16);
    }
    return b;
  }

  // Moves the test clock by `ms` and waits until every running engine's timer
  // has made a pass at the new time.
  void Step(DWORD ms) {
    std::vector<std::pair<TestEngine*, int>> marks;
    for (auto& e : engines)
      if (e->GetState() == IMFTP::STATE_RUNNING) marks.emplace_back(e.get(), e->Mark());
    plat::TestClock::Advance(ms);
    for (auto& [e, before] : marks)
      ASSERT_TRUE(testing_support::WaitFor([e = e, before = before] { return e->PassedSince(before); }, 5000))
          << "no timer pass";
  }

  static void Feed(IMFTP& engine, const Bytes& datagram) {
    engine.Receive(reinterpret_cast<const char*>(datagram.data()), static_cast<unsigned>(datagram.size()));
  }

  plat::ScopedTestClock clock{100000};
  std::string dir;
  // The sender's and the receiver's lower layers and observers.
  Wire senderWire, receiverWire;
  Watcher senderWatch, receiverWatch;
  std::vector<std::shared_ptr<TestEngine>> engines;
};

}  // namespace ftp_test
