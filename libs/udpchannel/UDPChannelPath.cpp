// The UDP side of the channel: the receive loop, the timer expiries, the NAT
// notices, the start of the direct and relay paths and the end of their
// handshakes.
#include "libs/udpchannel/ChannelCustom.h"
#include "libs/udpchannel/IMUdpSocket.h"
#include "libs/udpchannel/UDPChannel.h"

void CUDPChannel::SocketReceiveEntry() {
  char buffer[MAX_DATAGRAM];
  while (true) {
    sockaddr_in from{};
    const int len = m_socket->RecvFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from));
    if (len <= 0) {
      if (!m_socket->IsSocket()) break;  // closed by Destroy
      continue;
    }
    m_lastSource = from;
    OnDatagram(buffer, len);
  }
}

void CUDPChannel::OnDatagram(char*, int) {
  // The direct and relay paths read datagrams; without them each one is dropped.
}

void CUDPChannel::OnTimer(unsigned int) {}

void CUDPChannel::ConnectToRemote() {}

void CUDPChannel::HandleNATMessage(unsigned long, unsigned char, unsigned long, unsigned short,
                                   unsigned char) {}

void CUDPChannel::ConnectRelayServer(unsigned long, unsigned short) {}

int CUDPChannel::SendRelayDestroyCmd() { return 0; }

void CUDPChannel::OnPathEstablished() {
  m_lock.Lock(INFINITE);
  m_state = STATE_CONNECTED;
  m_lock.Unlock();
  if (m_custom != nullptr) m_custom->OnEstablished(m_destUin);
}
