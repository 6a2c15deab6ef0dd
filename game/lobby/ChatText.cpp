#include "game/lobby/ChatText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "game/lobby/RoomChatText.h"

namespace chattext {

namespace {

constexpr char kFaceStart[] = "//fs";
constexpr char kFaceEnd[] = "//fd";
constexpr size_t kMarkLength = 4;
// What the history file holds in place of a face.
constexpr char kFaceInHistory[] = "[表情]";

}  // namespace

std::string EncodeFaces(std::string text, const std::map<uint32_t, int32_t>& faces) {
  if (faces.empty()) return text;
  size_t shift = 0;
  for (const auto& [position, number] : faces) {
    const size_t at = position + shift;
    if (at > kLastFaceByte) {
      if (at < text.size()) text.resize(at);
      break;
    }
    // A face the text no longer reaches (its placeholder gone) goes at the end.
    const size_t place = std::min(at, text.size());
    char code[32];
    std::snprintf(code, sizeof code, "%s%d%s", kFaceStart, number, kFaceEnd);
    const std::string inserted(code);
    text.insert(place, inserted);
    // The picture's placeholder follows the code.
    if (place + inserted.size() < text.size()) text.erase(place + inserted.size(), 1);
    shift += inserted.size() - 1;
  }
  if (text.size() > kFacedLineMax) text.resize(kFacedLineMax);
  return text;
}

BOOL InsertFaceText(FaceTextSink& sink, const std::string& text, COLORREF colour) {
  if (text.find(kFaceStart) == std::string::npos || text.find(kFaceEnd) == std::string::npos) return FALSE;
  std::string rest = text;
  while (!rest.empty()) {
    const size_t start = rest.find(kFaceStart);
    if (start == std::string::npos) break;
    const size_t end = rest.find(kFaceEnd, start + kMarkLength);
    if (end == std::string::npos) break;
    const std::string digits = rest.substr(start + kMarkLength, end - start - kMarkLength);
    if (start > 0) sink.AppendText(rest.substr(0, start), colour);
    sink.InsertFacePicture(std::atoi(digits.c_str()));
    sink.AppendHistoryOnly(kFaceInHistory);
    rest.erase(0, end + kMarkLength);
  }
  if (!rest.empty()) sink.AppendText(rest, colour);
  sink.Repaint();
  return TRUE;
}

std::string HistoryFileName(uint32_t partnerId, uint32_t ownId) {
  char name[48];
  std::snprintf(name, sizeof name, "%d_%d.dat", static_cast<int>(partnerId), static_cast<int>(ownId));
  return name;
}

std::string CutNickname(const std::string& name) {
  return roomchat::CutWhole(name.substr(0, name.find('\0')), kNicknameMax);
}

}  // namespace chattext
