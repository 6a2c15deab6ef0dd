// The friend chat's text rules, apart from its window so that they can be
// checked (and fuzzed) byte by byte: the face codes of an outgoing line, the
// reading of a received line with faces into a pane, the history file's
// name and the cut of a nickname. Pure functions over a sink; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/wintypes.h"

namespace chattext {

// Face codes put into an outgoing line past this byte cut the line there.
constexpr size_t kLastFaceByte = 116;
// A line with faces is never longer than this; one without is sent whole.
constexpr size_t kFacedLineMax = 130;
// A nickname field holds this many bytes.
constexpr size_t kNicknameMax = 12;
// The first face number; face n is picture n - kFirstFace.
constexpr int kFirstFace = 28209;

// Where InsertFaceText writes a received line: the pane's text (which also
// goes to the history file), a face picture at the caret, and text for the
// history file alone.
class FaceTextSink {
 public:
  virtual ~FaceTextSink() = default;
  virtual void AppendText(const std::string& text, COLORREF colour) = 0;
  // The picture of face `number` ("Share/image/Face/<number - 28209>.gif").
  virtual void InsertFacePicture(int number) = 0;
  virtual void AppendHistoryOnly(const std::string& text) = 0;
  virtual void Repaint() {}
};

// Turns the faces of the input pane (byte position -> face number, each
// standing on one placeholder byte of `text`) into face codes "//fs" N
// "//fd": in ascending position with a running shift, a face whose shifted
// position passes kLastFaceByte cuts the line just before it; a line with
// faces ends up at most kFacedLineMax bytes. Without faces the line stays
// as it is.
std::string EncodeFaces(std::string text, const std::map<uint32_t, int32_t>& faces);

// Writes `text` into the sink: the parts between face codes in `colour`, a
// picture for each code, "[表情]" for it to the history alone. FALSE, and
// nothing written, when the text lacks "//fs" or "//fd".
BOOL InsertFaceText(FaceTextSink& sink, const std::string& text, COLORREF colour);

// The history file of a partner: "<partner>_<own>.dat" (the separator keeps
// 12 + 345 apart from 123 + 45).
std::string HistoryFileName(uint32_t partnerId, uint32_t ownId);

// A nickname cut to its field, never ending in half a double-byte character.
std::string CutNickname(const std::string& name);

}  // namespace chattext
