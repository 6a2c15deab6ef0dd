// The session manager's table of open UDP sockets, each with the port that
// opened it, and the receive wait of the P2P worker over all of them.
//
// Ports open and close their sockets on whatever thread creates and destroys
// them (a session deleted from the host's thread closes its ports' sockets);
// Receive runs on the P2P worker. A lock covers the table's changes, the
// building of the watch list and the look-up after the wait, never the wait
// itself: a socket closed during a wait just ends it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "avengine/session/Packet.h"
#include "platform/net/Net.h"

namespace mevo {

class Port;

class P2PSocketTable {
 public:
  P2PSocketTable() = default;
  // Closes every socket.
  ~P2PSocketTable();
  P2PSocketTable(const P2PSocketTable&) = delete;
  P2PSocketTable& operator=(const P2PSocketTable&) = delete;

  // A UDP socket bound to `ipText` (dotted; null: "0.0.0.0") and `port` (0:
  // the system chooses), entered for `owner`; −1 when it cannot be created or
  // bound, and then the table is unchanged.
  int Open(Port* owner, const char* ipText, uint16_t port);
  // Null: closes every socket. Otherwise the first socket (in ascending
  // order) of `owner`; its other sockets stay.
  void Close(Port* owner);
  // Closes one given socket of the table.
  void CloseSocket(int socket);

  // Waits until a socket is readable and receives one datagram into `packet`
  // (the smallest readable socket first; the others are served by the next
  // calls). `timeoutUs` microseconds at most; 0 waits without limit.
  // Returns the receive's result with `owner` set to the socket's port (−1
  // when the receive failed); 0 on time-out or when the waker was signalled;
  // −1 after about 1 ms when the table is empty. A socket with a pending
  // error has it cleared and stays (−1, `owner` set); a socket closed meanwhile
  // leaves the table (−1, `owner` null).
  int Receive(P2PInPacket& packet, Port*& owner, int32_t timeoutUs);

  // Signalled to end a wait at once (the queue's waker); may be null.
  void SetWaker(plat::net::Waker* waker) { m_waker = waker; }

  size_t Size() const;
  // The owner of `socket`, null when it is not in the table.
  Port* OwnerOf(int socket) const;
  // Whether `owner` still holds a socket of the table.
  bool HasOwner(const Port* owner) const;

 private:
  mutable std::mutex m_lock;
  std::map<int, Port*> m_sockets;
  plat::net::Waker* m_waker = nullptr;
};

}  // namespace mevo
