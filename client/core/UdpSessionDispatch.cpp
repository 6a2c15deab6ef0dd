// The dispatch table of server commands: one line per command the client
// understands, naming the parser that reads its body and calls the link.
// Commands missing here are acknowledged by the session and then ignored.
#include "client/core/UdpSession.h"

const UdpSession::ParserEntry UdpSession::kParsers[] = {
    {UDP_SRV_NEW_USER_REPLY, &UdpSession::parseNewUserReply},
    {UDP_SRV_CONTACT_LIST, &UdpSession::parseContactList},
    {UDP_SRV_LOGIN_REPLY, &UdpSession::parseLoginReply},
    {UDP_SRV_KEEPALIVE_REPLY, &UdpSession::parseKeepAliveReply},
    {UDP_SRV_USER_INFO, &UdpSession::parseUserInfo},
    {UDP_SRV_MY_INFO, &UdpSession::parseMyInfo},
    {UDP_SRV_ADD_FRIEND_REPLY, &UdpSession::parseAddFriendReply},
    {UDP_SRV_SEND_MONEY_REPLY, &UdpSession::parseSendMoneyReply},
    {UDP_SRV_ENTER_ROOM_REPLY, &UdpSession::parseEnterRoomReply},
    {UDP_SRV_USER_ONLINE, &UdpSession::parseUserOnline},
    {UDP_SRV_USER_OFFLINE, &UdpSession::parseUserOffline},
    {UDP_SRV_ONLINE_LIST, &UdpSession::parseOnlineList},
    {UDP_SRV_STATUS_CHANGED, &UdpSession::parseStatusChanged},
    {UDP_SRV_RECV_MSG, &UdpSession::parseRecvMessage},
    {UDP_SRV_SEARCH_RESULT, &UdpSession::parseSearchResult},
    {UDP_SRV_PEER_ADDRESS, &UdpSession::parsePeerAddress},
    {UDP_SRV_MONEY_UPDATE, &UdpSession::parseMoneyUpdate},
    {UDP_SRV_FORCE_LOGOUT, &UdpSession::parseForceLogout},
    {UDP_SRV_RECV_MONEY, &UdpSession::parseRecvMoney},
    {UDP_SRV_TIP_NOTICE, &UdpSession::parseTipNotice},
    {UDP_SRV_ROOM_LIST, &UdpSession::parseRoomList},
    {UDP_SRV_SYS_MSG, &UdpSession::parseSystemMessage},
    {UDP_SRV_WEBKEY_REPLY, &UdpSession::parseWebKeyReply},
    {UDP_SRV_WEB_QUERY_REPLY, &UdpSession::parseWebQueryReply},
};

const size_t UdpSession::kParserCount = sizeof(kParsers) / sizeof(kParsers[0]);
