/*
 * Decodes the media of each room member into files: the latest picture as a BMP and the sound as
 * one growing WAV. OnVideo and OnAudio find or make the sender's Member, which holds its own
 * codec, frame assembler and open file, so the streams do not disturb each other. Video chunks
 * pass through the assembler, which hands frames back to OnAssembledFrame; an audio packet is
 * decoded directly. Data that cannot be decoded is dropped without a line.
 */
#include "testing/roomclient/RoomDecoder.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "libs/avdevices/BmpSnapshot.h"
#include "libs/avdevices/CodecMgr.h"
#include "libs/avdevices/RoomFrameAssembly.h"
#include "platform/media/Wave.h"

namespace roomclient {

namespace {

// The room's codec settings, as the chat-room plug-in's receivers open them.
constexpr int kRoomVideoSize = 2;  // 320 x 240
constexpr int kAudioRate = 16000;
constexpr int kAudioChannels = 2;
// An audio packet: 0 u16 tag, 2 u8 reserved, 3 u8 sequence, 4 u16 payload
// length, 6 the payload.
constexpr unsigned kAudioHead = 6;

// Writes the lowest byte first, as WAV wants, whatever the machine's own order: 300 becomes 2C 01
// 00 00.
void Put32(std::fstream& f, std::streamoff at, uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  f.seekp(at);
  f.write(b, 4);
}

}  // namespace

struct RoomDecoder::Member : private IRoomFrameSink {
  Member(RoomDecoder& owner, DWORD uin) : owner(owner), uin(uin) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kAudioChannels;
    format.nSamplesPerSec = kAudioRate;
    format.wBitsPerSample = 16;
    // Two channels of 2 bytes each; the same 4 gives the bytes per second below, 64000.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = kAudioRate * 4;
    codec.SetAudioCodec("SPEEXSTEREO", &format);
    codec.SetAudioBitrate(16000);
    codec.SetVideoSize(kRoomVideoSize);
    audioOpen = codec.InitCodecA(0) == 1;
    codec.InitCodecV();
    // Sized after the video size is set and the codec opened, because the codec itself tells how
    // many bytes a picture takes.
    picture.resize(static_cast<size_t>(codec.GetImageBytes()));
    pcm.resize(64 * 1024);
  }

  void OnAssembledFrame(uint8_t, uint32_t, const char* data, uint32_t length) override {
    int size = 0;
    std::vector<char> in(data, data + length);
    if (codec.DecodeVideoData(in.data(), static_cast<int>(in.size()), picture.data(), &size, 0) != 1 || size <= 0)
      return;
    const BITMAPINFOHEADER& h = codec.GetBitmapInfo()->bmiHeader;
    const std::string name = owner.m_dir + "/video-" + std::to_string(uin) + ".bmp";
    // Written under another name and then renamed, so a program watching the folder does not pick
    // up a half-written picture. Each new picture replaces the member's last one.
    const std::string part = name + ".part";
    if (!WriteBmpSnapshot(part.c_str(), h, picture.data(), static_cast<uint32_t>(size))) return;
    std::error_code ec;
    std::filesystem::rename(part, name, ec);
    if (ec) return;
    owner.m_out("decoded video userId=" + std::to_string(uin) + " " + std::to_string(h.biWidth) + "x" +
                std::to_string(h.biHeight));
  }

  void Audio(const char* data, UINT length) {
    if (!audioOpen || length < kAudioHead) return;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // Low byte first: 2C 01 is 300, so the packet must be at least 306 bytes long. The subtraction
    // below cannot wrap because shorter packets than the head have already left. Bytes behind the
    // payload are ignored.
    const unsigned payload = p[4] | p[5] << 8;
    if (payload == 0 || payload > length - kAudioHead) return;
    std::vector<char> in(data + kAudioHead, data + kAudioHead + payload);
    int outLen = 0;
    if (codec.DecodeAudioData(in.data(), static_cast<int>(in.size()), pcm.data(), &outLen) != 1 || outLen <= 0 ||
        outLen > static_cast<int>(pcm.size()))
      return;
    // Opened only once some sound has been decoded, so a member who never speaks leaves no empty
    // file. An existing file of that name is emptied.
    if (!wav.is_open()) {
      const std::string name = owner.m_dir + "/audio-" + std::to_string(uin) + ".wav";
      wav.open(name, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
      if (!wav) return;
      char head[44] = {};
      std::memcpy(head, "RIFF", 4);
      std::memcpy(head + 8, "WAVEfmt ", 8);
      head[16] = 16;
      head[20] = 1;  // PCM
      head[22] = kAudioChannels;
      const uint32_t rate = kAudioRate, bytesPerSecond = kAudioRate * kAudioChannels * 2;
      std::memcpy(head + 24, &rate, 4);
      std::memcpy(head + 28, &bytesPerSecond, 4);
      head[32] = kAudioChannels * 2;
      head[34] = 16;
      std::memcpy(head + 36, "data", 4);
      wav.write(head, sizeof head);
    }
    wav.seekp(0, std::ios::end);
    wav.write(pcm.data(), outLen);
    dataBytes += static_cast<uint32_t>(outLen);
    // Both lengths are renewed after each packet, so the file is playable while it grows. The
    // first counts all but the leading 8 bytes: 640 bytes of sound give 676 here and 640 at offset
    // 40. The next packet has to seek to the end again.
    Put32(wav, 4, 36 + dataBytes);
    Put32(wav, 40, dataBytes);
    wav.flush();
  }

  RoomDecoder& owner;
  const DWORD uin;
  CCodecMgr codec;
  CRoomFrameAssembler assembler;
  bool audioOpen = false;
  std::vector<char> picture;
  std::vector<char> pcm;
  std::fstream wav;
  uint32_t dataBytes = 0;

  void Video(const char* data, UINT length) { assembler.AddDatagram(data, length, *this); }
};

RoomDecoder::RoomDecoder(std::string dir, std::function<void(const std::string&)> out)
    : m_dir(std::move(dir)), m_out(std::move(out)) {}

RoomDecoder::~RoomDecoder() = default;

RoomDecoder::Member& RoomDecoder::Of(DWORD userId) {
  std::unique_ptr<Member>& member = m_members[userId];
  // Made on the member's first data and kept until the decoder goes, since decoding needs the
  // state left by earlier packets.
  if (!member) member = std::make_unique<Member>(*this, userId);
  return *member;
}

void RoomDecoder::OnVideo(DWORD userId, const char* data, UINT length) {
  if (data && length) Of(userId).Video(data, length);
}

void RoomDecoder::OnAudio(DWORD userId, const char* data, UINT length) {
  if (data && length) Of(userId).Audio(data, length);
}

}  // namespace roomclient
