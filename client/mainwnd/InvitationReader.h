// Reads the text of a received invitation (message types 15 and 17): three
// parts joined by line feeds, the target plug-in's class name, its display
// name and a document. The text comes from a peer, so it is read as
// untrusted: every part is checked and a document that is not well-formed is
// dropped. Pure function, no state; any thread.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The class of the room-list plug-in an INVITE document is handed to.
constexpr const char* kRoomTabPluginClass = "CLASS_IM_ROOM_TAB_1/10/2006 12:00";

struct InvitationText {
  enum Kind {
    kNone,        // incomplete, not well-formed, or a room invitation without a room
    kRoomInvite,  // ROOMINVITE: roomId and faceKind
    kGameInvite,  // GAMEINVITE: a dialog, then the hand-over below
    kOther,       // any other root: the hand-over only
  };
  Kind kind = kNone;
  std::string line1;
  DWORD roomId = 0;
  WORD faceKind = 0;
  // For kGameInvite and kOther: the plug-in class that gets the invitation
  // and the text it gets.
  std::string targetClass;
  std::string handOver;
};

InvitationText ReadInvitation(const std::string& text);

// A decimal number of a document's element, read as the C library's atol
// would read it into 32 bits: leading blanks and a sign allowed, digits up to
// the first other character, 0 when there are none.
DWORD DecimalValue(const std::string& text);
