// The texts the main menu, the status menu and the tray icon show, cut to
// the room they have. Texts are GBK: a double-byte character counts as one
// character and is never split. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>

// An automatic reply as the away menu shows it: whole up to 20 characters,
// else its first 20 and "...".
std::string AwayMenuCaption(const std::string& reply);

// At most `maxBytes` bytes of `text`, without the first half of a
// double-byte character at the end.
std::string CutGbkBytes(const std::string& text, size_t maxBytes);

// The tray icon's tip: "<brand> <number>", at most 127 bytes.
std::string TrayTipText(const char* brand, unsigned long uin);

constexpr int kAwayCaptionChars = 20;
constexpr size_t kTrayTipBytes = 127;
