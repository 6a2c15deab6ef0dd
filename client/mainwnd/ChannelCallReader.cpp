/*
 * Parses a peer's text and accepts it only when the first element is CMDID; both public functions
 * share that check, so they agree on what a signal is. A missing child leaves its flag false
 * without making the document invalid.
 */
#include "client/mainwnd/ChannelCallReader.h"

#include <cctype>

#include "client/mainwnd/InvitationReader.h"
#include "platform/xml/Markup.h"

namespace {

// The document's first element must be CMDID itself.
bool OpenSignal(CMarkup& xml, const std::string& text) {
  return xml.SetDoc(text) && xml.FindElem() && xml.GetTagName() == "CMDID";
}

}  // namespace

ChannelCallText ReadChannelCall(const std::string& text) {
  ChannelCallText out;
  CMarkup xml;
  if (!OpenSignal(xml, text)) return out;
  out.valid = true;
  out.roomService = xml.GetAttrib("VENDER") == kRoomVideoVender;
  // FindChildElem searches onward from the current child, so each reset lets ROOMID and TYPE come
  // in either order.
  xml.ResetChildPos();
  if (xml.FindChildElem("ROOMID")) {
    out.hasRoomId = true;
    out.roomId = DecimalValue(xml.GetChildData());
  }
  xml.ResetChildPos();
  if (xml.FindChildElem("TYPE")) {
    out.hasType = true;
    std::string type = xml.GetChildData();
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.isCall = type == "CALL";
  }
  return out;
}

bool IsChannelSignal(const std::string& text) {
  CMarkup xml;
  return OpenSignal(xml, text);
}
