// Arbitrary datagrams into a sending and a receiving windowed layer, as from
// the peer and as from the engine, with resend passes and stops between; then
// the rest of the input as a received CALL document for a transfer endpoint.
// Each input is a byte of modes, a run of records (one byte choosing the
// target, a u16 length, the datagram) up to a record of length 0xFFFF, and
// the document.
#include <cstdint>
#include <cstring>
#include <string>

#include "include/hostadd/IMBase.h"
#include "platform/xml/Markup.h"
#include "plugins/filetransfer/FTPReceiver.h"
#include "plugins/filetransfer/UDPSendFileProxy.h"
#include "fuzz/TransferFuzzSinks.h"

namespace {

using transfer_fuzz::Quiet;
using transfer_fuzz::Sink;

// Every caller is a contact; no window is ever found.
class Host : public IMBase {
 public:
  void GetContactInfo(DWORD uin, IMContact* out) override {
    if (!out) return;
    out->number = uin;
    out->setValid(true);
  }
};

void ReadCall(const std::string& text) {
  static Host host;
  IMBase::SetIMInstance(&host);
  CUDPSendFileProxy::SetIncomingWindowHook(
      [](CUDPSendFileProxy*, const IMContact&) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(1)); });
  CMarkup xml;
  if (!xml.SetDoc(text)) return;
  auto* endpoint = new CUDPSendFileProxy(7);
  endpoint->OnCall(7, xml);
  // The offered name never names a folder.
  const std::string name = endpoint->GetFileName();
  if (name == "." || name == ".." || name.find('/') != std::string::npos) __builtin_trap();
  delete endpoint;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sink sink;
  Quiet quiet;
  const uint8_t mode = size > 0 ? data[0] : 0;
  FTPReceiver sender(FTPReceiver::ROLE_SENDER, &quiet, (mode & 1) ? 1000 : 0, 1);
  FTPReceiver receiver(FTPReceiver::ROLE_RECEIVER, &quiet, (mode & 2) ? 1000 : 0, 1);
  for (FTPReceiver* layer : {&sender, &receiver}) {
    layer->SetLowerReceiver(&sink);
    layer->SetUpperReceiver(&sink);
  }
  size_t pos = size > 0 ? 1 : 0;
  while (pos + 3 <= size) {
    const uint8_t choice = data[pos];
    size_t length = data[pos + 1] | static_cast<size_t>(data[pos + 2]) << 8;
    pos += 3;
    if (length == 0xFFFF) break;
    if (length > size - pos) length = size - pos;
    const char* datagram = reinterpret_cast<const char*>(data + pos);
    pos += length;
    FTPReceiver& layer = (choice & 1) ? receiver : sender;
    switch ((choice >> 1) % 8) {
      case 0:
      case 1:
      case 2:
        layer.OnPeerData(datagram, static_cast<unsigned>(length));
        break;
      case 3:
      case 4:
        layer.Receive(datagram, static_cast<unsigned>(length));
        break;
      case 5:
        layer.OnTimer(FTPReceiver::TIMER_RESEND);
        break;
      case 6:
        layer.OnComplete();
        break;
      default:
        layer.Stop();
        break;
    }
  }
  if (pos < size) ReadCall(std::string(reinterpret_cast<const char*>(data + pos), size - pos));
  return 0;
}
