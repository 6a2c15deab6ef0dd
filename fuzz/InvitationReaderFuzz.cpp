// Arbitrary bytes as the text of a received invitation. The reader must
// never read outside the text, and what it hands over must be a document of
// its own or the text's own document part.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/mainwnd/InvitationReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const InvitationText read = ReadInvitation(text);
  switch (read.kind) {
    case InvitationText::kNone:
      if (!read.handOver.empty() || !read.targetClass.empty()) std::abort();
      break;
    case InvitationText::kRoomInvite:
      if (read.line1.empty() || !read.handOver.empty()) std::abort();
      break;
    case InvitationText::kGameInvite:
    case InvitationText::kOther:
      if (read.line1.empty() || read.targetClass.empty() || read.handOver.empty()) std::abort();
      if (read.line1.find('\n') != std::string::npos) std::abort();
      break;
  }
  return 0;
}
