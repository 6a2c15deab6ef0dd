// The channel signalling document: a CMDID element whose VENDER attribute names
// the service, the service's own children first, then the channel's TYPE,
// PORT, IP, SESSION and INFO. It travels as the text of an IM message through
// the IM server. These helpers build the channel's part of it and read the
// fields a channel takes from the peer's documents.
#pragma once

#include <cstdint>
#include <string>

#include "platform/xml/Markup.h"

namespace ChannelSignalXml {

inline constexpr const char* kRoot = "CMDID";
inline constexpr const char* kVender = "VENDER";
inline constexpr const char* kType = "TYPE";
inline constexpr const char* kPort = "PORT";
inline constexpr const char* kIp = "IP";
inline constexpr const char* kSession = "SESSION";
inline constexpr const char* kInfo = "INFO";

// TYPE texts as sent; receivers compare them upper-cased.
inline constexpr const char* kCall = "CALL";
inline constexpr const char* kAccept = "ACCEPT";
inline constexpr const char* kStatus = "STATUS";
inline constexpr const char* kCancelCall = "CANCELCALL";
inline constexpr const char* kRefuse = "REFUSE";
inline constexpr const char* kConnect = "CONNECT";
inline constexpr const char* kDisconnect = "Disconnect";
inline constexpr const char* kFatalStatus = "FATALSTATUS";

// The first line of the documents a channel builds alone.
inline constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n";

// The channel's fields of one document; null `ip` or `info` leaves that child out.
struct Fields {
  const char* service = "";
  const char* type = "";
  int port = 0;
  const char* ip = nullptr;
  int session = 0;
  const char* info = nullptr;
};

// ASCII letters to upper case, leaving the two bytes of each GBK character alone.
std::string UpperCase(const std::string& text);

// Resets the position and looks for the child TYPE of the root element.
// Found: true, the child position on TYPE and its text upper-cased in `type`.
bool FindType(CMarkup& xml, std::string& type);

// Sets VENDER on the root (made as CMDID when the document has none) and
// appends TYPE, PORT, IP, SESSION and INFO after the root's children.
bool AppendChannelPart(CMarkup& xml, const Fields& fields);

// A document of the channel alone: the declaration line, then CMDID with the
// channel's part.
std::string BuildOwnDocument(const Fields& fields);

// The peer's PORT, IP and SESSION, searched in document order from the child
// position, each search going on after the element found before; an absent
// child leaves its value alone and the next search starts at the first child.
// The address comes out in host byte order.
void ReadPeerFields(CMarkup& xml, int& port, uint32_t& address, unsigned char& session);

}  // namespace ChannelSignalXml
