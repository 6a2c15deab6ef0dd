/*
 * Writes and reads the channel's fields in a document that may already hold the service's own
 * children. FindType leaves the child position on TYPE. ReadPeerFields searches onward from there,
 * so it meets PORT, IP and SESSION in the order AppendChannelPart writes them.
 */
#include "libs/udpchannel/ChannelSignalXml.h"

#include <cstdlib>

#include "platform/net/Net.h"

namespace ChannelSignalXml {

std::string UpperCase(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    // The pair 0xB0 0x61 stays whole although 0x61 is 'a'.
    if (c >= 0x81 && i + 1 < out.size()) {
      ++i;  // a trail byte can look like a letter
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

bool FindType(CMarkup& xml, std::string& type) {
  xml.ResetPos();
  if (!xml.FindElem() || !xml.FindChildElem(kType)) return false;
  type = UpperCase(xml.GetChildData());
  return true;
}

bool AppendChannelPart(CMarkup& xml, const Fields& fields) {
  xml.ResetPos();
  if (!xml.FindElem() && !xml.AddElem(kRoot)) return false;
  xml.SetAttrib(kVender, fields.service);
  xml.ResetChildPos();
  xml.AddChildElem(kType, fields.type);
  xml.AddChildElem(kPort, fields.port);
  if (fields.ip != nullptr) xml.AddChildElem(kIp, fields.ip);
  xml.AddChildElem(kSession, fields.session);
  if (fields.info != nullptr) xml.AddChildElem(kInfo, fields.info);
  return true;
}

std::string BuildOwnDocument(const Fields& fields) {
  CMarkup xml(kDeclaration);
  AppendChannelPart(xml, fields);
  return xml.GetDoc();
}

void ReadPeerFields(CMarkup& xml, int& port, uint32_t& address, unsigned char& session) {
  if (xml.FindChildElem(kPort)) port = static_cast<int>(std::strtol(xml.GetChildData().c_str(), nullptr, 10));
  if (xml.FindChildElem(kIp)) {
    address = ntohl(static_cast<uint32_t>(plat::net::inet_addr(xml.GetChildData().c_str())));
  }
  if (xml.FindChildElem(kSession)) {
    // Keeps the low eight bits: "300" becomes 44, text without digits 0.
    session = static_cast<unsigned char>(std::strtol(xml.GetChildData().c_str(), nullptr, 10) & 0xFF);
  }
}

}  // namespace ChannelSignalXml
