// Arbitrary bytes as an upload reply and as a web command. Neither reader
// may read outside the text; a refused text leaves the defaults.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/mainwnd/WebDocReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  UploadReply reply;
  if (!ReadUploadReply(text, &reply)) {
    if (reply.uin != 0 || reply.roomId != 0 || reply.type != 0 || reply.code != 0 || !reply.imageUrl.empty())
      std::abort();
  } else if (reply.imageUrl.size() > text.size()) {
    std::abort();
  }
  WebCommand command;
  if (!ReadWebCommand(text, &command)) {
    if (!command.appType.empty() || !command.commandType.empty() || command.roomId != 0) std::abort();
  } else if (command.appType.size() + command.commandType.size() > text.size()) {
    std::abort();
  }
  return 0;
}
