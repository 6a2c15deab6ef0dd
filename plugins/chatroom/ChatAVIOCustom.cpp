/*
 * Sends the local microphone and camera output to the room. Audio and video get a head written in
 * front of the payload in a member buffer, and other media go out as they come. Nothing is sent
 * unless the mode is 2, and the connection is fetched anew for each send. A missing connection
 * drops the data silently, and the send methods return 0 either way.
 */
#include "plugins/chatroom/ChatAVIOCustom.h"

#include <algorithm>
#include <cstring>

#include "libs/chatroom/ChatConnection.h"
#include "platform/sys/Sync.h"

namespace IMPTPChat {

CChatAVIOCustom::CChatAVIOCustom(unsigned int ownUserNumber, IRoomMediaWnd* roomWnd)
    : IAVIOCustomBase(ownUserNumber),
      m_nOwnUser(ownUserNumber),
      m_pRoomWnd(roomWnd),
      m_sleep([](DWORD ms) { plat::Sleep(ms); }) {}

CChatAVIOCustom::~CChatAVIOCustom() = default;

ChatConnection* CChatAVIOCustom::Connection() const {
  return m_pRoomWnd ? m_pRoomWnd->GetChatConnection() : nullptr;
}

int CChatAVIOCustom::SendAudioData(unsigned int& sent, unsigned char seq, char* data, unsigned int len) {
  if (m_nMode != 2 || !m_pRoomWnd) return 0;
  // The limit keeps the copy below inside m_audioFrame, which has room for the head plus
  // kMaxAudioPayload bytes.
  if (len > kMaxAudioPayload || (len > 0 && !data)) {
    sent = 0;
    return 0;
  }
  RoomAudioFrame head;
  head.sequence = seq;
  head.payloadLength = static_cast<uint16_t>(len);
  head.WriteHead(m_audioFrame);
  if (len > 0) std::memcpy(m_audioFrame + RoomAudioFrame::kHeadBytes, data, len);
  if (ChatConnection* connection = Connection())
    connection->SendChatAudio(0, m_nOwnUser, m_audioFrame, len + RoomAudioFrame::kHeadBytes, m_nMediaIndex);
  // Counts head and payload, and is set even when no connection took the frame.
  sent = len + RoomAudioFrame::kHeadBytes;
  return 0;
}

int CChatAVIOCustom::SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data,
                                   unsigned int len) {
  if (m_nMode != 2 || !m_pRoomWnd) return 0;
  if (len > 0 && !data) {
    sent = 0;
    return 0;
  }
  RoomVideoChunk head;
  head.frameSequence = frameNo;
  head.keyFlag = static_cast<uint8_t>(keyFrame);
  head.frameLength = len;
  // Each chunk overwrites the last one in m_videoChunk, so it must be handed over before the next
  // turn. A frame of two full chunks and a remainder gives three sends and two pauses.
  for (unsigned int offset = 0; offset < len; offset += RoomVideoChunk::kMaxChunk) {
    const unsigned chunk = std::min<unsigned>(RoomVideoChunk::kMaxChunk, len - offset);
    std::memcpy(m_videoChunk + RoomVideoChunk::kHeadBytes, data + offset, chunk);
    head.offset = static_cast<uint16_t>(offset & 0xFFFF);
    head.chunkLength = static_cast<uint16_t>(chunk);
    head.WriteHead(m_videoChunk);
    if (ChatConnection* connection = Connection())
      connection->SendChatVideo(0, m_nOwnUser, m_videoChunk, chunk + RoomVideoChunk::kHeadBytes, m_nMediaIndex);
    // Spaces out the datagrams of a large frame.
    if (chunk == RoomVideoChunk::kMaxChunk && m_sleep) m_sleep(kFullChunkPauseMs);
  }
  // Unlike audio, this counts the frame's bytes without the chunk heads.
  sent = len;
  return 0;
}

int CChatAVIOCustom::SendMediaData(unsigned char kind, char* data, unsigned int len, int flag) {
  if (m_nMode != 2) return 0;
  if (ChatConnection* connection = Connection())
    connection->SendMediaData(flag, kind, m_nOwnUser, data, len, m_nMediaIndex);
  return 0;
}

}  // namespace IMPTPChat
