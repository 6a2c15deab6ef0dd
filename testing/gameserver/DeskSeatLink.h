// One desk seat of the room-server double: what a lobby is for one player
// between the room and his game. It has its own room connection to the
// double (a real room login with the key the store issued, then the
// sit-down), so the room meets him as it meets any player; it keeps the
// lobby's view of the room from that connection's messages; on his own
// sit-down it writes his desk state from that view and opens his desk host,
// where his game connects; from then on it does what the lobby's desk
// server and room connection do:
//  - room to game: another player's sit-down at his desk as the 128-byte
//    sit notice, a stand-up at his desk as the 9-byte one, system messages
//    and online rewards as they are, every message the lobby has no handler
//    for unchanged; the rest the lobby keeps to itself;
//  - game to room: every message unchanged, except the desk server's own
//    requests (end the game, leave the room, open the bank);
//  - his own stand-up (and, in a room without quick start, a seated player's
//    at his desk) closes his game's connection; echo probes are answered.
//
// Threads: Open, Close and the readers are called from the test's thread;
// the room connection is read on a thread of its own, the game's messages
// arrive on the desk host's thread. Every public call is thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/deskhost/DeskHost.h"
#include "testing/deskhost/HostStart.h"
#include "testing/gameserver/GameFrame.h"

namespace gameserver {

struct DeskSeat;
struct RoomConfig;

class DeskSeatLink {
 public:
  DeskSeatLink(const DeskSeat& seat, const RoomConfig& config);
  ~DeskSeatLink();
  DeskSeatLink(const DeskSeatLink&) = delete;
  DeskSeatLink& operator=(const DeskSeatLink&) = delete;

  // Logs in to the room at address:port (host order) with `key`, sits down,
  // says ready when he is listed ready, and starts his game. False when any
  // step fails or is refused; the link is then closed.
  bool Open(uint32_t address, uint16_t port, uint32_t key);
  // Closes his game's connection and his room connection; the game host is
  // left to end on its own.
  void Close();

  uint16_t DeskPort() const { return m_host.Port(); }
  int Pid() const { return m_start.Pid(); }
  bool Connected() { return m_host.Connected(); }
  // The host's exit code once it has ended.
  std::optional<int> Exit() const;
  // The desk state written on his sit-down ("" before).
  std::string State();

 private:
  struct Known {
    Bytes wire;  // the room's 105-byte record
    uint16_t chair = 0x00FF;
    bool seated = false;
    bool ready = false;
  };

  void Read();
  // On the reader thread, m_mutex held.
  void OnRoom(const Bytes& m);
  void OnSit(const Bytes& m);
  void OnStand(const Bytes& m);
  void Learn(const Bytes& wire);
  void Forget(uint32_t uin);
  std::string DeskStateBytes();
  Bytes SitNotice(uint32_t uin, uint16_t chairInDesk);
  void EndDesk(bool terminate);  // m_mutex held
  // On the desk host's thread.
  void OnGame(const std::string& message);
  bool SendToRoom(const Bytes& message);
  bool WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);

  const uint32_t m_uin;
  const uint16_t m_chair;
  const bool m_ready;
  const std::string m_configPath;
  const std::string m_program;
  const std::string m_module;
  const uint8_t m_chairs;
  const uint8_t m_gameId, m_roomId, m_scoringUnit, m_kind;
  const uint32_t m_quickStart, m_bigDesk, m_specialDesk, m_value;
  const bool m_matchRoom;
  const std::string m_roomName;

  deskhost::DeskHost m_host;
  deskhost::HostStart m_start;
  int m_fd = -1;
  std::thread m_reader;
  std::mutex m_sendMutex;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<uint32_t, Known> m_known;
  std::vector<uint32_t> m_persons;  // in the order the lobby seats them at desks
  Bytes m_list;                     // the player list's parts so far
  bool m_loggedIn = false;
  bool m_refused = false;
  bool m_roomGone = false;
  bool m_deskOpen = false;  // the lobby's desk server exists: messages pass
  bool m_deskWritten = false;
  std::string m_state;
};

}  // namespace gameserver
