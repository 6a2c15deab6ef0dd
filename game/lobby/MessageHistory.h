// The per-friend message file "msg/<own id>_<partner id>.msg": the layout of
// its records, shared by the lobby's writer and the friend message dialogs'
// reader, and the reader itself.
//
// Records are appended at the end of the file, little-endian, texts in GBK:
//
//   offset  size   field
//   0       4      sender's user id
//   4       32     sender's name, zero-padded (32 bytes: no terminator)
//   36      4      partner's user id (the other player of the conversation)
//   40      32     partner's name, as above
//   72      16     local time of writing: year, month, day of week, day,
//                  hour, minute, second, milliseconds, 16 bits each
//   88      4      n, the text's length in bytes
//   92      n + 1  the text and a terminating zero
//   93 + n  4      n again, so that a reader can walk back from the end
//
// A record is 97 + n bytes. Any thread; the caller serialises access to one
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kHistoryNameBytes = 32;
constexpr size_t kHistoryHeadBytes = 92;   // up to and with the first length
constexpr size_t kHistoryFixedBytes = 97;  // a record with an empty text
// The friend message dialogs list at most this many of the newest records.
constexpr size_t kHistoryListedRecords = 30;

struct MessageHistoryTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t dayOfWeek = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

struct MessageHistoryRecord {
  uint32_t senderId = 0;
  std::string senderName;  // at most 32 bytes are stored
  uint32_t partnerId = 0;
  std::string partnerName;
  MessageHistoryTime time;
  std::string text;

  // The record's bytes as they are appended to the file.
  std::string Encode() const;
  // Reads the fixed head of a record (kHistoryHeadBytes bytes): everything
  // but the text; returns the text length the head announces.
  static uint32_t DecodeHead(const unsigned char* head, MessageHistoryRecord* out);
};

// "msg/%d_%d.msg" of the two ids.
std::string MessageHistoryFile(uint32_t ownId, uint32_t partnerId);

// Appends `record` to the message file of the two ids ("msg/..." under the
// data root), made when missing and never truncated, held exclusively while
// it is written. The names are cut at the last whole character within their
// 32 bytes. False on any file error (nothing then is promised of the file).
bool AppendMessageHistory(uint32_t ownId, uint32_t partnerId, const MessageHistoryRecord& record);

// The local calendar time of plat::Now() (the test clock's when installed),
// milliseconds 0.
MessageHistoryTime MessageHistoryNow();

// The line a dialog's history list shows for a record:
// "(yyyy年M月d日,HH:mm:ss)  sender\r\ntext".
std::string MessageHistoryLine(const MessageHistoryRecord& record);

// The newest records of the file of the two ids, newest first, at most
// `limit`. The file is created (empty) when it is missing. Reading walks back
// from the end by each record's trailing length and ends quietly at the first
// record that does not hold together: a trailing length that does not fit in
// the bytes before it or whose leading copy differs, or a record cut short.
std::vector<MessageHistoryRecord> ReadMessageHistory(uint32_t ownId, uint32_t partnerId,
                                                     size_t limit = kHistoryListedRecords);
// The same records as the lines of the dialogs' history list.
std::vector<std::string> ReadMessageHistoryLines(uint32_t ownId, uint32_t partnerId,
                                                 size_t limit = kHistoryListedRecords);
