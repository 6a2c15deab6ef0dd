// Arbitrary bytes as the datagrams a peer sends to a call endpoint once the
// call is up: audio into the jitter cache (with ticks that hand it to the
// worker), video chunks to the worker's reassembly in both quality modes,
// acknowledgements and commands. Whatever reaches the decoder is touched
// byte by byte instead of decoded.
//
// Input: repeated records of a control byte (bits 0-2: the type value put in
// front, none, audio, video, command, acknowledgement; bit 3: a cache tick
// after it; bit 4: switch the quality mode), a length byte (times four) and
// that many bytes (cut short at the end).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/xml/Markup.h"
#include "plugins/call/AVIOCustom.h"

namespace {

class Endpoint : public CAVIOCustom {
 public:
  Endpoint() : CAVIOCustom(1) {
    SetSleepHook([](DWORD) {});
  }
  ~Endpoint() override { EndCall(); }
  int OnReceiverAudioData(unsigned long, unsigned, unsigned char, char* data, unsigned len, int) override {
    Touch(data, len);
    return 1;
  }
  int OnReceiverVideoData(unsigned long, unsigned, unsigned char, char* data, unsigned len) override {
    Touch(data, len);
    return 1;
  }

 protected:
  // Acknowledgements and resends go nowhere; the devices are left alone.
  void Transmit(char*, unsigned int) override {}
  void EnableDevices(int) override {}

 private:
  static void Touch(const char* data, unsigned len) {
    volatile char x = 0;
    for (unsigned i = 0; i < len; ++i) x = static_cast<char>(x ^ data[i]);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One established endpoint for the whole run, past the audio it lets go at
  // the start; it stays reachable until the process ends, its worker with it.
  static Endpoint* const shared = [] {
    auto* e = new Endpoint;
    CMarkup accept("<CMDID><VERSION>3</VERSION></CMDID>");
    e->OnAccept(1, accept);
    e->OnEstablished(1);
    char silence[6] = {0x31, 0x31, 0, 0, 0, 0};
    for (unsigned i = 0; i < CAVIOCustom::kDiscardedAtStart; ++i) e->OnReceiverData(1, silence, sizeof silence);
    return e;
  }();
  static const char kTypes[][2] = {{0x31, 0x31}, {0x32, 0x31}, {0x33, 0x31}, {0x35, 0x31}};
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t control = data[at];
    size_t length = data[at + 1] * 4u;
    at += 2;
    if (length > size - at) length = size - at;
    std::vector<char> datagram;
    const unsigned type = control & 7;
    if (type >= 1 && type <= 4) datagram.assign(kTypes[type - 1], kTypes[type - 1] + 2);
    datagram.insert(datagram.end(), data + at, data + at + length);
    if (control & 16) shared->SetQualityMode(shared->GetQualityMode() == 0 ? 1 : 0);
    // The endpoint copies exactly this many bytes; a read past them is caught
    // here or on the worker.
    if (!datagram.empty()) shared->OnReceiverData(1, datagram.data(), static_cast<unsigned>(datagram.size()));
    if (control & 8) shared->UpdateTimer();
    at += length;
  }
  return 0;
}
