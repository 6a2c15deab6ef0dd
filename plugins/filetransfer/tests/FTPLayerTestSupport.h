// Test equipment for the windowed layer: a layer whose timer passes a test can
// wait for, and a one-way path between two layers with a thread of its own
// (as a socket would be) that can lose, double, hold back and reorder
// datagrams, seeded.
#pragma once

#include <condition_variable>
#include <deque>
#include <random>
#include <thread>

#include "plugins/filetransfer/FTPReceiver.h"
#include "plugins/filetransfer/tests/FTPTestSupport.h"

namespace ftp_test {

class TestLayer : public FTPReceiver {
 public:
  static constexpr UINT kPassMarker = 0xFFFFFFFFu;

  TestLayer(int role, FTPObserver* observer, DWORD resume) : FTPReceiver(role, observer, resume, 2) {}

  void OnTimer(UINT id) override {
    if (id == kPassMarker) {
      Timer().KillTimer(kPassMarker);
      ++m_passes;
      return;
    }
    if (id == TIMER_RESEND) ++resendPasses;
    FTPReceiver::OnTimer(id);
  }
  int Mark() {
    const int before = m_passes.load();
    Timer().SetTimer(kPassMarker, 0);
    return before;
  }
  bool PassedSince(int before) { return m_passes.load() > before || !TimerRunning(); }
  bool Running() { return TimerRunning(); }

  std::atomic<int> resendPasses{0};

 private:
  std::atomic<int> m_passes{0};
};

// What a path does with the datagrams it carries; fractions of 1.
struct Impairments {
  double drop = 0;
  double dup = 0;
  double hold = 0;  // delivered after the next few, or once the path is idle
  unsigned seed = 1;
};

// One direction between two layers: Receive queues, the path's thread hands
// each datagram to the far layer's OnPeerData. Records what went in.
class LossyPath : public Receiver {
 public:
  LossyPath() : m_thread([this] { Run(); }) {}
  ~LossyPath() override { Close(); }

  void Close() {
    {
      std::lock_guard<std::mutex> g(m_lock);
      if (m_stop) return;
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

  void SetTarget(FTPReceiver* target) { m_target = target; }
  void SetImpairments(const Impairments& i) {
    std::lock_guard<std::mutex> g(m_lock);
    m_impair = i;
    m_random.seed(i.seed);
  }
  // While held, nothing is delivered but `letThrough` datagrams; the end of
  // the hold lets the rest go in order.
  void Hold(bool on, int letThrough = 0) {
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_holdAll = on;
      m_letThrough = letThrough;
    }
    m_wake.notify_all();
  }

  void Receive(const char* data, unsigned length) override {
    {
      std::lock_guard<std::mutex> g(m_lock);
      Bytes b = ToBytes(data, length);
      m_log.push_back(b);
      std::uniform_real_distribution<double> draw(0.0, 1.0);
      const double d = draw(m_random), u = draw(m_random), h = draw(m_random);
      // Held ones wait for the next three datagrams.
      for (auto it = m_late.begin(); it != m_late.end();) {
        if (--it->first == 0) {
          m_queue.push_back(std::move(it->second));
          it = m_late.erase(it);
        } else {
          ++it;
        }
      }
      if (d < m_impair.drop) {
        ++dropped;
      } else if (h < m_impair.hold) {
        ++held;
        m_late.emplace_back(3, b);
      } else {
        m_queue.push_back(b);
        if (u < m_impair.dup) {
          ++doubled;
          m_queue.push_back(b);
        }
      }
    }
    m_wake.notify_all();
  }

  std::vector<Bytes> Log() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_log;
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_log.size();
  }
  // Nothing queued or on its way.
  bool Idle() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_queue.empty() && m_late.empty() && !m_busy;
  }

  std::atomic<int> dropped{0}, doubled{0}, held{0};

 private:
  void Run() {
    std::unique_lock<std::mutex> g(m_lock);
    while (!m_stop) {
      if ((m_holdAll && (m_letThrough == 0 || m_queue.empty())) || (m_queue.empty() && m_late.empty())) {
        m_wake.wait_for(g, std::chrono::milliseconds(5));
        continue;
      }
      if (m_queue.empty()) {
        // Idle: the held ones go now, late.
        for (auto& [n, b] : m_late) m_queue.push_back(std::move(b));
        m_late.clear();
      }
      if (m_holdAll) --m_letThrough;
      Bytes b = std::move(m_queue.front());
      m_queue.pop_front();
      m_busy = true;
      g.unlock();
      if (m_target) m_target->OnPeerData(reinterpret_cast<const char*>(b.data()), static_cast<unsigned>(b.size()));
      g.lock();
      m_busy = false;
    }
  }

  FTPReceiver* m_target = nullptr;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stop = false;
  bool m_holdAll = false;
  int m_letThrough = 0;
  bool m_busy = false;
  Impairments m_impair;
  std::mt19937 m_random{1};
  std::deque<Bytes> m_queue;
  std::deque<std::pair<int, Bytes>> m_late;
  std::vector<Bytes> m_log;
  std::thread m_thread;
};

}  // namespace ftp_test
