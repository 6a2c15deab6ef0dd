// Readers of the two documents other programs hand the main window: the
// reply of a picture upload (built by the upload worker from what the web
// host answered) and a web command (copied over by the web-link handler).
// Both come from outside the client, so they are read as untrusted text: a
// text that is not a well-formed document is refused, missing values read as
// 0 or "". Pure functions, no state; any thread.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The upload reply: UPLOADIMAGE with UIN, ROOMID, TYPE, MSGCODE, IMAGEURL.
struct UploadReply {
  DWORD uin = 0;
  DWORD roomId = 0;
  int type = 0;
  int code = 0;  // 0 = success
  std::string imageUrl;
};

// False when `text` is not a document with a root element.
bool ReadUploadReply(const std::string& text, UploadReply* out);

// A web command: whatever the root is called, its children AppType,
// CommandType and RoomID.
struct WebCommand {
  std::string appType;
  std::string commandType;
  DWORD roomId = 0;
};

// False when `text` is not a document with a root element.
bool ReadWebCommand(const std::string& text, WebCommand* out);
