#include "libs/chatroom/IChatConnectionListen.h"

// The optional slots do nothing: a listener that only cares about the room
// state need not hear about media or replies.

IChatConnectionListen::IChatConnectionListen() = default;
IChatConnectionListen::~IChatConnectionListen() = default;

void IChatConnectionListen::OnRcvChatVideo(DWORD /*roomId*/, DWORD /*userId*/, const char* /*data*/, UINT /*length*/) {}
void IChatConnectionListen::OnRcvChatAudio(DWORD /*roomId*/, DWORD /*userId*/, const char* /*data*/, UINT /*length*/) {}
void IChatConnectionListen::OnRcvMediaData(BYTE /*mediaKind*/, DWORD /*roomId*/, DWORD /*userId*/, const char* /*data*/, UINT /*length*/) {}
void IChatConnectionListen::OnRcvConfKickOutReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvAddManagerReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvDelManagerReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvConfOpenReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvConfCloseReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvConfFrozenReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvConfUnFrozenReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvModifyMsgSetupReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvUpdateRoomInfoReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvStopMusicReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvModifyAdvReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvAddBlackListReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvFreeBlackListReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvModifyInfoReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvConfModifyPassReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvModifyPassReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvRoomOpenReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvRoomCloseReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvConfTakeBackMicReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvConfSendMicReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvConfGiveUpMicReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvConfReqMicReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvConfInviteReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvConfResInviteReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvConfExitReply(DWORD /*roomId*/, WORD /*result*/) {}
void IChatConnectionListen::OnRcvConfJoinReply(DWORD /*roomId*/, WORD /*result*/) {}
