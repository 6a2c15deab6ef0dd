// The little of an internet session the chat controls use to fetch a picture
// from a web address: the connection state and a session handle naming the
// agent. Transfers run with libcurl, http and https only. Any thread.
#pragma once

#include <string>

#include "platform/wintypes.h"

constexpr DWORD INTERNET_CONNECTION_MODEM = 0x01;
constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
constexpr DWORD INTERNET_CONNECTION_PROXY = 0x04;
constexpr DWORD INTERNET_CONNECTION_MODEM_BUSY = 0x08;

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY = 4;

struct ChatInternetSession {
  std::string agent;
  DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
};
using HCHATINTERNET = ChatInternetSession*;

// The machine is taken as connected through its network, without a modem
// and without a proxy of its own: *flags = INTERNET_CONNECTION_LAN.
BOOL ChatInternetGetConnectedState(DWORD* flags);
// A session; close it with ChatInternetClose. Null without an agent name.
HCHATINTERNET ChatInternetOpen(const char* agent, DWORD accessType);
void ChatInternetClose(HCHATINTERNET session);
