// Starts a game host over a desk state as the lobby's desk server does: the
// bytes in an unnamed mapping of this process, the host started through the
// one hand-over function, so game hosts and game modules are tried without a
// lobby. The mapping stays open as long as the object lives.
// Lives on the creator's thread; the creator owns it.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace deskhost {

class HostStart {
 public:
  HostStart() = default;
  ~HostStart();
  HostStart(const HostStart&) = delete;
  HostStart& operator=(const HostStart&) = delete;

  // Starts `program` over `state`; `announcedSize` < 0 announces the state's
  // own size (a test announces another to see it refused).
  bool Start(const std::string& program, const std::string& state, const std::string& module, bool debug = false,
             int announcedSize = -1);
  // For the next Start: the host's working folder (empty: ours) and
  // "NAME=VALUE" entries added to its environment alone, so several hosts of
  // one test can each have their own.
  void SetFolder(const std::string& folder) { m_folder = folder; }
  void SetEnvironment(const std::vector<std::string>& environment) { m_environment = environment; }
  int Pid() const { return m_pid; }
  int Mapping() const;

 private:
  HANDLE m_mapping = nullptr;
  int m_pid = 0;
  std::string m_folder;
  std::vector<std::string> m_environment;
};

}  // namespace deskhost
