// The part the game server doubles share: a TCP listener on a loopback
// address, its connections, and the game message frame {u16 size, u16 id}
// cut out of each connection's stream. Every message received is recorded
// with its connection and the connection's user; then, in this order, an id
// left unanswered gets nothing, a scripted reply is sent back instead of the
// double's own answer, a relay row passes the message on to others, and
// anything else goes to the double's own handler (OnFrame).
//
// A connection learns its user (uin) from the first message that names one
// (the login requests carry it at offset 4), and forgets it again when the
// double refuses that login; pushes and relays address connections by it.
//
// One thread of its own reads, handles and writes; handlers run on it with the
// mutex held. Every public call is thread-safe. A derived double calls Stop()
// in its own destructor, before its members go.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Net.h"
#include "testing/gameserver/GameFrame.h"

namespace gameserver {

// One message as it arrived.
struct Frame {
  int connection = 0;  // the double's number for the connection, from 1
  uint32_t uin = 0;    // the connection's user, 0 while unknown
  uint16_t id = 0;
  uint16_t size = 0;
  Bytes bytes;  // the whole message, header included
};

// Who a relayed message goes to.
enum class RelayTarget {
  UinAt4,             // the user named by the u32 at offset 4 of the request
  DeskWithSender,     // everybody at the sender's desk, seated or watching
  DeskWithoutSender,  // the same without the sender
  Room,               // everybody the double serves, the sender included
};

// What the relayed message carries of its sender.
enum class RelayStamp {
  None,
  UinOverwrite,    // the sender's uin replaces the u32 at offset 4
  UinInsert,       // the sender's uin is inserted at offset 4
  UinOverwriteZero,  // the sender's uin replaces the u32 at offset 4 and a zero u32 follows it
  ChairOverwrite,  // the sender's chair number (u32) replaces the u32 at 4
  ChairInsert,     // the sender's chair number (u32) is inserted at 4
  DeskChairInsert, // the sender's chair within his desk (u32) is inserted at 4
};

// A request passed on as a notice: its body (after the stamp) and `trailing`
// go out under `notice`.
struct RelayRow {
  uint16_t request = 0;
  uint16_t notice = 0;
  RelayTarget target = RelayTarget::UinAt4;
  RelayStamp stamp = RelayStamp::None;
  Bytes trailing;
  bool standUp = false;  // afterwards the sender leaves his chair, as on a stand-up request
};

class FrameServer {
 public:
  FrameServer();
  virtual ~FrameServer();
  FrameServer(const FrameServer&) = delete;
  FrameServer& operator=(const FrameServer&) = delete;

  // Listens on ip:port (port 0: an ephemeral one); the address must be in
  // 127.0.0.0/8. False when it is not or cannot be bound.
  bool Listen(const char* ip, uint16_t port);
  void Stop();
  uint16_t Port() const { return m_port; }
  // The listening address in host byte order.
  uint32_t Address() const { return m_address; }
  // Time of the latest connection or message (or of Listen).
  std::chrono::steady_clock::time_point LastActivity();

  std::vector<Frame> Frames();
  std::vector<Frame> FramesOf(uint16_t id);
  // Called on the double's thread for every message received, before it is
  // handled; it must not call back into the double.
  void SetFrameObserver(std::function<void(const Frame&)> observer);
  // Called on the server's thread as a connection closes, with its user (0
  // while unknown); it must not call back into this server.
  void SetGoneObserver(std::function<void(uint32_t uin)> observer);

  // A reply of `replyId` with `body` answers every `request` instead of the
  // double's own answer.
  void SetReply(uint16_t request, uint16_t replyId, const Bytes& body);
  void ClearReply(uint16_t request);
  // Messages of this id are recorded and get no answer at all.
  void SetUnanswered(uint16_t id, bool unanswered = true);
  // While set, the double does not listen: connecting is refused by the
  // system. Open connections stay. False when listening again fails.
  bool SetRefuse(bool refuse);
  void AddRelay(const RelayRow& row);

  // Sends a whole message to the connections of `uin`; returns how many.
  size_t Push(uint32_t uin, const Bytes& message);
  // To every connection whose user is known.
  size_t PushAll(const Bytes& message);
  // Closes the connections of `uin`; false when there was none.
  bool Close(uint32_t uin);
  // Users of the open connections, in order of connection.
  std::vector<uint32_t> Users();
  size_t OpenConnections();

 protected:
  struct Conn {
    int id = 0;
    plat::net::SOCKET socket = plat::net::INVALID_SOCKET;
    Bytes in;
    Bytes out;
    uint32_t uin = 0;
    bool closing = false;
  };

  // The hooks below run on the double's thread with m_mutex held.
  virtual void OnFrame(Conn& conn, const Frame& frame) = 0;
  // The connection is about to be closed (by either side).
  virtual void OnGone(Conn& /*conn*/) {}
  // The user a message names, for a connection that has none yet; 0: none.
  virtual uint32_t NamedUser(const Frame& /*frame*/) const { return 0; }
  // The connections at the sender's desk; none where there are no desks.
  virtual std::vector<Conn*> DeskOf(Conn& /*sender*/) { return {}; }
  // The connections that make up "the room" of a relay.
  virtual std::vector<Conn*> RoomOf(Conn& /*sender*/) { return Identified(); }
  virtual uint32_t ChairOf(Conn& /*conn*/) { return 0xFFFF; }
  virtual uint32_t DeskChairOf(Conn& /*conn*/) { return 0xFFFF; }
  virtual void StandUp(Conn& /*conn*/) {}

  // m_mutex held: queue a whole message; it leaves at the end of the round.
  void Send(Conn& conn, const Bytes& message);
  // m_mutex held: what is queued still leaves, then the connection closes.
  void CloseAfterSend(Conn& conn) { conn.closing = true; }
  std::vector<Conn*> Identified();        // m_mutex held
  std::vector<Conn*> ConnsOf(uint32_t uin);  // m_mutex held
  Conn* FindConn(int id);                    // m_mutex held; null when closed or closing
  void Wake() { m_waker.Signal(); }

  std::mutex m_mutex;

 private:
  void Loop();
  void UpdateListener();           // m_mutex held; closes or reopens it as asked
  void AcceptAll();                // m_mutex held
  void ReadFrom(Conn& conn);       // m_mutex held
  void Handle(Conn& conn, Bytes message);  // m_mutex held
  void Relay(Conn& conn, const Frame& frame, const RelayRow& row);  // m_mutex held
  void FlushAndReap();             // m_mutex held

  plat::net::SOCKET m_listener = plat::net::INVALID_SOCKET;
  bool m_wantRefuse = false;
  bool m_reopenFailed = false;
  std::condition_variable m_listenerChanged;
  uint16_t m_port = 0;
  uint32_t m_address = 0;
  std::thread m_thread;
  bool m_running = false;
  plat::net::Waker m_waker;

  std::chrono::steady_clock::time_point m_lastActivity;
  std::map<int, std::unique_ptr<Conn>> m_conns;  // by id, in order of connection
  int m_nextConn = 1;
  std::vector<Frame> m_frames;
  std::function<void(const Frame&)> m_observer;
  std::function<void(uint32_t)> m_goneObserver;
  std::map<uint16_t, std::pair<uint16_t, Bytes>> m_replies;
  std::set<uint16_t> m_unanswered;
  std::map<uint16_t, RelayRow> m_relays;
};

}  // namespace gameserver
