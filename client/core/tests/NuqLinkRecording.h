// A link for tests: implements every callback by recording it, and drains the
// 2034 notices the link posts to the test thread's queue.
#pragma once

#include <string>
#include <vector>

#include "client/core/NuqLink.h"
#include "platform/sys/Thread.h"

namespace session_test {

// The callbacks fall into two groups. Most add a fixed name to `calls`, so a test can compare the
// order of events, while those that hand over a message also store it in `received` for a closer
// look. Connects, send errors and server lists have vectors of their own and leave `calls` alone.
class RecordingLink : public NuqLink {
 public:
  explicit RecordingLink(const std::string& programDir = "/tmp/") : NuqLink(programDir) {}
  ~RecordingLink() override {
    // Messages in `received` belong to this object, so a test may read them but must not delete
    // them.
    for (NuqMsg* m : received) delete m;
  }

  HICON getFaceIcon(int, int) override { return nullptr; }
  HWND showNotifyWindow(DWORD, const std::string&, DWORD) override { return nullptr; }
  void onRecvMessage(NuqMsg* msg) override { keep("message", msg); }
  void onNewUserReply(DWORD, WORD, const std::string&, const std::string&) override { log("newUserReply"); }
  void onContactList(const std::vector<DWORD>&) override { log("contactList"); }
  void onLoginReply(LoginReplyInfo&) override { log("loginReply"); }
  void onMyInfo() override { log("myInfo"); }
  void onUserOnline(DWORD, DWORD, DWORD, WORD, DWORD, BYTE, BYTE, BYTE, DWORD, DWORD, int, int, WORD) override {
    log("userOnline");
  }
  void onStatusChanged(DWORD, DWORD) override { log("statusChanged"); }
  void onSearchResult(const std::vector<SearchResultRecord>&) override { log("searchResult"); }
  void onForceLogout(const std::string&) override { log("forceLogout"); }
  void onAddFriendReply(DWORD, BYTE) override { log("addFriendReply"); }
  void onSendMoneyReply(WORD, const std::string&, DWORD, DWORD, DWORD, ULONGLONG) override {
    log("sendMoneyReply");
  }
  void onEnterRoomReply(DWORD, DWORD, WORD, WORD) override { log("enterRoomReply"); }
  void onRecvMoney(DWORD, DWORD, DWORD) override { log("recvMoney"); }
  void onRoomList(const std::vector<RoomListEntry>&) override { log("roomList"); }
  void onSystemMessage(BYTE, const std::string&, const std::string&, const std::string&, DWORD) override {
    log("systemMessage");
  }
  void onTipNotice(WORD, DWORD, DWORD, const std::string&, const std::string&) override { log("tipNotice"); }
  // The call is logged either way. By default `handled` is left as it came and the message stays
  // with the link, which frees it. With keepChannelCalls set, the flag must become true before the
  // message is stored, or it would be deleted both by the link and by this destructor.
  void onRecvChannelCall(NuqMsg* msg, bool* handled) override {
    log("channelCall");
    if (keepChannelCalls) {
      *handled = true;
      received.push_back(msg);
    }
  }
  void onRecvChannelMessage(NuqMsg* msg) override { keep("channelMessage", msg); }
  void onRecvCallRefused(NuqMsg* msg) override { keep("callRefused", msg); }
  void onRecvInvitation(NuqMsg* msg) override { keep("invitation", msg); }
  void onServerAddress(std::string address, BYTE) override { log("serverAddress " + address); }
  void onWebKey(const std::string&, WORD) override { log("webKey"); }
  void onConnect(bool up) override { connects.push_back(up); }
  void onPeerAddress(DWORD, DWORD, WORD, BYTE, BYTE) override { log("peerAddress"); }
  void onMoneyUpdate(BYTE, ULONGLONG, ULONGLONG) override { log("moneyUpdate"); }
  // Passes the number on to the base class after recording it, because the base looks up the
  // window that waits for that sequence number.
  void onSendError(DWORD seq) override {
    sendErrors.push_back(seq);
    NuqLink::onSendError(seq);
  }
  void onWebQueryReply(WORD, BYTE, std::string) override { log("webQueryReply"); }
  void sendGiftFloatTime(DWORD) override { log("giftFloatTime"); }
  void onServerList(const std::vector<DWORD>& servers) override { serverLists.push_back(servers); }

  // Takes every 2034 waiting in this thread's queue; returns how many.
  static int DrainPacketNotices() {
    int n = 0;
    plat::ThreadMessage msg;
    // Each peek removes a message, which is what ends the loop. Other messages in the queue are
    // taken and dropped too, without being counted.
    while (plat::PeekMessage(msg, true))
      if (msg.message == WM_IM_PACKETQUEUED) ++n;
    return n;
  }

  std::vector<std::string> calls;
  std::vector<NuqMsg*> received;
  std::vector<bool> connects;
  std::vector<DWORD> sendErrors;
  std::vector<std::vector<DWORD>> serverLists;
  // Set this before the call arrives; it has no effect on messages already delivered.
  bool keepChannelCalls = false;

 private:
  void log(const std::string& what) { calls.push_back(what); }
  // Takes ownership of `msg`, which lives until the link is destroyed.
  void keep(const std::string& what, NuqMsg* msg) {
    log(what);
    received.push_back(msg);
  }
};

}  // namespace session_test
