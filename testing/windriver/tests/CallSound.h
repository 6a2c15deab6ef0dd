// What a side of a call heard, against what its peer's microphone played:
// the peer's tone at its frequency and at the level a round trip through the
// call's coder alone gives, in every half second of the call's sound.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "libs/avdevices/CodecMgr.h"
#include "platform/media/WavFile.h"
#include "testing/common/ToneMeasure.h"

namespace windriver_tests {

struct MonoSound {
  int rate = 0;
  std::vector<double> samples;  // the channels' mean
  std::vector<BYTE> pcm;        // the data chunk's bytes
  unsigned channels = 0;
};

inline bool ReadMonoSound(const std::string& path, MonoSound* sound) {
  std::vector<BYTE> bytes;
  plat::media::WavInfo info;
  if (!plat::media::ReadWavFile(path, bytes, info) || info.format.bits != 16 || info.format.channels == 0) return false;
  sound->rate = static_cast<int>(info.format.rate);
  sound->channels = info.format.channels;
  sound->pcm.assign(bytes.begin() + static_cast<long>(info.dataOffset),
                    bytes.begin() + static_cast<long>(info.dataOffset + info.dataBytes));
  const size_t frames = info.dataBytes / (2u * info.format.channels);
  sound->samples.resize(frames);
  for (size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (unsigned c = 0; c < info.format.channels; ++c) {
      const size_t at = (f * info.format.channels + c) * 2;
      sum += static_cast<int16_t>(sound->pcm[at] | sound->pcm[at + 1] << 8);
    }
    sound->samples[f] = sum / info.format.channels;
  }
  return true;
}

// The level of a microphone's sound (16 kHz stereo, as the call captures it)
// after the call's coder and decoder alone, once the first half second has
// settled; 0 when it cannot be had.
inline double CoderRoundTripRms(const std::string& microphoneWav) {
  MonoSound in;
  if (!ReadMonoSound(microphoneWav, &in) || in.rate != 16000 || in.channels != 2) return 0;
  CCodecMgr sender, receiver;
  sender.SetAudioCodec("SPEEXSTEREO", nullptr);
  receiver.SetAudioCodec("SPEEXSTEREO", nullptr);
  if (sender.InitCodecA(0) != 1 || receiver.InitCodecA(0) != 1) return 0;
  const size_t frameBytes = static_cast<size_t>(sender.GetAudioFrameBytes());
  std::vector<double> decoded;
  std::vector<char> frame(frameBytes), coded(640), pcm(frameBytes);
  for (size_t at = 0; at + frameBytes <= in.pcm.size(); at += frameBytes) {
    std::memcpy(frame.data(), in.pcm.data() + at, frameBytes);
    int len = 0, out = 0;
    if (sender.EncodeAudioData(frame.data(), static_cast<int>(frameBytes), coded.data(), &len) != 1) return 0;
    if (receiver.DecodeAudioData(coded.data(), len, pcm.data(), &out) != 1) return 0;
    for (int i = 0; i + 3 < out; i += 4) {
      int16_t l, r;
      std::memcpy(&l, &pcm[static_cast<size_t>(i)], 2);
      std::memcpy(&r, &pcm[static_cast<size_t>(i) + 2], 2);
      decoded.push_back((l + r) / 2.0);
    }
  }
  if (decoded.size() <= 8000) return 0;
  return testing_support::Rms(decoded, 8000, decoded.size() - 8000);
}

// Of a side's played sounds (`soundFolder`/out-N.wav), the call's: the one in
// which `hertz` is the strongest frequency for the most half seconds. Its
// path, "" when there is none.
inline std::string CallSoundFile(const std::string& soundFolder, double hertz) {
  std::string best;
  int bestWindows = -1;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(soundFolder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, std::regex("out-[0-9]+\\.wav"))) continue;
    MonoSound sound;
    if (!ReadMonoSound(entry.path().string(), &sound) || sound.rate <= 0) continue;
    const size_t window = static_cast<size_t>(sound.rate) / 2;
    int windows = 0;
    for (size_t at = 0; at + window <= sound.samples.size(); at += window) {
      if (testing_support::Rms(sound.samples, at, window) < 500) continue;
      const double f = testing_support::StrongestHertz(sound.samples, at, window, sound.rate);
      if (f > 0.98 * hertz && f < 1.02 * hertz) ++windows;
    }
    if (windows > bestWindows) {
      bestWindows = windows;
      best = entry.path().string();
    }
  }
  return best;
}

// What is wrong with the tone a side heard from its peer, whose microphone
// played `peerMicrophoneWav`, a steady tone of `hertz`: "" when every half
// second of at least `minimumSeconds` of the call's sound (after its first
// half second) carries that tone within 2 % of its frequency and within 3 dB
// of the coder's round-trip level.
inline std::string HeardToneMismatch(const std::string& soundFolder, const std::string& peerMicrophoneWav,
                                     double hertz, double minimumSeconds) {
  const double reference = CoderRoundTripRms(peerMicrophoneWav);
  if (reference <= 0) return "no round trip of " + peerMicrophoneWav;
  const std::string file = CallSoundFile(soundFolder, hertz);
  if (file.empty()) return "no played sound in " + soundFolder;
  MonoSound sound;
  if (!ReadMonoSound(file, &sound)) return "cannot read " + file;
  const std::string wrong = testing_support::ToneMismatch(sound.samples, sound.rate, hertz, reference, minimumSeconds, 0.5);
  return wrong.empty() ? wrong : file + ": " + wrong;
}

}  // namespace windriver_tests
