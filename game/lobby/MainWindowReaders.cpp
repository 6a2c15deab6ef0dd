/*
 * Decodes server messages into plain structs, reading at fixed offsets that count from the start
 * of the message, header included. A size check decides first whether a message is taken; when it
 * is refused the caller gets false and should not use the output. The friend list is the one case
 * with state: its parts must reach the same FriendListAssembly in order, and the last part cuts
 * the collected bytes into records through ReadFriendRecord.
 */
#include "game/lobby/MainWindowReaders.h"

#include <algorithm>
#include <cstring>

#include "include/tavolex/GameMessage.h"

using tavolex::MsgReader;

namespace {

// The bytes from `offset` to the end, zeros included: texts on the wire have
// no terminator.
std::string Tail(const void* msg, int size, int offset) {
  if (!msg || size <= offset) return std::string();
  return std::string(static_cast<const char*>(msg) + offset, static_cast<size_t>(size - offset));
}

}  // namespace

// Offsets 140 to 159 of the record are skipped. The kind and group are stored twice, beside the
// values and inside them, so both copies must change together.
bool ReadFriendRecord(const uint8_t* bytes, size_t n, FriendRecordMessage& out) {
  if (!bytes || n < static_cast<size_t>(kFriendRecordSize)) return false;
  const MsgReader r(bytes, kFriendRecordSize);
  out = FriendRecordMessage{};
  out.values.uin = r.U32(0);
  out.values.value1 = r.U32(4);
  out.values.value2 = r.U32(8);
  out.values.value3 = r.U32(12);
  out.values.name = r.Text(16, 12);
  out.values.text2 = r.Text(28, 100);
  out.values.value4 = r.U32(128);
  out.values.online = r.U32(132);
  out.kind = r.U32(136);
  out.values.kind = out.kind;
  out.group = r.Text(160, 20);
  out.values.group = out.group;
  return true;
}

bool FriendListAssembly::AddPart(const void* msg, int size, std::vector<FriendRecordMessage>& records) {
  records.clear();
  const MsgReader r(msg, size);
  if (!r.Fits(0, 8)) return false;
  // Bit 0 marks a first part, bit 1 a last part, and the rest is the total in bytes. Flags 1443
  // are 360 * 4 + 3: a single part that is both first and last, announcing 360 bytes, or two
  // records.
  const uint32_t flags = r.U32(4);
  if (flags & 1) {
    const size_t total = flags >> 2;
    if (total != 0) {
      m_buffer.assign(std::min(total, kFriendListMaxBytes), 0);
      m_position = 0;
    }
  }
  const auto* data = static_cast<const uint8_t*>(msg) + 8;
  // Fits(0, 8) has passed, so this cannot go below zero.
  size_t length = static_cast<size_t>(size) - 8;
  // What would pass the bound is dropped; the records before it stay.
  if (m_position < kFriendListMaxBytes) {
    length = std::min(length, kFriendListMaxBytes - m_position);
    if (m_buffer.size() < m_position + length) m_buffer.resize(m_position + length);
    if (length) std::memcpy(m_buffer.data() + m_position, data, length);
    m_position += length;
  }
  if (!(flags & 2)) return false;
  m_position = 0;
  // Whole records only: a short remainder at the end is no friend.
  for (size_t at = 0; at + kFriendRecordSize <= m_buffer.size(); at += kFriendRecordSize) {
    FriendRecordMessage record;
    ReadFriendRecord(m_buffer.data() + at, kFriendRecordSize, record);
    records.push_back(record);
  }
  return true;
}

bool ReadFriendChat(const void* msg, int size, FriendChatMessage& out) {
  const MsgReader r(msg, size);
  if (size <= 8) return false;
  out.sender = r.U32(4);
  out.text = Tail(msg, size, 8);
  return true;
}

bool ReadAvSignal(const void* msg, int size, AvSignalMessage& out) {
  const MsgReader r(msg, size);
  if (!r.Fits(0, 12)) return false;
  const uint32_t length = r.U32(8);
  // Message of 20 bytes must announce a length of 8. The data is not copied, so out.data is valid
  // just as long as msg is.
  if (static_cast<uint64_t>(length) + 12 != static_cast<uint64_t>(size)) return false;
  out.sender = r.U32(4);
  out.length = length;
  out.data = static_cast<const uint8_t*>(msg) + 12;
  return true;
}

bool ReadIncomingText(const void* msg, int size, IncomingTextMessage& out) {
  const MsgReader r(msg, size);
  if (size <= 9 || r.U32(4) == 0) return false;
  out.sender = r.U32(4);
  out.flag = r.U8(8);
  out.text = Tail(msg, size, kIncomingTextOffset);
  return true;
}

std::vector<uint8_t> ReadDoubleScoreRecord(const void* msg, int size) {
  std::vector<uint8_t> record(kDoubleScoreRecordSize, 0);
  if (msg && size > 4) {
    // A 104-byte message fills the first 100 bytes of the record and leaves 520 zeros.
    const size_t body = std::min(static_cast<size_t>(size - 4), record.size());
    std::memcpy(record.data(), static_cast<const uint8_t*>(msg) + 4, body);
  }
  return record;
}

bool ReadRoomLine(const void* msg, int size, RoomLineMessage& out) {
  const MsgReader r(msg, size);
  if (size <= 8) return false;
  out.sender = r.U32(4);
  out.code = r.U8(8);
  // The byte at 8 is read both as the code and as the first character of the text; the message
  // kind decides which of the two the caller wants.
  out.text = Tail(msg, size, 8);
  return true;
}

const char* RoomChatResultText(uint8_t code) {
  switch (code) {
    case 5:
      return "您当前正处于禁言状态，您的聊天信息没有被发送！";
    case 6:
      return "小喇叭尚未准备好，您的聊天信息没有被发送！请稍事休息。";
    case 7:
      return "由于您发送的聊天信息中包含被禁用的文字或字符，聊天信息没有被发送！请重新组织后再次发送。";
    default:
      return "在房间内聊天时发生系统错误，您的聊天信息没有被发送！请联系客服。";
  }
}
