// Reads the signalling documents that peers send through the IM server
// (message types 9 and 13): the root CMDID, the service named by its VENDER
// attribute and, for the room video service, the room and the signal's TYPE.
// The text comes from a peer and is read as untrusted. Pure functions; any
// thread.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The VENDER of the room video service.
constexpr const char* kRoomVideoVender = "IMPTPCHAT";

struct ChannelCallText {
  bool valid = false;        // well-formed, with the root element CMDID
  bool roomService = false;  // VENDER is the room video service
  bool hasRoomId = false;
  DWORD roomId = 0;
  bool hasType = false;
  bool isCall = false;  // TYPE is "CALL", compared upper-cased
};

ChannelCallText ReadChannelCall(const std::string& text);

// A channel signal: well-formed with the root element CMDID.
bool IsChannelSignal(const std::string& text);
