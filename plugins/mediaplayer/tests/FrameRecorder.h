// An input that keeps a copy of every frame it hands to the device library,
// read by the test's thread while the input's own thread delivers. With
// `passOn` the frame also goes on to the device library as usual.
#pragma once

#include <mutex>
#include <vector>

namespace cinemontest {

template <class Input, bool passOn = false>
class FrameRecorder : public Input {
 public:
  using Input::Input;
  std::vector<std::vector<char>> Frames() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_frames;
  }

 protected:
  void DeliverFrame(char* frame, int length) override {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_frames.emplace_back(frame, frame + length);
    }
    if constexpr (passOn) Input::DeliverFrame(frame, length);
  }

 private:
  std::mutex m_lock;
  std::vector<std::vector<char>> m_frames;
};

}  // namespace cinemontest
