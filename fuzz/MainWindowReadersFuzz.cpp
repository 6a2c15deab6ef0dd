// Arbitrary bytes as a stream of the main server's messages and room notices
// for the lobby's main window: cut into messages by their own u16 total size
// (at least 4, at most what is left), each offered to every reader. The
// friend list never holds more than its bound and yields whole 180-byte
// records only; texts never come from outside the message.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/lobby/MainWindowReaders.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FriendListAssembly friends;
  size_t at = 0;
  while (size - at >= 4) {
    const size_t declared = data[at] | (data[at + 1] << 8);
    const size_t length = declared < 4 ? 4 : (declared > size - at ? size - at : declared);
    // A copy of exactly the message's bytes: a reader that looks past them
    // is caught by the sanitizer.
    std::vector<uint8_t> msg(data + at, data + at + length);
    const int n = static_cast<int>(msg.size());

    std::vector<FriendRecordMessage> records;
    if (friends.AddPart(msg.data(), n, records)) {
      for (const FriendRecordMessage& r : records) {
        Check(r.values.name.size() <= 12 && r.values.text2.size() <= 100 && r.group.size() <= 20);
        Check(r.values.kind == r.kind);
      }
    }
    Check(friends.BufferSize() <= kFriendListMaxBytes);
    if (n >= kFriendRecordSize) {
      FriendRecordMessage record;
      Check(ReadFriendRecord(msg.data(), msg.size(), record));
    }
    FriendChatMessage chat;
    if (ReadFriendChat(msg.data(), n, chat)) Check(n > 8 && chat.text.size() == static_cast<size_t>(n - 8));
    AvSignalMessage signal;
    if (ReadAvSignal(msg.data(), n, signal)) {
      Check(static_cast<size_t>(signal.length) + 12 == msg.size());
      // The signal's bytes lie inside the message.
      volatile uint8_t sum = 0;
      for (uint32_t i = 0; i < signal.length; ++i) sum = sum + signal.data[i];
    }
    IncomingTextMessage text;
    if (ReadIncomingText(msg.data(), n, text)) {
      Check(n > 9 && text.sender != 0);
      Check(text.text.size() == (n > kIncomingTextOffset ? static_cast<size_t>(n - kIncomingTextOffset) : 0u));
    }
    Check(ReadDoubleScoreRecord(msg.data(), n).size() == static_cast<size_t>(kDoubleScoreRecordSize));
    RoomLineMessage line;
    if (ReadRoomLine(msg.data(), n, line)) {
      Check(n > 8 && line.text.size() == static_cast<size_t>(n - 8));
      Check(RoomChatResultText(line.code) != nullptr);
    }
    at += length;
  }
  return 0;
}
