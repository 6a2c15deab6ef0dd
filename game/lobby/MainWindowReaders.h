// The readers of the main-server messages and room notices the lobby's main
// window takes: the 180-byte friend record, the friend list that comes in
// parts, friend chat and its signalling, incoming text messages, the
// double-score record and the room's chat and notice lines. Each reads only
// inside the bytes it is given and answers false for a message of a size it
// does not take.
//
// Plain functions and one assembly object, owned by the main window; UI
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"

constexpr int kFriendRecordSize = 180;
constexpr int kDoubleScoreRecordSize = 620;
// The friend list collected from its parts never grows beyond this: a
// server's announced total is not trusted with the memory.
constexpr size_t kFriendListMaxBytes = 1u << 20;
// Offsets of an incoming text message.
constexpr int kIncomingTextOffset = 37;

// A 180-byte friend record: the values AddFriendToGroup stores, its group
// and its kind (2 an enemy).
struct FriendRecordMessage {
  FriendRecord values;
  std::string group;
  uint32_t kind = 0;
};
// Reads a record from `bytes`; false when fewer than 180 bytes are given.
bool ReadFriendRecord(const uint8_t* bytes, size_t n, FriendRecordMessage& out);

// MSG_CS_FRIEND_LIST_PARTS collected into the window's buffer: a first part
// (bit 0 of the flags) with a non-zero total (flags >> 2) sets the buffer's
// length to the total and its position to the start; every part writes its
// data at the position; a last part (bit 1) reads the whole 180-byte records
// from the start.
class FriendListAssembly {
 public:
  // False until a last part; then `records` holds the list's records.
  bool AddPart(const void* msg, int size, std::vector<FriendRecordMessage>& records);
  size_t BufferSize() const { return m_buffer.size(); }

 private:
  std::vector<uint8_t> m_buffer;
  size_t m_position = 0;
};

// MSG_CS_FRIEND_CHAT_ACK: size > 8; the text is the rest (no terminator).
struct FriendChatMessage {
  uint32_t sender = 0;
  std::string text;
};
bool ReadFriendChat(const void* msg, int size, FriendChatMessage& out);

// MSG_CS_AV_SIGNAL_ACK: size = length + 12; the data points into msg.
struct AvSignalMessage {
  uint32_t sender = 0;
  uint32_t length = 0;
  const uint8_t* data = nullptr;
};
bool ReadAvSignal(const void* msg, int size, AvSignalMessage& out);

// MSG_CS_TEXT_MESSAGE_ACK with a sender (size > 9): the flag byte at 8 (0:
// ignore it) and the text from 37 (none in a shorter message).
struct IncomingTextMessage {
  uint32_t sender = 0;
  uint8_t flag = 0;
  std::string text;
};
bool ReadIncomingText(const void* msg, int size, IncomingTextMessage& out);

// MSG_CS_DOUBLE_SCORE_STATE: the body in a 620-byte record, cut or
// zero-padded.
std::vector<uint8_t> ReadDoubleScoreRecord(const void* msg, int size);

// A user number at 4 and a text from 8 to the end (MSG_RS_CHAT,
// MSG_RS_NOTICE): false for a message of 8 bytes or fewer.
struct RoomLineMessage {
  uint32_t sender = 0;
  uint8_t code = 0;  // the byte at 8
  std::string text;
};
bool ReadRoomLine(const void* msg, int size, RoomLineMessage& out);

// The text of a room chat result code other than 1.
const char* RoomChatResultText(uint8_t code);
