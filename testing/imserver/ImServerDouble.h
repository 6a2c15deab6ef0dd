// A loopback stand-in for the IM server, for tests and for trying the IM
// protocol by hand. It answers the server probe ("IMD" and a NUL), learns
// each client (by address and port) from its datagrams with the client's
// session id, acknowledges every numbered request through the check field,
// answers a repeated request again without handling it twice, deciphers
// request bodies with the key of the account named in the header (it knows
// test accounts and their passwords), and sends numbered packets of its own
// that it resends until the client acknowledges them.
//
// Commands are served by handlers registered per command code, so more of
// the protocol can be added without touching the engine; a command without a
// handler is just acknowledged. Log-in, log-out and keep-alive come built in.
//
// Switches make the double's own datagrams unreliable: a share dropped, a
// share sent twice, all delayed. Which datagram is dropped or doubled follows
// from the seed and the datagram's bytes, so a run repeats.
// It keeps to the wall clock, never to the process's test clock.
//
// One thread of its own; every public call is thread-safe. Handlers run on
// that thread with the double's lock held: they use only the Exchange given.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Net.h"

namespace imserver {

typedef std::vector<uint8_t> Bytes;

// Commands the double knows by itself.
constexpr uint16_t kAck = 0x0001;
constexpr uint16_t kNewUserRequest = 0x0002;
constexpr uint16_t kGetContactList = 0x0003;
constexpr uint16_t kLogin = 0x0004;
constexpr uint16_t kLogout = 0x0005;
constexpr uint16_t kKeepAlive = 0x0006;
constexpr uint16_t kChangeStatus = 0x0007;
constexpr uint16_t kGetUserInfo = 0x0008;
constexpr uint16_t kGetMyInfo = 0x000A;
// The own profile: the profile block, u8 authorisation mode, u8 password
// flag, string password digest, u16 face value.
constexpr uint16_t kUpdateMyInfo = 0x0009;
constexpr uint16_t kSendMsg = 0x000B;
constexpr uint16_t kSearchRandom = 0x000C;
constexpr uint16_t kSearchUser = 0x000D;
constexpr uint16_t kSearchText = 0x0011;
// A search by place and person: string province, string city, u8 gender
// index, u8 lowest and u8 highest age, u8 camera index, u8 wealth index,
// u32 start.
constexpr uint16_t kSearchCustom = 0x0010;
// A contact removed: u32 uin.
constexpr uint16_t kDelFriend = 0x000F;
// An add-friend request: u32 uin, string text in; u32 uin, u8 result back.
constexpr uint16_t kAddFriend = 0x000E;
constexpr uint16_t kSrvAddFriendReply = 0x000E;
// A verification code: u8 kind in; u16 result, u8 kind, string code back.
constexpr uint16_t kWebQuery = 0x0601;
constexpr uint16_t kSrvWebQueryReply = 0x0601;
constexpr uint16_t kPlainCheck = 0x0100;
// What it sends of its own accord.
constexpr uint16_t kSrvNewUserReply = 0x0002;
constexpr uint16_t kSrvContactList = 0x0003;
constexpr uint16_t kSrvUserInfo = 0x0008;
constexpr uint16_t kSrvMyInfo = 0x000A;
constexpr uint16_t kSendMoney = 0x0014;
constexpr uint16_t kSrvSendMoneyReply = 0x0014;
constexpr uint16_t kSrvRecvMoney = 0x010B;
// What a money transfer answers besides 0 (given).
constexpr uint16_t kMoneyWrongPassword = 1;
constexpr uint16_t kMoneyTooLittle = 2;
constexpr uint16_t kMoneyNoReceiver = 3;
constexpr uint16_t kSrvUserOnline = 0x0100;
constexpr uint16_t kSrvUserOffline = 0x0101;
constexpr uint16_t kSrvOnlineList = 0x0102;
constexpr uint16_t kSrvStatusChanged = 0x0103;
constexpr uint16_t kSrvRecvMsg = 0x0104;
constexpr uint16_t kSrvSearchResult = 0x0105;
// Rooms: an entry request (u32 room id, u8 room type) is granted with
// u32 room id, u16 room type, u32 server address, u16 server port; the room
// list is u16 count, then per room u32 id, u16 type, string name.
constexpr uint16_t kEnterRoom = 0x0015;
constexpr uint16_t kSrvEnterRoomReply = 0x0015;
constexpr uint16_t kSrvRoomList = 0x0110;
// Log-in results: 0 logged in; the two refusals.
constexpr uint16_t kLoginOk = 0;
constexpr uint16_t kLoginWrongPassword = 1;
constexpr uint16_t kLoginUnknownAccount = 2;
// A user in this state is not shown online to others.
constexpr uint32_t kStatusInvisible = 3;

struct Switches {
  int dropPercent = 0;       // of the double's datagrams, not sent at all
  int duplicatePercent = 0;  // of the double's datagrams, sent twice
  unsigned delayMs = 0;      // every datagram of the double leaves this late
  unsigned seed = 1;
  bool acknowledge = true;      // acknowledge numbered requests
  bool answerProbe = true;      // answer "IMD"
  bool answerKeepAlive = true;  // answer keep-alives with a keep-alive reply
  unsigned resendMs = 100;      // resend of an unacknowledged numbered packet
  // Numbered packets out at once, oldest first; kept well inside the
  // client's duplicate window so a late copy is never taken for a new one.
  size_t noticeWindow = 8;
  // Numbers per contact-list packet.
  size_t contactPageSize = 50;
  // The online contacts follow a successful log-in unasked, as they follow a
  // contact-list request; off, only the request brings them.
  bool onlineListAtLogin = true;
  // Sign-up: answered with a new number unless refused (answered with
  // number 0 and this code) or ignored (no answer, no acknowledgement).
  uint16_t newUserRefusal = 0;
  bool answerNewUser = true;
  // A verification-code request of kind 1 (the invitation check) is
  // answered with this code and result 0, or, with codeTooOften, with
  // result 1 (asked too often) and no code.
  std::string verifyCode = "wxyz";
  bool codeTooOften = false;
  // What an add-friend request is answered with (0 added, 1 verification
  // needed, 2 refused); -1: by the target account's authorisation mode.
  int addFriendResult = -1;
  // A verification-code request of kind 0 (adding a contact) is answered
  // with a fresh code each time, or, with addCodeRefused, with result 1 and
  // no code.
  bool addCodeRefused = false;
  // Users per search answer, lowest numbers first; 0: all of them.
  size_t searchPageSize = 0;
};

// What a search answer tells of an account. Accounts without fields of
// their own are found with their nickname, their log-in state as online
// and everything else 0 or empty.
struct SearchFields {
  uint8_t online = 0;
  uint8_t face = 0;
  uint8_t gender = 0;  // 1 male, 2 female
  uint8_t age = 0;
  std::string province, city, email;
  uint8_t video = 0;
  uint8_t audio = 0;
  uint64_t wealth = 0;
};

// A test account: its number, its password in clear, the nickname its
// profile shows, and its contacts. An account whose contacts were never
// named has every other account as a contact, so test clients see each
// other without further set-up.
struct Account {
  Account() = default;
  Account(uint32_t uin_, std::string password_, std::string nickname_ = std::string())
      : uin(uin_), password(std::move(password_)), nickname(std::move(nickname_)) {}

  uint32_t uin = 0;
  std::string password;
  std::string nickname;
  std::vector<uint32_t> contacts;
  bool contactsNamed = false;
  // A signed-up account knows only its password digest; when set, log-ins
  // are checked against it instead of the password.
  std::string digest;
  // Virtual money: what the account holds, and the password that gives it
  // away (empty: the log-in password).
  uint64_t balance = 0;
  std::string transferPassword;
  // Who may add the account (0 anyone, 1 after verification, 2 nobody);
  // a profile the account sent decides instead.
  uint8_t authMode = 1;
};

// A profile an account sent with kUpdateMyInfo, as it comes back in user
// and own information.
struct StoredProfile {
  uint8_t face = 0;
  std::string nickname;
  uint8_t age = 0;
  uint8_t gender = 0;
  std::string country, province, city, email, address, zipCode, phone, realName;
  uint8_t bloodType = 0;
  std::string school, occupation, homepage, description;
  uint8_t authMode = 1;
  uint16_t customface = 0;
};

// What user-information replies tell about an account besides its profile,
// and the member level and online time its log-in reply carries.
struct UserInfoExtras {
  uint32_t onlineSeconds = 0;
  uint64_t money = 0;  // sent as given when not 0
  uint8_t memberLevel = 0;
};

// A room the double hands out: every log-in's room list names it, and an
// entry request for it is granted with its room server.
struct Room {
  uint32_t id = 0;
  uint16_t type = 0;
  uint32_t serverIp = 0;  // host order: 127.0.0.5 is 0x7F000005
  uint16_t serverPort = 0;
  std::string name;  // GBK
};

// A numbered request, kept once however often it arrived.
struct Request {
  sockaddr_in from{};
  uint32_t uin = 0;
  uint32_t sessionId = 0;
  uint16_t command = 0;
  uint16_t seq = 0;
  uint16_t check = 0;
  bool enciphered = false;
  bool checkMatches = true;  // the check word agrees with the deciphered body
  Bytes body;                // deciphered (with its zero padding) when enciphered
  std::string fields;        // the body's fields as text, for requests the double reads in clear
};

struct ClientInfo {
  sockaddr_in address{};
  uint32_t uin = 0;
  uint32_t sessionId = 0;
  bool loggedIn = false;
  uint32_t status = 0;  // as logged in or last changed
};

class ImServerDouble;

// What a handler sees of one request, and how it answers.
class Exchange {
 public:
  const Request& request() const { return m_request; }
  ClientInfo& client() { return *m_client; }
  // An answer that acknowledges the request (its check field names it).
  // numbered: it carries a server seq of its own and is resent until
  // acknowledged; otherwise its seq is 0.
  void Reply(uint16_t command, const Bytes& body, bool numbered);
  // Suppresses the plain acknowledgement the double would send otherwise.
  // The request counts as never taken: its repeats meet the handler again,
  // so a server kept silent stays silent through the client's resends.
  void NoAck() {
    m_acked = true;
    m_silent = true;
  }

 private:
  friend class ImServerDouble;
  Exchange(ImServerDouble& server, const Request& request, ClientInfo& client)
      : m_server(server), m_request(request), m_client(&client) {}
  ImServerDouble& m_server;
  const Request& m_request;
  ClientInfo* m_client;
  bool m_acked = false;
  bool m_silent = false;
};

class ImServerDouble {
 public:
  using Handler = std::function<void(Exchange&)>;

  ImServerDouble();
  ~ImServerDouble();
  ImServerDouble(const ImServerDouble&) = delete;
  ImServerDouble& operator=(const ImServerDouble&) = delete;

  // Listens on ip:port (port 0: an ephemeral one); only 127.0.0.0/8.
  bool Start(uint16_t port = 0, const char* ip = "127.0.0.1");
  void Stop();
  uint16_t Port() const { return m_port; }
  std::chrono::steady_clock::time_point LastActivity();

  void SetSwitches(const Switches& switches);
  void AddAccount(const Account& account);
  // The number the next sign-up gets (20001 at the start); each takes one.
  void SetNextNewUser(uint32_t uin);
  // The account of that number, if there is one.
  bool FindAccount(uint32_t uin, Account* out);
  // What the account holds now (0 for no account).
  uint64_t Balance(uint32_t uin);
  // One line per numbered request: command, seq, number and its fields.
  std::string RequestLog();
  // The profile the account last sent; false when it sent none.
  bool FindProfile(uint32_t uin, StoredProfile* out);
  // Online time, money and member level for the account's user information.
  void SetUserInfoExtras(uint32_t uin, const UserInfoExtras& extras);
  // Called with each request's log line as it is handled (on the double's
  // thread); imserverd prints them.
  void SetRequestListener(std::function<void(const std::string&)> listener);
  // Serves `command` from now on (replaces a built-in handler).
  void SetHandler(uint16_t command, Handler handler);
  // The online count and server list that keep-alive replies carry.
  void SetKeepAliveReply(uint32_t onlineCount, const std::vector<uint32_t>& serversHostOrder);
  // The NAT-help port that log-in replies name; 0 (the default) names the
  // double's own port.
  void SetNatHelpPort(uint16_t port);
  // The account's fields in search answers (searching, adding and removing
  // contacts: ImServerContacts.cpp).
  void SetSearchFields(uint32_t uin, const SearchFields& fields);
  // The verification codes of kind 0 handed out, oldest first.
  std::vector<std::string> AddCodes();
  // The account's contacts as the double keeps them now.
  std::vector<uint32_t> Contacts(uint32_t uin);
  // Adds a room, or replaces the one of the same id (ImServerRooms.cpp).
  void AddRoom(const Room& room);

  // Each relayed message text passes through this first (a test stands in
  // for the network between the clients); empty: texts pass unchanged.
  void SetMessageRewrite(std::function<std::string(const std::string&)> rewrite);

  // Every datagram received, as it came.
  std::vector<Bytes> Datagrams();
  size_t DatagramCount();
  // Numbered requests, each once, in order of first arrival.
  std::vector<Request> Requests();
  size_t RequestCount();
  // How many times the request with that seq arrived (current session).
  unsigned Arrivals(uint16_t seq);
  bool HasClient();
  ClientInfo Client();  // the client heard from last

  // A numbered packet to the last client, resent until acknowledged.
  // Returns its seq.
  uint16_t SendNotice(uint16_t command, const Bytes& body);
  // Bytes as they are to the last client (no switches applied).
  void SendRaw(const Bytes& datagram);
  size_t PendingNotices();
  // A numbered packet to the client logged in as uin, resent until
  // acknowledged. Returns its seq, 0 when that user is not logged in.
  uint16_t SendNoticeTo(uint32_t uin, uint16_t command, const Bytes& body);
  // Server seqs the client acknowledged, each once, in order.
  std::vector<uint16_t> AcknowledgedNotices();

  // The 20-byte header as the server writes it.
  static Bytes Header(uint16_t command, uint32_t sessionId, uint16_t seq, uint16_t check, uint32_t uin = 0);
  // The password digest text of a password (32 lowercase hex characters).
  static std::string Digest(const std::string& password);
  // Numbers of the users logged in now, in no particular order.
  std::vector<uint32_t> LoggedIn();

 private:
  friend class Exchange;
  struct Outgoing {
    std::chrono::steady_clock::time_point due;
    sockaddr_in to{};
    Bytes bytes;
  };
  struct Notice {
    sockaddr_in to{};
    uint16_t seq = 0;
    Bytes bytes;
    std::chrono::steady_clock::time_point nextSend;
  };
  struct ClientState {
    ClientInfo info;
    std::vector<uint8_t> seen = std::vector<uint8_t>(65536, 0);
    std::map<uint16_t, unsigned> arrivals;
    uint16_t nextSeq = 0;
    std::string key;  // the digest of the log-in; a password change keeps it
  };

  void Loop();
  void Handle(const uint8_t* data, int n, const sockaddr_in& from);
  // `key`: the session's key, the digest the client logged in with; empty
  // takes the account's password.
  bool Decipher(Request& request, const std::string& key = std::string());
  void Emit(const sockaddr_in& to, const Bytes& datagram);  // applies the switches
  uint16_t QueueNotice(ClientState& client, uint16_t command, const Bytes& body, uint16_t check);
  void Flush();
  void InstallBuiltIns();
  ClientState* LastClient();
  // The client logged in as uin, or null.
  ClientState* FindLoggedIn(uint32_t uin);
  std::vector<uint32_t> ContactsOf(uint32_t uin);
  // Sends a numbered notice to every logged-in client that has uin as a contact.
  void NotifyWatchers(uint32_t uin, uint16_t command, const Bytes& body);
  Bytes OnlineRecord(const ClientState& client);
  // The online contacts of the client's account as one online-list notice;
  // nothing when none of them is online (or all are invisible).
  void QueueOnlineList(ClientState& client);
  Bytes SearchRecord(uint32_t uin);
  // The searches of every kind, the verification code of kind 0, adding
  // and removing contacts (ImServerContacts.cpp).
  void InstallSearchAndContacts();
  // Room entry, and the room list that follows each log-in (ImServerRooms.cpp).
  void InstallRooms();
  void QueueRoomList(ClientState& client);
  // The fields of a search, add, remove or code request for the log.
  static std::string ContactRequestFields(uint16_t command, const Bytes& body);
  // Whether the account counts as online to a search.
  bool SearchOnline(uint32_t uin);
  // Names the account's contacts for good, so they can change.
  std::vector<uint32_t>& OwnContacts(uint32_t uin);
  Bytes Profile(uint32_t uin);
  // Profile keeping: kUpdateMyInfo's handler, the stored profile's bytes and
  // the decoded fields of an update for the request log.
  void InstallProfileKeeping();
  static Bytes ProfileBytes(const StoredProfile& p);
  static std::string UpdateFields(const Bytes& body);
  static std::string LogLine(const Request& r);
  UserInfoExtras ExtrasOf(uint32_t uin);
  uint16_t CustomfaceOf(uint32_t uin);

  plat::net::SOCKET m_socket = plat::net::INVALID_SOCKET;
  uint16_t m_port = 0;
  std::thread m_thread;
  bool m_running = false;

  std::recursive_mutex m_mutex;
  Switches m_switches;
  std::map<uint64_t, unsigned> m_emitted;  // by datagram hash: times sent
  std::chrono::steady_clock::time_point m_lastActivity;
  std::map<uint32_t, Account> m_accounts;
  uint32_t m_nextNewUser = 20001;
  std::map<uint16_t, Handler> m_handlers;
  std::map<uint64_t, ClientState> m_clients;  // by address and port
  uint64_t m_lastClient = 0;
  bool m_hasClient = false;
  std::vector<Bytes> m_datagrams;
  std::vector<Request> m_requests;
  std::deque<Outgoing> m_outgoing;
  std::deque<Notice> m_notices;
  std::vector<uint16_t> m_acked;
  uint32_t m_onlineCount = 0;
  uint16_t m_natHelpPort = 0;
  std::function<std::string(const std::string&)> m_messageRewrite;
  std::vector<uint32_t> m_servers;
  std::map<uint32_t, StoredProfile> m_profiles;
  std::map<uint32_t, UserInfoExtras> m_extras;
  std::function<void(const std::string&)> m_requestListener;
  std::map<uint32_t, SearchFields> m_searchFields;
  std::vector<std::string> m_addCodes;
  std::vector<Room> m_rooms;  // in the order added
};

}  // namespace imserver
