/*
 * Plays a known tone into one process, lets a second process play it back, and measures the pitch
 * of what came out. The tone goes from in.wav through the device manager and a UDP endpoint to the
 * peer, which leaves out-1.wav in its own folder. The two sides meet through the peer's output and
 * lifetime: its first line is the port to send to, and its exit ends the session here.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/tests/ScratchRegistry.h"
#include "libs/avdevices/tests/UdpAudioEndpoint.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/WavFile.h"
#include "testing/common/WaitFor.h"

namespace {

// One second of a 1 kHz tone, 16 kHz stereo 16-bit, as the microphone's file.
void WriteTone(const std::string& path) {
  plat::media::PcmFormat format;
  format.channels = 2;
  format.rate = 16000;
  format.bits = 16;
  // Two channels of 16 bits make 4 bytes a frame, so the header announces 64,000 data bytes,
  // exactly what the loop below appends.
  std::vector<BYTE> bytes = plat::media::WavHeader(format, 16000 * 4);
  for (int i = 0; i < 16000; ++i) {
    const auto v = static_cast<int16_t>(10000 * std::sin(2 * std::numbers::pi * 1000 * i / 16000.0));
    for (int c = 0; c < 2; ++c) {
      bytes.push_back(static_cast<BYTE>(v & 0xFF));
      bytes.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    }
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// The mean period, in samples, of the left channel's rising zero crossings
// over the loud part of the sound; 0 when there is no tone.
double MeanPeriod(const std::vector<BYTE>& bytes, const plat::media::WavInfo& info) {
  // Takes the data as 16-bit stereo, 4 bytes a frame; another layout would give a meaningless
  // period.
  const size_t frames = info.dataBytes / 4;
  std::vector<int> left(frames);
  for (size_t i = 0; i < frames; ++i) {
    int16_t v;
    std::memcpy(&v, bytes.data() + info.dataOffset + i * 4, 2);
    left[i] = v;
  }
  long first = -1, last = -1, crossings = 0;
  bool trough = false;
  for (size_t i = 1; i < frames; ++i) {
    // Small wobbles around zero never arm this flag, so noise in quiet stretches adds no
    // crossings.
    if (left[i] < -1000) trough = true;
    // A rising crossing out of a real trough.
    if (!trough || left[i - 1] >= 0 || left[i] < 0) continue;
    trough = false;
    if (first < 0) first = static_cast<long>(i);
    last = static_cast<long>(i);
    ++crossings;
  }
  if (crossings < 20) return 0;
  // N crossings enclose N - 1 periods: crossings at 16, 32 and 48 give (48 - 16) / 2 = 16.
  return static_cast<double>(last - first) / static_cast<double>(crossings - 1);
}

TEST(TwoProcessAudio, AToneFromOneMicrophoneIsPlayedByThePeer) {
  ScratchRegistry scratch;
  const std::string a = scratch.dir() + "/a", b = scratch.dir() + "/b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  WriteTone(a + "/in.wav");

  QProcess peer;
  peer.start(QCoreApplication::applicationDirPath() + "/camvox_audio_peer",
             {QString::fromStdString(b), QStringLiteral("3")});
  ASSERT_TRUE(peer.waitForStarted(10000));
  ASSERT_TRUE(testing_support::WaitFor([&] { return peer.canReadLine(); }, 20000));
  const unsigned short port = static_cast<unsigned short>(peer.readLine().trimmed().toUInt());
  ASSERT_NE(port, 0);

  ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + a));
  CAVIODevManager& m = CAVIODevManager::getInstance();
  m.SetAudioCodec("SPEEXSTEREO", nullptr);
  {
    UdpAudioEndpoint endpoint(1);
    endpoint.SetPeer(port);
    m.RegisterAVIOCustom(1, &endpoint, 9, 1, 1);
    ASSERT_TRUE(testing_support::WaitFor([&] { return peer.state() == QProcess::NotRunning; }, 30000));
    // The manager was given the endpoint's address, so it must let go before the block destroys
    // the endpoint.
    m.unRegisterAVIOCustom(1);
  }
  CAVIODevManager::Release();
  plat::media::SetSoundBackend("null");
  EXPECT_EQ(peer.exitCode(), 0);
  const std::string said = peer.readAll().toStdString();

  std::vector<BYTE> bytes;
  plat::media::WavInfo info;
  ASSERT_TRUE(plat::media::ReadWavFile(b + "/out-1.wav", bytes, info)) << said;
  EXPECT_GE(info.dataBytes, 16000u * 4 / 2) << said;  // at least half a second played
  const double period = MeanPeriod(bytes, info);
  // 16,000 samples a second over 1,000 Hz is 16 samples a period; 15.2 to 16.8 passes, and the 0
  // for a missing tone fails.
  EXPECT_NEAR(period, 16.0, 16.0 * 0.05) << said;
}

}  // namespace
