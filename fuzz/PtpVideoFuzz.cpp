// Arbitrary bytes as the datagrams a peer sends to the client's peer-to-peer
// video endpoint once the link is up. The endpoint copies each one to its
// worker, which reads the audio head or reassembles video chunks; whatever
// comes through is touched byte by byte instead of decoded.
//
// Input: repeated records of a length byte (times four) and that many bytes
// (cut short at the end); every other record gets an audio or a video type
// value in front, so both paths are reached often.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/dialogs/IMPTPChatCustom.h"

namespace {

class Endpoint : public CIMPTPChatCustom {
 public:
  Endpoint() : CIMPTPChatCustom(1, 9) {}
  ~Endpoint() override { EndLink(); }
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
  // One established endpoint for the whole run; it stays reachable until the
  // process ends, its worker with it.
  static Endpoint* const shared = [] {
    auto* e = new Endpoint;
    e->OnEstablished(1);
    return e;
  }();
  size_t at = 0;
  int record = 0;
  while (at < size) {
    size_t length = data[at] * 4u;
    ++at;
    if (length > size - at) length = size - at;
    std::vector<char> datagram;
    if (record % 4 == 1) datagram = {0x31, 0x31};
    if (record % 4 == 3) datagram = {0x32, 0x31};
    datagram.insert(datagram.end(), data + at, data + at + length);
    // The endpoint copies exactly this many bytes; a read past them is caught
    // on the worker.
    if (!datagram.empty()) shared->OnReceiverData(1, datagram.data(), static_cast<unsigned>(datagram.size()));
    at += length;
    ++record;
  }
  return 0;
}
