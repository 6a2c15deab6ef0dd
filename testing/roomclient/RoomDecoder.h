// RoomDecoder: the room media of each member decoded the way the chat-room
// plug-in's receiver decodes it, for tests to look at. Video chunks are put
// together per member (the device library's frame assembly) and decoded by
// a codec manager of the room's settings (320 x 240, 24-bit); the newest
// picture of member UIN is written as DIR/video-UIN.bmp (replaced whole, so
// a reader never sees half a file) and told as the line
// "decoded video userId=UIN WxH". Audio packets are decoded to 16 kHz 16-bit
// stereo and appended to DIR/audio-UIN.wav, whose header is kept up to date.
//
// One thread (the room connection's, the UI thread here). Test equipment.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/wintypes.h"

namespace roomclient {

class RoomDecoder {
 public:
  // `out` takes the lines about decoded pictures.
  RoomDecoder(std::string dir, std::function<void(const std::string&)> out);
  ~RoomDecoder();
  RoomDecoder(const RoomDecoder&) = delete;
  RoomDecoder& operator=(const RoomDecoder&) = delete;

  // One relayed video chunk or audio packet of member `userId`.
  void OnVideo(DWORD userId, const char* data, UINT length);
  void OnAudio(DWORD userId, const char* data, UINT length);

 private:
  struct Member;
  Member& Of(DWORD userId);

  std::string m_dir;
  std::function<void(const std::string&)> m_out;
  std::map<DWORD, std::unique_ptr<Member>> m_members;
};

}  // namespace roomclient
