/*
 * Replays stored room notices to a listener. Each Execute passes the room id it is given, followed
 * by the values its object was built with, to one listener method, and changes nothing in the
 * object. The room id is not stored, so the caller has to supply the right one, along with a
 * listener that is not null.
 */
#include "libs/chatroom/WaitCmd.h"

#include "libs/chatroom/IChatConnectionListen.h"

void OnlineCmd::Execute(DWORD roomId, IChatConnectionListen* listener) {
  // A reference, so the nick pointer passed below points into this command and is good only while
  // the command lives.
  const MemberUnit& m = m_member;
  listener->OnRcvUserOnline(roomId, m.userId, m.status, m.nick.c_str(), m.face, m.rank, m.memberKind, m.money, m.level,
                            m.received, m.customFace, m.richerOrder);
}

void OfflineCmd::Execute(DWORD roomId, IChatConnectionListen* listener) { listener->OnRcvUserOffline(roomId, m_user); }

void AddBlackListCmd::Execute(DWORD roomId, IChatConnectionListen* listener) {
  listener->OnRcvAddBlackList(roomId, m_user);
}

void FreeBlackListCmd::Execute(DWORD roomId, IChatConnectionListen* listener) {
  listener->OnRcvFreeBlackList(roomId, m_user);
}

void AddCfWaitCmd::Execute(DWORD roomId, IChatConnectionListen* listener) { listener->OnRcvAddCfWait(roomId, m_user); }

void RemoveCfWaitCmd::Execute(DWORD roomId, IChatConnectionListen* listener) {
  listener->OnRcvRemoveCfWait(roomId, m_user);
}

void ConfJoinCmd::Execute(DWORD roomId, IChatConnectionListen* listener) {
  listener->OnRcvConfJoin(roomId, m_user, m_micIndex, m_maxMicTime, m_operator);
}

void ConfExitCmd::Execute(DWORD roomId, IChatConnectionListen* listener) {
  listener->OnRcvConfExit(roomId, m_user, m_operator);
}

void ConfKickoutCmd::Execute(DWORD roomId, IChatConnectionListen* listener) {
  listener->OnRcvConfKickOut(roomId, m_user, m_operator);
}

void KickoutCmd::Execute(DWORD roomId, IChatConnectionListen* listener) {
  // The two zeros fill the slots of the values the command does not keep.
  listener->OnRcvKickOut(roomId, m_target, m_operator, m_action, 0, 0);
}

void PlayMusicCmd::Execute(DWORD roomId, IChatConnectionListen* listener) {
  listener->OnRcvPlayMusic(roomId, m_value, m_music);
}

void SyncCmd::Execute(DWORD roomId, IChatConnectionListen* listener) { listener->OnRcvSync(roomId, m_value); }

void WBUrlCmd::Execute(DWORD roomId, IChatConnectionListen* listener) {
  // The url pointer belongs to this command's string, so a listener that needs it later must copy
  // it.
  listener->OnRcvWBUrl(roomId, m_url.c_str(), m_value1, m_value2);
}

void WBDefCmd::Execute(DWORD roomId, IChatConnectionListen* listener) { listener->OnRcvWBDef(roomId, m_value); }
