// Arbitrary bytes as the text of a received channel signal or call.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/mainwnd/ChannelCallReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ChannelCallText call = ReadChannelCall(text);
  // One reading of the document: the two readers agree.
  if (call.valid != IsChannelSignal(text)) std::abort();
  if (!call.valid && (call.roomService || call.hasRoomId || call.hasType || call.isCall)) std::abort();
  if (call.isCall && !call.hasType) std::abort();
  return 0;
}
