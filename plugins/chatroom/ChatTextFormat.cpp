#include "plugins/chatroom/ChatTextFormat.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "plugins/chatroom/ChatTextStrings.h"

namespace IMPTPChat {

const char* const kChatHeadOpen = "#<FMT_HEAD";
const char* const kChatHeadClose = "\\FMT_END#>";
const char* const kNoAction = "&无动作&";

namespace {

// A scanf-like reader over a bounded piece of text: it never looks past the
// end of the view and stops for good at the first mismatch.
class HeaderScan {
 public:
  explicit HeaderScan(std::string_view text) : t_(text) {}

  bool ok() const { return ok_; }

  // A blank in a pattern: any run of white space, possibly empty.
  HeaderScan& Blanks() {
    while (ok_ && p_ < t_.size() && Space(t_[p_])) ++p_;
    return *this;
  }
  HeaderScan& Literal(std::string_view lit) {
    if (!ok_) return *this;
    if (t_.substr(p_, lit.size()) != lit) {
      ok_ = false;
      return *this;
    }
    p_ += lit.size();
    return *this;
  }
  // %d or %u: optional sign, decimal digits, kept as 32 bits so every bit
  // pattern the writer printed comes back unchanged.
  template <typename T>
  HeaderScan& Number(T& out) {
    if (!ok_) return *this;
    Blanks();
    bool negative = false;
    if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) negative = t_[p_++] == '-';
    const size_t start = p_;
    uint32_t value = 0;
    while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9')
      value = value * 10u + static_cast<uint32_t>(t_[p_++] - '0');
    if (p_ == start) {
      ok_ = false;
      return *this;
    }
    if (negative) value = 0u - value;
    out = static_cast<T>(value);
    return *this;
  }
  // %255s: leading white space skipped, then up to `limit` bytes up to the
  // next white space.
  HeaderScan& Word(std::string& out, size_t limit) {
    if (!ok_) return *this;
    Blanks();
    const size_t start = p_;
    while (p_ < t_.size() && p_ - start < limit && !Space(t_[p_])) ++p_;
    if (p_ == start) {
      ok_ = false;
      return *this;
    }
    out.assign(t_.substr(start, p_ - start));
    return *this;
  }

 private:
  static bool Space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  std::string_view t_;
  size_t p_ = 0;
  bool ok_ = true;
};

ChatTextFormat ErrorRecord() {
  ChatTextFormat r;
  r.text = ChatTextString(IDS_CHAT_FORMAT_ERROR);
  return r;
}

}  // namespace

CString FormatChatText(const ChatTextFormat& r) {
  CString wire = kChatHeadOpen;
  wire.AppendFormat(" Bold=%d ", r.bold);
  wire.AppendFormat("Italic=%d ", r.italic);
  wire.AppendFormat("Underline=%d ", r.underline);
  wire.AppendFormat("FontColor=%u ", static_cast<unsigned>(r.colour));
  wire.AppendFormat("FontSize=%u ", static_cast<unsigned>(r.size));
  wire += "FontName=";
  wire += r.face;
  wire += " ";
  wire.AppendFormat("SendUIN=%u ", static_cast<unsigned>(r.sender));
  wire.AppendFormat("ReceiveUIN=%u ", static_cast<unsigned>(r.receiver));
  wire.AppendFormat("IsStealth=%d ", r.isPrivate);
  wire += "Action=";
  if (r.action.GetLength() > 0) {
    wire += r.action;
    wire += " ";
  } else {
    wire += kNoAction;
  }
  wire += kChatHeadClose;
  wire += r.text;
  return wire;
}

ChatTextFormat ParseChatText(const CString& wireText) {
  const std::string_view wire(wireText.GetString(), static_cast<size_t>(wireText.GetLength()));
  const std::string_view open(kChatHeadOpen);
  if (wire.substr(0, open.size()) != open) return ErrorRecord();
  const std::string_view rest = wire.substr(open.size());
  const size_t close = rest.find(kChatHeadClose);
  if (close == std::string_view::npos) return ErrorRecord();
  const std::string_view header = rest.substr(0, close);

  // The face runs from after "FontName=" up to "SendUIN"; both must be there
  // in that order, or the header is not one a writer made.
  const size_t fontName = header.find("FontName");
  const size_t sendUin = header.find("SendUIN");
  if (fontName == std::string_view::npos || sendUin == std::string_view::npos ||
      sendUin < fontName + 9)
    return ErrorRecord();

  ChatTextFormat r;
  r.text = CString(rest.substr(close + std::string_view(kChatHeadClose).size()));

  HeaderScan head(header);
  head.Blanks().Literal("Bold=").Number(r.bold).Blanks().Literal("Italic=").Number(r.italic)
      .Blanks().Literal("Underline=").Number(r.underline).Blanks().Literal("FontColor=")
      .Number(r.colour).Blanks().Literal("FontSize=").Number(r.size);

  r.face = CString(header.substr(fontName + 9, sendUin - fontName - 9));

  std::string action;
  HeaderScan tail(header.substr(sendUin));
  tail.Blanks().Literal("SendUIN=").Number(r.sender).Blanks().Literal("ReceiveUIN=")
      .Number(r.receiver).Blanks().Literal("IsStealth=").Number(r.isPrivate).Blanks()
      .Literal("Action=").Word(action, 255);
  if (action != kNoAction) r.action = CString(action);
  return r;
}

}  // namespace IMPTPChat
