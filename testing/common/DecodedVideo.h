// Video the way a remote peer's frames reach a window: a sender's codec
// manager encodes test-pattern camera pictures, and a plain endpoint decodes
// them on a thread of its own, which sends WM_AVIO_VIDEO to the endpoint's
// remote video window and waits for it, as a receive thread does.
// Header-only; the test owns both objects. Needs Camvox and plat_media.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "libs/avdevices/AVIOCustomBase.h"
#include "libs/avdevices/CodecMgr.h"
#include "platform/media/CameraPattern.h"
#include "testing/common/WaitFor.h"

namespace testing_support {

// The sending side: encodes test-pattern frames of one size (index into the
// codec's size table, 1 = 176 x 144).
class PatternSender {
 public:
  explicit PatternSender(int sizeIndex = 1) {
    m_codec.SetVideoSize(sizeIndex);
    m_ok = m_codec.InitCodecV() == 1;
  }
  bool Ok() const { return m_ok; }
  std::vector<char> Frame(unsigned number) {
    const BITMAPINFOHEADER& h = m_codec.GetBitmapInfo()->bmiHeader;
    std::vector<uint8_t> picture(static_cast<size_t>(m_codec.GetImageBytes()));
    plat::media::DrawTestPattern(picture.data(), h.biWidth, h.biHeight, number);
    std::vector<char> out(picture.size());
    int size = 0, key = 0;
    if (m_codec.EncodeVideoData(reinterpret_cast<char*>(picture.data()), static_cast<int>(picture.size()),
                                out.data(), &size, &key) != 1) {
      return {};
    }
    out.resize(static_cast<size_t>(size));
    return out;
  }

 private:
  CCodecMgr m_codec;
  bool m_ok = false;
};

// The receiving side: sends nothing, decodes what it is given.
class PlainEndpoint : public IAVIOCustomBase {
 public:
  explicit PlainEndpoint(unsigned id, int sizeIndex = 1) : IAVIOCustomBase(id) {
    m_CodecMgr.SetVideoSize(sizeIndex);
    InitCodec(0);
  }
  ~PlainEndpoint() override { DestroyCodec(); }
  int SendAudioData(unsigned& sent, unsigned char, char*, unsigned len) override {
    sent = len;
    return 1;
  }
  int SendVideoData(unsigned& sent, unsigned char, int, char*, unsigned len) override {
    sent = len;
    return 1;
  }
  // Decodes the frames on a thread of its own, as a receive thread would,
  // while this (the UI) thread goes on handling the messages the window is
  // sent; -1 when the thread did not finish in time.
  int DecodeOnThread(const std::vector<std::vector<char>>& frames, unsigned long from) {
    std::atomic<int> delivered{0};
    std::atomic<bool> done{false};
    std::thread receiver([&] {
      for (const auto& f : frames) {
        std::vector<char> copy = f;
        delivered += OnReceiverVideoData(from, static_cast<unsigned>(copy.size()), 0, copy.data(),
                                         static_cast<unsigned>(copy.size()));
      }
      done = true;
    });
    const bool finished = WaitFor([&] { return done.load(); }, 60000);
    receiver.join();
    return finished ? delivered.load() : -1;
  }
};

}  // namespace testing_support
