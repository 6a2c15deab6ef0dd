// A loopback stand-in for the game main server, for tests and for trying the
// lobby by hand. It answers the login against the shared accounts (issuing
// the login key the room doubles check), then lists its rooms, their player
// counts, and the friend-list and activity parts a test gives; it answers the
// online count with the number of users logged in.
//
// It passes friend chat, video invitations and their replies, and the
// audio/video signals and states on to the user they name, with the sender in
// place of that user.
//
// Built on FrameServer (one thread, thread-safe calls, recording, scripted
// replies, relay rows, pushes).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/gameserver/AccountStore.h"
#include "testing/gameserver/FrameServer.h"

namespace gameserver {

class RoomServerDouble;

// The port the lobby connects to.
constexpr uint16_t kMainServerPort = 5100;

constexpr size_t kLoginSize = 80;
constexpr size_t kLoginAckSize = 120;
constexpr size_t kRoomListSize = 62;
constexpr size_t kRoomListExSize = 66;

// One room as the main server lists it; addresses in host order.
struct RoomListing {
  uint8_t gameId = 1;
  uint8_t roomId = 1;
  uint16_t port = 0;
  uint32_t address1 = 0;
  uint32_t address2 = 0;
  uint8_t kind = 1;
  uint8_t kind2 = 0;
  uint16_t players = 0;
  uint16_t requiredVersion = 0;
  std::string name;
  uint32_t matchId = 0;  // not 0: listed in the form with the match id
};

// The 58-byte room list entry of a listing, port and addresses in network order.
Bytes RoomEntry(const RoomListing& room);

class MainServerDouble : public FrameServer {
 public:
  explicit MainServerDouble(std::shared_ptr<AccountStore> accounts);
  ~MainServerDouble() override;

  bool Start(const char* ip, uint16_t port = kMainServerPort) { return Listen(ip, port); }

  // Rooms are listed in the order added. A room double's listing follows the
  // double: its address, port and, at each login, its player count; the
  // double must outlive this one's use of it.
  void AddRoom(const RoomListing& room);
  void AddRoom(RoomServerDouble& room);
  // Bodies of the friend-list parts and of the activity parts sent after a
  // successful login, each as one message.
  void SetFriendListParts(const std::vector<Bytes>& bodies);
  // The friend list of one user alone, in place of the shared one: two
  // lobbies signed in side by side need not be each other's friends.
  void SetFriendListPartsOf(uint32_t uin, const std::vector<Bytes>& bodies);
  void SetActivityParts(const std::vector<Bytes>& bodies);
  // Bodies of the item list: each request for it is answered with one
  // MSG_CS_ITEM_LIST_ACK per body, in order.
  void SetItemList(const std::vector<Bytes>& bodies);
  // A match the lobby learns of after a successful login, before the room
  // list (MSG_CS_ROOM_CHANGED with the match as its own previous one), so a
  // room listed with that match id is filed under it. `name` is GBK.
  void AddMatch(uint32_t matchId, const std::string& name);
  // Connections with a successful login that are still open.
  size_t LoggedIn();

 protected:
  void OnFrame(Conn& conn, const Frame& frame) override;
  void OnGone(Conn& conn) override;
  uint32_t NamedUser(const Frame& frame) const override;
  std::vector<Conn*> RoomOf(Conn& sender) override;

 private:
  struct Room {
    RoomListing listing;
    RoomServerDouble* double_ = nullptr;
  };
  void Login(Conn& conn, const Frame& frame);  // m_mutex held
  RoomListing ListingOf(const Room& room);     // m_mutex held

  std::shared_ptr<AccountStore> m_accounts;
  std::vector<Room> m_rooms;
  std::vector<Bytes> m_friendParts;
  std::map<uint32_t, std::vector<Bytes>> m_friendPartsOf;
  std::vector<Bytes> m_activityParts;
  std::vector<Bytes> m_itemList;
  std::vector<Bytes> m_matches;  // MSG_CS_ROOM_CHANGED messages
  std::vector<int> m_loggedIn;  // connection ids
};

}  // namespace gameserver
