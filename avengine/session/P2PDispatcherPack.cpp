/*
 * Creates one window painter and two decode-plays through the pipeline seam, then routes each
 * packet by the media kind in its first byte: 2 to audio, 3 to video. Both decode-plays receive
 * the painter at creation, so it is made first and deleted last. OnClose can end the object's
 * life, so it has to be allocated with new.
 */
#include "avengine/session/P2PDispatcherPack.h"

#include "avengine/devices/ChannelAVShow.h"
#include "avengine/pipeline/DecodePlay.h"
#include "avengine/session/Mevo.h"
#include "avengine/session/Packet.h"
#include "avengine/session/PipelineSeam.h"

namespace mevo {
namespace {

// Returns null when the seam offers no createDecodePlay; OnData tests for that null before it uses
// a decode-play.
CDecodePlay* MakeDecodePlay(int media, int codec, int flag, ChannelAVShow* window) {
  const PipelineSeam& pipeline = Pipeline();
  if (!pipeline.createDecodePlay) return nullptr;
  // The seam hands decode-plays over as their common base.
  return static_cast<CDecodePlay*>(pipeline.createDecodePlay(media, codec, 1, flag, window));
}

}  // namespace

P2PDispatcherPack::P2PDispatcherPack(HWND window, int width, int height, HICON icon, uint32_t uin)
    : m_window(ChannelAVShow::Create(window, width, height, icon, uin)) {
  m_audio = MakeDecodePlay(2, 1, 0, m_window);
  m_video = MakeDecodePlay(3, 2, width != 160 ? 1 : 0, m_window);
}

P2PDispatcherPack::~P2PDispatcherPack() {
  if (m_audio) {
    // Runs before the delete because the call still takes m_audio.
    if (const auto clear = Pipeline().clearLevelWindow) clear(m_audio);
  }
  // Each destructor takes the object off its registry and stops its stream
  // before the window painter it draws on goes.
  delete m_audio;
  m_audio = nullptr;
  delete m_video;
  m_video = nullptr;
  delete m_window;
  m_window = nullptr;
}

void P2PDispatcherPack::OnData(P2PInPacket* packet, uint32_t) {
  if (!packet || packet->Length() <= 0) return;
  auto* bytes = reinterpret_cast<uint8_t*>(packet->Data());
  switch (bytes[0]) {
    case 3:
      if (m_video) m_video->OnReceivedData(bytes, packet->Length());
      break;
    case 2:
      if (!muted() && !AllReceivedAudioMuted() && m_audio) m_audio->OnReceivedData(bytes, packet->Length());
      break;
    default:
      break;
  }
}

void P2PDispatcherPack::SetAudioMode(bool on, uint32_t) {
  if (m_window) m_window->SetAudioMode(on);
}

void P2PDispatcherPack::OnClose(bool keep, uint32_t) {
  // No member may be touched after this, and the caller's pointer dangles.
  if (!keep) delete this;
}

}  // namespace mevo
