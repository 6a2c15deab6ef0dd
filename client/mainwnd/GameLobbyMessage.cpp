/*
 * Reads a lobby's XML message into a record and turns decimal text into a 64-bit handle value. The
 * record is filled locally and handed over only once the MSG element is found, so a failed read
 * leaves the caller's copy untouched.
 */
#include "client/mainwnd/GameLobbyMessage.h"

#include <cctype>
#include <limits>

#include "client/mainwnd/InvitationReader.h"
#include "platform/xml/Markup.h"

namespace {

std::string ChildText(CMarkup& xml, const char* name) {
  // The reset lets the children come in any order; a missing one reads as empty text.
  xml.ResetChildPos();
  return xml.FindChildElem(name) ? xml.GetChildData() : std::string();
}

}  // namespace

bool ReadGameLobbyMessage(const char* text, size_t length, GameLobbyMessage* out) {
  if (text == nullptr || out == nullptr) return false;
  // The document ends at the first zero byte, as the lobby's text does.
  size_t end = 0;
  while (end < length && text[end] != '\0') ++end;
  const std::string doc(text, end);
  CMarkup xml;
  if (!xml.SetDoc(doc) || !xml.FindElem("MSG")) return false;
  GameLobbyMessage read;
  read.command = DecimalValue(ChildText(xml, "CMD"));
  read.destUin = DecimalValue(ChildText(xml, "DESTUIN"));
  read.param1 = ChildText(xml, "PARAM1");
  read.param2 = ChildText(xml, "PARAM2");
  *out = std::move(read);
  return true;
}

uint64_t LobbyHandleValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  uint64_t value = 0;
  const uint64_t limit = std::numeric_limits<uint64_t>::max() / 10;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<uint64_t>(text[i] - '0');
    // The first test keeps value * 10 from wrapping in the second. 18446744073709551615 is
    // accepted; one more gives 0, the same result as text without digits.
    if (value > limit || value * 10 > std::numeric_limits<uint64_t>::max() - digit) return 0;
    value = value * 10 + digit;
  }
  return value;
}
