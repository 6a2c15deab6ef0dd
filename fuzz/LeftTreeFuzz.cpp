// Arbitrary bytes as a stream of main-server messages for the game tree: the
// input is cut into messages by their own u16 total size (at least 4, at
// most what is left), each offered to every reader. Every reader accepts
// only its exact size; the activity assembly never holds more than the
// announced total and completes only with whole 234-byte records.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/lobby/LeftTreeReaders.h"
#include "include/tavolex/MessageIds.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ActivityAssembly activities;
  size_t at = 0;
  uint32_t announced = 0;
  while (size - at >= 4) {
    const size_t declared = data[at] | (data[at + 1] << 8);
    const size_t length = declared < 4 ? 4 : (declared > size - at ? size - at : declared);
    // A copy of exactly the message's bytes: a reader that looks past them
    // is caught by the sanitizer.
    std::vector<uint8_t> msg(data + at, data + at + length);
    const int n = static_cast<int>(msg.size());
    RoomListMessage list;
    if (ReadRoomListMessage(msg.data(), n, list)) {
      Check(list.entry.size() == 58);
      Check(list.withMatch ? n == kRoomListExMessageSize : n == kRoomListMessageSize);
      Check(list.withMatch || list.matchId == 0);
    }
    RoomChangedMessage changed;
    if (ReadRoomChangedMessage(msg.data(), n, changed)) Check(n == kRoomChangedMessageSize);
    RoomStateMessage state;
    if (ReadRoomStateMessage(msg.data(), n, state)) Check(n == kRoomStateMessageSize && state.caption.size() <= 40);
    RoomCountMessage count;
    if (ReadRoomCountMessage(msg.data(), n, count)) Check(n == kRoomCountMessageSize);
    if (n >= 8 && (msg[4] & 1)) announced = static_cast<uint32_t>(msg[4] | (msg[5] << 8) | (msg[6] << 16) | (msg[7] << 24)) >> 2;
    if (announced > (1u << 20)) {
      // The list's size is the server's word; the fuzzer keeps it small.
      at += length;
      continue;
    }
    std::vector<ActivityRecord> records;
    if (activities.AddPart(msg.data(), n, records)) {
      Check(records.size() == announced / kActivityRecordSize);
      for (const ActivityRecord& r : records) Check(r.caption.size() <= 30 && r.address.size() <= 200);
    }
    at += length;
  }
  return 0;
}
