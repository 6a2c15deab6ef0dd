// The room chat's readers and text rules, apart from its windows so that
// they can be checked (and fuzzed) byte by byte: the big-speaker and present
// notices, line-feed thinning, cuts at a whole character, the face codes of
// an outgoing line and the filter that server text streamed as RTF passes.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace roomchat {

constexpr size_t kNicknameMax = 12;
constexpr size_t kBigSpeakerTextMax = 1024;
constexpr size_t kSystemTextMax = 8190;
constexpr size_t kGmTextMax = 8094;
constexpr int kChatInputMax = 130;

// At most `max` bytes of GBK `text`, never ending in half a character.
std::string CutWhole(const std::string& text, size_t max);

struct BigSpeaker {
  uint32_t uin = 0;
  std::string nickname;  // at most 12 bytes
  std::string text;      // at most 1024 bytes
};
// MSG_RS_BIG_SPEAKER: u32 user at 4, u16 nickname length at 8, nickname at
// 12, the text to the message's end. False when too short for the fixed part.
bool ReadBigSpeaker(const void* msg, int size, BigSpeaker& out);

struct PresentNotice {
  uint32_t giver = 0;
  uint32_t receiver = 0;
  uint32_t kind = 0;  // 4 roses, 5 eggs
  uint32_t count = 0;
  std::string giverName;     // at most 12 bytes
  std::string receiverName;  // at most 12 bytes
};
// MSG_RS_PRESENT_ROSE_NOTICE: four u32 at 4..16, the giver's name length at
// 20, the two names from 28. False when too short for the fixed part.
bool ReadPresentNotice(const void* msg, int size, PresentNotice& out);

// Keeps the first three line feeds; later ones go, each with a carriage
// return just before it.
std::string DeleteEnterChar(const std::string& text);

// Puts the face codes "//fs" N "//fd" into the line at the positions of
// `faces` (character position -> face number), in ascending order: a face
// whose shifted position passes limit - 14 cuts the line there; a line
// longer than `limit` is cut at the last whole character within it.
std::string InsertFaceCodes(const std::string& text, const std::map<long, int>& faces, int limit);

// Server text is RTF when it starts with "{\rtf1\ansi\"; only its text,
// fonts, colours and bold may reach the output: groups of objects (\object),
// fields (\field) and pictures (\pict, \*\shppict, \nonshppict) are dropped
// whole. Groups left open are closed.
bool IsServerRtf(const std::string& text);
std::string FilterServerRtf(const std::string& rtf);

// The rose template of `count` in lobby/chat.ini [rose_chat]; "" when none.
std::string RoseTemplate(uint32_t count);

}  // namespace roomchat
