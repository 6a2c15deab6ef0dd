// A stand-in for the lobby's local desk server, for tests of a game's desk:
// listens on a loopback address, takes the game's connection, records every
// message the game sends (cut by the size of its header) and sends the
// game the notices a test injects; a test can close the connection as the
// lobby does when the game ends.
//
// One thread of its own does the socket work; every public call is
// thread-safe. The creator owns it; the destructor stops the thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace deskhost {

class DeskHost {
 public:
  DeskHost() = default;
  ~DeskHost();
  DeskHost(const DeskHost&) = delete;
  DeskHost& operator=(const DeskHost&) = delete;

  // Listens on ip (in 127.0.0.0/8) at a port the system picks.
  bool Listen(const char* ip = "127.0.0.1");
  void Stop();
  uint16_t Port() const { return m_port; }

  bool Connected();
  // Connections taken so far.
  int Accepted();
  // The whole messages received, in order, headers included.
  std::vector<std::string> Messages();
  // Sends a whole message to the game (kept until it has connected).
  void Inject(const std::string& message);
  // Closes the game's connection after what is queued has been sent.
  void CloseConnection();
  // Before Listen: called on the host's thread with each whole message from
  // the game as it is recorded (the host's lock not held); it may call
  // Inject and CloseConnection but not Stop.
  void SetMessageObserver(std::function<void(const std::string&)> observer) { m_observer = std::move(observer); }

 private:
  void Loop();
  void Wake();

  std::mutex m_mutex;
  std::thread m_thread;
  bool m_running = false;
  int m_listener = -1;
  int m_conn = -1;
  int m_wake[2] = {-1, -1};
  uint16_t m_port = 0;
  int m_accepted = 0;
  bool m_closeWanted = false;
  std::string m_in;
  std::string m_out;
  std::vector<std::string> m_messages;
  std::function<void(const std::string&)> m_observer;
};

}  // namespace deskhost
