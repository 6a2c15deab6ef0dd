// A loopback stand-in for the chat-room server, for tests and for trying the
// room protocol by hand. It speaks the room header and its reliability rules:
// it learns a client from its hello (an acknowledgement of sequence 0), echoes
// the client's session, version, room and user in everything it sends,
// acknowledges every numbered client packet (a keep-alive with a keep-alive
// reply), drops repeated client packets, and sends numbered notices one at a
// time, resending each until the client acknowledges it.
//
// Headers are built and read with the room packet classes of Roomlink.
//
// Switches make the double's own datagrams unreliable: a share dropped, a
// share sent twice, all delayed. Its randomness is seeded, so a run repeats.
// Its timing follows the wall clock, never the process's test clock.
//
// Several clients may share the double, one per user id, each with its own
// sequence numbers and notice queue: a gift (769) is announced (1792) to every
// client of the sender's room, with the balances the double keeps per user in
// the sender's and the receiver's copies. Calls without a user (SendNotice,
// SendRaw, Client) are about the client heard from last.
//
// A hosted room (HostRoom) is run by the double itself: a client of that room
// becomes a member when its log-on is accepted and stops being one when it
// logs out. Members are named by the second text of their log-on (their
// number when it is empty, or when the room is locked and that text is the
// password); the visitor list names every member; the others hear of a member
// coming (1024) and going (1025); chat text reaches the other members, or the
// addressee alone when it is private; the microphone slots are given in
// turn, with a queue for taken ones (a member of a ten-person room asks as one
// of a room of type 2 does; letting go is heard in a room of type 2 only).
//
// One thread of its own; every public call is thread-safe.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "platform/net/Net.h"

namespace roomserver {

typedef std::vector<uint8_t> Bytes;

struct Switches {
  int dropPercent = 0;       // of the double's datagrams, not sent at all
  int duplicatePercent = 0;  // of the double's datagrams, sent twice
  unsigned delayMs = 0;      // every datagram of the double leaves this late
  unsigned seed = 1;
  bool answerKeepAlive = true;
  bool acknowledge = true;   // acknowledge numbered client packets
  unsigned noticeResendMs = 100;
};

// How the double answers a log-on (command 256): not at all (so the client
// times out), or with the reply layout of a room of type 1 or 2.
struct LogonReply {
  int roomType = 0;  // 0: no answer
  uint16_t result = 1;
  // Not empty: the room is locked; a log-on that does not carry exactly this
  // room password is refused with code 12 (whatever `roomType` says), and the
  // first one that does gets the reply above.
  std::string roomPassword;
  std::string ownName = "self";
  uint16_t ownValues[3] = {1, 2, 3};
  uint64_t money = 1000;
  uint64_t received = 2000;
  uint8_t ownByte1 = 4;
  uint8_t ownByte2 = 5;  // type 2 only
  std::string roomName = "room";
  std::string description = "about";
  std::string advertisement = "adv";
  uint8_t isPublic = 1;
  uint8_t authorisation = 0;
  uint16_t maxConfUsers = 8;
  uint16_t maxMics = 2;
  uint16_t roomSize = 100;
  uint8_t roomByte = 6;
  uint8_t autoMic = 0;        // type 2 only
  uint16_t mediaPort = 0;     // type 2 only
  std::vector<std::pair<uint32_t, uint8_t>> mediaServers;  // type 2: address (host order), byte
};

// What the double knows of the room beyond the log-on: its members (sent as
// the visitor list, cut into parts), the result it answers requests with, and
// whether it sends chat text back to the room.
struct RoomScript {
  std::vector<Bytes> members;  // each one member as on the wire (MemberBytes)
  int visitorParts = 1;
  uint16_t replyResult = 0;    // 0: requests get no reply
  bool echoChat = false;
};

// A numbered client packet, kept once however often it arrived.
struct ClientCommand {
  uint16_t command = 0;
  uint16_t sequence = 0;
  Bytes body;
};

// What the double knows of its client, from the client's latest datagram.
struct ClientInfo {
  sockaddr_in address{};
  uint16_t version = 0;
  uint32_t roomId = 0;
  uint32_t userId = 0;
  uint32_t session = 0;
};

class RoomServerDouble {
 public:
  RoomServerDouble();
  ~RoomServerDouble();
  RoomServerDouble(const RoomServerDouble&) = delete;
  RoomServerDouble& operator=(const RoomServerDouble&) = delete;

  // Listens on ip:port (port 0: an ephemeral one). False when it cannot bind.
  bool Start(uint16_t port = 0, const char* ip = "127.0.0.1");
  void Stop();
  uint16_t Port() const { return m_port; }
  // Time of the latest datagram received (or of Start).
  std::chrono::steady_clock::time_point LastActivity();

  void SetSwitches(const Switches& switches);
  void SetLogonReply(const LogonReply& reply);
  void SetRoomScript(const RoomScript& script);
  // One member as the room protocol carries it.
  static Bytes MemberBytes(uint32_t user, const std::string& nick, uint16_t flags = 0);
  // The body the double answers a log-on with, for the configured room type.
  static Bytes LogonReplyBody(const LogonReply& reply);
  // The room password a log-on body carries (its second text); empty when
  // the body is too short to hold one.
  static std::string LogonPassword(const Bytes& body);
  // Numbered client packets of one command.
  std::vector<ClientCommand> CommandsOf(uint16_t command);

  // Every datagram received, as it came.
  std::vector<Bytes> Datagrams();
  // Numbered client packets, each once, in order of first arrival.
  std::vector<ClientCommand> Commands();
  bool HasClient();
  ClientInfo Client();

  // Sends bytes as they are to the client (no switches applied).
  void SendRaw(const Bytes& datagram);
  // One byte to the client: wakes its receive loop, which ignores it.
  void Poke();
  // Queues a numbered notice; notices go out one at a time, each resent until
  // acknowledged. Returns the notice's sequence.
  uint16_t SendNotice(uint16_t command, const Bytes& body);
  size_t PendingNotices();
  // Sequences of the notices the client has acknowledged, in order.
  std::vector<uint16_t> AcknowledgedNotices();
  // The money and gift money of a user, as gifts change them; a user never
  // set has none. A set balance is also what that user's log-on reply says.
  void SetBalance(uint32_t user, uint64_t money, uint64_t received);
  std::pair<uint64_t, uint64_t> Balance(uint32_t user);
  // The price the double charges for one gift; 0 for an id that is no gift.
  static uint64_t GiftPrice(uint32_t giftId);
  // The user ids of the clients heard from, in order of first contact.
  std::vector<uint32_t> Users();

  // Runs room `roomId` as a hosted room, of the log-on reply's room type.
  void HostRoom(uint32_t roomId);
  // Members of the hosted room in order of log-on.
  std::vector<uint32_t> RoomMembers();
  // The member on each microphone slot (slot number 1 first), 0 for free.
  std::vector<uint32_t> MicSlots();
  // Members waiting for a microphone, first in turn first.
  std::vector<uint32_t> MicQueue();
  // What a member holds a microphone for, in seconds.
  static constexpr uint16_t kMicSeconds = 60;

  // Chat text of this double's client also goes to `peer`'s client, as a
  // room server passes a line to the others in the room (null: to nobody).
  // The peer must outlive this double's use of it; relaying goes one way.
  void RelayChatTo(RoomServerDouble* peer);

 private:
  struct Outgoing {
    std::chrono::steady_clock::time_point due;
    Bytes bytes;
    sockaddr_in to{};
  };
  struct Notice {
    uint16_t sequence = 0;
    Bytes bytes;
    bool sent = false;
    std::chrono::steady_clock::time_point nextSend;
  };
  // One client, by its user id.
  struct Peer {
    ClientInfo info;
    std::vector<uint8_t> seen = std::vector<uint8_t>(65536, 0);  // per client sequence
    std::deque<Notice> notices;
    uint16_t nextNotice = 0;
  };
  struct Balances {
    uint64_t money = 0;
    uint64_t received = 0;
  };
  struct Member {
    uint32_t user = 0;
    std::string nick;
  };

  void Loop();
  void Handle(const uint8_t* data, int n, const sockaddr_in& from);
  Bytes Header(uint16_t command, uint16_t sequence, uint16_t ack) const;  // m_mutex held
  static Bytes HeaderFor(const ClientInfo& to, uint16_t command, uint16_t sequence, uint16_t ack);
  // To the client of the command being answered (the latest one).
  void QueueNotice(uint16_t command, const Bytes& body);                   // m_mutex held
  uint16_t QueueNoticeTo(Peer& peer, uint16_t command, const Bytes& body);  // m_mutex held
  void Answer(const ClientCommand& command);                               // m_mutex held
  // The hosted room's part of the answer; false leaves the command to Answer.
  bool AnswerMember(const ClientCommand& command);                         // m_mutex held
  void AnswerVisitors(const std::vector<Bytes>& members);                  // m_mutex held
  void RelayMemberChat(const ClientCommand& command);                      // m_mutex held
  void JoinMic(uint32_t user, uint8_t wanted);                             // m_mutex held
  // Frees what the member holds or waits for; false when he had neither.
  bool LeaveMic(uint32_t user);                                            // m_mutex held
  void LeaveRoom(uint32_t user);                                           // m_mutex held
  // To every member of the hosted room except `except` (0: to all).
  void QueueToMembers(uint16_t command, const Bytes& body, uint32_t except = 0);  // m_mutex held
  bool IsMember(uint32_t user) const;                                      // m_mutex held
  uint16_t ReplyResult() const;                                            // m_mutex held
  void AnswerGift(const ClientCommand& command);                           // m_mutex held
  // Applies the switches; to the latest client unless `to` is given.
  void Emit(const Bytes& datagram, const sockaddr_in* to = nullptr);  // m_mutex held
  void Flush();                      // due outgoing and notices
  void PassRelays();                 // chat lines for the peer; m_mutex not held

  plat::net::SOCKET m_socket = plat::net::INVALID_SOCKET;
  uint16_t m_port = 0;
  std::thread m_thread;
  bool m_running = false;

  std::mutex m_mutex;
  Switches m_switches;
  LogonReply m_logonReply;
  RoomScript m_script;
  std::mt19937 m_random{1};
  std::chrono::steady_clock::time_point m_lastActivity;
  std::vector<Bytes> m_datagrams;
  std::vector<ClientCommand> m_commands;
  std::map<uint32_t, Peer> m_peers;  // by user id
  std::vector<uint32_t> m_order;     // user ids in order of first contact
  bool m_hasClient = false;
  ClientInfo m_client;               // the client heard from last
  std::deque<Outgoing> m_outgoing;
  std::vector<uint16_t> m_acked;
  std::map<uint32_t, Balances> m_balances;
  RoomServerDouble* m_chatPeer = nullptr;
  std::vector<std::pair<uint16_t, Bytes>> m_relays;  // chat and broadcast notices waiting for the peer
  uint32_t m_hostedRoom = 0;         // 0: none
  std::vector<Member> m_members;     // of the hosted room, in order of log-on
  std::vector<uint32_t> m_micSlots;  // holder per slot, 0 free; sized at the first join
  std::deque<uint32_t> m_micQueue;
};

}  // namespace roomserver
