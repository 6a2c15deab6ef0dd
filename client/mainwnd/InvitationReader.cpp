/*
 * Splits the text at its first two line feeds, parses the rest as a document and lets the root
 * element's name decide between room numbers and a hand-over. Numbers in the document go through
 * DecimalValue. Each early return leaves kind at kNone, even when line1 is already filled in, so
 * callers must test kind first.
 */
#include "client/mainwnd/InvitationReader.h"

#include <cctype>
#include <cstdint>

#include "platform/xml/Markup.h"

DWORD DecimalValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');  // wraps as 32 bits do
  // Unsigned negation wraps as well: "-1" gives 4294967295.
  return negative ? 0u - value : value;
}

InvitationText ReadInvitation(const std::string& text) {
  InvitationText out;
  const size_t first = text.find('\n');
  if (first == std::string::npos) return out;
  const size_t second = text.find('\n', first + 1);
  if (second == std::string::npos) return out;
  const std::string line1 = text.substr(0, first);
  const std::string line2 = text.substr(first + 1, second - first - 1);
  const std::string document = text.substr(second + 1);
  if (line1.empty() || line2.empty() || document.empty()) return out;

  CMarkup xml;
  if (!xml.SetDoc(document) || !xml.FindElem()) return out;
  const std::string root = xml.GetTagName();
  out.line1 = line1;

  if (root == "ROOMINVITE") {
    xml.ResetChildPos();
    if (!xml.FindChildElem("ROOMID")) return out;
    out.roomId = DecimalValue(xml.GetChildData());
    // The search for a child goes on from the current one, so the reset lets FACEKIND stand before
    // ROOMID.
    xml.ResetChildPos();
    // The cast keeps the low 16 bits: 65537 becomes 1.
    if (xml.FindChildElem("FACEKIND")) out.faceKind = static_cast<WORD>(DecimalValue(xml.GetChildData()));
    out.kind = InvitationText::kRoomInvite;
    return out;
  }

  out.kind = root == "GAMEINVITE" ? InvitationText::kGameInvite : InvitationText::kOther;
  bool found = root == "INVITE";
  if (!found && out.kind == InvitationText::kGameInvite) found = xml.FindElem("INVITE");
  if (found) {
    // Without a child position the new child goes after the last one.
    xml.ResetChildPos();
    xml.AddChildElem("ServerType", line1.c_str());
    out.targetClass = kRoomTabPluginClass;
    out.handOver = xml.GetDoc();
  } else {
    // A GAMEINVITE in which no INVITE is found also ends here, its document unchanged.
    out.targetClass = line1;
    out.handOver = document;
  }
  return out;
}
