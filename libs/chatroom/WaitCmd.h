// WaitCmd: a room notice that arrived while the connection was logging on,
// kept with the values read from it so it can be replayed to a listener once
// the log-on has completed. One subclass per notice kind.
//
// Made by the notice parsers on the client's UI thread and owned by the
// connection's deferred-command list; replayed and deleted there too.
#pragma once

#include <string>
#include <utility>

#include "libs/chatroom/RoomRecords.h"
#include "platform/wintypes.h"

class IChatConnectionListen;

class WaitCmd {
 public:
  virtual ~WaitCmd() = default;
  // Calls the listener's slot for this notice with the stored values.
  virtual void Execute(DWORD roomId, IChatConnectionListen* listener) = 0;
};

class OnlineCmd : public WaitCmd {
 public:
  explicit OnlineCmd(const MemberUnit& member) : m_member(member) {}
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
  MemberUnit m_member;
};

// A notice with one user id.
class UserCmd : public WaitCmd {
 public:
  explicit UserCmd(DWORD user) : m_user(user) {}
  DWORD m_user;
};

class OfflineCmd : public UserCmd {
 public:
  using UserCmd::UserCmd;
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
};

class AddBlackListCmd : public UserCmd {
 public:
  using UserCmd::UserCmd;
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
};

class FreeBlackListCmd : public UserCmd {
 public:
  using UserCmd::UserCmd;
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
};

class AddCfWaitCmd : public UserCmd {
 public:
  using UserCmd::UserCmd;
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
};

class RemoveCfWaitCmd : public UserCmd {
 public:
  using UserCmd::UserCmd;
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
};

class ConfJoinCmd : public WaitCmd {
 public:
  ConfJoinCmd(DWORD user, BYTE micIndex, WORD maxMicTime, DWORD operatorId)
      : m_user(user), m_micIndex(micIndex), m_maxMicTime(maxMicTime), m_operator(operatorId) {}
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
  DWORD m_user;
  BYTE m_micIndex;
  WORD m_maxMicTime;
  DWORD m_operator;
};

// A notice with a user and the operator who acted on it.
class UserOperatorCmd : public WaitCmd {
 public:
  UserOperatorCmd(DWORD user, DWORD operatorId) : m_user(user), m_operator(operatorId) {}
  DWORD m_user;
  DWORD m_operator;
};

class ConfExitCmd : public UserOperatorCmd {
 public:
  using UserOperatorCmd::UserOperatorCmd;
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
};

class ConfKickoutCmd : public UserOperatorCmd {
 public:
  using UserOperatorCmd::UserOperatorCmd;
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
};

// Keeps the target, the operator and the action and replays them; the
// notice's last two values are not kept and replay as 0.
class KickoutCmd : public WaitCmd {
 public:
  KickoutCmd(DWORD target, DWORD operatorId, BYTE action) : m_target(target), m_operator(operatorId), m_action(action) {}
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
  DWORD m_target;
  DWORD m_operator;
  BYTE m_action;
};

class PlayMusicCmd : public WaitCmd {
 public:
  PlayMusicCmd(DWORD value, MusicList music) : m_value(value), m_music(std::move(music)) {}
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
  DWORD m_value;
  MusicList m_music;
};

class SyncCmd : public WaitCmd {
 public:
  explicit SyncCmd(BYTE value) : m_value(value) {}
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
  BYTE m_value;
};

class WBUrlCmd : public WaitCmd {
 public:
  WBUrlCmd(std::string url, DWORD value1, DWORD value2) : m_url(std::move(url)), m_value1(value1), m_value2(value2) {}
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
  std::string m_url;
  DWORD m_value1;
  DWORD m_value2;
};

class WBDefCmd : public WaitCmd {
 public:
  explicit WBDefCmd(DWORD value) : m_value(value) {}
  void Execute(DWORD roomId, IChatConnectionListen* listener) override;
  DWORD m_value;
};
