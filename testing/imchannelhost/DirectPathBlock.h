// Blocks the direct path between two clients of the IM server double with
// its NAT-help port, so that every channel datagram crosses the relay: every
// PORT the clients announce to each other, and every address the NAT-help
// port reports, names a socket of the test that never answers. Owned by the
// test; the sockets close with it.
#pragma once

#include <unistd.h>

#include <regex>
#include <string>

#include "testing/imchannelhost/PeerMediaSupport.h"
#include "testing/imserver/ImServerNatHelp.h"

namespace peermedia {

class DirectPathBlock {
 public:
  DirectPathBlock() = default;
  ~DirectPathBlock() {
    if (m_block >= 0) ::close(m_block);
    if (m_blockNext >= 0) ::close(m_blockNext);
  }
  DirectPathBlock(const DirectPathBlock&) = delete;
  DirectPathBlock& operator=(const DirectPathBlock&) = delete;

  // False when no two neighbouring ports could be had.
  bool Block(imserver::ImServerWithNatHelp& server) {
    uint16_t port = 0;
    for (int attempt = 0; attempt < 50 && m_blockNext < 0; ++attempt) {
      if (m_block >= 0) ::close(m_block);
      m_block = BindLoopback(0, &port);
      m_blockNext = BindLoopback(static_cast<uint16_t>(port + 1), nullptr);  // punching tries port + 1 too
    }
    if (m_blockNext < 0) return false;
    const std::string replacement = "<PORT>" + std::to_string(port) + "</PORT>";
    server.Im().SetMessageRewrite([replacement](const std::string& text) {
      return std::regex_replace(text, std::regex("<PORT>[0-9]+</PORT>"), replacement);
    });
    server.NatHelp().SetReportedAddress(0x7F000001, port);
    return true;
  }

 private:
  int m_block = -1;
  int m_blockNext = -1;
};

}  // namespace peermedia
