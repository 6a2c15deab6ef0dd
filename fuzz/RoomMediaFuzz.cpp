// Arbitrary bytes as relayed room media for one slot receiver: audio (770)
// and video (771) datagrams, with pacer ticks between them. Frames that come
// together are checked to lie within what was received, not decoded.
//
// Input: repeated records of a control byte (bit 0: video, bit 1: a pacer
// tick after it), a length byte and that many bytes (cut short at the end).
#include <cstddef>
#include <cstdint>

#include "plugins/chatroom/IMPTSChatCustom.h"

namespace {

class Receiver : public IMPTPChat::CIMPTSChatCustom {
 public:
  Receiver() : CIMPTSChatCustom(1) {}
  ~Receiver() override { StopMedia(); }
  int OnReceiverAudioData(unsigned long, unsigned, unsigned char, char* data, unsigned len, int) override {
    Touch(data, len);
    return 1;
  }
  int OnReceiverVideoData(unsigned long, unsigned, unsigned char, char* data, unsigned len) override {
    Touch(data, len);
    return 1;
  }

 private:
  static void Touch(const char* data, unsigned len) {
    volatile char x = 0;
    for (unsigned i = 0; i < len; ++i) x = static_cast<char>(x ^ data[i]);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One receiver for the whole run (starting the codecs per input would
  // dominate); it stays reachable until the process ends.
  static Receiver* const shared = [] {
    auto* r = new Receiver;
    r->StartMedia();
    r->KillAudioTimer();
    return r;
  }();
  Receiver& receiver = *shared;
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t control = data[at];
    size_t length = data[at + 1] * 8u;
    at += 2;
    if (length > size - at) length = size - at;
    // An exact-size copy, so a read past the datagram is caught.
    auto* copy = new char[length ? length : 1];
    for (size_t i = 0; i < length; ++i) copy[i] = static_cast<char>(data[at + i]);
    receiver.OnRcvRoomMedia(copy, static_cast<int>(length), (control & 1) ? 771 : 770);
    delete[] copy;
    if (control & 2) receiver.OnAudioTimer();
    at += length;
  }
  return 0;
}
