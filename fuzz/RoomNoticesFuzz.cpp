// Feeds arbitrary bodies to the room connection's notice and reply parsers,
// in each connection status, with a listener that touches every text and
// list it is given. The first two bytes pick the command and the status; the
// rest is the body after a well-formed room header.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/IChatConnectionListen.h"

namespace {

// The first input byte picks an entry modulo the table length. With 31 entries, byte 40 gives
// index 9, command 594. Adding or removing an entry changes the modulus, so saved inputs then
// reach other commands.
const WORD kCommands[] = {256, 258, 259, 512, 514, 515, 516, 592, 593, 594, 598, 599, 768, 1024, 1025, 1026, 1280,
                          1281, 1282, 1283, 1284, 1285, 1536, 1537, 1538, 1539, 1792, 1793, 1794, 1795, 1796};

// Volatile, so the compiler must carry out each update and cannot drop the strlen calls whose
// results go nowhere else.
volatile size_t g_sink = 0;
// strlen walks to the terminator, so a text handed over without one is read past its buffer, where
// a sanitizer can report it. A null text counts as 0.
void Touch(const char* text) { g_sink = g_sink + (text ? std::strlen(text) : 0); }

// Arguments are read inside the callback and no pointer is kept, so texts and lists need to stay
// valid just for the length of the call.
class TouchingListener : public IChatConnectionListen {
 public:
  void OnConnectionStatus(CHAT_CONN_STATUS) override {}
  void OnRoomMessage(DWORD, UINT, DWORD, DWORD, WORD) override {}
  void OnRcvChatText(DWORD, BYTE, DWORD, DWORD, BYTE, DWORD, const char* m, DWORD, const char* n) override {
    Touch(m);
    Touch(n);
  }
  void OnRcvGlobleMsg(DWORD, DWORD, const char* n, DWORD, DWORD, BYTE, BYTE, BYTE, DWORD, const char* m) override {
    Touch(n);
    Touch(m);
  }
  void OnRcvUserOffline(DWORD, DWORD) override {}
  // The room info is dereferenced without a null test, so the caller must pass a real object,
  // unlike the plain text arguments.
  void OnRcvRoomInfo(DWORD, const ChatRoomInfo* r) override {
    Touch(r->name.c_str());
    g_sink = g_sink + r->mediaServers.size();
  }
  void OnRcvLogonNotice(DWORD, DWORD, DWORD, const char* t) override { Touch(t); }
  void OnRcvRoomVisitor(DWORD, const MemberList& m) override {
    for (const MemberUnit& u : m) Touch(u.nick.c_str());
  }
  void OnRcvManagerList(DWORD, ManagerList) override {}
  void OnRcvRoomOpen(DWORD, DWORD) override {}
  void OnRcvRoomClose(DWORD, DWORD) override {}
  void OnRcvUserOnline(DWORD, DWORD, DWORD, const char* n, WORD, WORD, BYTE, ULONGLONG, BYTE, ULONGLONG, WORD,
                       BYTE) override {
    Touch(n);
  }
  void OnRcvMultiOnline(DWORD, const MultiPlaceList&) override {}
  void OnRcvConfKickOut(DWORD, DWORD, DWORD) override {}
  void OnRcvKickOut(DWORD, DWORD, DWORD, BYTE, DWORD, WORD) override {}
  void OnRcvAddManager(DWORD, DWORD) override {}
  void OnRcvDelManager(DWORD, DWORD) override {}
  void OnRcvConfStatus(DWORD, DWORD, BYTE) override {}
  void OnRcvConfLoseMic(DWORD, DWORD) override {}
  void OnRcvConfGetMic(DWORD, DWORD) override {}
  void OnRcvConfMicList(DWORD, const UinList&) override {}
  void OnRcvConfExit(DWORD, DWORD, DWORD) override {}
  void OnRcvConfJoin(DWORD, DWORD, BYTE, WORD, DWORD) override {}
  void OnRcvConfInvite(DWORD, DWORD, const char* t) override { Touch(t); }
  void OnChangeMaxMember(DWORD, WORD, WORD, WORD) override {}
  void OnRcvPlayMusic(DWORD, DWORD, const MusicList&) override {}
  void OnRcvStopMusic(DWORD, DWORD) override {}
  void OnRcvBlackList(DWORD, const UinList&) override {}
  void OnRcvAddBlackList(DWORD, DWORD) override {}
  void OnRcvFreeBlackList(DWORD, DWORD) override {}
  void OnRcvCfWaitList(DWORD, const UinList& w) override { g_sink = g_sink + w.size(); }
  void OnRcvAddCfWait(DWORD, DWORD) override {}
  void OnRcvRemoveCfWait(DWORD, DWORD) override {}
  void OnRcvSync(DWORD, BYTE) override {}
  void OnRcvWBUrl(DWORD, const char* u, DWORD, DWORD) override { Touch(u); }
  void OnRcvWBDef(DWORD, DWORD) override {}
  void OnRcvUseGift(DWORD, DWORD, DWORD, DWORD, DWORD, ULONGLONG, ULONGLONG) override {}
  void OnRcvNtyMsg(DWORD, const char* t) override { Touch(t); }
  void OnRcvSysMsg(DWORD, const char* t) override { Touch(t); }
  // Both pointers must be non-null, since their names are read directly.
  void OnRcvLogonRoomReply(DWORD, const ChatOwnUserInfo* s, const ChatRoomInfo* r) override {
    Touch(s->name.c_str());
    Touch(r->name.c_str());
  }
  void OnRoomNotify(DWORD, const char* t) override { Touch(t); }
  void NotifyRoomList(DWORD) override {}
  void NotifyRoomVisitorList(DWORD) override {}
  void NotifyRoomInfo(DWORD) override {}
  void NotifyRoomBlackList(DWORD) override {}
  void NotifyBigRoomMic(DWORD) override {}
  void NotifyTenRoomManager(DWORD) override {}
  void NotifyAddTenRoomUser(DWORD) override {}
  void NotifyTenRoomMic(DWORD) override {}
  void NotifyLoginTenRoomSuccess(DWORD) override {}
  void NotifyUpdateTenRoomMedia(DWORD) override {}
  void NotifyTenRoomBlackList(DWORD) override {}
  void OnAVServerConnected(DWORD, const char* a) override { Touch(a); }
  void OnAutoMicStateChangeReply(DWORD, WORD) override {}
  DWORD GetServerHost() override { return 0; }
  void OnRcvPrize(DWORD, DWORD, DWORD, DWORD, DWORD) override {}
  void OnRecvGreatGiftMsg(DWORD, DWORD, const char* a, DWORD, const char* b, DWORD, const char* c, DWORD, DWORD,
                          DWORD) override {
    Touch(a);
    Touch(b);
    Touch(c);
  }
  void OnRcvAutoMicStatusChange(DWORD, bool, DWORD) override {}
};

// Reaches the dispatcher and the status the way a test of the library does.
class FuzzConnection : public ChatConnection {
 public:
  FuzzConnection() : ChatConnection(500) {}
  // Adds no behaviour of its own. The qualified call runs the base handler; an unqualified one
  // would recurse into this override.
  void OnRcvLogonRoomReply(UdpInPacket& packet) override { ChatConnection::OnRcvLogonRoomReply(packet); }
  // The status is stored before the dispatch because one connection serves all inputs, and an
  // earlier packet may have left it in another status.
  void Feed(CHAT_CONN_STATUS status, UdpInPacket& packet) {
    m_status.store(status);
    DispatchPacket(packet);
  }
};

}  // namespace

// Wraps the input in one datagram and dispatches it once. Nothing is compared afterwards, so a
// failure shows as a crash or a sanitizer report. Connection state other than the status can carry
// over from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TouchingListener listener;
  // Runs on the first call only: the listener is registered before the connection is built, and
  // the connection is never deleted.
  static FuzzConnection* connection = [] {
    ConnectionManager::Instance()->RegistListen(&listener);
    return new FuzzConnection();
  }();
  // Both selector bytes must exist before they are read. An input of exactly two bytes gives an
  // empty body.
  if (size < 2) return 0;
  const WORD command = kCommands[data[0] % (sizeof(kCommands) / sizeof(kCommands[0]))];
  const CHAT_CONN_STATUS status = static_cast<CHAT_CONN_STATUS>(data[1] % 3);
  // The header is 20 zero bytes in which offsets 1, 14, 15 and 17 are then set, so the body starts
  // at offset 20.
  std::vector<uint8_t> datagram(20, 0);
  datagram[1] = 2;
  // The command goes in high byte first: 594 is 0x0252, so offset 14 gets 0x02 and offset 15 gets
  // 0x52.
  datagram[14] = static_cast<uint8_t>(command >> 8);
  datagram[15] = static_cast<uint8_t>(command);
  datagram[17] = 1;
  datagram.insert(datagram.end(), data + 2, data + size);
  // Cuts the tail, leaving at most 1380 body bytes, and keeps the size within a WORD for the cast
  // below.
  if (datagram.size() > 1400) datagram.resize(1400);
  UdpInPacket packet;
  packet.setData(datagram.data(), static_cast<WORD>(datagram.size()));
  connection->Feed(status, packet);
  return 0;
}
