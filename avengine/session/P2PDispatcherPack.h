// The receiving end of one remote player's media: the window painter of the
// player's video and the audio and video decode-plays that play and paint
// what arrives. Built by the session manager object's CreateChannel on the
// host's thread and handed to the player's session, which owns it from then
// on and destroys it through OnClose(false). OnData and SetAudioMode run on
// the P2P worker; the mute flag is written by the host's thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "avengine/session/P2PDataDispatcher.h"
#include "platform/wintypes.h"

namespace mevo {

class CDecodePlay;
class ChannelAVShow;

class P2PDispatcherPack : public P2PDataDispatcher {
 public:
  // Frames of width x height; a 160-pixel-wide channel asks for the small
  // video decoder. A part that cannot be made stays null and the channel
  // works with the rest.
  P2PDispatcherPack(HWND window, int width, int height, HICON icon, uint32_t uin);
  // The decode-plays go first (audio, then video) and are deleted here, not
  // handed to the deferred stopper; the window painter goes last.
  ~P2PDispatcherPack() override;
  P2PDispatcherPack(const P2PDispatcherPack&) = delete;
  P2PDispatcherPack& operator=(const P2PDispatcherPack&) = delete;

  // Video always; audio only while neither this channel nor all received
  // audio is muted; anything else is dropped. The packet is passed in place.
  void OnData(P2PInPacket* packet, uint32_t uin) override;
  void SetAudioMode(bool on, uint32_t uin) override;
  // false: the channel deletes itself.
  void OnClose(bool keep, uint32_t uin) override;

  bool muted() const { return m_muted.load(std::memory_order_acquire); }
  void set_muted(bool muted) { m_muted.store(muted, std::memory_order_release); }
  ChannelAVShow* window() const { return m_window; }
  CDecodePlay* audio() const { return m_audio; }
  CDecodePlay* video() const { return m_video; }

 private:
  ChannelAVShow* m_window = nullptr;
  CDecodePlay* m_audio = nullptr;
  CDecodePlay* m_video = nullptr;
  std::atomic<bool> m_muted{false};
};

}  // namespace mevo
