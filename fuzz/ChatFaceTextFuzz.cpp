// Arbitrary bytes as a text received from a chat partner, read into a
// recording pane: the read never fails, takes nothing that is not in the
// text, keeps the parts between the codes in order, gives the history one
// "[表情]" per picture, and writes nothing when the text lacks either code.
// The same bytes, with face places drawn from their first bytes, as an
// outgoing line: a line with faces never passes 130 bytes.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "game/lobby/ChatText.h"

namespace {

class RecordingPane : public chattext::FaceTextSink {
 public:
  void AppendText(const std::string& text, COLORREF colour) override {
    if (colour != RGB(1, 2, 3)) std::abort();
    pieces.push_back(text);
    history += text;
  }
  void InsertFacePicture(int) override { ++pictures; }
  void AppendHistoryOnly(const std::string& text) override {
    history += text;
    ++faceMarks;
  }
  std::vector<std::string> pieces;
  std::string history;
  int pictures = 0;
  int faceMarks = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RecordingPane pane;
  const BOOL read = chattext::InsertFaceText(pane, text, RGB(1, 2, 3));
  const bool codes = text.find("//fs") != std::string::npos && text.find("//fd") != std::string::npos;
  if ((read == TRUE) != codes) std::abort();
  if (!read && (!pane.pieces.empty() || pane.pictures || !pane.history.empty())) std::abort();
  if (pane.pictures != pane.faceMarks) std::abort();
  size_t at = 0, taken = 0;
  for (const std::string& piece : pane.pieces) {
    if (piece.empty()) std::abort();
    const size_t found = text.find(piece, at);
    if (found == std::string::npos) std::abort();
    at = found + piece.size();
    taken += piece.size();
  }
  if (taken + 8 * static_cast<size_t>(pane.pictures) > size) std::abort();

  std::map<uint32_t, int32_t> faces;
  for (size_t i = 0; i < size && i < 8; ++i) faces[data[i] % (size + 1)] = 28209 + data[i] % 96;
  const std::string sent = chattext::EncodeFaces(text, faces);
  if (!faces.empty() && sent.size() > chattext::kFacedLineMax) std::abort();
  if (faces.empty() && sent != text) std::abort();
  return 0;
}
