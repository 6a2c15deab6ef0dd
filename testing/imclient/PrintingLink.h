// A link that reports every callback as one text line: the slot's name, then
// its arguments as name=value (numbers in decimal, texts in UTF-8 with
// backslash, carriage return and newline escaped as \\, \r and \n). Lists print
// their entries as {name=value ...} separated by commas. Messages handed to
// the callbacks that take them are printed and deleted.
//
// Test equipment: the headless client prints through it, and tests read what
// the parsers passed on through the same lines. UI thread only; the sink is
// called inside the callback.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/core/NuqLink.h"

class PrintingLink : public NuqLink {
 public:
  using Sink = std::function<void(const std::string& line)>;

  PrintingLink(const std::string& programDir, Sink sink);
  ~PrintingLink() override;

  // GBK bytes as UTF-8, escaped for one line.
  static std::string Text(const std::string& gbk);

  HICON getFaceIcon(int faceIndex, int statusRow) override;
  HWND showNotifyWindow(DWORD value, const std::string& text, DWORD value2) override;
  void onRecvMessage(NuqMsg* msg) override;
  void onNewUserReply(DWORD uin, WORD result, const std::string& text1, const std::string& text2) override;
  void onContactList(const std::vector<DWORD>& uins) override;
  void onLoginReply(LoginReplyInfo& reply) override;
  void onUserInfo(NuqContact* info) override;
  void onMyInfo() override;
  void onUserOnline(DWORD uin, DWORD status, DWORD ip, WORD port, DWORD contactValue, BYTE flag1, BYTE flag2,
                    BYTE flag3, DWORD contactNumber, DWORD amount, int amountHigh, int fromList,
                    WORD faceValue) override;
  void onUserOffline(DWORD uin) override;
  void onStatusChanged(DWORD uin, DWORD status) override;
  void onSearchResult(const std::vector<SearchResultRecord>& results) override;
  void onForceLogout(const std::string& text) override;
  void onAddFriendReply(DWORD uin, BYTE result) override;
  void onSendMoneyReply(WORD result, const std::string& unit, DWORD receiver, DWORD amount, DWORD fee,
                        ULONGLONG balance) override;
  void onEnterRoomReply(DWORD roomId, DWORD serverIp, WORD port, WORD result) override;
  void onRecvMoney(DWORD sender, DWORD amount, DWORD value) override;
  void onRoomList(const std::vector<RoomListEntry>& rooms) override;
  void onSystemMessage(BYTE kind, const std::string& text1, const std::string& text2, const std::string& text3,
                       DWORD time) override;
  void onTipNotice(WORD value1, DWORD value2, DWORD value3, const std::string& title,
                   const std::string& text) override;
  void onRecvChannelCall(NuqMsg* msg, bool* handled) override;
  void onRecvChannelMessage(NuqMsg* msg) override;
  void onRecvCallRefused(NuqMsg* msg) override;
  void onRecvInvitation(NuqMsg* msg) override;
  void onServerAddress(std::string address, BYTE flag) override;
  void onWebKey(const std::string& key, WORD seq) override;
  void onConnect(bool up) override;
  void onPeerAddress(DWORD uin, DWORD ip, WORD port, BYTE value1, BYTE value2) override;
  void onMoneyUpdate(BYTE kind, ULONGLONG balance, ULONGLONG balance2) override;
  void onSendError(DWORD seq) override;
  void onWebQueryReply(WORD result, BYTE kind, std::string code) override;
  void sendGiftFloatTime(DWORD time) override;
  void onServerList(const std::vector<DWORD>& servers) override;

  // What the headless client does on top of printing; empty by default.
  std::function<void(bool up)> afterConnect;
  std::function<void(const LoginReplyInfo& reply)> afterLoginReply;
  std::function<void(const std::vector<DWORD>& uins)> afterContactList;

 protected:
  void print(const std::string& line) {
    if (m_sink) m_sink(line);
  }
  void printMessage(const char* slot, const NuqMsg* msg);

 private:
  Sink m_sink;
};
