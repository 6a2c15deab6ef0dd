#include "testing/imserver/ImServerNatHelp.h"

namespace imserver {

ImServerWithNatHelp::~ImServerWithNatHelp() { Stop(); }

bool ImServerWithNatHelp::Start(uint16_t port, const char* ip) {
  // The sink runs on the NAT double's thread; it only queues a packet with
  // the IM double, which never calls back into the NAT double, so the two
  // locks are always taken in this one order.
  m_nat.SetSink([this](uint32_t to, const nathelp::Bytes& body) {
    if (m_im.SendNoticeTo(to, nathelp::kPeerAddressNotice, body) != 0) {
      std::lock_guard<std::mutex> g(m_lock);
      ++m_routed;
    }
  });
  if (!m_nat.Start(0, ip)) return false;
  m_im.SetNatHelpPort(m_nat.Port());
  if (!m_im.Start(port, ip)) {
    m_nat.Stop();
    return false;
  }
  return true;
}

void ImServerWithNatHelp::Stop() {
  // The NAT double first: its sink reaches into the IM double.
  m_nat.Stop();
  m_im.Stop();
}

size_t ImServerWithNatHelp::NoticesRouted() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_routed;
}

}  // namespace imserver
