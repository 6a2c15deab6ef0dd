// The room's outgoing audio/video endpoint. The device library hands it every
// encoded audio packet and video frame of the local microphone and camera; it
// frames them and sends them through the media channel of the room's
// connection, which the room server relays to the other members.
//
// Threads: SendAudioData runs on the device library's audio mixing thread and
// SendVideoData on its video mixing thread; each has its own buffer. Mode and
// media index are written by the room window's UI thread and read without a
// lock (a racing send uses the old or the new value).
#pragma once

#include <atomic>
#include <functional>

#include "libs/avdevices/AVIOCustomBase.h"
#include "plugins/chatroom/RoomMediaFrames.h"

class ChatConnection;

namespace IMPTPChat {

// What the sender needs of its room window: the room's connection, asked for
// at every send because the window replaces it when the room reconnects.
class IRoomMediaWnd {
 public:
  virtual ChatConnection* GetChatConnection() = 0;

 protected:
  ~IRoomMediaWnd() = default;
};

class CChatAVIOCustom : public IAVIOCustomBase {
 public:
  // Room for the largest encoded audio packet the device library hands over
  // (a Speex stereo packet of the room is 88 bytes); a larger one is not sent.
  static constexpr unsigned kMaxAudioPayload = 1400;
  static constexpr DWORD kFullChunkPauseMs = 3;

  CChatAVIOCustom(unsigned int ownUserNumber, IRoomMediaWnd* roomWnd);
  ~CChatAVIOCustom() override;

  int SendAudioData(unsigned int& sent, unsigned char seq, char* data, unsigned int len) override;
  int SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data,
                    unsigned int len) override;
  int SendMediaData(unsigned char kind, char* data, unsigned int len, int flag) override;

  // Written by the room window: the room's type (media goes out only in 2)
  // and the 0-based microphone slot the user holds.
  std::atomic<unsigned> m_nMode{2};
  std::atomic<unsigned char> m_nMediaIndex{0};

  // The pause after each full chunk; tests record it instead of sleeping.
  void SetSleepHook(std::function<void(DWORD)> hook) { m_sleep = std::move(hook); }

 private:
  ChatConnection* Connection() const;

  const unsigned int m_nOwnUser;
  IRoomMediaWnd* const m_pRoomWnd;
  std::function<void(DWORD)> m_sleep;
  char m_audioFrame[RoomAudioFrame::kHeadBytes + kMaxAudioPayload] = {};
  char m_videoChunk[RoomVideoChunk::kHeadBytes + RoomVideoChunk::kMaxChunk] = {};
};

}  // namespace IMPTPChat
