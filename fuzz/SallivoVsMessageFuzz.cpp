// The chat-room plug-in's small binary messages from the host: any bytes
// through both entry points, the boxes they raise answered by the test hook.
//
// Input: a control byte (its low bit picks the entry point; for the second,
// bit 1 is the flag and bit 2 picks command 4 or 10), then the message.
#include <cstddef>
#include <cstdint>

#include "platform/ui/MessageBox.h"
#include "platform/ui/SystemMetrics.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "testing/pluginhost/RecordingHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plat::ui::RecordingAnswerer* answers = [] {
    const RECT screen{0, 0, 1000, 768};
    plat::ui::SetScreenForTests(&screen, &screen);
    return new plat::ui::RecordingAnswerer;
  }();
  static RecordingHost* host = new RecordingHost;
  (void)answers;
  if (size == 0) return 0;
  IMPTPChat::IMPTPChatPlugin plugin;
  const uint8_t control = data[0];
  const char* body = reinterpret_cast<const char*>(data + 1);
  const int length = static_cast<int>(size - 1);
  host->SetLoggedIn((control & 8) != 0);
  if ((control & 1) == 0) {
    plugin.onRecvVsMessage(body, length);
  } else {
    plugin.OnRcvVsMessageEx((control >> 1) & 1, (control & 4) ? 10 : 4, body, length);
  }
  return 0;
}
