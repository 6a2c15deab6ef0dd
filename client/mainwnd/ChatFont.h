// The user's chat font: the one character format every message window starts
// from, kept per account in "<number>\font.db" under the data root as the 60
// bytes of a rich-edit character format (little-endian fields, the face name
// NUL-padded). Free functions for the UI thread.
#pragma once

#include <string>

#include "platform/ui/RichEditConst.h"
#include "platform/wintypes.h"

constexpr size_t CHAT_FONT_BYTES = 60;

// `root` is the data root with its trailing backslash; the number is written
// as a decimal integer.
std::string ChatFontPath(const std::string& root, DWORD uin);

// Clears `cf` to all zero and reads the file into it; the file is created
// empty when it is missing. A file shorter than 60 bytes leaves `cf` all zero.
// True when a whole format was read.
bool LoadChatFont(const std::string& path, CHARFORMAT& cf);
// Writes the file from scratch with exactly the 60 bytes of `cf`.
bool SaveChatFont(const std::string& path, const CHARFORMAT& cf);
