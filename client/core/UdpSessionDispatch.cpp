// The dispatch table of server commands: one line per command the client
// understands, naming the parser that reads its body and calls the link.
// Commands missing here are acknowledged by the session and then ignored.
#include "client/core/UdpSession.h"

const UdpSession::ParserEntry UdpSession::kParsers[] = {
    {UDP_SRV_KEEPALIVE_REPLY, &UdpSession::parseKeepAliveReply},
};

const size_t UdpSession::kParserCount = sizeof(kParsers) / sizeof(kParsers[0]);
