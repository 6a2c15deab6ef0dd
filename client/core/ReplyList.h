// The quick and automatic reply lists: text files in the current data folder
// (the account folder), one reply per line, CR LF line ends. Free functions on
// the UI thread; none reports an error: a missing file loads as no entries, a
// file that cannot be written is left as it was.
#pragma once

#include <string>
#include <vector>

// Appends the lines of the file in the current data folder to the list. A line
// longer than 127 characters comes back as several entries.
void LoadTextLines(const char* fileName, std::vector<std::string>& out);
// Writes the list to the file in the current data folder, replacing it.
void SaveTextLines(const char* fileName, const std::vector<std::string>& lines);

void LoadQuickReplies(std::vector<std::string>& out);
void SaveQuickReplies(const std::vector<std::string>& lines);
void LoadAutoReplies(std::vector<std::string>& out);
void SaveAutoReplies(const std::vector<std::string>& lines);
