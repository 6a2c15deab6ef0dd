// Debian's coturn started as a STUN-only server on 127.0.0.1 for one test:
// a free UDP port, its own temporary folder for pid file, user database and
// log, and a wait until it answers a classic Binding Request. The destructor
// always stops it (SIGTERM, SIGKILL after 5 s) and removes the folder.
//
// Used from one test thread; the test owns it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace stunrelay {

class CoturnServer {
 public:
  static constexpr const char* kBinary = "/usr/bin/turnserver";

  CoturnServer() = default;
  ~CoturnServer();
  CoturnServer(const CoturnServer&) = delete;
  CoturnServer& operator=(const CoturnServer&) = delete;

  static bool Installed();
  // Starts it and waits until it answers; false with `error` set otherwise.
  bool Start(std::string* error);
  void Stop();

  uint16_t Port() const { return m_port; }
  pid_t Pid() const { return m_pid; }
  const std::string& Folder() const { return m_folder; }
  // The log so far, for a failing test's message.
  std::string Log() const;

 private:
  bool StartOnce(std::string* error);

  pid_t m_pid = -1;
  uint16_t m_port = 0;
  std::string m_folder;
};

// Sends one classic Binding Request to 127.0.0.1:port and waits up to
// `waitMs` for a Binding Response with the same transaction id.
bool AnswersBindingRequest(uint16_t port, int waitMs);

}  // namespace stunrelay
