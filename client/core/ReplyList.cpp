/*
 * Reads and writes lists of replies as text files, one entry per line, in whatever data folder is
 * set at the time of the call. The quick and automatic variants only fix the file name.
 */
#include "client/core/ReplyList.h"

#include "client/core/TextModeFile.h"
#include "client/core/UserDB.h"

namespace {

// Each read returns at most this many characters and stops after a newline.
constexpr size_t kLinePiece = 127;

}  // namespace

void LoadTextLines(const char* fileName, std::vector<std::string>& out) {
  std::string text;
  if (!cfgfile::ReadText(GetDataFolder() + fileName, text)) return;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    bool newline = false;
    while (end < text.size() && end - pos < kLinePiece) {
      if (text[end++] == '\n') {
        newline = true;
        break;
      }
    }
    // A newline ends the piece and is dropped. A line of 200 characters gives entries of 127 and
    // 73, and a last line without a newline is still an entry.
    out.push_back(text.substr(pos, end - pos - (newline ? 1 : 0)));
    pos = end;
  }
}

void SaveTextLines(const char* fileName, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  cfgfile::WriteText(GetDataFolder() + fileName, text);
}

void LoadQuickReplies(std::vector<std::string>& out) { LoadTextLines("quickreply.txt", out); }
void SaveQuickReplies(const std::vector<std::string>& lines) { SaveTextLines("quickreply.txt", lines); }
void LoadAutoReplies(std::vector<std::string>& out) { LoadTextLines("autoreply.txt", out); }
void SaveAutoReplies(const std::vector<std::string>& lines) { SaveTextLines("autoreply.txt", lines); }
