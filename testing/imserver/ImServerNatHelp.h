// The IM server double with its NAT-help port: a NatHelpDouble beside the
// ImServerDouble, on the same loopback address. Log-in replies name the
// NAT-help port; the 0x0106 notices it answers NAT commands with travel to
// the addressed client (by uin) through that client's IM session, as
// numbered server packets resent until acknowledged. A notice for a user who
// is not logged in is dropped, as the real server would have nobody to send
// it to.
//
// Owned by the test; both doubles run threads of their own and every public
// call is thread-safe.
#pragma once

#include <cstdint>

#include "testing/imserver/ImServerDouble.h"
#include "testing/nathelp/NatHelpDouble.h"

namespace imserver {

class ImServerWithNatHelp {
 public:
  ImServerWithNatHelp() = default;
  ~ImServerWithNatHelp();
  ImServerWithNatHelp(const ImServerWithNatHelp&) = delete;
  ImServerWithNatHelp& operator=(const ImServerWithNatHelp&) = delete;

  // Both on ip (127.0.0.0/8 only): the IM port as given (0: ephemeral), the
  // NAT-help port ephemeral.
  bool Start(uint16_t port = 0, const char* ip = "127.0.0.1");
  void Stop();

  ImServerDouble& Im() { return m_im; }
  nathelp::NatHelpDouble& NatHelp() { return m_nat; }
  // Notices handed on to logged-in clients so far.
  size_t NoticesRouted();

 private:
  ImServerDouble m_im;
  nathelp::NatHelpDouble m_nat;
  std::mutex m_lock;
  size_t m_routed = 0;
};

}  // namespace imserver
