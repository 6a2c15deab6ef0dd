/*
 * Both readers take the same steps: reset the output, parse the text, step onto the root and fetch
 * its children by name, numbers going through DecimalValue.
 */
#include "client/mainwnd/WebDocReaders.h"

#include "client/mainwnd/InvitationReader.h"
#include "platform/xml/Markup.h"

namespace {

// The text of the root's first child named `name`, or "" without one.
std::string ChildText(CMarkup& xml, const char* name) {
  // Starting again from the first child lets the elements come in any order.
  xml.ResetChildPos();
  return xml.FindChildElem(name) ? xml.GetChildData() : std::string();
}

}  // namespace

bool ReadUploadReply(const std::string& text, UploadReply* out) {
  if (out == nullptr) return false;
  *out = UploadReply();
  CMarkup xml;
  // A refused text leaves the defaults set above, not the caller's old values.
  if (!xml.SetDoc(text) || !xml.FindElem()) return false;
  out->uin = DecimalValue(ChildText(xml, "UIN"));
  out->roomId = DecimalValue(ChildText(xml, "ROOMID"));
  out->type = static_cast<int>(DecimalValue(ChildText(xml, "TYPE")));
  out->code = static_cast<int>(DecimalValue(ChildText(xml, "MSGCODE")));
  out->imageUrl = ChildText(xml, "IMAGEURL");
  return true;
}

bool ReadWebCommand(const std::string& text, WebCommand* out) {
  if (out == nullptr) return false;
  *out = WebCommand();
  CMarkup xml;
  if (!xml.SetDoc(text) || !xml.FindElem()) return false;
  out->appType = ChildText(xml, "AppType");
  out->commandType = ChildText(xml, "CommandType");
  out->roomId = DecimalValue(ChildText(xml, "RoomID"));
  return true;
}
